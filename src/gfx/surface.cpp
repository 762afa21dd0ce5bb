/*
 * Trims blits to what a clip rectangle and a source bitmap share, and keeps the pixel pointer,
 * size and clip that drawing works from. A surface begins with its clip at full size, and SetClip
 * and ResetClip change only that clip. The bitmap constructors pick the pixels and size by format
 * before handing them to the base class. MaskSurface::Blit passes its request through ClipBlit and
 * copies the resulting area row by row.
 */
#include "gfx/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gfx/raster_kernel.h"

namespace qel {
namespace {

// A surface only ever covers a bitmap of the format it writes; anything else
// gets an empty surface rather than one that writes past the bitmap's store.
uint8_t* PixelsIf(const RefPtr<Bitmap>& bitmap, PixelFormat format) {
  return bitmap && bitmap->Format() == format ? bitmap->Pixels() : nullptr;
}
int32_t WidthIf(const RefPtr<Bitmap>& bitmap, PixelFormat format) {
  return bitmap && bitmap->Format() == format && bitmap->Pixels() ? bitmap->Width() : 0;
}
int32_t HeightIf(const RefPtr<Bitmap>& bitmap, PixelFormat format) {
  return bitmap && bitmap->Format() == format && bitmap->Pixels() ? bitmap->Height() : 0;
}

}  // namespace

// Moves the source start along with each cut at the clip's left or top, so the pixels that remain
// keep their place. With clip.left 0, a 10 wide blit to x = -3 from sx = 0 becomes x = 0, sx = 3,
// w = 7. False means nothing is visible, and *area is then left unwritten.
bool ClipBlit(const Rect& clip, Point dst, const Rect& src_rect, Size src_size, BlitArea* area) {
  // 64 bits throughout, so far-away coordinates cannot wrap into view.
  int64_t x = dst.x, y = dst.y;
  int64_t sx = src_rect.left, sy = src_rect.top;
  int64_t w = int64_t{src_rect.right} - src_rect.left;
  int64_t h = int64_t{src_rect.bottom} - src_rect.top;
  if (x >= clip.right || y >= clip.bottom) return false;
  if (x < clip.left) {
    sx += clip.left - x;
    w -= clip.left - x;
    x = clip.left;
  }
  if (y < clip.top) {
    sy += clip.top - y;
    h -= clip.top - y;
    y = clip.top;
  }
  // A source start left of the bitmap moves the destination right instead: sx = -2 gives x + 2, w
  // - 2 and sx = 0. This may push x past the clip, which the final size check catches.
  if (sx < 0) {
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  if (sx >= src_size.width || sy >= src_size.height) return false;
  w = std::min(w, src_size.width - sx);
  h = std::min(h, src_size.height - sy);
  w = std::min(w, clip.right - x);
  h = std::min(h, clip.bottom - y);
  if (w <= 0 || h <= 0) return false;
  *area = BlitArea{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(sx),
                   static_cast<int32_t>(sy), static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return true;
}

// clip_ is declared after width_ and height_, so it is built from their clamped values.
Surface::Surface(uint8_t* pixels, int32_t width, int32_t height)
    : pixels_(pixels), width_(std::max(width, 0)), height_(std::max(height, 0)),
      clip_{0, 0, width_, height_} {}

Surface::~Surface() = default;

qel::Size Surface::Size() const { return {width_, height_}; }

Rect Surface::ClipRect() const { return clip_; }

void Surface::SetClip(const Rect& clip) {
  clip_ = Rect{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, width_),
               std::min(clip.bottom, height_)};
}

void Surface::ResetClip() { clip_ = Rect{0, 0, width_, height_}; }

MemorySurface::MemorySurface(void* pixels, int32_t width, int32_t height)
    : Surface(static_cast<uint8_t*>(pixels), width, height) {}

BitmapSurface::BitmapSurface(RefPtr<Bitmap> bitmap)
    : BitmapSurface(std::move(bitmap), PixelFormat::kRgb565) {}

// The base class is initialised first, so the helpers read the bitmap before it is moved into
// bitmap_.
BitmapSurface::BitmapSurface(RefPtr<Bitmap> bitmap, PixelFormat format)
    : Surface(PixelsIf(bitmap, format), WidthIf(bitmap, format), HeightIf(bitmap, format)),
      bitmap_(std::move(bitmap)) {}

MaskSurface::MaskSurface(RefPtr<Bitmap> bitmap)
    : BitmapSurface(std::move(bitmap), PixelFormat::k8Bit) {}

void MaskSurface::Blit(const Bitmap& src, Point dst, const Rect& src_rect) {
  if (src.Format() != PixelFormat::k8Bit) return;
  BlitArea a;
  if (!ClipBlit(clip_, dst, src_rect, src.GetSize(), &a)) return;
  const int64_t dpitch = MaskPitch();
  const int64_t spitch = src.Stride();
  uint8_t* d = pixels_ + a.y * dpitch + a.x;
  const uint8_t* s = src.Pixels() + a.sy * spitch + a.sx;
  // A mask copied onto itself further down must be copied from the bottom.
  if (d > s && RangesOverlap(d, a.h * dpitch, s, a.h * spitch)) {
    // Each source row is read before a lower destination row overwrites it.
    for (int32_t row = a.h - 1; row >= 0; --row)
      std::memmove(d + row * dpitch, s + row * spitch, static_cast<size_t>(a.w));
    return;
  }
  // Here top-down order is right, and memmove covers overlap within a single row.
  for (int32_t row = 0; row < a.h; ++row)
    std::memmove(d + row * dpitch, s + row * spitch, static_cast<size_t>(a.w));
}

}  // namespace qel
