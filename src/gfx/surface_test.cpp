/*
 * Checks clip handling, colour byte order, bitmap lifetime, buffer layout and the restricted
 * behaviour of mask surfaces. The tests build small bitmaps with known pixel values, draw through
 * a surface and then read the bitmap or buffer back directly. Operations expected to draw nothing
 * are given sources or colours that differ from the starting pixels, so a stray write would show.
 */
#include "gfx/surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/raster_test_support.h"

namespace qel {
namespace {

using testing::At;
using testing::MakeMask;
using testing::MakeRgb;
using testing::SurfaceOver;

TEST(SurfaceClipTest, SetClipOnlyBoundsTheRectangleBySurface) {
  RefPtr<Bitmap> b = MakeRgb(240, 320, uint16_t{0});
  RefPtr<BitmapSurface> s = SurfaceOver(b);
  s->SetClip({-5, -5, 1000, 1000});
  EXPECT_EQ(s->ClipRect(), (Rect{0, 0, 240, 320}));
  // Left stays at 300 although the surface is 240 wide, because SetClip only raises left and top
  // and only lowers right and bottom.
  s->SetClip({300, 10, 200, 20});
  EXPECT_EQ(s->ClipRect(), (Rect{300, 10, 200, 20}));
  // An inverted clip draws nothing.
  RefPtr<Bitmap> src = MakeRgb(240, 320, uint16_t{0xFFFF});
  s->Blit(*src, {0, 0}, {0, 0, 240, 320});
  s->FillRect(0x00FFFFFF, nullptr);
  const Rect all{0, 0, 240, 320};
  // Passing an explicit rectangle must not get round the clip that a null rectangle stands for.
  s->FillRect(0x00FFFFFF, &all);
  for (int32_t y = 0; y < 320; ++y)
    for (int32_t x = 0; x < 240; ++x) ASSERT_EQ(At(*b, x, y), 0);
  s->ResetClip();
  EXPECT_EQ(s->ClipRect(), all);
  EXPECT_EQ(s->Size(), (Size{240, 320}));
}

TEST(SurfaceTest, ColoursAreCOLORREFsExceptTheKey) {
  RefPtr<Bitmap> b = MakeRgb(2, 1, uint16_t{0});
  RefPtr<BitmapSurface> s = SurfaceOver(b);
  s->FillRect(0x000000FF, nullptr);  // red in the low byte
  EXPECT_EQ(At(*b, 0, 0), 0xF800);

  RefPtr<Bitmap> src = MakeRgb(2, 1, [](int32_t x, int32_t) -> uint16_t { return x ? 0x07E0 : 0xF800; });
  RefPtr<Bitmap> dst = MakeRgb(2, 1, uint16_t{0x0001});
  // The key's red matches source pixel 0 (0xF800), so the destination keeps 0x0001 there, while
  // green pixel 1 is copied.
  SurfaceOver(dst)->BlitKeyed(*src, 0x00FF0000, {0, 0}, {0, 0, 2, 1});  // red in bits 16-23
  EXPECT_EQ(At(*dst, 0, 0), 0x0001);
  EXPECT_EQ(At(*dst, 1, 0), 0x07E0);
}

TEST(SurfaceTest, ABitmapSurfaceKeepsItsBitmapAlive) {
  RefPtr<Bitmap> b = MakeRgb(4, 4, uint16_t{0});
  Bitmap* raw = b.get();
  RefPtr<Surface> s = b->CreateSurface();
  // The surface now holds the one remaining reference, so raw stays valid just as long as s does.
  b = nullptr;
  EXPECT_EQ(raw->RefCount(), 1);
  s->FillRect(0x00FFFFFF, nullptr);
  EXPECT_EQ(At(*raw, 3, 3), 0xFFFF);
}

TEST(SurfaceTest, ASurfaceOverABitmapOfAnotherFormatDrawsNothing) {
  RefPtr<Bitmap> mask = MakeMask(8, 8, 5);
  // The 8-bit bitmap does not match the RGB565 format this constructor asks for, hence the size of
  // 0 by 0.
  RefPtr<BitmapSurface> s = MakeRef<BitmapSurface>(mask);
  EXPECT_EQ(s->Size(), (Size{0, 0}));
  s->FillRect(0x00FFFFFF, nullptr);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(mask->Row(y)[x], 5);
}

TEST(SurfaceTest, AMemorySurfaceDrawsIntoItsOwnersBufferAndCanBeReaimed) {
  // 3 pixels wide: rows are 4 pixels apart.
  std::vector<uint16_t> a(8, 0), b(8, 0);
  MemorySurface s(a.data(), 3, 2);
  // With rows 4 pixels apart, (1,1) and (2,1) land at indices 5 and 6. Indices 3 and 7 are row
  // padding and must stay 0.
  const Rect r{1, 1, 3, 2};
  s.FillRect(0x00FFFFFF, &r);
  EXPECT_EQ(a, (std::vector<uint16_t>{0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0}));
  // The clip survives the new pointer, so the null rectangle below still covers 3 by 2 pixels.
  s.SetPixels(b.data());
  s.FillRect(0x000000FF, nullptr);
  EXPECT_EQ(b, (std::vector<uint16_t>{0xF800, 0xF800, 0xF800, 0, 0xF800, 0xF800, 0xF800, 0}));
}

TEST(MaskSurfaceTest, BlitCopiesOnlyFromAnEightBitSource) {
  RefPtr<Bitmap> mask = MakeMask(6, 3, 0);
  RefPtr<Surface> s = mask->CreateSurface();
  RefPtr<Bitmap> rgb = MakeRgb(6, 3, uint16_t{0xFFFF});
  s->Blit(*rgb, {0, 0}, {0, 0, 6, 3});
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(mask->Row(0)[x], 0);

  RefPtr<Bitmap> src = MakeMask(4, 2, [](int32_t x, int32_t y) { return uint8_t(10 * y + x + 1); });
  // The clip ends at column 5, so of the 4 source columns placed at x = 2 only three fit. Row 1
  // receives 1, 2, 3 and row 2 receives 11, 12, 13; the values 4 and 14 are cut off.
  s->SetClip({0, 0, 5, 3});
  s->Blit(*src, {2, 1}, {0, 0, 4, 2});
  const uint8_t want[3][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 3, 0}, {0, 0, 11, 12, 13, 0}};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(mask->Row(y)[x], want[y][x]) << x << "," << y;
}

TEST(MaskSurfaceTest, EveryOperationAfterBlitDoesNothing) {
  // The fill value 7 is neither black nor white, so either kind of write would be noticed.
  RefPtr<Bitmap> mask = MakeMask(8, 8, 7);
  RefPtr<Surface> s = mask->CreateSurface();
  RefPtr<Bitmap> rgb = MakeRgb(8, 8, uint16_t{0xFFFF});
  RefPtr<Bitmap> m = MakeMask(8, 8, 255);
  const Rect all{0, 0, 8, 8};
  const Point pts[] = {{4, 4}};
  s->BlitFaded(*rgb, {0, 0}, all);
  // Level 0 is the case that would fill the whole clip black on an RGB565 surface.
  s->BlitDimmed(*rgb, 0, {0, 0}, all);
  s->BlitKeyed(*rgb, 0, {0, 0}, all);
  s->FillMasked(0x00FFFFFF, *m, {0, 0}, all);
  s->BlitMaskedAlpha(*rgb, *m, 255, {0, 0}, all);
  s->BlitMasked(*rgb, *m, {0, 0}, all);
  s->BlitAlpha(*rgb, 255, {0, 0}, all);
  s->BlitMaskedAdd(*rgb, *m, {0, 0}, all);
  s->StretchBlit(*rgb, {0, 0, 8, 8}, {0, 0, 4, 4});
  s->FillRect(0x00FFFFFF, nullptr);
  s->FillRectAlpha(0x00FFFFFF, 255, nullptr);
  s->FillGradient(all, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
  s->BlitReflection(*rgb, all, all, 256, 256);
  // A half size of 4 around (4,4) would cover the entire 8 by 8 bitmap.
  s->FillSquaresAlpha(pts, 1, 0xFFFFFF, 255, 4, {0, 0});
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(mask->Row(y)[x], 7);
}

}  // namespace
}  // namespace qel
