/*
 * Checks the crop arithmetic against a table of sizes, and Resume with and without a kept game.
 */
#include "game/game_menu_screen.h"

#include <gtest/gtest.h>

#include "testing/fake_controller.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

TEST(GameMenuScreenTest, CropTable) {
  struct Case {
    Size picture, frame;
    Rect crop;
  };
  // In the first row the width shrinks to 240 * 200 / 200 = 240, which leaves (320 - 240) / 2 = 40
  // on the left.
  const Case cases[] = {
      {{320, 240}, {200, 200}, {40, 0, 280, 240}},
      {{240, 320}, {200, 200}, {0, 40, 240, 280}},
      {{200, 100}, {200, 100}, {0, 0, 200, 100}},
      {{100, 100}, {0, 50}, {0, 0, 0, 0}},  // an empty frame never divides
  };
  for (const Case& c : cases) EXPECT_EQ(GameMenuScreen::CropToFrame(c.picture, c.frame), c.crop);
}

TEST(GameMenuScreenTest, ResumePaths) {
  for (const bool kept : {false, true}) {
    testing::FakeHost host;
    testing::FakeController controller;
    controller.has_game = kept;
    auto menu = MakeRef<GameMenuScreen>(&host, &controller, nullptr);
    menu->Resume();
    EXPECT_EQ(controller.calls.back(), kept ? "ShowGame" : "ReturnToPreviousScreen");
    // Only the ShowGame path clears the flag.
    EXPECT_EQ(menu->fadeOwnBackground, kept ? 0 : 1);
  }
}

}  // namespace
}  // namespace qel
