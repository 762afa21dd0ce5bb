/*
 * Expands RGB565 frames to packed 8-bit RGB and encodes them with libpng's simplified API, and
 * decodes PNG files into the same packed layout. A frame is fully encoded in memory before the
 * target file is touched, so an encoding error leaves an existing file as it was. Failures come
 * back as false with a message that starts with the path.
 */
#include "platform/kit/headless/png_io.h"

#include <png.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/os/files.h"

namespace qel::kit {

// Repeating the top bits in the low ones makes full intensity reach 255: 31 gives 248 | 7. For
// 0x8410 the parts 16, 32 and 16 become 0x84, 0x82 and 0x84.
uint32_t Rgb565ToRgb(uint16_t pixel) {
  const uint32_t r = (pixel >> 11) & 0x1F;
  const uint32_t g = (pixel >> 5) & 0x3F;
  const uint32_t b = pixel & 0x1F;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

uint32_t RgbImage::At(int32_t x, int32_t y) const {
  // The caller keeps x and y inside the image. At width 3, pixel (1, 1) starts at byte (1 * 3 + 1)
  // * 3 = 12.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

bool WritePng565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height,
                 std::string& error) {
  // Must precede the size_t casts, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0) {
    error = path + ": empty frame";
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
    const uint32_t c = Rgb565ToRgb(pixels[i]);
    rgb[i * 3] = static_cast<uint8_t>(c >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(c);
  }

  const std::filesystem::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Encoded in memory, then written through the device's atomic replacement.
  png_alloc_size_t size = 0;
  std::vector<uint8_t> encoded;
  // With no buffer this call only works out the size; the second one encodes.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), width * 3, nullptr);
  if (ok) {
    encoded.resize(size);
    ok = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), width * 3, nullptr);
  }
  if (!ok) {
    error = path + ": cannot write the PNG: " + image.message;
    png_image_free(&image);
    return false;
  }
  if (const int code = os::WriteFileAtomically(os::FromHostPath(path), encoded.data(), size)) {
    error = path + ": cannot write the PNG: " + std::strerror(code);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  png.format = PNG_FORMAT_RGB;
  // Refuse what no frame of ours can be before sizing a buffer for it.
  constexpr uint64_t kMaxBytes = 256ull << 20;
  // Multiplied in 64 bits so that it cannot wrap; the limit also keeps both sides within int32_t.
  if (static_cast<uint64_t>(png.width) * png.height * 3 > kMaxBytes) {
    error = path + ": image too large";
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  // On failure `image` already has the new size, so its content counts only when the result is
  // true.
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace qel::kit
