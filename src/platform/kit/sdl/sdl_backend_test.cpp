// The real-window backend under SDL's dummy video driver: no display needed.
#include "platform/kit/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/runner.h"
#include "platform/os/device_profile.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace qel::kit {
namespace {

using Type = Event::Type;

// A motion event carries the mask of held buttons rather than one button, so any button but the
// left is sent as nothing held.
void PushMouse(uint32_t type, int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = button == SDL_BUTTON_LEFT ? SDL_BUTTON_LMASK : 0;
  } else {
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void PushKey(uint32_t type, SDL_Keycode key, bool repeat = false) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// Events as text make a failed comparison readable. Types that the tests do not compare become
// "other".
std::string Describe(const Event& e) {
  const std::string xy = " " + std::to_string(e.x) + " " + std::to_string(e.y);
  switch (e.type) {
    case Type::kPenDown: return "down" + xy;
    case Type::kPenMove: return "move" + xy;
    case Type::kPenUp: return "up" + xy;
    case Type::kKeyDown: return "keydown " + std::to_string(e.key);
    case Type::kKeyUp: return "keyup " + std::to_string(e.key);
    case Type::kClose: return "close";
    default: return "other";
  }
}

class SdlDummyTest : public ::testing::Test {
 protected:
  // A fixture member, so it is constructed before the test body opens a window and SDL picks its
  // driver.
  testing::ScopedEnv driver_{"SDL_VIDEODRIVER", "dummy"};
};

TEST_F(SdlDummyTest, WindowIsScaledAndInputMapsToScreenPixels) {
  SdlBackend backend(3);
  std::string error;
  ASSERT_TRUE(backend.OpenWindow(u"Dummy Game", Size{240, 320}, error)) << error;
  EXPECT_STREQ(SDL_GetWindowTitle(backend.window()), "Dummy Game");
  int w = 0, h = 0;
  SDL_GetWindowSize(backend.window(), &w, &h);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 960);

  // 5 / 3 = 1 and 8 / 3 = 2, hence "down 1 2".
  PushMouse(SDL_MOUSEBUTTONDOWN, 5, 8);
  // 962 / 3 = 320 is one row past the last, 319, and -1 stays -1.
  PushMouse(SDL_MOUSEMOTION, -1, 962);            // held beyond the window: not clamped
  PushMouse(SDL_MOUSEMOTION, 30, 30, 0);          // no button held: no pen
  PushMouse(SDL_MOUSEBUTTONDOWN, 30, 30, SDL_BUTTON_RIGHT);
  // Rounding towards minus infinity gives -2 for -4 and -1 for -3; truncation would give -1 for
  // both.
  PushMouse(SDL_MOUSEBUTTONUP, -4, -3);
  PushKey(SDL_KEYDOWN, SDLK_q);
  PushKey(SDL_KEYDOWN, SDLK_q, true);             // auto-repeat is dropped
  PushKey(SDL_KEYUP, SDLK_q);
  // End and F4 share one virtual key, so the list below has "keydown 115" twice.
  PushKey(SDL_KEYDOWN, SDLK_END);
  PushKey(SDL_KEYDOWN, SDLK_F4);
  PushKey(SDL_KEYDOWN, SDLK_KP_ENTER);
  PushKey(SDL_KEYDOWN, SDLK_7);
  PushKey(SDL_KEYDOWN, SDLK_TAB);                 // no such key on the device
  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);

  std::vector<Event> events;
  // A zero timeout still drains the whole queue, so a single call has to return everything pushed
  // above.
  backend.Wait(0, events);
  std::vector<std::string> seen;
  for (const Event& e : events) {
    // Opening the window can queue focus and expose events of its own; they are left out so that
    // only the pushed input is compared.
    if (Describe(e) != "other") seen.push_back(Describe(e));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"down 1 2", "move -1 320", "up -2 -1", "keydown 81",
                                            "keyup 81", "keydown 115", "keydown 115",
                                            "keydown 13", "keydown 55", "close"}));
}

TEST_F(SdlDummyTest, ScaleFitsTheDesktopByAWholeFactor) {
  SdlBackend backend(0);
  std::string error;
  ASSERT_TRUE(backend.OpenWindow(u"Fit", Size{240, 320}, error)) << error;
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  // The 48 repeats kDecorationHeight, which is local to the backend's source: change both
  // together. A usable area of 1024 x 768 would give min(4, 720 / 320 = 2) = 2.
  const int expected = std::max(1, std::min(usable.w / 240, (usable.h - 48) / 320));
  EXPECT_EQ(backend.scale(), expected);
}

// A run of the whole kit on the dummy driver: what the game draws is what the
// window shows, each screen pixel as a scale x scale block.
class PatternApp final : public FrameworkBase {
 public:
  // Static because the runner creates the app and deletes it before RunFramework returns, while
  // the test checks these afterwards.
  static inline SdlBackend* backend = nullptr;
  static inline std::vector<uint32_t> window_pixels;
  static inline int32_t window_width = 0, window_height = 0;
  static inline std::string title;

  int32_t OnDisplayConfig(DisplayConfig& config) override {
    config.caption = u"Pattern";
    return 0;
  }
  int32_t InitDisplay(FrameworkDisplay&) override {
    // The ticks drive the run: the runner makes a frame step after each timer message, so the
    // pattern has been shown by the second tick.
    GetWindow()->SetTimer(2, 10);
    return 0;
  }
  int32_t RenderFrame(FrameworkDisplay& display, uint32_t) override {
    SurfaceInfo info;
    if (uint16_t* p = display.backBuffer.Lock(info)) {
      // RGB565 values: blue everywhere, then red at (0, 0) and green at (1, 1). Single odd pixels
      // reveal a wrong scale, a shifted row or swapped colour channels.
      for (int32_t i = 0; i < info.bufferWidth * info.bufferHeight; ++i) p[i] = 0x001F;
      p[0] = 0xF800;
      p[info.bufferWidth + 1] = 0x07E0;
    }
    display.backBuffer.Unlock();
    return 0;
  }
  int32_t OnWindowMessage(Window* window, uint32_t message, uintptr_t, intptr_t) override {
    // Zero leaves a message to the runner's default handling. The WM_CLOSE posted below comes back
    // through here and ends the run only because of that.
    if (message != WM_TIMER) return 0;
    // Equality rather than "at least", so the window is read and the close posted once. It must
    // happen during the run, as the runner closes the window before it returns.
    if (++ticks_ == 2) {
      title = SDL_GetWindowTitle(backend->window());
      backend->ReadWindow(window_pixels, window_width, window_height);
      window->PostMessage(WM_CLOSE, 0, 0);
    }
    return 1;
  }

 private:
  int ticks_ = 0;
};

// The runner owns the object and deletes it.
FrameworkBase* CreatePattern(StartupRecord&) { return new PatternApp; }

TEST_F(SdlDummyTest, AWholeRunShowsTheBackBufferScaled) {
  os::DeviceProfile profile;
  profile.screen_width = 240;
  profile.screen_height = 240;
  os::SetDeviceProfile(profile);
  SdlBackend backend(2);
  // Set before the run, because the app reads the window through it on its second tick.
  PatternApp::backend = &backend;
  EXPECT_EQ(RunFramework(&CreatePattern, {"game"}, backend), kExitOk);
  EXPECT_EQ(PatternApp::title, "Pattern");
  ASSERT_EQ(PatternApp::window_width, 480);
  ASSERT_EQ(PatternApp::window_height, 480);
  // 480 is the window's row length, 240 x 2. The mask drops the alpha byte, leaving 0xRRGGBB.
  auto at = [](int x, int y) { return PatternApp::window_pixels[y * 480 + x] & 0xFFFFFF; };
  // Each screen pixel covers 2 x 2 window pixels: (0, 0) to (1, 1) is the red one, (2, 2) to (3,
  // 3) the green one. (2, 0) belongs to screen pixel (1, 0) and (4, 4) to (2, 2), both blue.
  EXPECT_EQ(at(0, 0), 0xFF0000u);
  EXPECT_EQ(at(1, 1), 0xFF0000u);
  EXPECT_EQ(at(2, 0), 0x0000FFu);
  EXPECT_EQ(at(2, 2), 0x00FF00u);
  EXPECT_EQ(at(3, 3), 0x00FF00u);
  EXPECT_EQ(at(4, 4), 0x0000FFu);
  EXPECT_EQ(at(479, 479), 0x0000FFu);
}

// Without a display SDL would fall back to a driver that shows nothing, and
// the program would wait for input nobody can give. A driver chosen by name
// is the caller's business and is used.
TEST(WindowSystemTest, AWindowNeedsADisplayOrAVideoDriverChosenByName) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* driver;
    bool can_show;
  };
  // Empty strings must answer like nulls. One variable with a value is enough, and a driver chosen
  // by name counts even if it shows nothing.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},
      {":0", nullptr, nullptr, true},
      {nullptr, "wayland-0", nullptr, true},
      {nullptr, nullptr, "dummy", true},
      {nullptr, nullptr, "offscreen", true},
      {nullptr, nullptr, "x11", true},
  };
  for (const Case& c : cases) {
    // All three variables are replaced for every case, so the answer does not depend on the
    // machine that runs the tests.
    testing::ScopedEnv display("DISPLAY", c.display);
    testing::ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    testing::ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
    EXPECT_EQ(NoWindowReason().empty(), c.can_show)
        << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
        << (c.driver ? c.driver : "-");
  }
}

TEST(WindowSystemTest, AWindowedRunWithoutADisplayEndsAtOnceAndSaysWhy) {
  testing::ScopedEnv display("DISPLAY", nullptr);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  testing::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // A child process, since the exit code and the error output of the whole program are what is
  // checked.
  const testing::ChildRun run = testing::RunChild(QEL_KIT_DEMO, {});
  EXPECT_EQ(run.code, kExitFailed);
  EXPECT_NE(run.err.find("kit_demo: no display"), std::string::npos) << run.err;
  // The message has to name the way out as well as the cause; both pieces of text come from
  // NoWindowReason.
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qel::kit
