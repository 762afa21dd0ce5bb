/*
 * Drives the pack-completed screen against a fake host, controller and text renderer, with its
 * pictures encoded into an in-memory file system. The fixture wires these into the controller
 * before a screen is made, because the screen's constructor already loads and renders. Tests then
 * call the screen's handlers directly and judge it by its public fields, the fake controller's
 * call list, the host's invalidation count and a surface that logs blits. Making a screen can
 * leave entries in the call list, so tests that compare the whole list clear it first.
 */
#include "game/congratulation_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/fake_text_renderer.h"
#include "testing/image_fixtures.h"
#include "ui/transitions.h"

namespace qel {
namespace {

using testing::FakeController;
using testing::FakeHost;
using testing::FakeTextRenderer;
using testing::MemoryFileSystem;

using testing::BlitLog;
using testing::Blitted;

// Remembers the help topic asked for.
class Controller : public FakeController {
 public:
  // A null topic is recorded as "(none)", which keeps it apart from an empty one. The state is
  // tested for null before it is moved into the base call. The base must still run, since the
  // tests look for "ShowHelp" in its call list.
  bool ShowHelp(const char16_t* topic, RefPtr<GameState> return_state) override {
    help_topic = topic ? topic : u"(none)";
    help_had_state = return_state != nullptr;
    return FakeController::ShowHelp(topic, std::move(return_state));
  }
  std::u16string help_topic;
  bool help_had_state = false;
};

// One tab-separated table with a single column for 240x320, the size it is loaded for. The two
// keys fix the numbers checked below: the title's top at 40 and a soft key bar 26 high, so the
// keys start at 320 - 26 = 294.
LayoutTable MakeLayout() {
  LayoutTable table;
  const std::string text =
      "type\tkey\t240x320\r\n"
      "int\tegm_text\t40\r\n"
      "int\tstd_btn_height\t26\r\n";
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error;
  EXPECT_TRUE(table.Load(stream.get(), Size{240, 320}, error));
  return table;
}

// The time is in milliseconds; SummaryText turns it into hours, minutes and seconds.
PackSummary Summary(std::u16string name, uint32_t pictures, uint32_t pieces, uint32_t time_ms) {
  PackSummary s;
  s.packName = std::move(name);
  s.pictureCount = pictures;
  s.totalPieces = pieces;
  s.totalTimeMs = time_ms;
  return s;
}

class CongratulationScreenTest : public ::testing::Test {
 protected:
  // The key pictures differ in width, so the right one must land at 240 - 60 = 180. Both are 30
  // high, more than the bar's 26, which shows that the layout and not the picture decides where
  // the keys sit.
  void SetUp() override {
    files->Add(u"Menu/congratulation.jpg", testing::EncodeJpeg(240, 320, testing::Rgb{0, 0, 96}));
    files->Add(u"Menu/left.jpg", testing::EncodeJpeg(80, 30, testing::Rgb{0, 128, 0}));
    files->Add(u"Menu/right.jpg", testing::EncodeJpeg(60, 30, testing::Rgb{128, 0, 0}));
    controller.resource_file_system = files;
    controller.font_factory = fonts.get();
    controller.layout = MakeLayout();
  }
  // The translator is one instance for the whole process; a language loaded by one test would
  // otherwise change the texts in the next.
  void TearDown() override { Translator::Instance().Clear(); }

  // The files must be in their final state before this call, because the constructor loads them.
  // The time is 1800000 ms, shown as 0:30:00.
  RefPtr<CongratulationScreen> Make() {
    auto screen = MakeRef<CongratulationScreen>(&host, &controller);
    screen->BuildSummary(Summary(u"Castles", 3, 144, 3 * 600000));
    return screen;
  }

  FakeHost host{Size{240, 320}};
  Controller controller;
  FakeTextRenderer renderer;
  // Built from the renderer's address, so the renderer has to be declared above it: it is then
  // constructed earlier and destroyed later.
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<MemoryFileSystem> files = MakeRef<MemoryFileSystem>();
};

// Worked values: 3723999 ms is 3723 whole seconds, or 1:02:03, and the last 999 ms are dropped.
// The largest 32-bit time is 4294967 seconds: 1193 hours take 4294800, and the remaining 167
// seconds are 2:47. A pack name holding "%s%d" must come out unchanged, so it may only be an
// argument and never part of a format.
TEST_F(CongratulationScreenTest, SummaryTextHasFourLines) {
  struct Case {
    PackSummary summary;
    std::u16string text;
  } cases[] = {
      // Three pictures of ten minutes each.
      {Summary(u"Castles", 3, 144, 3 * 600000),
       u"Pack: Castles\nPictures: 3\nTotal pieces: 144\nTotal time: 0:30:00"},
      {Summary(u"", 0, 0, 0), u"Pack: \nPictures: 0\nTotal pieces: 0\nTotal time: 0:00:00"},
      // Milliseconds are cut off; the hours are not limited.
      {Summary(u"Sea", 12, 600, 3723999),
       u"Pack: Sea\nPictures: 12\nTotal pieces: 600\nTotal time: 1:02:03"},
      {Summary(u"%s%d", 1, 2, 0xFFFFFFFFu),
       u"Pack: %s%d\nPictures: 1\nTotal pieces: 2\nTotal time: 1193:02:47"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CongratulationScreen::SummaryText(c.summary), c.text);
  }
}

// Each line falls back by itself. The pack line keeps its %s and is translated; the pictures line
// has %s where a number is passed, and the time line has lost one conversion, so using either
// would mismatch the arguments. The pieces line has no translation.
TEST_F(CongratulationScreenTest, TranslationsWithOtherConversionsFallBackToEnglish) {
  const std::string language =
      "Pack: %s|Paket: %s\r\n"
      "Pictures: %d|Bilder: %s\r\n"
      "Total time: %d:%02d:%02d|Gesamtzeit: %d:%02d\r\n";
  ASSERT_TRUE(Translator::LoadLanguageBytes(reinterpret_cast<const uint8_t*>(language.data()),
                                            language.size()));
  EXPECT_EQ(CongratulationScreen::SummaryText(Summary(u"Castles", 3, 144, 1800000)),
            u"Paket: Castles\nPictures: 3\nTotal pieces: 144\nTotal time: 0:30:00");
}

TEST_F(CongratulationScreenTest, SoftKeysSitOnTheLayoutsBarHeight) {
  auto screen = Make();
  EXPECT_EQ((Point{screen->aboutButton.x, screen->aboutButton.y}), (Point{0, 320 - 26}));
  EXPECT_EQ((Point{screen->menuButton.x, screen->menuButton.y}), (Point{180, 320 - 26}));
  std::vector<std::u16string> texts;
  // Collects what the renderer has drawn so far; captions and title are rendered while the screen
  // is made, so no Draw is needed.
  for (const auto& d : renderer.draws()) texts.push_back(d.text);
  for (const char16_t* caption : {u"About", u"Menu", u"Congratulations!"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), caption), texts.end()) << "caption";
  }
  ASSERT_NE(screen->title.image, nullptr);
  ASSERT_NE(screen->titleShadow, nullptr);
  EXPECT_EQ(screen->titleShadow->GetSize(), screen->title.image->GetSize());
  EXPECT_EQ(testing::At(*screen->titleShadow, 0, 0), 0);
  ASSERT_NE(screen->summaryImage.image, nullptr);
  EXPECT_EQ(screen->summaryImage.image->Width(), 240);
}

TEST_F(CongratulationScreenTest, TitleShadowTitleThenSummaryBelowIt) {
  auto screen = Make();
  BlitLog surface(Size{240, 320});
  screen->Draw(surface);
  const int32_t th = screen->title.image->Height();
  // Same centring as the screen: half of the width left over, rounded down.
  const int32_t x = (240 - screen->title.image->Width()) >> 1;
  std::vector<const Blitted*> masked;
  for (const auto& call : surface.calls) {
    if (call.op == "BlitMasked") masked.push_back(&call);
  }
  // A lower bound only: masked blits after the first three are allowed, but the order of these
  // three is fixed. The shadow goes first, two pixels lower, so that the title covers it. The
  // summary starts one and a half title heights below the title's top; a title 20 high would put
  // it at 40 + 20 + 10 = 70.
  ASSERT_GE(masked.size(), 3u);
  EXPECT_EQ(masked[0]->src, screen->titleShadow.get());
  EXPECT_EQ(masked[0]->at, (Point{x, 42}));
  EXPECT_EQ(masked[1]->src, screen->title.image.get());
  EXPECT_EQ(masked[1]->at, (Point{x, 40}));
  EXPECT_EQ(masked[2]->src, screen->summaryImage.image.get());
  EXPECT_EQ(masked[2]->at, (Point{0, 40 + th + (th >> 1)}));
}

TEST_F(CongratulationScreenTest, KeyUpLeftOpensAboutAndAnyOtherKeyTheMainMenu) {
  struct Case {
    int32_t key;
    const char* call;
  } cases[] = {{112, "ShowHelp"}, {113, "ShowMainMenu"}, {13, "ShowMainMenu"},
               {38, "ShowMainMenu"}, {32, "ShowMainMenu"}};
  // A fresh screen for each key, but one controller throughout. The topic checked after the loop
  // is still that of the first case, as the later keys do not ask for help.
  for (const Case& c : cases) {
    auto screen = Make();
    controller.calls.clear();
    screen->OnKeyUp(c.key);
    EXPECT_EQ(controller.calls, (std::vector<std::string>{c.call})) << c.key;
  }
  EXPECT_EQ(controller.help_topic, u"40");
  EXPECT_FALSE(controller.help_had_state);
}

// Pressing a soft key only changes its look and repaints once; the action waits for the release.
// Key 40 belongs to neither soft key, so the count stays at 2.
TEST_F(CongratulationScreenTest, KeyDownShowsTheSoftKeyPressed) {
  auto screen = Make();
  controller.calls.clear();
  screen->OnKeyDown(112);
  EXPECT_EQ(screen->aboutButton.state, kButtonPressed);
  EXPECT_EQ(screen->menuButton.state, kButtonNormal);
  screen->OnKeyDown(113);
  EXPECT_EQ(screen->menuButton.state, kButtonPressed);
  EXPECT_EQ(host.invalidate_all_count, 2);
  screen->OnKeyDown(40);
  EXPECT_EQ(host.invalidate_all_count, 2);
  EXPECT_TRUE(controller.calls.empty());
}

TEST_F(CongratulationScreenTest, PenRunsAButtonOnlyWhenReleasedOverIt) {
  auto screen = Make();
  controller.calls.clear();
  // About pressed, released outside: back to normal, nothing runs.
  screen->OnPenDown(10, 300);
  EXPECT_EQ(screen->aboutButton.state, kButtonPressed);
  screen->OnPenUp(120, 150);
  EXPECT_EQ(screen->aboutButton.state, kButtonNormal);
  EXPECT_EQ(screen->pressedButton, nullptr);
  // About pressed, released over Menu: nothing runs either.
  screen->OnPenDown(10, 300);
  screen->OnPenUp(200, 300);
  EXPECT_TRUE(controller.calls.empty());
  // Two presses and two releases so far, each repainting once, even where the release ran nothing.
  EXPECT_EQ(host.invalidate_all_count, 4);
  // A press beside the buttons does nothing.
  screen->OnPenDown(120, 300);
  screen->OnPenUp(120, 300);
  EXPECT_TRUE(controller.calls.empty());

  screen->OnPenDown(200, 300);
  // Press and release need not meet at the same point, only over the same button; y 319 is the
  // bottom row of the screen.
  screen->OnPenUp(230, 319);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"ShowMainMenu"}));
  screen->OnPenDown(5, 295);
  screen->OnPenUp(5, 295);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"ShowMainMenu", "ShowHelp"}));
  EXPECT_EQ(controller.help_topic, u"40");
}

TEST_F(CongratulationScreenTest, SavedStateRoundTripsAndShortRecordsKeepWhatTheyHave) {
  auto screen = Make();
  std::vector<uint8_t> saved = {0xAA};  // whatever the blob held before
  EXPECT_TRUE(screen->SaveState(saved));

  auto restored = MakeRef<CongratulationScreen>(&host, &controller);
  // Starts behind the byte that was already there: SaveState must append to the blob and leave its
  // earlier content alone.
  size_t cursor = 1;
  EXPECT_TRUE(restored->LoadState(saved, cursor));
  EXPECT_EQ(cursor, saved.size());
  EXPECT_EQ(restored->summary.packName, u"Castles");
  EXPECT_EQ(restored->summary.pictureCount, 3u);
  EXPECT_EQ(restored->summary.totalPieces, 144u);
  EXPECT_EQ(restored->summary.totalTimeMs, 1800000u);
  EXPECT_NE(restored->summaryImage.image, nullptr);

  // Only the name and the picture count: the rest stays zero.
  std::vector<uint8_t> short_blob;
  AppendString(short_blob, u"Sea");
  AppendU32(short_blob, 7);
  AppendU32(short_blob, 0);  // nothing else; cut in the middle of the next field
  short_blob.resize(short_blob.size() - 2);
  auto partial = MakeRef<CongratulationScreen>(&host, &controller);
  // Old values are planted so that the zeros below prove that LoadState clears the fields it
  // cannot read.
  partial->summary = Summary(u"old", 9, 9, 9);
  cursor = 0;
  EXPECT_TRUE(partial->LoadState(short_blob, cursor));
  EXPECT_EQ(partial->summary.packName, u"Sea");
  EXPECT_EQ(partial->summary.pictureCount, 7u);
  EXPECT_EQ(partial->summary.totalPieces, 0u);
  EXPECT_EQ(partial->summary.totalTimeMs, 0u);
  EXPECT_LE(cursor, short_blob.size());

  // A name longer than the blob: nothing else can be read, the screen still comes up.
  std::vector<uint8_t> damaged;
  // Taken as the name's length, 1000 characters, with only four bytes following.
  AppendU32(damaged, 1000);
  AppendU32(damaged, 5);
  auto broken = MakeRef<CongratulationScreen>(&host, &controller);
  cursor = 0;
  EXPECT_TRUE(broken->LoadState(damaged, cursor));
  EXPECT_EQ(broken->summary.packName, u"");
  // The reader stepped past the count: the next field is read behind it.
  EXPECT_EQ(broken->summary.pictureCount, 5u);
  EXPECT_EQ(broken->summary.totalPieces, 0u);
  EXPECT_LE(cursor, damaged.size());
  EXPECT_NE(broken->summaryImage.image, nullptr);
}

TEST_F(CongratulationScreenTest, LeavesWithAMeltOfItsContent) {
  auto screen = Make();
  // Drawn before the transition is made, because that draws into the background and a later Draw
  // would start from the changed picture.
  BlitLog expected(Size{240, 320});
  screen->Draw(expected);
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  auto* melt = dynamic_cast<MeltTransition*>(out.get());
  ASSERT_NE(melt, nullptr);
  EXPECT_EQ(melt->Period(), 30u);
  // The background itself melts, with the title and the summary drawn in.
  ASSERT_EQ(melt->image, screen->background);
  for (int32_t y = 0; y < 320; ++y) {
    for (int32_t x = 0; x < 240; ++x) {
      // Asserts rather than expects, so the first wrong pixel ends the test instead of reporting
      // up to 76800 of them.
      ASSERT_EQ(testing::At(*melt->image, x, y), expected.At(x, y)) << x << "," << y;
    }
  }
}

TEST_F(CongratulationScreenTest, WithoutItsBackgroundTheScreenStillWorks) {
  // Removed before Make, since the constructor is what loads it.
  files->Delete(u"Menu/congratulation.jpg");
  auto screen = Make();
  EXPECT_EQ(screen->background, nullptr);
  ASSERT_NE(screen->summaryImage.image, nullptr);
  EXPECT_EQ(screen->summaryImage.image->Width(), 240);  // the screen's width
  BlitLog surface(Size{240, 320});
  screen->Draw(surface);
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  EXPECT_EQ(out, nullptr);  // a cut
  screen->OnKeyUp(113);
  EXPECT_EQ(controller.calls.back(), "ShowMainMenu");
}

}  // namespace
}  // namespace qel
