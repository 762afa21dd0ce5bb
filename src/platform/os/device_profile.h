// The emulated pocket computer. One record, read once at start, answers every
// question the game and its companions ask about the device (screen, platform,
// OS version, maker's model text, vibrator), so a test or a user can emulate
// any supported device.
//
// A device file (--device=FILE or $QELPUZZLE_DEVICE) is UTF-8 text of
// key=value lines; blank lines and lines starting with '#' are skipped:
//   screen=480x640          the physical screen, one of the six sizes
//   platform=PocketPC       or Smartphone
//   os_version=5.2          major.minor[.build]
//   oem_info=ASUS P527      the maker's model text (default empty)
//   oem_hardware=0x40000000 answer of the maker's hardware query (default: none)
//   ppi=192                 pixels per inch (0: the display key is left alone);
//                           a program not aware of the density measures the
//                           screen x 96 / ppi (here 240x320), see system.h
//   language=de_DE          a locale name or a language id such as 0x0407
//   vibrator=yes            or no
//   leds=1                  notification LEDs besides the vibrator
//   HKLM\Platform\Name=AD716        a registry value the device has; the
//   HKCU\Some\Key\Value=dword:5     value is text, or dword:N
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::os {

// A registry value the device brings with it (its drivers' and maker's keys).
struct DeviceRegistryValue {
  bool current_user = false;  // HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE
  std::u16string key;         // path below the root
  std::u16string name;        // value name
  bool is_dword = false;
  std::u16string text;        // REG_SZ content
  uint32_t dword = 0;         // REG_DWORD content
};

// A process that is not aware of the screen's density says so in this
// variable ("no"); the device's installer sets it while it loads a setup
// library (system.h, IsDensityAware).
inline constexpr const char* kDensityAwareVariable = "QELPUZZLE_DENSITY_AWARE";

struct DeviceProfile {
  // The physical screen.
  int32_t screen_width = 240;   // one of 240x240, 240x320, 240x400, 320x320, 480x640, 480x800
  int32_t screen_height = 320;
  std::u16string platform_type = u"PocketPC";  // or u"Smartphone"
  uint32_t os_major = 5;
  uint32_t os_minor = 2;
  uint32_t os_build = 0;
  std::u16string oem_info;      // empty: no maker's model is detected
  int32_t pixels_per_inch = 96;
  std::u16string ui_language = u"en";  // two-letter code from the locale, "en" when unknown
  bool has_vibrator = true;
  bool verbose = false;         // --verbose: device events (vibration) are logged to stderr

  uint16_t ui_language_id = 0x0409;            // the language identifier behind ui_language
  std::optional<uint32_t> oem_hardware;        // the maker's hardware query; none by default
  uint32_t notification_leds = 1;              // LEDs before the vibrator (its index)
  // Published in the registry: HKLM "Drivers\Display\GPE" "LogicalPixelsX" =
  // pixels_per_inch (when above 0), then these.
  std::vector<DeviceRegistryValue> registry;
};

// Reads the profile from the command line (--screen=WxH, --device=FILE,
// --verbose) over the environment (QELPUZZLE_SCREEN, QELPUZZLE_DEVICE) over the
// defaults, and installs it; the process's density awareness follows
// kDensityAwareVariable when it is set. Within each of the two layers the device file is
// read first and the screen size then overrides its screen. Arguments it does
// not know are left alone. Answers false (with a message on stderr naming the
// file and line) when a given value is unusable; the usable rest is installed.
bool InitDeviceProfile(const std::vector<std::string>& args);

// Reads a device file into `profile` (over what it holds). False with a
// message on stderr when the file cannot be read or a line is unusable.
bool LoadDeviceFile(const std::string& host_path, DeviceProfile& profile);

// Reads a device file's text into `profile` (over what it holds). False when
// a line is unusable; each such line is told in `problems` ("SOURCE:LINE:
// unusable line '...'", one a line) and the usable rest is taken.
bool ParseDeviceFile(std::string_view text, const std::string& source, DeviceProfile& profile,
                     std::string* problems);

// The installed profile (the defaults until InitDeviceProfile or SetDeviceProfile).
const DeviceProfile& Device();

// For tests: installs a profile as it stands.
void SetDeviceProfile(const DeviceProfile& profile);

// Counts the profiles installed so far, so that what was derived from an
// earlier one (the registry's device values) can be brought up to date.
uint64_t DeviceProfileGeneration();

}  // namespace qel::os
