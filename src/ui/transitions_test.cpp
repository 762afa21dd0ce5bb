/*
 * Drives the five screen transitions by hand, calling Step and Draw directly where a controller
 * and host would otherwise do it, and checks their public fields and the pixels they leave. The
 * measured fades read a FakeClock, so a test has to advance it between steps; the value passed to
 * Step counts for their first step alone. The zoom and the melt get by without a clock. Red stands
 * for the old picture and blue for the new screen, so one pixel tells which of the two was drawn.
 */
#include "ui/transitions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/raster_test_support.h"
#include "testing/fake_clock.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::FakeClock;
using testing::MakeRgb;
using testing::RecordingSurface;
using testing::SolidScreen;

constexpr uint16_t kOld = 0xF800;  // the old screen's picture: red
constexpr uint16_t kNew = 0x001F;  // the new screen: blue

// A rate of 256 makes one millisecond cost one alpha unit, so the expected alphas read directly as
// times: 255 - 30 = 225, then 225 - 20 = 205.
TEST(ImageFadeTransition, FirstStepTakesTheGivenTimeThenTheClock) {
  FakeClock clock;
  auto fade = MakeRef<ImageFadeTransition>(MakeRgb(4, 4, kOld), 30, 256);
  EXPECT_EQ(fade->Period(), 30u);
  EXPECT_TRUE(fade->PassInput());

  clock.Advance(500);  // the clock before the first step does not count
  EXPECT_TRUE(fade->Step(30));
  EXPECT_EQ(fade->alpha, 225);

  clock.Advance(20);  // later steps measure: late ticks do not slow the fade
  EXPECT_TRUE(fade->Step(30));
  EXPECT_EQ(fade->alpha, 205);

  // 1000 units are far more than the 205 left; the fade stops at its floor of -1 and Step answers
  // false.
  clock.Advance(1000);
  EXPECT_FALSE(fade->Step(30));
}

TEST(ImageFadeTransition, AGapLongEnoughToWrapA32BitProductStillEndsIt) {
  FakeClock clock;
  auto fade = MakeRef<ImageFadeTransition>(MakeRgb(4, 4, kOld), 30, 300);
  // This step costs (300 x 30) >> 8 = 35 units and stores the tick from which the long gap below
  // is measured.
  EXPECT_TRUE(fade->Step(30));
  // 300 x 14316558 is 2^32 + 104: in 32 bits the fade would lose nothing.
  clock.Advance(14316558);
  // The leftover 104 shifted right by 8 would be a loss of 0, leaving alpha at 220 and the fade
  // running. The 64-bit product gives a loss of 16777216 instead.
  EXPECT_FALSE(fade->Step(30));
  EXPECT_LT(fade->alpha, 0);
}

TEST(ImageFadeTransition, DrawsTheScreenThenThePictureAtItsAlpha) {
  FakeClock clock;
  auto image = MakeRgb(4, 4, kOld);
  auto fade = MakeRef<ImageFadeTransition>(image, 30, 200);
  SolidScreen screen(kNew);
  RecordingSurface surface(Size{4, 4});

  fade->Draw(surface, &screen);
  EXPECT_EQ(screen.draws, 1);
  EXPECT_EQ(surface.At(3, 3), kOld);  // before the first step: the old picture whole

  fade->Step(256);  // 200 units
  // The log still holds the first Draw; without clearing it Ops would list two blits.
  surface.calls.clear();
  fade->Draw(surface, &screen);
  // The screen's own drawing is missing from the log because SolidScreen writes the pixel rows
  // directly instead of calling the surface's operations. Its draw counter shows that it ran.
  ASSERT_EQ(surface.Ops(), "BlitAlpha");
  EXPECT_EQ(surface.calls[0].alpha, 55);
  EXPECT_EQ(surface.calls[0].rect, (Rect{0, 0, 4, 4}));

  fade->Draw(surface, nullptr);  // no current screen: only the picture
  // Still 2 from the earlier draws: a null screen is skipped.
  EXPECT_EQ(screen.draws, 2);
}

TEST(FadeTransition, TheNewScreenComesOutOfBlack) {
  FakeClock clock;
  FadeTransition fade(40, 300);  // the intro's
  EXPECT_EQ(fade.alpha, 255);
  EXPECT_EQ(fade.Period(), 40u);
  EXPECT_TRUE(fade.PassInput());

  SolidScreen screen(kNew);
  RecordingSurface surface(Size{2, 2});
  fade.Draw(surface, &screen);
  EXPECT_EQ(surface.At(0, 0), 0);  // black at first

  EXPECT_TRUE(fade.Step(40));
  // (300 x 40) >> 8 = 46; the fraction of 46.875 is dropped at every step.
  EXPECT_EQ(fade.alpha, 255 - 46);
  int steps = 1;
  do {
    // From the second step on the fade goes by the clock, not by the 40 passed in, so without this
    // advance the loop would not end.
    clock.Advance(40);
    ++steps;
  } while (fade.Step(40));
  EXPECT_EQ(steps, 6);  // 46 units per 40 ms: 209, 163, 117, 71, 25, below 0
  surface.calls.clear();
  fade.Draw(surface, &screen);
  // Alpha is now -1, and a fill at that value must leave the screen's pixels as they are.
  EXPECT_EQ(surface.At(0, 0), kNew);
}

TEST(FadeThroughBlackTransition, DrawTable) {
  struct Case {
    int32_t elapsed;
    bool old_picture;  // else the current screen
    int32_t alpha;
  };
  // The rows sit on both sides of the switch at 256. At 256 itself the formula gives 512 - 256 =
  // 256, which has to be clamped to 255; at 300 it gives 212.
  const Case cases[] = {
      {0, true, 0}, {255, true, 255}, {256, false, 255}, {300, false, 212}, {511, false, 1},
  };
  auto image = MakeRgb(2, 2, kOld);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    auto fade = MakeRef<FadeThroughBlackTransition>(image);
    // Setting the field directly reaches any moment of the fade without stepping, so this test
    // needs no clock.
    fade->elapsed = c.elapsed;
    SolidScreen screen(kNew);
    RecordingSurface surface(Size{2, 2});
    fade->Draw(surface, &screen);
    // In the first half the new screen must not be drawn at all, not merely be covered.
    EXPECT_EQ(screen.draws, c.old_picture ? 0 : 1);
    ASSERT_FALSE(surface.calls.empty());
    EXPECT_EQ(surface.calls.back().op, "FillRectAlpha");
    EXPECT_EQ(surface.calls.back().colour, 0u);
    EXPECT_EQ(surface.calls.back().alpha, c.alpha);
    if (c.old_picture) {
      EXPECT_EQ(surface.calls.front().src, image.get());
    }
  }
}

TEST(FadeThroughBlackTransition, RunsFor512MillisecondsOfMeasuredTime) {
  FakeClock clock;
  auto fade = MakeRef<FadeThroughBlackTransition>(MakeRgb(2, 2, kOld));
  EXPECT_EQ(fade->Period(), 50u);
  EXPECT_TRUE(fade->PassInput());
  int steps = 0;
  // The first step counts the 50 passed in and the later ones the clock. The tenth brings elapsed
  // to 500; the eleventh would make 550, is capped at 512 and ends the loop uncounted.
  while (fade->Step(50)) {
    ++steps;
    clock.Advance(50);
  }
  EXPECT_EQ(steps, 10);  // 500 ms still runs; the step that reaches 512 ends it
}

TEST(ZoomTransition, ProgressionFromStartToEnd) {
  auto background = MakeRgb(400, 400, kNew);
  auto image = MakeRgb(200, 200, kOld);  // the end rectangle's size
  auto zoom = MakeRef<ZoomTransition>(background, image, 0x000000, Rect{100, 100, 300, 300},
                                      Rect{0, 0, 100, 100});
  EXPECT_FALSE(zoom->PassInput());
  EXPECT_EQ(zoom->Period(), 50u);

  EXPECT_TRUE(zoom->Step(256));  // progress 128: half-way
  EXPECT_EQ(zoom->progress, 128);
  // Left is (100 x 128 + 127) >> 8 = 50, and right is 100 + ((200 x 128 + 127) >> 8) = 200. The
  // size of 150 x 150 fits in the room made for the 200 x 200 image.
  EXPECT_EQ(zoom->currentRect, (Rect{50, 50, 200, 200}));
  EXPECT_EQ(zoom->work->GetSize(), (Size{150, 150}));
  EXPECT_EQ(testing::At(*zoom->work, 149, 149), kOld);

  RecordingSurface surface(Size{400, 400});
  zoom->Draw(surface, nullptr);
  // The order matters: the darkening lies over the background but under the picture, so the
  // picture keeps its full colour.
  ASSERT_EQ(surface.Ops(), "Blit FillRectAlpha Blit");
  EXPECT_EQ(surface.calls[0].src, background.get());
  EXPECT_EQ(surface.calls[1].alpha, 128);
  EXPECT_EQ(surface.calls[2].at, (Point{50, 50}));
  // One pixel outside the current rectangle shows the darkened background, which pins down the
  // picture's top left corner.
  EXPECT_NE(surface.At(49, 49), kOld);
  EXPECT_EQ(surface.At(50, 50), kOld);

  // With the controller's 50 ms steps: 25 each, ten more steps to 378 > 255.
  auto fresh = MakeRef<ZoomTransition>(background, image, 0, Rect{100, 100, 300, 300},
                                       Rect{0, 0, 100, 100});
  int steps = 0;
  while (fresh->Step(50)) ++steps;
  // Ten steps reach 250; the eleventh makes 275 and returns false before it recalculates the
  // rectangle.
  EXPECT_EQ(steps, 10);
  // For the left edge (100 x 250 + 127) >> 8 = 98, for the right 100 + ((200 x 250 + 127) >> 8) =
  // 295. The zoom therefore ends just short of the end rectangle.
  EXPECT_EQ(fresh->currentRect, (Rect{98, 98, 295, 295}));  // the last drawn, at 250
}

TEST(ZoomTransition, BeforeTheFirstStepOnlyTheBackgroundShows) {
  auto zoom = MakeRef<ZoomTransition>(MakeRgb(8, 8, kNew), MakeRgb(4, 4, kOld), 0,
                                      Rect{2, 2, 6, 6}, Rect{0, 0, 8, 8});
  RecordingSurface surface(Size{8, 8});
  // The start rectangle covers the whole surface, so a picture drawn too early would show
  // everywhere. The work bitmap is still empty and the darkening has alpha 0.
  zoom->Draw(surface, nullptr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(surface.At(x, y), kNew);
}

TEST(ZoomTransition, AStartLargerThanTheEndShrinksThePicture) {
  auto image = MakeRgb(10, 10, kOld);
  auto zoom = MakeRef<ZoomTransition>(MakeRgb(64, 64, kNew), image, 0, Rect{20, 20, 30, 30},
                                      Rect{0, 0, 64, 64});
  EXPECT_TRUE(zoom->Step(2));  // progress 1: almost the start size
  // The room made at the start is the image's 10 x 10, so this size exercises the path that
  // replaces the work bitmap with a bigger one.
  EXPECT_EQ(zoom->work->GetSize(), (Size{64, 64}));
  EXPECT_EQ(testing::At(*zoom->work, 63, 63), kOld);
  RecordingSurface surface(Size{64, 64});
  zoom->Draw(surface, nullptr);
  EXPECT_EQ(surface.At(63, 63), kOld);
}

TEST(MeltTransition, WipesEveryColumnToTheBottom) {
  // The drops come from std::rand; a fixed seed makes a run repeatable.
  std::srand(12345);
  const int32_t w = 40, h = 320;
  auto melt = MakeRef<MeltTransition>(MakeRgb(w, h, kOld));
  EXPECT_EQ(melt->Period(), 30u);
  EXPECT_TRUE(melt->PassInput());

  int steps = 0;
  int first_done = -1;  // the step at which some column first reached the bottom
  bool running = true;
  // The limit of 100 turns a melt that never ends into a failed check instead of a hanging test.
  while (running && steps < 100) {
    running = melt->Step(30);
    ++steps;
    if (first_done < 0) {
      for (int32_t b : melt->meltBottom)
        if (b == h - 1) first_done = steps;
    }
  }
  EXPECT_FALSE(running);
  // A column dropping 11 rows every time needs 30 steps to pass row 319, one dropping 10 needs 32;
  // the bounds leave one step to spare on either side.
  EXPECT_GE(steps, 29);
  EXPECT_LE(steps, 33);
  EXPECT_LT(first_done, steps);  // columns finish at different steps
  for (int32_t b : melt->meltBottom) EXPECT_EQ(b, h - 1);
  // Everything above the last ramp is gone.
  for (int32_t i = 0; i < w; ++i) {
    for (int32_t y = 0; y < melt->meltTop[i]; ++y) ASSERT_EQ(melt->mask->Row(y)[i], 0);
  }
}

TEST(MeltTransition, TheEdgeRampsUpOverTheDrop) {
  std::srand(7);
  // Two steps reach row 22 at most, so with 100 rows the clamp at the bottom cannot shorten a
  // drop.
  const int32_t w = 16, h = 100;
  auto melt = MakeRef<MeltTransition>(MakeRgb(w, h, kOld));
  EXPECT_TRUE(melt->Step(30));
  EXPECT_TRUE(melt->Step(30));
  for (int32_t i = 0; i < w; ++i) {
    SCOPED_TRACE(i);
    // After the second step the top is where the first step's ramp ended, so the rows above it
    // were ramped once and then cleared.
    const int32_t top = melt->meltTop[i];
    const int32_t bottom = melt->meltBottom[i];
    const int32_t drop = bottom - top;
    ASSERT_TRUE(drop == 10 || drop == 11);
    for (int32_t y = 0; y < top; ++y) ASSERT_EQ(melt->mask->Row(y)[i], 0);
    // Rising from nearly transparent to nearly opaque.
    EXPECT_LT(melt->mask->Row(top)[i], 40);
    // The ramp aims at 255 one row past its end. With a drop of 10 it rises by about 23 a row,
    // from about 23 to about 232.
    EXPECT_GT(melt->mask->Row(bottom - 1)[i], 200);
    for (int32_t y = top + 1; y < bottom; ++y)
      ASSERT_GT(melt->mask->Row(y)[i], melt->mask->Row(y - 1)[i]);
    for (int32_t y = bottom; y < h; ++y) ASSERT_EQ(melt->mask->Row(y)[i], 255);
  }

  // Melted rows show the new screen, untouched rows the old picture.
  SolidScreen screen(kNew);
  RecordingSurface surface(Size{w, h});
  melt->Draw(surface, &screen);
  EXPECT_EQ(surface.At(0, 0), kNew);
  EXPECT_EQ(surface.At(0, h - 1), kOld);
}

TEST(MeltTransition, EmptyPicturesEndAtOnce) {
  // With no columns, zero finished out of zero ends the melt.
  EXPECT_FALSE(MakeRef<MeltTransition>(MakeRgb(0, 10, kOld))->Step(30));
  // Without an image no mask is made, and Step answers false before it touches the column vectors.
  EXPECT_FALSE(MakeRef<MeltTransition>(nullptr)->Step(30));
  // No rows: every column is at the bottom from the start.
  EXPECT_FALSE(MakeRef<MeltTransition>(MakeRgb(5, 0, kOld))->Step(30));
}

}  // namespace
}  // namespace qel
