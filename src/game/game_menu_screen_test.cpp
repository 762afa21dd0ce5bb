/*
 * Drives the menu through its pen, key and state methods with a fake host and a fake controller in
 * place of the application. Nothing is drawn: results are read from the menu's own fields, from
 * the controller's list of calls and from the host's counters. One helper builds a ready menu and
 * empties the call list, so the lists compared later hold what the test itself set off. The button
 * plates are placed after Init, and the pen points of the tests are worked out from that same
 * layout.
 */
#include "game/game_menu_screen.h"

#include <gtest/gtest.h>

#include "gfx/bitmap.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

using testing::FakeController;
using testing::FakeHost;

// Five plates in a column, 100 x 20 and 10 apart, with their focused and
// pressed looks (the normal look lies in the background).
void PlaceButtons(GameMenuScreen& menu) {
  // Tops lie at y 40, 70, 100, 130 and 160. A plate is 20 high, so 10 rows stay free between
  // neighbours.
  for (int32_t i = 0; i < GameMenuScreen::kItemCount; ++i) {
    Button& b = menu.buttons[static_cast<size_t>(i)];
    b.x = 70;
    b.y = 40 + i * 30;
    b.selected.image = MakeRef<Bitmap>(Size{100, 20}, PixelFormat::kRgb565);
    b.pressed.image = MakeRef<Bitmap>(Size{100, 20}, PixelFormat::kRgb565);
  }
}

// Half a plate in from its corner: x is 70 + 50 and y is 40 + 10 + 30 per item, so item 3 gives
// (120, 140). It has to change together with PlaceButtons.
Point CentreOf(int32_t item) { return Point{120, 50 + item * 30}; }

// A menu over a kept game, as the controller shows it: Init, then shown.
RefPtr<GameMenuScreen> MenuOverAGame(FakeHost& host, FakeController& controller,
                                     RefPtr<Screen> covered = nullptr) {
  controller.has_game = true;
  auto menu = MakeRef<GameMenuScreen>(&host, &controller, std::move(covered));
  EXPECT_TRUE(menu->Init(nullptr));
  PlaceButtons(*menu);
  controller.calls.clear();
  return menu;
}

// Comparing all states at once also catches a second button left highlighted.
std::vector<int32_t> States(const GameMenuScreen& menu) {
  std::vector<int32_t> states;
  for (const Button& b : menu.buttons) states.push_back(b.state);
  return states;
}

// A covered screen whose state is known.
class SavedScreen : public Screen {
 public:
  SavedScreen(std::vector<uint8_t> bytes, bool answer) : bytes(std::move(bytes)), answer(answer) {}
  void Draw(Surface&) override {}
  bool SaveState(std::vector<uint8_t>& state) override {
    // Appends, so bytes already in the record stay. They are written even when the answer is
    // false.
    state.insert(state.end(), bytes.begin(), bytes.end());
    ++saves;
    return answer;
  }
  std::vector<uint8_t> bytes;
  bool answer;
  int saves = 0;
};

TEST(GameMenuScreenTest, CropTable) {
  struct Case {
    Size picture, frame;
    Rect crop;
  };
  // The crop reads left, top, right, bottom. For 320 x 240 into a square the full height is kept,
  // so the width is 240 and the left edge (320 - 240) / 2 = 40.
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
    // Looks at the last call, because Resume asks HasGame before it chooses a way back.
    EXPECT_EQ(controller.calls.back(), kept ? "ShowGame" : "ReturnToPreviousScreen");
    EXPECT_EQ(menu->fadeOwnBackground, kept ? 0 : 1);
  }
}

TEST(GameMenuScreenTest, APressReleasedElsewhereRunsNothingAndKeepsTheFocus) {
  struct Case {
    int32_t item;
    std::vector<std::string> calls;  // when released on the item itself
    int32_t quits;
  };
  const Case cases[] = {
      {GameMenuScreen::kResume, {"HasGame", "ShowGame"}, 0},
      {GameMenuScreen::kNewGame, {"CaptureState", "ShowSelectPack"}, 0},
      {GameMenuScreen::kOptions, {"CaptureState", "ShowOptions"}, 0},
      {GameMenuScreen::kHelp, {"CaptureState", "ShowHelp"}, 0},
      {GameMenuScreen::kExit, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // Two further on modulo five is always another item: 3 gives 0 and 4 gives 1.
    const int32_t other = (c.item + 2) % GameMenuScreen::kItemCount;
    // A different plate, an empty corner, and the pressed item's own row but right of its edge at
    // x 170.
    for (const Point away : {CentreOf(other), Point{5, 5}, Point{230, 50 + c.item * 30}}) {
      FakeHost host;
      FakeController controller;
      auto menu = MenuOverAGame(host, controller);
      const Point on = CentreOf(c.item);
      menu->OnPenDown(on.x, on.y);
      EXPECT_EQ(menu->buttons[static_cast<size_t>(c.item)].state, kButtonPressed);
      menu->OnPenUp(away.x, away.y);
      // The message is built only on failure, so front() is not called on an empty list.
      EXPECT_TRUE(controller.calls.empty()) << controller.calls.front();
      EXPECT_EQ(host.quit_count, 0);
      EXPECT_EQ(menu->focus, c.item);
      EXPECT_EQ(menu->pressed, -1);
      std::vector<int32_t> focused(GameMenuScreen::kItemCount, kButtonNormal);
      focused[static_cast<size_t>(c.item)] = kButtonSelected;
      EXPECT_EQ(States(*menu), focused);
    }
    // Released where it was pressed, the item runs.
    FakeHost host;
    FakeController controller;
    auto menu = MenuOverAGame(host, controller);
    const Point on = CentreOf(c.item);
    menu->OnPenDown(on.x, on.y);
    // 40 right and 5 down of the centre is still on the plate, which reaches 50 and 10 from it.
    menu->OnPenUp(on.x + 40, on.y + 5);
    EXPECT_EQ(controller.calls, c.calls);
    EXPECT_EQ(host.quit_count, c.quits);
  }
}

TEST(GameMenuScreenTest, UpAndDownWrapAroundTheFiveItems) {
  FakeHost host;
  FakeController controller;
  auto menu = MenuOverAGame(host, controller);
  ASSERT_EQ(menu->focus, GameMenuScreen::kResume) << "Init focuses Resume";
  menu->OnKeyDown(38);
  menu->OnKeyUp(38);
  EXPECT_EQ(menu->focus, GameMenuScreen::kExit);
  EXPECT_EQ(States(*menu), (std::vector<int32_t>{0, 0, 0, 0, kButtonSelected}));
  menu->OnKeyDown(40);
  EXPECT_EQ(menu->focus, GameMenuScreen::kResume);
  EXPECT_EQ(States(*menu), (std::vector<int32_t>{kButtonSelected, 0, 0, 0, 0}));
  EXPECT_TRUE(controller.calls.empty()) << "moving the focus chooses nothing";
  // Two key presses and one release so far, so a release counts as well.
  EXPECT_EQ(host.invalidate_all_count, 3) << "every key redraws";

  // Up from Resume and Enter: the program ends.
  menu->OnKeyDown(38);
  menu->OnKeyDown(13);
  EXPECT_EQ(menu->buttons[GameMenuScreen::kExit].state, kButtonPressed);
  EXPECT_EQ(host.quit_count, 0) << "only the release chooses";
  menu->OnKeyUp(13);
  EXPECT_EQ(host.quit_count, 1);
}

TEST(GameMenuScreenTest, TheCoveredScreensStateStandsForTheMenus) {
  FakeHost host;
  FakeController controller;
  auto game = MakeRef<SavedScreen>(std::vector<uint8_t>{0, 0, 0, 0, 77, 0, 0, 0}, true);
  auto menu = MenuOverAGame(host, controller, game);
  std::vector<uint8_t> state;
  EXPECT_TRUE(menu->SaveState(state));
  EXPECT_EQ(state, game->bytes);
  EXPECT_EQ(game->saves, 1);
  // The covered screen's answer is the menu's.
  game->answer = false;
  state.clear();
  EXPECT_FALSE(menu->SaveState(state));
  // The menu reads nothing back.
  size_t cursor = 3;
  // Starting at 3 tells an untouched cursor from one reset to 0.
  EXPECT_TRUE(menu->LoadState(game->bytes, cursor));
  EXPECT_EQ(cursor, 3u);

  // Without a covered screen nothing is written and the answer is true.
  auto alone = MenuOverAGame(host, controller);
  // The refused save above still appended its bytes, so they must go before the check for an empty
  // record.
  state.clear();
  EXPECT_TRUE(alone->SaveState(state));
  EXPECT_TRUE(state.empty());
}

}  // namespace
}  // namespace qel
