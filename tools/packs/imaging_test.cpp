#include "packs/imaging.h"

#include <gtest/gtest.h>

namespace qel::packs {
namespace {

using assetgen::RgbImage;

TEST(Crop, LargestPartOfTheRightShapeAroundTheFocus) {
  const struct {
    int pw, ph, w, h;
    double fx, fy;
    Rect crop;
  } cases[] = {
      {2560, 1600, 4, 3, 0.5, 0.5, {214, 0, 2347, 1600}},     // wider than 4:3: trimmed at the sides
      {1306, 1530, 1, 1, 0.5, 0.5, {0, 112, 1306, 1418}},      // taller: trimmed above and below
      {1306, 1530, 1, 1, 0.5, 0.45, {0, 36, 1306, 1342}},      // the focus moves the crop up
      {1306, 1530, 1, 1, 0.5, 0.0, {0, 0, 1306, 1306}},        // ... but not past the top
      {2560, 1600, 1, 1, 1.0, 0.5, {960, 0, 2560, 1600}},      // nor past the right edge
      {1024, 681, 360, 240, 0.5, 0.5, {2, 0, 1023, 681}},
      {640, 480, 320, 240, 0.5, 0.5, {0, 0, 640, 480}},        // exactly the shape
  };
  for (const auto& c : cases) {
    const Rect r = CropForAspect(c.pw, c.ph, c.w, c.h, c.fx, c.fy);
    EXPECT_EQ(r.left, c.crop.left) << c.pw << "x" << c.ph;
    EXPECT_EQ(r.top, c.crop.top) << c.pw << "x" << c.ph;
    EXPECT_EQ(r.right, c.crop.right) << c.pw << "x" << c.ph;
    EXPECT_EQ(r.bottom, c.crop.bottom) << c.pw << "x" << c.ph;
    EXPECT_LE(r.right, c.pw);
    EXPECT_LE(r.bottom, c.ph);
  }
}

TEST(Resize, AveragesExactlyOverTheCoveredArea) {
  // A 3 x 1 picture to 2 x 1: each output pixel covers one and a half inputs.
  RgbImage src(3, 1);
  const uint8_t values[3] = {0, 90, 180};
  for (int x = 0; x < 3; ++x) src.At(x, 0)[0] = src.At(x, 0)[1] = src.At(x, 0)[2] = values[x];
  const RgbImage out = ResizeArea(src, 2, 1);
  ASSERT_EQ(out.width, 2);
  EXPECT_EQ(out.At(0, 0)[0], 30);   // (0 + 90 / 2) / 1.5
  EXPECT_EQ(out.At(1, 0)[0], 150);  // (90 / 2 + 180) / 1.5
  // A large checker averages to its middle grey; enlarging keeps a flat colour flat.
  RgbImage checker(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) checker.At(x, y)[1] = ((x + y) & 1) ? 200 : 100;
  const RgbImage small = ResizeArea(checker, 8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(small.At(x, y)[1], 150);
  RgbImage flat(2, 2);
  for (auto& v : flat.pixels) v = 77;
  const RgbImage big = ResizeArea(flat, 5, 7);
  for (uint8_t v : big.pixels) EXPECT_EQ(v, 77);
}

TEST(Thumbnails, LongerSideFillsTheBox) {
  const struct {
    int w, h, box;
    Size size;
  } cases[] = {
      {320, 240, 70, {70, 53}}, {384, 216, 140, {140, 79}}, {300, 300, 93, {93, 93}},
      {240, 320, 70, {53, 70}}, {560, 315, 70, {70, 39}},
  };
  for (const auto& c : cases) {
    const Size s = ThumbnailSize(c.w, c.h, c.box);
    EXPECT_EQ(s.width, c.size.width) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.size.height) << c.w << "x" << c.h;
  }
}

TEST(Cover, IsSquareAndShowsThePictures) {
  RgbImage red(40, 30), blue(30, 40);
  for (int i = 0; i < 40 * 30; ++i) {
    red.pixels[i * 3] = 255;
    blue.pixels[i * 3 + 2] = 255;
  }
  const RgbImage cover = MakeCover({&red, &blue, &red, &blue}, 200);
  ASSERT_EQ(cover.width, 200);
  ASSERT_EQ(cover.height, 200);
  // The middle of the top-left quarter is the first picture, of the top-right the second.
  EXPECT_GT(cover.At(55, 55)[0], 200);
  EXPECT_LT(cover.At(55, 55)[2], 60);
  EXPECT_GT(cover.At(145, 55)[2], 200);
}

}  // namespace
}  // namespace qel::packs
