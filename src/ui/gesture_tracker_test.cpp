/*
 * Drives a GestureTracker through whole pen gestures on a fake clock and host, and compares what
 * the listener heard, written as one line of text, with the expected sequence. Time moves only
 * when a test moves it, so the limits of 30 pixels, 200 ms and 128 ms are hit exactly. The
 * velocity tests read the tracker's field directly or the copy the listener keeps from the fling.
 */
#include "ui/gesture_tracker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testing/fake_clock.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

using testing::FakeClock;
using testing::FakeHost;

// Writes every gesture it hears into one line.
class Listener : public GestureListener {
 public:
  bool OnPress(Point p) override {
    Log() << "press(" << p.x << "," << p.y << ")";
    return accept;
  }
  void OnLongPress(Point p) override { Log() << "long(" << p.x << "," << p.y << ")"; }
  void OnTap(Point p) override { Log() << "tap(" << p.x << "," << p.y << ")"; }
  void OnDragStart(Point p) override { Log() << "start(" << p.x << "," << p.y << ")"; }
  void OnDrag(Point p, Point d) override {
    Log() << "drag(" << p.x << "," << p.y << " d" << d.x << "," << d.y << ")";
  }
  void OnFling(Point p, Point v) override {
    Log() << "fling(" << p.x << "," << p.y << " v" << v.x << "," << v.y << ")";
    fling_velocity = v;
  }

  // Puts a space before each entry but the first, so the expected texts need no trailing blank.
  std::ostringstream& Log() {
    if (!log.str().empty()) log << " ";
    return log;
  }
  std::string Text() const { return log.str(); }

  bool accept = true;
  std::ostringstream log;
  // No test expects this value, so a fling that was never reported cannot pass for one with zero
  // velocity.
  Point fling_velocity{-1, -1};
};

class GestureTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init clears the listener too, so it has to run before SetListener.
    tracker.Init(&host);
    tracker.SetListener(&listener);
  }

  FakeClock clock;
  FakeHost host;
  Listener listener;
  GestureTracker tracker;
};

TEST_F(GestureTrackerTest, ThirtyPixelsIsStillATap) {
  tracker.OnDown(Point{100, 100});
  clock.Advance(20);
  // Both axes move by exactly 30, and a drag needs more than 30 on one of them.
  tracker.OnMove(Point{130, 70});
  tracker.OnUp(Point{130, 70});
  EXPECT_EQ(listener.Text(), "press(100,100) tap(130,70)");
  EXPECT_EQ(tracker.state, GestureTracker::kIdle);
}

TEST_F(GestureTrackerTest, ThirtyOnePixelsWithin200MillisecondsStartsADrag) {
  tracker.OnDown(Point{100, 100});
  // One millisecond below the limit: the check is elapsed < 200.
  clock.Advance(199);
  tracker.OnMove(Point{131, 100});
  clock.Advance(10);
  tracker.OnMove(Point{135, 102});
  tracker.OnUp(Point{140, 102});
  // OnUp leaves the velocity in place, so it can still be read here. The first move comes 199 ms
  // after the press, so nothing old is kept and x becomes 1024 x 31 >> 7 = 248. The second, 10 ms
  // later, gives (118 x 248 + 4096) >> 7 = 260, and y becomes 2048 >> 7 = 16.
  EXPECT_EQ(listener.Text(),
            "press(100,100) start(100,100) drag(131,100 d31,0) drag(135,102 d4,2) "
            "fling(140,102 v"
                + std::to_string(tracker.velocity.x) + "," + std::to_string(tracker.velocity.y) +
                ")");
  EXPECT_EQ(tracker.pressPoint, (Point{100, 100}));
  EXPECT_EQ(tracker.lastPoint, (Point{135, 102}));  // the pen-up does not move it
}

TEST_F(GestureTrackerTest, APressOlderThan200MillisecondsNeverDrags) {
  tracker.OnDown(Point{100, 100});
  clock.Advance(200);
  tracker.OnMove(Point{200, 100});
  tracker.OnUp(Point{200, 100});
  EXPECT_EQ(listener.Text(), "press(100,100) tap(200,100)");
}

TEST_F(GestureTrackerTest, LongPressAtTheFirstTimerTickAfter200Milliseconds) {
  tracker.OnDown(Point{50, 60});
  // The tick at 100 ms is too early for a long press, which needs 200 ms or more.
  host.RunTimers(clock, 150);
  EXPECT_EQ(listener.Text(), "press(50,60)");
  host.RunTimers(clock, 100);  // ticks at 200 and 300
  host.RunTimers(clock, 300);
  EXPECT_EQ(listener.Text(), "press(50,60) long(50,60)");  // once per press
  // 100 pixels would be far enough, but the press is too old to turn into a drag, so the pen-up is
  // still a tap.
  tracker.OnMove(Point{150, 60});
  tracker.OnUp(Point{150, 60});
  EXPECT_EQ(listener.Text(), "press(50,60) long(50,60) tap(150,60)");
}

TEST_F(GestureTrackerTest, ARefusingListenerDragsFromThePressWithoutAStart) {
  listener.accept = false;
  tracker.OnDown(Point{10, 10});
  EXPECT_EQ(tracker.state, GestureTracker::kDragging);
  clock.Advance(10);
  tracker.OnMove(Point{15, 12});
  tracker.OnUp(Point{15, 12});
  // The first 36 characters end at "fling(", which leaves the velocity out of the comparison.
  EXPECT_EQ(listener.Text().substr(0, 36), "press(10,10) drag(15,12 d5,2) fling(");
}

TEST_F(GestureTrackerTest, TheTimerRunsFromPenDownToPenUp) {
  EXPECT_TRUE(host.RunningTimers().empty());
  tracker.OnDown(Point{0, 0});
  EXPECT_EQ(host.RunningTimers().size(), 1u);
  tracker.OnDown(Point{0, 0});  // a second down replaces the timer
  EXPECT_EQ(host.RunningTimers().size(), 1u);
  tracker.OnUp(Point{0, 0});
  EXPECT_TRUE(host.RunningTimers().empty());
  EXPECT_EQ(tracker.timer, nullptr);

  tracker.OnUp(Point{0, 0});  // idle stays idle and reports nothing
  EXPECT_EQ(listener.Text(), "press(0,0) press(0,0) tap(0,0)");
}

TEST_F(GestureTrackerTest, WithoutATimerGesturesStillWork) {
  host.set_refuse_timers(true);
  tracker.OnDown(Point{0, 0});
  // Long enough for a long press, but only a timer tick reports one, so none is heard.
  clock.Advance(500);
  tracker.OnUp(Point{0, 0});
  EXPECT_EQ(listener.Text(), "press(0,0) tap(0,0)");
}

// Drags 10 pixels right every 10 ms, `moves` times, from a fresh drag.
void DragSteadily(GestureTracker& tracker, FakeClock& clock, int moves) {
  tracker.OnDown(Point{0, 0});
  for (int i = 1; i <= moves; ++i) {
    clock.Advance(10);
    // The first point is x = 50, a jump of 50 pixels that passes the drag distance at once. The
    // later steps are 10 pixels each.
    tracker.OnMove(Point{40 + 10 * i, 0});
  }
}

TEST_F(GestureTrackerTest, VelocityFollowsThePenAndFadesWhileItRests) {
  // Near the limit a step gains (10240 - 10 x v) >> 7. At 1012 that is 120 >> 7 = 0, so the climb
  // ends 12 short of 1024, inside the tolerance of 16.
  DragSteadily(tracker, clock, 60);
  // Towards 1024 x 10 / 10: one pixel per millisecond.
  // (Rounding down holds it a little short.)
  EXPECT_NEAR(tracker.velocity.x, 1024, 16);
  EXPECT_EQ(tracker.velocity.y, 0);

  // A tick 100 ms after the last update keeps 28/128 of it.
  const int32_t before = tracker.velocity.x;
  host.RunTimers(clock, 100);
  EXPECT_EQ(tracker.velocity.x, (28 * before) >> 7);
}

TEST_F(GestureTrackerTest, RestingBeforeLiftingLeavesNoSpeedWorthAGlide) {
  DragSteadily(tracker, clock, 60);
  const int32_t before = tracker.velocity.x;
  host.RunTimers(clock, 300);  // three ticks, each keeping 28/128
  tracker.OnUp(Point{640, 0});
  EXPECT_GE(listener.fling_velocity.x, 0);
  // Three ticks leave about 1/95 of the velocity: 1012, for instance, falls to 221, 48 and then
  // 10, below 1012 / 64 = 15.
  EXPECT_LE(listener.fling_velocity.x, before / 64);
  EXPECT_EQ(listener.fling_velocity.y, 0);
}

TEST_F(GestureTrackerTest, ATick128MillisecondsAfterTheLastMoveStopsIt) {
  DragSteadily(tracker, clock, 10);
  ASSERT_GT(tracker.velocity.x, 0);
  clock.Advance(128);
  ASSERT_EQ(host.RunningTimers().size(), 1u);
  // Fired by hand, so that the tick sees exactly 128 ms since the last move and keeps 128 - 128 =
  // 0 parts of the velocity.
  EXPECT_TRUE(host.FireTimer(host.RunningTimers()[0]));
  EXPECT_EQ(tracker.velocity, (Point{0, 0}));
  tracker.OnUp(Point{140, 0});
  EXPECT_EQ(listener.fling_velocity, (Point{0, 0}));
}

TEST_F(GestureTrackerTest, AQuickFlickKeepsItsSpeed) {
  // The velocity is not updated with the pen-up point, nor by time alone
  // without a timer tick.
  DragSteadily(tracker, clock, 5);
  const Point v = tracker.velocity;
  clock.Advance(50);
  // A pen-up point far from the last move would show in the velocity if OnUp counted it.
  tracker.OnUp(Point{500, 500});
  EXPECT_EQ(listener.fling_velocity, v);
}

TEST(SwipeDirection, Table) {
  const struct {
    Point v;
    int32_t expected;
  } cases[] = {
      {{30, 5}, kSwipeNone},    {{31, 5}, kSwipeRight}, {{-31, 5}, kSwipeLeft},
      {{-40, 40}, kSwipeDown},  {{40, -40}, kSwipeUp},  {{0, 31}, kSwipeDown},
      {{0, -30}, kSwipeNone},   {{5, -31}, kSwipeUp},   {{0, 0}, kSwipeNone},
      {{INT32_MIN, 0}, kSwipeLeft}, {{0, INT32_MIN}, kSwipeUp},
  };
  // The threshold is 30, so 30 gives nothing and 31 a direction. The rows with equal components
  // come out vertical, and the INT32_MIN rows overflow unless the components are widened first.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v.x << "," << c.v.y);
    EXPECT_EQ(SwipeDirection(c.v, 30), c.expected);
  }
}

}  // namespace
}  // namespace qel
