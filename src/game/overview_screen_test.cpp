/*
 * Exercises OverviewScreen without a device: a fake host, controller and clock and an in-memory
 * file system feed it, and the tests read its public fields. The fixture wires these together, and
 * its Make helpers build a screen, optionally finish its text, and clear the controller's call log
 * so that a test sees just what follows. Layout and image sizes are chosen so that expected
 * positions can be worked out by hand: a 240x320 screen whose view covers rows 40 to 239. Drawing
 * is checked through a surface that logs its blits, timing through the fake clock, and navigation
 * through the names the controller recorded.
 */
#include "game/overview_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/blit_log_test_support.h"
#include "game/game_state.h"
#include "gfx/font_factory.h"
#include "gfx/raster_test_support.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "storage/field_codec.h"
#include "storage/test_streams.h"
#include "testing/fake_clock.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"
#include "ui/transitions.h"

namespace qel {
namespace {

using testing::FakeClock;
using testing::FakeController;
using testing::FakeHost;
using testing::MemoryFileSystem;

using testing::BlitLog;
using testing::Blitted;

// Remembers what the screen asked for, and lets a test act inside NextPicture.
class Controller : public FakeController {
 public:
  // Keeps the arguments, then forwards to the base so that the call's name still lands in the log
  // that Actions reads.
  bool ShowHelpThenContinue(int32_t request, const std::u16string& text, int32_t number) override {
    help_request = request;
    help_text = text;
    help_number = number;
    return FakeController::ShowHelpThenContinue(request, text, number);
  }
  bool ShowGameMenu(RefPtr<Bitmap> picture, RefPtr<Screen> covered) override {
    menu_picture = picture;
    menu_covered = covered;
    return FakeController::ShowGameMenu(std::move(picture), std::move(covered));
  }
  // The base runs first, so the call is logged before the hook. The hook then runs while the
  // screen's own Next is still on the stack, which lets a test look at the screen's state in
  // mid-call.
  void NextPicture() override {
    FakeController::NextPicture();
    if (on_next_picture) on_next_picture();
  }

  // Only what the screen does, not the getters it reads through.
  std::vector<std::string> Actions() const {
    // Reading through a getter is not an action. With these names filtered out, the expected lists
    // hold navigation calls in order and don't depend on how often the screen looks something up.
    static const std::set<std::string> getters = {"GetResourceFileSystem", "GetFontFactory",
                                                  "GetGameState"};
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (!getters.count(c)) out.push_back(c);
    }
    return out;
  }

  // These start values differ from what the screen passes (1, an empty text, 0), so a call that
  // never came can't be mistaken for a correct one.
  int32_t help_request = -1;
  std::u16string help_text = u"unset";
  int32_t help_number = -1;
  RefPtr<Bitmap> menu_picture;
  RefPtr<Screen> menu_covered;
  std::function<void()> on_next_picture;
};

// The view is 200 rows high from y 40, with 10 rows above the text and 20
// below the content.
LayoutTable MakeLayout() {
  LayoutTable table;
  // The rectangle is left, top, right, bottom: 240 - 40 gives the 200 rows used throughout. The
  // bottom offset of 240 is where the lower fade ends, so a 16-row strip starts at 224.
  const std::string text =
      "type\tkey\t240x320\r\n"
      "int\tov_down_offset\t240\r\n"
      "int\tov_max_off\t20\r\n"
      "int\tov_min_off\t10\r\n"
      "int\tov_up_offset\t40\r\n"
      "rect\tov_view\t0 40 240 240\r\n";
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error;
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
  // returning a table can't do.
  EXPECT_TRUE(table.Load(stream.get(), Size{240, 320}, error));
  return table;
}

// Mode 0 stands for a pack picture and 1 for a custom one; a record of 1 adds the notice line.
PictureResult Result(uint32_t time_ms, uint32_t pieces, uint32_t record, uint32_t mode) {
  PictureResult r;
  r.timeMs = time_ms;
  r.pieceCount = pieces;
  r.newRecord = record;
  r.mode = mode;
  return r;
}

// Long enough for many lines in the 240-pixel view.
std::u16string LongText() {
  std::u16string text;
  for (int i = 0; i < 60; ++i) text += u"castle ";
  return text;
}

class OverviewScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The background has the size of the whole screen, because the fade strips are cut from it at
    // screen positions.
    files->Add(u"Menu/overview.jpg", testing::EncodeJpeg(240, 320, testing::Rgb{0, 0, 96}));
    testing::JpegOptions grey;
    grey.components = 1;
    // One component per pixel: the fade images serve as masks, not as colours.
    files->Add(u"Menu/overview_up.jpg", testing::EncodeJpeg(240, 16, testing::Rgb{200, 0, 0}, grey));
    files->Add(u"Menu/overview_down.jpg",
               testing::EncodeJpeg(240, 16, testing::Rgb{100, 0, 0}, grey));
    // The two skins differ in width so that each key's position shows which image it came from:
    // the left one sits at x 0, the right one at 240 - 60 = 180, and both at y 320 - 30 = 290.
    files->Add(u"Menu/left.jpg", testing::EncodeJpeg(80, 30, testing::Rgb{0, 128, 0}));
    files->Add(u"Menu/right.jpg", testing::EncodeJpeg(60, 30, testing::Rgb{128, 0, 0}));
    controller.resource_file_system = files;
    // Plain pointers into the fixture: the fonts and the game state have to live as long as the
    // controller is used.
    controller.font_factory = fonts.get();
    controller.game_state = &state;
    controller.layout = MakeLayout();
  }
  // The translator is one shared instance, so a language loaded by one test would otherwise change
  // the texts that later tests expect.
  void TearDown() override { Translator::Instance().Clear(); }

  // Pass finish as false to get a screen whose text is still pending. Clearing the log at the end
  // drops what construction and Init recorded.
  RefPtr<OverviewScreen> Make(const PictureResult& result, const std::u16string& text,
                              RefPtr<Bitmap> finished, bool finish = true) {
    auto screen = MakeRef<OverviewScreen>(&host, &controller, result);
    EXPECT_TRUE(screen->Init(text, finished));
    if (finish) screen->PrepareFinish();
    controller.calls.clear();
    return screen;
  }
  // Tall content: a long text and a picture.
  RefPtr<OverviewScreen> MakeTall() {
    // The 240x180 picture already fits the view's width and keeps its height, so content is the
    // text's height + 30 for the margins + 10 for the gap + 180, well past the 200 visible rows.
    return Make(Result(187000, 12, 0, 0), LongText(), testing::MakeRgb(240, 180, 0x1234));
  }

  FakeClock clock;
  // Has to stay above fonts: members are initialized in declaration order, and the font factory
  // takes the address of this host's text renderer.
  FakeHost host{Size{240, 320}};
  Controller controller;
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&host.text_renderer(), nullptr);
  RefPtr<MemoryFileSystem> files = MakeRef<MemoryFileSystem>();
  GameState state;
};

TEST_F(OverviewScreenTest, BuildTextPutsTheTimeOnTheSecondLine) {
  // Without a record the first line stays empty, which keeps the time on line two. Milliseconds
  // are cut, not rounded: 3723999 ms is 3723 s, or 1:02:03. The largest value is 4294967 s: 1193 h
  // take 4294800 s and leave 167 s, or 2:47. The description "%d" must come through untouched, so
  // it can't be part of a format string.
  struct Case {
    PictureResult result;
    std::u16string overview;
    std::u16string text;
  } cases[] = {
      {Result(187000, 12, 0, 0), u"", u"\nTime: 0:03:07\nPieces: 12"},
      {Result(3723999, 48, 1, 0), u"A castle.",
       u"New record!\nTime: 1:02:03\nPieces: 48\r\n\r\nA castle."},
      {Result(0, 0, 0, 1), u"", u"\nTime: 0:00:00\nPieces: 0"},
      {Result(0xFFFFFFFFu, 9, 0, 0), u"%d", u"\nTime: 1193:02:47\nPieces: 9\r\n\r\n%d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OverviewScreen::BuildText(c.result, c.overview), c.text);
  }
}

TEST_F(OverviewScreenTest, TranslatedFormatsAreUsedOnlyWithTheEnglishConversions) {
  // The time's translation has one %s where the English has three %d conversions. Using it with
  // integer arguments would read a number as a pointer, so that line falls back to English while
  // the other two are translated.
  const std::string language =
      "New record!|Neuer Rekord!\r\n"
      "Time: %d:%02d:%02d|Zeit: %s\r\n"
      "Pieces: %d|Teile: %d\r\n";
  ASSERT_TRUE(Translator::LoadLanguageBytes(reinterpret_cast<const uint8_t*>(language.data()),
                                            language.size()));
  EXPECT_EQ(OverviewScreen::BuildText(Result(187000, 12, 1, 0), u""),
            u"Neuer Rekord!\nTime: 0:03:07\nTeile: 12");
}

TEST_F(OverviewScreenTest, TheTextIsRenderedAtMostSevenTokensAStep) {
  auto screen = Make(Result(187000, 12, 0, 0), LongText(), nullptr, false);
  ASSERT_NE(screen->textBox, nullptr);
  EXPECT_EQ(screen->textImage, nullptr);
  // Both values are read now because the text box is dropped with the last step.
  const size_t tokens = screen->textBox->tokens.size();
  const int32_t height = screen->textBox->height;
  // Guarantees at least three drawing steps. The count rounds up: 15 tokens give 1 + 21 / 7 = 4
  // steps in all.
  ASSERT_GT(tokens, 14u);
  // The first step sets the box up; every later one draws up to 7 tokens.
  const size_t expected_steps = 1 + (tokens + 6) / 7;
  size_t steps = 0;
  // The limit turns a text box that never finishes into a failed count instead of an endless loop.
  while (screen->textBox && steps < 1000) {
    screen->PrepareStep();
    ++steps;
    if (screen->textBox) {
      // A half-rendered text must not be visible to the rest of the screen, so the image appears
      // only together with the end of the box.
      EXPECT_EQ(screen->textImage, nullptr);
    }
  }
  EXPECT_EQ(steps, expected_steps);
  ASSERT_NE(screen->textImage, nullptr);
  EXPECT_EQ(screen->textImage->GetSize(), (Size{240, height}));
  // Nothing more to do afterwards.
  RefPtr<Bitmap> image = screen->textImage;
  screen->PrepareStep();
  screen->PrepareFinish();
  EXPECT_EQ(screen->textImage, image);
}

TEST_F(OverviewScreenTest, PrepareFinishRendersTheRestAtOnce) {
  auto screen = Make(Result(187000, 12, 0, 0), LongText(), nullptr, false);
  // Two steps set the box up and draw the first few tokens, so the finish has to carry on from a
  // partly drawn text.
  screen->PrepareStep();
  screen->PrepareStep();
  screen->PrepareFinish();
  EXPECT_EQ(screen->textBox, nullptr);
  ASSERT_NE(screen->textImage, nullptr);
  EXPECT_GT(screen->textImage->Height(), 100);
}

TEST_F(OverviewScreenTest, SoftKeysReadNextForAPackPictureAndCloseForACustomOne) {
  struct Case {
    uint32_t mode;
    const char16_t* shown;
    const char16_t* not_shown;
  } cases[] = {{0, u"Next", u"Close"}, {1, u"Close", u"Next"}};
  for (const Case& c : cases) {
    // The renderer's log grows over both cases; starting from this index keeps the first case's
    // captions out of the second's search.
    const size_t before = host.text_renderer().draws().size();
    auto screen = Make(Result(1000, 4, 0, c.mode), u"", nullptr);
    std::vector<std::u16string> texts;
    const auto& draws = host.text_renderer().draws();
    for (size_t i = before; i < draws.size(); ++i) texts.push_back(draws[i].text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Menu"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.shown), texts.end()) << c.mode;
    EXPECT_EQ(std::find(texts.begin(), texts.end(), c.not_shown), texts.end()) << c.mode;
    EXPECT_EQ((Point{screen->menuButton.x, screen->menuButton.y}), (Point{0, 290}));
    EXPECT_EQ((Point{screen->nextButton.x, screen->nextButton.y}), (Point{180, 290}));
  }
}

TEST_F(OverviewScreenTest, InitCutsTheFadeStripsAndFitsThePicture) {
  auto screen = Make(Result(1000, 4, 0, 0), u"", testing::MakeRgb(480, 300, 0x1234));
  ASSERT_NE(screen->upStrip, nullptr);
  EXPECT_EQ(screen->upStrip->GetSize(), (Size{240, 16}));
  EXPECT_EQ(screen->downY, 240 - 16);
  ASSERT_NE(screen->downStrip, nullptr);
  // The strips are copies of the background at the place they cover: row 0 of the lower one is
  // screen row 224, and row 5 of the upper one is 40 + 5.
  EXPECT_EQ(testing::At(*screen->downStrip, 3, 0), testing::At(*screen->background, 3, 224));
  EXPECT_EQ(testing::At(*screen->upStrip, 3, 5), testing::At(*screen->background, 3, 45));
  ASSERT_NE(screen->picture, nullptr);
  EXPECT_EQ(screen->picture->GetSize(), (Size{240, 150}));  // fitted, aspect kept
  EXPECT_EQ(screen->lineHeight, 10);
  // Scroll 0 puts the text's first row at the top of the view, so the start position is minus the
  // top margin.
  EXPECT_EQ(screen->scroll, -10);
  // 30 is the two margins, 10 above and 20 below; the next 10 is one line's gap between text and
  // picture.
  EXPECT_EQ(screen->ContentHeight(), screen->textImage->Height() + 30 + 10 + 150);
}

TEST_F(OverviewScreenTest, DrawsTextPictureAndFadesInTheView) {
  auto screen = MakeTall();
  BlitLog surface(Size{240, 320});
  screen->Draw(surface);
  const int32_t text_height = screen->textImage->Height();
  std::vector<Blitted> picture_blits;
  std::vector<Blitted> fades;
  for (const auto& call : surface.calls) {
    if (call.op == "Blit" && call.src == screen->picture.get()) picture_blits.push_back(call);
    if (call.op == "BlitMasked") fades.push_back(call);
  }
  // At scroll -10 the picture's top lies a line below the text's end.
  const int32_t y = 10 + 10 + text_height;
  // The text's height comes from the renderer, so both outcomes are allowed for: a picture that
  // starts inside the view is cut at the view's bottom edge, and one that starts below it isn't
  // drawn.
  if (y < 200) {
    ASSERT_EQ(picture_blits.size(), 1u);
    EXPECT_EQ(picture_blits[0].at, (Point{0, 40 + y}));
    EXPECT_EQ(picture_blits[0].rect, (Rect{0, 0, 240, std::min(180, 200 - y)}));
  } else {
    EXPECT_TRUE(picture_blits.empty());
  }
  ASSERT_EQ(fades.size(), 2u);
  EXPECT_EQ(fades[0].src, screen->upStrip.get());
  EXPECT_EQ(fades[0].at, (Point{0, 40}));
  EXPECT_EQ(fades[1].src, screen->downStrip.get());
  EXPECT_EQ(fades[1].at, (Point{0, 224}));

  // Scrolled so far that the picture starts above the view: not cut at the top.
  screen->scroll = text_height + 50;
  BlitLog scrolled(Size{240, 320});
  screen->Draw(scrolled);
  bool found = false;
  for (const auto& call : scrolled.calls) {
    if (call.op == "Blit" && call.src == screen->picture.get()) {
      found = true;
      EXPECT_EQ(call.at, (Point{0, 40 + 10 - 50}));
      EXPECT_EQ(call.rect, (Rect{0, 0, 240, 180}));
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(OverviewScreenTest, TheTextIsPaintedFromTheScrollPosition) {
  files->Delete(u"Menu/overview_up.jpg");  // the top fade would hide the first rows
  auto screen = Make(Result(187000, 12, 0, 0), u"", nullptr);
  // The first text line is empty; the time line starts one line lower
  // (10 + 1 rows) and its first character's ink starts a row lower still.
  const uint16_t ink = ColorRefTo565(OverviewScreen::kTextColour);
  // Returns the screen row of the first pixel in the exact text colour, or -1 when the view shows
  // none. The surface is cleared first so that leftover pixels can't match.
  const auto first_inked_row = [&](int32_t scroll) {
    screen->scroll = scroll;
    BlitLog surface(Size{240, 320});
    surface.FillRect(0, nullptr);
    screen->Draw(surface);
    for (int32_t y = 40; y < 240; ++y) {
      for (int32_t x = 0; x < 240; ++x) {
        if (surface.At(x, y) == ink) return y;
      }
    }
    return -1;
  };
  const int32_t at_start = first_inked_row(-10);
  // Row 62 at the start position. Each row of scroll moves the text up by one, so scroll 0 gives
  // 52 and scroll 5 gives 47.
  EXPECT_EQ(at_start, 40 + 10 + 11 + 1);
  EXPECT_EQ(first_inked_row(0), at_start - 10);
  EXPECT_EQ(first_inked_row(5), at_start - 15);
}

TEST_F(OverviewScreenTest, KeysScrollByWholeLines) {
  auto screen = MakeTall();
  // The fake font's height of 10 equals the top margin, which would hide a mix-up of the two; 14
  // keeps them apart.
  screen->lineHeight = 14;
  const int32_t content = screen->ContentHeight();
  // Leaves room for three full lines below the view, so the first steps aren't shortened by the
  // lower limit.
  ASSERT_GT(content, 200 + 14 * 3);
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->scroll, 4);
  screen->OnKeyDown(38);
  EXPECT_EQ(screen->scroll, -10);
  screen->OnKeyDown(38);  // at the top: stays, but the view is still redrawn
  EXPECT_EQ(screen->scroll, -10);
  // One redraw request per key press, including the press that moved nothing, and each for the
  // view alone rather than the whole screen.
  EXPECT_EQ(host.invalidated.size(), 3u);
  EXPECT_EQ(host.invalidated.back(), (Rect{0, 40, 240, 240}));

  // Down to the end, which is not on a line: the last step stops there.
  for (int i = 0; i < 100; ++i) screen->OnKeyDown(40);
  EXPECT_EQ(screen->scroll, content - 200);
  // Up from there goes back onto a whole line.
  screen->OnKeyDown(38);
  // Whole-line positions are -10 + 14k, so adding the margin back must leave a multiple of 14.
  EXPECT_EQ((screen->scroll + 10) % 14, 0);
  EXPECT_LE(screen->scroll, content - 200 - 1);
  // The step up is bounded by one line of 14 plus the at most 13 rows by which the end lies past a
  // whole line.
  EXPECT_GE(screen->scroll, content - 200 - 14 - 13);
}

TEST_F(OverviewScreenTest, AZeroLineHeightMovesNothingByKeys) {
  auto screen = MakeTall();
  // Tried from the top margin and from the middle, in both directions, since snapping to lines has
  // nothing to divide by here.
  screen->lineHeight = 0;
  screen->OnKeyDown(40);
  screen->OnKeyDown(38);
  EXPECT_EQ(screen->scroll, -10);
  screen->scroll = 30;
  screen->OnKeyDown(38);
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->scroll, 30);
}

TEST_F(OverviewScreenTest, WithoutRenderedTextOnlyTheSoftKeysWork) {
  auto screen = Make(Result(187000, 12, 0, 1), LongText(), nullptr, false);
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->scroll, -10);
  screen->OnPenDown(120, 100);
  // An upward drag of 80 rows, which would scroll if the text were there.
  screen->OnPenMove(120, 20);
  screen->OnPenUp(120, 20);
  EXPECT_EQ(screen->scroll, -10);
  screen->OnKeyDown(113);
  EXPECT_EQ(screen->nextButton.state, kButtonPressed);
  screen->OnKeyUp(113);
  EXPECT_EQ(screen->nextButton.state, kButtonNormal);
  EXPECT_EQ(controller.Actions(), (std::vector<std::string>{"ShowMainMenu"}));
}

TEST_F(OverviewScreenTest, ThePenDragsTheContentWithinItsRange) {
  struct Case {
    bool tall;
    std::vector<int32_t> moves;  // pen y after the press at 150
    int32_t scroll;
  } cases[] = {
      {true, {120}, 20},            // up by 30: the content follows
      {true, {120, 400}, -10},      // then far down: stops at the top margin
      {false, {100}, 0},            // short content: never past 0
      {false, {140, 145}, -5},
      {false, {400}, -10},
  };
  for (const Case& c : cases) {
    // The short content is lower than the view, so its range is just -10 to 0. Moves to 140 and
    // 145 after the press at 150 give -10 + 10 - 5 = -5.
    auto screen = c.tall ? MakeTall() : Make(Result(1000, 4, 0, 0), u"", nullptr);
    screen->OnPenDown(120, 150);  // not on a soft key: a drag at once
    for (int32_t y : c.moves) screen->OnPenMove(120, y);
    EXPECT_EQ(screen->scroll, c.scroll) << c.tall << " " << c.moves.size();
    screen->OnPenUp(120, c.moves.back());
  }
}

TEST_F(OverviewScreenTest, AFlingGlidesWithinTheRangeThenTheTimerStops) {
  auto screen = MakeTall();
  host.SetScreen(screen);
  screen->OnPenDown(120, 200);
  // Five moves of 20 rows, 20 ms apart: the clock has to advance between them for the tracker to
  // see a speed when the pen lifts.
  for (int32_t y = 180; y >= 100; y -= 20) {
    clock.Advance(20);
    screen->OnPenMove(120, y);
  }
  const int32_t dragged = screen->scroll;
  EXPECT_EQ(dragged, -10 + 100);
  screen->OnPenUp(120, 100);
  EXPECT_EQ(screen->activeMover, &screen->kinetic);
  ASSERT_NE(screen->animationTimer, nullptr);
  // Runs the animation in fake time, long enough for the glide to come to rest.
  host.RunTimers(clock, 3000);
  EXPECT_GT(screen->scroll, dragged);
  EXPECT_LE(screen->scroll, std::max(0, screen->ContentHeight() - 200));
  // Mover and timer go together: a timer left behind would keep firing with nothing to move.
  EXPECT_EQ(screen->activeMover, nullptr);
  EXPECT_EQ(screen->animationTimer, nullptr);
  EXPECT_TRUE(host.RunningTimers().empty());

  // A new press stops a glide at once.
  screen->OnPenDown(120, 200);
  clock.Advance(20);
  // This time the pen moves down, so the content glides back towards the top.
  screen->OnPenMove(120, 260);
  screen->OnPenUp(120, 260);
  ASSERT_EQ(screen->activeMover, &screen->kinetic);
  screen->OnPenDown(120, 200);
  EXPECT_EQ(screen->activeMover, nullptr);
  screen->OnPenUp(120, 200);
}

TEST_F(OverviewScreenTest, TappingASoftKeyRunsItDraggingOffDoesNot) {
  auto screen = MakeTall();
  screen->OnPenDown(10, 300);
  EXPECT_EQ(screen->menuButton.state, kButtonPressed);
  screen->OnPenUp(10, 300);
  EXPECT_EQ(screen->menuButton.state, kButtonNormal);
  EXPECT_EQ(controller.Actions(), (std::vector<std::string>{"ShowGameMenu"}));
  // The menu gets no picture, just the covered screen itself.
  EXPECT_EQ(controller.menu_picture, nullptr);
  EXPECT_EQ(controller.menu_covered.get(), screen.get());

  // Pressed on Next and dragged away: a fling, the key comes back up unused.
  controller.calls.clear();
  screen->OnPenDown(200, 300);
  EXPECT_EQ(screen->pressedButton, &screen->nextButton);
  clock.Advance(20);
  // Fifty rows above the press and off the key: the gesture no longer counts as a tap, so the
  // release must only restore the key.
  screen->OnPenMove(200, 250);
  screen->OnPenUp(200, 250);
  EXPECT_EQ(screen->nextButton.state, kButtonNormal);
  EXPECT_EQ(screen->pressedButton, nullptr);
  EXPECT_TRUE(controller.Actions().empty());
}

TEST_F(OverviewScreenTest, KeyUpTable) {
  struct Case {
    int32_t key;
    std::vector<std::string> actions;
  } cases[] = {
      {112, {"ShowGameMenu"}},
      {113, {"ShowMainMenu"}},  // a custom picture's Close
      {13, {}},
      {40, {}},
  };
  for (const Case& c : cases) {
    auto screen = Make(Result(1000, 4, 0, 1), u"", nullptr);
    screen->OnKeyDown(c.key);
    screen->OnKeyUp(c.key);
    EXPECT_EQ(controller.Actions(), c.actions) << c.key;
    EXPECT_EQ(screen->menuButton.state, kButtonNormal);
    EXPECT_EQ(screen->nextButton.state, kButtonNormal);
  }
}

TEST_F(OverviewScreenTest, NextTable) {
  struct Case {
    uint32_t mode;
    uint32_t help_shown;
    std::vector<std::string> actions;
  } cases[] = {
      {0, 0, {"ShowHelpThenContinue"}},
      {0, 1, {"ClearPreviousScreen", "NextPicture"}},
      {1, 0, {"ShowMainMenu"}},
      {1, 1, {"ShowMainMenu"}},
      {2, 1, {}},
  };
  for (const Case& c : cases) {
    state.followUpHelpShown = c.help_shown;
    auto screen = Make(Result(1000, 4, 0, c.mode), u"", nullptr);
    screen->Next();
    EXPECT_EQ(controller.Actions(), c.actions) << c.mode << " " << c.help_shown;
  }
  // Still the values from the first row, the one case that asks for the help; 1 is
  // kContinueWithNextPicture.
  EXPECT_EQ(controller.help_request, 1);
  EXPECT_EQ(controller.help_text, u"");
  EXPECT_EQ(controller.help_number, 0);
}

TEST_F(OverviewScreenTest, TheFirstNextShowsTheHelpOnceAndEveryLaterOneGoesOn) {
  // As the controller does when the help could be shown.
  struct OnceController : Controller {
    bool ShowHelpThenContinue(int32_t request, const std::u16string& text, int32_t number) override {
      // Set on the controller's side, before the call returns, so the screens that follow read the
      // new value from the shared state.
      GetGameState().followUpHelpShown = 1;
      return Controller::ShowHelpThenContinue(request, text, number);
    }
  } once;
  // The local controller replaces the fixture's, so SetUp's wiring is repeated for it.
  once.resource_file_system = files;
  once.font_factory = fonts.get();
  once.game_state = &state;
  once.layout = MakeLayout();
  auto first = MakeRef<OverviewScreen>(&host, &once, Result(1000, 4, 0, 0));
  first->Init(u"", nullptr);
  first->Next();
  auto second = MakeRef<OverviewScreen>(&host, &once, Result(1000, 4, 0, 0));
  second->Init(u"", nullptr);
  second->Next();
  second->Next();
  EXPECT_EQ(once.Actions(), (std::vector<std::string>{"ShowHelpThenContinue", "ClearPreviousScreen",
                                                      "NextPicture", "ClearPreviousScreen",
                                                      "NextPicture"}));
}

TEST_F(OverviewScreenTest, NextFreesTheBackgroundForTheNextPictureAndRestoresItAfter) {
  state.followUpHelpShown = 1;
  auto screen = Make(Result(1000, 4, 0, 0), u"", nullptr);
  // Starts false, so the test also fails when the hook is never reached.
  bool freed = false;
  controller.on_next_picture = [&] {
    freed = screen->background == nullptr && screen->nextButton.pressed.image == nullptr &&
            screen->menuButton.pressed.image == nullptr;
  };
  screen->OnKeyDown(113);
  screen->OnKeyUp(113);
  EXPECT_TRUE(freed);
  // The next picture could not be shown: the screen is whole again.
  ASSERT_NE(screen->background, nullptr);
  EXPECT_NE(screen->nextButton.pressed.image, nullptr);
  EXPECT_NE(screen->menuButton.pressed.image, nullptr);
}

TEST_F(OverviewScreenTest, LeavingAfterNextReloadsTheBackgroundForTheFade) {
  state.followUpHelpShown = 1;
  auto screen = Make(Result(1000, 4, 0, 0), u"", nullptr);
  RefPtr<Transition> out;
  RefPtr<Bitmap> during;
  // The switch to the next picture asks the leaving screen for its transition.
  controller.on_next_picture = [&] {
    // At this moment Next has already let go of the background, so the transition has to load it
    // again before it can draw the screen's last look.
    screen->MakeExitTransition(out, nullptr);
    during = screen->background;
  };
  screen->Next();
  auto* fade = dynamic_cast<ImageFadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->period, 30u);
  EXPECT_EQ(fade->rate, 100u);
  ASSERT_NE(fade->image, nullptr);
  EXPECT_NE(fade->image, screen->background);  // a snapshot, not the background
  EXPECT_EQ(fade->image->GetSize(), (Size{240, 320}));
  // Reloaded once, by the transition, and kept.
  ASSERT_NE(during, nullptr);
  // The same bitmap, not merely an equal one: Next must notice that the background is back and not
  // load it twice. The reference held in during keeps its address from being reused.
  EXPECT_EQ(screen->background, during);
}

TEST_F(OverviewScreenTest, SavedStateRoundTripsAndARestoredPositionIsKeptInRange) {
  auto screen = MakeTall();
  screen->scroll = 25;
  std::vector<uint8_t> saved;
  EXPECT_TRUE(screen->SaveState(saved));

  // As the controller restores it: the result first, then the screen's part.
  PictureResult read;
  uint32_t at = 0;
  ASSERT_TRUE(ReadPictureResult(read, saved, at));
  EXPECT_EQ(read.timeMs, 187000u);
  EXPECT_EQ(read.pieceCount, 12u);
  auto restored = MakeTall();
  size_t cursor = at;
  EXPECT_TRUE(restored->LoadState(saved, cursor));
  // The position is the last thing saved, so reading it ends exactly at the end of the data.
  EXPECT_EQ(cursor, saved.size());
  EXPECT_EQ(restored->scroll, 25);

  // Too short for the position.
  cursor = saved.size() - 3;
  EXPECT_FALSE(restored->LoadState(saved, cursor));
  EXPECT_EQ(cursor, saved.size() - 3);
  // Past the end, where an unsigned size minus cursor would wrap to a huge number and look like
  // enough data.
  cursor = saved.size() + 1;
  EXPECT_FALSE(restored->LoadState(saved, cursor));

  // A position out of range is no error: it is read as signed and pulled to the nearest end.
  // 0x80000000 becomes the most negative value and -11 lies one row too high, so both end at -10.
  struct Case {
    uint32_t saved;
    int32_t scroll;
  } cases[] = {
      {0x7FFFFFFFu, std::max(0, restored->ContentHeight() - 200)},
      {0x80000000u, -10},
      {static_cast<uint32_t>(-11), -10},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> blob;
    AppendU32(blob, c.saved);
    cursor = 0;
    EXPECT_TRUE(restored->LoadState(blob, cursor));
    EXPECT_EQ(restored->scroll, c.scroll) << c.saved;
    BlitLog surface(Size{240, 320});
    restored->Draw(surface);  // must stay inside every buffer
  }
}

TEST_F(OverviewScreenTest, APositionRestoredBeforeTheTextIsCheckedWhenItIsDone) {
  auto screen = Make(Result(1000, 4, 0, 0), u"", nullptr, false);
  std::vector<uint8_t> blob;
  // Far beyond the content, whose height isn't known yet; the limit can be applied only once the
  // text image exists.
  AppendU32(blob, 5000);
  size_t cursor = 0;
  EXPECT_TRUE(screen->LoadState(blob, cursor));
  screen->PrepareFinish();
  EXPECT_EQ(screen->scroll, 0);  // the short content reaches no further
}

}  // namespace
}  // namespace qel
