// The list dialog's parts on screen and its selection and scroll state, apart
// from the window so both can be tested alone. Internal to the dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/gdi/gdi.h"

namespace qel::dialog {

// Where everything lies on a screen of the given size.
struct ListLayout {
  Rect caption_bar;  // the window caption and the ok box
  Rect ok_box;
  Rect title_strip;  // the dialog's own title
  Rect list;         // the rows, clipped to this
  int32_t row_height = 0;
  int32_t font_height = 0;  // pixel height of the system font's text line

  static ListLayout For(Size screen, int32_t font_height);
};

class ListView {
 public:
  ListView(size_t count, int32_t selection, const ListLayout& layout);

  // The size changed: the parts follow, and the selection is scrolled into
  // view again.
  void Relayout(const ListLayout& layout);

  int32_t selection() const { return selection_; }
  int32_t top() const { return top_; }  // pixels of the list scrolled away
  const ListLayout& layout() const { return layout_; }
  size_t count() const { return count_; }

  // Selects a row (clamped to the list; none stays none for an empty list)
  // and scrolls it into view.
  void Select(int32_t index);
  // Moves the selection by `delta` rows; with none selected, Down takes the
  // first row and Up the last.
  void Move(int32_t delta);
  // Scrolls by `dy` pixels, kept within the list.
  void ScrollBy(int32_t dy);
  // The row under a screen point, -1 when none.
  int32_t RowAt(Point p) const;
  // The row's rectangle on screen (it may lie outside the list area).
  Rect RowRect(int32_t index) const;
  int32_t MaxTop() const;

 private:
  void ScrollIntoView();

  size_t count_;
  int32_t selection_;
  int32_t top_ = 0;
  ListLayout layout_;
};

// Paints the dialog into an RGB565 image of the screen's size with the
// device's font.
class ListPainter {
 public:
  explicit ListPainter(Size screen);
  ~ListPainter();
  ListPainter(const ListPainter&) = delete;
  ListPainter& operator=(const ListPainter&) = delete;

  bool ok() const { return pixels_ != nullptr; }
  // The pixel height of a line of the system font.
  int32_t font_height() const { return font_height_; }

  void Paint(const ListView& view, const std::u16string& caption, const std::u16string& title,
             const std::vector<std::u16string>& items, bool ok_pressed);

  // Row y of the image, top row first.
  const uint16_t* Row(int32_t y) const;
  Size size() const { return screen_; }

 private:
  void Fill(const Rect& rect, gdi::Colour colour);
  void Text(const std::u16string& text, Rect rect, gdi::Colour colour, bool bold,
            uint32_t format);

  Size screen_;
  gdi::DcHandle dc_ = nullptr;
  gdi::BitmapHandle bitmap_ = nullptr;
  gdi::BitmapHandle previous_ = nullptr;
  gdi::FontHandle bold_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int32_t stride_ = 0;
  int32_t font_height_ = 12;
};

// The colours, 0x00BBGGRR.
inline constexpr gdi::Colour kCaptionBarColour = 0x00783010;
inline constexpr gdi::Colour kOkBoxColour = 0x00A85A28;
inline constexpr gdi::Colour kOkPressedColour = 0x00501C08;
inline constexpr gdi::Colour kCaptionTextColour = 0x00FFFFFF;
inline constexpr gdi::Colour kTitleTextColour = 0x00782800;
inline constexpr gdi::Colour kTitleLineColour = 0x00C85A00;
inline constexpr gdi::Colour kListColour = 0x00FFFFFF;
inline constexpr gdi::Colour kItemTextColour = 0x00000000;
inline constexpr gdi::Colour kSelectionColour = 0x00C85A00;
inline constexpr gdi::Colour kSelectedTextColour = 0x00FFFFFF;
inline constexpr gdi::Colour kScrollTrackColour = 0x00DCDCDC;
inline constexpr gdi::Colour kScrollThumbColour = 0x00787878;

// 0x00BBGGRR as RGB565, keeping the top bits of each channel.
constexpr uint16_t Rgb565(gdi::Colour c) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace qel::dialog
