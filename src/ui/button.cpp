/*
 * Builds the images of bottom buttons and draws or hit-tests a button from them. Both builders
 * place the button first, then fill its image slots, and a slot left empty makes DrawButton return
 * false for that state. Skin buttons share the background as their normal look, so the caller has
 * to draw that background itself. Soft-key bars own separate normal and pressed bitmaps and only
 * read the background.
 */
#include "ui/button.h"

#include "gfx/blit.h"
#include "gfx/surface.h"

namespace qel {
namespace {

Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

// The surface over a bitmap, or null for none (or one of a format without
// surfaces).
RefPtr<Surface> SurfaceOver(const RefPtr<Bitmap>& bitmap) {
  return bitmap ? bitmap->CreateSurface() : nullptr;
}

// Stamps into the skin and background it is given, so building again from the same bitmaps draws
// over the earlier captions. Without a skin the button keeps its old position but loses its
// images.
void MakeBottomButton(Button& button, bool right_side, const std::u16string& caption,
                      const RefPtr<Bitmap>& skin, FontFactory& fonts, ColorRef colour1,
                      ColorRef colour2, const RefPtr<Bitmap>& background, Surface* back) {
  button.normal = MaskedImage{};
  button.selected = MaskedImage{};
  button.pressed = MaskedImage{};
  if (!skin) return;
  const Size bg = background ? background->GetSize() : Size{0, 0};
  // A 30 x 16 skin on the right of a 100 x 60 background sits at (70, 44). With no background the
  // size counts as 0 x 0.
  button.x = right_side ? bg.width - skin->Width() : 0;
  button.y = bg.height - skin->Height();

  const MaskedImage text = fonts.RenderTextSprite(caption, colour1, colour2,
                                                  kBottomButtonTextFlags);
  if (text.image) {
    const int32_t offset = fonts.renderer() ? fonts.renderer()->TextOffset(TextBold) : 0;
    // Half the spare room on each side: a 14 x 10 caption on a 40 x 20 skin with offset 0 goes to
    // (13, 5). A caption wider than the skin gives a negative h, so it sticks out on both sides.
    const int32_t h = (skin->Width() - text.image->Width()) / 2;
    const int32_t v = (skin->Height() - text.image->Height() + offset) / 2;
    // Pressed: one pixel lower and to the right.
    if (RefPtr<Surface> on_skin = SurfaceOver(skin)) {
      DrawMaskedImage(text, *on_skin, Point{h + 1, v + 1});
    }
    // Normal: part of the background itself.
    if (back) DrawMaskedImage(text, *back, Point{button.x + h, button.y + v});
  }
  button.pressed.image = skin;
}

// Composes one bar in a fixed order: fill, background, copy for the normal look, shading, caption.
// Failing to make the pressed bitmap or its surface leaves all states empty, while a missing
// normal bitmap still leaves a pressed look.
void MakeSoftkeyBar(Button& button, Point at, Size bar, Point bg_origin,
                    const RefPtr<Bitmap>& caption, int32_t normal_level, int32_t pressed_level,
                    const PixelShader& light_map, bool right_side, ColorRef fill_colour,
                    const RefPtr<Bitmap>& background, int32_t text_offset) {
  button.normal = MaskedImage{};
  button.selected = MaskedImage{};
  button.pressed = MaskedImage{};
  button.x = at.x;
  button.y = at.y;

  if (bar.width <= 0 || bar.height <= 0) return;
  RefPtr<Bitmap> pressed = NewBitmap(bar, PixelFormat::kRgb565);
  if (!pressed) return;
  RefPtr<Surface> surface = pressed->CreateSurface();
  if (!surface) return;
  // Fills first because the background may not reach the whole bar.
  surface->FillRect(fill_colour, nullptr);
  // The part of the background (centred on the screen) that lies under the bar.
  if (background) {
    // The bar's corner in background coordinates. On a 480 x 640 screen with a 400 x 600
    // background the origin is (40, 20), so a right bar at (250, 614) starts reading at (210,
    // 594).
    const Point src{at.x - bg_origin.x, at.y - bg_origin.y};
    if (right_side) {
      surface->Blit(*background, Point{0, 0},
                    Rect{src.x, src.y, background->Width(), background->Height()});
    } else {
      // The left bar starts at the screen's edge, so the background is shifted right by its margin
      // instead, 40 columns in the same example.
      surface->Blit(*background, Point{bg_origin.x, 0},
                    Rect{0, src.y, background->Width(), background->Height()});
    }
  }
  // Copied before any shading, so that each look is shaded once from the same pixels.
  RefPtr<Bitmap> normal = NewBitmap(bar, PixelFormat::kRgb565);
  if (normal) {
    if (RefPtr<Surface> copy = normal->CreateSurface()) copy->Blit(*pressed, {0, 0}, Whole(*pressed));
  }

  // The soft edges face the middle of the screen.
  ShadeSoftEdged(*pressed, pressed_level, light_map, right_side);
  if (normal) ShadeSoftEdged(*normal, normal_level, light_map, right_side);
  if (caption) {
    // Stamped after the shading so the caption keeps its own colours. A 28 x 20 caption in a 230 x
    // 26 bar with offset 0 lands at (103, 5).
    const Point text{(bar.width - caption->Width()) / 2 + 2,
                     (text_offset - caption->Height() + bar.height) / 2 + 2};
    DrawKeyedOutlined(*pressed, text, *caption, light_map, false);
    if (normal) DrawKeyedOutlined(*normal, text, *caption, light_map, true);
  }
  button.normal.image = normal;
  button.pressed.image = pressed;
}

}  // namespace

// The pointer leads into this button and is not null even when that state has no image, so callers
// check the image too.
const MaskedImage* Button::ImageFor(int32_t s) const {
  switch (s) {
    case kButtonNormal:
      return &normal;
    case kButtonSelected:
      return &selected;
    case kButtonPressed:
      return &pressed;
    default:
      return nullptr;
  }
}

// Ignores the current state, so the hit area stays the same while the button is pressed.
Size Button::HitSize() const {
  for (const MaskedImage* m : {&normal, &selected, &pressed}) {
    if (m->image) return m->image->GetSize();
  }
  return Size{0, 0};
}

bool Button::Contains(Point point) const {
  const Size size = HitSize();
  // Widened to 64 bits so that position plus size cannot overflow. With x = 10 and width 5,
  // columns 10 to 14 hit.
  return point.x >= x && int64_t{point.x} < int64_t{x} + size.width && point.y >= y &&
         int64_t{point.y} < int64_t{y} + size.height;
}

void DrawBitmap(Surface& surface, const Bitmap& bitmap, Point point) {
  surface.Blit(bitmap, point, Whole(bitmap));
}

void DrawMaskedImage(const MaskedImage& image, Surface& surface, Point point) {
  if (!image.image) return;
  if (image.mask) {
    surface.BlitMasked(*image.image, *image.mask, point, Whole(*image.image));
  } else {
    surface.Blit(*image.image, point, Whole(*image.image));
  }
}

bool DrawButton(const Button& button, Surface& surface) {
  const MaskedImage* image = button.ImageFor(button.state);
  if (!image || !image->image) return false;
  DrawMaskedImage(*image, surface, Point{button.x, button.y});
  return true;
}

bool MakeBottomButtons(Button& left, Button& right, const std::u16string& left_caption,
                       const std::u16string& right_caption, const RefPtr<Bitmap>& left_skin,
                       const RefPtr<Bitmap>& right_skin, FontFactory& fonts, ColorRef colour1,
                       ColorRef colour2, const RefPtr<Bitmap>& background) {
  // Both captions go through this one surface, which must live until the second button is built.
  RefPtr<Surface> back = SurfaceOver(background);
  MakeBottomButton(left, false, left_caption, left_skin, fonts, colour1, colour2, background,
                   back.get());
  MakeBottomButton(right, true, right_caption, right_skin, fonts, colour1, colour2, background,
                   back.get());
  return true;
}

// A text height of 20 gives 1440000 >> 16 = 21, plus 5 makes 26.
Size SoftkeyBarSize(int32_t text_height, Size screen, int32_t gap) {
  // About 1.1 times the text height, plus 5.
  const int32_t height = static_cast<int32_t>((int64_t{text_height} * 72000) >> 16) + 5;
  // The gap stays free between the two bars: (480 - 20) >> 1 = 230. An odd remainder rounds down
  // and widens the gap by one pixel.
  const int32_t width = static_cast<int32_t>((int64_t{screen.width} - gap) >> 1);
  return Size{width, height};
}

bool MakeSoftkeyButtons(Button& left, Button& right, const std::u16string& left_caption,
                        const std::u16string& right_caption, int32_t normal_level,
                        int32_t pressed_level, FontFactory& fonts, ColorRef colour1,
                        ColorRef colour2, const PixelShader& light_map, Size screen, int32_t gap,
                        ColorRef fill_colour, const RefPtr<Bitmap>& background) {
  // Rendered before the layout because the bar height depends on it. If it fails, the bars are
  // still made, 5 pixels high.
  const RefPtr<Bitmap> left_text =
      fonts.RenderTextKeyed(left_caption, colour1, colour2, kSoftkeyTextFlags);
  // Both bars take their height from the left caption.
  const Size bar = SoftkeyBarSize(left_text ? left_text->Height() : 0, screen, gap);
  const int32_t top = screen.height - bar.height;
  const Size bg = background ? background->GetSize() : Size{0, 0};
  // Negative when the background is larger than the screen, which centres the overhang.
  const Point bg_origin{(screen.width - bg.width) >> 1, (screen.height - bg.height) >> 1};
  const int32_t offset = fonts.renderer() ? fonts.renderer()->TextOffset(kSoftkeyTextFlags) : 0;

  MakeSoftkeyBar(left, Point{0, top}, bar, bg_origin, left_text, normal_level, pressed_level,
                 light_map, false, fill_colour, background, offset);
  const RefPtr<Bitmap> right_text =
      fonts.RenderTextKeyed(right_caption, colour1, colour2, kSoftkeyTextFlags);
  MakeSoftkeyBar(right, Point{screen.width - bar.width, top}, bar, bg_origin, right_text,
                 normal_level, pressed_level, light_map, true, fill_colour, background, offset);
  return true;
}

}  // namespace qel
