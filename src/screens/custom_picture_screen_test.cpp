/*
 * Checks the custom-picture screen from opening to saving and restoring, with a fake host, a
 * controller that logs its calls, and pictures held in memory. A test puts the chooser's answer in
 * an environment variable, opens the screen through Init or LoadState, sends it keys or pen
 * events, and then reads the controller's log and the host's suspend counters. Fixture members are
 * shared by the screens a test makes, so tests that open several clear the log or compare counters
 * with an earlier value.
 */
#include "screens/custom_picture_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/shell/file_chooser.h"
#include "screens/dialog_test_support.h"
#include "storage/field_codec.h"
#include "storage/folders.h"
#include "testing/temp_dir.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::Colour565;
using testing::Near565;
using testing::Rgb;
using testing::ScopedEnv;

constexpr int32_t kEnter = 13;
// The tests expect 113 to work Select and 112 to work Back, although Select is drawn at the left
// edge. Choose the constant by the button wanted, not by its side.
constexpr int32_t kSoftLeft = 112;
constexpr int32_t kSoftRight = 113;
// Far from kDialogBackground, so one pixel tells preview from background. The valid pictures all
// share it and are told apart by size.
constexpr Rgb kPicture{200, 120, 40};

class CustomPictureTest : public testing::DialogFixture {
 protected:
  // The base has already given the controller the same `native` object, so pictures added here, or
  // later in a test body, can be loaded by the screen.
  void SetUp() override {
    DialogFixture::SetUp();
    // Larger than the 200 x 200 preview box, so it is halved to 200 x 150; small.jpg below already
    // fits and must keep its size.
    native->Add(u"pics/wide.jpg", testing::Jpeg(400, 300, kPicture));
    native->Add(u"pics/small.jpg", testing::Jpeg(100, 80, kPicture));
  }

  // Init has not run on the result: the screen is still in kModeNew, and the caller decides how to
  // open it.
  RefPtr<CustomImageScreen> New() { return MakeRef<CustomImageScreen>(&host, &controller); }

  // The screen as the controller opens it from the carousel, with the
  // chooser answering `answer`.
  RefPtr<CustomImageScreen> Browse(const char* answer, bool* shown,
                                   RefPtr<GameState> return_state = nullptr) {
    // Has to be set before Init, because the chooser opens and answers within that call.
    ScopedEnv chooser(shell::kChooserAnswerVariable, answer);
    RefPtr<CustomImageScreen> screen = New();
    *shown = screen->Init(std::move(return_state), nullptr, true);
    // The screen is returned even when Init answered false, so that a test can look at the outcome
    // of a failed opening as well.
    return screen;
  }

  // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  RefPtr<CustomImageScreen> Shown(RefPtr<GameState> return_state = nullptr) {
    bool shown = false;
    RefPtr<CustomImageScreen> screen = Browse("pics/wide.jpg", &shown, std::move(return_state));
    EXPECT_TRUE(shown);
    // Drops the calls made while opening, so tests can compare Names() with exactly what their own
    // input caused. The host's suspend counters are not reset.
    controller.log.clear();
    return screen;
  }

  // Five pixels in from the corner is well within a 60 x 20 soft key.
  static Point Inside(const Button& b) { return Point{b.x + 5, b.y + 5}; }
};

TEST_F(CustomPictureTest, TheChooserStartsInTheLastPicturesFolder) {
  testing::IsolatedUser user;
  struct Case {
    std::u16string last;
    std::u16string folder;
  };
  // The last separator of either kind counts: "/home/me\odd/cat.jpg" is cut at the final slash and
  // keeps its backslash. In "\cat.jpg" the only separator is at index 0, where cutting would leave
  // nothing, so the whole text is expected.
  for (const Case& c : {Case{u"\\My Pictures\\cat.jpg", u"\\My Pictures"},
                        Case{u"/home/me/cat.jpg", u"/home/me"},
                        Case{u"/home/me\\odd/cat.jpg", u"/home/me\\odd"},
                        Case{u"C:\\x/y\\cat.jpg", u"C:\\x/y"}, Case{u"cat.jpg", u"cat.jpg"},
                        Case{u"\\cat.jpg", u"\\cat.jpg"}, Case{u"/cat.jpg", u"/cat.jpg"},
                        Case{u"", GetDocumentsFolder()}}) {
    EXPECT_EQ(Utf16ToUtf8(CustomImageScreen::StartFolder(c.last)), Utf16ToUtf8(c.folder))
        << Utf16ToUtf8(c.last);
  }
  // Without this, the empty-path case would also pass if both sides came out empty.
  EXPECT_FALSE(GetDocumentsFolder().empty());
}

TEST_F(CustomPictureTest, AChosenPictureIsFittedIntoThePreviewBox) {
  // 1600 x 1200 into 200 x 200 is 200 x 150; 100 x 80 stays as it is.
  native->Add(u"pics/big.jpg", testing::Jpeg(1600, 1200, kPicture));
  for (const auto& [answer, size] :
       {std::pair{"pics/big.jpg", Size{200, 150}}, std::pair{"pics/small.jpg", Size{100, 80}}}) {
    SCOPED_TRACE(answer);
    controller.log.clear();
    // The host lives through both rounds, so the count is compared with its value before this
    // opening, not with a fixed number.
    const int32_t suspends = host.suspend_calls;
    bool shown = false;
    RefPtr<CustomImageScreen> screen = Browse(answer, &shown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(screen->mode, CustomImageScreen::kModeShown);
    ASSERT_NE(screen->preview, nullptr);
    // 1600 x 1200 is limited by its width: 200 / 1600 is 1/8, and 1200 / 8 gives 150. The smaller
    // picture must not be enlarged.
    EXPECT_EQ(screen->preview->GetSize(), size);
    EXPECT_EQ(Utf16ToUtf8(screen->path), answer);
    EXPECT_EQ(Utf16ToUtf8(controller.custom_picture_path), answer);
    // The display was closed around the chooser once, and is open again.
    EXPECT_EQ(host.suspend_calls, suspends + 1);
    EXPECT_EQ(host.suspend_depth, 0);
    EXPECT_EQ(controller.Count("ShowSelectPack"), 0);
    // This call belongs to opening with a path given; APathGivenShowsItAtOnce expects it there.
    EXPECT_EQ(controller.Count("ClearPreviousScreen"), 0);
  }
}

TEST_F(CustomPictureTest, ThePictureIsLoadedWhileTheDisplayIsClosed) {
  // Starts at a depth no load can report, so a missing call is told apart from a load with the
  // display open.
  int32_t depth_at_load = -1;
  // The hook runs inside the controller call and so samples the depth at that moment. Once Shown
  // has returned, the depth is back to 0 and would prove nothing.
  controller.on_call = [&](const std::string& name) {
    if (name == "SetCustomPicturePath") depth_at_load = host.suspend_depth;
  };
  Shown();
  EXPECT_EQ(depth_at_load, 1);
}

TEST_F(CustomPictureTest, ACancelledChooserStaysAndAnUnreadablePictureGoesBack) {
  RefPtr<GameState> back = MakeRef<GameState>();
  // Preset to the opposite of the expected answer, so that false can only come from Init.
  bool shown = true;
  Browse("cancel", &shown, back);
  EXPECT_FALSE(shown);
  EXPECT_EQ(controller.Count("ShowSelectPack"), 0);
  EXPECT_EQ(host.suspend_depth, 0);

  // Begins with the JPEG start bytes but holds no picture after them, so it fails while being
  // decoded; missing.jpg is never added and fails on opening.
  native->Add(u"pics/broken.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
  for (const char* answer : {"pics/broken.jpg", "pics/missing.jpg"}) {
    SCOPED_TRACE(answer);
    controller.log.clear();
    shown = true;
    RefPtr<CustomImageScreen> screen = Browse(answer, &shown, back);
    EXPECT_FALSE(shown);
    ASSERT_EQ(controller.Count("ShowSelectPack"), 1);
    // An empty item, not a null one: the controller logs null as "(null)".
    EXPECT_EQ(controller.Last("ShowSelectPack")->a, u"");
    EXPECT_EQ(controller.Last("ShowSelectPack")->state, back.get());
    EXPECT_EQ(host.suspend_depth, 0);
  }
}

TEST_F(CustomPictureTest, APathGivenShowsItAtOnce) {
  RefPtr<CustomImageScreen> screen = New();
  ASSERT_TRUE(screen->Init(nullptr, u"pics/small.jpg", false));
  EXPECT_EQ(controller.Names(),
            (std::vector<std::string>{"ClearPreviousScreen", "SetCustomPicturePath"}));
  EXPECT_EQ(host.suspend_calls, 0);
  EXPECT_FALSE(New()->Init(nullptr, u"pics/missing.jpg", false));
  // Neither a path nor the chooser: the screen waits for its saved state.
  RefPtr<CustomImageScreen> waiting = New();
  EXPECT_TRUE(waiting->Init(nullptr, nullptr, false));
  EXPECT_EQ(waiting->mode, CustomImageScreen::kModeNew);
  testing::RecordingSurface surface(Size{240, 320});
  waiting->Draw(surface);
  EXPECT_TRUE(surface.calls.empty());
  // Once a picture is shown, this point lies on Select, in the bottom left corner. Without a
  // background it must hit nothing.
  waiting->OnPenDown(10, 310);
  EXPECT_EQ(waiting->pressedButton, CustomImageScreen::kNone);
}

TEST_F(CustomPictureTest, DrawsThePreviewCentredAndTheButtons) {
  RefPtr<CustomImageScreen> screen = Shown();
  testing::RecordingSurface surface(Size{240, 320});
  screen->Draw(surface);
  ASSERT_GE(surface.calls.size(), 2u);
  EXPECT_EQ(surface.calls[0].src, screen->background.get());
  EXPECT_EQ(surface.calls[1].src, screen->preview.get());
  // The 200 x 150 preview in the box 20..220 x 50..250.
  EXPECT_EQ(surface.calls[1].at, (Point{20, 75}));
  EXPECT_TRUE(Near565(surface.At(120, 150), Colour565(kPicture), 3));
  // Row 60 is inside the box but above the picture's first row, 75, so the background must still
  // show there.
  EXPECT_TRUE(Near565(surface.At(120, 60), Colour565(testing::kDialogBackground)));
  // Select on the left, Back on the right, both at the bottom.
  EXPECT_EQ(screen->selectButton.x, 0);
  EXPECT_EQ(screen->backButton.x, 240 - testing::kSoftKeySize.width);
  EXPECT_EQ(screen->backButton.y, 320 - testing::kSoftKeySize.height);
}

TEST_F(CustomPictureTest, KeysSelectAndGoBack) {
  RefPtr<GameState> back = MakeRef<GameState>();
  RefPtr<CustomImageScreen> screen = Shown(back);
  screen->OnKeyDown(kSoftRight);
  EXPECT_EQ(screen->selectButton.state, kButtonPressed);
  screen->OnKeyUp(kSoftRight);
  // The list is exact, so it also proves that the key-down only changed the button's look and
  // called nothing.
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"BeginCustomGame"}));
  EXPECT_EQ(controller.Last("BeginCustomGame")->a, u"pics/wide.jpg");
  EXPECT_EQ(controller.Last("BeginCustomGame")->size, (Size{0, 0}));
  EXPECT_EQ(controller.Last("BeginCustomGame")->state, back.get());

  controller.log.clear();
  // The key-up alone starts the action; the pressed look is not a condition for it.
  screen->OnKeyUp(kEnter);  // no key-down first
  EXPECT_EQ(controller.Names(), (std::vector<std::string>{"BeginCustomGame"}));

  controller.log.clear();
  screen->OnKeyDown(kSoftLeft);
  EXPECT_EQ(screen->backButton.state, kButtonPressed);
  screen->OnKeyUp(kSoftLeft);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"ShowSelectPack"}));
  EXPECT_EQ(controller.Last("ShowSelectPack")->state, back.get());
}

TEST_F(CustomPictureTest, APenMovedOffSelectStartsNothing) {
  RefPtr<CustomImageScreen> screen = Shown();
  const Point select = Inside(screen->selectButton);
  screen->OnPenDown(select.x, select.y);
  EXPECT_EQ(screen->selectButton.state, kButtonPressed);
  // Over the preview, away from both buttons: the release must restore the look and drop the
  // press.
  screen->OnPenUp(120, 150);
  EXPECT_EQ(screen->selectButton.state, kButtonNormal);
  EXPECT_TRUE(controller.log.empty());

  const Point back = Inside(screen->backButton);
  screen->OnPenDown(back.x, back.y);
  screen->OnPenUp(back.x, back.y);
  EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ShowSelectPack"}));
}

TEST_F(CustomPictureTest, ACustomGameThatCannotBeginIsAnUnknownError) {
  RefPtr<GameState> back = MakeRef<GameState>();
  RefPtr<CustomImageScreen> screen = Shown(back);
  // Makes BeginCustomGame answer false, which the screen has to turn into a message.
  controller.result = false;
  screen->OnKeyUp(kSoftRight);
  const auto* message = controller.Last("ShowMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->a, u"Warning");
  EXPECT_EQ(message->b, u"Unknown error!");
  // Takes its own reference, because `message` points into the log and is gone once the log is
  // cleared below.
  RefPtr<Action> ok = message->action;
  ASSERT_NE(ok, nullptr);
  // The message screen keeps the action; the custom screen lives on in it.
  screen = nullptr;
  controller.log.clear();
  ok->Invoke(0, 0);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"ShowSelectPack"}));
  EXPECT_EQ(controller.Last("ShowSelectPack")->state, back.get());
}

TEST_F(CustomPictureTest, ASavedPreviewShowsTheSamePictureAgain) {
  RefPtr<GameState> game = MakeRef<GameState>();
  // Marks the record: restoring builds a new GameState, so it is recognised by this field and not
  // by its address.
  game->packId = u"main";
  RefPtr<CustomImageScreen> screen = Shown(game);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(screen->SaveState(saved));
  uint32_t at = 0;
  uint32_t mode = 0;
  std::u16string path;
  ASSERT_TRUE(ReadU32(saved, at, mode));
  ASSERT_TRUE(ReadString(saved, at, path));
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(path, u"pics/wide.jpg");

  RefPtr<CustomImageScreen> restored = New();
  ASSERT_TRUE(restored->Init(nullptr, nullptr, false));
  const int32_t suspends = host.suspend_calls;
  size_t cursor = 0;
  ASSERT_TRUE(restored->LoadState(saved, cursor));
  // The whole record must be consumed, return state included, or whatever is read after it would
  // start at the wrong place.
  EXPECT_EQ(cursor, saved.size());
  EXPECT_EQ(restored->mode, CustomImageScreen::kModeShown);
  ASSERT_NE(restored->preview, nullptr);
  EXPECT_EQ(restored->preview->GetSize(), (Size{200, 150}));
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->packId, u"main");
  // Shown had already opened the chooser once, hence the comparison with the earlier count.
  EXPECT_EQ(host.suspend_calls, suspends);  // no chooser
}

TEST_F(CustomPictureTest, ARestoredChooserOpensAgainAndGoesBackWhenItCannotShow) {
  // Mode 1 with an empty path and no return state: saved while the chooser was open.
  std::vector<uint8_t> browsing;
  AppendU32(browsing, 1);
  AppendString(browsing, u"");
  // Mode 2 naming a picture that was never added to the file system.
  std::vector<uint8_t> gone;
  AppendU32(gone, 2);
  AppendString(gone, u"pics/deleted.jpg");
  struct Case {
    const char* name;
    const std::vector<uint8_t>* saved;
    const char* answer;
    bool shown;
  };
  for (const Case& c : {Case{"chooser, picture chosen", &browsing, "pics/small.jpg", true},
                        Case{"chooser cancelled", &browsing, "cancel", false},
                        Case{"chooser, picture unreadable", &browsing, "pics/nothing.jpg", false},
                        Case{"picture gone", &gone, "cancel", false}}) {
    SCOPED_TRACE(c.name);
    ScopedEnv chooser(shell::kChooserAnswerVariable, c.answer);
    controller.log.clear();
    RefPtr<CustomImageScreen> restored = New();
    ASSERT_TRUE(restored->Init(nullptr, nullptr, false));
    size_t cursor = 0;
    // Unlike Init, which leaves a cancelled chooser to its caller, LoadState must itself ask for
    // the carousel, as the count below checks.
    EXPECT_EQ(restored->LoadState(*c.saved, cursor), c.shown);
    EXPECT_EQ(restored->mode == CustomImageScreen::kModeShown, c.shown);
    // Never a blank screen: what cannot show goes back to the carousel, once.
    EXPECT_EQ(controller.Count("ShowSelectPack"), c.shown ? 0 : 1);
  }
  // A record cut short reads nothing and fails, and shows the carousel
  // rather than a screen with nothing on it.
  for (const std::vector<uint8_t>& cut :
       {std::vector<uint8_t>{2, 0, 0, 0, 9, 0, 0, 0, 'a'}, std::vector<uint8_t>{2, 0}}) {
    // The first record has its mode but a path that ends too early; the second stops halfway
    // through the four-byte mode.
    controller.log.clear();
    RefPtr<CustomImageScreen> restored = New();
    ASSERT_TRUE(restored->Init(nullptr, nullptr, false));
    size_t cursor = 0;
    EXPECT_FALSE(restored->LoadState(cut, cursor));
    EXPECT_EQ(controller.Names(), (std::vector<std::string>{"ShowSelectPack"}));
    EXPECT_EQ(restored->background, nullptr);
  }
}

}  // namespace
}  // namespace qel
