/*
 * Works out where the dialog's parts lie, keeps the selection and scroll offset, and draws the
 * result into a 16-bit memory image. ListLayout::For derives the rectangles from the screen size
 * and font height, ListView uses them to turn points into rows and back, and ListPainter reads the
 * view without changing it. The offset top_ counts pixels, not rows, and every change to it is
 * clamped to 0 through MaxTop(). Row may be used only on a painter whose ok() is true.
 */
#include "platform/dialog/list_view.h"

#include <algorithm>

namespace qel::dialog {

// Font height 12 on a 240 by 320 screen gives two strips of 24 pixels, an ok box from x 198 to
// 234, a list from y 48 to 320, and rows of 12 + 26 / 3 = 20 pixels.
ListLayout ListLayout::For(Size screen, int32_t font_height) {
  ListLayout l;
  const int32_t fh = std::max(font_height, 8);
  l.font_height = fh;
  const int32_t bar = fh * 2;
  // The strips are cut at the screen's bottom, so on a very low screen the list becomes empty
  // instead of upside down.
  l.caption_bar = Rect{0, 0, screen.width, std::min(bar, screen.height)};
  l.ok_box = Rect{screen.width - fh * 3 - fh / 2, fh / 4, screen.width - fh / 2, bar - fh / 4};
  l.title_strip = Rect{0, l.caption_bar.bottom, screen.width,
                       std::min(l.caption_bar.bottom + bar, screen.height)};
  l.list = Rect{0, l.title_strip.bottom, screen.width, screen.height};
  l.row_height = fh + (fh * 2 + 2) / 3;
  return l;
}

ListView::ListView(size_t count, int32_t selection, const ListLayout& layout)
    : count_(count), selection_(-1), layout_(layout) {
  Select(selection);
}

void ListView::Relayout(const ListLayout& layout) {
  layout_ = layout;
  // Needed on its own because ScrollIntoView does nothing when no row is selected.
  top_ = std::clamp(top_, 0, MaxTop());
  ScrollIntoView();
}

void ListView::Select(int32_t index) {
  if (count_ == 0) {
    selection_ = -1;
    return;
  }
  if (index < 0) return;  // none asked: what was selected stays
  selection_ = static_cast<int32_t>(std::min<int64_t>(index, static_cast<int64_t>(count_) - 1));
  ScrollIntoView();
}

void ListView::Move(int32_t delta) {
  if (count_ == 0 || delta == 0) return;
  const int64_t last = static_cast<int64_t>(count_) - 1;
  int64_t next;
  if (selection_ < 0) {
    next = delta > 0 ? 0 : last;
  } else {
    // Added in 64 bits, so a large delta cannot overflow before the clamp.
    next = std::clamp<int64_t>(int64_t{selection_} + delta, 0, last);
  }
  // Called even when the row stays the same, because Select also scrolls a row that was dragged
  // out of sight back into view.
  Select(static_cast<int32_t>(next));
}

// 34 rows of 20 pixels in a list 272 high give 680 - 272 = 408. A list that fits gives 0.
int32_t ListView::MaxTop() const {
  const int64_t content = static_cast<int64_t>(count_) * layout_.row_height;
  const int64_t over = content - layout_.list.Height();
  return static_cast<int32_t>(std::clamp<int64_t>(over, 0, INT32_MAX));
}

void ListView::ScrollBy(int32_t dy) {
  top_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{top_} + dy, 0, MaxTop()));
}

int32_t ListView::RowAt(Point p) const {
  // A point inside the list keeps the sum below from being negative, so the division rounds down
  // to the right row.
  if (!layout_.list.Contains(p) || layout_.row_height <= 0) return -1;
  // With the list at y 48 and scrolled by 30, a point at y 100 gives (100 - 48 + 30) / 20 = row 4.
  const int64_t row = (int64_t{p.y} - layout_.list.top + top_) / layout_.row_height;
  return row < static_cast<int64_t>(count_) ? static_cast<int32_t>(row) : -1;
}

Rect ListView::RowRect(int32_t index) const {
  const int64_t y = layout_.list.top + int64_t{index} * layout_.row_height - top_;
  // Half the integer range leaves room to add the row height without overflow.
  const int32_t top = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2));
  return Rect{layout_.list.left, top, layout_.list.right, top + layout_.row_height};
}

void ListView::ScrollIntoView() {
  if (selection_ < 0) return;
  const int64_t row_top = int64_t{selection_} * layout_.row_height;
  const int64_t view = layout_.list.Height();
  int64_t top = top_;
  if (row_top < top) top = row_top;
  // Row 20 ends at 420, so a list 272 high at offset 0 moves to 148. This test comes second, so a
  // row taller than the list is aligned by its bottom edge.
  if (row_top + layout_.row_height > top + view) top = row_top + layout_.row_height - view;
  top_ = static_cast<int32_t>(std::clamp<int64_t>(top, 0, MaxTop()));
}

// ---- Painting --------------------------------------------------------------

ListPainter::ListPainter(Size screen) : screen_(screen) {
  // Returning early leaves pixels_ null, which is how ok() reports failure.
  if (screen.width <= 0 || screen.height <= 0) return;
  gdi::DibInfo info;
  info.header.width = screen.width;
  info.header.height = -screen.height;  // top row first
  info.header.bit_count = 16;
  info.header.compression = gdi::kCompressionBitfields;
  // These masks match the layout of Rgb565, so Fill can write its values straight into the image
  // that text is drawn on.
  info.colours[0] = 0xF800;
  info.colours[1] = 0x07E0;
  info.colours[2] = 0x001F;
  void* bits = nullptr;
  bitmap_ = gdi::CreateDibSection(nullptr, info, &bits);
  dc_ = gdi::CreateMemoryDc(nullptr);
  if (!bitmap_ || !dc_) return;
  previous_ = gdi::SelectBitmap(dc_, bitmap_);
  gdi::BitmapRecord record;
  if (!previous_ || !gdi::GetBitmapRecord(bitmap_, &record)) return;
  // Rows can be padded, so their distance in bytes is read from the bitmap and not taken as width
  // * 2.
  stride_ = record.width_bytes;
  gdi::SetBackMode(dc_, gdi::kTransparent);

  gdi::LogFont bold;
  bold.height = gdi::SystemFontHeight(screen.width, screen.height);
  bold.weight = gdi::kWeightBold;
  bold_ = gdi::CreateFont(bold);

  Rect measure{0, 0, screen.width, screen.height};
  gdi::SelectFont(dc_, gdi::GetSystemFont());
  // Measures without drawing. If it fails, font_height_ keeps its default of 12.
  const int32_t height = gdi::DrawText(dc_, u"Ag", -1, &measure, gdi::kTextCalcRect);
  if (height > 0) font_height_ = height;
  // Set last, so ok() is true only once every required step has worked.
  pixels_ = static_cast<uint8_t*>(bits);
}

ListPainter::~ListPainter() {
  if (dc_) {
    // The bitmap and the bold font must be out of the device context before they are deleted.
    if (previous_) gdi::SelectBitmap(dc_, previous_);
    gdi::SelectFont(dc_, gdi::GetSystemFont());
    gdi::DeleteDc(dc_);
  }
  if (bitmap_) gdi::DeleteObject(bitmap_);
  if (bold_) gdi::DeleteObject(bold_);
}

const uint16_t* ListPainter::Row(int32_t y) const {
  return reinterpret_cast<const uint16_t*>(pixels_ + static_cast<int64_t>(y) * stride_);
}

void ListPainter::Fill(const Rect& area, gdi::Colour colour) {
  // Clipping is essential because the loop writes directly to memory, and RowRect can lie partly
  // off the screen.
  const Rect r = area.Intersect(Rect{0, 0, screen_.width, screen_.height});
  if (r.IsEmpty()) return;
  const uint16_t value = Rgb565(colour);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(pixels_ + static_cast<int64_t>(y) * stride_);
    std::fill(row + r.left, row + r.right, value);
  }
}

void ListPainter::Text(const std::u16string& text, Rect rect, gdi::Colour colour, bool bold,
                       uint32_t format) {
  if (text.empty()) return;
  // Falls back to the system font when the bold one could not be made.
  gdi::SelectFont(dc_, bold && bold_ ? bold_ : gdi::GetSystemFont());
  gdi::SetTextColour(dc_, colour);
  gdi::DrawText(dc_, text.c_str(), static_cast<int32_t>(text.size()), &rect,
                format | gdi::kTextSingleLine | gdi::kTextVCenter);
}

void ListPainter::Paint(const ListView& view, const std::u16string& caption,
                        const std::u16string& title, const std::vector<std::u16string>& items,
                        bool ok_pressed) {
  if (!ok()) return;
  const ListLayout& l = view.layout();
  const int32_t pad = l.font_height / 2;

  // The list first: rows scrolled partly above it are covered by the strips.
  Fill(l.list, kListColour);
  const bool scrolls = view.MaxTop() > 0;
  const int32_t bar_width = scrolls ? std::max(3, l.font_height / 3) : 0;
  for (size_t i = 0; i < items.size() && i < view.count(); ++i) {
    const Rect row = view.RowRect(static_cast<int32_t>(i));
    // Rows run from top to bottom, so those above the list are skipped and the first one below it
    // ends the loop.
    if (row.bottom <= l.list.top) continue;
    if (row.top >= l.list.bottom) break;
    const bool selected = static_cast<int32_t>(i) == view.selection();
    if (selected) Fill(Rect{row.left, row.top, row.right - bar_width, row.bottom}, kSelectionColour);
    Text(items[i], Rect{row.left + pad, row.top, row.right - bar_width - pad, row.bottom},
         selected ? kSelectedTextColour : kItemTextColour, false, 0);
  }
  if (scrolls) {
    const Rect track{l.list.right - bar_width, l.list.top, l.list.right, l.list.bottom};
    Fill(track, kScrollTrackColour);
    const int64_t content = int64_t{view.MaxTop()} + l.list.Height();
    const int64_t span = l.list.Height();
    // The thumb's share of the track is the visible share of the rows: 272 * 272 / 680 = 108, and
    // at least 8 so that it stays visible.
    const int32_t thumb_h = static_cast<int32_t>(std::max<int64_t>(span * span / content, 8));
    const int32_t thumb_y = static_cast<int32_t>(
        l.list.top + (span - thumb_h) * int64_t{view.top()} / std::max(view.MaxTop(), 1));
    Fill(Rect{track.left, thumb_y, track.right, thumb_y + thumb_h}, kScrollThumbColour);
  }

  Fill(l.title_strip, kListColour);
  Text(title, Rect{l.title_strip.left + pad, l.title_strip.top, l.title_strip.right - pad,
                   l.title_strip.bottom - 1},
       kTitleTextColour, true, 0);
  Fill(Rect{l.title_strip.left + pad, l.title_strip.bottom - 1, l.title_strip.right - pad,
            l.title_strip.bottom},
       kTitleLineColour);

  Fill(l.caption_bar, kCaptionBarColour);
  // The caption's space ends before the ok box, which is painted afterwards because it lies on the
  // bar.
  Text(caption, Rect{l.caption_bar.left + pad, l.caption_bar.top, l.ok_box.left - pad,
                     l.caption_bar.bottom},
       kCaptionTextColour, true, 0);
  Fill(l.ok_box, ok_pressed ? kOkPressedColour : kOkBoxColour);
  Text(u"ok", l.ok_box, kCaptionTextColour, true, gdi::kTextCenter);
}

}  // namespace qel::dialog
