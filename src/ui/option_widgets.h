// Two drawing aids of the options screen: CheckRow draws an option as a
// check box followed by its label (and the box alone in one of three
// states); BuildFrame9 makes a frame of any size from a small skin by copying
// its corners and tiling its edges, so one skin serves every screen size.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "gfx/font_factory.h"

namespace qel {

class LayoutTable;
class Surface;

// The box states of DrawBox.
inline constexpr int32_t kCheckOn = 0;       // ticked
inline constexpr int32_t kCheckOff = 1;      // clear
inline constexpr int32_t kCheckPressed = 2;  // held by the pen or the action key

class CheckRow {
 public:
  // The label style: TextBold, TextGreyLevels, DT_SINGLELINE.
  static constexpr uint32_t kLabelFlags = 0x30020;

  // Reads the layout values "combo_offset" (the box's distance from the
  // row's origin) and "combo_gap" (between box and label); missing keys are 0.
  CheckRow(RefPtr<Surface> target, FontFactory* fonts, const LayoutTable& layout,
           ColorRef colour1, ColorRef colour2);

  void SetImages(RefPtr<Bitmap> on, RefPtr<Bitmap> off, RefPtr<Bitmap> pressed);
  // The row's size: the clear box with the offset on both sides, the gap and
  // the label's width. The label's height does not count.
  void MeasureRow(const std::u16string& label, Size* size) const;
  // The clear box and the label beside it, centred on the box vertically.
  void DrawRow(Point row, const std::u16string& label) const;
  // The box of the state alone; any other state draws nothing.
  void DrawBox(Point row, int32_t state) const;

  RefPtr<Surface> target;  // counted: rows are drawn on it
  FontFactory* fonts;      // plain: the controller's, which outlives the screen
  ColorRef colour1;
  ColorRef colour2;
  Point offset;
  int32_t gap;
  RefPtr<Bitmap> offImage;      // also sizes the row
  RefPtr<Bitmap> onImage;
  RefPtr<Bitmap> pressedImage;
};

// The skin's corners (15 x 15) and its 10-pixel edges tiled between them;
// everything else stays black in the image and transparent in the mask. The
// image has the skin's format, the mask is 8-bit from `alpha` (the skin's
// size). A skin under 21 pixels on a side, a size under 30 on a side or an
// image that cannot be made gives the empty result.
MaskedImage BuildFrame9(Size size, const RefPtr<Bitmap>& skin, const RefPtr<Bitmap>& alpha);

}  // namespace qel
