// The drawing target of the whole game: a rectangle of RGB565 pixels (8-bit
// for MaskSurface) with a clip rectangle. Every screen, transition, button
// and text routine draws through these operations and through nothing else.
// Unless an operation says otherwise, drawing never writes outside the clip
// rectangle and never reads outside its source bitmap; a source of the wrong
// format draws nothing. No operation reports failure or allocates memory.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"

namespace qel {

class LightMap;
struct PieceMask;

// The quadrilateral of BlitTrapezoid: vertical left and right edges, each a
// column with its top row and height, and a brightness in 64ths.
struct TrapezoidQuad {
  int32_t x0 = 0;
  int32_t top0 = 0;
  int32_t h0 = 0;
  int32_t x1 = 0;
  int32_t top1 = 0;
  int32_t h1 = 0;
  int32_t k = 64;  // 64 leaves colours unchanged
};

class Surface : public RefObject {
 public:
  ~Surface() override;

  virtual qel::Size Size() const;
  virtual Rect ClipRect() const;
  // Left and top raised to at least 0, right and bottom lowered to at most
  // the size; nothing else is checked (an inverted clip draws nothing).
  virtual void SetClip(const Rect& clip);
  virtual void ResetClip();

  // The blits take a source rectangle of an RGB565 bitmap and the point its
  // top-left corner goes to.
  virtual void Blit(const Bitmap& src, Point dst, const Rect& src_rect);
  // A washed-out copy: every channel mapped into a narrow light-grey band.
  virtual void BlitFaded(const Bitmap& src, Point dst, const Rect& src_rect);
  // Darkened by level 0..255; 0 fills the whole clip rectangle black.
  virtual void BlitDimmed(const Bitmap& src, int32_t level, Point dst, const Rect& src_rect);
  // Copies every pixel that differs from the key (0x00RRGGBB).
  virtual void BlitKeyed(const Bitmap& src, uint32_t key, Point dst, const Rect& src_rect);
  virtual void BlitTrapezoid(const Bitmap& src, const Bitmap& selector, uint8_t selector_value,
                             const TrapezoidQuad& quad, const Rect& src_rect);
  // Paints the colour through an 8-bit mask; the rectangle lies in the mask.
  virtual void FillMasked(ColorRef colour, const Bitmap& mask, Point dst, const Rect& mask_rect);
  // The masks are 8-bit bitmaps read at the source's coordinates.
  virtual void BlitMaskedAlpha(const Bitmap& src, const Bitmap& mask, int32_t alpha, Point dst,
                               const Rect& src_rect);
  virtual void BlitMasked(const Bitmap& src, const Bitmap& mask, Point dst, const Rect& src_rect);
  // Constant alpha 0..255: 0 draws nothing, 255 copies.
  virtual void BlitAlpha(const Bitmap& src, int32_t alpha, Point dst, const Rect& src_rect);
  // Adds the masked source to the destination; channels wrap around.
  virtual void BlitMaskedAdd(const Bitmap& src, const Bitmap& mask, Point dst, const Rect& src_rect);

  // Puzzle pieces through their run-length masks and the light map; the
  // rectangle is the piece's in the picture (in mask units for the zoomed
  // forms, whose masks have half the picture's resolution). Levels 0..127.
  virtual void DrawPiece(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                         Point dst, const Rect& piece);
  virtual void DrawPieceLit(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                            Point dst, const Rect& piece, int32_t level);
  virtual void DrawPieceZoomed(const Bitmap& picture, const PieceMask& mask, const LightMap& light,
                               Point dst, const Rect& piece);
  virtual void DrawPieceZoomedLit(const Bitmap& picture, const PieceMask& mask,
                                  const LightMap& light, Point dst, const Rect& piece,
                                  int32_t level);

  // Scales the source rectangle into the destination rectangle by area
  // averaging; equal sizes are a Blit.
  virtual void StretchBlit(const Bitmap& src, const Rect& dst_rect, const Rect& src_rect);
  // The fills take a rectangle, or null for the whole clip rectangle.
  virtual void FillRect(ColorRef colour, const Rect* rect);
  virtual void FillRectAlpha(ColorRef colour, int32_t alpha, const Rect* rect);
  // Four-corner gradient (top-left, top-right, bottom-left, bottom-right)
  // with a 4x4 ordered dither. It is bounded by the surface, not the clip.
  virtual void FillGradient(const Rect& rect, ColorRef top_left, ColorRef top_right,
                            ColorRef bottom_left, ColorRef bottom_right);
  // The source upside down from its bottom row, its width stretched to the
  // destination, faded from alpha_top to alpha_bottom (weights out of 256).
  virtual void BlitReflection(const Bitmap& src, const Rect& src_rect, const Rect& dst_rect,
                              int32_t alpha_top, int32_t alpha_bottom);
  // Blends the colour over a 2r x 2r square around each point plus offset.
  virtual void FillSquaresAlpha(const Point* points, int32_t count, ColorRef colour, int32_t alpha,
                                int32_t half_size, Point offset);

  uint8_t* Pixels() const { return pixels_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Bytes from one RGB565 row to the next: width rounded up to even pixels.
  int64_t Pitch() const { return RowStride(width_, PixelFormat::kRgb565); }
  uint16_t* Row565(int32_t y) const {
    return reinterpret_cast<uint16_t*>(pixels_ + y * Pitch());
  }

 protected:
  Surface(uint8_t* pixels, int32_t width, int32_t height);

  uint8_t* pixels_;  // owned by whoever made the surface's target
  int32_t width_;
  int32_t height_;
  Rect clip_;
};

// Over a pixel buffer its owner keeps (the render target, the canvas), laid
// out as an RGB565 bitmap of the same width. The buffer is not freed.
class MemorySurface : public Surface {
 public:
  MemorySurface(void* pixels, int32_t width, int32_t height);
  // Aims the surface at another buffer of the same size; the clip stays.
  void SetPixels(void* pixels) { pixels_ = static_cast<uint8_t*>(pixels); }
};

// Over an RGB565 bitmap, which it keeps alive. It takes the bitmap's pixels
// and size once: after the bitmap is resized its owner makes a new surface.
// A bitmap of another format gives a surface of size 0 that draws nothing.
class BitmapSurface : public Surface {
 public:
  explicit BitmapSurface(RefPtr<Bitmap> bitmap);
  const RefPtr<Bitmap>& Target() const { return bitmap_; }

 protected:
  BitmapSurface(RefPtr<Bitmap> bitmap, PixelFormat format);

 private:
  RefPtr<Bitmap> bitmap_;  // counted: the surface keeps its pixels alive
};

// Over an 8-bit bitmap: Blit copies 8-bit pixels from an 8-bit source, and
// every drawing operation after Blit does nothing.
class MaskSurface : public BitmapSurface {
 public:
  explicit MaskSurface(RefPtr<Bitmap> bitmap);

  // Bytes from one row to the next: width rounded up to a multiple of 4.
  int64_t MaskPitch() const { return RowStride(width_, PixelFormat::k8Bit); }

  void Blit(const Bitmap& src, Point dst, const Rect& src_rect) override;
  void BlitFaded(const Bitmap&, Point, const Rect&) override {}
  void BlitDimmed(const Bitmap&, int32_t, Point, const Rect&) override {}
  void BlitKeyed(const Bitmap&, uint32_t, Point, const Rect&) override {}
  void BlitTrapezoid(const Bitmap&, const Bitmap&, uint8_t, const TrapezoidQuad&,
                     const Rect&) override {}
  void FillMasked(ColorRef, const Bitmap&, Point, const Rect&) override {}
  void BlitMaskedAlpha(const Bitmap&, const Bitmap&, int32_t, Point, const Rect&) override {}
  void BlitMasked(const Bitmap&, const Bitmap&, Point, const Rect&) override {}
  void BlitAlpha(const Bitmap&, int32_t, Point, const Rect&) override {}
  void BlitMaskedAdd(const Bitmap&, const Bitmap&, Point, const Rect&) override {}
  void DrawPiece(const Bitmap&, const PieceMask&, const LightMap&, Point, const Rect&) override {}
  void DrawPieceLit(const Bitmap&, const PieceMask&, const LightMap&, Point, const Rect&,
                    int32_t) override {}
  void DrawPieceZoomed(const Bitmap&, const PieceMask&, const LightMap&, Point,
                       const Rect&) override {}
  void DrawPieceZoomedLit(const Bitmap&, const PieceMask&, const LightMap&, Point, const Rect&,
                          int32_t) override {}
  void StretchBlit(const Bitmap&, const Rect&, const Rect&) override {}
  void FillRect(ColorRef, const Rect*) override {}
  void FillRectAlpha(ColorRef, int32_t, const Rect*) override {}
  void FillGradient(const Rect&, ColorRef, ColorRef, ColorRef, ColorRef) override {}
  void BlitReflection(const Bitmap&, const Rect&, const Rect&, int32_t, int32_t) override {}
  void FillSquaresAlpha(const Point*, int32_t, ColorRef, int32_t, int32_t, Point) override {}
};

}  // namespace qel
