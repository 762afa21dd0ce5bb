// The smallest 4 x 3 cut of the project's cutter and the light map the game
// ships, for the fuzz targets that play a board: every run costs a few board
// set-ups, so the cut is small.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/light_map.h"
#include "pieces/cutter.h"
#include "pieces/light_table.h"
#include "storage/test_streams.h"

namespace qel::fuzz {

inline constexpr int32_t kCutW = 64, kCutH = 48;

inline const std::vector<uint8_t>& SmallCutFile() {
  static const std::vector<uint8_t> file = [] {
    pieces::CutOptions o;
    o.width = kCutW;
    o.height = kCutH;
    o.columns = 4;
    o.rows = 3;
    o.seed = 3;
    std::string error;
    std::vector<uint8_t> f = pieces::CutMaskFile(o, &error);
    if (f.empty()) __builtin_trap();
    return f;
  }();
  return file;
}

inline RefPtr<LightMap> ShippedLightMap() {
  static RefPtr<LightMap> map = [] {
    RefPtr<LightMap> m = MakeRef<LightMap>();
    if (!m->Load(MakeRef<testing::MemoryStream>(pieces::BuildLightMapFile()))) __builtin_trap();
    return m;
  }();
  return map;
}

}  // namespace qel::fuzz
