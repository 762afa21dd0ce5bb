/*
 * Examines a mask for what a usable cut must hold beyond being well formed. Each check stops at
 * the first breach, describes it in `error` and returns false. The two that decode rasters test
 * the mask size and home rectangles first, because their allocations and pixel indices depend on
 * them. The neighbour and scatter checks compare only indices and rectangles, so they need no
 * raster.
 */
#include "pieces/mask_checks.h"

#include <algorithm>
#include <vector>

namespace qel::pieces {

namespace {

// Returns false in every case, so a caller can report and leave in one statement; a null `error`
// just drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// The checks hold a raster of the mask and of each piece; a mask larger than
// the cutter ever makes is refused rather than allocated.
bool CheckSize(const MaskFileContents& contents, std::string* error) {
  if (contents.width <= 0 || contents.height <= 0 || contents.width > kMaxCheckedSide ||
      contents.height > kMaxCheckedSide) {
    return Fail(error, "mask size outside 1..8192");
  }
  for (const PieceRecord& p : contents.pieces) {
    // This keeps the pixel index in CheckPartition inside its array, since a raster has the size
    // of its home rectangle.
    if (p.home.left < 0 || p.home.top < 0 || p.home.right > contents.width || p.home.bottom > contents.height ||
        p.home.IsEmpty()) {
      return Fail(error, "a piece lies outside the mask");
    }
  }
  return true;
}

// Collects the entries before the first 255. A list that fills all its slots has no terminator and
// is returned whole.
std::vector<int> NeighbourList(const PieceRecord& p) {
  std::vector<int> out;
  for (const uint8_t n : p.neighbours) {
    if (n == kNoNeighbour) break;
    out.push_back(n);
  }
  return out;
}

}  // namespace

bool CheckPartition(const MaskFileContents& contents, std::string* error) {
  if (!CheckSize(contents, error)) return false;
  const size_t w = static_cast<size_t>(contents.width), h = static_cast<size_t>(contents.height);
  // Sixteen bits are enough: 255 pieces, the most the parser admits, at 64 each come to 16320.
  std::vector<uint16_t> sum(w * h, 0);
  for (size_t i = 0; i < contents.pieces.size(); ++i) {
    const PieceRecord& p = contents.pieces[i];
    PieceRaster raster;
    if (!DecodePieceRaster(p, &raster)) return Fail(error, "piece " + std::to_string(i) + " does not decode");
    for (int32_t y = 0; y < raster.height; ++y) {
      for (int32_t x = 0; x < raster.width; ++x) {
        const size_t at = static_cast<size_t>(p.home.top + y) * w + static_cast<size_t>(p.home.left + x);
        sum[at] = static_cast<uint16_t>(sum[at] + raster.coverage[static_cast<size_t>(y) * raster.width + x]);
      }
    }
  }
  for (size_t at = 0; at < sum.size(); ++at) {
    // A seam pixel split 40 and 24 passes, a gap gives 0, and an overlap of 40 and 25 gives 65 and
    // is reported.
    if (sum[at] != 64) {
      return Fail(error, "coverage " + std::to_string(sum[at]) + " at pixel (" + std::to_string(at % w) + ", " +
                             std::to_string(at / w) + ")");
    }
  }
  return true;
}

bool CheckNeighbours(const MaskFileContents& contents, std::string* error) {
  const size_t n = contents.pieces.size();
  for (size_t i = 0; i < n; ++i) {
    const PieceRecord& p = contents.pieces[i];
    const std::vector<int> list = NeighbourList(p);
    // The list's length is also the position of the first 255, so everything from there on must be
    // padding.
    for (size_t k = list.size(); k < p.neighbours.size(); ++k) {
      if (p.neighbours[k] != kNoNeighbour) return Fail(error, "neighbour list not padded with 255");
    }
    for (size_t k = 0; k < list.size(); ++k) {
      const size_t other = static_cast<size_t>(list[k]);
      // The range test has to come first, because `other` indexes the pieces just below.
      if (other >= n || other == i) return Fail(error, "bad neighbour of piece " + std::to_string(i));
      if (std::count(list.begin(), list.end(), list[k]) != 1) return Fail(error, "neighbour named twice");
      const std::vector<int> back = NeighbourList(contents.pieces[other]);
      if (std::find(back.begin(), back.end(), static_cast<int>(i)) == back.end()) {
        return Fail(error, "neighbours " + std::to_string(i) + " and " + std::to_string(other) + " not symmetric");
      }
      const Rect& a = p.home;
      const Rect& b = contents.pieces[other].home;
      // Right and bottom are exclusive, so equality means touching: spans 0..10 and 10..20 pass,
      // while 0..10 and 11..20 are apart. Rectangles that meet only at a corner pass as well.
      if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom) {
        return Fail(error, "neighbours " + std::to_string(i) + " and " + std::to_string(other) + " apart");
      }
    }
  }
  return true;
}

bool CheckShadingOnOpaque(const MaskFileContents& contents, std::string* error) {
  if (!CheckSize(contents, error)) return false;
  for (size_t i = 0; i < contents.pieces.size(); ++i) {
    const PieceRecord& p = contents.pieces[i];
    PieceRaster raster;
    std::vector<uint8_t> levels;
    // The levels themselves are not used. Decoding them proves that the walk stays inside the home
    // rectangle, which lets the loop below index the coverage without a bounds test.
    if (!DecodePieceRaster(p, &raster) || !DecodeShadingLevels(p, &levels)) {
      return Fail(error, "piece " + std::to_string(i) + " does not decode");
    }
    // Walk the block again: a level byte equal to the neutral level is still
    // a write to the picture.
    size_t cursor = 0;
    for (const uint8_t b : p.shading) {
      if (b >= 128) {
        cursor += b - 128u;
        continue;
      }
      if (raster.coverage[cursor] != 64) {
        return Fail(error, "piece " + std::to_string(i) + " shades a cell it does not cover");
      }
      ++cursor;
    }
  }
  return true;
}

bool CheckScatterRoom(const MaskFileContents& contents, std::string* error) {
  for (size_t i = 0; i < contents.pieces.size(); ++i) {
    const Rect& home = contents.pieces[i].home;
    // Equality fails too: in a picture 64 wide a piece may be at most 63 wide.
    if (home.Width() >= contents.width || home.Height() >= contents.height) {
      return Fail(error, "piece " + std::to_string(i) + " is as large as the picture");
    }
  }
  return true;
}

bool CheckCut(const MaskFileContents& contents, std::string* error) {
  // Evaluation stops at the first failing check, so `error` describes that one.
  return CheckPartition(contents, error) && CheckNeighbours(contents, error) &&
         CheckShadingOnOpaque(contents, error) && CheckScatterRoom(contents, error);
}

}  // namespace qel::pieces
