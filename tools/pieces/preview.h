// A picture of a cut for people: every piece filled with a flat colour,
// its relief baked in and its edge pixels blended over the background with
// their own shading, exactly as the board draws a piece over the table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "pieces/light_table.h"
#include "pieces/mask_file.h"

namespace qel::pieces {

struct Image565 {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> pixels;  // row-major, no padding
};

struct PreviewLayout {
  // 1: the picture is twice the mask size, every mask pixel a 2 x 2 block.
  int zoom = 0;
  // Picture pixels between the pieces of a grid cut (pieces in row-major
  // order, `columns` to a row); 0 draws the pieces in place.
  int32_t gap = 0;
  int32_t columns = 1;
  int32_t margin = 0;          // around everything
  uint16_t background = 0x3165;  // a dark walnut table
};

// The flat colour of piece `index` (neighbours come out clearly apart).
uint16_t PieceColour(size_t index);

// Draws the pieces in index order; false when a piece does not decode.
bool RenderCut(const MaskFileContents& contents, const ShadeTable& table, const PreviewLayout& layout,
               Image565* out);

// An 8-bit RGB PNG of the image, written atomically.
bool WritePng(const Image565& image, const std::filesystem::path& path, std::string* error);

}  // namespace qel::pieces
