/*
 * Holds an image's pixels in a BigBuffer and resizes, halves and doubles them in place. Byte needs
 * are worked out in 64 bits by ImageBytes and brought to size_t through StoreBytes, so a size that
 * cannot be addressed ends as std::bad_alloc like a failed allocation. The store does not shrink:
 * after a smaller SetSize or a Halve, width_ and height_ cover just the front part of it. Pointers
 * to the pixels must be taken after growth, which can move the block.
 */
#include "gfx/bitmap.h"

#include <cstring>
#include <new>

#include "gfx/surface.h"

namespace qel {
namespace {

// Stores are sized in size_t; a need beyond it cannot be had at all.
size_t StoreBytes(uint64_t bytes) {
  if (bytes > SIZE_MAX) throw std::bad_alloc();
  return static_cast<size_t>(bytes);
}

}  // namespace

Bitmap::Bitmap(Size size, PixelFormat format) : Bitmap(size.width, size.height, format) {}

Bitmap::Bitmap(int32_t width, int32_t height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  store_.Resize(StoreBytes(ImageBytes(width, height, format)));
}

Bitmap::Bitmap(const Bitmap& other)
    : RefObject(), width_(other.width_), height_(other.height_), format_(other.format_),
      store_(other.store_) {}

Bitmap::~Bitmap() = default;

void Bitmap::SetSize(Size size) {
  // The byte count and the store come first: if either step throws, width_ and height_ still
  // describe the old image.
  const size_t need = StoreBytes(ImageBytes(size.width, size.height, format_));
  if (need > store_.size()) store_.Resize(need);
  width_ = size.width;
  height_ = size.height;
}

bool Bitmap::TrySetSize(Size size, bool keep_buffer) {
  const uint64_t need = ImageBytes(size.width, size.height, format_);
  // Capacity is compared, not size: growing within the capacity keeps the same block.
  if (keep_buffer && store_.capacity() < need) return false;
  SetSize(size);
  return true;
}

void Bitmap::Reserve(Size size) {
  const size_t need = StoreBytes(ImageBytes(size.width, size.height, format_));
  if (need > store_.size()) store_.Resize(need);
}

void Bitmap::Halve() {
  const int32_t w = width_ >> 1;
  const int32_t h = height_ >> 1;
  const int64_t old_stride = Stride();
  const int64_t new_stride = RowStride(w, format_);
  uint8_t* base = store_.data();
  // A destination row never lies behind its source rows, and a destination
  // pixel never behind its source pixels, so top-down and left to right is safe.
  if (format_ == PixelFormat::k8Bit) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* a = base + 2 * y * old_stride;
      const uint8_t* b = a + old_stride;
      uint8_t* d = base + y * new_stride;
      for (int32_t x = 0; x < w; ++x) {
        // The mean is cut down, not rounded: 255, 255, 2 and 2 sum to 514 and give 128.
        d[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
      }
    }
  } else if (format_ == PixelFormat::kRgb565) {
    for (int32_t y = 0; y < h; ++y) {
      const uint16_t* a = reinterpret_cast<const uint16_t*>(base + 2 * y * old_stride);
      const uint16_t* b = reinterpret_cast<const uint16_t*>(base + (2 * y + 1) * old_stride);
      uint16_t* d = reinterpret_cast<uint16_t*>(base + y * new_stride);
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
        // Red and blue summed in one word (their sums cannot meet), green in another.
        const uint32_t rb = ((p0 & 0xF81F) + (p1 & 0xF81F) + (p2 & 0xF81F) + (p3 & 0xF81F)) >> 2;
        const uint32_t g = ((p0 & 0x07E0) + (p1 & 0x07E0) + (p2 & 0x07E0) + (p3 & 0x07E0)) >> 2;
        // The shift leaves the low two bits of the red and green sums just below their channel,
        // where the masks drop them: reds of 31, 31, 31 and 0 sum to 93 and keep 23.
        d[x] = static_cast<uint16_t>((rb & 0xF81F) | (g & 0x07E0));
      }
    }
  }
  width_ = w;
  height_ = h;
}

void Bitmap::Double() {
  if (format_ != PixelFormat::kRgb565) return;
  const int64_t w2 = int64_t{width_} * 2;
  const int64_t h2 = int64_t{height_} * 2;
  // A doubled side that int32_t cannot hold, such as 2 x 2^30, is reported like a store that
  // cannot be had.
  if (w2 > INT32_MAX || h2 > INT32_MAX) throw std::bad_alloc();
  const Size doubled{static_cast<int32_t>(w2), static_cast<int32_t>(h2)};
  Reserve(doubled);
  const int64_t old_stride = Stride();
  const int64_t new_stride = RowStride(doubled.width, format_);
  // Taken after Reserve, which may have moved the store; width_ is still the old one, so Stride()
  // above gives the source rows.
  uint8_t* base = store_.data();
  // Bottom-up: the two rows a source row becomes lie at or behind it, and
  // every source row above is still untouched.
  for (int32_t r = height_ - 1; r >= 0; --r) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(base + r * old_stride);
    uint16_t* lower = reinterpret_cast<uint16_t*>(base + (2 * r + 1) * new_stride);
    for (int32_t x = width_ - 1; x >= 0; --x) {
      const uint16_t p = s[x];
      lower[2 * x] = p;
      lower[2 * x + 1] = p;
    }
    // The upper row is written last because for r = 0 it lies on the source row itself. Doubled
    // rows have no padding: 4 bytes per source pixel is already a multiple of 4.
    std::memcpy(base + 2 * r * new_stride, lower, static_cast<size_t>(w2) * 2);
  }
  width_ = doubled.width;
  height_ = doubled.height;
}

RefPtr<Surface> Bitmap::CreateSurface() {
  if (format_ == PixelFormat::kRgb565) return MakeRef<BitmapSurface>(RefPtr<Bitmap>(this));
  if (format_ == PixelFormat::k8Bit) return MakeRef<MaskSurface>(RefPtr<Bitmap>(this));
  return nullptr;
}

RefPtr<Bitmap> NewBitmap(Size size, PixelFormat format) {
  try {
    return MakeRef<Bitmap>(size, format);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qel
