// The record of one finished picture, shared by the game screen, the
// controller and the picture overview, and saved in the overview's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct PictureResult {
  uint32_t timeMs = 0;      // solving time
  uint32_t reserved = 0;    // always 0
  uint32_t pieceCount = 0;  // pieces of the board
  uint32_t newRecord = 0;   // 1 for a first solve or a better time than the stored best
  uint32_t mode = 0;        // 0 a picture of a pack, 1 a custom picture
  std::u16string path;      // the custom picture's path; empty for pack pictures
};

// The tag that leads the saved record; written always, skipped when reading.
inline constexpr uint32_t kPictureResultTag = 48;

// Appends the tag, the five words and the path.
void AppendPictureResult(const PictureResult& result, std::vector<uint8_t>& out);

// Skips the tag, then reads the five words up to the first that is missing,
// and the path when all five were there. Fields after a failed read keep
// their values. Always true: the fields before the record tell a short one.
bool ReadPictureResult(PictureResult& result, const std::vector<uint8_t>& bytes,
                       uint32_t& cursor);

}  // namespace qel
