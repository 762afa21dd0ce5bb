#include "ui/button.h"

#include <gtest/gtest.h>

#include "gfx/blit.h"
#include "gfx/font_factory.h"
#include "gfx/raster_test_support.h"
#include "testing/fake_text_renderer.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::FakeTextRenderer;
using testing::MakeMask;
using testing::MakeRgb;
using testing::RecordingSurface;

constexpr uint16_t kSkin = 0x1234;
constexpr uint16_t kBack = 0x0841;
constexpr ColorRef kWhite = 0x00FFFFFF;  // captions come out 0xFFFF (no noise texture)
constexpr uint16_t kInk = 0xFFFF;

TEST(DrawButton, StateTable) {
  Button button;
  button.x = 3;
  button.y = 4;
  button.normal.image = MakeRgb(5, 5, 0x1111);
  button.selected = MaskedImage{MakeRgb(6, 6, 0x2222), MakeMask(6, 6, 255)};
  struct Case {
    int32_t state;
    bool drawn;
    const char* ops;
  };
  const Case cases[] = {
      {0, true, "Blit"}, {1, true, "BlitMasked"}, {2, false, ""}, {3, false, ""}, {-1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    button.state = c.state;
    RecordingSurface surface(Size{16, 16});
    EXPECT_EQ(DrawButton(button, surface), c.drawn);
    EXPECT_EQ(surface.Ops(), c.ops);
    if (c.drawn) {
      EXPECT_EQ(surface.calls[0].at, (Point{3, 4}));
    }
  }
}

TEST(Button, HitAreaIsTheFirstImagePresent) {
  Button button;
  button.x = 10;
  button.y = 20;
  EXPECT_FALSE(button.Contains(Point{10, 20}));  // no image: never hit
  button.pressed.image = MakeRgb(8, 4, 0);
  button.selected.image = MakeRgb(5, 3, 0);
  EXPECT_EQ(button.HitSize(), (Size{5, 3}));
  EXPECT_TRUE(button.Contains(Point{10, 20}));
  EXPECT_TRUE(button.Contains(Point{14, 22}));
  EXPECT_FALSE(button.Contains(Point{15, 22}));
  EXPECT_FALSE(button.Contains(Point{14, 23}));
  EXPECT_FALSE(button.Contains(Point{9, 20}));
}

TEST(Button, CopiesCountTheirImages) {
  RefPtr<Bitmap> image = MakeRgb(2, 2, 0);
  {
    Button a;
    a.pressed.image = image;
    Button b;
    b = a;
    EXPECT_EQ(image->RefCount(), 3);
  }
  EXPECT_EQ(image->RefCount(), 1);
}

TEST(DrawMaskedImage, ThroughTheMaskWhenThereIsOne) {
  RecordingSurface surface(Size{4, 4});
  DrawMaskedImage(MaskedImage{}, surface, Point{0, 0});
  EXPECT_EQ(surface.Ops(), "");
  DrawMaskedImage(MaskedImage{MakeRgb(2, 2, kSkin), nullptr}, surface, Point{1, 1});
  DrawMaskedImage(MaskedImage{MakeRgb(2, 2, kInk), MakeMask(2, 2, 0)}, surface, Point{1, 1});
  EXPECT_EQ(surface.Ops(), "Blit BlitMasked");
  EXPECT_EQ(surface.At(1, 1), kSkin);  // the mask let nothing through
}

class BottomButtons : public ::testing::Test {
 protected:
  FakeTextRenderer renderer;  // bold: 7 x 10 per character
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<Bitmap> background = MakeRgb(100, 60, kBack);
  RefPtr<Bitmap> left_skin = MakeRgb(40, 20, kSkin);
  RefPtr<Bitmap> right_skin = MakeRgb(30, 16, kSkin);
  Button left, right;

  void SetUp() override {
    ASSERT_TRUE(MakeBottomButtons(left, right, u"OK", u"Cancel", left_skin, right_skin, *fonts,
                                  kWhite, kWhite, background));
  }
};

TEST_F(BottomButtons, SitInTheLowerCornersAndOnlyDrawWhilePressed) {
  EXPECT_EQ((Point{left.x, left.y}), (Point{0, 40}));
  EXPECT_EQ((Point{right.x, right.y}), (Point{70, 44}));
  EXPECT_EQ(left.pressed.image, left_skin);
  EXPECT_EQ(left.pressed.mask, nullptr);
  EXPECT_EQ(left.normal.image, nullptr);
  EXPECT_EQ(left.selected.image, nullptr);

  RecordingSurface surface(Size{100, 60});
  left.state = kButtonSelected;
  EXPECT_FALSE(DrawButton(left, surface));
  left.state = kButtonPressed;
  EXPECT_TRUE(DrawButton(left, surface));
  EXPECT_EQ(surface.At(0, 40), kSkin);
}

TEST_F(BottomButtons, CaptionGoesIntoTheBackgroundAndOnePixelLowerIntoTheSkin) {
  // "OK" is 14 x 10 on a 40 x 20 skin: offsets 13 and 5. The fake's ink is
  // each cell less its right column and its top and bottom rows.
  EXPECT_EQ(testing::At(*background, 13, 46), kInk);
  EXPECT_EQ(testing::At(*background, 12, 46), kBack);
  EXPECT_EQ(testing::At(*background, 13, 45), kBack);
  EXPECT_EQ(testing::At(*left_skin, 14, 7), kInk);
  EXPECT_EQ(testing::At(*left_skin, 13, 7), kSkin);
  EXPECT_EQ(testing::At(*left_skin, 14, 6), kSkin);
}

TEST_F(BottomButtons, ACaptionWiderThanItsSkinIsClipped) {
  // "Cancel" is 42 wide on a 30-pixel skin: offset -6, so the first
  // character's ink reaches column 0 of the skin and column 64 of the background.
  EXPECT_EQ(testing::At(*right_skin, 0, 5), kInk);
  EXPECT_EQ(testing::At(*background, 64, 48), kInk);
  EXPECT_EQ(testing::At(*background, 63, 48), kBack);
}

// Shading that leaves pixels as they are, or paints the level itself.
struct IdentityShader : PixelShader {
  uint16_t ShadePixel(uint16_t pixel, int32_t) const override { return pixel; }
};
struct LevelShader : PixelShader {
  uint16_t ShadePixel(uint16_t, int32_t level) const override {
    return static_cast<uint16_t>(level);
  }
};

class SoftkeyButtons : public ::testing::Test {
 protected:
  FakeTextRenderer renderer{6, 3, 20};  // a 20-pixel text
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  // Centred on a 480 x 640 screen: 40 pixels in from the sides, 20 from the top.
  RefPtr<Bitmap> background =
      MakeRgb(400, 600, [](int32_t x, int32_t y) { return testing::Noise(x, y) | 1; });
  Button left, right;

  void Make(const PixelShader& shader) {
    ASSERT_TRUE(MakeSoftkeyButtons(left, right, u"Menu", u"Back", 30, 90, *fonts, kWhite,
                                   kWhite, shader, Size{480, 640}, 20, 0x000000, background));
  }
};

TEST_F(SoftkeyButtons, BarsOfHalfTheScreenAtTheBottomCorners) {
  EXPECT_EQ(SoftkeyBarSize(20, Size{480, 640}, 20), (Size{230, 26}));
  Make(IdentityShader{});
  EXPECT_EQ((Point{left.x, left.y}), (Point{0, 614}));
  EXPECT_EQ((Point{right.x, right.y}), (Point{250, 614}));
  for (const Button* b : {&left, &right}) {
    ASSERT_NE(b->normal.image, nullptr);
    ASSERT_NE(b->pressed.image, nullptr);
    EXPECT_NE(b->normal.image, b->pressed.image);
    EXPECT_EQ(b->normal.image->GetSize(), (Size{230, 26}));
    EXPECT_EQ(b->pressed.image->GetSize(), (Size{230, 26}));
    EXPECT_EQ(b->selected.image, nullptr);
    EXPECT_EQ(b->normal.mask, nullptr);
  }
}

TEST_F(SoftkeyButtons, EachBarHoldsTheBackgroundThatLiesUnderIt) {
  Make(IdentityShader{});
  const Bitmap& l = *left.pressed.image;
  const Bitmap& r = *right.pressed.image;
  // Background rows 594 to 599 cover the bars' first six rows; the rest is fill.
  EXPECT_EQ(testing::At(l, 39, 2), 0);
  EXPECT_EQ(testing::At(l, 40, 2), testing::At(*background, 0, 596));
  EXPECT_EQ(testing::At(l, 229, 5), testing::At(*background, 189, 599));
  EXPECT_EQ(testing::At(l, 60, 6), 0);
  EXPECT_EQ(testing::At(r, 0, 0), testing::At(*background, 210, 594));
  EXPECT_EQ(testing::At(r, 189, 3), testing::At(*background, 399, 597));
  EXPECT_EQ(testing::At(r, 190, 3), 0);
  // The captions: "Menu" is 28 x 20, stamped at (103, 5) in both looks.
  EXPECT_EQ(testing::At(l, 103, 6), kInk);
  EXPECT_EQ(testing::At(*left.normal.image, 103, 6), kInk);
  EXPECT_EQ(testing::At(r, 103, 6), kInk);
}

TEST_F(SoftkeyButtons, ShadedToTheirLevelsWithSoftInnerEdges) {
  Make(LevelShader{});
  // Away from the soft edges every pixel is the shaded one.
  EXPECT_EQ(testing::At(*left.normal.image, 20, 20), 30);
  EXPECT_EQ(testing::At(*left.pressed.image, 20, 20), 90);
  EXPECT_EQ(testing::At(*right.pressed.image, 200, 20), 90);
  // The left bar fades out toward its right side, the right bar toward its left.
  EXPECT_EQ(testing::At(*left.pressed.image, 0, 20), 90);
  EXPECT_NE(testing::At(*left.pressed.image, 229, 20), 90);
  EXPECT_NE(testing::At(*right.pressed.image, 0, 20), 90);
  EXPECT_EQ(testing::At(*right.pressed.image, 229, 20), 90);
}

}  // namespace
}  // namespace qel
