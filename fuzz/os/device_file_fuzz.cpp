// Any bytes as a device file (--device=FILE, $QELPUZZLE_DEVICE): every line is
// taken or told as unusable, and what is taken is a device the programs can
// run on.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/device_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qel::os::DeviceProfile profile;
  std::string problems;
  const bool ok = qel::os::ParseDeviceFile(
      std::string_view(reinterpret_cast<const char*>(data), size), "device", profile, &problems);
  if (ok != problems.empty()) __builtin_trap();
  const int32_t w = profile.screen_width, h = profile.screen_height;
  if (w <= 0 || h <= 0 || w > 480 || h > 800) __builtin_trap();
  if (profile.pixels_per_inch < 0 || profile.ui_language.empty()) __builtin_trap();
  return 0;
}
