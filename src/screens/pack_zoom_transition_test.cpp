/*
 * Checks the carousel-to-grid transition against a real carousel built on in-memory resources. The
 * fixture prepares one pack with a red cover on a grey stage, and Leave asks the carousel for its
 * exit transition. The tests then call Step and Draw by hand, so no timer is involved, and compare
 * recorded drawing calls and sample pixels with values worked out from the step number.
 */
#include "screens/pack_zoom_transition.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/font_factory.h"
#include "screens/menus_test_support.h"
#include "screens/select_pack_screen.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

using testing::CarouselSurface;
using testing::FakeHost;
using testing::MemoryFileSystem;
using testing::MenuController;
using testing::Rgb;

// The stage is dark grey and the cover red, so one sampled pixel tells which of them was painted
// there.
constexpr Rgb kStage{40, 40, 40};
constexpr Rgb kCover{250, 0, 0};

// The coming screen: one colour, and a count of the calls that build it.
class GridStandIn : public testing::SolidScreen {
 public:
  // 0x07E0 is full green in RGB565, so a black pixel over this screen can only come from the fade.
  GridStandIn() : SolidScreen(0x07E0) {}
  void PrepareFinish() override { ++prepared; }
  int32_t prepared = 0;
};

// Members are destroyed in reverse order: the carousel goes before the host and controller whose
// addresses it was given.
class PackZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.layout = testing::BuildLayout(testing::CarouselLayoutRows());
    resources->Add(u"Menu/menu_select_pack.jpg", testing::Jpeg(240, 320, kStage));
    // The two other menu images are blue, which keeps them apart from the red cover.
    resources->Add(u"Menu/custom.jpg", testing::Jpeg(100, 100, Rgb{0, 0, 250}));
    resources->Add(u"Menu/internet.jpg", testing::Jpeg(100, 100, Rgb{0, 0, 250}));
    auto archive = MakeRef<MemoryFileSystem>();
    archive->Add(u"cover.jpg", testing::Jpeg(100, 100, kCover));
    packs.push_back(testing::MakePack(archive, u"main", u"Main", u"cover.jpg"));
    controller.resource_file_system = resources;
    controller.font_factory = fonts.get();
    controller.pack_list = &packs;
    carousel = MakeRef<SelectPackScreen>(&host, &controller, packs, u"main");
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // carousel that failed to start.
    ASSERT_TRUE(carousel->Init(nullptr));
    RefPtr<Bitmap> frame = MakeRef<Bitmap>(Size{240, 320}, PixelFormat::kRgb565);
    RefPtr<Surface> surface = frame->CreateSurface();
    carousel->Draw(*surface);
    carousel->ActivateItem(-1);
  }

  // Asks for the exit the way a screen change would. The cast yields null for another kind of
  // transition. EXPECT is used because ASSERT cannot appear in a function that returns a value.
  RefPtr<PackZoomTransition> Leave() {
    RefPtr<Transition> out;
    carousel->MakeExitTransition(out, &grid);
    RefPtr<PackZoomTransition> zoom(dynamic_cast<PackZoomTransition*>(out.get()));
    EXPECT_NE(zoom, nullptr);
    return zoom;
  }

  FakeHost host;
  MenuController controller;
  testing::FakeTextRenderer renderer;
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<MemoryFileSystem> resources = MakeRef<MemoryFileSystem>();
  std::vector<RefPtr<Pack>> packs;
  RefPtr<SelectPackScreen> carousel;
  GridStandIn grid;
};

TEST_F(PackZoomTest, SixteenStepsInputFromTheTwelfthAndTheGridPreparedAtTheEighth) {
  auto zoom = Leave();
  EXPECT_EQ(zoom->Period(), 70u);
  std::vector<bool> input;
  for (int32_t step = 1; step <= 16; ++step) {
    // Asked before Step, so input[i] holds the answer after exactly i steps.
    input.push_back(zoom->PassInput());
    const bool running = zoom->Step(70);
    EXPECT_EQ(running, step < 16) << "step " << step;
    EXPECT_EQ(grid.prepared, step < 8 ? 0 : 1) << "step " << step;
  }
  // Before steps 1..16: dropped until eleven steps were taken.
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(input[i], i >= 12) << "after " << i << " steps";
  // After the loop 16 steps have been taken, and input still passes.
  EXPECT_TRUE(zoom->PassInput());
}

TEST_F(PackZoomTest, TheZoomRunsTowardsTheLayoutRectangle) {
  auto zoom = Leave();
  EXPECT_EQ(zoom->startRect, (Rect{60, 70, 180, 190}));
  EXPECT_EQ(zoom->endRect, (Rect{20, 30, 220, 230}));
  EXPECT_EQ(zoom->ZoomRect(0), zoom->startRect);
  // 36 x 7 = 252/256 of the way; the shift rounds toward minus infinity.
  EXPECT_EQ(zoom->ZoomRect(7), (Rect{20, 30, 219, 229}));
  // 36 * 4 = 144, and 40 * 144 / 256 = 22.5: the left edge goes down to 60 - 23 = 37, the right
  // edge up to 180 + 22 = 202.
  EXPECT_EQ(zoom->ZoomRect(4), (Rect{37, 47, 202, 212}));
}

TEST_F(PackZoomTest, DrawingDarkensTheStillCarouselThenFadesTheGridIn) {
  auto zoom = Leave();
  // Step 0: the carousel undimmed, the pack at its place in the ring.
  CarouselSurface first(Size{240, 320});
  zoom->Draw(first, &grid);
  EXPECT_EQ(first.calls.front().op, "BlitDimmed");
  EXPECT_EQ(first.calls.back().op, "BlitReflection");
  EXPECT_EQ(first.calls[0].alpha, 255);
  ASSERT_EQ(first.mirrors.size(), 1u);
  // The mirror hangs from the zoom rectangle's bottom edge, 190, and is 30 high.
  EXPECT_EQ(first.mirrors[0].dst, (Rect{60, 190, 180, 220}));
  EXPECT_EQ(first.mirrors[0].alphaTop, 64);
  EXPECT_TRUE(testing::Near565(first.At(120, 130), testing::Colour565(kCover), 3));
  EXPECT_TRUE(testing::Near565(first.At(120, 20), testing::Colour565(kStage), 3));
  EXPECT_EQ(grid.draws, 0);

  // Seven steps give the last zoom frame: 255 - 252 = 3 for the dimming and (8 - 7) * 8 = 8 for
  // the mirror. The pixel at x 25, y 35 checked below lies inside the grown rectangle but outside
  // the starting one.
  for (int32_t i = 0; i < 7; ++i) zoom->Step(70);
  CarouselSurface seventh(Size{240, 320});
  zoom->Draw(seventh, &grid);
  EXPECT_EQ(seventh.calls[0].alpha, 3);  // almost black
  EXPECT_EQ(seventh.mirrors[0].dst, (Rect{20, 229, 219, 259}));
  EXPECT_EQ(seventh.mirrors[0].alphaTop, 8);
  // The picture grew on the carousel's own background.
  EXPECT_TRUE(testing::Near565(carousel->background->Row565(35)[25], testing::Colour565(kCover), 3));

  // The eighth step switches Draw to its second half, where the grid is drawn for the first time.
  zoom->Step(70);
  CarouselSurface eighth(Size{240, 320});
  zoom->Draw(eighth, &grid);
  EXPECT_EQ(grid.draws, 1);
  EXPECT_EQ(eighth.Ops(), "FillRectAlpha");
  EXPECT_EQ(eighth.calls[0].alpha, 255);  // black
  EXPECT_EQ(eighth.At(10, 10), 0);
  for (int32_t i = 0; i < 7; ++i) zoom->Step(70);
  CarouselSurface last(Size{240, 320});
  zoom->Draw(last, &grid);
  EXPECT_EQ(last.calls[0].alpha, 3);
}

// Without the reload there would be no canvas to zoom on, and the first frame would be a plain
// fill instead of the dimmed background.
TEST_F(PackZoomTest, AReleasedBackgroundIsReadAgain) {
  carousel->background = nullptr;  // a cut exit let it go
  auto zoom = Leave();
  ASSERT_NE(carousel->background, nullptr);
  ASSERT_NE(zoom->canvas, nullptr);
  CarouselSurface surface(Size{240, 320});
  zoom->Draw(surface, &grid);
  // Comparing addresses proves that the frame comes from the reloaded bitmap itself, not from a
  // copy.
  EXPECT_EQ(surface.calls[0].src, carousel->background.get());
}

}  // namespace
}  // namespace qel
