// "light_map.tbl": the table that gives the pieces their relief. 128 light
// levels, each mapping a 6-bit colour channel to its shaded value; level 64
// leaves a colour as it is, lower levels darken and higher ones brighten.
// Also the two per-pixel operations the game performs with it, so that the
// tools can draw exactly what the board will draw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/light_map.h"

namespace qel::pieces {

// The file's constants are the game's own.
inline constexpr uint32_t kLightMapVersion = qel::kLightMapVersion;
inline constexpr size_t kLightMapFileSize = qel::kLightMapFileSize;
inline constexpr size_t kLightMapTableOffset = qel::kLightMapTableOffset;
inline constexpr int kLightLevels = qel::kLightLevels;
inline constexpr int kNeutralLevel = qel::kNeutralLightLevel;

// Row L maps channel value i (0..63) to its shaded value (0..63).
using ShadeTable = std::array<std::array<uint8_t, 64>, kLightLevels>;

ShadeTable BuildShadeTable();

// The whole file: version word, the block the game loads but never reads
// (zeros), then the shade table.
std::vector<uint8_t> BuildLightMapFile();

// The shade table of a light-map file's bytes; false when the file is
// shorter than 24588 bytes or carries another version.
bool ReadShadeTable(const uint8_t* data, size_t size, ShadeTable* table);

// An RGB565 pixel at light level 0..127: red is looked up at its five bits
// plus the top bit of green, blue at twice its value, and the 5-bit channels
// keep the top five bits of the entry.
uint16_t ShadePixel(const ShadeTable& table, uint16_t pixel, int level);

// The shaded source blended over the destination with a coverage 0..64;
// every channel is d + floor((s - d) * a / 64).
uint16_t BlendPixel(const ShadeTable& table, uint16_t source, int level, uint16_t destination,
                    int coverage);

}  // namespace qel::pieces
