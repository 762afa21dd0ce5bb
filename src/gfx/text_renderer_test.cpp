/*
 * Checks text drawing by holding the renderer's results against each other and against its own
 * measurements, not against stored pictures, so the expectations do not depend on which font the
 * device supplies. The drawing tests take most of their rectangles and targets from measured
 * sizes, draw, and read the pixels back. The fixture gives each of its tests a new renderer
 * without a window; window capture is tested apart, with a window of its own.
 */
#include "gfx/text_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/bitmap.h"
#include "platform/kit/window.h"

namespace qel {
namespace {

class TextRendererTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so a device that cannot measure text
  // yields skipped tests and not failures.
  void SetUp() override {
    renderer_ = MakeRef<GdiTextRenderer>(nullptr);
    Size size;
    if (!renderer_->MeasureText(u"x", -1, &size, 0)) GTEST_SKIP() << "no sans-serif face installed";
  }
  Size Measure(const char16_t* text, uint32_t flags = 0) {
    Size size;
    EXPECT_TRUE(renderer_->MeasureText(text, -1, &size, flags));
    return size;
  }
  // A known background shows afterwards which pixels a drawing touched. In an 8-bit target only
  // the low byte of the value is kept.
  static RefPtr<Bitmap> Filled(int32_t w, int32_t h, PixelFormat format, uint16_t value) {
    RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, format);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        if (format == PixelFormat::k8Bit)
          b->Row(y)[x] = static_cast<uint8_t>(value);
        else
          b->Row565(y)[x] = value;
      }
    }
    return b;
  }
  static uint32_t At(const Bitmap& b, int32_t x, int32_t y) {
    return b.Format() == PixelFormat::k8Bit ? b.Row(y)[x] : b.Row565(y)[x];
  }
  // Walks the size of the first bitmap, so the second must be at least as large.
  static bool Same(const Bitmap& a, const Bitmap& b) {
    for (int32_t y = 0; y < a.Height(); ++y) {
      for (int32_t x = 0; x < a.Width(); ++x) {
        if (At(a, x, y) != At(b, x, y)) return false;
      }
    }
    return true;
  }

  RefPtr<GdiTextRenderer> renderer_;
};

TEST_F(TextRendererTest, WordsDrawnAtTheirMeasuredPlacesMakeTheLine) {
  const Size line = Measure(u"Total pieces: 48");
  const Size total = Measure(u"Total"), space = Measure(u" "), pieces = Measure(u"pieces:"),
             number = Measure(u"48");
  // Three words with two gaps between them: this holds only while widths simply add up, with no
  // kerning across a space.
  EXPECT_EQ(line.width, total.width + pieces.width + number.width + 2 * space.width);
  EXPECT_EQ(line.height, space.height);

  RefPtr<Bitmap> whole = MakeRef<Bitmap>(line.width + 10, line.height, PixelFormat::k8Bit);
  ASSERT_TRUE(renderer_->DrawText(u"Total pieces: 48", -1, whole,
                                  Rect{0, 0, whole->Width(), line.height}, DT_SINGLELINE));
  RefPtr<Bitmap> parts = MakeRef<Bitmap>(line.width + 10, line.height, PixelFormat::k8Bit);
  int32_t x = 0;
  for (const char16_t* word : {u"Total", u"pieces:", u"48"}) {
    // Each word in a rectangle reaching to the end: the 8-bit target is
    // overwritten there, so the words go left to right.
    ASSERT_TRUE(renderer_->DrawText(word, -1, parts, Rect{x, 0, parts->Width(), line.height},
                                    DT_SINGLELINE));
    // The next word starts one measured space behind this one, where the whole line has it too.
    x += Measure(word).width + space.width;
  }
  EXPECT_TRUE(Same(*whole, *parts));
}

TEST_F(TextRendererTest, MeasuresWithTheFontBitsOnly) {
  const Size normal = Measure(u"Options"), bold = Measure(u"Options", TextBold),
             large = Measure(u"Options", TextLarge);
  EXPECT_GT(bold.width, normal.width);
  EXPECT_GT(large.height, normal.height);
  EXPECT_EQ(Measure(u"Options", TextLarge | TextBold), large);
  // Line feeds always count when measuring, whatever the caller will draw with.
  EXPECT_EQ(Measure(u"a\nb", DT_SINGLELINE).height, 2 * Measure(u"a").height);
  Size size;
  EXPECT_FALSE(renderer_->MeasureText(u"", -1, &size, 0));
  EXPECT_FALSE(renderer_->MeasureText(u"a", -1, nullptr, 0));
  EXPECT_EQ(renderer_->TextOffset(TextBold), 0);
}

TEST_F(TextRendererTest, ConvertsIntoEachTargetFormat) {
  const Size size = Measure(u"Resume", TextBold);
  // The targets leave 3 columns on the left and right and 2 rows above and below this rectangle,
  // so a pixel written outside it would hit the background.
  const Rect r{3, 2, 3 + size.width, 2 + size.height};
  const int32_t w = size.width + 6, h = size.height + 4;
  RefPtr<Bitmap> levels = Filled(w, h, PixelFormat::k8Bit, 0x77);
  // 0x1234 is neither 0 nor 0xFFFF, so an untouched pixel cannot pass for black or for full ink.
  RefPtr<Bitmap> grey = Filled(w, h, PixelFormat::kRgb565, 0x1234);
  RefPtr<Bitmap> white = Filled(w, h, PixelFormat::kRgb565, 0x1234);
  // A format that is neither of the two the drawing converts to: like the null target below, it
  // still answers true.
  RefPtr<Bitmap> other = MakeRef<Bitmap>(w, h, static_cast<PixelFormat>(3));
  ASSERT_TRUE(renderer_->DrawText(u"Resume", -1, levels, r, TextBold));
  ASSERT_TRUE(renderer_->DrawText(u"Resume", -1, grey, r, TextBold | TextGreyLevels));
  ASSERT_TRUE(renderer_->DrawText(u"Resume", -1, white, r, TextBold));
  EXPECT_TRUE(renderer_->DrawText(u"Resume", -1, other, r, TextBold));
  EXPECT_TRUE(renderer_->DrawText(u"Resume", -1, nullptr, r, TextBold));
  int32_t ink = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!r.Contains(Point{x, y})) {
        ASSERT_EQ(At(*levels, x, y), 0x77u);
        ASSERT_EQ(At(*grey, x, y), 0x1234u);
        ASSERT_EQ(At(*white, x, y), 0x1234u);
        continue;
      }
      // The grey target holds the drawn pixels unchanged and so serves as the reference for the
      // other two. For p = 0x0007 the level is 7 >> 3 = 0, yet the plain RGB565 target gets
      // 0xFFFF, because any non-zero pixel counts as ink there.
      const uint32_t p = At(*grey, x, y);
      ASSERT_EQ(At(*levels, x, y), (p >> 3) & 0xFF);
      ASSERT_EQ(At(*white, x, y), p ? 0xFFFFu : 0x1234u);
      ink += p != 0;
    }
  }
  // Without this check a blank drawing would pass the loop: zero levels and an untouched
  // background satisfy it.
  EXPECT_GT(ink, 0);
}

TEST_F(TextRendererTest, ClipsToTheTargetOnEverySide) {
  // A centred line wider than the target: the rectangle starts left of it.
  RefPtr<Bitmap> target = Filled(20, 8, PixelFormat::k8Bit, 0x55);
  const Size size = Measure(u"Congratulations!", TextLarge);
  // The rectangle is 20 wider than the text, so centring puts the text 10 in from its left edge,
  // at column 0 of the target. The top edge lies 5 rows above the target.
  const Rect r{-10, -5, -10 + size.width + 20, -5 + size.height + 10};
  ASSERT_TRUE(renderer_->DrawText(u"Congratulations!", -1, target, r, TextLarge | DT_CENTER));
  bool changed = false;
  for (int32_t y = 0; y < 8; ++y) {
    // Levels are written for blank pixels as well, so this proves that the overlap was written,
    // not that ink landed in it.
    for (int32_t x = 0; x < 20; ++x) changed |= At(*target, x, y) != 0x55;
  }
  EXPECT_TRUE(changed);
  RefPtr<Bitmap> small = Filled(4, 4, PixelFormat::kRgb565, 0x1111);
  // One rectangle lies wholly to the right and below, the next wholly to the left and above. No
  // overlap is a success, and with TextGreyLevels even a blank pixel written by mistake would
  // show.
  EXPECT_TRUE(renderer_->DrawText(u"W", -1, small, Rect{100, 100, 140, 130}, TextGreyLevels));
  EXPECT_TRUE(renderer_->DrawText(u"W", -1, small, Rect{-100, -100, -60, -70}, TextGreyLevels));
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(At(*small, x, y), 0x1111u);
  }
}

TEST_F(TextRendererTest, EmptyRectangleFailsOnlyBeforeTheFirstSection) {
  RefPtr<GdiTextRenderer> fresh = MakeRef<GdiTextRenderer>(nullptr);
  RefPtr<Bitmap> target = Filled(8, 8, PixelFormat::k8Bit, 9);
  // Left and right are both 2, so the width is zero and no section can be made from it.
  EXPECT_FALSE(fresh->DrawText(u"a", -1, target, Rect{2, 2, 2, 6}, 0));
  EXPECT_TRUE(fresh->DrawText(u"a", -1, target, Rect{0, 0, 8, 8}, 0));
  RefPtr<Bitmap> again = Filled(8, 8, PixelFormat::k8Bit, 9);
  // The same empty rectangle now succeeds, as the 8 by 8 drawing has left a section to use; it
  // writes nothing, so the 9 stays.
  EXPECT_TRUE(fresh->DrawText(u"a", -1, again, Rect{2, 2, 2, 6}, 0));
  EXPECT_EQ(At(*again, 2, 2), 9u);
}

TEST_F(TextRendererTest, LargerRectanglesGrowTheSectionAndSmallerOnesReuseIt) {
  const Size size = Measure(u"Hard");
  std::vector<RefPtr<Bitmap>> shots;
  for (int32_t extra : {0, 300, 0}) {
    RefPtr<Bitmap> target =
        MakeRef<Bitmap>(size.width + extra, size.height + extra, PixelFormat::k8Bit);
    ASSERT_TRUE(
        renderer_->DrawText(u"Hard", -1, target, Rect{0, 0, target->Width(), target->Height()}, 0));
    shots.push_back(target);
  }
  // The third drawing runs on the section grown for the second, so equal pixels show that the
  // result does not depend on the section's size.
  EXPECT_TRUE(Same(*shots[0], *shots[2]));
  // The larger drawing holds the same text in its top-left corner.
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) ASSERT_EQ(At(*shots[1], x, y), At(*shots[0], x, y));
  }
}

TEST(TextRendererCapture, CopiesWhatTheWindowShows) {
  // Uses no fixture, because capturing needs no font. Without a window the answer is null.
  EXPECT_EQ(MakeRef<GdiTextRenderer>(nullptr)->CaptureWindow(), nullptr);
  kit::Window window(Size{5, 3});
  RefPtr<GdiTextRenderer> renderer = MakeRef<GdiTextRenderer>(&window);
  RefPtr<Bitmap> black = renderer->CaptureWindow();
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->GetSize(), (Size{5, 3}));
  // Nothing has been shown yet, so the last pixel of the last row must be black.
  EXPECT_EQ(black->Row565(2)[4], 0);
  std::vector<uint16_t> frame(15);
  // Fifteen different values, 0x100 to 0x10E, so that swapped rows or columns would be noticed.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(0x100 + i);
  // 10 matches the bytes in one row of the frame: 5 pixels of 2 bytes.
  window.ShowPixels(frame.data(), 10, Rect{0, 0, 5, 3});
  RefPtr<Bitmap> shot = renderer->CaptureWindow();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->Format(), PixelFormat::kRgb565);
  for (int32_t y = 0; y < 3; ++y) {
    // Column 2 of row 1, for example, must hold 0x100 + 5 + 2 = 0x107.
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(shot->Row565(y)[x], 0x100 + y * 5 + x);
  }
}

}  // namespace
}  // namespace qel
