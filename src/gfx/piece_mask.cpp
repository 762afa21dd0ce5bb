/*
 * Manages a mask's two buffers by plain field writes: the flags decide what Free deletes, and Swap
 * carries them along with the addresses, so ownership always travels with its buffer.
 */
#include "gfx/piece_mask.h"

#include <utility>

namespace qel {

void PieceMask::Set(MaskRow* row_table, uint32_t row_count, bool owns_row_table, uint8_t* code_area,
                    uint32_t code_area_size, bool owns_code_area) {
  rows = row_table;
  rowCount = row_count;
  codes = code_area;
  codeSize = code_area_size;
  ownsRows = owns_row_table ? 1 : 0;
  ownsCodes = owns_code_area ? 1 : 0;
}

void PieceMask::Free() {
  // The flags stay set; calling again deletes null, which does nothing.
  if (ownsRows) delete[] rows;
  if (ownsCodes) delete[] codes;
  rows = nullptr;
  codes = nullptr;
}

void PieceMask::Swap(PieceMask& other) noexcept {
  std::swap(rows, other.rows);
  std::swap(rowCount, other.rowCount);
  std::swap(codes, other.codes);
  std::swap(codeSize, other.codeSize);
  std::swap(ownsRows, other.ownsRows);
  std::swap(ownsCodes, other.ownsCodes);
}

}  // namespace qel
