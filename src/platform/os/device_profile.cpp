#include "platform/os/device_profile.h"

#include <cstdio>
#include <cstdlib>

namespace qel::os {
namespace {

DeviceProfile& Installed() {
  static DeviceProfile profile;
  return profile;
}

bool ParseScreen(const std::string& text, DeviceProfile& profile) {
  int w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2) return false;
  static const int kSizes[][2] = {{240, 240}, {240, 320}, {240, 400},
                                  {320, 320}, {480, 640}, {480, 800}};
  for (const auto& s : kSizes) {
    if (s[0] == w && s[1] == h) {
      profile.screen_width = w;
      profile.screen_height = h;
      return true;
    }
  }
  return false;
}

}  // namespace

bool InitDeviceProfile(const std::vector<std::string>& args) {
  DeviceProfile profile;
  bool ok = true;
  if (const char* env = std::getenv("QELPUZZLE_SCREEN"); env && *env) {
    if (!ParseScreen(env, profile)) {
      std::fprintf(stderr, "QELPUZZLE_SCREEN: unsupported screen size '%s'\n", env);
      ok = false;
    }
  }
  for (const std::string& arg : args) {
    if (arg.rfind("--screen=", 0) == 0) {
      if (!ParseScreen(arg.substr(9), profile)) {
        std::fprintf(stderr, "--screen: unsupported screen size '%s'\n", arg.c_str() + 9);
        ok = false;
      }
    } else if (arg == "--verbose") {
      profile.verbose = true;
    }
  }
  Installed() = profile;
  return ok;
}

const DeviceProfile& Device() { return Installed(); }

void SetDeviceProfile(const DeviceProfile& profile) { Installed() = profile; }

}  // namespace qel::os
