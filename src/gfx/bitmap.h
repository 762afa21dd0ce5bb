// The one in-memory image type: skins, pictures, piece images, text sprites,
// alpha masks and render targets are all Bitmaps. Rows run top-down, each
// padded to whole 32-bit words, so an RGB565 row holds an even number of
// pixels and an 8-bit row a multiple of four.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/big_buffer.h"

namespace qel {

class Surface;

// Any code other than these two has no pixels (0 bytes per pixel).
enum class PixelFormat : uint32_t {
  k8Bit = 1,   // alpha masks and grey images: 0 transparent or black, 255 opaque or white
  kRgb565 = 2, // little-endian words, red in bits 11-15, blue in bits 0-4
};

constexpr int32_t BytesPerPixel(PixelFormat format) {
  return format == PixelFormat::k8Bit ? 1 : format == PixelFormat::kRgb565 ? 2 : 0;
}

// Bytes from one row to the next: width x bytes per pixel rounded up to a
// multiple of 4. In 64 bits, like every size derived from it.
constexpr int64_t RowStride(int32_t width, PixelFormat format) {
  if (width <= 0) return 0;
  return (static_cast<int64_t>(width) * BytesPerPixel(format) + 3) & ~int64_t{3};
}

// The bytes an image of that size needs; 0 for an empty or negative size.
constexpr uint64_t ImageBytes(int32_t width, int32_t height, PixelFormat format) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<uint64_t>(RowStride(width, format)) * static_cast<uint64_t>(height);
}

class Bitmap : public RefObject {
 public:
  // A zeroed image of exactly the bytes it needs. Throws std::bad_alloc when
  // the store cannot be had; NewBitmap is the place that turns that into null.
  Bitmap(Size size, PixelFormat format);
  Bitmap(int32_t width, int32_t height, PixelFormat format);
  // A snapshot: same size and format, the store's bytes copied.
  explicit Bitmap(const Bitmap& other);
  ~Bitmap() override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  qel::Size GetSize() const { return {width_, height_}; }
  PixelFormat Format() const { return format_; }
  int32_t BytesPerPixel() const { return qel::BytesPerPixel(format_); }
  int64_t Stride() const { return RowStride(width_, format_); }
  const BigBuffer& Store() const { return store_; }

  // The first byte of the store; null when the store is empty.
  uint8_t* Pixels() { return store_.empty() ? nullptr : store_.data(); }
  const uint8_t* Pixels() const { return store_.empty() ? nullptr : store_.data(); }
  // Row y of the image; y must be inside it.
  uint8_t* Row(int32_t y) { return store_.data() + y * Stride(); }
  const uint8_t* Row(int32_t y) const { return store_.data() + y * Stride(); }
  uint16_t* Row565(int32_t y) { return reinterpret_cast<uint16_t*>(Row(y)); }
  const uint16_t* Row565(int32_t y) const { return reinterpret_cast<const uint16_t*>(Row(y)); }

  // New width and height; the store grows (new bytes zero, old bytes kept at
  // their offsets, not rearranged for the new stride) but never shrinks.
  void SetSize(Size size);
  // As SetSize, except that with keep_buffer set it refuses (false, nothing
  // changed) when the store's capacity is short, so the pixels never move and
  // surfaces made over the bitmap stay valid.
  bool TrySetSize(Size size, bool keep_buffer);
  // Grows the store for an image of that size; width and height stay.
  void Reserve(Size size);

  // 2x2 box average in place; an odd last column and row are dropped.
  void Halve();
  // Every RGB565 pixel becomes a 2x2 block, in place.
  void Double();

  // A new surface over this bitmap with its own clip: a BitmapSurface for
  // RGB565, a MaskSurface for 8-bit, null otherwise. The surface holds a
  // counted reference, so the bitmap must be held by RefPtr itself.
  RefPtr<Surface> CreateSurface();

 private:
  int32_t width_;
  int32_t height_;
  PixelFormat format_;
  BigBuffer store_;
};

// The one place where an allocation failure becomes a null bitmap rather
// than an exception.
RefPtr<Bitmap> NewBitmap(Size size, PixelFormat format);

}  // namespace qel
