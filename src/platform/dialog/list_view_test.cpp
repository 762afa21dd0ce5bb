/*
 * Checks how a scrolling list of rows is laid out, moved through and painted. ListLayout::For
 * turns a screen size and a font height into rectangles, ListView keeps a selection and a scroll
 * offset over such a layout, and ListPainter draws a view into RGB565 pixels that are read back
 * here. The view tests share one 240 x 320 layout and compare row rectangles with the list's
 * edges, so they do not depend on the exact row height.
 */
#include "platform/dialog/list_view.h"

#include <gtest/gtest.h>

#include "platform/os/device_profile.h"

namespace qel::dialog {
namespace {

constexpr Size kScreens[] = {{240, 240}, {240, 320}, {240, 400}, {320, 320}, {480, 640}, {480, 800}};

TEST(ListLayout, PartsStackFromTheTopAndTheListReachesTheBottom) {
  for (const Size screen : kScreens) {
    // A twentieth of the width gives a font height of 12 for 240, 16 for 320 and 24 for 480.
    const ListLayout l = ListLayout::For(screen, screen.width / 20);
    EXPECT_EQ(l.caption_bar.top, 0);
    EXPECT_EQ(l.title_strip.top, l.caption_bar.bottom);
    EXPECT_EQ(l.list.top, l.title_strip.bottom);
    EXPECT_EQ(l.list.bottom, screen.height);
    EXPECT_EQ(l.list.Width(), screen.width);
    EXPECT_GT(l.list.Height(), 5 * l.row_height) << screen.width << "x" << screen.height;
    EXPECT_FALSE(l.ok_box.IsEmpty());
    EXPECT_EQ(l.ok_box.Intersect(l.caption_bar), l.ok_box);  // inside the caption bar
    EXPECT_GT(l.row_height, l.font_height);
  }
}

class ListViewTest : public ::testing::Test {
 protected:
  ListLayout layout_ = ListLayout::For({240, 320}, 12);
  // Whole rows only: the division drops a row that is cut off at the bottom. layout_ must stay
  // declared above this member, because members are initialised in declaration order.
  int32_t visible_ = layout_.list.Height() / layout_.row_height;
};

TEST_F(ListViewTest, PreselectionIsScrolledIntoView) {
  ListView view(26, 25, layout_);
  EXPECT_EQ(view.selection(), 25);
  EXPECT_EQ(view.top(), view.MaxTop());
  EXPECT_EQ(view.RowRect(25).bottom, layout_.list.bottom);
  view.Select(0);
  EXPECT_EQ(view.top(), 0);
  EXPECT_EQ(view.RowRect(0).top, layout_.list.top);
}

TEST_F(ListViewTest, SelectionStaysOnTheListAndMovesWithTheKeys) {
  ListView view(5, 7, layout_);  // beyond the end: the last row
  EXPECT_EQ(view.selection(), 4);
  view.Move(1);
  EXPECT_EQ(view.selection(), 4);
  view.Move(-10);
  EXPECT_EQ(view.selection(), 0);

  ListView none(5, -1, layout_);
  EXPECT_EQ(none.selection(), -1);
  none.Move(-1);  // Up with nothing selected takes the last row
  EXPECT_EQ(none.selection(), 4);
  ListView none_down(5, -1, layout_);
  none_down.Move(1);
  EXPECT_EQ(none_down.selection(), 0);
}

TEST_F(ListViewTest, MovingDownScrollsOneRowAtATime) {
  ListView view(40, 0, layout_);
  for (int i = 0; i < visible_ - 1; ++i) view.Move(1);
  EXPECT_EQ(view.top(), 0);  // the last fully visible row: no scrolling yet
  view.Move(1);
  // The offset need not be a whole row, since the new row is aligned to the list's bottom edge.
  // For example, a 250 px list with 20 px rows shows 12 whole rows; row 12 ends at 260, so the
  // offset becomes 10.
  EXPECT_GT(view.top(), 0);
  EXPECT_EQ(view.RowRect(view.selection()).bottom, layout_.list.bottom);
}

TEST_F(ListViewTest, AnEmptyListHasNothingToSelectOrScroll) {
  ListView view(0, 0, layout_);
  EXPECT_EQ(view.selection(), -1);
  view.Move(1);
  view.Select(3);
  view.ScrollBy(100);
  EXPECT_EQ(view.selection(), -1);
  EXPECT_EQ(view.top(), 0);
  EXPECT_EQ(view.RowAt({10, layout_.list.top + 1}), -1);
}

TEST_F(ListViewTest, RowsAreFoundUnderThePenWithTheScroll) {
  ListView view(40, 0, layout_);
  // y is the middle of the first row, so adding k row heights lands in the middle of row k.
  const int32_t x = 10, y = layout_.list.top + layout_.row_height / 2;
  EXPECT_EQ(view.RowAt({x, y}), 0);
  EXPECT_EQ(view.RowAt({x, y + 2 * layout_.row_height}), 2);
  view.ScrollBy(3 * layout_.row_height);
  EXPECT_EQ(view.RowAt({x, y}), 3);
  EXPECT_EQ(view.RowAt({x, layout_.title_strip.top + 1}), -1);  // the strips hold no rows
  view.ScrollBy(-1000);
  EXPECT_EQ(view.top(), 0);
  view.ScrollBy(100000);
  EXPECT_EQ(view.top(), view.MaxTop());

  ListView short_list(3, 0, layout_);
  EXPECT_EQ(short_list.MaxTop(), 0);
  EXPECT_EQ(short_list.RowAt({x, y + 3 * layout_.row_height}), -1);  // below the last row
}

TEST_F(ListViewTest, ANewSizeKeepsTheSelectionInView) {
  ListView view(40, 20, ListLayout::For({480, 800}, 24));
  view.Relayout(layout_);
  const Rect row = view.RowRect(20);
  EXPECT_GE(row.top, layout_.list.top);
  EXPECT_LE(row.bottom, layout_.list.bottom);
}

TEST(ListPainter, TheSelectedRowIsHighlightedAndTheOthersAreNot) {
  os::DeviceProfile profile;
  profile.screen_width = 240;
  profile.screen_height = 320;
  os::SetDeviceProfile(profile);
  ListPainter painter({240, 320});
  ASSERT_TRUE(painter.ok());
  const std::vector<std::u16string> items = {u"English", u"German", u"Russian"};
  // The layout takes the painter's own font height, so the rectangles probed below belong to the
  // text size that is painted.
  ListView view(items.size(), 1, ListLayout::For({240, 320}, painter.font_height()));
  painter.Paint(view, u"Language", u"Qel Puzzle", items, false);

  auto at = [&](Point p) { return painter.Row(p.y)[p.x]; };
  const ListLayout& l = view.layout();
  // The probes sit near the right end of the rows, away from the short item texts at the left, so
  // they read the plain ground colour.
  EXPECT_EQ(at({l.list.right - 3, view.RowRect(1).top + 1}), Rgb565(kSelectionColour));
  EXPECT_EQ(at({l.list.right - 3, view.RowRect(0).top + 1}), Rgb565(kListColour));
  EXPECT_EQ(at({l.list.right - 3, view.RowRect(2).top + 1}), Rgb565(kListColour));
  EXPECT_EQ(at({1, l.caption_bar.top + 1}), Rgb565(kCaptionBarColour));
  EXPECT_EQ(at({l.ok_box.left + 1, l.ok_box.top + 1}), Rgb565(kOkBoxColour));

  // Each row carries its text: some pixels of the row differ from its ground.
  for (int32_t i = 0; i < 3; ++i) {
    const Rect row = view.RowRect(i);
    const uint16_t ground = Rgb565(i == 1 ? kSelectionColour : kListColour);
    int32_t ink = 0;
    for (int32_t y = row.top; y < row.bottom; ++y) {
      // The comparison adds 1 for a differing pixel and 0 otherwise, over the first 80 columns,
      // where the text begins.
      for (int32_t x = row.left; x < row.left + 80; ++x) ink += painter.Row(y)[x] != ground;
    }
    EXPECT_GT(ink, 20) << "row " << i;
  }

  // Only the last argument changes, so a different colour in the OK box comes from the pressed
  // state alone.
  painter.Paint(view, u"Language", u"Qel Puzzle", items, true);
  EXPECT_EQ(at({l.ok_box.left + 1, l.ok_box.top + 1}), Rgb565(kOkPressedColour));
}

}  // namespace
}  // namespace qel::dialog
