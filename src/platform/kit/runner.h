// The kit's start-up, main loop and exit, on any backend. RunApplication
// picks the backend from the command line and calls RunFramework; tests call
// RunFramework with a fake backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/backend.h"
#include "platform/kit/kit.h"

namespace qel::os {
class WindowLink;
}

namespace qel::kit {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // start-up failed, no window, or an error text
inline constexpr int kExitHarness = 2;  // the headless run could not go on (script, PNG)

// Minimum spacing of the loop's own frame steps: at most 60 a second.
inline constexpr uint32_t kFrameIntervalMs = 17;
// A second pen-down within this time of the first one, and within
// DoubleTapDistance of it on both axes, is a double tap.
inline constexpr uint32_t kDoubleTapMs = 500;
// About the same distance on the glass for every screen: 8 pixels at 240.
int32_t DoubleTapDistance(int32_t screen_width);

// Runs the whole program on `backend` with the emulated screen of the
// installed device profile; answers the exit code (see RunApplication).
int RunFramework(CreateAppFunction create, std::vector<std::string> arguments, Backend& backend);

// Listens for requests of other programs to the window class; null when the
// class is taken by a live window or links are not available.
std::unique_ptr<os::WindowLink> ListenForWindowClass(const std::u16string& window_class);

}  // namespace qel::kit
