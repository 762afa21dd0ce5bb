// Shared by the application object's tests: a screen and a transition that
// record what reaches them, and a run of the application object on the kit
// with a fake backend, a fake clock, a fake controller and a device profile
// of the test's choice.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/device_info.h"
#include "app/puzzle_app.h"
#include "gfx/colour565.h"
#include "gfx/surface.h"
#include "platform/kit/fake_backend.h"
#include "platform/kit/runner.h"
#include "platform/os/device_profile.h"
#include "testing/fake_clock.h"
#include "testing/fake_controller.h"
#include "testing/temp_dir.h"
#include "ui/screen.h"

namespace qel::testing {

// Fills whatever the surface's clip allows with its colour and records every
// call, one line each ("down 3 4", "key 13", "size 240x320", "draw").
class RecordingScreen : public Screen {
 public:
  explicit RecordingScreen(ColorRef colour = 0x0000FF) : colour(colour) {}

  void OnPenDown(int32_t x, int32_t y) override { Log("down", x, y); }
  void OnPenMove(int32_t x, int32_t y) override { Log("move", x, y); }
  void OnPenUp(int32_t x, int32_t y) override { Log("up", x, y); }
  void OnDoubleTap(int32_t x, int32_t y) override { Log("double", x, y); }
  void OnKeyDown(int32_t key) override { log.push_back("key " + std::to_string(key)); }
  void OnKeyUp(int32_t key) override { log.push_back("keyup " + std::to_string(key)); }
  void Draw(Surface& surface) override {
    log.emplace_back("draw");
    clips.push_back(surface.ClipRect());
    surface.FillRect(colour, nullptr);
  }
  void SetViewSize(Size size) override {
    log.push_back("size " + std::to_string(size.width) + "x" + std::to_string(size.height));
  }
  void OnSuspend(bool suspended) override { log.emplace_back(suspended ? "suspended" : "back"); }

  ColorRef colour;
  std::vector<std::string> log;
  std::vector<Rect> clips;  // the target's clip at each Draw

 private:
  void Log(const char* what, int32_t x, int32_t y) {
    log.push_back(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
  }
};

// Paints the whole target its colour, then lets the screen draw in its
// middle; lets input through or not.
class RecordingTransition : public Transition {
 public:
  explicit RecordingTransition(bool pass_input, ColorRef colour = 0x00FF00)
      : pass_input(pass_input), colour(colour) {}
  void Draw(Surface& surface, Screen* screen) override {
    ++draws;
    screen_seen = screen;
    surface.FillRect(colour, nullptr);
  }
  bool Step(uint32_t) override { return true; }
  bool PassInput() override { return pass_input; }

  bool pass_input;
  ColorRef colour;
  int32_t draws = 0;
  Screen* screen_seen = nullptr;
};

// The emulated device of a test: the screen size, and the maker's model and
// OS version that decide the presentation path. Installs it, forgets what
// the device queries kept from the last one, and puts both back afterwards.
class ScopedDevice {
 public:
  explicit ScopedDevice(Size screen, const char16_t* oem = u"", uint32_t os_major = 5,
                        uint32_t os_minor = 2)
      : saved_(os::Device()) {
    os::DeviceProfile profile = saved_;
    profile.screen_width = screen.width;
    profile.screen_height = screen.height;
    profile.oem_info = oem;
    profile.os_major = os_major;
    profile.os_minor = os_minor;
    os::SetDeviceProfile(profile);
    SetDeviceQueries(nullptr);
  }
  ~ScopedDevice() {
    os::SetDeviceProfile(saved_);
    SetDeviceQueries(nullptr);
  }

 private:
  os::DeviceProfile saved_;
};

// The application object run by the kit, with a fake backend: `body` runs
// inside the loop once the start-up is over, with the live object; then the
// run ends as the kit ends it (Shutdown, then the destructor).
class AppRun {
 public:
  explicit AppRun(Size screen, const char16_t* oem = u"") : device_(screen, oem) {}

  int Run(std::function<void(PuzzleApp&)> body, uint32_t at_ms = 0) {
    backend.CallAt(at_ms, [this, body = std::move(body)] {
      ASSERT_NE(live_, nullptr);
      body(*live_);
    });
    current_ = this;
    const int code = kit::RunFramework(&AppRun::Create, {"Puzzle"}, backend);
    current_ = nullptr;
    return code;
  }

  FakeClock clock;
  IsolatedUser user;
  FakeControllerFactory factory;
  kit::FakeBackend backend;

 private:
  static kit::FrameworkBase* Create(kit::StartupRecord&) {
    auto* app = new PuzzleApp(&current_->factory);
    current_->live_ = app;
    return app;
  }

  ScopedDevice device_;
  PuzzleApp* live_ = nullptr;  // plain: the kit owns and deletes it
  static inline AppRun* current_ = nullptr;
};

}  // namespace qel::testing
