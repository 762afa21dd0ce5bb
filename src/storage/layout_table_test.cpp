/*
 * Feeds small in-memory tables to LayoutTable and checks the chosen column, the parsed values, the
 * failure texts and the key lookup. Most cases go through the Load helper, which presets the error
 * text so that a load that leaves it alone can be told from one that writes it. The string lookup
 * is global to the process, so the one test that installs it also removes it.
 */
#include "storage/layout_table.h"

#include <gtest/gtest.h>

#include "storage/test_streams.h"

namespace qel {
namespace {

constexpr char16_t kPreset[] = u"Error";

struct Loaded {
  bool ok;
  std::u16string error;
};

// Returns the error text along with the result; the default size selects the last column of
// kTable.
Loaded Load(LayoutTable& table, std::string_view text, Size size = {480, 640}) {
  auto stream = MakeRef<testing::MemoryStream>(text);
  std::u16string error = kPreset;
  bool ok = table.Load(stream.get(), size, error);
  return {ok, error};
}

// Rows of one type stand in key order, as the bisection needs, though the types are mixed. The
// quoted cell with a TAB sits before the 480x640 column, so that column is found only if the
// quotes hold the TAB inside one cell.
const char kTable[] =
    "type\tkey\t240x320\t480x640\r\n"
    "int\tgp_border\t4\t8\r\n"
    "int\tminus\t-5\t-5\r\n"
    "point\tcombo_offset\t1, 2\t10, 20\r\n"
    "point\thalf\t1\t10\r\n"
    "\t\t\t\r\n"
    "rect\tmm_btn1\t1 2 3 4\t5 6 7 8\r\n"
    "uint\tcolour\tFF\tFF\r\n"
    "string\tquoted\t\"a\tb\"\t\"c\"\"d\"\r\n"
    "string\tstd_resolution\tqvga\tvga\r\n"
    "Int\twrong_case\t1\t1\r\n"
    "int\tzz_last\t7\t9\r\n";

TEST(LayoutTableTest, ChoosesTheColumnOfTheRenderSize) {
  struct Case {
    Size size;
    int32_t border;
    const char16_t* resolution;
  } cases[] = {{{480, 640}, 8, u"vga"}, {{240, 320}, 4, u"qvga"}};
  // A new table for each size, so no row of the first load can answer for the second.
  for (const Case& c : cases) {
    LayoutTable table;
    Loaded loaded = Load(table, kTable, c.size);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(table.GetInt("gp_border"), c.border);
    EXPECT_EQ(table.GetString("std_resolution"), c.resolution);
  }
}

TEST(LayoutTableTest, ValuesByType) {
  LayoutTable table;
  ASSERT_TRUE(Load(table, kTable).ok);
  EXPECT_EQ(table.GetInt("minus"), 5) << "the sign is skipped";
  EXPECT_EQ(table.GetPoint("combo_offset"), (Point{10, 20}));
  // The cell "10" has a single run of digits, so y stays 0.
  EXPECT_EQ(table.GetPoint("half"), (Point{10, 0}));
  EXPECT_EQ(table.GetRect("mm_btn1"), (Rect{5, 6, 7, 8}));
  EXPECT_EQ(table.GetString("quoted"), u"c\"d");
  EXPECT_EQ(table.GetInt("zz_last"), 9) << "the row of TABs is skipped";
  // Missing, mistyped and other-type keys answer the defaults.
  EXPECT_EQ(table.GetInt("colour"), 0) << "a uint row is no int row";
  EXPECT_EQ(table.GetInt("wrong_case"), 0);
  EXPECT_EQ(table.GetInt("mm_btn1"), 0);
  EXPECT_EQ(table.GetPoint("nothing"), (Point{0, 0}));
  EXPECT_EQ(table.GetRect("gp_border"), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(table.GetString("gp_border"), u"");
  // Near misses on either side of "gp_border": the bisection for "gp_borde" stops at that row and
  // for "gp_border_" at "minus", and the equality check then rejects both.
  EXPECT_EQ(table.GetInt("gp_borde"), 0);
  EXPECT_EQ(table.GetInt("gp_border_"), 0);
}

// The expected text shows where a load gave up: the load text means the resolution was not found
// in the header, while the preset text means it was found but no usable row followed.
TEST(LayoutTableTest, LoadFailures) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::u16string error;
  } cases[] = {
      {"no column for the size", "t\tk\t240x320\t320x320\r\nint\ta\t1\t2\r\n", false,
       u"The repository can not be loaded"},
      {"header ends at an empty cell", "t\tk\t240x320\t\t480x640\r\nint\ta\t1\t2\t3\r\n", false,
       u"The repository can not be loaded"},
      {"cells 0 and 1 are not columns", "480x640\t480x640\r\nint\ta\r\n", false,
       u"The repository can not be loaded"},
      {"header without a further row", "t\tk\t480x640", false, kPreset},
      {"header followed by empty rows only", "t\tk\t480x640\r\n\t\t\r\n", false, kPreset},
      // A lone LF is cell content: the whole file is one header row.
      {"LF-only file", "t\tk\t480x640\nint\ta\t1\n", false,
       u"The repository can not be loaded"},
  };
  for (const Case& c : cases) {
    LayoutTable table;
    Loaded loaded = Load(table, c.text);
    EXPECT_EQ(loaded.ok, c.ok) << c.what;
    EXPECT_EQ(loaded.error, c.error) << c.what;
  }
}

TEST(LayoutTableTest, NullStreamAndRefusedMapFailWithTheLoadText) {
  LayoutTable table;
  std::u16string error = kPreset;
  EXPECT_FALSE(table.Load(nullptr, {480, 640}, error));
  EXPECT_EQ(error, u"The repository can not be loaded");

  // This stream has content, so Load gets past its check for an empty stream and reaches the
  // refused map.
  auto stream = MakeRef<testing::MemoryStream>(std::string_view(kTable));
  stream->RefuseMap();
  // Preset again, or the text left by the null stream would satisfy the last check.
  error = kPreset;
  EXPECT_FALSE(table.Load(stream.get(), {480, 640}, error));
  EXPECT_EQ(error, u"The repository can not be loaded");
}

TEST(LayoutTableTest, LoadTextComesFromTheInstalledLookup) {
  SetLayoutStringLookup([](uint32_t id) -> std::u16string {
    return id == kLayoutLoadErrorId ? u"Das Repository" : u"?";
  });
  LayoutTable table;
  std::u16string error;
  EXPECT_FALSE(table.Load(nullptr, {480, 640}, error));
  // Without this reset, later tests in the same process would get this lookup's text instead of
  // the English one.
  SetLayoutStringLookup(nullptr);
  EXPECT_EQ(error, u"Das Repository");
}

TEST(LayoutTableTest, EmptyFileKeepsTheRows) {
  LayoutTable table;
  ASSERT_TRUE(Load(table, kTable).ok);
  // Size 0 returns before the lists are cleared, which is why the old rows survive.
  Loaded empty = Load(table, "");
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.error, kPreset);
  EXPECT_EQ(table.GetInt("gp_border"), 8);
  // A real reload replaces them.
  ASSERT_TRUE(Load(table, "t\tk\t480x640\r\nint\tother\t1\r\n").ok);
  EXPECT_EQ(table.GetInt("gp_border"), 0);
  EXPECT_EQ(table.GetInt("other"), 1);
}

// Row "b" has a value for 240x320 but none in the loaded column. That ends the walk with success,
// so "c" is not stored although its own cells are full.
TEST(LayoutTableTest, FirstRowWithAnEmptyCellEndsTheTable) {
  LayoutTable table;
  ASSERT_TRUE(Load(table,
                   "t\tk\t240x320\t480x640\r\n"
                   "int\ta\t1\t1\r\n"
                   "int\tb\t2\t\r\n"
                   "int\tc\t3\t3\r\n")
                  .ok);
  EXPECT_EQ(table.GetInt("a"), 1);
  EXPECT_EQ(table.GetInt("b"), 0);
  EXPECT_EQ(table.GetInt("c"), 0);
}

TEST(LayoutTableTest, LookupsBisectInFileOrder) {
  std::string text = "t\tk\t480x640\r\n";
  for (char key = 'a'; key <= 'p'; ++key) text += std::string("int\t") + key + "\t1\r\n";
  // Two rows of one key: the first answers.
  text += "string\tdup\tfirst\r\nstring\tdup\tsecond\r\n";
  LayoutTable sorted;
  ASSERT_TRUE(Load(sorted, text).ok);
  for (char key = 'a'; key <= 'p'; ++key) EXPECT_EQ(sorted.GetInt(std::string(1, key)), 1) << key;
  // The bisection moves its upper bound down on equal keys, so it settles on the first of the two
  // rows.
  EXPECT_EQ(sorted.GetString("dup"), u"first");

  // Out of order, a bisection misses: here "a" sits behind "b" .. "p".
  std::string unsorted = "t\tk\t480x640\r\n";
  for (char key = 'b'; key <= 'p'; ++key) unsorted += std::string("int\t") + key + "\t1\r\n";
  unsorted += "int\ta\t1\r\n";
  LayoutTable table;
  ASSERT_TRUE(Load(table, unsorted).ok);
  // The 16 rows start with "b". Each probe, from "j" at index 8 down to "b" at index 0, is not
  // less than "a", so the search ends at index 0, finds "b" there and answers 0.
  EXPECT_EQ(table.GetInt("a"), 0);
  // "h" is still found, because the rows probed for it, "j", "f", "h" and "g", are in order among
  // themselves.
  EXPECT_EQ(table.GetInt("h"), 1);
}

TEST(LayoutKeyOrderTest, BytewiseWithShorterFirst) {
  EXPECT_TRUE(LayoutKeyLess("gp", "gp_border"));
  EXPECT_FALSE(LayoutKeyLess("gp_border", "gp"));
  EXPECT_TRUE(LayoutKeyLess("Z", "a"));
  // Where plain char is signed, 0xE9 is -23 and would sort before "a" in a signed comparison.
  EXPECT_TRUE(LayoutKeyLess("a", "\xE9"));  // bytes compare unsigned
  EXPECT_FALSE(LayoutNameLess("a", "a"));
}

}  // namespace
}  // namespace qel
