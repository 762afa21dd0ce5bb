// The shell's picture loader: what the device's shell offers for pictures the
// player chose whose names are not those of JPEG files. It reads PNG (any
// colour type and depth, interlaced or not; 16-bit channels scaled to 8,
// transparency dropped), GIF (the first frame on its logical screen), BMP (1,
// 4 and 8 bits with a colour table, 16 and 32 bits plain or with bit fields,
// 24 bits; bottom-up or top-down rows) and JPEG (grey or colour, baseline or
// progressive). The format is told by the file's first bytes, never by its
// name, so a renamed file still loads: a photo saved as "photo.png" is read
// as the JPEG it is.
//
// The answer is plain RGB rows; turning them into the game's own image types
// is the caller's business. Every size in a file is checked against the bytes
// that are really there, and a picture of more than kMaxImagePixels is
// refused, so a small damaged or hostile file can neither read outside its
// bytes nor ask for gigabytes. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qel::shell {

// A decoded picture: rows top-down, each width x 3 bytes (red, green, blue)
// with no padding.
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  const uint8_t* Row(int32_t y) const {
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
  }
  uint8_t* Row(int32_t y) {
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
  }
};

// 8000 x 8000 and a little more: larger than any camera picture of the
// device's day, small enough that the decoded rows fit in memory twice.
inline constexpr uint64_t kMaxImagePixels = uint64_t{64} << 20;

enum class ImageKind { kUnknown, kPng, kGif, kBmp, kJpeg };

// What the first bytes say the file is.
ImageKind SniffImage(const uint8_t* bytes, size_t size);

// Decodes a whole file held in memory. False (and *out empty) for a format
// the loader does not read, a damaged file or a picture of more than
// max_pixels (a caller that only wants small pictures lowers it).
bool DecodeImage(const uint8_t* bytes, size_t size, DecodedImage* out,
                 uint64_t max_pixels = kMaxImagePixels);

// Reads and decodes the file at a device path.
bool LoadImage(std::u16string_view path, DecodedImage* out);

// The readers behind DecodeImage, one per format.
bool DecodePng(const uint8_t* bytes, size_t size, DecodedImage* out,
               uint64_t max_pixels = kMaxImagePixels);
bool DecodeGif(const uint8_t* bytes, size_t size, DecodedImage* out,
               uint64_t max_pixels = kMaxImagePixels);
bool DecodeBmpFile(const uint8_t* bytes, size_t size, DecodedImage* out,
                   uint64_t max_pixels = kMaxImagePixels);
bool DecodeJpeg(const uint8_t* bytes, size_t size, DecodedImage* out,
                uint64_t max_pixels = kMaxImagePixels);

// Sizes the pixel rows for width x height, or answers false when the picture
// is empty or larger than max_pixels. Shared by the readers.
bool AllocateImage(int64_t width, int64_t height, DecodedImage* out,
                   uint64_t max_pixels = kMaxImagePixels);

}  // namespace qel::shell
