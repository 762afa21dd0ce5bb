// The light map: the table behind the pieces' relief. "light_map.tbl" holds,
// for each of 128 light levels, a map from a 6-bit colour channel to its
// shaded value; level 64 leaves a colour as it is, lower levels darken and
// higher ones brighten. A piece's interior shading is baked into the picture
// with Shade when the board is set up; its edge pixels are shaded and blended
// over what lies under them with Blend while it is drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ref_object.h"
#include "gfx/blit.h"

namespace qel {

class Stream;

inline constexpr uint32_t kLightMapVersion = 0x00010001;
// The bytes read from the file: the version word, a block loaded with the
// file that the game never reads, and the shade table.
inline constexpr size_t kLightMapFileSize = 24588;
inline constexpr size_t kLightMapTableOffset = 16396;
inline constexpr int32_t kLightLevels = 128;
inline constexpr int32_t kNeutralLightLevel = 64;
inline constexpr size_t kLightMapRowSize = 64;

// One level's row of the shade table applied to an RGB565 pixel. Red is
// looked up at its five bits plus the top bit of green (its 6-bit
// extension), blue at twice its value; the 5-bit channels keep the top five
// bits of the entry. The tools that build the resources draw through these
// too, so their pictures show exactly what the board draws.
inline uint16_t ShadeWithRow(const uint8_t* row, uint16_t pixel) {
  const uint32_t red = row[pixel >> 10];
  const uint32_t green = row[(pixel >> 5) & 63];
  const uint32_t blue = row[(pixel & 31) * 2];
  return static_cast<uint16_t>(((red >> 1) << 11) | (green << 5) | (blue >> 1));
}

// The shaded source blended over the destination with a coverage 0..64:
// every channel is d + floor((s - d) * a / 64). Red and blue share one word
// and green has the other; the arithmetic shift rounds towards minus
// infinity, and the fields a word keeps come out exactly per channel.
inline uint16_t BlendWithRow(const uint8_t* row, uint16_t source, uint16_t destination,
                             int32_t coverage) {
  const int32_t s = ShadeWithRow(row, source);
  const int32_t d = destination;
  const int32_t rb = (d & 0xF81F) + ((((s & 0xF81F) - (d & 0xF81F)) * coverage) >> 6);
  const int32_t g = (d & 0x07E0) + ((((s & 0x07E0) - (d & 0x07E0)) * coverage) >> 6);
  return static_cast<uint16_t>((rb & 0xF81F) | (g & 0x07E0));
}

// Made once at start-up and shared by counted reference: the controller
// holds it, the board and the soft-key tint borrow it.
class LightMap : public RefObject, public PixelShader {
 public:
  // All zeros until loaded: every level maps every channel to black.
  LightMap();
  ~LightMap() override;

  // Reads the first 24588 bytes of the stream into the object; true when
  // they all came and the file's version is ours. A longer file is
  // accepted. A failed load leaves the table as it was. The stream's
  // reference is released in every case.
  bool Load(RefPtr<Stream> stream);

  // Levels outside 0..127 are taken as the nearest end.
  uint16_t Shade(uint16_t pixel, int32_t level) const { return ShadeWithRow(Row(level), pixel); }
  uint16_t Blend(uint16_t source, int32_t level, uint16_t destination, int32_t coverage) const {
    return BlendWithRow(Row(level), source, destination, coverage);
  }
  uint16_t ShadePixel(uint16_t pixel, int32_t level) const override { return Shade(pixel, level); }

  // The 64 entries of one level (0..127, not checked), for the pixel loops.
  const uint8_t* ShadeRow(int32_t level) const {
    return bytes_ + kLightMapTableOffset + static_cast<size_t>(level) * kLightMapRowSize;
  }

 private:
  const uint8_t* Row(int32_t level) const {
    return ShadeRow(level < 0 ? 0 : level >= kLightLevels ? kLightLevels - 1 : level);
  }

  uint8_t bytes_[kLightMapFileSize];  // the file as read; only the version and the table are used
};

}  // namespace qel
