// RunApplication: reads the kit's options, picks the backend and runs.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kit/headless/headless_backend.h"
#include "platform/kit/headless/script.h"
#include "platform/kit/kit.h"
#include "platform/kit/runner.h"
#include "platform/kit/sdl/sdl_backend.h"
#include "platform/os/device_profile.h"

namespace qel::kit {
namespace {

struct Options {
  bool headless = false;
  std::string script;
  std::string frames;
  int32_t scale = 0;
};

constexpr int32_t kMaxScale = 16;

// Matches only when the argument starts with the name and an equals sign, so a bare "--scale" is
// no match and `value` keeps what it held. "--script=" does match and gives an empty string.
bool Value(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

Options ReadOptions(const std::vector<std::string>& args) {
  Options options;
  std::string value;
  // Anything else belongs to someone else (the device profile, the launcher's
  // "-PagingOff") and is left alone.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--headless") {
      options.headless = true;
    } else if (Value(arg, "--script", value)) {
      options.headless = true;
      options.script = value;
    } else if (Value(arg, "--frames", value)) {
      options.frames = value;
    } else if (Value(arg, "--scale", value)) {
      int32_t scale = 0;
      // from_chars reports success for "2x" because it stops at the x, so `end` must also reach
      // the end of the text. An empty value fails through `ec`.
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), scale);
      if (ec != std::errc() || end != value.data() + value.size() || scale < 1 ||
          scale > kMaxScale) {
        std::fprintf(stderr, "--scale: '%s' is not a whole number from 1 to %d; ignored\n",
                     value.c_str(), kMaxScale);
      } else {
        // Only a valid value is stored: after "--scale=3 --scale=99" the 3 stays.
        options.scale = scale;
      }
    }
  }
  return options;
}

}  // namespace

int RunApplication(int argc, char** argv, CreateAppFunction create) {
  std::vector<std::string> args(argv, argv + argc);
  // A bad value was reported; the defaults stand in for it.
  os::InitDeviceProfile(args);
  const Options options = ReadOptions(args);
  // Decided before NoWindowReason is asked, so a headless run does not depend on a window being
  // possible.
  if (options.headless) {
    Script script;
    std::string error;
    // With a bare --headless nothing is loaded and the script has no steps, which leaves only the
    // implicit quit.
    if (!options.script.empty() && !LoadScript(options.script, script, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return kExitHarness;
    }
    HeadlessBackend backend(std::move(script), options.frames);
    return RunFramework(create, std::move(args), backend);
  }
  if (const std::string why = NoWindowReason(); !why.empty()) {
    const std::string program = args.empty() ? std::string() : args[0];
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is printed;
    // "bin/demo" prints "demo".
    std::fprintf(stderr, "%s: %s\n", program.substr(program.rfind('/') + 1).c_str(), why.c_str());
    return kExitFailed;
  }
  // The scale is 0 here when no valid --scale was given.
  SdlBackend backend(options.scale);
  return RunFramework(create, std::move(args), backend);
}

}  // namespace qel::kit
