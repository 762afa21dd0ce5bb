/*
 * Checks the timer schedule and the render size handling of FakeHost. In the first test, callbacks
 * log a label and a moment into a Ticks record reached through g_ticks, and the order of the log
 * is compared after RunTimers. The second gives one SizeScreen to two hosts in turn, then reads
 * back the sizes it was told and a pixel it drew.
 */
#include "testing/fake_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/surface.h"
#include "testing/fake_clock.h"
#include "ui/screen.h"

namespace qel::testing {
namespace {

struct Ticks {
  FakeClock* clock;
  std::vector<std::string> log;
  RefPtr<Timer> own;  // released by its own third tick
  int own_ticks = 0;
};

// Tick uses its argument for the label, so the record is reached through this global, which must
// be set before a timer fires.
Ticks* g_ticks = nullptr;

// Unsigned subtraction of the clock's start gives the elapsed time even after the wrap: a tick
// count of 44 is logged as 300.
void Tick(void* argument) {
  g_ticks->log.push_back(std::string(static_cast<const char*>(argument)) + "@" +
                         std::to_string(g_ticks->clock->TickCount() - 0xFFFFFF00u));
}

void TickOwn(void*) {
  g_ticks->log.push_back("own@" + std::to_string(g_ticks->clock->TickCount() - 0xFFFFFF00u));
  // Lets the timer go from within its own callback, so the host must not touch it afterwards.
  if (++g_ticks->own_ticks == 3) g_ticks->own = nullptr;
}

TEST(FakeHost, RunTimersFiresEveryTimerAtItsMomentsAcrossTheWrap) {
  FakeClock clock(0xFFFFFF00u);  // wraps during the run
  Ticks ticks{&clock, {}, nullptr};
  g_ticks = &ticks;
  FakeHost host;
  static char a[] = "a", b[] = "b";
  RefPtr<Timer> ta = host.CreateTimer(100, &Tick, a);
  RefPtr<Timer> tb = host.CreateTimer(150, &Tick, b);
  ticks.own = host.CreateTimer(5, &TickOwn, nullptr);  // the kit's floor: 10 ms
  EXPECT_EQ(host.RunningTimers(), (std::vector<uint32_t>{2, 3, 4}));
  host.RunTimers(clock, 300);
  // At 300 both a and b are due; a comes first because its id is lower.
  EXPECT_EQ(ticks.log, (std::vector<std::string>{"own@10", "own@20", "own@30", "a@100", "b@150",
                                                 "a@200", "a@300", "b@300"}));
  EXPECT_EQ(clock.TickCount(), 0xFFFFFF00u + 300);
  EXPECT_EQ(host.RunningTimers(), (std::vector<uint32_t>{2, 3}));
  EXPECT_FALSE(host.FireTimer(4));
  tb = nullptr;
  EXPECT_TRUE(host.FireTimer(2));
  host.set_refuse_timers(true);
  EXPECT_EQ(host.CreateTimer(10, &Tick, a), nullptr);
  g_ticks = nullptr;
}

class SizeScreen : public Screen {
 public:
  void Draw(Surface& surface) override { surface.FillRect(0x0000FF, nullptr); }
  void SetViewSize(Size size) override { sizes.push_back(size); }
  std::vector<Size> sizes;
};

TEST(FakeHost, RenderSurfaceChoiceAndFrame) {
  FakeHost small(Size{240, 320});
  auto screen = MakeRef<SizeScreen>();
  small.SetScreen(screen);
  small.SelectRenderSurface(0);
  EXPECT_EQ(small.GetRenderSize(), (Size{240, 320}));
  // The one entry comes from SetScreen, as the display is under 480 wide.
  EXPECT_EQ(screen->sizes, (std::vector<Size>{{240, 320}}));

  FakeHost large(Size{480, 800});
  large.SetScreen(screen);
  large.SelectRenderSurface(0);
  EXPECT_EQ(large.GetRenderSize(), (Size{240, 400}));
  RefPtr<Bitmap> frame = large.DrawFrame();
  EXPECT_EQ(frame->GetSize(), (Size{240, 400}));
  // The last pixel of the last row shows that the fill reached the corner of the halved frame.
  EXPECT_EQ(frame->Row565(399)[239], ColorRefTo565(0x0000FF));
  large.SelectRenderSurface(2);
  EXPECT_EQ(screen->sizes.back(), (Size{480, 800}));
  EXPECT_EQ(large.surface_choices, (std::vector<int32_t>{0, 2}));
}

}  // namespace
}  // namespace qel::testing
