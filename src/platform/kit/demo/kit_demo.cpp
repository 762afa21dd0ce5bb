// A square that moves across the emulated screen on a window timer: shows
// that a backend draws, paces, takes input and ends. The pen puts the square
// where it touches; Escape or End quits.
//
//   kit_demo [--screen=WxH] [--scale=N]
//   kit_demo --headless --script=FILE [--frames=DIR]
#include <algorithm>
#include <cstdint>

#include "platform/kit/kit.h"
#include "platform/os/clock.h"

namespace {

using namespace qel::kit;

constexpr uint32_t kTimerId = 2;
constexpr uint32_t kTickMs = 30;
constexpr int32_t kSide = 32;
constexpr uint16_t kBackground = 0x0010;  // dark blue
constexpr uint16_t kSquare = 0xF800;      // red
constexpr int32_t kSpeed = 120;           // pixels a second, on both axes

// The square's position is not stepped but worked out from an origin and the tick at which it was
// there. Timer messages and the pen update x_ and y_ through Move and set dirty_, and RenderFrame
// draws only when dirty_ is set.
class DemoApp final : public FrameworkBase {
 public:
  int32_t OnFrameworkConfig(FrameworkConfig& config) override {
    config.suspendOnDeactivate = true;
    return 0;
  }
  int32_t OnDisplayConfig(DisplayConfig& config) override {
    config.caption = u"Kit Demo";
    config.orientation = 4;
    return 0;
  }
  int32_t InitDisplay(FrameworkDisplay& display) override {
    width_ = display.GetWidth();
    height_ = display.GetHeight();
    start_ = qel::os::GetTickCount();
    // Anything but the requested id counts as a failure and makes this return 1.
    return GetWindow()->SetTimer(kTimerId, kTickMs) == kTimerId ? 0 : 1;
  }
  int32_t RenderFrame(FrameworkDisplay& display, uint32_t) override {
    if (!dirty_) return 0;
    qel::kit::SurfaceInfo info;
    uint16_t* pixels = display.backBuffer.Lock(info);
    if (pixels != nullptr) {
      // Cleared only once there are pixels to draw into. While the display is closed Lock gives
      // null, and the redraw stays due.
      dirty_ = false;
      // The pitch is in bytes and a pixel takes two, so a 240 pixel row has a pitch of 480 and a
      // stride of 240.
      const int32_t stride = info.pitch / 2;
      for (int32_t y = 0; y < info.bufferHeight; ++y) {
        for (int32_t x = 0; x < info.bufferWidth; ++x) {
          const bool inside = x >= x_ && x < x_ + kSide && y >= y_ && y < y_ + kSide;
          pixels[y * stride + x] = inside ? kSquare : kBackground;
        }
      }
    }
    display.backBuffer.Unlock();
    return 0;
  }
  int32_t OnWindowMessage(Window*, uint32_t message, uintptr_t wparam, intptr_t) override {
    if (message == WM_TIMER && wparam == kTimerId) {
      Move();
      return 1;
    }
    if (message == WM_PAINT) dirty_ = true;
    return 0;
  }
  void OnPenDown(int32_t x, int32_t y) override { Place(x, y); }
  void OnPenMove(int32_t x, int32_t y) override { Place(x, y); }
  void OnKeyDown(int32_t key) override {
    if (key == VK_ESCAPE || key == VK_F4) RequestExit();
  }

 private:
  // The position follows the tick count, not the frames, and bounces.
  void Move() {
    // The unsigned subtraction stays right when the tick count wraps. Widening before the
    // multiplication matters, as 32 bits would overflow after about ten hours. Division truncates:
    // 90 ms gives 10 pixels, 480 ms gives 57.
    const int64_t travelled = static_cast<int64_t>(qel::os::GetTickCount() - start_) * kSpeed / 1000;
    x_ = Bounce(origin_x_ + travelled, width_ - kSide);
    y_ = Bounce(origin_y_ + travelled, height_ - kSide);
    dirty_ = true;
  }
  // Folds an ever growing distance into a path back and forth between 0 and range. With range 208
  // the period is 416, so p = 250 comes out as 416 - 250 = 166. A range of zero or less would make
  // the modulo divide by zero, hence the early answer.
  static int32_t Bounce(int64_t p, int32_t range) {
    if (range <= 0) return 0;
    const int64_t period = 2 * static_cast<int64_t>(range);
    const int64_t m = ((p % period) + period) % period;
    return static_cast<int32_t>(m <= range ? m : period - m);
  }
  // Restarts the motion with the square centred on the touched pixel: a touch at 200, 150 gives
  // the origin 184, 134 if the screen has room. Pen positions may lie outside the screen, so they
  // are clamped, and the inner max keeps the upper bound from falling below 0 on a screen smaller
  // than the square.
  void Place(int32_t x, int32_t y) {
    origin_x_ = std::clamp(x - kSide / 2, 0, std::max(0, width_ - kSide));
    origin_y_ = std::clamp(y - kSide / 2, 0, std::max(0, height_ - kSide));
    start_ = qel::os::GetTickCount();
    Move();
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t start_ = 0;
  int32_t origin_x_ = 0;
  int32_t origin_y_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  bool dirty_ = true;
};

FrameworkBase* CreateDemo(StartupRecord&) { return new DemoApp; }

}  // namespace

int main(int argc, char** argv) { return qel::kit::RunApplication(argc, argv, &CreateDemo); }
