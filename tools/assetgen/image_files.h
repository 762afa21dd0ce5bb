// The file formats the game's image loader reads: baseline JPEG through
// libjpeg (three-component YCbCr for pictures, one-component grey for masks,
// so that every load mode gets what it expects) and uncompressed 24-bit
// bottom-up BMP with the 40-byte info header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "assetgen/raster.h"

namespace qel::assetgen {

// Colour JPEG. Full chroma keeps thin gold lines and crops that must meet
// their background crisp; half chroma (4:2:0) suits photographs.
std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality, bool full_chroma = true);

// One-component grey JPEG: a mask loaded as 8 bits reads its values as they
// are (a colour JPEG would give (R + G) / 2).
std::vector<uint8_t> EncodeGreyJpeg(const GreyImage& image, int quality = 100);

// 24-bit BMP: 54-byte header, rows bottom-up padded to 4 bytes.
std::vector<uint8_t> EncodeBmp(const RgbImage& image);
// A grey mask as a 24-bit BMP with R = G = B (an 8-bit load reads the blue byte).
std::vector<uint8_t> EncodeGreyBmp(const GreyImage& image);

// Decoding for the checks and the contact sheet. A grey JPEG comes back
// with R = G = B; components tells which it was. False for data libjpeg
// refuses.
bool DecodeJpeg(std::span<const uint8_t> data, RgbImage* image, int* components);
// Reads back what EncodeBmp writes (24-bit, bottom-up); false for anything else.
bool DecodeBmp24(std::span<const uint8_t> data, RgbImage* image);

}  // namespace qel::assetgen
