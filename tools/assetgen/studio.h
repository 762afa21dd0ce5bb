// What every screen of one size is built from: the walnut it stands on, the
// board of its bands and bars, its inset panels and button plates. One
// Studio per screen size; its parts come out the same wherever they are
// used, which is what lets opaque skins be cut from any background.
#pragma once

#include "assetgen/canvas.h"
#include "assetgen/layout_model.h"

namespace qel::assetgen {

enum class PlateLook { kNormal, kSelected, kPressed };

// A plate's face lies this far (in design pixels) inside its rectangle:
// the margin that holds its shadow or glow, then its rim.
inline constexpr double kPlateMarginX = 4;
inline constexpr double kPlateMarginY = 3;
inline constexpr double kPlateRim = 1.1;
// Whole pixels that a caption centred on a plate of this screen size keeps
// free on either side: the margin, the rim and one design pixel clear of
// the rim, so that the caption stands on the face.
int PlateCaptionInset(ScreenSize screen);
enum class BarKey { kNone, kLeft, kRight };

class Studio {
 public:
  explicit Studio(const Layout& layout);

  const Layout& layout() const { return layout_; }
  // Design pixels (of a screen 240 wide) to pixels of this size.
  double u(double v) const { return v * factor_; }

  // Walnut with a vignette, the size of the screen.
  Canvas Backdrop() const;
  // A band of lighter board, such as a title bar: wood, a soft top light,
  // gold rules along the edges that face the screen's content.
  void Band(Canvas& canvas, const Rect& band, bool rule_top, bool rule_bottom) const;
  // The soft-key bar across the bottom, its two key plates in the corners,
  // one of them pressed or none.
  void Bar(Canvas& canvas, BarKey pressed) const;
  // An inset panel: flat in the given colour, a soft inner shadow along its
  // top and left rims, a gold hairline around it.
  void Panel(Canvas& canvas, const Rect& panel, double radius, uint32_t colour) const;
  // A button plate inside the rectangle (its shadow or glow included). The
  // canvas's origin lies at `origin` on the screen, so that a plate painted
  // into a crop shows the same grain as one painted on the whole screen.
  void Plate(Canvas& canvas, const Rect& rect, PlateLook look, Point origin = {}) const;
  // A small gold jigsaw-piece emblem centred on (cx, cy), `size` across.
  void PieceEmblem(Canvas& canvas, double cx, double cy, double size, double alpha = 1) const;
  // The product name in gold, centred on cx with its ink centred on cy.
  void Title(Canvas& canvas, double cx, double cy, double size) const;

  const Canvas& wood() const { return wood_; }
  const Canvas& board() const { return board_; }

 private:
  Layout layout_;
  double factor_;
  Canvas wood_;
  Canvas board_;
};

}  // namespace qel::assetgen
