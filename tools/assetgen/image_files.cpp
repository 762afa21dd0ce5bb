/*
 * Turns pictures into JPEG and BMP bytes in memory and back. Both JPEG encoders share Encode,
 * which differs only by component count and chroma sampling; BMP is written and read byte by byte
 * with the little-endian helpers. In memory, rows run top-down as red, green, blue without
 * padding, and the BMP functions convert to and from the file's order. A libjpeg error jumps back
 * to the setjmp of the running call, which then gives an empty vector or false.
 */
#include "assetgen/image_files.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace qel::assetgen {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; we
// jump back out of the call that failed.
struct ErrorManager {
  // Must stay the first member: OnError gets a pointer to this part and casts it to the whole.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// Keeps libjpeg's messages off stderr. Warnings end here too, so data that is merely damaged can
// still decode.
void OnMessage(j_common_ptr) {}

std::vector<uint8_t> Encode(const uint8_t* pixels, int width, int height, int components,
                            int quality, bool full_chroma) {
  // Zeroed, so destroying it after an early error finds no memory manager and does nothing.
  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = OnMessage;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&info);
  // Given a null buffer, libjpeg allocates one with malloc and enlarges it as needed, which is why
  // it is released with free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space set beforehand, since it picks the file's colour space from it: YCbCr for
  // RGB input, grey for grey. It also resets the other settings, so quality and sampling have to
  // follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;  // the exact integer transform: same bytes everywhere
  info.optimize_coding = TRUE;
  if (components == 3 && full_chroma) {
    for (int c = 0; c < 3; ++c) {
      // The defaults give luma factors of 2 by 2 against 1 for chroma; making them all 1 stores
      // chroma at full size.
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * components;
  // libjpeg advances next_scanline itself with each row written.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last bytes and sets buffer and size, so the copy can only be made afterwards.
  jpeg_finish_compress(&info);
  out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// Stores the low 16 bits, low byte first, and drops the rest: 2835 is 0x0B13 and becomes 13 0B.
void PutLE16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutLE16(b, at, v & 0xFFFF);
  PutLE16(b, at + 2, v >> 16);
}

uint32_t GetLE32(std::span<const uint8_t> b, size_t at) {
  // The top byte is widened to unsigned first, as shifting it as an int could reach the sign bit.
  // The caller makes sure that four bytes are there.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality, bool full_chroma) {
  return Encode(image.pixels.data(), image.width, image.height, 3, quality, full_chroma);
}

std::vector<uint8_t> EncodeGreyJpeg(const GreyImage& image, int quality) {
  return Encode(image.pixels.data(), image.width, image.height, 1, quality, true);
}

std::vector<uint8_t> EncodeBmp(const RgbImage& image) {
  // Rounds up to a multiple of four: width 5 gives 15 + 3 = 18, cut down to 16. The padding keeps
  // the zeros the vector was filled with.
  const size_t row_bytes = (static_cast<size_t>(image.width) * 3 + 3) & ~size_t{3};
  const size_t data_size = row_bytes * image.height;
  std::vector<uint8_t> file(54 + data_size, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutLE32(file, 2, static_cast<uint32_t>(file.size()));
  PutLE32(file, 10, 54);  // pixel data offset
  PutLE32(file, 14, 40);  // info header size
  PutLE32(file, 18, static_cast<uint32_t>(image.width));
  PutLE32(file, 22, static_cast<uint32_t>(image.height));  // positive: bottom-up
  PutLE16(file, 26, 1);                                    // planes
  PutLE16(file, 28, 24);                                   // bits per pixel
  PutLE32(file, 30, 0);                                    // uncompressed
  PutLE32(file, 34, static_cast<uint32_t>(data_size));
  PutLE32(file, 38, 2835);  // 72 dpi
  PutLE32(file, 42, 2835);
  for (int y = 0; y < image.height; ++y) {
    // The top row of the picture goes last in the file.
    uint8_t* out = file.data() + 54 + row_bytes * (image.height - 1 - y);
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      out[x * 3 + 0] = p[2];
      out[x * 3 + 1] = p[1];
      out[x * 3 + 2] = p[0];
    }
  }
  return file;
}

std::vector<uint8_t> EncodeGreyBmp(const GreyImage& image) {
  RgbImage rgb(image.width, image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] = image.pixels[i];
  }
  return EncodeBmp(rgb);
}

bool DecodeJpeg(std::span<const uint8_t> data, RgbImage* image, int* components) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = OnMessage;
  // Declared before the jump point: a jump back must not skip a destructor.
  std::vector<uint8_t> row;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  // With TRUE, a file that holds only tables is an error instead of a successful read.
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // Grey gives 1 and YCbCr is converted to RGB, giving 3; four-component CMYK is refused. Up to
  // here *image is untouched, but an error later on leaves it partly filled.
  const int n = info.output_components;
  if (n != 1 && n != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  *image = RgbImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  if (components) *components = n;
  row.resize(static_cast<size_t>(info.output_width) * n);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    JSAMPROW p = row.data();
    if (jpeg_read_scanlines(&info, &p, 1) != 1) break;
    uint8_t* out = image->At(0, y);
    for (int x = 0; x < image->width; ++x) {
      if (n == 1) {
        out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = row[x];
      } else {
        std::memcpy(out + x * 3, row.data() + x * 3, 3);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool DecodeBmp24(std::span<const uint8_t> data, RgbImage* image) {
  // The size test comes first because the others read fixed positions in the header.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M' || GetLE32(data, 14) != 40) return false;
  const int32_t width = static_cast<int32_t>(GetLE32(data, 18));
  // Read as signed, so a top-down file, which has a negative height, is refused below.
  const int32_t height = static_cast<int32_t>(GetLE32(data, 22));
  if (width <= 0 || height <= 0 || (data[28] | (data[29] << 8)) != 24) return false;
  // In 64 bits nothing can wrap: the largest width and height give about 1.38e19, under the limit
  // of 1.84e19, so the size test below holds even for absurd headers.
  const uint64_t row_bytes = (uint64_t{static_cast<uint32_t>(width)} * 3 + 3) & ~uint64_t{3};
  const uint64_t offset = GetLE32(data, 10);
  if (offset + row_bytes * static_cast<uint32_t>(height) > data.size()) return false;
  *image = RgbImage(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = data.data() + offset + row_bytes * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image->At(x, y);
      p[0] = in[x * 3 + 2];
      p[1] = in[x * 3 + 1];
      p[2] = in[x * 3 + 0];
    }
  }
  return true;
}

}  // namespace qel::assetgen
