/*
 * Renders small pictures of each kind and checks them by statistics, not against stored images.
 * Spread measures how varied one picture's bytes are, and MeanDifference how far two pictures of
 * equal size lie apart. With these the tests hold RenderPicture to its contract: enough detail,
 * the same scene at two sizes, and bytes that don't depend on the thread count.
 */
#include "packs/procedural.h"

#include <gtest/gtest.h>

#include <cmath>

#include "packs/imaging.h"

namespace qel::packs {
namespace {

using assetgen::RgbImage;

// Standard deviation over all channel bytes. Half 0 and half 24 gives a mean of 12 and a mean
// square of 288, so sqrt(288 - 144) = 12.
double Spread(const RgbImage& image) {
  double sum = 0, sum2 = 0;
  for (uint8_t v : image.pixels) {
    sum += v;
    sum2 += static_cast<double>(v) * v;
  }
  const double n = static_cast<double>(image.pixels.size());
  return std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
}

// The loop runs over a's bytes, so b must have at least as many.
double MeanDifference(const RgbImage& a, const RgbImage& b) {
  double d = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) d += std::abs(a.pixels[i] - b.pixels[i]);
  return d / static_cast<double>(a.pixels.size());
}

constexpr PictureKind kKinds[] = {PictureKind::kJulia,   PictureKind::kMandelbrot, PictureKind::kGlass,
                                  PictureKind::kLandscape, PictureKind::kTruchet, PictureKind::kMarbles,
                                  PictureKind::kKaleidoscope, PictureKind::kMosaic};

TEST(ComputedPictures, EveryKindHasDetailAndNamesItself) {
  for (PictureKind kind : kKinds) {
    const RgbImage image = RenderPicture({kind, 0, 5}, 64, 48, 1, 2);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    // A puzzle needs something to tell the pieces apart by.
    EXPECT_GT(Spread(image), 12.0) << PictureKindName(kind);
    PictureKind back;
    ASSERT_TRUE(ParsePictureKind(PictureKindName(kind), &back));
    EXPECT_EQ(back, kind);
  }
}

TEST(ComputedPictures, EverySizeShowsTheSamePicture) {
  // The large screens get twice the mask size, the others the mask size:
  // both must be one picture, not two different draws.
  for (PictureKind kind : kKinds) {
    const RgbImage small = RenderPicture({kind, 1, 9}, 60, 40, 2, 2);
    // Both renderings take 120 x 80 samples in all: 60 x 2 by 40 x 2 here, one per pixel there.
    const RgbImage big = RenderPicture({kind, 1, 9}, 120, 80, 1, 2);
    const RgbImage down = ResizeArea(big, 60, 40);
    EXPECT_LT(MeanDifference(small, down), 10.0) << PictureKindName(kind);
    // ... and the seed does change the random ones.
    if (kind == PictureKind::kGlass || kind == PictureKind::kTruchet || kind == PictureKind::kMarbles) {
      const RgbImage other = RenderPicture({kind, 1, 10}, 60, 40, 2, 2);
      EXPECT_GT(MeanDifference(small, other), 5.0) << PictureKindName(kind);
    }
  }
}

TEST(ComputedPictures, ThreadsDoNotChangeAPixel) {
  const RgbImage one = RenderPicture({PictureKind::kLandscape, 0, 3}, 50, 30, 2, 1);
  const RgbImage four = RenderPicture({PictureKind::kLandscape, 0, 3}, 50, 30, 2, 4);
  EXPECT_EQ(one.pixels, four.pixels);
}

}  // namespace
}  // namespace qel::packs
