// The emulated pocket computer. One record, read once at start, answers every
// question the game and its companions ask about the device (screen, platform,
// OS version, maker's model text, vibrator), so a test or a user can emulate
// any supported device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::os {

struct DeviceProfile {
  int32_t screen_width = 240;   // one of 240x240, 240x320, 240x400, 320x320, 480x640, 480x800
  int32_t screen_height = 320;
  std::u16string platform_type = u"PocketPC";  // or u"Smartphone"
  uint32_t os_major = 5;
  uint32_t os_minor = 2;
  uint32_t os_build = 0;
  std::u16string oem_info;      // empty: no maker's model is detected
  int32_t pixels_per_inch = 96;
  std::u16string ui_language;   // two-letter code from the locale, "en" when unknown
  bool has_vibrator = true;
  bool verbose = false;         // --verbose: device events (vibration) are logged to stderr
};

// Reads the profile from the command line (--screen=WxH, --device=FILE,
// --verbose) over the environment (QELPUZZLE_SCREEN, QELPUZZLE_DEVICE) over the
// defaults, and installs it. Arguments it does not know are left alone.
// Answers false (with a message on stderr) when a given value is unusable.
bool InitDeviceProfile(const std::vector<std::string>& args);

// The installed profile (the defaults until InitDeviceProfile or SetDeviceProfile).
const DeviceProfile& Device();

// For tests: installs a profile as it stands.
void SetDeviceProfile(const DeviceProfile& profile);

}  // namespace qel::os
