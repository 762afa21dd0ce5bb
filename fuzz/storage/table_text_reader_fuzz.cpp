// Both forms of the tab-separated reader over any text, walking every row and
// reading its cells forwards, backwards and twice, with the number parsers on
// each cell.
#include <cstdint>
#include <memory>
#include <string>

#include "storage/table_text_reader.h"

using namespace qel;

namespace {

template <typename Unit>
void Walk(const Unit* text, uint32_t length) {
  TableTextReader<Unit> reader;
  reader.text = text;
  reader.length = length;
  std::basic_string<Unit> cell;
  for (int rows = 0; rows < 10000; ++rows) {
    for (uint32_t n : {0u, 1u, 2u, 5u, 3u, 3u, 0u, 9u}) {
      reader.ReadField(n, cell);
      const Unit* cursor = cell.data();
      const Unit* end = cell.data() + cell.size();
      if constexpr (sizeof(Unit) == 1) {
        ParseDecimal(cursor, end);
        ParseDecimal(cursor, end);
        ParseHex(cell.data(), end);
      } else {
        ParseDecimalWide(cursor, end);
        ParseHexWide(cell.data(), end);
      }
    }
    uint32_t position = reader.position;
    reader.SkipField(position);
    reader.EmptyRowLength();
    uint32_t before = reader.position;
    if (!reader.NextRow()) break;
    if (reader.position <= before) __builtin_trap();  // every row moves on
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly sized, unterminated: mapped text has no NUL behind it.
  std::unique_ptr<char[]> narrow(new char[size ? size : 1]);
  std::copy(data, data + size, narrow.get());
  Walk(narrow.get(), static_cast<uint32_t>(size));

  const size_t units = size / 2;
  std::unique_ptr<char16_t[]> wide(new char16_t[units ? units : 1]);
  for (size_t i = 0; i < units; ++i) wide[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  Walk(wide.get(), static_cast<uint32_t>(units));
  return 0;
}
