#include "game/completion_transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/raster_test_support.h"
#include "gfx/surface.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

using testing::FakeClock;
using testing::FakeHost;
using testing::MakeRgb;

constexpr uint16_t kHole = DissolveMask::kHole;
constexpr uint16_t kMarked = DissolveMask::kMarked;

// The coming screen: counts how the effect prepares it and paints one colour.
class ComingScreen : public Screen {
 public:
  void Draw(Surface& surface) override { surface.FillRect(0x00FF00, nullptr); }
  void PrepareStep() override {
    ++steps;
    order += 's';
  }
  void PrepareFinish() override {
    ++finishes;
    order += 'F';
  }
  int32_t steps = 0;
  int32_t finishes = 0;
  std::string order;
};

// Pixel values that are never a hole colour, different at every pixel.
uint16_t Shade(int32_t x, int32_t y) { return static_cast<uint16_t>(((x * 7 + y * 13) & 0x3FF) << 1); }

class CompletionTransitionTest : public ::testing::Test {
 protected:
  RefPtr<CompletionTransition> Make(RefPtr<Bitmap> board, RefPtr<Bitmap> clean, RefPtr<Bitmap> cells,
                                    Point origin = {0, 0}) {
    return MakeRef<CompletionTransition>(next, &host, std::move(board), std::move(clean),
                                         std::move(cells), origin, host.GetRenderSize());
  }

  // Steps until the phase changes; the number of steps taken.
  static int32_t StepsInPhase(CompletionTransition& t) {
    const uint32_t phase = t.phase;
    int32_t steps = 0;
    while (t.phase == phase && steps < 10000) {
      EXPECT_TRUE(t.Step(70));
      ++steps;
    }
    return steps;
  }

  FakeClock clock;
  FakeHost host{Size{240, 320}};
  RefPtr<ComingScreen> next = MakeRef<ComingScreen>();
};

TEST_F(CompletionTransitionTest, ZoomTargetsTheScreensProportionsOrItsMargins) {
  struct Case {
    const char* what;
    Size board;
    Size clean;
    Rect zoomTo;
  } cases[] = {
      // 480 x 480 onto 240 x 320: the height grows to 640, split evenly.
      {"fills across, grows in height", {480, 480}, {240, 240}, {0, -80, 480, 560}},
      // 300 x 600: the width grows to 450, the odd half on the right.
      {"fills down, grows in width", {300, 600}, {160, 320}, {-75, 0, 375, 600}},
      {"odd difference", {301, 600}, {160, 320}, {-74, 0, 376, 600}},
      // 200 x 200 inside the screen, at (20, 60): the margins scaled to the board.
      {"inside the screen", {400, 400}, {200, 200}, {-33, -75, 433, 475}},
  };
  for (const Case& c : cases) {
    auto t = Make(MakeRgb(c.board.width, c.board.height, 0x1234),
                  MakeRgb(c.clean.width, c.clean.height, 0x4321), nullptr, Point{-50, -30});
    EXPECT_EQ(t->zoomTo, c.zoomTo) << c.what;
    EXPECT_EQ(t->zoomFrom, (Rect{50, 30, 290, 350})) << c.what;
    EXPECT_EQ(t->imageSize, c.clean) << c.what;
    EXPECT_EQ(t->imagePos, (Point{(240 - c.clean.width) >> 1, (320 - c.clean.height) >> 1}))
        << c.what;
  }
}

TEST_F(CompletionTransitionTest, ZoomTakesTwentySixStepsAndPreparesAtEach) {
  auto t = Make(MakeRgb(240, 320, Shade), MakeRgb(240, 320, Shade), nullptr);
  EXPECT_FALSE(t->PassInput());
  EXPECT_EQ(StepsInPhase(*t), 26);
  EXPECT_EQ(t->phase, CompletionTransition::kPhaseMelt);
  EXPECT_EQ(next->steps, 26);
  EXPECT_EQ(t->progress, 100 * 26 * 26);
  ASSERT_NE(t->picture, nullptr);
  EXPECT_EQ(t->picture->GetSize(), (Size{240, 320}));
  EXPECT_EQ(t->columns, std::vector<int32_t>(240, 0));
}

TEST_F(CompletionTransitionTest, ALargePictureIsHalvedOnTheWayAndEndsWhole) {
  RefPtr<Bitmap> board = MakeRgb(1000, 1000, 0x7BEF);
  Bitmap* kept = board.get();
  auto t = Make(board, MakeRgb(240, 240, 0x7BEF), nullptr, Point{-300, -300});
  const Rect to = t->zoomTo;
  std::vector<int32_t> widths;
  while (t->phase == CompletionTransition::kPhaseZoom) {
    t->Step(70);
    if (t->phase == CompletionTransition::kPhaseZoom) widths.push_back(kept->Width());
  }
  // Halved in place more than once (1000 -> 500 -> 250), the targets with it.
  EXPECT_EQ(widths.front(), 1000);
  EXPECT_EQ(widths.back(), 250);
  EXPECT_EQ(t->zoomTo, (Rect{to.left >> 2, to.top >> 2, to.right >> 2, to.bottom >> 2}));
  // The melt starts from the whole board fitted to the clean picture's size.
  ASSERT_NE(t->picture, nullptr);
  EXPECT_NE(t->picture.get(), kept);
  EXPECT_EQ(t->picture->GetSize(), (Size{240, 240}));
  EXPECT_EQ(testing::At(*t->picture, 0, 0), 0x7BEF);
  EXPECT_EQ(testing::At(*t->picture, 239, 239), 0x7BEF);
}

TEST_F(CompletionTransitionTest, TheFirstZoomFrameIsWhatTheGameShowed) {
  RefPtr<Bitmap> board = MakeRgb(400, 500, Shade);
  auto t = Make(board, MakeRgb(240, 300, 0), nullptr, Point{-20, -40});
  // Drawn before the first step, as the first frame may be.
  host.SetOverlay(t);
  RefPtr<Bitmap> frame = host.DrawFrame();
  for (int32_t y : {0, 100, 319}) {
    for (int32_t x : {0, 120, 239}) {
      EXPECT_EQ(testing::At(*frame, x, y), Shade(x + 20, y + 40)) << x << "," << y;
    }
  }
}

TEST_F(CompletionTransitionTest, TheMeltEndsWithTheCleanImageAndTheHoldLastsASecond) {
  std::srand(7);
  auto t = Make(MakeRgb(240, 320, 0xFFFF), MakeRgb(200, 280, Shade), nullptr);
  StepsInPhase(*t);
  const int32_t before = next->steps;
  const int32_t melt_steps = StepsInPhase(*t);
  // 280 rows at 10 to 34 a step.
  EXPECT_GE(melt_steps, 280 / 34);
  EXPECT_LE(melt_steps, 280 / 10 + 1);
  // Prepared at every melt step but the last.
  EXPECT_EQ(next->steps - before, melt_steps - 1);
  EXPECT_EQ(t->phase, CompletionTransition::kPhaseHold);
  EXPECT_TRUE(t->columns.empty());
  for (int32_t y = 0; y < 280; ++y) {
    for (int32_t x = 0; x < 200; ++x) {
      ASSERT_EQ(testing::At(*t->picture, x, y), Shade(x, y)) << x << "," << y;
    }
  }

  // Phases 1 and 2 show the picture centred over the edge colour.
  host.SetOverlay(t);
  RefPtr<Bitmap> frame = host.DrawFrame();
  EXPECT_EQ(testing::At(*frame, 20, 20), Shade(0, 0));
  EXPECT_EQ(testing::At(*frame, 21, 25), Shade(1, 5));
  EXPECT_EQ(testing::At(*frame, 5, 5), ColorRefTo565(t->fillColour));

  clock.Advance(1000);
  EXPECT_TRUE(t->Step(70));
  EXPECT_EQ(t->phase, CompletionTransition::kPhaseHold);  // "more than" a second
  EXPECT_EQ(next->finishes, 0);
  clock.Advance(1);
  EXPECT_TRUE(t->Step(70));
  EXPECT_EQ(t->phase, CompletionTransition::kPhaseDissolve);
  EXPECT_EQ(next->finishes, 1);
  EXPECT_TRUE(t->PassInput());
}

TEST_F(CompletionTransitionTest, AMeltColumnAdvancesTenTo34RowsAtTheLeftAnd29AtTheRight) {
  std::srand(3);
  auto t = Make(MakeRgb(240, 320, 0), MakeRgb(240, 320, 0), nullptr);
  StepsInPhase(*t);
  int32_t most_left = 0;
  int32_t most_right = 0;
  for (int32_t i = 0; i < 400; ++i) {
    t->columns.assign(240, 0);
    EXPECT_FALSE(t->MeltStep());
    for (int32_t x = 0; x < 240; ++x) {
      ASSERT_GE(t->columns[x], 10);
      ASSERT_LE(t->columns[x], 9 + 20 + 6 * (239 - x) / 240) << x;
    }
    most_left = std::max(most_left, t->columns[0]);
    most_right = std::max(most_right, t->columns[239]);
  }
  EXPECT_EQ(most_left, 34);
  EXPECT_EQ(most_right, 29);
}

TEST_F(CompletionTransitionTest, PhasesInputAndPreparationInOrder) {
  // A 2 x 2 tile whose only dark pixel opens a hole in every second pixel.
  RefPtr<Bitmap> cells = MakeRgb(2, 2, [](int32_t x, int32_t y) -> uint16_t {
    return x == 0 && y == 0 ? 0x0000 : 0xFFFF;
  });
  auto t = Make(MakeRgb(240, 320, 0x1111), MakeRgb(240, 320, 0x2222), cells);
  std::vector<uint32_t> phases;
  std::vector<bool> inputs;
  int32_t steps = 0;
  bool running = true;
  while (running && steps < 1000) {
    running = t->Step(70);
    ++steps;
    if (phases.empty() || phases.back() != t->phase) {
      phases.push_back(t->phase);
      inputs.push_back(t->PassInput());
    }
    if (t->phase == CompletionTransition::kPhaseHold) clock.Advance(70);
  }
  EXPECT_FALSE(running);
  EXPECT_EQ(phases, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(inputs, (std::vector<bool>{false, false, false, true}));
  // Steps first, the finish once, right before the dissolve.
  EXPECT_EQ(next->finishes, 1);
  EXPECT_EQ(next->order.back(), 'F');
  EXPECT_EQ(next->order.find('F'), next->order.size() - 1);
  // The clean image has the screen's size: it dissolves itself. The holes
  // close the gaps of the 2 x 2 tile in two steps, and the third ends it.
  ASSERT_NE(t->dissolve, nullptr);
  EXPECT_EQ(t->dissolve->image, t->cleanImage);
  EXPECT_EQ(t->picture, nullptr);
  for (int32_t y = 0; y < 320; y += 37) {
    for (int32_t x = 0; x < 240; x += 23) ASSERT_EQ(testing::At(*t->cleanImage, x, y), kHole);
  }
  // Only the coming screen is left to see.
  host.SetScreen(next);
  host.SetOverlay(t);
  RefPtr<Bitmap> frame = host.DrawFrame();
  EXPECT_EQ(testing::At(*frame, 100, 100), ColorRefTo565(0x00FF00));
}

TEST_F(CompletionTransitionTest, ASmallerCleanImageDissolvesFramedToTheScreen) {
  auto t = Make(MakeRgb(200, 200, 0x1111), MakeRgb(200, 200, Shade), MakeRgb(4, 4, 0xFFFF));
  while (t->phase != CompletionTransition::kPhaseDissolve) {
    t->Step(70);
    clock.Advance(70);
  }
  ASSERT_NE(t->dissolve, nullptr);
  const RefPtr<Bitmap>& image = t->dissolve->image;
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSize(), (Size{240, 320}));
  EXPECT_EQ(t->dissolve->position, (Point{0, 0}));
  const uint16_t fill = ColorRefTo565(t->fillColour);
  EXPECT_EQ(testing::At(*image, 0, 0), fill);
  EXPECT_EQ(testing::At(*image, 239, 319), fill);
  EXPECT_EQ(testing::At(*image, 20, 60), Shade(0, 0));
  EXPECT_EQ(testing::At(*image, 219, 259), Shade(199, 199));
  // A pattern without dark pixels punches nothing: the first dissolve step ends it.
  EXPECT_FALSE(t->Step(70));
}

TEST_F(CompletionTransitionTest, WithoutTheCellsPatternTheDissolveEndsAtOnce) {
  auto t = Make(MakeRgb(240, 320, 0x1111), MakeRgb(240, 320, 0x2222), nullptr);
  int32_t steps = 0;
  while (t->phase != CompletionTransition::kPhaseDissolve && steps++ < 1000) {
    EXPECT_TRUE(t->Step(70));
    clock.Advance(70);
  }
  EXPECT_FALSE(t->Step(70));
  host.SetOverlay(t);
  RefPtr<Bitmap> frame = host.DrawFrame();
  // Nothing was punched out: the picture covers the new screen whole until
  // the controller removes the effect.
  EXPECT_EQ(testing::At(*frame, 100, 100), 0x2222);
}

// ---- DissolveMask ----

TEST(DissolveMaskTest, HolesGrowOnePixelAStep) {
  RefPtr<Bitmap> image = MakeRgb(9, 9, Shade);
  // One dark pixel in a tile the size of the image.
  RefPtr<Bitmap> pattern = MakeRgb(9, 9, [](int32_t x, int32_t y) -> uint16_t {
    return x == 4 && y == 4 ? 0x3186 : 0x4208;  // 0x4208 keeps one top bit per channel
  });
  DissolveMask mask(image, Point{0, 0}, pattern.get(), 70);
  for (int32_t step = 0; step <= 8; ++step) {
    if (step > 0) {
      EXPECT_TRUE(mask.Step(70)) << step;
    }
    for (int32_t y = 0; y < 9; ++y) {
      for (int32_t x = 0; x < 9; ++x) {
        const bool hole = std::abs(x - 4) + std::abs(y - 4) <= step;
        ASSERT_EQ(testing::At(*image, x, y) == kHole, hole) << step << ": " << x << "," << y;
      }
    }
  }
  EXPECT_FALSE(mask.Step(70));  // nothing left to open
}

TEST(DissolveMaskTest, ThePatternTilesFromTheTopLeftCorner) {
  RefPtr<Bitmap> image = MakeRgb(5, 3, Shade);
  RefPtr<Bitmap> pattern = MakeRgb(2, 2, [](int32_t x, int32_t y) -> uint16_t {
    return x == 1 && y == 0 ? 0x0000 : 0xC618;
  });
  DissolveMask mask(image, Point{0, 0}, pattern.get(), 70);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(testing::At(*image, x, y) == kHole, x % 2 == 1 && y % 2 == 0) << x << "," << y;
    }
  }
}

TEST(DissolveMaskTest, HoleColoursInTheImageAndPatternsWithoutDarkCells) {
  // A hole colour of the image is a hole from the start; the marking colour
  // becomes one at the first step.
  RefPtr<Bitmap> image = MakeRgb(3, 1, Shade);
  image->Row565(0)[0] = kHole;
  image->Row565(0)[2] = kMarked;
  RefPtr<Bitmap> light = MakeRgb(1, 1, 0xFFFF);
  DissolveMask mask(image, Point{0, 0}, light.get(), 70);
  EXPECT_EQ(testing::At(*image, 0, 0), kHole);
  EXPECT_TRUE(mask.Step(70));
  EXPECT_EQ(testing::At(*image, 1, 0), kHole);
  EXPECT_EQ(testing::At(*image, 2, 0), kHole);

  // Without a dark cell and a hole to start from nothing ever changes.
  RefPtr<Bitmap> whole = MakeRgb(4, 4, Shade);
  DissolveMask none(whole, Point{0, 0}, light.get(), 70);
  EXPECT_FALSE(none.Step(70));
  // Without a pattern at all the dissolve ends at the first step.
  DissolveMask missing(MakeRgb(4, 4, kHole), Point{0, 0}, nullptr, 70);
  EXPECT_FALSE(missing.Step(70));
  DissolveMask no_image(nullptr, Point{0, 0}, light.get(), 70);
  EXPECT_FALSE(no_image.Step(70));
}

TEST(DissolveMaskTest, DrawsTheScreenThenTheImagesOpaquePixels) {
  FakeHost host{Size{4, 2}};
  RefPtr<Bitmap> image = MakeRgb(2, 1, 0x1234);
  image->Row565(0)[1] = kHole;
  auto mask = MakeRef<DissolveMask>(image, Point{1, 1}, nullptr, 55);
  EXPECT_EQ(mask->Period(), 55u);
  EXPECT_TRUE(mask->PassInput());
  auto screen = MakeRef<ComingScreen>();
  host.SetScreen(screen);
  host.SetOverlay(mask);
  RefPtr<Bitmap> frame = host.DrawFrame();
  const uint16_t green = ColorRefTo565(0x00FF00);
  EXPECT_EQ(testing::At(*frame, 1, 1), 0x1234);
  EXPECT_EQ(testing::At(*frame, 2, 1), green);
  EXPECT_EQ(testing::At(*frame, 0, 0), green);
}

}  // namespace
}  // namespace qel
