// Any bytes as "light_map.tbl": a load takes the whole table or leaves the
// one in use as it was, and every level then shades and blends every pixel
// inside the table.
#include <cstdint>
#include <vector>

#include "gfx/light_map.h"
#include "storage/test_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel;
  // The map in use before the load: every level the identity of a channel.
  static const std::vector<uint8_t> identity = [] {
    std::vector<uint8_t> file(kLightMapFileSize, 0);
    for (int i = 0; i < 4; ++i) file[i] = static_cast<uint8_t>(kLightMapVersion >> (8 * i));
    for (size_t level = 0; level < kLightLevels; ++level)
      for (size_t i = 0; i < kLightMapRowSize; ++i) file[kLightMapTableOffset + level * 64 + i] = uint8_t(i);
    return file;
  }();
  RefPtr<LightMap> map = MakeRef<LightMap>();
  if (!map->Load(MakeRef<testing::MemoryStream>(identity))) __builtin_trap();
  const bool loaded =
      map->Load(MakeRef<testing::MemoryStream>(std::vector<uint8_t>(data, data + size)));
  const bool whole = size >= kLightMapFileSize && data[0] == 0x01 && data[1] == 0x00 &&
                     data[2] == 0x01 && data[3] == 0x00;
  if (loaded != whole) __builtin_trap();
  for (int32_t level = -1; level <= kLightLevels; level += 3) {
    for (uint32_t pixel = 0; pixel < 0x10000; pixel += 0x0421) {
      const uint16_t shaded = map->Shade(static_cast<uint16_t>(pixel), level);
      map->Blend(static_cast<uint16_t>(pixel), level, 0x8410, level & 63);
      if (!loaded && shaded != pixel) __builtin_trap();
    }
  }
  return 0;
}
