// Every position, size, margin and layout flag a screen uses, read by key from
// "repository.txt": one value column per screen resolution, of which the
// column of the current render size is loaded. A key the table lacks answers
// zero or an empty value, never an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "storage/stream.h"

namespace qel {

template <typename Value>
struct LayoutEntry {
  std::string key;
  Value value;
};

// Key order: byte by byte, a shorter key before a longer one with the same
// beginning. Rows of one type are looked up by bisection in file order, so
// the file keeps each type's rows in this order.
bool LayoutKeyLess(const std::string& row_key, std::string_view key);
bool LayoutNameLess(std::string_view key, const std::string& row_key);

// The first row of the list whose key equals key, or null (a bisection: rows
// out of order may not be found).
template <typename Value>
const LayoutEntry<Value>* FindLayoutValue(const std::vector<LayoutEntry<Value>>& rows,
                                          std::string_view key) {
  size_t low = 0;
  size_t high = rows.size();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (LayoutKeyLess(rows[mid].key, key)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low == rows.size() || LayoutNameLess(key, rows[low].key)) return nullptr;
  return &rows[low];
}

// The text of a failed load is string 157 of the game's string table. The
// translator lives above this layer, so the application hands its lookup in
// here at start-up; until then the English text answers.
using LayoutStringLookup = std::u16string (*)(uint32_t string_id);
void SetLayoutStringLookup(LayoutStringLookup lookup);
inline constexpr uint32_t kLayoutLoadErrorId = 157;

class LayoutTable {
 public:
  LayoutTable() = default;

  // Loads the column of render_size from the text of stream. False with
  // error_text = string 157 for a null stream, a stream that cannot be
  // mapped, or a header without that resolution; false with error_text as
  // the caller preset it for a header without any further row. An empty
  // stream is true and keeps the rows the table had.
  bool Load(Stream* stream, Size render_size, std::u16string& error_text);

  // The value of the row of that type and key, or 0, (0, 0), (0, 0, 0, 0) or
  // the empty string. References stay valid until the next Load.
  int32_t GetInt(std::string_view key) const;
  const Point& GetPoint(std::string_view key) const;
  const Rect& GetRect(std::string_view key) const;
  const std::u16string& GetString(std::string_view key) const;

 private:
  std::vector<LayoutEntry<int32_t>> int_rows_;
  std::vector<LayoutEntry<uint32_t>> uint_rows_;  // stored, but no getter reads them
  std::vector<LayoutEntry<Point>> point_rows_;
  std::vector<LayoutEntry<Rect>> rect_rows_;
  std::vector<LayoutEntry<std::u16string>> string_rows_;
  Point default_point_;
  Rect default_rect_;
  std::u16string default_string_;
};

}  // namespace qel
