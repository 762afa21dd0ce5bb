/*
 * Makes one GDI bitmap section, keeps its handle, pixel pointer and layout, and gives them up
 * again. Create fills the fields only once the GDI has answered both a handle and a pixel pointer,
 * so a failure leaves the object empty. Free and Detach both let go of the memory context before
 * the section, and Clear comes last because it wipes the handles they need.
 */
#include "gfx/dib_bitmap.h"

namespace qel {
namespace {

// 96 / 0.0254 is 3779.5, rounded up.
constexpr int32_t kPixelsPerMetre = 3780;  // 96 dots per inch

struct DibFormat {
  uint16_t bits;
  uint32_t compression;
};
// Indexed by the format number given to Create, so the order must follow the kDib constants.
constexpr DibFormat kFormats[5] = {
    {1, gdi::kCompressionRgb},  {4, gdi::kCompressionRgb},        {8, gdi::kCompressionRgb},
    {16, gdi::kCompressionBitfields}, {24, gdi::kCompressionRgb},
};

constexpr uint32_t Grey(uint32_t v) { return (v << 16) | (v << 8) | v; }

}  // namespace

DibBitmap::~DibBitmap() { Free(); }

bool DibBitmap::Create(int32_t width, int32_t height, int32_t format) {
  Free();
  if (width < 1 || height < 1 || format < 0 || format > 4) return false;
  const DibFormat f = kFormats[format];
  // Bits are rounded up to bytes, then to a multiple of 4: 3 pixels of 24 bits take 9 bytes and
  // get 12.
  const int64_t stride = ((int64_t{f.bits} * width + 7) / 8 + 3) & ~int64_t{3};
  const int64_t image_bytes = stride * height;
  // The header's image size is cast to 32 bits below, so a larger image is refused here.
  if (image_bytes > UINT32_MAX) return false;

  gdi::DibInfo info;
  info.header.size = 40;
  info.header.width = width;
  info.header.height = height;
  info.header.planes = 1;
  info.header.bit_count = f.bits;
  info.header.compression = f.compression;
  info.header.size_image = static_cast<uint32_t>(image_bytes);
  info.header.x_pels_per_meter = kPixelsPerMetre;
  info.header.y_pels_per_meter = kPixelsPerMetre;
  switch (format) {
    case kDibMono:
      info.colours[0] = 0x000000;
      info.colours[1] = 0xFFFFFF;
      break;
    case kDibGrey16:
      // Entry 15 is 0xF0F0F0, so this ramp stops short of full white.
      for (uint32_t i = 0; i < 16; ++i) info.colours[i] = Grey(16 * i);
      break;
    case kDibGrey256:
      for (uint32_t i = 0; i < 256; ++i) info.colours[i] = Grey(i);
      break;
    case kDibRgb565:
      // With bitfields compression the first three entries are the red, green and blue masks, not
      // colours.
      info.colours[0] = 0xF800;
      info.colours[1] = 0x07E0;
      info.colours[2] = 0x001F;
      break;
    default:
      break;
  }

  gdi::DcHandle screen = gdi::GetScreenDc();
  if (!screen) return false;
  void* bits = nullptr;
  gdi::BitmapHandle bitmap = gdi::CreateDibSection(screen, info, &bits);
  gdi::ReleaseScreenDc(screen);
  if (!bitmap || !bits) {
    if (bitmap) gdi::DeleteObject(bitmap);
    Clear();
    return false;
  }
  valid_ = true;
  width_ = width;
  height_ = height;
  stride_ = static_cast<int32_t>(stride);
  bits_per_pixel_ = f.bits;
  bits_ = static_cast<uint8_t*>(bits);
  bitmap_ = bitmap;
  return true;
}

void DibBitmap::Free() {
  if (valid_ && bitmap_) {
    ReleaseMemoryDC();
    gdi::DeleteObject(bitmap_);
  }
  Clear();
}

gdi::BitmapHandle DibBitmap::Detach() {
  if (!valid_) return nullptr;
  ReleaseMemoryDC();
  gdi::BitmapHandle bitmap = bitmap_;
  Clear();
  return bitmap;
}

bool DibBitmap::ReleaseMemoryDC() {
  if (!valid_) return false;
  if (!memory_dc_) return true;
  // Restoring puts the context's earlier bitmap back, which frees the section from it for
  // deletion.
  gdi::RestoreDc(memory_dc_, saved_dc_);
  gdi::DeleteDc(memory_dc_);
  memory_dc_ = nullptr;
  saved_dc_ = 0;
  return true;
}

void DibBitmap::AdoptMemoryDC(gdi::DcHandle dc, int saved) {
  if (!valid_) return;
  ReleaseMemoryDC();
  memory_dc_ = dc;
  saved_dc_ = saved;
}

// Forgets the handles without releasing them, so whatever is still owned must be released or
// handed over first.
void DibBitmap::Clear() {
  valid_ = false;
  width_ = 0;
  height_ = 0;
  stride_ = 0;
  bits_per_pixel_ = 0;
  bits_ = nullptr;
  bitmap_ = nullptr;
  memory_dc_ = nullptr;
  saved_dc_ = 0;
}

void DeleteGdiObject(gdi::BitmapHandle& handle) {
  if (handle && gdi::DeleteObject(handle)) handle = nullptr;
}

void DeleteGdiObject(gdi::FontHandle& handle) {
  if (handle && gdi::DeleteObject(handle)) handle = nullptr;
}

}  // namespace qel
