/*
 * Drives the intro with a fake clock and host, so each fade level can be stated to the
 * millisecond. The first tests put a red picture over a blue window copy and follow the fade by
 * the colour drawn and the intro's own fields; leaving shows as a RestoreState call recorded by
 * the fake controller. The last tests run the real controller's choice of picture and recognise
 * the one loaded by its shade of grey.
 */
#include "game/intro_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/controller_test_support.h"
#include "game/game_controller.h"
#include "storage/archive_set.h"
#include "storage/test_streams.h"
#include "testing/fake_clock.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"
#include "ui/transitions.h"

namespace qel {
namespace {

// In RGB565 red fills the top five bits and blue the low five, so a mix of the two can be split
// into its shares.
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kBlue = 0x001F;

RefPtr<Bitmap> Filled(Size size, uint16_t colour) {
  RefPtr<Bitmap> bitmap = MakeRef<Bitmap>(size, PixelFormat::kRgb565);
  for (int32_t y = 0; y < size.height; ++y) std::fill_n(bitmap->Row565(y), size.width, colour);
  return bitmap;
}

uint16_t Centre(const RefPtr<Bitmap>& frame) {
  return frame->Row565(frame->Height() / 2)[frame->Width() / 2];
}

int Restores(const testing::FakeController& controller) {
  return static_cast<int>(std::count(controller.calls.begin(), controller.calls.end(), "RestoreState"));
}

struct IntroWorld {
  explicit IntroWorld(RefPtr<Bitmap> capture) {
    // Set before the intro is made, because its constructor takes the copy.
    host.text_renderer().set_capture(std::move(capture));
    intro = MakeRef<IntroScreen>(&host, &controller, Filled({240, 320}, kRed));
    host.SetScreen(intro);
    intro->Activate(true);
  }
  // Lets `ms` pass and answers whether the intro has handed over by then.
  bool LeftAfter(uint32_t ms) {
    // Times add up over calls: ms counts from where the call before ended.
    host.RunTimers(clock, ms);
    return Restores(controller) > 0;
  }

  testing::FakeClock clock;
  testing::FakeHost host;  // 240 x 320
  testing::FakeController controller;
  RefPtr<IntroScreen> intro;
};

TEST(IntroScreenTest, FadesInHoldsAndFadesOut) {
  IntroWorld w(Filled({240, 320}, kBlue));
  ASSERT_TRUE(w.intro->snapshot);
  EXPECT_EQ(Centre(w.host.DrawFrame()), kBlue) << "it starts from what the window showed";

  // Eight ticks of 30 ms raise the level by one per ms, to 240 of 255.
  EXPECT_FALSE(w.LeftAfter(240));
  EXPECT_EQ(w.intro->fadeIn, 240);
  const uint16_t mixed = Centre(w.host.DrawFrame());
  EXPECT_GT(mixed >> 11, 25) << "mostly the picture by now";
  EXPECT_NE(mixed & 0x1F, 0) << "with some of the window left";

  // The ninth tick would reach 270 and is capped at 255; it also drops the snapshot and starts the
  // 1700 ms hold.
  EXPECT_FALSE(w.LeftAfter(30));  // 270 ms: faded in, the hold begins
  EXPECT_EQ(w.intro->fadeIn, 255);
  EXPECT_FALSE(w.intro->snapshot);
  EXPECT_EQ(Centre(w.host.DrawFrame()), kRed);

  EXPECT_FALSE(w.LeftAfter(1699));
  EXPECT_EQ(w.intro->fadeOut, 255);
  EXPECT_FALSE(w.LeftAfter(1));  // the hold ends: darkening by a level per 2 ms
  EXPECT_EQ(w.intro->fadeOut, 254);
  // Ten ticks of 25 ms: 25 / 2 rounds down to 12 levels each, and 254 - 120 is 134.
  EXPECT_FALSE(w.LeftAfter(250));
  EXPECT_EQ(w.intro->fadeOut, 134);
  // Eleven ticks take 134 down to 2; the twelfth would pass below zero and stops at 1.
  EXPECT_FALSE(w.LeftAfter(300));  // levels 1 and then 0, both drawn black
  EXPECT_EQ(w.intro->fadeOut, 1);
  EXPECT_EQ(Centre(w.host.DrawFrame()), 0);
  EXPECT_FALSE(w.LeftAfter(25));
  EXPECT_EQ(w.intro->fadeOut, 0);
  EXPECT_FALSE(w.LeftAfter(24));
  EXPECT_TRUE(w.LeftAfter(1)) << "the tick after level 0 hands over";
  EXPECT_EQ(Restores(w.controller), 1);
  EXPECT_FALSE(w.intro->timer);
  EXPECT_TRUE(w.host.RunningTimers().empty());
}

TEST(IntroScreenTest, SnapshotOfAnotherShapeIsDroppedOneOfTheSameShapeStretched) {
  // The constructor compares cross products: 320 x 320 and 240 x 240 differ, so no copy is kept.
  IntroWorld other(Filled({320, 240}, kBlue));
  EXPECT_FALSE(other.intro->snapshot);
  EXPECT_EQ(other.intro->fadeIn, 255) << "no fade-in: the picture shows at once";
  EXPECT_EQ(Centre(other.host.DrawFrame()), kRed);
  EXPECT_FALSE(other.LeftAfter(1699));
  EXPECT_FALSE(other.LeftAfter(1));
  EXPECT_LT(other.intro->fadeOut, 255) << "the hold starts at activation";

  // 120 x 320 and 160 x 240 are both 38400, so the shape is the same and the copy is stretched.
  IntroWorld smaller(Filled({120, 160}, kBlue));
  ASSERT_TRUE(smaller.intro->snapshot);
  EXPECT_EQ(smaller.intro->snapshot->GetSize(), (Size{240, 320}));
  EXPECT_EQ(Centre(smaller.host.DrawFrame()), kBlue);

  IntroWorld none(nullptr);
  EXPECT_EQ(none.intro->fadeIn, 255);
}

TEST(IntroScreenTest, ReleasingAKeyOrTheStylusLeavesAtOnce) {
  // Without a capture the hold starts at once, so after 500 ms the intro is still in it.
  IntroWorld key(nullptr);
  key.host.RunTimers(key.clock, 500);
  key.intro->OnKeyDown(13);
  EXPECT_EQ(Restores(key.controller), 0) << "a key going down does nothing";
  key.intro->OnKeyUp(13);
  EXPECT_EQ(Restores(key.controller), 1);
  EXPECT_FALSE(key.intro->timer);
  key.host.RunTimers(key.clock, 5000);
  EXPECT_EQ(Restores(key.controller), 1) << "no timer is left to hand over twice";

  // With a capture and no time passed, the intro is at the very start of its fade-in, and leaving
  // must work there too.
  IntroWorld pen(Filled({240, 320}, kBlue));
  pen.intro->OnPenDown(5, 5);
  EXPECT_EQ(Restores(pen.controller), 0);
  pen.intro->OnPenUp(5, 5);
  EXPECT_EQ(Restores(pen.controller), 1);
}

TEST(IntroScreenTest, TheNextScreenComesOutOfBlack) {
  IntroWorld w(nullptr);
  RefPtr<Transition> out;
  w.intro->MakeExitTransition(out, nullptr);
  auto* fade = dynamic_cast<FadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->alpha, 255);
  EXPECT_EQ(fade->Period(), 40u);
  EXPECT_EQ(fade->rate, 300u);
}

// ---- The controller's choice of the picture ----------------------------------------

struct RunIntroWorld {
  explicit RunIntroWorld(const std::string& repository) : screens(log), controller(&screens) {
    controller.host = &host;
    auto files = MakeRef<testing::MemoryFileSystem>();
    // Far enough apart to be told from each other after JPEG coding and in six bits of green,
    // where they become about 10, 30, 50 and 62.
    const uint8_t shades[] = {40, 120, 200, 250};
    for (int i = 0; i < 4; ++i) {
      files->Add(u"Intro/" + std::u16string(1, char16_t(u'a' + i)) + u".jpg",
                 testing::EncodeJpeg(24, 32, testing::Rgb{shades[i], shades[i], shades[i]}));
    }
    controller.resourceFileSystem = MakeRef<ArchiveSet>();
    controller.resourceFileSystem->Add(files);
    auto stream = MakeRef<testing::MemoryStream>(repository);
    std::u16string error;
    EXPECT_TRUE(controller.layout.Load(stream.get(), Size{240, 320}, error));
  }
  // The grey level of the picture the intro was made with.
  int Shade() const { return (screens.introPicture->Row565(0)[0] >> 5) & 0x3F; }

  testing::FakeClock clock;
  testing::FakeHost host;
  testing::Log log;
  testing::FakeScreens screens;
  GameController controller;
};

TEST(RunIntroTest, PicturesInTurnUpToTheFirstEmptyName) {
  RunIntroWorld w(
      "type\tkey\t240x320\r\n"
      "string\tintro1\tIntro/a.jpg\r\n"
      "string\tintro2\tIntro/b.jpg\r\n"
      "string\tintro4\tIntro/d.jpg\r\n");
  // "intro3" is missing, so two names count and "intro4" takes no part. The remainder 1 counts
  // from zero and means "intro2".
  w.controller.gameState.introCounter = 7;
  w.controller.gameState.screenId = 5;
  w.controller.saveBlocked = false;
  ASSERT_TRUE(w.controller.RunIntro());
  EXPECT_EQ(w.controller.gameState.introCounter, 8u);
  EXPECT_NEAR(w.Shade(), 120 >> 2, 1) << "7 mod 2: the second picture";
  EXPECT_EQ(w.controller.currentScreen, w.screens.made["intro"]);
  EXPECT_EQ(w.controller.gameState.screenId, 5u) << "the saved screen survives the intro";
  EXPECT_TRUE(w.controller.saveBlocked);
  // The counter is now 8, and 8 mod 2 is 0: back to "intro1".
  ASSERT_TRUE(w.controller.RunIntro());
  EXPECT_NEAR(w.Shade(), 40 >> 2, 1);
}

TEST(RunIntroTest, NoFirstNameOrNoPictureIsNoIntro) {
  RunIntroWorld without_first(
      "type\tkey\t240x320\r\n"
      "string\tintro2\tIntro/b.jpg\r\n");
  // With the first name empty the count is 0 and nothing starts, although "intro2" names a picture
  // that exists.
  EXPECT_FALSE(without_first.controller.RunIntro());
  EXPECT_EQ(without_first.controller.currentScreen, nullptr);

  RunIntroWorld missing(
      "type\tkey\t240x320\r\n"
      "string\tintro1\tIntro/none.jpg\r\n");
  // The name counts, but its picture cannot be loaded. The counter is raised before the load, so
  // the attempt still uses up a turn.
  EXPECT_FALSE(missing.controller.RunIntro());
}

}  // namespace
}  // namespace qel
