// Whole-picture colour effects and measures: the duotone tint of the in-game
// menu's background, the edge colour that frames a picture, the aspect-keeping
// fit, and the wrapping row cursor over a pattern texture.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"

namespace qel {

// Maps every pixel's luminance onto the range from `low` to `high` (COLORREFs
// whose channels are each at least those of low) along an S curve, mixes the
// result with the pixel by strength/256, and raises the contrast. Only RGB565
// bitmaps of positive height change.
void DuotoneTint(Bitmap& bitmap, ColorRef high, ColorRef low, int32_t strength);

// The mean of eight samples down the left column of a tall picture (height x 3
// >= width x 4) or along the top row of a wide one, as a COLORREF. Black for
// a bitmap that is not RGB565 or has no pixels.
ColorRef AverageEdgeColour(const Bitmap& bitmap);

// The size scaled to fit the box with its aspect kept; a size that already
// fits is returned as it is (never enlarged).
Size FitSize(Size size, Size box);

// Walks the rows of an RGB565 pattern, wrapping from the last row to the first
// so the pattern tiles vertically. The bitmap must outlive the cursor and
// keep its size.
class PatternCursor {
 public:
  explicit PatternCursor(const Bitmap& pattern);

  // The current row's first and last pixels; null for a pattern without pixels.
  const uint16_t* Row() const { return row_; }
  const uint16_t* RowLast() const { return row_last_; }
  int32_t Width() const { return pattern_->Width(); }
  void NextRow();

 private:
  const uint8_t* first_;     // the first row
  int64_t stride_;           // bytes per row
  const uint16_t* row_;      // the current row
  const uint16_t* row_last_; // the current row's last pixel
  const uint8_t* end_;       // just past the last row
  const Bitmap* pattern_;    // plain back-reference; the owner keeps it alive
};

}  // namespace qel
