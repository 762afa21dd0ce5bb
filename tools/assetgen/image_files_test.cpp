/*
 * Checks the encoders against the file bytes and against the decoders. Header fields are read here
 * by Le32 or by libjpeg itself, so a mistake shared by an encoder and its decoder would still
 * show. BMP has to come back exactly, while JPEG is lossy and its grey values are compared with a
 * tolerance.
 */
#include "assetgen/image_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include <jpeglib.h>

namespace qel::assetgen {
namespace {

// Reads the file independently of the helper in image_files.cpp.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

RgbImage Gradient(int w, int h) {
  RgbImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.At(x, y);
      // The channels follow different rules, so swapped colours or rows show up: pixel (0, 2) is
      // 0, 100, 200. In wider pictures the products pass 255 and wrap, which does no harm here.
      p[0] = static_cast<uint8_t>(x * 40);
      p[1] = static_cast<uint8_t>(y * 50);
      p[2] = static_cast<uint8_t>(200 - x * 10);
    }
  }
  return image;
}

TEST(EncodeBmp, WritesTheLayoutTheGameReads) {
  // The widths leave 3, 0, 1 and 1 bytes of padding per row.
  const struct {
    int width;
    size_t row_bytes;
  } cases[] = {{3, 12}, {4, 12}, {5, 16}, {1, 4}};
  for (const auto& c : cases) {
    const RgbImage image = Gradient(c.width, 3);
    const auto file = EncodeBmp(image);
    // Stops the test on a wrong size, before the fixed positions below are read.
    ASSERT_EQ(file.size(), 54 + 3 * c.row_bytes) << c.width;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);  // the reader refuses any other info header
    EXPECT_EQ(Le32(file, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(Le32(file, 22), 3u);  // positive: rows bottom-up
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(Le32(file, 30), 0u);
    // The first stored row is the picture's last, its pixels blue, green, red.
    const uint8_t* last = image.At(0, 2);
    // These are 200, 100 and 0.
    EXPECT_EQ(file[54], last[2]);
    EXPECT_EQ(file[55], last[1]);
    EXPECT_EQ(file[56], last[0]);
    RgbImage back;
    ASSERT_TRUE(DecodeBmp24(file, &back));
    EXPECT_EQ(back.pixels, image.pixels);
  }
}

TEST(EncodeGreyBmp, KeepsRedGreenAndBlueEqual) {
  GreyImage mask(2, 2);
  // Both ends of the range and two values between; each row of 6 bytes also gets 2 of padding,
  // which must not end up in the pixels.
  mask.pixels = {0, 90, 200, 255};
  const auto file = EncodeGreyBmp(mask);
  RgbImage back;
  ASSERT_TRUE(DecodeBmp24(file, &back));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(back.pixels[i * 3], mask.pixels[i]);
    EXPECT_EQ(back.pixels[i * 3 + 1], mask.pixels[i]);
    EXPECT_EQ(back.pixels[i * 3 + 2], mask.pixels[i]);
  }
}

TEST(DecodeBmp24, RefusesShortAndForeignFiles) {
  auto file = EncodeBmp(Gradient(4, 4));
  auto short_file = file;
  // 54 + 4 * 12 = 102 bytes are needed, and 101 remain.
  short_file.resize(file.size() - 1);
  RgbImage out;
  EXPECT_FALSE(DecodeBmp24(short_file, &out));
  auto other_header = file;
  // The low byte of the info header's size, which turns 40 into 12.
  other_header[14] = 12;
  EXPECT_FALSE(DecodeBmp24(other_header, &out));
  // Shorter than the header, so it must be refused before any field is read.
  EXPECT_FALSE(DecodeBmp24(std::vector<uint8_t>(10, 0), &out));
}

// The components and sampling libjpeg sees in a file.
struct JpegHeader {
  int components = 0;
  // The factors of the first component, luma: 1 is full chroma, and 2 means chroma is stored at
  // half the resolution.
  int h_samp = 0, v_samp = 0;
};
JpegHeader ReadHeader(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  // The standard error manager ends the whole process on a fatal error, so this helper suits only
  // files that are expected to be valid.
  jpeg_read_header(&info, TRUE);
  JpegHeader h{info.num_components, info.comp_info[0].h_samp_factor, info.comp_info[0].v_samp_factor};
  jpeg_destroy_decompress(&info);
  return h;
}

TEST(EncodeGreyJpeg, IsOneComponentSoMasksReadTheirValues) {
  GreyImage mask(16, 16);
  // Every grey value occurs once in the 16 by 16 mask.
  for (int i = 0; i < 256; ++i) mask.pixels[i] = static_cast<uint8_t>(i);
  const auto file = EncodeGreyJpeg(mask, 100);
  EXPECT_EQ(ReadHeader(file).components, 1);
  RgbImage back;
  int components = 0;
  ASSERT_TRUE(DecodeJpeg(file, &back, &components));
  EXPECT_EQ(components, 1);
  // Even at quality 100 the transform rounds, so values may be off by up to 2.
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(back.pixels[i * 3], mask.pixels[i], 2) << i;
}

TEST(EncodeJpeg, KeepsFullChromaForCrispSkins) {
  const auto file = EncodeJpeg(Gradient(16, 8), 94, true);
  const JpegHeader header = ReadHeader(file);
  EXPECT_EQ(header.components, 3);
  EXPECT_EQ(header.h_samp, 1);
  EXPECT_EQ(header.v_samp, 1);
  // The same picture without full chroma, to show that the flag makes the difference.
  EXPECT_EQ(ReadHeader(EncodeJpeg(Gradient(16, 8), 88, false)).h_samp, 2);
}

TEST(DecodeJpeg, RefusesDataLibjpegRejects) {
  RgbImage out;
  // This one opens with the JPEG start marker but holds no image; the next lacks even the marker.
  // Both errors must come back as false and not end the process.
  EXPECT_FALSE(DecodeJpeg(std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x12, 0x34}, &out, nullptr));
  EXPECT_FALSE(DecodeJpeg(std::vector<uint8_t>(64, 0x55), &out, nullptr));
}

}  // namespace
}  // namespace qel::assetgen
