/*
 * Drives a real OptionsScreen with pen and key calls and checks it from three sides: its working
 * copies and button states, the pixels painted into its background, and the calls logged by the
 * fixture's controller. The fixture's `state` is the game state the screen copies from and writes
 * back to, so a test sets it before Make and reads it again after OK or Cancel. Colours are
 * compared with a tolerance.
 */
#include "screens/options_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_state.h"
#include "screens/dialog_test_support.h"
#include "storage/field_codec.h"
#include "ui/transitions.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::Colour565;
using testing::Near565;
using testing::Rgb;

constexpr int32_t kEnter = 13;
constexpr int32_t kUp = 38;
constexpr int32_t kDown = 40;
constexpr int32_t kSoftLeft = 112;
constexpr int32_t kSoftRight = 113;

class OptionsScreenTest : public testing::DialogFixture {
 protected:
  // Set `state` before calling this: the constructor copies the two values, and a later change
  // does not reach the screen.
  RefPtr<OptionsScreen> Make(RefPtr<GameState> return_state = nullptr) {
    auto screen = MakeRef<OptionsScreen>(&host, &controller, state, std::move(return_state));
    EXPECT_TRUE(screen->Init());
    host.SetScreen(screen);
    return screen;
  }

  // The colour of a row's box in the background (its middle).
  static uint16_t Box(const OptionsScreen& screen, int32_t row) {
    const Button& b = screen.buttons[row];
    // Reads the background, where the boxes are painted, 16 pixels right of and below the row's
    // corner: a row at (10, 100) is read at (26, 116).
    return screen.background->Row565(b.y + 4 + 12)[b.x + 4 + 12];
  }
  static Point RowPoint(const OptionsScreen& screen, int32_t row) {
    // Well to the right of the box, so a tap here also shows that the row responds beyond its
    // check box.
    return Point{screen.buttons[row].x + 100, screen.buttons[row].y + 10};
  }
  static Point ButtonPoint(const OptionsScreen& screen, int32_t index) {
    const Button& b = screen.buttons[index];
    return Point{b.x + 5, b.y + 5};
  }
  // Down and up at the same point, which OnPenUp counts as a choice.
  void Tap(OptionsScreen& screen, Point p) {
    screen.OnPenDown(p.x, p.y);
    screen.OnPenUp(p.x, p.y);
  }
};

TEST_F(OptionsScreenTest, RowsShowTheOptionsAndTheFirstIsFocused) {
  state.blinking = 1;
  state.vibration = 0;
  RefPtr<OptionsScreen> options = Make();
  EXPECT_TRUE(Near565(Box(*options, 0), Colour565(testing::kBoxOn)));
  EXPECT_TRUE(Near565(Box(*options, 1), Colour565(testing::kBoxOff)));
  EXPECT_EQ(options->focus, 0);
  EXPECT_EQ(options->buttons[0].state, kButtonSelected);
  EXPECT_EQ(options->buttons[1].state, kButtonNormal);
  // A row is as wide as the screen less the margins, and only its frame shows.
  EXPECT_EQ(options->buttons[0].HitSize(), (Size{240 - 2 * testing::kOptionsLeft, 32}));
  // No normal image: an unfocused row must not cover the label and box in the background.
  EXPECT_EQ(options->buttons[0].normal.image, nullptr);
  EXPECT_EQ(options->buttons[0].x, testing::kOptionsLeft);
  EXPECT_EQ(options->buttons[1].y, testing::kVibroY);

  testing::RecordingSurface surface(Size{240, 320});
  options->Draw(surface);
  // One pixel below the top of each row, where the frame would be. The focused row shows it and
  // the other does not.
  EXPECT_TRUE(Near565(surface.At(12, testing::kBlinkY + 1), Colour565(testing::kFrame)));
  EXPECT_FALSE(Near565(surface.At(12, testing::kVibroY + 1), Colour565(testing::kFrame)));
}

TEST_F(OptionsScreenTest, CancelKeepsTheOptionsAndOkWritesBoth) {
  // Each way out is tried by key and by pen, since the two take different paths to Accept and
  // Leave.
  struct Case {
    const char* name;
    bool ok;
    bool keys;
  };
  for (const Case c : {Case{"Cancel key", false, true}, Case{"OK key", true, true},
                       Case{"Cancel tapped", false, false}, Case{"OK tapped", true, false}}) {
    SCOPED_TRACE(c.name);
    // Reset for every case, because an OK case writes 0 and 7 into the shared state.
    state.blinking = 1;
    state.vibration = 1;
    RefPtr<OptionsScreen> options = Make();
    Tap(*options, RowPoint(*options, OptionsScreen::kBlinkingRow));
    EXPECT_EQ(options->blinking, 0u);
    EXPECT_TRUE(Near565(Box(*options, 0), Colour565(testing::kBoxOff)));
    options->vibration = 7;  // a working copy the player did not touch still goes in
    // Drops what was logged so far, so that the list below holds only the calls made on leaving.
    controller.log.clear();
    if (c.keys) {
      const int32_t key = c.ok ? kSoftLeft : kSoftRight;
      options->OnKeyDown(key);
      EXPECT_EQ(options->buttons[c.ok ? OptionsScreen::kOk : OptionsScreen::kCancel].state,
                kButtonPressed);
      options->OnKeyUp(key);
    } else {
      Tap(*options, ButtonPoint(*options, c.ok ? OptionsScreen::kOk : OptionsScreen::kCancel));
    }
    // The tap turned blinking from 1 to 0 and vibration was set to 7. OK must bring 0 and 7 into
    // the state, while Cancel leaves 1 and 1.
    EXPECT_EQ(state.blinking, c.ok ? 0u : 1u);
    EXPECT_EQ(state.vibration, c.ok ? 7u : 1u);
    EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ClearPreviousScreen", "ShowMainMenu"}));
  }
}

TEST_F(OptionsScreenTest, APressLiftedElsewhereChangesNothing) {
  state.vibration = 1;
  RefPtr<OptionsScreen> options = Make();
  const Point row = RowPoint(*options, OptionsScreen::kVibrationRow);
  options->OnPenDown(row.x, row.y);
  EXPECT_TRUE(Near565(Box(*options, 1), Colour565(testing::kBoxPressed)));
  // A pressed row is selected, not pressed; its box alone shows the press.
  EXPECT_EQ(options->buttons[1].state, kButtonSelected);
  EXPECT_EQ(options->buttons[0].state, kButtonNormal);
  EXPECT_EQ(options->focus, 1);
  // This point is off the row, so the box goes from pressed back to on and the value stays 1.
  options->OnPenUp(120, 290);
  EXPECT_TRUE(Near565(Box(*options, 1), Colour565(testing::kBoxOn)));
  EXPECT_EQ(options->vibration, 1u);
  EXPECT_EQ(options->focus, 1);
  EXPECT_EQ(options->buttons[1].state, kButtonSelected);

  // OK pressed and lifted off it goes back to normal and leaves nothing.
  const Point ok = ButtonPoint(*options, OptionsScreen::kOk);
  options->OnPenDown(ok.x, ok.y);
  EXPECT_EQ(options->buttons[OptionsScreen::kOk].state, kButtonPressed);
  // Off the OK button, so neither Accept nor Leave may run.
  options->OnPenUp(120, 200);
  EXPECT_EQ(options->buttons[OptionsScreen::kOk].state, kButtonNormal);
  // Leave would have logged ClearPreviousScreen at the least.
  EXPECT_TRUE(controller.log.empty());
}

TEST_F(OptionsScreenTest, EnterTogglesTheFocusedRowOnItsRelease) {
  state.vibration = 1;
  RefPtr<OptionsScreen> options = Make();
  options->OnKeyDown(kDown);
  EXPECT_EQ(options->focus, 1);
  options->OnKeyDown(kEnter);
  // The key down changes only the button's look; the value must still be 1 until the release.
  EXPECT_EQ(options->buttons[1].state, kButtonPressed);
  EXPECT_EQ(options->vibration, 1u);
  options->OnKeyUp(kEnter);
  EXPECT_EQ(options->vibration, 0u);
  // The release also takes the row from pressed back to selected, so it keeps its frame and the
  // focus.
  EXPECT_EQ(options->buttons[1].state, kButtonSelected);
  EXPECT_TRUE(Near565(Box(*options, 1), Colour565(testing::kBoxOff)));
  options->OnKeyDown(kUp);
  EXPECT_EQ(options->focus, 0);
  EXPECT_EQ(state.vibration, 1u);  // not before OK
}

// Covers the three branches of Leave. The first case has both a game and a return state, to prove
// that the game comes first.
TEST_F(OptionsScreenTest, LeavingGoesToTheGameTheReturnStateOrTheMenu) {
  struct Case {
    const char* name;
    bool game;
    bool returnState;
    const char* call;
  };
  for (const Case c : {Case{"game in progress", true, true, "ShowPreview"},
                       Case{"restored with a game's state", false, true, "RestoreState"},
                       Case{"from the main menu", false, false, "ShowMainMenu"}}) {
    SCOPED_TRACE(c.name);
    controller.log.clear();
    controller.has_game = c.game;
    RefPtr<GameState> back = c.returnState ? MakeRef<GameState>() : nullptr;
    RefPtr<OptionsScreen> options = Make(back);
    // The release alone is enough; OnKeyUp asks for no key down before it.
    options->OnKeyUp(kSoftLeft);
    EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ClearPreviousScreen", c.call}));
    if (std::string(c.call) == "RestoreState") {
      // The very object passed to the constructor must be handed on, not a copy of it.
      EXPECT_EQ(controller.Last("RestoreState")->state, back.get());
    }
  }
}

TEST_F(OptionsScreenTest, SavedStateWithoutReturnStateIsTwelveBytes) {
  state.blinking = 0;
  state.vibration = 1;
  RefPtr<OptionsScreen> options = Make();
  std::vector<uint8_t> saved;
  ASSERT_TRUE(options->SaveState(saved));
  // Three little-endian words: blinking 0, vibration 1 and the reserved 3.
  EXPECT_EQ(saved, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));

  // Both values are turned round and a return state is passed in, so the checks below can only
  // hold if LoadState replaced what the constructor had set.
  state.blinking = 1;
  state.vibration = 0;
  RefPtr<OptionsScreen> restored = Make(MakeRef<GameState>());
  size_t cursor = 0;
  ASSERT_TRUE(restored->LoadState(saved, cursor));
  // All 12 bytes are used up, and as no version word follows, the return state ends up null.
  EXPECT_EQ(cursor, 12u);
  EXPECT_EQ(restored->blinking, 0u);
  EXPECT_EQ(restored->vibration, 1u);
  EXPECT_EQ(restored->returnState, nullptr);
  // LoadState must repaint the boxes too, since Init painted them from the opposite values.
  EXPECT_TRUE(Near565(Box(*restored, 0), Colour565(testing::kBoxOff)));
  EXPECT_TRUE(Near565(Box(*restored, 1), Colour565(testing::kBoxOn)));
}

TEST_F(OptionsScreenTest, TheReturnStateComesBackAndOkRebuildsIt) {
  RefPtr<GameState> game = MakeRef<GameState>();
  game->screenId = 5;
  game->packId = u"main";
  game->pictureIndex = 3;
  RefPtr<OptionsScreen> options = Make(game);
  std::vector<uint8_t> saved;
  options->SaveState(saved);
  // The return state's record begins right after the three option words of 4 bytes each.
  uint32_t at = 12;
  uint32_t version = 0;
  ASSERT_TRUE(ReadU32(saved, at, version));
  EXPECT_EQ(version, kReturnStateVersion);

  // Made without a return state, so the one found later must come from the saved bytes.
  RefPtr<OptionsScreen> restored = Make();
  size_t cursor = 0;
  ASSERT_TRUE(restored->LoadState(saved, cursor));
  // The cursor has to end behind the whole record, so that a reader after this one would start in
  // the right place.
  EXPECT_EQ(cursor, saved.size());
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->screenId, 5u);
  EXPECT_EQ(restored->returnState->pictureIndex, 3u);
  controller.log.clear();
  restored->OnKeyUp(kSoftLeft);
  ASSERT_NE(controller.Last("RestoreState"), nullptr);
  // OK hands on the state rebuilt from the record, which is a different object from `game`.
  EXPECT_EQ(controller.Last("RestoreState")->state, restored->returnState.get());

  // A zero word after the options is no return state; a short record keeps
  // the fields it lacks.
  std::vector<uint8_t> zero{1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  cursor = 0;
  ASSERT_TRUE(restored->LoadState(zero, cursor));
  // The previous load left a return state here, so this also shows that loading drops the old one.
  EXPECT_EQ(restored->returnState, nullptr);
  std::vector<uint8_t> short_record{1, 0};
  // Two bytes are too few for a u32, so the read fails and the 5 must survive.
  restored->blinking = 5;
  cursor = 0;
  ASSERT_TRUE(restored->LoadState(short_record, cursor));
  EXPECT_EQ(restored->blinking, 5u);
}

TEST_F(OptionsScreenTest, FadesOutWithTheButtonsAsTheyLook) {
  RefPtr<OptionsScreen> options = Make();
  // No release follows, so OK is still in its pressed look when the transition is made.
  options->OnKeyDown(kSoftLeft);
  RefPtr<Transition> out;
  options->MakeExitTransition(out, nullptr);
  auto* fade = dynamic_cast<ImageFadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  // The fade uses the background bitmap itself, not a copy.
  EXPECT_EQ(fade->image, options->background);
  EXPECT_EQ(fade->period, 30u);
  EXPECT_EQ(fade->rate, 200u);
  const Button& ok = options->buttons[OptionsScreen::kOk];
  // Just inside the corner of OK: the button's face must be in the faded picture, because the
  // transition draws no buttons of the screen.
  EXPECT_TRUE(Near565(fade->image->Row565(ok.y + 2)[ok.x + 2], Colour565(testing::kSoftKey)));
}

}  // namespace
}  // namespace qel
