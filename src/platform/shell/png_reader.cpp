// The shell's PNG reader on libpng. Every colour type comes out as 8-bit RGB:
// palettes and low grey depths are expanded, 16-bit channels scaled down,
// grey widened, transparency dropped; interlaced files are read pass by pass
// into the full picture.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/shell/image_loader.h"

namespace qel::shell {
namespace {

// Everything the reading function touches lives here, outside the frame that
// calls setjmp, so nothing of it is left indeterminate by libpng's longjmp.
struct PngRead {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
  DecodedImage* out = nullptr;
  uint64_t max_pixels = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

void ReadBytes(png_structp png, png_bytep buffer, size_t count) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (count > read->size - read->position) png_error(png, "truncated");
  std::memcpy(buffer, read->bytes + read->position, count);
  read->position += count;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// The shell shows no decoder messages.
void OnWarning(png_structp, png_const_charp) {}

bool ReadPng(PngRead& read) {
  if (setjmp(png_jmpbuf(read.png))) return false;
  png_set_read_fn(read.png, &read, ReadBytes);
  png_read_info(read.png, read.info);
  const png_uint_32 width = png_get_image_width(read.png, read.info);
  const png_uint_32 height = png_get_image_height(read.png, read.info);
  if (static_cast<uint64_t>(width) * height > read.max_pixels) return false;

  png_set_expand(read.png);
  png_set_scale_16(read.png);
  png_set_strip_alpha(read.png);
  png_set_gray_to_rgb(read.png);
  const int passes = png_set_interlace_handling(read.png);
  png_read_update_info(read.png, read.info);
  if (png_get_channels(read.png, read.info) != 3 || png_get_bit_depth(read.png, read.info) != 8 ||
      png_get_rowbytes(read.png, read.info) != static_cast<size_t>(width) * 3) {
    return false;
  }
  if (!AllocateImage(width, height, read.out, read.max_pixels)) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(read.png, read.out->Row(static_cast<int32_t>(y)), nullptr);
    }
  }
  return true;
}

}  // namespace

bool DecodePng(const uint8_t* bytes, size_t size, DecodedImage* out, uint64_t max_pixels) {
  *out = DecodedImage{};
  PngRead read;
  read.bytes = bytes;
  read.size = size;
  read.out = out;
  read.max_pixels = max_pixels;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!read.png) return false;
  read.info = png_create_info_struct(read.png);
  const bool ok = read.info && ReadPng(read);
  png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
  if (!ok) *out = DecodedImage{};
  return ok;
}

}  // namespace qel::shell
