/*
 * Pins down the layout and the in-place operations of Bitmap with small images whose results can
 * be worked out by hand. Several images are built from a function of x and y, so a pixel's value
 * tells where it came from, and are read back by position, or as raw store words where the stride
 * has changed. Allocation failure is provoked through BigBuffer's process-wide limit, which is put
 * back within the test.
 */
#include "gfx/bitmap.h"

#include <gtest/gtest.h>

#include "gfx/raster_test_support.h"
#include "gfx/surface.h"

namespace qel {
namespace {

using testing::At;
using testing::MakeRgb;

struct StrideCase {
  int32_t width;
  PixelFormat format;
  int64_t stride;
};

TEST(BitmapTest, RowsArePaddedToWholeWords) {
  // Three RGB565 pixels take 6 bytes and pad to 8, five mask bytes also pad to 8; format code 3
  // has no bytes per pixel, so its stride is 0.
  const StrideCase cases[] = {
      {3, PixelFormat::kRgb565, 8}, {3, PixelFormat::k8Bit, 4},  {4, PixelFormat::kRgb565, 8},
      {5, PixelFormat::k8Bit, 8},   {1, PixelFormat::kRgb565, 4}, {0, PixelFormat::kRgb565, 0},
      {7, static_cast<PixelFormat>(3), 0},
  };
  for (const StrideCase& c : cases) {
    RefPtr<Bitmap> b = MakeRef<Bitmap>(c.width, 2, c.format);
    EXPECT_EQ(b->Stride(), c.stride) << c.width << " " << static_cast<int>(c.format);
    EXPECT_EQ(b->Store().size(), static_cast<size_t>(c.stride * 2));
  }
}

TEST(BitmapTest, ANewBitmapIsZeroedAndAnEmptyOneHasNoPixels) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(Size{3, 2}, PixelFormat::kRgb565);
  for (size_t i = 0; i < b->Store().size(); ++i) EXPECT_EQ(b->Pixels()[i], 0);
  EXPECT_EQ(MakeRef<Bitmap>(0, 5, PixelFormat::kRgb565)->Pixels(), nullptr);
  EXPECT_EQ(MakeRef<Bitmap>(-3, 5, PixelFormat::k8Bit)->Pixels(), nullptr);
}

TEST(BitmapTest, AnUnknownFormatHasNoStoreAndNoSurface) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(10, 10, static_cast<PixelFormat>(3));
  EXPECT_EQ(b->BytesPerPixel(), 0);
  EXPECT_EQ(b->Pixels(), nullptr);
  EXPECT_EQ(b->CreateSurface(), nullptr);
}

TEST(BitmapTest, ACopyIsASnapshot) {
  RefPtr<Bitmap> a = MakeRgb(3, 2, [](int32_t x, int32_t y) { return uint16_t(x + 10 * y); });
  RefPtr<Bitmap> b = MakeRef<Bitmap>(*a);
  // Pixel (2, 1) was 2 + 10 x 1 = 12; the copy must keep it after the original changes.
  a->Row565(1)[2] = 999;
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Height(), 2);
  EXPECT_EQ(At(*b, 2, 1), 12);
}

TEST(BitmapTest, SetSizeGrowsTheStoreWithoutMovingBytesAndNeverShrinks) {
  RefPtr<Bitmap> b = MakeRgb(2, 2, [](int32_t x, int32_t y) { return uint16_t(1 + x + 2 * y); });
  b->SetSize({4, 4});  // stride 4 -> 8 bytes: the old bytes stay where they were
  EXPECT_EQ(b->Store().size(), 32u);
  // Read as raw words because Row565 would now step 8 bytes: the old pixel (0, 1), value 3, sits
  // at word 2, inside the new first row.
  const uint16_t* words = reinterpret_cast<const uint16_t*>(b->Pixels());
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], 2);
  EXPECT_EQ(words[2], 3);
  EXPECT_EQ(words[3], 4);
  EXPECT_EQ(words[4], 0);
  b->SetSize({1, 1});
  EXPECT_EQ(b->Store().size(), 32u);
  EXPECT_EQ(b->Width(), 1);
}

TEST(BitmapTest, TrySetSizeWithTheKeepFlagRefusesWhenTheCapacityIsShort) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(4, 4, PixelFormat::kRgb565);
  const uint8_t* pixels = b->Pixels();
  // Five pixels pad to 12 bytes, so 5x5 needs 60 bytes against a capacity of 32.
  EXPECT_FALSE(b->TrySetSize({5, 5}, true));
  EXPECT_EQ(b->GetSize(), (Size{4, 4}));
  EXPECT_TRUE(b->TrySetSize({2, 8}, true));  // the same 32 bytes
  EXPECT_EQ(b->Pixels(), pixels);
  EXPECT_EQ(b->GetSize(), (Size{2, 8}));
  EXPECT_TRUE(b->TrySetSize({5, 5}, false));
  EXPECT_EQ(b->GetSize(), (Size{5, 5}));
  EXPECT_EQ(b->Store().size(), 60u);
}

TEST(BitmapTest, HalveAveragesEachChannelAndDropsTheOddEdge) {
  RefPtr<Bitmap> b = MakeRgb(5, 3, [](int32_t x, int32_t y) -> uint16_t {
    // Three white pixels and one black: red and blue sum to 3 x 31 = 93, green to 3 x 63 = 189.
    if (x < 2 && y < 2) return (x == 1 && y == 1) ? 0x0000 : 0xFFFF;
    return x == 4 || y == 2 ? 0x1234 : 0x0841;  // the odd column and row are dropped
  });
  b->Halve();
  ASSERT_EQ(b->GetSize(), (Size{2, 1}));
  // Sums 93, 189, 93 shifted right by 2.
  EXPECT_EQ(At(*b, 0, 0), Pack565(23, 47, 23));
  // A block of equal pixels averages to itself.
  EXPECT_EQ(At(*b, 1, 0), 0x0841);
}

TEST(BitmapTest, HalveOfAMaskAveragesBytes) {
  RefPtr<Bitmap> b = testing::MakeMask(4, 2, [](int32_t x, int32_t y) {
    return static_cast<uint8_t>(x < 2 ? (y == 0 ? 255 : 2) : 3);
  });
  b->Halve();
  ASSERT_EQ(b->GetSize(), (Size{2, 1}));
  EXPECT_EQ(b->Row(0)[0], (255 + 255 + 2 + 2) >> 2);
  EXPECT_EQ(b->Row(0)[1], 3);
}

TEST(BitmapTest, HalveOfAnUnknownFormatOnlyChangesTheSize) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(7, 5, static_cast<PixelFormat>(4));
  // Neither averaging branch runs for this format; 7 and 5 shift down to 3 and 2.
  b->Halve();
  EXPECT_EQ(b->GetSize(), (Size{3, 2}));
}

TEST(BitmapTest, DoubleMakesEveryPixelABlockOfFour) {
  // Width 3 changes the stride from 8 to 12 bytes, so rows really move.
  RefPtr<Bitmap> b = MakeRgb(3, 2, [](int32_t x, int32_t y) { return uint16_t(100 + x + 10 * y); });
  b->Double();
  ASSERT_EQ(b->GetSize(), (Size{6, 4}));
  // Each target pixel is checked against source (x / 2, y / 2), so (5, 3) must hold 100 + 2 + 10 =
  // 112.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(*b, x, y), 100 + x / 2 + 10 * (y / 2)) << x << "," << y;
}

TEST(BitmapTest, NewBitmapAnswersNullWhenTheStoreCannotBeHad) {
  EXPECT_NE(NewBitmap({16, 16}, PixelFormat::kRgb565), nullptr);
  // Far beyond the single-allocation limit: refused, not left to the system.
  EXPECT_EQ(NewBitmap({100000, 100000}, PixelFormat::kRgb565), nullptr);
  // A row of 1550 pixels is 3100 bytes and needs no padding, so the image takes 4,650,000 bytes
  // and the limit is one short.
  const uint64_t old = BigBuffer::SetAllocationLimit(1550 * 1500 * 2 - 1);
  EXPECT_EQ(NewBitmap({1550, 1500}, PixelFormat::kRgb565), nullptr);
  BigBuffer::SetAllocationLimit(old);
  EXPECT_NE(NewBitmap({1550, 1500}, PixelFormat::kRgb565), nullptr);
}

TEST(BitmapTest, CreateSurfaceGivesANewSurfaceOfTheRightKindEachTime) {
  RefPtr<Bitmap> rgb = MakeRgb(4, 4, uint16_t{0});
  RefPtr<Surface> a = rgb->CreateSurface();
  RefPtr<Surface> b = rgb->CreateSurface();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  // The clip belongs to the surface, so narrowing a's must leave b's at the whole bitmap.
  a->SetClip({1, 1, 2, 2});
  EXPECT_EQ(b->ClipRect(), (Rect{0, 0, 4, 4}));
  EXPECT_NE(dynamic_cast<BitmapSurface*>(a.get()), nullptr);

  RefPtr<Bitmap> mask = testing::MakeMask(4, 4, 9);
  RefPtr<Surface> m = mask->CreateSurface();
  ASSERT_NE(dynamic_cast<MaskSurface*>(m.get()), nullptr);
  // The mask bytes are expected to stay 9 through this fill.
  m->FillRect(0x00FFFFFF, nullptr);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(mask->Row(y)[x], 9);
}

}  // namespace
}  // namespace qel
