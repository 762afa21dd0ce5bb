/*
 * Turns an image file into a bitmap: the file is mapped whole and its bytes go to one of two
 * decoders, chosen by the path's extension. A BMP has its sizes checked against the byte count
 * before its pixels are converted. A JPEG comes row by row from a decoder that must be opened and
 * started before its output size is read. The mapping is held by a local of the loader, so the
 * bytes stay valid until decoding ends.
 */
#include "gfx/image_decode.h"

#include <algorithm>

#include "base/endian.h"
#include "base/utf.h"
#include "gfx/colour565.h"
#include "gfx/jpeg_decoder.h"

namespace qel {
namespace {

constexpr uint32_t kBmpArraySignature = 0x4142;  // "BA"
constexpr uint32_t kBmpInfoHeaderSize = 40;
constexpr uint32_t kBmpBitFields = 3;

bool IsBmpPath(std::u16string_view path) {
  const char16_t* dot = FindLastChar(path, u'.');
  if (!dot) return false;
  // The view starts at the dot itself: in "Menu/noise.bmp" the dot is at 10 of 14, so 4 characters
  // are compared.
  const std::u16string_view extension(dot, static_cast<size_t>(path.data() + path.size() - dot));
  return extension == u".bmp";  // exactly: ".BMP" is decoded as JPEG
}

// One decoded JPEG row into a bitmap row.
void ConvertJpegRow(const uint8_t* src, bool grey, uint32_t mode, int32_t width, int32_t y,
                    uint8_t* dst) {
  if (mode == kLoad8Bit) {
    if (grey) {
      std::copy(src, src + width, dst);
    } else {
      // Blue is left out: 200, 100, 50 gives (200 + 100) >> 1 = 150.
      for (int32_t x = 0; x < width; ++x, src += 3) dst[x] = static_cast<uint8_t>((src[0] + src[1]) >> 1);
    }
    return;
  }
  auto* out = reinterpret_cast<uint16_t*>(dst);
  if (mode == kLoadRgb565) {
    if (grey) {
      for (int32_t x = 0; x < width; ++x) out[x] = Rgb888To565(src[x], src[x], src[x]);
    } else {
      for (int32_t x = 0; x < width; ++x, src += 3) out[x] = Rgb888To565(src[0], src[1], src[2]);
    }
    return;
  }
  // The channels are shifted up 16 bits for the dither; x and y choose the place in its pattern,
  // so y must be the row's index in the picture.
  for (int32_t x = 0; x < width; ++x) {
    const int32_t r = grey ? src[x] : src[3 * x];
    const int32_t g = grey ? src[x] : src[3 * x + 1];
    const int32_t b = grey ? src[x] : src[3 * x + 2];
    out[x] = DitherPixel565(r << 16, g << 16, b << 16, x, y);
  }
}

RefPtr<Bitmap> DecodeJpeg(const MappedImageFile& file, uint32_t mode, const RefPtr<Bitmap>& reuse) {
  JpegDecoder decoder;
  if (!decoder.Open(file.bytes, file.size) || !decoder.Start()) return nullptr;
  const Size size = decoder.OutputSize();
  const PixelFormat format = mode == kLoad8Bit ? PixelFormat::k8Bit : PixelFormat::kRgb565;
  RefPtr<Bitmap> bitmap = reuse;
  if (bitmap) {
    // Another format would be written with the wrong pixel size.
    if (bitmap->Format() != format || !bitmap->TrySetSize(size, true)) return nullptr;
  } else {
    bitmap = NewBitmap(size, format);
    if (!bitmap) return nullptr;
  }
  const bool grey = decoder.IsGreyOutput();
  // A CMYK or YCCK file: no row is converted, the bitmap stays as it was.
  if (!grey && !decoder.IsRgbOutput()) return bitmap;
  uint8_t* buffer = decoder.RowBuffer();
  // Grey samples already have the layout of an 8-bit row, so the decoder writes them straight into
  // the bitmap.
  const bool straight = mode == kLoad8Bit && grey;
  while (decoder.OutputRow() < static_cast<uint32_t>(size.height)) {
    // Taken before ReadRow, which moves the decoder on to the next row.
    const int32_t y = static_cast<int32_t>(decoder.OutputRow());
    uint8_t* row = bitmap->Row(y);
    if (!decoder.ReadRow(straight ? row : buffer)) break;  // the data ended early
    if (!straight) ConvertJpegRow(buffer, grey, mode, size.width, y, row);
  }
  return bitmap;
}

RefPtr<Bitmap> Load(FileSystem* file_system, std::u16string_view path, uint32_t mode,
                    const RefPtr<Bitmap>& reuse) {
  if (mode != kLoad8Bit && mode != kLoadRgb565 && mode != kLoadDithered) return nullptr;
  MappedImageFile file;
  if (!MapImageFile(file_system, path, &file)) return nullptr;
  if (IsBmpPath(path)) {
    // DecodeBmp makes no pixels for mode 3, so a dithered load asks it for plain RGB565.
    return DecodeBmp(file.bytes, file.size, mode == kLoadDithered ? kLoadRgb565 : mode);
  }
  return DecodeJpeg(file, mode, reuse);
}

}  // namespace

bool MapImageFile(FileSystem* file_system, std::u16string_view path, MappedImageFile* out) {
  *out = MappedImageFile{};
  if (!file_system) return false;
  RefPtr<Stream> stream;
  OpenForReading(*file_system, stream, std::u16string(path));
  if (!stream) return false;
  const uint32_t size = stream->Size();
  if (size == 0) return false;
  const uint8_t* bytes = stream->Map();
  if (!bytes) return false;
  // Filled after the last check, so a failed call leaves *out empty.
  out->stream = std::move(stream);
  out->bytes = bytes;
  out->size = size;
  return true;
}

RefPtr<Bitmap> LoadImageFile(FileSystem* file_system, std::u16string_view path, uint32_t mode,
                             const RefPtr<Bitmap>& reuse) {
  if (mode == kLoadDithered) return LoadImageFileDithered(file_system, path, reuse);
  return Load(file_system, path, mode, reuse);
}

RefPtr<Bitmap> LoadImageFileDithered(FileSystem* file_system, std::u16string_view path,
                                     const RefPtr<Bitmap>& reuse) {
  return Load(file_system, path, kLoadDithered, reuse);
}

RefPtr<Bitmap> DecodeBmp(const uint8_t* bytes, size_t count, uint32_t mode) {
  if (!bytes) return nullptr;
  // It grows by 14 only while 14 bytes remain, so count - at cannot wrap. The 54 bytes needed
  // after it are a file header of 14 and the info header of 40.
  size_t at = 0;
  while (count - at >= 14 && LoadLE16(bytes + at) == kBmpArraySignature) at += 14;
  if (count - at < 54) return nullptr;
  const uint8_t* header = bytes + at;
  if (LoadLE32(header + 14) != kBmpInfoHeaderSize) return nullptr;
  const int32_t width = static_cast<int32_t>(LoadLE32(header + 18));
  const int32_t height = static_cast<int32_t>(LoadLE32(header + 22));
  const uint32_t bits = LoadLE16(header + 28);
  const uint32_t compression = LoadLE32(header + 30);
  // Rows are bottom-up only; an empty picture is no picture.
  if (width < 1 || height < 1 || (bits != 16 && bits != 24)) return nullptr;
  // With bit fields 16 more bytes precede the rows, which then start at 70 instead of 54.
  const uint64_t data = at + 54 + (compression == kBmpBitFields ? 16 : 0);
  // Bits are rounded up to bytes, then to a multiple of 4: width 3 at 24 bits is 9 bytes, stored
  // as 12. In 64 bits even the largest width and height multiply without overflow.
  const uint64_t stride = ((uint64_t{bits} * static_cast<uint64_t>(width) + 7) / 8 + 3) & ~uint64_t{3};
  // The offset is compared first, as count - data would wrap if the headers reached past the end.
  if (data > count || stride * static_cast<uint64_t>(height) > count - data) return nullptr;

  RefPtr<Bitmap> bitmap = NewBitmap({width, height}, static_cast<PixelFormat>(mode));
  if (!bitmap || (mode != kLoad8Bit && mode != kLoadRgb565)) return bitmap;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* src = bytes + data + static_cast<uint64_t>(r) * stride;
    uint8_t* dst = bitmap->Row(height - 1 - r);
    auto* dst565 = reinterpret_cast<uint16_t*>(dst);
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 16) {
        const uint32_t p = LoadLE16(src + 2 * x);
        if (mode == kLoad8Bit) {
          dst[x] = static_cast<uint8_t>(((p & 0x1F) * 539086u) >> 16);
        } else {
          // Red and green move up one bit: 0x7FFF gives 0xFFC0 | 0x1F = 0xFFDF. From 0xFFFF the
          // shifted bit 15 lands at bit 16, and the cast drops it.
          dst565[x] = static_cast<uint16_t>((p & 0x1F) | ((p & 0xFFE0) << 1));  // green gains a 0 bit
        }
      } else {
        const uint8_t* bgr = src + 3 * x;
        if (mode == kLoad8Bit) {
          dst[x] = bgr[0];  // the blue byte: the game's grey BMPs have R = G = B
        } else {
          dst565[x] = Rgb888To565(bgr[2], bgr[1], bgr[0]);
        }
      }
    }
  }
  return bitmap;
}

const char16_t* FindLastChar(std::u16string_view text, char16_t c) {
  const size_t at = text.rfind(c);
  return at == std::u16string_view::npos ? nullptr : text.data() + at;
}

bool IsJpegFileName(const char16_t* name, size_t length) {
  if (!name) return false;
  const std::u16string_view text(name, length);
  auto ends_with = [&](std::u16string_view suffix) {
    // The length is tested first: for a shorter name the subtraction would wrap and substr would
    // throw.
    return text.size() >= suffix.size() &&
           EqualsAsciiNoCase(text.substr(text.size() - suffix.size()), suffix);
  };
  return ends_with(u"jpg") || ends_with(u"jpeg");
}

}  // namespace qel
