// Fixtures for the image tests, benchmarks and fuzz targets: JPEG files made
// with libjpeg's compressor, hand-built BMP files, and a file system whose
// files live in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "base/endian.h"
#include "storage/stream.h"
#include "storage/test_streams.h"

namespace qel::testing {

// One pixel of a fixture picture: red, green, blue (grey files use red; CMYK
// files take the fourth channel as black).
struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using PixelFill = std::function<Rgb(int32_t x, int32_t y)>;

struct JpegOptions {
  int components = 3;  // 1 grey, 3 YCbCr, 4 CMYK
  bool ycck = false;   // with 4 components: stored as YCCK
  int quality = 95;
  bool progressive = false;
};

// A JPEG file of the picture, made by libjpeg.
inline std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height, const PixelFill& fill,
                                       const JpegOptions& options = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = options.components;
  info.in_color_space = options.components == 1   ? JCS_GRAYSCALE
                        : options.components == 4 ? JCS_CMYK
                                                  : JCS_RGB;
  jpeg_set_defaults(&info);
  if (options.components == 4 && options.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * options.components);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Rgb c = fill(x, y);
      uint8_t* p = row.data() + static_cast<size_t>(x) * options.components;
      p[0] = c.r;
      if (options.components >= 3) {
        p[1] = c.g;
        p[2] = c.b;
      }
      if (options.components == 4) p[3] = 0;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

inline std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height, Rgb colour,
                                       const JpegOptions& options = {}) {
  return EncodeJpeg(width, height, [colour](int32_t, int32_t) { return colour; }, options);
}

// A BMP file in the layout the game writes: file header, 40-byte info header,
// optionally 16 bytes of masks (compression 3), then the rows bottom-up, each
// padded to a multiple of 4. `pixel` gives a 24-bit pixel's blue, green, red
// bytes, or a 16-bit pixel's value in r | g << 8.
inline std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, int bits,
                                      const PixelFill& pixel, bool bit_fields = false) {
  const size_t stride = ((static_cast<size_t>(bits) * width + 7) / 8 + 3) & ~size_t{3};
  const size_t data = 54 + (bit_fields ? 16 : 0);
  std::vector<uint8_t> out(data + stride * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  StoreLE32(&out[2], static_cast<uint32_t>(out.size()));
  StoreLE32(&out[10], static_cast<uint32_t>(data));
  StoreLE32(&out[14], 40);
  StoreLE32(&out[18], static_cast<uint32_t>(width));
  StoreLE32(&out[22], static_cast<uint32_t>(height));
  StoreLE16(&out[26], 1);
  StoreLE16(&out[28], static_cast<uint16_t>(bits));
  StoreLE32(&out[30], bit_fields ? 3 : 0);
  if (bit_fields) {  // masks of a 5-6-5 file, which the game's reader ignores
    StoreLE32(&out[54], 0xF800);
    StoreLE32(&out[58], 0x07E0);
    StoreLE32(&out[62], 0x001F);
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = &out[data + stride * static_cast<size_t>(height - 1 - y)];
    for (int32_t x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      if (bits == 24) {
        row[3 * x] = c.b;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.r;
      } else {
        row[2 * x] = c.r;
        row[2 * x + 1] = c.g;
      }
    }
  }
  return out;
}

// Files held in memory under their exact names; a file can be made to refuse
// its mapping.
class MemoryFileSystem : public FileSystem {
 public:
  void Add(const std::u16string& name, std::vector<uint8_t> bytes, bool refuse_map = false) {
    files_[name] = File{std::move(bytes), refuse_map};
  }

  RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest& request) override {
    out = nullptr;
    auto it = files_.find(request.name);
    if (it == files_.end()) return out;
    auto stream = MakeRef<MemoryStream>(it->second.bytes);
    if (it->second.refuse_map) stream->RefuseMap();
    out = stream;
    return out;
  }
  bool Exists(const std::u16string& name) override { return files_.count(name) != 0; }
  bool Delete(const std::u16string& name) override { return files_.erase(name) != 0; }
  bool UnsupportedOp1(const std::u16string&, const std::u16string&) override { return false; }
  bool UnsupportedOp2(const std::u16string&, const std::u16string&, bool) override {
    return false;
  }
  void Enumerate(const std::u16string&, PathList&) override {}

 private:
  struct File {
    std::vector<uint8_t> bytes;
    bool refuse_map = false;
  };
  std::map<std::u16string, File> files_;
};

}  // namespace qel::testing
