#include "platform/kit/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/fake_clock.h"

namespace qel::kit {
namespace {

TEST(WindowTest, TimersAreSetByIdAndKilledOnce) {
  testing::FakeClock clock;
  Window window(Size{240, 320});
  EXPECT_EQ(window.SetTimer(0, 30), 0u);  // 0 is no timer id
  EXPECT_EQ(window.SetTimer(5, 30), 5u);
  EXPECT_EQ(window.SetTimer(5, 60), 5u);  // restarting keeps the id
  EXPECT_TRUE(window.IsTimerSet(5));
  EXPECT_TRUE(window.KillTimer(5));
  EXPECT_FALSE(window.KillTimer(5));
  EXPECT_FALSE(window.IsTimerSet(5));
}

TEST(WindowTest, ShowPixelsCopiesOnlyTheAreaOnTheScreen) {
  Window window(Size{4, 3});
  EXPECT_EQ(window.Capture(), std::vector<uint16_t>(12, 0));
  // A 6 x 3 source with its own pitch; the area sticks out right and above.
  std::vector<uint16_t> source(6 * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint16_t>(i + 1);
  window.ShowPixels(source.data(), 12, Rect{2, -1, 9, 2});
  EXPECT_EQ(window.Capture(), (std::vector<uint16_t>{0, 0, 3, 4,  //
                                                     0, 0, 9, 10,  //
                                                     0, 0, 0, 0}));
  window.ShowPixels(source.data(), 12, Rect{5, 5, 9, 9});  // wholly outside: nothing
  EXPECT_EQ(window.Capture()[2], 3);
}

}  // namespace
}  // namespace qel::kit
