// Walks a table of tab-separated text held in memory, row by row, and hands
// out the cells of the current row by index. One form reads 8-bit text (the
// layout table), the other UTF-16 text (a pack's index); "unit" is the form's
// character.
//
// Grammar: a row ends with CR LF (a lone CR or LF is cell content); cells are
// separated by the separator unit; a cell that begins with a double quote runs
// to the next quote that is not doubled (a doubled quote stands for one, a
// separator inside is content), but never past CR LF. A row of nothing but
// separators is empty and is passed over. The text ends at its length or its
// first NUL, whichever comes first, so mapped text needs no terminator and a
// caller that appends a NUL may give the length 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

template <typename Unit>
class TableTextReader {
 public:
  using String = std::basic_string<Unit>;
  static constexpr uint32_t kNoField = 0xFFFFFFFFu;

  // The reader does not own the text; the caller keeps it alive and sets the
  // fields: separator TAB, row 1, no cached cell, position at the first row
  // (0, or 1 to step over a byte-order mark).
  const Unit* text = nullptr;
  Unit separator = Unit(9);
  uint32_t position = 0;              // first unit of the current row
  uint32_t row = 1;                   // rows passed, empty ones included
  uint32_t cached_field_index = kNoField;
  uint32_t cached_field_position = 0;
  uint32_t length = 0;                // units in the text

  // True when CR LF stands at pos; pos then moves onto the LF.
  bool AtRowEnd(uint32_t& pos) const;
  // For a row of zero or more separators and CR LF at the current position:
  // the units up to and including the CR; otherwise 0.
  uint32_t EmptyRowLength() const;
  // Moves to the next row that is not empty; false when there is none.
  bool NextRow();
  // Moves pos past one cell and its separator; false when the cell is the
  // last of its row.
  bool SkipField(uint32_t& pos) const;
  // Cell n of the current row; false with out emptied when the row has no
  // cell n, otherwise true exactly when the cell is not empty. Reading the
  // cells of a row from left to right walks the row once.
  bool ReadField(uint32_t n, String& out);
  // The cell that starts at pos, quoted or plain; true when it is not empty.
  bool ReadFieldAt(uint32_t pos, String& out) const;

 private:
  bool AtEnd(uint32_t pos) const { return pos >= length || text[pos] == Unit(0); }
  bool IsRowEnd(uint32_t pos) const {
    return !AtEnd(pos) && text[pos] == Unit(13) && !AtEnd(pos + 1) && text[pos + 1] == Unit(10);
  }
};

extern template class TableTextReader<char>;
extern template class TableTextReader<char16_t>;

// 0..15 for 0-9, A-F, a-f, else -1.
int HexDigitValue(char16_t unit);

// Skips to the first decimal digit and reads the run of digits; the cursor
// stays behind them, so a second call reads the next run. No digit gives 0.
// Signs are not recognised: a minus sign is skipped like any other unit.
uint32_t ParseDecimal(const char*& cursor, const char* end);
uint32_t ParseDecimalWide(const char16_t*& cursor, const char16_t* end);

// The first run of hexadecimal digits, read as hexadecimal ("0x10" gives 0:
// the run stops at the x). No digit gives 0.
uint32_t ParseHex(const char* begin, const char* end);
uint32_t ParseHexWide(const char16_t* begin, const char16_t* end);

}  // namespace qel
