// What the pack-completed screen shows of a finished pack: the controller
// fills it when the last picture of a pack is done, the screen shows it and
// keeps it in its saved state.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

struct PackSummary {
  std::u16string packName;
  uint32_t pictureCount = 0;
  uint32_t totalPieces = 0;  // of the pack's mask files that could be read
  uint32_t totalTimeMs = 0;  // the stored best times of the solved pictures
};

}  // namespace qel
