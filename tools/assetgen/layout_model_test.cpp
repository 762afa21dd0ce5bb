/*
 * Checks the table text from both ends: the raw text is split and its lines and cells counted, and
 * the same text is then loaded through LayoutTable and compared with what LayoutRows gives for
 * that screen. CheckLayout is tried on the untouched layouts, which must pass, and on copies of
 * the 240x320 layout with one thing spoilt, which must fail with a reason. A few scaled sizes are
 * pinned as plain numbers. The tests share no state, so each builds its own text or layout.
 */
#include "assetgen/layout_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "storage/layout_table.h"
#include "storage/test_streams.h"

namespace qel::assetgen {
namespace {

// Drops the CR LF from each line, and a text that ends in CR LF gives no empty last entry:
// "a\r\nb\r\n" yields two lines. Whatever follows the last CR LF is kept as a line of its own, so
// an unterminated row still counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(RepositoryText, HasEveryKeyInEveryColumnWithCrLfRows) {
  std::string text, error;
  ASSERT_TRUE(BuildRepositoryText(&text, &error)) << error;
  // On a shorter text, size() - 2 below would wrap round to a huge offset.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // A lone line feed would be cell content.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
    }
  }
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 1u + 69u);  // the header and the 69 keys the game reads
  EXPECT_EQ(lines[0], "type\tkey\t240x240\t240x320\t240x400\t320x320\t480x640\t480x800");
  for (size_t r = 1; r < lines.size(); ++r) {
    std::vector<std::string> cells;
    std::stringstream row(lines[r]);
    // getline gives nothing after a trailing TAB, so an empty last cell shows up as 7 cells, not
    // as an empty string.
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 8u) << lines[r];
    for (const std::string& cell : cells) {
      EXPECT_FALSE(cell.empty()) << lines[r];
      if (cells[0] != "string") {
        EXPECT_EQ(cell.find('-'), std::string::npos) << lines[r];
      }
    }
  }
}

TEST(RepositoryText, LoadsThroughTheGamesTableWithEveryKeyFound) {
  std::string text, error;
  ASSERT_TRUE(BuildRepositoryText(&text, &error)) << error;
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    auto stream = MakeRef<testing::MemoryStream>(text);
    LayoutTable table;
    std::u16string message = u"Error";
    ASSERT_TRUE(table.Load(stream.get(), Size{screen.width, screen.height}, message));
    // Every row is found by the table's bisection with the model's value.
    for (const LayoutRow& row : LayoutRows(MakeLayout(screen))) {
      // "12 40" becomes {12, 40}. The at() calls below throw when a value holds too few numbers,
      // so a short cell fails the test.
      std::vector<int> v;
      std::stringstream numbers(row.value);
      for (int n; numbers >> n;) v.push_back(n);
      if (row.type == "int") {
        EXPECT_EQ(table.GetInt(row.key), v.at(0)) << row.key;
      } else if (row.type == "point") {
        EXPECT_EQ(table.GetPoint(row.key), (Point{v.at(0), v.at(1)})) << row.key;
      } else if (row.type == "rect") {
        EXPECT_EQ(table.GetRect(row.key), (Rect{v.at(0), v.at(1), v.at(2), v.at(3)})) << row.key;
      } else {
        ASSERT_EQ(row.type, "string");
        // Widening char by char matches the loaded text only while the strings are plain ASCII.
        EXPECT_EQ(table.GetString(row.key), std::u16string(row.value.begin(), row.value.end())) << row.key;
      }
    }
  }
}

TEST(CheckLayout, AcceptsEveryShippedScreen) {
  for (ScreenSize screen : kScreens) {
    std::string error;
    EXPECT_TRUE(CheckLayout(MakeLayout(screen), &error)) << error;
  }
}

TEST(CheckLayout, RefusesWhatWouldBreakAScreen) {
  const struct {
    const char* what;
    std::function<void(Layout&)> change;
  } cases[] = {
      {"nothing would ever join", [](Layout& l) { l.gp_auto_merge = 0; }},
      {"the grid divides by its columns", [](Layout& l) { l.sim_cols = 0; }},
      {"the carousel divides by the side size", [](Layout& l) { l.sgm_small_size = 0; }},
      {"a negative value reads as positive", [](Layout& l) { l.sgm_arrow_pos.y = -3; }},
      {"the option rows overlap", [](Layout& l) { l.opt_vibro = l.opt_blink + 4; }},
      {"a row too low for its frame", [](Layout& l) { l.option_row_height = 28; }},
      {"two menu plates overlap", [](Layout& l) { l.mm_btn[1] = l.mm_btn[0].Offset(0, 5); }},
      {"a plate off the screen", [](Layout& l) { l.gm_btn[4] = l.gm_btn[4].Offset(0, 1000); }},
      {"the halved menu button needs an even size", [](Layout& l) { l.game_arrow += 1; }},
      {"grid rows under the bar", [](Layout& l) { l.sim_rows += 2; }},
      {"an empty custom-picture box", [](Layout& l) { l.sc_img_rect.right = l.sc_img_rect.left; }},
  };
  for (const auto& c : cases) {
    // A fresh layout for each case, so a failure cannot be left over from the change before.
    Layout layout = MakeLayout({240, 320});
    c.change(layout);
    std::string error;
    EXPECT_FALSE(CheckLayout(layout, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// The factors are 1, 4/3 and 2: 26 * 4/3 = 34.67 rounds to 35, and 26 * 2 = 52.
TEST(Layout, ScalesWithTheScreenWidth) {
  EXPECT_EQ(MakeLayout({240, 320}).std_btn_height, 26);
  EXPECT_EQ(MakeLayout({320, 320}).std_btn_height, 35);
  EXPECT_EQ(MakeLayout({480, 800}).std_btn_height, 52);
  // Half-size game rendering only where the board would otherwise be small.
  EXPECT_EQ(MakeLayout({320, 320}).wide_screen, 0);
  EXPECT_EQ(MakeLayout({480, 640}).wide_screen, 1);
}

}  // namespace
}  // namespace qel::assetgen
