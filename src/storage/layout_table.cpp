/*
 * Picks one column of a tab-separated table by its header cell and sorts the cells below it into
 * one list per value type. Load fills the lists in file order, and the getters bisect them with
 * the two comparators, falling back to a default member. The lookup for the failure text is shared
 * by all tables.
 */
#include "storage/layout_table.h"

#include "base/utf.h"
#include "storage/table_text_reader.h"

namespace qel {
namespace {

LayoutStringLookup g_string_lookup = nullptr;

std::u16string LoadErrorText() {
  if (g_string_lookup) return g_string_lookup(kLayoutLoadErrorId);
  return u"The repository can not be loaded";
}

// The first count runs of decimal digits of the cell, in order; missing runs are 0.
template <size_t count>
void ParseRuns(const std::string& cell, int32_t (&out)[count]) {
  // The cursor is carried from one run to the next, so "10, 20" gives 10 and 20, and "10" alone
  // leaves the second value 0.
  const char* cursor = cell.data();
  const char* end = cell.data() + cell.size();
  for (int32_t& value : out) value = static_cast<int32_t>(ParseDecimal(cursor, end));
}

}  // namespace

void SetLayoutStringLookup(LayoutStringLookup lookup) { g_string_lookup = lookup; }

bool LayoutKeyLess(const std::string& row_key, std::string_view key) {
  return std::string_view(row_key) < key;
}

// Asked once the bisection has ruled out row_key < key, so false here means the keys are equal.
bool LayoutNameLess(std::string_view key, const std::string& row_key) {
  return key < std::string_view(row_key);
}

bool LayoutTable::Load(Stream* stream, Size render_size, std::u16string& error_text) {
  if (!stream) {
    error_text = LoadErrorText();
    return false;
  }
  uint32_t size = stream->Size();
  if (size == 0) return true;

  // Cleared before the map and header checks, so a load that fails at either leaves the table
  // without rows.
  int_rows_.clear();
  uint_rows_.clear();
  point_rows_.clear();
  rect_rows_.clear();
  string_rows_.clear();

  const uint8_t* bytes = stream->Map();
  if (!bytes) {
    error_text = LoadErrorText();
    return false;
  }
  TableTextReader<char> reader;
  reader.text = reinterpret_cast<const char*>(bytes);
  reader.separator = '\t';
  reader.length = size;
  reader.position = 0;
  reader.row = 1;

  const std::string resolution =
      std::to_string(render_size.width) + "x" + std::to_string(render_size.height);
  std::string cell;
  // Cells 0 and 1 hold type and key, so the search starts at 2; an empty cell ends it like the end
  // of the row.
  uint32_t column = 2;
  for (;; ++column) {
    if (!reader.ReadField(column, cell)) {
      error_text = LoadErrorText();
      return false;
    }
    if (cell == resolution) break;
  }

  if (!reader.NextRow()) return false;

  std::string type;
  std::string key;
  for (;;) {
    // An empty type, key or value cell ends the table here, and the rows read so far still count
    // as a success.
    if (!reader.ReadField(0, type) || !reader.ReadField(1, key) ||
        !reader.ReadField(column, cell)) {
      break;
    }
    // Types match exactly; a row of another type, such as "Int", is passed over.
    if (type == "int") {
      int32_t v[1];
      ParseRuns(cell, v);
      int_rows_.push_back({key, v[0]});
    } else if (type == "uint") {
      uint_rows_.push_back({key, ParseHex(cell.data(), cell.data() + cell.size())});
    } else if (type == "point") {
      int32_t v[2];
      ParseRuns(cell, v);
      point_rows_.push_back({key, Point{v[0], v[1]}});
    } else if (type == "rect") {
      int32_t v[4];
      ParseRuns(cell, v);
      rect_rows_.push_back({key, Rect{v[0], v[1], v[2], v[3]}});
    } else if (type == "string") {
      string_rows_.push_back({key, WidenLatin1(cell)});
    }
    if (!reader.NextRow()) break;
  }
  return true;
}

int32_t LayoutTable::GetInt(std::string_view key) const {
  const auto* row = FindLayoutValue(int_rows_, key);
  return row ? row->value : 0;
}

const Point& LayoutTable::GetPoint(std::string_view key) const {
  const auto* row = FindLayoutValue(point_rows_, key);
  return row ? row->value : default_point_;
}

const Rect& LayoutTable::GetRect(std::string_view key) const {
  const auto* row = FindLayoutValue(rect_rows_, key);
  return row ? row->value : default_rect_;
}

const std::u16string& LayoutTable::GetString(std::string_view key) const {
  const auto* row = FindLayoutValue(string_rows_, key);
  return row ? row->value : default_string_;
}

}  // namespace qel
