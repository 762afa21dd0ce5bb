#include "gfx/line_stepper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qel {
namespace {

struct Line {
  int32_t x0, y0, x1, y1;
};

const Line kLines[] = {
    {0, 0, 10, 5},  {0, 0, 3, 255},  {0, 128, 20, 0}, {0, 5, 10, 5},    {0, 0, 12, 255},
    {5, -3, 0, 40}, {0, 48, 30, 0},  {0, 20, 25, 60}, {0, 0, 480, 239}, {0, 0, 7, 7},
};

TEST(LineStepperTest, EachStepMovesToTheFirstPointOfTheNextColumn) {
  for (const Line& l : kLines) {
    LineStepper s(l.x0, l.y0, l.x1, l.y1);
    const int32_t columns = l.x1 > l.x0 ? l.x1 - l.x0 : l.x0 - l.x1;
    const int32_t dir = l.x1 > l.x0 ? 1 : -1;
    int32_t last_y = s.Y();
    for (int32_t i = 1; i <= columns; ++i) {
      s.Step();
      EXPECT_EQ(s.X(), l.x0 + dir * i);
      // y moves monotonically towards y1.
      if (l.y1 >= l.y0) {
        EXPECT_GE(s.Y(), last_y);
      } else {
        EXPECT_LE(s.Y(), last_y);
      }
      last_y = s.Y();
    }
    // A flat line ends at its end point; a steep one at the first point of
    // the last column, at most a column's rows short of the end.
    const int32_t rise = std::abs(l.y1 - l.y0);
    if (rise <= columns) {
      EXPECT_EQ(s.Y(), l.y1) << l.x1 << "," << l.y1;
    } else {
      EXPECT_LE(std::abs(l.y1 - s.Y()), (rise + columns - 1) / columns) << l.x1 << "," << l.y1;
    }
    EXPECT_EQ(s.Steps(), columns);
  }
}

TEST(LineStepperTest, FollowsTheLineToWithinHalfAStep) {
  for (const Line& l : kLines) {
    LineStepper s(l.x0, l.y0, l.x1, l.y1);
    const double columns = std::abs(l.x1 - l.x0);
    for (int32_t i = 1; i <= columns; ++i) {
      s.Step();
      const double exact = l.y0 + (l.y1 - l.y0) * (i / columns);
      // The first point of a column of a steep line may sit up to a whole
      // row's share below the ideal value.
      const double slack = std::max(1.0, std::abs(l.y1 - l.y0) / columns);
      EXPECT_NEAR(s.Y(), exact, slack) << i;
    }
  }
}

TEST(LineStepperTest, AdvanceIsTheSameAsThatManySteps) {
  for (const Line& l : kLines) {
    for (int32_t n : {0, 1, 2, 3, 7, 19, 400}) {
      for (int32_t before : {0, 1, 5}) {
        LineStepper stepped(l.x0, l.y0, l.x1, l.y1), jumped(l.x0, l.y0, l.x1, l.y1);
        for (int32_t i = 0; i < before; ++i) {
          stepped.Step();
          jumped.Step();
        }
        for (int32_t i = 0; i < n; ++i) stepped.Step();
        jumped.Advance(n);
        ASSERT_EQ(jumped.X(), stepped.X()) << n;
        ASSERT_EQ(jumped.Y(), stepped.Y()) << l.x1 << "," << l.y1 << " n " << n;
        ASSERT_EQ(jumped.Steps(), stepped.Steps());
        // And the two go on alike.
        stepped.Step();
        jumped.Step();
        ASSERT_EQ(jumped.Y(), stepped.Y());
      }
    }
  }
}

TEST(LineStepperTest, AVerticalLineHasNoNextColumn) {
  LineStepper s(3, 0, 3, 100);
  s.Step();
  EXPECT_EQ(s.X(), 3);
  EXPECT_EQ(s.Y(), 0);
  EXPECT_EQ(s.Steps(), 1);
}

TEST(LineStepperTest, TheMeltRampRisesFromNearlyClearToNearlyOpaque) {
  for (int32_t drop : {10, 11}) {
    LineStepper s(0, 0, drop + 1, 255);
    std::vector<int32_t> ramp;
    for (int32_t x = 1; x <= drop; ++x) {
      s.Step();
      ramp.push_back(s.Y());
    }
    EXPECT_GT(ramp.front(), 0);
    EXPECT_LT(ramp.front(), 40);
    EXPECT_GT(ramp.back(), 200);
    EXPECT_LT(ramp.back(), 255);
    for (size_t i = 1; i < ramp.size(); ++i) EXPECT_GT(ramp[i], ramp[i - 1]);
  }
}

}  // namespace
}  // namespace qel
