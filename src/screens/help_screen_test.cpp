/*
 * Opens help screens over a small three-topic help file held in memory and drives them with keys,
 * pen events and timers, checking what they show and which controller calls they make. Make builds
 * and initialises a screen and hands it to the host; the tests then read the screen's fields, the
 * controller's log and the pixels or calls recorded by a drawing surface. A topic change leaves
 * its slide in controller.transition, where Slide() picks it up. Host and controller are shared by
 * the screens a test makes, so loops clear the log or the transition between rounds.
 */
#include "screens/help_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_state.h"
#include "screens/dialog_test_support.h"
#include "storage/field_codec.h"
#include "testing/fake_clock.h"
#include "ui/transitions.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::FakeClock;

constexpr int32_t kEnter = 13;
constexpr int32_t kSpace = 32;
constexpr int32_t kLeft = 37;
constexpr int32_t kUp = 38;
constexpr int32_t kRight = 39;
constexpr int32_t kDown = 40;
constexpr int32_t kSoftLeft = 112;
constexpr int32_t kSoftRight = 113;

// Gives 400 words of five units, 2000 in all, so the first topic is much taller than the text area
// and has room to scroll. It holds no "[", which would start another topic.
std::u16string LongText() {
  std::u16string text;
  for (int i = 0; i < 400; ++i) text += u"word ";
  return text;
}

class HelpScreenTest : public testing::DialogFixture {
 protected:
  // Topics 10, 20 and 40 get the indexes 0, 1 and 2 that the tests use. The blank lines before a
  // header are dropped by the parser, while the last topic keeps its closing CR LF.
  void SetUp() override {
    DialogFixture::SetUp();
    resources->Add(u"help_en.txt",
                   testing::Utf16File(u"[10]\r\nHow to play\r\n" + LongText() +
                                      u"\r\n\r\n[20]\r\nWell done\r\nShort.\r\n\r\n"
                                      u"[40]\r\nAbout\r\nVersion %d.%d.%d\r\n"));
  }

  // Init is checked with EXPECT because a gtest ASSERT returns without a value and cannot stand in
  // a function that returns one. The screen must be initialised before the host gets it, as a test
  // may use it at once.
  RefPtr<HelpScreen> Make(int32_t mode = 0, const char16_t* topic = nullptr,
                          RefPtr<GameState> return_state = nullptr) {
    auto screen = MakeRef<HelpScreen>(&host, &controller, std::move(return_state));
    EXPECT_TRUE(screen->Init(mode, topic));
    host.SetScreen(screen);
    return screen;
  }

  // Null when there is no transition or it is of another kind, so tests assert on it before use.
  // The pointer is borrowed: it lasts only while controller.transition holds the slide.
  SlideTransition* Slide() { return dynamic_cast<SlideTransition*>(controller.transition.get()); }

  static Point CentreOf(const Button& b) {
    const Size s = b.HitSize();
    return Point{b.x + s.width / 2, b.y + s.height / 2};
  }
};

TEST_F(HelpScreenTest, OpensOnTheTopicAskedForElseTheFirst) {
  // An id that is in the file is found by its text. "99", the empty string and null all match
  // nothing and fall back to topic 10, the first in file order.
  EXPECT_EQ(Make(0, u"40")->currentTopic->id, u"40");
  EXPECT_EQ(Make(0, u"99")->currentTopic->id, u"10");
  EXPECT_EQ(Make(0, u"")->currentTopic->id, u"10");
  RefPtr<HelpScreen> help = Make(0, nullptr);
  EXPECT_EQ(help->currentTopic->id, u"10");
  // Only the topic shown is rendered.
  EXPECT_NE(help->topics[0]->textMask, nullptr);
  EXPECT_EQ(help->topics[1]->textMask, nullptr);
  // The three "%d" take 1, 0 and 417 in turn. This happens while the file is parsed, so the text
  // is complete although topic 40 has not been rendered.
  EXPECT_EQ(help->topics[2]->text, u"Version 1.0.417\r\n");
  // A topic starts at minus its top margin, here 10, which pushes the first text row 10 pixels
  // down from the area's top.
  EXPECT_EQ(help->currentTopic->scroll, -10);
}

TEST_F(HelpScreenTest, CannotOpenWithoutFileTopicOrBackground) {
  struct Case {
    const char* name;
    const char16_t* remove;
    std::vector<uint8_t> help;
  };
  // An empty byte list means that help_en.txt is not replaced. "nothing" fails in the parser,
  // because the unit after the byte-order mark is not "[".
  for (const Case& c : {Case{"no help file", u"help_en.txt", {}},
                        Case{"no topic", nullptr, testing::Utf16File(u"nothing")},
                        Case{"no background", u"Menu/help.jpg", {}}}) {
    SCOPED_TRACE(c.name);
    // Runs the set-up again for each case. The first case deletes help_en.txt, and without it the
    // third would fail for want of a help file and prove nothing about the background.
    SetUp();
    if (c.remove) resources->Delete(c.remove);
    if (!c.help.empty()) resources->Add(u"help_en.txt", c.help);
    auto screen = MakeRef<HelpScreen>(&host, &controller, nullptr);
    EXPECT_FALSE(screen->Init(0, nullptr));
  }
}

TEST_F(HelpScreenTest, FramePiecesAreCutFromTheBackground) {
  RefPtr<HelpScreen> help = Make();
  EXPECT_EQ(help->piecePositions[HelpScreen::kTop], (Point{0, 40}));
  // The bottom piece's row comes to 287.
  EXPECT_EQ(help->piecePositions[HelpScreen::kBottom], (Point{0, 320 - 20 - 12 - 1}));
  EXPECT_EQ(help->piecePositions[HelpScreen::kLeft], (Point{0, 40}));
  EXPECT_EQ(help->piecePositions[HelpScreen::kRight], (Point{230, 40}));
  for (const FramePiece& piece : help->pieces) {
    ASSERT_NE(piece.sprite, nullptr);
    // Compared with a tolerance, since the pictures are JPEGs and their colours need not survive
    // decoding exactly.
    EXPECT_TRUE(testing::Near565(piece.sprite->Row565(0)[0], testing::Colour565(testing::kHelpBackground)));
  }
  // A piece whose mask is missing is left out, and nothing else changes.
  resources->Delete(u"Menu/help_right_frame.jpg");
  // The first screen already holds its sprites, so the deleted mask can only show in a screen
  // initialised afterwards.
  RefPtr<HelpScreen> without = Make();
  EXPECT_EQ(without->pieces[HelpScreen::kRight].sprite, nullptr);
  EXPECT_NE(without->pieces[HelpScreen::kLeft].sprite, nullptr);
}

TEST_F(HelpScreenTest, TheTextScrollsUnderTheTopAndBottomPieces) {
  RefPtr<HelpScreen> help = Make();
  // With a positive scroll the text is not pushed down, so it fills the area from its first row.
  // Rows 50 and 51 then hold text that the top piece, reaching to row 52, has to cover. At the
  // starting scroll of -10 they would be empty anyway.
  help->currentTopic->scroll = 30;
  testing::RecordingSurface surface(Size{240, 320});
  help->Draw(surface);
  const uint16_t text = ColorRefTo565(HelpTopic::kTextColour);
  // Counts the pixels of exactly the text colour in rows top to bottom - 1, across the text area's
  // columns. Blended edge pixels do not count, which is why the first check asks only for more
  // than none.
  auto lit = [&](int32_t top, int32_t bottom) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y) {
      for (int32_t x = testing::kHelpText.left; x < testing::kHelpText.right; ++x) {
        n += surface.At(x, y) == text ? 1 : 0;
      }
    }
    return n;
  };
  EXPECT_GT(lit(52, 250), 0);  // the text area below the top piece
  EXPECT_EQ(lit(40, 52), 0);   // under the top piece, though the text starts at row 50
}

TEST_F(HelpScreenTest, AboutEnterAndSpaceSlideToTheLastTopic) {
  for (int32_t key : {kSoftLeft, kEnter, kSpace}) {
    SCOPED_TRACE(key);
    RefPtr<HelpScreen> help = Make();
    // The controller outlives each round's screen, so the slide of the previous key has to go or
    // it would pass for this one's.
    controller.transition = nullptr;
    help->OnKeyDown(key);
    if (key == kSoftLeft) {
      EXPECT_EQ(help->buttons[HelpScreen::kAbout].state, kButtonPressed);
    }
    help->OnKeyUp(key);
    EXPECT_EQ(help->buttons[HelpScreen::kAbout].state, kButtonNormal);
    EXPECT_EQ(help->currentTopic->id, u"40");
    ASSERT_NE(Slide(), nullptr);
    EXPECT_TRUE(Slide()->forward);
    EXPECT_EQ(Slide()->oldTopic->id, u"10");
    EXPECT_EQ(Slide()->newTopic->id, u"40");
    EXPECT_NE(help->currentTopic->textMask, nullptr);  // laid out for the slide

    // Already on the last topic: only a redraw.
    controller.transition = nullptr;
    // Compared as a difference, because opening and sliding may already have raised the count. The
    // second release comes without a press, so the action hangs on the key going up.
    const int32_t before = host.invalidate_all_count;
    help->OnKeyUp(key);
    EXPECT_EQ(controller.transition, nullptr);
    EXPECT_GT(host.invalidate_all_count, before);
  }
}

TEST_F(HelpScreenTest, ArrowsKeysAndSwipesWrapRound) {
  // Starting on the last topic makes the first step a wrap, 40 to 10, and the next one wraps back.
  // The slide's direction follows the key and not the topics' order: 40 to 10 is forward, 10 to 40
  // is backward.
  RefPtr<HelpScreen> help = Make(0, u"40");
  help->OnKeyDown(kRight);
  EXPECT_EQ(help->buttons[HelpScreen::kNext].state, kButtonPressed);
  help->OnKeyUp(kRight);
  EXPECT_EQ(help->buttons[HelpScreen::kNext].state, kButtonNormal);
  EXPECT_EQ(help->currentTopic->id, u"10");
  ASSERT_NE(Slide(), nullptr);
  EXPECT_TRUE(Slide()->forward);

  help->OnKeyDown(kLeft);
  help->OnKeyUp(kLeft);
  EXPECT_EQ(help->currentTopic->id, u"40");
  EXPECT_FALSE(Slide()->forward);

  // A tapped arrow.
  const Point prev = CentreOf(help->buttons[HelpScreen::kPrevious]);
  help->OnPenDown(prev.x, prev.y);
  EXPECT_EQ(help->buttons[HelpScreen::kPrevious].state, kButtonPressed);
  help->OnPenUp(prev.x, prev.y);
  EXPECT_EQ(help->buttons[HelpScreen::kPrevious].state, kButtonNormal);
  EXPECT_EQ(help->currentTopic->id, u"20");

  // Swipes: to the left is the next topic, to the right the previous one.
  help->tracker.pressPoint = Point{150, 150};
  // OnFling is called without a pen press, so the press point is set by hand. From x = 150 the pen
  // ends 50 to the left here and 50 to the right in the next call, with only 5 and 10 rows of
  // vertical movement, so both are sideways swipes.
  help->OnFling(Point{100, 155}, Point{-2000, 0});
  EXPECT_EQ(help->currentTopic->id, u"40");
  help->OnFling(Point{200, 140}, Point{2000, 0});
  EXPECT_EQ(help->currentTopic->id, u"20");
}

TEST_F(HelpScreenTest, AnArrowLeftByThePenDoesNothing) {
  RefPtr<HelpScreen> help = Make();
  const Point next = CentreOf(help->buttons[HelpScreen::kNext]);
  help->OnPenDown(next.x, next.y);
  // The tap ends in the text, away from the arrow pressed before. The arrow must be released and
  // forgotten without its action.
  help->OnTap(Point{100, 100});
  EXPECT_EQ(help->buttons[HelpScreen::kNext].state, kButtonNormal);
  EXPECT_EQ(help->pressedButton, HelpScreen::kNone);
  EXPECT_EQ(help->currentTopic->id, u"10");
  EXPECT_EQ(controller.transition, nullptr);
}

TEST_F(HelpScreenTest, SlideDropsInputAndLastsAboutAThirdOfASecond) {
  FakeClock clock;
  RefPtr<HelpScreen> help = Make();
  help->NextTopic();
  SlideTransition* slide = Slide();
  ASSERT_NE(slide, nullptr);
  EXPECT_FALSE(slide->PassInput());
  EXPECT_EQ(slide->Period(), 40u);
  int32_t steps = 0;
  bool running = true;
  // The limit of 100 steps keeps a slide that never ends from hanging the test. After eight steps
  // 320 ms have passed, still short of 328; the ninth reaches 360, and the offset stops at the
  // full width of 240.
  while (running && steps < 100) {
    clock.Advance(40);
    running = slide->Step(40);
    ++steps;
  }
  // 328 ms at 40 ms a step: the ninth step passes the end.
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(slide->Offset(), 240);
}

TEST_F(HelpScreenTest, SlideEasesAndChangesTheTitleHalfWay) {
  RefPtr<HelpScreen> help = Make();
  help->NextTopic();
  SlideTransition* slide = Slide();
  ASSERT_NE(slide, nullptr);
  struct Case {
    int32_t t;  // pixels slid
    int32_t o;  // (3W - 2t) t^2 / W^2
  };
  // With W = 240, t = 60 gives 600 * 3600 / 57600 = 37.5, cut to 37, and t = 180 gives 360 * 32400
  // / 57600 = 202.5, cut to 202. The ends and the middle map to themselves.
  for (const Case c : {Case{0, 0}, Case{60, 37}, Case{120, 120}, Case{180, 202}, Case{240, 240}}) {
    // Progress is fixed point with 16 fraction bits, so whole pixels are shifted up by 16.
    slide->progress = c.t << 16;
    EXPECT_EQ(slide->Offset(), c.o) << c.t;
  }
  // Before half way the old title, after it the new one.
  for (const auto& [t, titled] : {std::pair{100, help->topics[0]}, std::pair{140, help->topics[1]}}) {
    // 100 and 140 lie on either side of the middle, 120. The title is recognised by its image's
    // address among the recorded calls, so each case needs a surface of its own.
    slide->progress = t << 16;
    testing::RecordingSurface surface(Size{240, 320});
    slide->Draw(surface, help.get());
    bool drawn = false;
    for (const testing::DrawCall& call : surface.calls) {
      drawn = drawn || call.src == titled->titleImage.get();
    }
    EXPECT_TRUE(drawn) << t;
  }
}

TEST_F(HelpScreenTest, LineKeysMoveOnAGridOfWholeLines) {
  RefPtr<HelpScreen> help = Make();
  // Set by hand so that the expected positions do not depend on the font. The grid starts at the
  // top margin: -10, 6, 22, 38 and so on.
  help->lineHeight = 16;
  HelpTopic& topic = *help->currentTopic;
  // The range must reach well past the positions used below, or the clamp at the end would hide
  // the grid. Over 400 rows of content put the last position beyond 200.
  ASSERT_GT(topic.ContentHeight(), 400);
  topic.scroll = 37;
  help->OnKeyDown(kDown);
  EXPECT_EQ(topic.scroll, 38);
  EXPECT_EQ(host.invalidated.back(), testing::kHelpText);
  topic.scroll = 37;
  help->OnKeyDown(kUp);
  EXPECT_EQ(topic.scroll, 6);
  // The top: no further.
  topic.scroll = -10;
  help->OnKeyDown(kUp);
  EXPECT_EQ(topic.scroll, -10);
  topic.scroll = -4;
  help->OnKeyDown(kUp);
  EXPECT_EQ(topic.scroll, -10);
  // The bottom: the last step ends exactly at the content's end.
  const int32_t e = topic.ContentHeight();
  // Starts 40 rows before the end, so ten steps of 16 would overshoot by far and the clamp is sure
  // to be reached.
  topic.scroll = e - 200 - 40;
  for (int32_t i = 0; i < 10; ++i) help->OnKeyDown(kDown);
  EXPECT_EQ(topic.scroll, e - 200);
}

TEST_F(HelpScreenTest, DraggingFollowsThePenWithinTheRange) {
  RefPtr<HelpScreen> help = Make();
  HelpTopic& topic = *help->currentTopic;
  EXPECT_FALSE(help->OnPress(Point{100, 100}));  // the text: a drag at once
  // The text moves with the pen, so 20 rows upwards add 20 to the scroll: -10 becomes 10. The two
  // larger drags would leave the range and stop at its ends.
  help->OnDrag(Point{100, 80}, Point{0, -20});
  EXPECT_EQ(topic.scroll, 10);
  help->OnDrag(Point{100, 200}, Point{0, 500});
  EXPECT_EQ(topic.scroll, -10);
  help->OnDrag(Point{100, 0}, Point{0, -100000});
  EXPECT_EQ(topic.scroll, topic.ContentHeight() - 200);
}

TEST_F(HelpScreenTest, AFlingGlidesAndStopsAtTheEnds) {
  FakeClock clock;
  RefPtr<HelpScreen> help = Make();
  HelpTopic& topic = *help->currentTopic;
  help->tracker.pressPoint = Point{100, 200};
  // The pen went up fast: the text glides towards its end.
  help->OnFling(Point{100, 100}, Point{0, -20000});
  ASSERT_NE(help->scrollTimer, nullptr);
  // Five seconds of timer time let the glide run out. At the end it must have dropped its mover
  // and stopped its timer, and not just stand still.
  host.RunTimers(clock, 5000);
  EXPECT_EQ(topic.scroll, topic.ContentHeight() - 200);
  EXPECT_EQ(help->activeMover, nullptr);
  EXPECT_TRUE(host.RunningTimers().empty());

  help->OnFling(Point{100, 300}, Point{0, 20000});
  host.RunTimers(clock, 5000);
  EXPECT_EQ(topic.scroll, -10);

  // Leaving the screen stops a glide where it is.
  help->OnFling(Point{100, 100}, Point{0, -3000});
  // A slower fling and only 60 ms, so the position is taken soon after the start. Once the screen
  // is inactive no timer may move it further.
  host.RunTimers(clock, 60);
  const int32_t at = topic.scroll;
  help->Activate(false);
  EXPECT_TRUE(host.RunningTimers().empty());
  EXPECT_EQ(topic.scroll, at);
}

TEST_F(HelpScreenTest, LeavingGoesBackWhereItCameFrom) {
  struct Case {
    const char* name;
    bool game;
    bool returnState;
    std::vector<std::string> calls;
  };
  // The first case has both a game and a return state, which shows that the game goes first; the
  // return state counts only without a game, and the menu is the last resort.
  for (const Case& c : {Case{"game", true, true, {"ClearPreviousScreen", "ShowPreview"}},
                        Case{"return state", false, true, {"ClearPreviousScreen", "RestoreState"}},
                        Case{"menu", false, false, {"ClearPreviousScreen", "ShowMainMenu"}}}) {
    SCOPED_TRACE(c.name);
    controller.log.clear();
    controller.has_game = c.game;
    RefPtr<GameState> back = c.returnState ? MakeRef<GameState>() : nullptr;
    RefPtr<HelpScreen> help = Make(0, nullptr, back);
    help->OnKeyDown(kSoftRight);
    help->OnKeyUp(kSoftRight);
    EXPECT_EQ(controller.Names(), c.calls);
    if (c.returnState && !c.game) {
      // Compares addresses: the controller gets the very object the screen was made with.
      EXPECT_EQ(controller.Last("RestoreState")->state, back.get());
    }
  }
}

TEST_F(HelpScreenTest, AfterTheFirstPictureItReadsCloseAndGoesOn) {
  RefPtr<HelpScreen> help = Make(1, HelpScreen::kFollowUpTopic);
  help->SetRequest(1, u"", 0);
  EXPECT_EQ(help->currentTopic->id, u"20");
  bool close_rendered = false;
  // The label is looked for among the texts the renderer was asked for, since the button's state
  // does not tell what it says.
  for (const auto& draw : host.text_renderer().draws()) close_rendered |= draw.text == u"Close";
  EXPECT_TRUE(close_rendered);
  help->OnKeyUp(kSoftRight);
  EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ClearPreviousScreen", "NextPicture"}));
}

TEST_F(HelpScreenTest, BackShowsPressedInTheFadeOnlyWhenTapped) {
  RefPtr<Transition> fade;
  RefPtr<HelpScreen> help;
  // The controller's switch: the leaving screen makes its exit transition.
  controller.on_call = [&](const std::string& name) {
    // Runs inside the controller's ShowMainMenu call, which is when the leaving screen has to
    // supply its fade. `help` is captured by reference, so the hook serves whichever screen is
    // current.
    if (name == "ShowMainMenu") help->MakeExitTransition(fade, nullptr);
  };
  // Reads the fade's own picture two pixels inside the Back button's corner. A missing picture is
  // reported by the EXPECT and gives 0, because ASSERT cannot be used in a lambda that returns a
  // value.
  auto pixel_under_back = [&]() {
    auto* image = dynamic_cast<ImageFadeTransition*>(fade.get());
    EXPECT_NE(image, nullptr);
    const Button& back = help->buttons[HelpScreen::kBack];
    return image ? image->image->Row565(back.y + 2)[back.x + 2] : 0;
  };

  help = Make();
  const Point at = CentreOf(help->buttons[HelpScreen::kBack]);
  help->OnPenDown(at.x, at.y);
  help->OnPenUp(at.x, at.y);
  EXPECT_TRUE(testing::Near565(pixel_under_back(), testing::Colour565(testing::kSoftKey)));

  help = Make();
  help->OnKeyDown(kSoftRight);
  help->OnKeyUp(kSoftRight);
  EXPECT_TRUE(testing::Near565(pixel_under_back(), testing::Colour565(testing::kHelpBackground)));
}

TEST_F(HelpScreenTest, LeavingWithoutASwitchKeepsTheScreenWhole) {
  controller.result = false;  // the menu cannot be shown
  RefPtr<HelpScreen> help = Make();
  const Point at = CentreOf(help->buttons[HelpScreen::kBack]);
  help->OnPenDown(at.x, at.y);
  help->OnPenUp(at.x, at.y);
  EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ClearPreviousScreen", "ShowMainMenu"}));
  // A failed switch leaves this screen in use, so its background and frame sprites must still be
  // there and Back must no longer look pressed.
  ASSERT_NE(help->background, nullptr);
  EXPECT_NE(help->pieces[HelpScreen::kLeft].sprite, nullptr);
  EXPECT_NE(help->pieces[HelpScreen::kRight].sprite, nullptr);
  EXPECT_EQ(help->buttons[HelpScreen::kBack].state, kButtonNormal);
  // And the slide still covers the text with all four pieces.
  help->NextTopic();
  ASSERT_NE(Slide(), nullptr);
  testing::RecordingSurface surface(Size{240, 320});
  Slide()->Draw(surface, help.get());
  int32_t pieces = 0;
  for (const testing::DrawCall& call : surface.calls) {
    // Matches recorded calls to frame sprites by address; a total of 4 means that each loaded
    // piece was drawn, or one was drawn more than once.
    for (const FramePiece& piece : help->pieces) pieces += call.src == piece.sprite.get() ? 1 : 0;
  }
  EXPECT_EQ(pieces, 4);
}

TEST_F(HelpScreenTest, LeavingDropsTheImagesOfTheOtherTopics) {
  RefPtr<HelpScreen> help = Make();
  help->NextTopic();
  // After a topic change the old topic still has its images, which the slide needs. Without this
  // check the null expected below would prove little.
  ASSERT_NE(help->topics[0]->textMask, nullptr);
  help->OnKeyUp(kSoftRight);
  EXPECT_EQ(help->topics[0]->textMask, nullptr);
  EXPECT_NE(help->topics[1]->textMask, nullptr);
}

TEST_F(HelpScreenTest, SavedStateComesBack) {
  RefPtr<GameState> back = MakeRef<GameState>();
  back->packId = u"main";
  RefPtr<HelpScreen> help = Make(1, u"40", back);
  help->SetRequest(1, u"go", 7);
  help->currentTopic->scroll = 50;
  std::vector<uint8_t> saved;
  ASSERT_TRUE(help->SaveState(saved));

  // Opened with the defaults, topic 10 and mode 0, so the values compared below can only come from
  // the saved bytes. The cursor must end at their size, with nothing left over.
  RefPtr<HelpScreen> restored = Make();
  size_t cursor = 0;
  ASSERT_TRUE(restored->LoadState(saved, cursor));
  EXPECT_EQ(cursor, saved.size());
  EXPECT_EQ(restored->currentTopic->id, u"40");
  EXPECT_EQ(restored->currentTopic->scroll, -10);  // at its start
  EXPECT_EQ(restored->mode, 1);
  EXPECT_EQ(restored->requestFlag, 1);
  EXPECT_EQ(restored->requestText, u"go");
  EXPECT_EQ(restored->requestValue, 7);
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->packId, u"main");

  // A topic index past the file's end shows the first topic.
  std::vector<uint8_t> far;
  // Index 9 in a file of three topics, then mode 0, and there the data stops. Loading still
  // succeeds: the screen leaves topic 40 for the first one and gets a default return state.
  AppendU32(far, 9);
  AppendU32(far, 0);
  cursor = 0;
  RefPtr<HelpScreen> first = Make(0, u"40");
  EXPECT_TRUE(first->LoadState(far, cursor));
  EXPECT_EQ(first->currentTopic->id, u"10");
  EXPECT_EQ(first->mode, 0);
  // An unreadable return state leaves a default one.
  ASSERT_NE(first->returnState, nullptr);
  EXPECT_EQ(first->returnState->screenId, 1u);
}

TEST_F(HelpScreenTest, ARestoredModeThatIsNoneOfTheTwoCanStillBeLeft) {
  for (uint32_t saved_mode : {2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(saved_mode);
    std::vector<uint8_t> saved;
    // The fields in their saved order: topic index, mode, request flag, request text, request
    // value. The return state would follow, but the data ends here.
    AppendU32(saved, 0);
    AppendU32(saved, saved_mode);
    AppendU32(saved, 0);  // no request
    AppendString(saved, u"");
    AppendU32(saved, 0);
    RefPtr<HelpScreen> restored = Make();
    size_t cursor = 0;
    ASSERT_TRUE(restored->LoadState(saved, cursor));
    EXPECT_EQ(restored->mode, 0);
    controller.log.clear();
    restored->OnKeyDown(kSoftRight);
    restored->OnKeyUp(kSoftRight);
    // Both modes fall back to 0, so Back finds a way out. It goes to RestoreState because loading
    // without a readable return state leaves a default one, which counts as a place to return to.
    EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ClearPreviousScreen", "RestoreState"}));
  }
}

}  // namespace
}  // namespace qel
