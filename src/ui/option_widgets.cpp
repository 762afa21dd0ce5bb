/*
 * Draws check-box rows on a surface and assembles frames from pieces of a small skin. MeasureRow
 * and DrawRow both lay a row out from the offset, the clear box and the gap, so a change to one
 * must be made in the other. BuildFrame9 refuses unusable input first, then has FramePainter copy
 * corners and edges into two new bitmaps that are returned as a pair.
 */
#include "ui/option_widgets.h"

#include "gfx/surface.h"
#include "storage/layout_table.h"
#include "ui/button.h"

namespace qel {
namespace {

// Frame geometry: corners are this many pixels square ...
constexpr int32_t kCorner = 15;
// ... and edges this thick, their tiles starting this far into the skin.
constexpr int32_t kEdge = 10;
constexpr int32_t kSmallestSkin = 2 * kEdge + 1;  // a tile at least one pixel long
// At exactly 30 the corners meet and the span between them is 0.
constexpr int32_t kSmallestFrame = 2 * kCorner;

// Copies one rectangle of the skin and of its alpha to the same point.
struct FramePainter {
  // Plain references: the painter must not outlive the surfaces and bitmaps, which BuildFrame9
  // holds for the whole painting.
  Surface& image;
  Surface& mask;
  const Bitmap& skin;
  const Bitmap& alpha;

  // One source rectangle serves both bitmaps, so `alpha` must be laid out exactly like `skin`.
  void Copy(const Rect& src, Point dst) const {
    image.Blit(skin, dst, src);
    mask.Blit(alpha, dst, src);
  }

  // Whole tiles `tile` long from the corner on, then the part of one that
  // fills the rest of the span (nothing when it comes out even).
  void TileRow(int32_t src_top, int32_t dst_y, int32_t span, int32_t tile) const {
    // For a skin 40 wide and a frame 100 wide, `tile` is 20 and `span` 70: three tiles at x = 15,
    // 35 and 55, then a rest of 10 at 75, ending where the right corner starts at 85.
    const int32_t n = span / tile;
    const int32_t rest = span - n * tile;
    int32_t x = kCorner;
    for (int32_t k = 0; k < n; ++k, x += tile) {
      Copy(Rect{kEdge, src_top, kEdge + tile, src_top + kEdge}, Point{x, dst_y});
    }
    Copy(Rect{kEdge, src_top, kEdge + rest, src_top + kEdge}, Point{x, dst_y});
  }
  // TileRow with the axes exchanged: a tile of 13 in a span of 45 gives y = 15, 28 and 41, then 6
  // pixels at 54.
  void TileColumn(int32_t src_left, int32_t dst_x, int32_t span, int32_t tile) const {
    const int32_t n = span / tile;
    const int32_t rest = span - n * tile;
    int32_t y = kCorner;
    for (int32_t k = 0; k < n; ++k, y += tile) {
      Copy(Rect{src_left, kEdge, src_left + kEdge, kEdge + tile}, Point{dst_x, y});
    }
    Copy(Rect{src_left, kEdge, src_left + kEdge, kEdge + rest}, Point{dst_x, y});
  }
};

}  // namespace

// ---- CheckRow ----

CheckRow::CheckRow(RefPtr<Surface> target, FontFactory* fonts, const LayoutTable& layout,
                   ColorRef colour1, ColorRef colour2)
    : target(std::move(target)),
      fonts(fonts),
      colour1(colour1),
      colour2(colour2),
      offset(layout.GetPoint("combo_offset")),
      gap(layout.GetInt("combo_gap")) {}

void CheckRow::SetImages(RefPtr<Bitmap> on, RefPtr<Bitmap> off, RefPtr<Bitmap> pressed) {
  onImage = std::move(on);
  offImage = std::move(off);
  pressedImage = std::move(pressed);
}

void CheckRow::MeasureRow(const std::u16string& label, Size* size) const {
  Size text{0, 0};
  if (fonts && fonts->renderer() && !label.empty()) {
    // A failed measurement counts as no width, whatever the call left in `text`.
    if (!fonts->renderer()->MeasureText(label.c_str(), -1, &text, TextBold)) text = Size{0, 0};
  }
  const Size box = offImage ? offImage->GetSize() : Size{0, 0};
  // The gap is added even when the label is empty or cannot be measured.
  size->width = box.width + 2 * offset.x + gap + text.width;
  size->height = box.height + 2 * offset.y;
}

void CheckRow::DrawRow(Point row, const std::u16string& label) const {
  if (!target) return;
  const Size box = offImage ? offImage->GetSize() : Size{0, 0};
  if (offImage) DrawBitmap(*target, *offImage, Point{row.x + offset.x, row.y + offset.y});
  // Without fonts or a finished sprite the row keeps just its box, which is already drawn.
  if (!fonts) return;
  const MaskedImage text = fonts->RenderTextSprite(label, colour1, colour2, kLabelFlags);
  if (!text.image || !text.mask) return;
  // The division truncates towards zero: a box 6 high and a text 9 high give -3 / 2 = -1, one
  // pixel above the box's top.
  const Point at{row.x + offset.x + box.width + gap,
                 row.y + offset.y + (box.height - text.image->Height()) / 2};
  target->BlitMasked(*text.image, *text.mask, at,
                     Rect{0, 0, text.image->Width(), text.image->Height()});
}

void CheckRow::DrawBox(Point row, int32_t state) const {
  if (!target) return;
  // An unknown state and an image that was not set both end as null and draw nothing.
  const Bitmap* box = state == kCheckOn        ? onImage.get()
                      : state == kCheckOff     ? offImage.get()
                      : state == kCheckPressed ? pressedImage.get()
                                               : nullptr;
  // The same point as in DrawRow, so a state image of the clear box's size covers it exactly.
  if (box) DrawBitmap(*target, *box, Point{row.x + offset.x, row.y + offset.y});
}

// ---- BuildFrame9 ----

MaskedImage BuildFrame9(Size size, const RefPtr<Bitmap>& skin, const RefPtr<Bitmap>& alpha) {
  if (!skin || !alpha) return {};
  const int32_t sw = skin->Width();
  const int32_t sh = skin->Height();
  const int32_t w = size.width;
  const int32_t h = size.height;
  // Smaller skins have no edge tile to repeat (a division by zero), smaller
  // frames no room between their corners.
  if (sw < kSmallestSkin || sh < kSmallestSkin || w < kSmallestFrame || h < kSmallestFrame) {
    return {};
  }
  // The middle is not written below, so its black and transparent pixels rely on new bitmaps
  // starting zeroed.
  MaskedImage frame{NewBitmap(size, skin->Format()), NewBitmap(size, PixelFormat::k8Bit)};
  // Half a pair is dropped, so a caller gets both bitmaps or neither.
  if (!frame.image || !frame.mask) return {};
  RefPtr<Surface> image = frame.image->CreateSurface();
  RefPtr<Surface> mask = frame.mask->CreateSurface();
  if (!image || !mask) return {};
  const FramePainter paint{*image, *mask, *skin, *alpha};

  // Corners and edges do not overlap in the frame, so their order is free. In a small skin the
  // source corners may overlap: at 21 wide they start at columns 0 and 6.
  paint.Copy(Rect{0, 0, kCorner, kCorner}, Point{0, 0});
  paint.Copy(Rect{sw - kCorner, 0, sw, kCorner}, Point{w - kCorner, 0});
  paint.Copy(Rect{0, sh - kCorner, kCorner, sh}, Point{0, h - kCorner});
  paint.Copy(Rect{sw - kCorner, sh - kCorner, sw, sh}, Point{w - kCorner, h - kCorner});

  // The tile is measured between the edges, not the corners, so it shares skin pixels with them:
  // 40 wide gives columns 10 to 29, while the left corner reaches column 14.
  const int32_t tile_w = sw - 2 * kEdge;
  const int32_t tile_h = sh - 2 * kEdge;
  const int32_t span_w = w - 2 * kCorner;
  const int32_t span_h = h - 2 * kCorner;
  paint.TileRow(0, 0, span_w, tile_w);                     // top
  paint.TileColumn(0, 0, span_h, tile_h);                  // left
  paint.TileRow(sh - kEdge, h - kEdge, span_w, tile_w);    // bottom
  paint.TileColumn(sw - kEdge, w - kEdge, span_h, tile_h); // right
  return frame;
}

}  // namespace qel
