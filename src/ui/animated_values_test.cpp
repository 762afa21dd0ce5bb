#include "ui/animated_values.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"

namespace qel {
namespace {

using testing::FakeClock;

struct Sample {
  uint32_t at_ms;  // since the start
  int32_t value;
  bool running;
};

// Steps the mover at each sample's time on a fresh clock near the wrap.
template <typename Start>
void ExpectSamples(Mover& mover, Start start, std::initializer_list<Sample> samples) {
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.at_ms);
    FakeClock clock;  // every sample from a fresh start: Step reads the time only
    start();
    clock.Advance(s.at_ms);
    int32_t value = -12345;
    EXPECT_EQ(mover.Step(&value), s.running);
    EXPECT_EQ(value, s.value);
  }
}

TEST(Tween, EasesFromZeroToHundredIn400Milliseconds) {
  Tween tween;
  ExpectSamples(tween, [&] { tween.Start(0, 100, 400); },
                {{0, 0, true},
                 {50, 4, true},
                 {100, 15, true},
                 {200, 50, true},
                 {300, 84, true},
                 {399, 100, true},
                 {400, 100, true},
                 {401, 100, false},
                 {5000, 100, false}});
}

TEST(Tween, CountsTimeAcrossCalls) {
  FakeClock clock;
  Tween tween;
  tween.Start(100, -100, 400);
  int32_t v = 0;
  clock.Advance(100);
  EXPECT_TRUE(tween.Step(&v));
  EXPECT_EQ(v, 69);  // 100 - 31.09, rounded down
  clock.Advance(100);
  EXPECT_TRUE(tween.Step(&v));
  EXPECT_EQ(v, 0);
  clock.Advance(200);
  EXPECT_TRUE(tween.Step(&v));
  EXPECT_EQ(v, -100);
  clock.Advance(1);
  EXPECT_FALSE(tween.Step(&v));
  EXPECT_EQ(v, -100);
}

TEST(Tween, AFirstStepSeveralDurationsLateEndsIt) {
  // Late enough that rate x elapsed no longer fits in 32 bits.
  Tween tween;
  ExpectSamples(tween, [&] { tween.Start(-50, 50, 400); },
                {{1200, 50, false}, {0x7FFFFFFF, 50, false}, {0xFFFFFFFF, 50, false}});
}

TEST(Tween, AZeroDurationIsOverAtTheFirstStep) {
  Tween tween;
  ExpectSamples(tween, [&] { tween.Start(3, 9, 0); }, {{0, 9, false}, {10, 9, false}});
  ExpectSamples(tween, [&] { tween.Start(3, 9, -5); }, {{0, 9, false}});
}

class Kinetic : public ::testing::Test {
 protected:
  KineticScroll scroll;
  void SetUp() override {
    scroll.deceleration = 3000;
    scroll.spring = 4000;
  }
};

TEST_F(Kinetic, AFlickPastTheLowerBoundBrakesToEndThere) {
  auto start = [&] { scroll.Start(100, 1000, 0, 500, 0); };
  {
    FakeClock clock;
    start();
    EXPECT_EQ(scroll.velocity, -1000);
    EXPECT_EQ(scroll.end, 0);                // the free end, -67, lies below 0
    EXPECT_EQ(scroll.acceleration, 15000);   // (-3 x 10^6) / (-200)
    EXPECT_EQ((scroll.stopTime * 1000) >> 16, 66);
  }
  ExpectSamples(scroll, start,
                {{0, 100, true},
                 {20, 83, true},
                 {40, 72, true},
                 {60, 67, true},
                 {66, 67, true},
                 {67, 0, false},
                 {1000, 0, false}});
}

TEST_F(Kinetic, AFlickCloseToTheBoundStopsThereAtOnce) {
  ExpectSamples(scroll, [&] { scroll.Start(10, 1000, 0, 500, 0); },
                {{0, 10, true}, {1, 0, false}, {300, 0, false}});
}

TEST_F(Kinetic, PastTheUpperBoundWithinTheMarginThenSpringsBack) {
  ExpectSamples(scroll, [&] { scroll.Start(400, -1000, 0, 450, 40); },
                {{0, 400, true},
                 {1, 490, true},
                 {50, 485, true},
                 {100, 470, true},
                 {142, 450, true},
                 {143, 450, true},
                 {144, 450, false},
                 {100000000, 450, false}});
}

TEST_F(Kinetic, AFreeGlideInsideTheBoundsDecelerates) {
  // From 250 with v = +600: a = -3000, at rest after 0.2 s about 60 pixels on
  // (the 16.16 stop time rounds down to 199 ms and the end to 309).
  auto start = [&] { scroll.Start(250, -600, 0, 500, 0); };
  {
    FakeClock clock;
    start();
    EXPECT_EQ(scroll.end, 309);
  }
  ExpectSamples(scroll, start, {{0, 250, true}, {100, 295, true}, {199, 310, true},
                                {200, 309, false}});
}

TEST_F(Kinetic, NoVelocityRestsWhereItIs) {
  ExpectSamples(scroll, [&] { scroll.Start(123, 0, 0, 500, 0); },
                {{0, 123, true}, {1, 123, false}});
}

TEST_F(Kinetic, AFlickTooFastFor16Point16IsTakenAtTheLimit) {
  // 10^6 px/s x 65536 overflows 32 bits; the glide still ends at the limit.
  auto start = [&] { scroll.Start(1000000, 1000000, 0, 2000000, 0); };
  {
    FakeClock clock;
    start();
    EXPECT_EQ(scroll.velocity, -KineticScroll::kMaxVelocity);
    EXPECT_GT(scroll.stopTime, 0);
  }
  int32_t v = 0;
  FakeClock clock;
  start();
  clock.Advance(100000);
  EXPECT_FALSE(scroll.Step(&v));
  // v^2 / (2 x 3000) = 178946 below the start, give or take the 16.16 rounding.
  EXPECT_NEAR(v, 1000000 - 178946, 10);
}

TEST_F(Kinetic, NoDecelerationSetNeverDividesByZero) {
  scroll.deceleration = 0;
  ExpectSamples(scroll, [&] { scroll.Start(50, 800, 0, 100, 0); },
                {{0, 50, true}, {1, 50, false}});
}

}  // namespace
}  // namespace qel
