/*
 * Reads cells straight out of the text by moving unit positions, without building a table first.
 * NextRow sets the position of the current row, ReadField walks from there with SkipField to the
 * wanted cell, and ReadFieldAt copies that cell out and undoubles its quotes. ReadField and
 * NextRow share a one-cell cache, which must be dropped whenever the row changes. The number
 * parsers at the end work on plain unit ranges and do not depend on the reader.
 */
#include "storage/table_text_reader.h"

#include <type_traits>

namespace qel {

namespace {
constexpr uint32_t kQuote = 34;
}  // namespace

// On success pos rests on the LF, so a caller adds one more to reach the next row; on failure pos
// is unchanged.
template <typename Unit>
bool TableTextReader<Unit>::AtRowEnd(uint32_t& pos) const {
  if (!IsRowEnd(pos)) return false;
  ++pos;
  return true;
}

// Two tabs and CR LF give 3, and the caller's extra 1 steps over the LF. A bare CR LF gives 1, so
// 0 is free to mean "not empty".
template <typename Unit>
uint32_t TableTextReader<Unit>::EmptyRowLength() const {
  uint32_t pos = position;
  while (!AtEnd(pos) && text[pos] == separator) ++pos;
  if (!IsRowEnd(pos)) return 0;
  return pos - position + 1;
}

template <typename Unit>
bool TableTextReader<Unit>::NextRow() {
  // The cached position belongs to the row being left.
  cached_field_index = kNoField;
  uint32_t pos = position;
  for (;;) {
    // No CR LF follows, so position and row stay and the last row can still be read. The later
    // false returns have already moved both.
    if (AtEnd(pos)) return false;
    if (AtRowEnd(pos)) break;
    ++pos;
  }
  position = pos + 1;
  ++row;
  // Text that ends right behind a CR LF has no further row.
  if (AtEnd(position)) return false;
  while (uint32_t empty = EmptyRowLength()) {
    ++row;
    position += empty + 1;
    if (AtEnd(position)) return false;
  }
  return true;
}

template <typename Unit>
bool TableTextReader<Unit>::SkipField(uint32_t& pos) const {
  if (!AtEnd(pos) && text[pos] == Unit(kQuote)) {
    ++pos;
    for (;;) {
      if (AtEnd(pos) || IsRowEnd(pos)) return false;
      if (text[pos] == Unit(kQuote)) {
        if (!AtEnd(pos + 1) && text[pos + 1] == Unit(kQuote)) {
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      ++pos;
    }
    // A closing quote must be followed directly by the separator; otherwise this counts as the
    // last cell of the row.
    if (AtEnd(pos) || IsRowEnd(pos) || text[pos] != separator) return false;
    ++pos;
    return true;
  }
  for (;;) {
    if (AtEnd(pos) || IsRowEnd(pos)) return false;
    if (text[pos] == separator) {
      ++pos;
      return true;
    }
    ++pos;
  }
}

template <typename Unit>
bool TableTextReader<Unit>::ReadField(uint32_t n, String& out) {
  if (cached_field_index == n) return ReadFieldAt(cached_field_position, out);
  uint32_t index = 0;
  uint32_t pos = position;
  // Walking resumes at the cached cell when it lies to the left of n; for a cell further left it
  // restarts at the row's first unit.
  if (cached_field_index != kNoField && cached_field_index < n) {
    index = cached_field_index;
    pos = cached_field_position;
  }
  for (; index < n; ++index) {
    if (!SkipField(pos)) {
      out.clear();
      return false;
    }
  }
  // A separator right before CR LF opens no further cell: in "a", TAB, CR LF, cell 1 is missing.
  // Such a miss leaves the cache as it was.
  if (AtEnd(pos) || IsRowEnd(pos)) {
    out.clear();
    return false;
  }
  cached_field_index = n;
  cached_field_position = pos;
  return ReadFieldAt(pos, out);
}

template <typename Unit>
bool TableTextReader<Unit>::ReadFieldAt(uint32_t pos, String& out) const {
  if (!AtEnd(pos) && text[pos] == Unit(kQuote)) {
    out.clear();
    uint32_t start = ++pos;
    for (;;) {
      if (AtEnd(pos)) {
        out.append(text + start, pos - start);
        break;
      }
      if (IsRowEnd(pos)) {
        // An unclosed quote keeps what it read, the CR included.
        out.append(text + start, pos + 1 - start);
        break;
      }
      if (text[pos] == Unit(kQuote)) {
        if (!AtEnd(pos + 1) && text[pos + 1] == Unit(kQuote)) {
          // Copies up to and including the first quote of the pair, then restarts behind the
          // second. For "x""y" this appends x" and later y, giving x"y.
          out.append(text + start, pos + 1 - start);
          pos += 2;
          start = pos;
          continue;
        }
        out.append(text + start, pos - start);
        break;
      }
      ++pos;
    }
    return !out.empty();
  }
  uint32_t end = pos;
  while (!AtEnd(end) && text[end] != separator && !IsRowEnd(end)) ++end;
  out.assign(text + pos, end - pos);
  return !out.empty();
}

// The member templates are defined here, so these two unit types are the ones other sources can
// link against.
template class TableTextReader<char>;
template class TableTextReader<char16_t>;

int HexDigitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  return -1;
}

namespace {

template <typename Unit>
uint32_t ParseDecimalRun(const Unit*& cursor, const Unit* end) {
  auto is_digit = [](Unit u) { return u >= Unit('0') && u <= Unit('9'); };
  while (cursor < end && !is_digit(*cursor)) ++cursor;
  uint32_t value = 0;
  while (cursor < end && is_digit(*cursor)) {
    // There is no overflow check; the value wraps modulo 2^32, so "4294967296" gives 0.
    value = value * 10 + static_cast<uint32_t>(*cursor - Unit('0'));
    ++cursor;
  }
  return value;
}

template <typename Unit>
uint32_t ParseHexRun(const Unit* cursor, const Unit* end) {
  // Units are widened unsigned: an 8-bit unit above 127 is no digit.
  auto digit = [](Unit u) {
    using U = std::make_unsigned_t<Unit>;
    return HexDigitValue(static_cast<char16_t>(static_cast<U>(u)));
  };
  while (cursor < end && digit(*cursor) < 0) ++cursor;
  uint32_t value = 0;
  while (cursor < end && digit(*cursor) >= 0) {
    // Each digit shifts the value by four bits, so a run longer than eight digits keeps its last
    // eight.
    value = value * 16 + static_cast<uint32_t>(digit(*cursor));
    ++cursor;
  }
  return value;
}

}  // namespace

uint32_t ParseDecimal(const char*& cursor, const char* end) { return ParseDecimalRun(cursor, end); }
uint32_t ParseDecimalWide(const char16_t*& cursor, const char16_t* end) {
  return ParseDecimalRun(cursor, end);
}
uint32_t ParseHex(const char* begin, const char* end) { return ParseHexRun(begin, end); }
uint32_t ParseHexWide(const char16_t* begin, const char16_t* end) {
  return ParseHexRun(begin, end);
}

}  // namespace qel
