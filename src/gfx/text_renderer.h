// The one place where text becomes pixels. The device's GDI draws the text
// white on black into an off-screen 16-bit section, and the result is copied
// into a game Bitmap: as 8-bit levels (an alpha mask) or as RGB565 pixels.
// The renderer also measures texts and copies what the window shows.
//
// One renderer per run, made by the application object for the game window;
// everything else reaches it through the host and takes no reference.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "platform/gdi/gdi.h"

namespace qel {

namespace kit {
class Window;
}

class Bitmap;

// The text flags every caller passes: the low bits go to the device's text
// drawing as they are, the three high bits are the game's own.
inline constexpr uint32_t DT_CENTER = 0x1;   // centre horizontally (the font factory: every line)
inline constexpr uint32_t DT_RIGHT = 0x2;    // align right
inline constexpr uint32_t DT_VCENTER = 0x4;  // centre vertically (with DT_SINGLELINE)
inline constexpr uint32_t DT_BOTTOM = 0x8;   // align to the bottom (with DT_SINGLELINE)
inline constexpr uint32_t DT_SINGLELINE = 0x20;      // one line, line feeds not honoured
inline constexpr uint32_t DT_NOCLIP = 0x100;         // no clipping to the rectangle
inline constexpr uint32_t TextBold = 0x10000;        // bold font
inline constexpr uint32_t TextGreyLevels = 0x20000;  // keep the grey edges in an RGB565 target
inline constexpr uint32_t TextLarge = 0x40000;       // large bold font; wins over TextBold

// The bits handed to the device; DT_WORDBREAK (0x10) and the rest are
// dropped: wrapping is the font factory's.
inline constexpr uint32_t kDeviceTextFlags = 0x12F;

class GdiTextRenderer : public RefObject {
 public:
  // The window is a plain back-reference (the kit owns it); null for a
  // renderer that never captures.
  explicit GdiTextRenderer(kit::Window* window);
  // Deletes the section, the device context and the fonts that were made.
  ~GdiTextRenderer() override;

  // The size the text takes with the flags' font (length -1: up to its
  // terminating zero). Only the font bits count: lines always end at line
  // feeds. False for an empty text or when the device cannot measure.
  virtual bool MeasureText(const char16_t* text, int32_t length, Size* size, uint32_t flags);

  // Draws the text into `rect` of the target (RGB565 or 8-bit; other formats
  // get nothing), clipped to the target on every side:
  // - 8-bit: every pixel of the rectangle becomes the level (pixel >> 3) & 0xFF,
  //   0 where there is no ink;
  // - RGB565 with TextGreyLevels: the white-on-black pixels as they are;
  // - RGB565 without: 0xFFFF wherever there is ink; other pixels keep theirs.
  // False when the off-screen section cannot be made (the first call with an
  // empty rectangle) or read.
  virtual bool DrawText(const char16_t* text, int32_t length, RefPtr<Bitmap> target,
                        const Rect& rect, uint32_t flags);

  // Added by callers to a centred caption's vertical position: always 0.
  virtual int32_t TextOffset(uint32_t flags);

  // A new RGB565 bitmap of the window's client size with what the window
  // shows now; null without a window or when the bitmap cannot be made.
  virtual RefPtr<Bitmap> CaptureWindow();

 private:
  bool EnsureDc();
  gdi::FontHandle FontFor(uint32_t flags);
  bool EnsureSection(int32_t w, int32_t h);
  void ReleaseSection();

  gdi::FontHandle normal_font_ = nullptr;
  gdi::FontHandle bold_font_ = nullptr;
  gdi::FontHandle large_font_ = nullptr;
  gdi::DcHandle dc_ = nullptr;
  gdi::BitmapHandle section_ = nullptr;  // RGB565, bottom-up; only ever replaced by a larger one
  int32_t section_width_ = 0;
  int32_t section_height_ = 0;
  kit::Window* window_;
  // What the context held when it was made; selected back before the section
  // or a font is deleted, which the device refuses while they are selected.
  gdi::BitmapHandle original_bitmap_ = nullptr;
  gdi::FontHandle original_font_ = nullptr;
};

}  // namespace qel
