// Fitting photographs and computed pictures to the sizes the game needs:
// cropping to a mask's proportions, area-averaged resizing, thumbnails that
// fit the picture grid's frame exactly, and the pack's carousel image.
#pragma once

#include <cstdint>
#include <vector>

#include "assetgen/raster.h"
#include "base/geometry.h"

namespace qel::packs {

// The largest part of the picture with the proportions width : height, its
// centre placed at (focus_x, focus_y) (shares of the picture, 0.5 0.5 the
// middle) as far as the picture allows.
Rect CropForAspect(int picture_width, int picture_height, int width, int height, double focus_x,
                   double focus_y);

// Every output pixel the exact average of the source area it covers.
assetgen::RgbImage ResizeArea(const assetgen::RgbImage& source, int width, int height);

// A light unsharp mask after a large reduction, so photographs keep their
// crispness at puzzle size. amount 0 leaves the picture alone.
void Sharpen(assetgen::RgbImage& image, double amount);

// The size a picture takes in a square box of `box` pixels: its longer side
// exactly `box`, the other in proportion (at least 1). The grid draws such a
// thumbnail unscaled.
Size ThumbnailSize(int width, int height, int box);

// The mean colour of the picture's bottom band (where the preview's soft keys
// sit), and two caption colours that read well over it: a warm light one
// and a lighter-grey one for the pressed key, tinted by the picture's mean.
struct CaptionColours {
  uint32_t first = 0xFFFFFF;   // RRGGBB
  uint32_t second = 0xC8C8C8;
};
CaptionColours ChooseCaptionColours(const assetgen::RgbImage& picture);

// The pack's square carousel image: four of its pictures in a 2 x 2
// arrangement inside a walnut frame with gold trim.
assetgen::RgbImage MakeCover(const std::vector<const assetgen::RgbImage*>& pictures, int size);

}  // namespace qel::packs
