// Buttons and the small drawing helpers every screen uses. A Button holds one
// prepared image (with an optional alpha mask) per visual state; screens set
// its state and draw it with DrawButton. The two builders make the two kinds
// of bottom buttons: captions stamped on skins loaded from the resources, or
// tinted soft-key bars painted over the screen's own background.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "gfx/font_factory.h"

namespace qel {

class PixelShader;
class Surface;

// The visual states; the state word of a Button (and of any menu item).
inline constexpr int32_t kButtonNormal = 0;
inline constexpr int32_t kButtonSelected = 1;  // keyboard focus
inline constexpr int32_t kButtonPressed = 2;

// A plain record, copied by value: a copy counts the six references again.
// Members go in reverse order, so the pressed mask is released first and the
// normal image last.
struct Button {
  int32_t state = kButtonNormal;
  int32_t x = 0;
  int32_t y = 0;
  MaskedImage normal;
  MaskedImage selected;
  MaskedImage pressed;

  // The image of a state; null for a state other than 0, 1 or 2.
  const MaskedImage* ImageFor(int32_t state) const;
  // The size of the first image present among normal, selected and pressed;
  // (0, 0) for a button without any image.
  Size HitSize() const;
  // The point lies in the button's area (left and top inclusive); a button
  // without any image is never hit.
  bool Contains(Point point) const;
};

// The whole bitmap at the point.
void DrawBitmap(Surface& surface, const Bitmap& bitmap, Point point);
// The whole image at the point, through its mask when it has one; nothing
// when there is no image.
void DrawMaskedImage(const MaskedImage& image, Surface& surface, Point point);
// The image of the button's state at its position. False, drawing nothing,
// for an unknown state or a state without an image.
bool DrawButton(const Button& button, Surface& surface);

// The captions' style on skins: DT_SINGLELINE, TextBold, TextGreyLevels.
inline constexpr uint32_t kBottomButtonTextFlags = 0x30020;
// The soft-key captions' style: DT_SINGLELINE, TextBold.
inline constexpr uint32_t kSoftkeyTextFlags = 0x10020;

// Bottom buttons at the lower corners of the background. Each caption goes
// into the background (the normal look) and, one pixel lower and to the
// right, into its skin, which becomes the pressed image; the normal and
// selected states keep no image, so such a button only draws itself while
// pressed. The skins and the background are changed. Always true: a missing
// image leaves its state empty.
bool MakeBottomButtons(Button& left, Button& right, const std::u16string& left_caption,
                       const std::u16string& right_caption, const RefPtr<Bitmap>& left_skin,
                       const RefPtr<Bitmap>& right_skin, FontFactory& fonts, ColorRef colour1,
                       ColorRef colour2, const RefPtr<Bitmap>& background);

// Soft-key bars at the lower corners of the screen, each half the screen
// width less half the gap and about 1.1 times the left caption high. A bar is
// the fill colour with the background (centred on the screen) over it, shaded
// through the light map to the normal level (state 0) or the pressed level
// (state 2), with its caption stamped in with a shaded outline. Always true:
// an image that cannot be made leaves its state empty.
bool MakeSoftkeyButtons(Button& left, Button& right, const std::u16string& left_caption,
                        const std::u16string& right_caption, int32_t normal_level,
                        int32_t pressed_level, FontFactory& fonts, ColorRef colour1,
                        ColorRef colour2, const PixelShader& light_map, Size screen, int32_t gap,
                        ColorRef fill_colour, const RefPtr<Bitmap>& background);

// The bar size MakeSoftkeyButtons uses for a caption text height.
Size SoftkeyBarSize(int32_t text_height, Size screen, int32_t gap);

}  // namespace qel
