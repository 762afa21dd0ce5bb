/*
 * Tells a picture's format from its leading bytes, has that format's reader decode it and answers
 * with RGB rows or an empty picture. LoadImage maps a file and gives the mapped bytes to
 * DecodeImage, which asks SniffImage and calls one reader. AllocateImage applies the pixel limit
 * before any row memory is requested.
 */
#include "platform/shell/image_loader.h"

#include <cstring>
#include <new>

#include "platform/os/files.h"

namespace qel::shell {

ImageKind SniffImage(const uint8_t* bytes, size_t size) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!bytes) return ImageKind::kUnknown;
  // Each size test comes before the bytes are touched, so a file of two bytes can be compared with
  // "BM" without reading past its end.
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0) return ImageKind::kPng;
  if (size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0)) {
    return ImageKind::kGif;
  }
  if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ImageKind::kBmp;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageKind::kJpeg;
  return ImageKind::kUnknown;
}

bool AllocateImage(int64_t width, int64_t height, DecodedImage* out, uint64_t max_pixels) {
  out->width = 0;
  out->height = 0;
  out->pixels.clear();
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
  // Both sides are at most INT32_MAX here, so this product cannot wrap. 20000 x 20000 gives
  // 400,000,000, over the default limit of 67,108,864.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > max_pixels) return false;
  try {
    out->pixels.assign(static_cast<size_t>(width * height * 3), 0);
  } catch (const std::bad_alloc&) {
    out->pixels = {};
    return false;
  }
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  return true;
}

bool DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* out, uint64_t max_pixels) {
  bool ok = false;
  switch (SniffImage(bytes, size)) {
    case ImageKind::kPng:
      ok = DecodePng(bytes, size, out, max_pixels);
      break;
    case ImageKind::kGif:
      ok = DecodeGif(bytes, size, out, max_pixels);
      break;
    case ImageKind::kBmp:
      ok = DecodeBmpFile(bytes, size, out, max_pixels);
      break;
    case ImageKind::kJpeg:
      ok = DecodeJpeg(bytes, size, out, max_pixels);
      break;
    case ImageKind::kUnknown:
      break;
  }
  // For kUnknown no reader has touched *out, so this also clears whatever picture an earlier call
  // left there.
  if (!ok) *out = DecodedImage{};
  return ok;
}

bool LoadImage(std::u16string_view path, DecodedImage* out) {
  *out = DecodedImage{};
  os::File file = os::File::Open(path, os::kOpenExisting, os::kAccessRead);
  if (!file.IsOpen()) return false;
  os::FileMapping mapping = os::FileMapping::MapWhole(file);
  if (!mapping.IsMapped() || mapping.size() > SIZE_MAX) return false;
  return DecodeImage(mapping.data(), static_cast<size_t>(mapping.size()), out);
}

}  // namespace qel::shell
