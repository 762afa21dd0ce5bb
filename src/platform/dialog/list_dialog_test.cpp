/*
 * Tests the scripted answers by calling their functions directly, and the dialog window by feeding
 * timed input through a fake backend. A window test queues its events first, then calls
 * RunListDialogOn, then checks the answer or the shown pixels. Points to tap come from a ListView
 * built with the dialog's own layout code, so they follow the font's height instead of being fixed
 * numbers. The fixture sets a 240 by 320 screen, and the positions and pixel indices rely on that
 * size.
 */
#include "platform/dialog/list_dialog.h"

#include <gtest/gtest.h>

#include "platform/dialog/list_view.h"
#include "platform/kit/fake_backend.h"
#include "platform/kit/window.h"
#include "platform/os/device_profile.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace qel::dialog {
namespace {

using Type = kit::Event::Type;
using kit::FakeBackend;

// The default preselection is row 1, so a kept selection can be told from row 0 and from -1, none.
ListDialog Languages(int32_t selection = 1) {
  ListDialog d;
  d.caption = u"Language";
  d.title = u"Qel Puzzle";
  d.items = {u"English", u"German", u"Russian", u"French"};
  d.selection = selection;
  return d;
}

TEST(ParseAnswer, CommandsAndItems) {
  struct Case {
    const char* text;
    bool ok;
    bool closed;
    int32_t command;
    int32_t selection;
  };
  const Case cases[] = {
      {"ok", true, false, kIdOk, 1},          // the preselected entry stays
      {"OK:2", true, false, kIdOk, 2},
      {"cancel:German", true, false, kIdCancel, 1},
      {"Cancel:French", true, false, kIdCancel, 3},
      {"done:0", true, false, kIdDone, 0},
      {"close", true, true, 0, 1},
      {"ok:4", false, false, 0, 0},           // past the last entry
      {"ok:german", false, false, 0, 0},      // items are named exactly
      {"ok:", false, false, 0, 0},
      {"yes", false, false, 0, 0},
      {"", false, false, 0, 0},
      {"ok:99999999999999999999", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    ListDialogAnswer answer;
    // No command has this value, so finding it afterwards proves that a refused text wrote
    // nothing.
    answer.command = -7;
    EXPECT_EQ(ParseAnswer(c.text, Languages(), &answer), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(answer.command, -7) << c.text;  // untouched
      continue;
    }
    EXPECT_EQ(answer.closed, c.closed) << c.text;
    // A close by the system gives `command` no meaning, so it is not compared.
    if (!c.closed) {
      EXPECT_EQ(answer.command, c.command) << c.text;
    }
    EXPECT_EQ(answer.selection, c.selection) << c.text;
  }
  ListDialogAnswer answer;
  ListDialog empty = Languages();
  empty.items.clear();
  ASSERT_TRUE(ParseAnswer("ok", empty, &answer));
  EXPECT_EQ(answer.selection, -1);
}

TEST(ScriptedAnswer, TheOptionComesBeforeTheEnvironment) {
  testing::ScopedEnv env(kAnswerVariable, "cancel");
  EXPECT_EQ(ScriptedAnswer({"Parlance", "/games/", "--choose=ok:1"}), "ok:1");
  EXPECT_EQ(ScriptedAnswer({"Parlance", "/games/"}), "cancel");
  // With the variable gone, only the argument is left, and "--choose" without the equals sign is
  // not the option.
  testing::ScopedEnv none(kAnswerVariable, nullptr);
  EXPECT_FALSE(ScriptedAnswer({"Parlance", "--choose"}).has_value());
}

TEST(RunListDialog, AScriptedAnswerOpensNoWindow) {
  testing::ScopedEnv env(kAnswerVariable, "ok:Russian");
  const ListDialogAnswer answer = RunListDialog(Languages(), {"test"});
  EXPECT_FALSE(answer.closed);
  EXPECT_EQ(answer.command, kIdOk);
  EXPECT_EQ(answer.selection, 2);

  // The item is missing, so the answer must be a close and not the preselected row.
  testing::ScopedEnv bad(kAnswerVariable, "ok:Klingon");
  EXPECT_TRUE(RunListDialog(Languages(), {"test"}).closed);  // never a guess
}

class DialogWindowTest : public ::testing::Test {
 protected:
  // Runs anew for each test, before its body. The size must match the one in View and the 240 used
  // to index shown pixels.
  DialogWindowTest() {
    os::DeviceProfile profile;
    profile.screen_width = 240;
    profile.screen_height = 320;
    os::SetDeviceProfile(profile);
  }
  void Key(uint32_t at, int32_t key) {
    backend_.At(at, FakeBackend::Key(Type::kKeyDown, key));
    backend_.At(at + 20, FakeBackend::Key(Type::kKeyUp, key));
  }
  void Tap(uint32_t at, Point p) {
    backend_.At(at, FakeBackend::Pen(Type::kPenDown, p.x, p.y));
    backend_.At(at + 30, FakeBackend::Pen(Type::kPenUp, p.x, p.y));
  }
  // The rows as the dialog lays them out (its font decides the row height).
  ListView View(const ListDialog& d) {
    // The painter is needed only for its font height. The view has no selection and is not
    // scrolled, so its rectangles match the dialog's only while the dialog's list is unscrolled
    // too.
    ListPainter painter({240, 320});
    return ListView(d.items.size(), -1, ListLayout::For({240, 320}, painter.font_height()));
  }
  static Point Centre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  testing::IsolatedUser user_;  // the window link lives in the runtime folder
  testing::FakeClock clock_;
  FakeBackend backend_;
};

// From row 1 the keys lead to 2, 3 and back to 2, which Return then reports.
TEST_F(DialogWindowTest, KeysMoveTheSelectionAndReturnAnswersOk) {
  Key(100, kit::VK_DOWN);
  Key(200, kit::VK_DOWN);
  Key(300, kit::VK_UP);
  Key(400, kit::VK_RETURN);
  const ListDialogAnswer answer = RunListDialogOn(Languages(1), backend_);
  EXPECT_FALSE(answer.closed);
  EXPECT_EQ(answer.command, kIdOk);
  EXPECT_EQ(answer.selection, 2);
  EXPECT_EQ(backend_.caption, u"Language");
}

TEST_F(DialogWindowTest, EscapeAnswersCancelWithTheSelection) {
  Key(100, kit::VK_ESCAPE);
  const ListDialogAnswer answer = RunListDialogOn(Languages(3), backend_);
  EXPECT_FALSE(answer.closed);
  EXPECT_EQ(answer.command, kIdCancel);
  EXPECT_EQ(answer.selection, 3);
}

TEST_F(DialogWindowTest, ClosingTheWindowIsNoCommand) {
  backend_.At(100, FakeBackend::Simple(Type::kClose));
  EXPECT_TRUE(RunListDialogOn(Languages(), backend_).closed);
  FakeBackend quiet;  // the run ends without any input
  EXPECT_TRUE(RunListDialogOn(Languages(), quiet).closed);
}

// The first tap moves the selection from row 0 to row 3. No key or ok box is used, so kIdOk can
// only come from OnDoubleTap.
TEST_F(DialogWindowTest, ADoubleTapOnARowChoosesIt) {
  const ListDialog d = Languages(0);
  const Point row3 = Centre(View(d).RowRect(3));
  Tap(100, row3);
  Tap(250, row3);
  const ListDialogAnswer answer = RunListDialogOn(d, backend_);
  EXPECT_EQ(answer.command, kIdOk);
  EXPECT_EQ(answer.selection, 3);
}

// The row is selected when the pen goes down, while the ok box closes the dialog when the pen
// lifts inside it.
TEST_F(DialogWindowTest, ATapSelectsAndTheOkBoxCloses) {
  const ListDialog d = Languages(0);
  const ListView view = View(d);
  Tap(100, Centre(view.RowRect(2)));
  Tap(1000, Centre(view.layout().ok_box));
  const ListDialogAnswer answer = RunListDialogOn(d, backend_);
  EXPECT_EQ(answer.command, kIdOk);
  EXPECT_EQ(answer.selection, 2);
}

TEST_F(DialogWindowTest, APenLeavingTheOkBoxDoesNotClose) {
  const ListDialog d = Languages(0);
  const Rect ok = View(d).layout().ok_box;
  // Two pixels inside the corner counts as a press. The pen then lifts at y 200, below the box, so
  // Finish is not called and the answer stays closed.
  backend_.At(100, FakeBackend::Pen(Type::kPenDown, ok.left + 2, ok.top + 2));
  backend_.At(150, FakeBackend::Pen(Type::kPenMove, ok.left + 2, 200));
  backend_.At(200, FakeBackend::Pen(Type::kPenUp, ok.left + 2, 200));
  EXPECT_TRUE(RunListDialogOn(d, backend_).closed);
}

TEST_F(DialogWindowTest, ADragScrollsALongList) {
  ListDialog d = Languages(0);
  // Makes 34 rows, more than the screen holds. The letters repeat after 26, which does no harm
  // because the answer is checked by position.
  for (int i = 0; i < 30; ++i) d.items.push_back(u"Item " + std::u16string(1, u'A' + i % 26));
  const ListView view = View(d);
  const int32_t rh = view.layout().row_height;
  const Point start = Centre(view.RowRect(5));
  backend_.At(100, FakeBackend::Pen(Type::kPenDown, start.x, start.y));
  for (int i = 1; i <= 4; ++i) {
    // Each step moves the pen up by one row height, four in all, so the list ends at an offset of
    // 4 * rh.
    backend_.At(100 + 20 * i, FakeBackend::Pen(Type::kPenMove, start.x, start.y - i * rh));
  }
  backend_.At(200, FakeBackend::Pen(Type::kPenUp, start.x, start.y - 4 * rh));
  // Four rows scrolled away: the first row shown now is row 4.
  const Point first = Centre(view.RowRect(0));
  // Row 4 now lies exactly at the top of the list, so selecting it with the first tap scrolls
  // nothing and the second tap hits the same row.
  Tap(1000, first);
  Tap(1150, first);
  const ListDialogAnswer answer = RunListDialogOn(d, backend_);
  EXPECT_EQ(answer.command, kIdOk);
  EXPECT_EQ(answer.selection, 4);
}

TEST_F(DialogWindowTest, TheShownScreenHighlightsThePreselectedRow) {
  const ListDialog d = Languages(2);
  // The close comes late enough for a frame to be shown first.
  backend_.At(100, FakeBackend::Simple(Type::kClose));
  RunListDialogOn(d, backend_);
  ASSERT_EQ(backend_.shown.size(), 240u * 320u);
  const ListView view = View(d);
  auto at = [&](int32_t x, int32_t y) { return backend_.shown[static_cast<size_t>(y) * 240 + x]; };
  // Item texts start at the left, so x 230 meets the row's background and not a letter. Four rows
  // need no scroll bar there either.
  EXPECT_EQ(at(230, view.RowRect(2).top + 1), Rgb565(kSelectionColour));
  // The row above must keep the plain list colour, which shows that the highlight covers only its
  // own row.
  EXPECT_EQ(at(230, view.RowRect(1).top + 1), Rgb565(kListColour));
  EXPECT_EQ(at(1, 1), Rgb565(kCaptionBarColour));
}

}  // namespace
}  // namespace qel::dialog
