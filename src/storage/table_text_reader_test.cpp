/*
 * Runs the table reader's tests once on 8-bit and once on 16-bit units, from the same ASCII
 * literals. Text copies a literal into its own buffer and points a reader at it, and Cell turns a
 * result back into a std::string so that both forms compare with the same expectations. A reader
 * keeps its row and its cached cell between calls, so the order of the calls within a test
 * matters. The number parsers are tested separately at the end.
 */
#include "storage/table_text_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qel {
namespace {

// Builds a text of either unit type from ASCII, held in exactly sized heap
// memory with no terminator, so any look-ahead past the end trips the
// sanitizer.
template <typename Unit>
struct Text {
  // An empty text still gets one unit of storage; it is left unset, and length 0 keeps the reader
  // from looking at it.
  explicit Text(std::string_view ascii) : units(new Unit[ascii.size() ? ascii.size() : 1]) {
    for (size_t i = 0; i < ascii.size(); ++i) units[i] = static_cast<Unit>(ascii[i]);
    reader.text = units.get();
    reader.length = static_cast<uint32_t>(ascii.size());
  }
  // Drops ReadField's answer, so an empty cell and a missing one both come back as "". Tests that
  // care about the answer call ReadField directly.
  std::string Cell(uint32_t n) {
    typename TableTextReader<Unit>::String out;
    reader.ReadField(n, out);
    return std::string(out.begin(), out.end());
  }
  std::unique_ptr<Unit[]> units;
  TableTextReader<Unit> reader;
};

template <typename Unit>
class TableTextReaderTest : public ::testing::Test {};
using UnitTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(TableTextReaderTest, UnitTypes);

TYPED_TEST(TableTextReaderTest, CellsByIndex) {
  Text<TypeParam> t("a\t\tb\r\n");
  typename TableTextReader<TypeParam>::String out;
  EXPECT_TRUE(t.reader.ReadField(0, out));
  EXPECT_EQ(t.Cell(0), "a");
  // Cell 1 exists but is empty, while cell 3 does not exist; both answer false.
  EXPECT_FALSE(t.reader.ReadField(1, out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(t.Cell(2), "b");
  EXPECT_FALSE(t.reader.ReadField(3, out));
  // Backwards after forwards, and the same cell twice, through the cache.
  EXPECT_EQ(t.Cell(2), "b");
  EXPECT_EQ(t.Cell(0), "a");
}

TYPED_TEST(TableTextReaderTest, QuotedCells) {
  Text<TypeParam> t("\"x\"\"y\"\t\"tab\there\"\tplain\"quote\r\n\"open\r\nnext\r\n");
  EXPECT_EQ(t.Cell(0), "x\"y");
  EXPECT_EQ(t.Cell(1), "tab\there");
  EXPECT_EQ(t.Cell(2), "plain\"quote");
  ASSERT_TRUE(t.reader.NextRow());
  // An unclosed quote ends at CR LF and keeps what it read, the CR included.
  EXPECT_EQ(t.Cell(0), "open\r");
  // The open quote ran into CR LF, so SkipField finds no separator and the row has one cell.
  EXPECT_EQ(t.Cell(1), "");
  ASSERT_TRUE(t.reader.NextRow());
  EXPECT_EQ(t.Cell(0), "next");
}

TYPED_TEST(TableTextReaderTest, QuotedCellFollowedByOtherTextIsTheLastCell) {
  Text<TypeParam> t("\"a\"b\tc\r\n");
  EXPECT_EQ(t.Cell(0), "a");
  // After the closing quote comes b, not a separator, so neither b nor c can be reached as a cell.
  EXPECT_EQ(t.Cell(1), "");
}

TYPED_TEST(TableTextReaderTest, EmptyRowsArePassedOverAndCounted) {
  Text<TypeParam> t("a\r\n\t\t\r\n\r\nb\r\n");
  EXPECT_EQ(t.reader.EmptyRowLength(), 0u);
  ASSERT_TRUE(t.reader.NextRow());
  EXPECT_EQ(t.Cell(0), "b");
  // Row 1 is "a", rows 2 and 3 are the two empty ones, and "b" is row 4.
  EXPECT_EQ(t.reader.row, 4u);
  EXPECT_FALSE(t.reader.NextRow()) << "nothing follows the last CR LF";
}

TYPED_TEST(TableTextReaderTest, TextWithoutFinalRowEnd) {
  Text<TypeParam> t("k\tv\r\nlast\tcells");
  ASSERT_TRUE(t.reader.NextRow());
  EXPECT_EQ(t.Cell(0), "last");
  EXPECT_EQ(t.Cell(1), "cells");
  EXPECT_EQ(t.Cell(2), "");
  // The last row has no CR LF, so the search for the next row runs to the end of the text.
  EXPECT_FALSE(t.reader.NextRow());
}

TYPED_TEST(TableTextReaderTest, LoneLineFeedAndCarriageReturnAreContent) {
  Text<TypeParam> t("a\nb\tc\rd\r\n");
  EXPECT_EQ(t.Cell(0), "a\nb");
  EXPECT_EQ(t.Cell(1), "c\rd");
  EXPECT_FALSE(t.reader.NextRow());
}

TYPED_TEST(TableTextReaderTest, TextEndsAtTheFirstNul) {
  std::string with_nul("a\tb\r\nc", 6);
  // Overwrites the b at index 2. The CR LF and the c behind it still lie within the length but
  // must no longer be seen.
  with_nul[2] = '\0';
  Text<TypeParam> t(with_nul);
  EXPECT_EQ(t.Cell(0), "a");
  EXPECT_EQ(t.Cell(1), "");
  EXPECT_FALSE(t.reader.NextRow());
}

TYPED_TEST(TableTextReaderTest, EndsInTheMiddleOfEverything) {
  // Each text stops where a look-ahead would step past the end.
  for (const char* text : {"", "\r", "\"", "\"\"", "\"a\"", "\"a\"\"", "a\t", "\t", "\t\r",
                           "a\r\n\t", "a\r\n\t\r", "a\r\n\r\n", "a\r\n\r"}) {
    SCOPED_TRACE(text);
    Text<TypeParam> t(text);
    // Nothing is compared here: the calls only have to stay within the buffer and come to an end,
    // with the sanitizer as the judge.
    for (uint32_t n = 0; n < 3; ++n) t.Cell(n);
    uint32_t position = 0;
    t.reader.SkipField(position);
    while (t.reader.NextRow()) t.Cell(1);
  }
}

TYPED_TEST(TableTextReaderTest, UnboundedLengthStopsAtTheTerminator) {
  // The explicit count of 6 keeps the NUL in the view; built from the bare literal it would stop
  // before it.
  Text<TypeParam> t(std::string_view("x\ty\r\n\0", 6));
  t.reader.length = 0xFFFFFFFFu;
  EXPECT_EQ(t.Cell(1), "y");
  EXPECT_FALSE(t.reader.NextRow());
}

TEST(NumberParserTest, DecimalRunsAndHexadecimal) {
  const std::string text = "w 320 h 240";
  const char* cursor = text.data();
  const char* end = text.data() + text.size();
  EXPECT_EQ(ParseDecimal(cursor, end), 320u);
  EXPECT_EQ(ParseDecimal(cursor, end), 240u);
  EXPECT_EQ(ParseDecimal(cursor, end), 0u);
  // The third call found no digit, yet it still moved the cursor over the rest of the text.
  EXPECT_EQ(cursor, end);

  const std::u16string wide = u"-5,x17";
  const char16_t* wc = wide.data();
  EXPECT_EQ(ParseDecimalWide(wc, wide.data() + wide.size()), 5u);
  EXPECT_EQ(ParseDecimalWide(wc, wide.data() + wide.size()), 17u);

  struct Hex {
    std::string text;
    uint32_t value;
  } hex[] = {{"1A", 26}, {"0x10", 0}, {"ff", 255}, {"zz9", 9}, {"", 0}, {"\xC1" "B", 11}};
  for (const Hex& h : hex) {
    EXPECT_EQ(ParseHex(h.text.data(), h.text.data() + h.text.size()), h.value) << h.text;
    std::u16string w(h.text.begin(), h.text.end());
    EXPECT_EQ(ParseHexWide(w.data(), w.data() + w.size()), h.value) << h.text;
  }
  EXPECT_EQ(HexDigitValue(u'f'), 15);
  EXPECT_EQ(HexDigitValue(u'G'), -1);
  // U+FF11 is the full-width digit one; only ASCII digits count.
  EXPECT_EQ(HexDigitValue(u'\uFF11'), -1);
}

}  // namespace
}  // namespace qel
