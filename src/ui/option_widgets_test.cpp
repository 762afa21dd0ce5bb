/*
 * Checks rows through the blits they record and frames pixel by pixel. The CheckRow tests share a
 * fixture with a fixed layout, a fake text renderer and a recording surface, so expected positions
 * can be worked out by hand. The frame tests use skins whose pixels encode their coordinates and
 * compare the result with SourceOf, which finds the source of a frame pixel without tiling loops.
 */
#include "ui/option_widgets.h"

#include <gtest/gtest.h>

#include "gfx/raster_test_support.h"
#include "storage/layout_table.h"
#include "storage/test_streams.h"
#include "testing/fake_text_renderer.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::FakeTextRenderer;
using testing::MakeMask;
using testing::MakeRgb;
using testing::RecordingSurface;

// Puts the header line before `rows`, whose fields are separated by tabs and whose lines end in CR
// LF. A failed load is reported by EXPECT_TRUE, but the table is still returned and the test goes
// on.
LayoutTable MakeLayout(std::string_view rows) {
  LayoutTable table;
  std::string text = "type\tkey\t480x640\r\n";
  text += rows;
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error;
  EXPECT_TRUE(table.Load(stream.get(), Size{480, 640}, error));
  return table;
}

class CheckRowTest : public ::testing::Test {
 protected:
  // Declared before `fonts`, which is given its address: members are destroyed in reverse order,
  // so the renderer outlives the factory's member reference.
  FakeTextRenderer renderer;  // bold: 7 x 10 per character
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  LayoutTable layout = MakeLayout("int\tcombo_gap\t5\r\npoint\tcombo_offset\t2, 3\r\n");
  RefPtr<RecordingSurface> surface = MakeRef<RecordingSurface>(Size{200, 100});
  // Three separate bitmaps of one size, so a test can tell by pointer which one was drawn.
  RefPtr<Bitmap> on = MakeRgb(8, 6, 0x0001);
  RefPtr<Bitmap> off = MakeRgb(8, 6, 0x0002);
  RefPtr<Bitmap> pressed = MakeRgb(8, 6, 0x0003);

  // The row gets `fonts` as a plain pointer and shares the images, so it is meant to be used
  // within the fixture's lifetime.
  CheckRow Make() {
    CheckRow row(surface, fonts.get(), layout, 0xFFFFFF, 0xFFFFFF);
    row.SetImages(on, off, pressed);
    return row;
  }
};

TEST_F(CheckRowTest, ReadsItsLayoutAndMeasuresTheClearBoxAndTheLabel) {
  CheckRow row = Make();
  EXPECT_EQ(row.offset, (Point{2, 3}));
  EXPECT_EQ(row.gap, 5);
  Size size;
  row.MeasureRow(u"Sound", &size);
  // 8 + 2 x 2 + 5 + 35 wide; the label's height (10) does not count.
  EXPECT_EQ(size, (Size{52, 12}));

  // An empty table has neither key, which shows the fallback to 0 for both values.
  CheckRow bare(surface, fonts.get(), LayoutTable{}, 0, 0);
  EXPECT_EQ(bare.offset, (Point{0, 0}));
  EXPECT_EQ(bare.gap, 0);
}

TEST_F(CheckRowTest, ALabelTallerThanTheBoxIsCentredOnIt) {
  CheckRow row = Make();
  row.DrawRow(Point{10, 20}, u"Vibrate");
  // The box must come first; the label is the only masked blit.
  ASSERT_EQ(surface->Ops(), "Blit BlitMasked");
  EXPECT_EQ(surface->calls[0].src, off.get());
  EXPECT_EQ(surface->calls[0].at, (Point{12, 23}));
  // x = 10 + 2 + 8 + 5; y = 20 + 3 + (6 - 10) / 2, above the box's top.
  EXPECT_EQ(surface->calls[1].at, (Point{25, 21}));
  // The whole sprite: 7 characters of 7 pixels make 49.
  EXPECT_EQ(surface->calls[1].rect, (Rect{0, 0, 49, 10}));
}

// Covers the three states and a value just outside the range on either side, which must leave the
// surface untouched.
TEST_F(CheckRowTest, BoxStateTable) {
  CheckRow row = Make();
  const struct {
    int32_t state;
    const Bitmap* image;
  } cases[] = {{0, on.get()}, {1, off.get()}, {2, pressed.get()}, {3, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // The surface is shared by the cases, so earlier calls would otherwise be counted again.
    surface->calls.clear();
    row.DrawBox(Point{4, 5}, c.state);
    if (!c.image) {
      EXPECT_EQ(surface->Ops(), "");
      continue;
    }
    ASSERT_EQ(surface->Ops(), "Blit");
    EXPECT_EQ(surface->calls[0].src, c.image);
    // The row's origin plus the offset: 4 + 2 and 5 + 3.
    EXPECT_EQ(surface->calls[0].at, (Point{6, 8}));
  }
}

// Skin pixels name their own coordinates, so every frame pixel says where
// it was copied from; 0 is "not copied".
uint16_t SkinPixel(int32_t x, int32_t y) { return static_cast<uint16_t>(((y + 1) << 8) | (x + 1)); }
// The values run from 1 to 250, so a copied pixel is never 0 and cannot be mistaken for an empty
// one; (10, 0) gives 1 + 70 = 71.
uint8_t AlphaPixel(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + (x * 7 + y * 3) % 250); }

// Where frame pixel (x, y) comes from, worked out per region; false for
// pixels that stay empty.
bool SourceOf(int32_t x, int32_t y, Size frame, Size skin, int32_t* sx, int32_t* sy) {
  // Right and bottom pixels are counted back from the far side: with a frame 100 wide and a skin
  // 40 wide, x = 99 comes from 40 - (100 - 99) = 39.
  const int32_t w = frame.width, h = frame.height, sw = skin.width, sh = skin.height;
  const bool left = x < 15, right = x >= w - 15, top = y < 15, bottom = y >= h - 15;
  // Corners are tested first because they are 15 deep, while the edges beside them are only 10.
  if ((left || right) && (top || bottom)) {  // corners
    *sx = left ? x : sw - (w - x);
    *sy = top ? y : sh - (h - y);
    return true;
  }
  // The remainder replaces the tiling loop: in that frame x = 80 lies 65 past the corner, and 65 %
  // 20 = 5 leads to skin column 15.
  if (!left && !right && (y < 10 || y >= h - 10)) {  // top and bottom edges
    *sx = 10 + (x - 15) % (sw - 20);
    *sy = y < 10 ? y : sh - (h - y);
    return true;
  }
  if (!top && !bottom && (x < 10 || x >= w - 10)) {  // left and right edges
    *sx = x < 10 ? x : sw - (w - x);
    *sy = 10 + (y - 15) % (sh - 20);
    return true;
  }
  // The interior, including the strip 10 to 14 pixels in from a side between two corners.
  return false;
}

// The skin's tiles are 20 by 13. The frames cover spans shorter than a tile (40x33 leaves 10 by
// 3), no span (30x30) and several tiles with a rest (100x75 leaves 70 = 3 x 20 + 10 and 45 = 3 x
// 13 + 6).
TEST(BuildFrame9, CornersCopiedAndEdgesTiled) {
  const Size skin_size{40, 33};
  auto skin = MakeRgb(skin_size.width, skin_size.height, SkinPixel);
  auto alpha = MakeMask(skin_size.width, skin_size.height, AlphaPixel);
  for (Size frame : {Size{40, 33}, Size{30, 30}, Size{31, 57}, Size{100, 75}, Size{233, 30}}) {
    SCOPED_TRACE(::testing::Message() << frame.width << "x" << frame.height);
    const MaskedImage result = BuildFrame9(frame, skin, alpha);
    ASSERT_NE(result.image, nullptr);
    ASSERT_NE(result.mask, nullptr);
    ASSERT_EQ(result.image->GetSize(), frame);
    ASSERT_EQ(result.mask->GetSize(), frame);
    for (int32_t y = 0; y < frame.height; ++y) {
      for (int32_t x = 0; x < frame.width; ++x) {
        int32_t sx = 0, sy = 0;
        const bool copied = SourceOf(x, y, frame, skin_size, &sx, &sy);
        // An assertion, so the first wrong pixel ends the test instead of flooding the output.
        ASSERT_EQ(testing::At(*result.image, x, y), copied ? SkinPixel(sx, sy) : 0)
            << x << "," << y;
        ASSERT_EQ(result.mask->Row(y)[x], copied ? AlphaPixel(sx, sy) : 0) << x << "," << y;
      }
    }
  }
}

// The span is 40 - 30 = 10, less than the tile of 20, so the loop for whole tiles does not run.
TEST(BuildFrame9, AFrameAsWideAsTheSkinGetsOnePartialTile) {
  auto skin = MakeRgb(40, 40, SkinPixel);
  const MaskedImage result = BuildFrame9(Size{40, 40}, skin, MakeMask(40, 40, 255));
  ASSERT_NE(result.image, nullptr);
  // Skin columns 10 to 19 at x = 15 to 24; then the corner from 25 on.
  EXPECT_EQ(testing::At(*result.image, 15, 0), SkinPixel(10, 0));
  // The last column of the partial tile and the last row of the edge.
  EXPECT_EQ(testing::At(*result.image, 24, 9), SkinPixel(19, 9));
  EXPECT_EQ(testing::At(*result.image, 25, 0), SkinPixel(25, 0));
  // Between the edge and the corners' inner side nothing is copied.
  EXPECT_EQ(testing::At(*result.image, 20, 12), 0);
  EXPECT_EQ(result.mask->Row(12)[20], 0);
}

// The cases step one pixel below a minimum on one side at a time, then try zero and negative
// sizes, which the same comparisons refuse.
TEST(BuildFrame9, TooSmallASkinOrFrameGivesTheEmptyImage) {
  auto skin = MakeRgb(21, 21, SkinPixel);
  auto alpha = MakeMask(21, 21, 255);
  // The tile is one pixel long here and the span 0, so the frame consists of its corners.
  EXPECT_NE(BuildFrame9(Size{30, 30}, skin, alpha).image, nullptr);  // the smallest that works
  const struct {
    Size frame;
    Size skin;
  } cases[] = {
      {{30, 30}, {20, 21}},  // no edge tile: a division by zero
      {{30, 30}, {21, 20}},  {{29, 30}, {21, 21}}, {{30, 29}, {21, 21}},
      {{0, 0}, {21, 21}},    {{-40, 40}, {21, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frame.width << "x" << c.frame.height << " skin "
                                      << c.skin.width << "x" << c.skin.height);
    const MaskedImage result =
        BuildFrame9(c.frame, MakeRgb(c.skin.width, c.skin.height, SkinPixel),
                    MakeMask(c.skin.width, c.skin.height, 255));
    EXPECT_EQ(result.image, nullptr);
    EXPECT_EQ(result.mask, nullptr);
  }
  // Both sizes are large enough here, so only the null argument can cause the empty result.
  EXPECT_EQ(BuildFrame9(Size{40, 40}, skin, nullptr).image, nullptr);
  EXPECT_EQ(BuildFrame9(Size{40, 40}, nullptr, alpha).image, nullptr);
}

}  // namespace
}  // namespace qel
