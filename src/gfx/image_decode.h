// Image files of the game's file systems (resource archives, picture packs,
// folders) turned into Bitmaps: JPEG through libjpeg, uncompressed BMP through
// our own reader. The caller picks the pixel format by the load mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "storage/stream.h"

namespace qel {

// Load modes; modes 1 and 2 are also the PixelFormat of the result.
inline constexpr uint32_t kLoad8Bit = 1;      // alpha masks and grey images
inline constexpr uint32_t kLoadRgb565 = 2;
inline constexpr uint32_t kLoadDithered = 3;  // RGB565; JPEG pixels through the 4x4 dither

// 8-bit channels to RGB565, keeping the top 5, 6 and 5 bits.
constexpr uint16_t Rgb888To565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A bitmap of the file at `path`, or null: a missing, empty or unmappable
// file, a BMP the reader refuses, a JPEG that libjpeg rejects or whose header
// is cut short. A name whose text from its last '.' is exactly ".bmp" is read
// as BMP, every other name as JPEG. A JPEG is decoded into `reuse` when one
// is given (it must have the mode's format and the capacity for the picture,
// else null; its store never moves); a BMP always gives a new bitmap. A JPEG
// whose data ends early keeps the rows that could be decoded; one in a colour
// space other than grey and RGB converts no row.
RefPtr<Bitmap> LoadImageFile(FileSystem* file_system, std::u16string_view path, uint32_t mode,
                             const RefPtr<Bitmap>& reuse = nullptr);
// The mode-3 load.
RefPtr<Bitmap> LoadImageFileDithered(FileSystem* file_system, std::u16string_view path,
                                     const RefPtr<Bitmap>& reuse = nullptr);

// A new bitmap from the bytes of a BMP file, or null. Reads the layout the
// game's own BMPs have: an info header of 40 bytes, 16 bits (always 5-5-5) or
// 24 bits, rows bottom-up; bitmap-array headers in front are skipped. The
// file's sizes are checked against its bytes. Mode 1 or 2; any other mode
// gives a bitmap of that format, which has no pixels.
RefPtr<Bitmap> DecodeBmp(const uint8_t* bytes, size_t count, uint32_t mode);

// A file of a file system mapped whole: the loaders' common first step. The
// stream is kept because it owns the mapping.
struct MappedImageFile {
  RefPtr<Stream> stream;
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};
// False for a null file system, a name that does not open, an empty file or
// a refused mapping.
bool MapImageFile(FileSystem* file_system, std::u16string_view path, MappedImageFile* out);

// The last occurrence of c in text, or null.
const char16_t* FindLastChar(std::u16string_view text, char16_t c);

// Whether the name ends in "jpg" or "jpeg", in any mix of case. The dot is
// not looked at, so "xjpg" counts too.
bool IsJpegFileName(const char16_t* name, size_t length);

}  // namespace qel
