/*
 * Computes the shading table, packs it behind a version word into the light map file and reads it
 * back from such bytes. The two pixel functions pick the row for a level and pass it to the shared
 * qel routines; they don't check the level, which must be 0 to 127.
 */
#include "pieces/light_table.h"

#include <algorithm>
#include <cmath>

#include "base/endian.h"
#include "gfx/light_map.h"

namespace qel::pieces {

ShadeTable BuildShadeTable() {
  ShadeTable table{};
  for (int level = 0; level < kLightLevels; ++level) {
    for (int i = 0; i < 64; ++i) {
      double value;
      if (level <= kNeutralLevel) {
        // Darker levels scale towards black but never below 30 %, so a
        // shadowed rim still shows the picture under it.
        value = i * (0.30 + 0.70 * level / 64.0);
      } else {
        // Brighter levels move towards white, at most 85 % of the way.
        value = i + (63 - i) * 0.85 * (level - kNeutralLevel) / 63.0;
      }
      table[level][i] = static_cast<uint8_t>(std::clamp<long>(std::lround(value), 0, 63));
    }
  }
  return table;
}

std::vector<uint8_t> BuildLightMapFile() {
  std::vector<uint8_t> file(kLightMapFileSize, 0);
  StoreLE32(file.data(), kLightMapVersion);
  const ShadeTable table = BuildShadeTable();
  uint8_t* out = file.data() + kLightMapTableOffset;
  for (const auto& row : table) out = std::copy(row.begin(), row.end(), out);
  return file;
}

bool ReadShadeTable(const uint8_t* data, size_t size, ShadeTable* table) {
  // The size test must come first, since it guards the read of the version word.
  if (size < kLightMapFileSize || LoadLE32(data) != kLightMapVersion) return false;
  const uint8_t* in = data + kLightMapTableOffset;
  for (auto& row : *table) {
    std::copy(in, in + 64, row.begin());
    in += 64;
  }
  return true;
}

uint16_t ShadePixel(const ShadeTable& table, uint16_t pixel, int level) {
  return qel::ShadeWithRow(table[static_cast<size_t>(level)].data(), pixel);
}

uint16_t BlendPixel(const ShadeTable& table, uint16_t source, int level, uint16_t destination,
                    int coverage) {
  return qel::BlendWithRow(table[static_cast<size_t>(level)].data(), source, destination, coverage);
}

}  // namespace qel::pieces
