/*
 * Paints the surfaces that the screens of one size share: backdrop, bands, soft-key bar, panels,
 * plates, emblem and title. The constructor generates two wood textures once; the painting methods
 * are const and only read them, so calls can come in any order on any number of canvases. Band and
 * Plate clip to their shape and lay the board texture in screen coordinates, which keeps the grain
 * continuous from one part to the next. Bar is put together from Band, Plate and PieceEmblem. The
 * painters work from back to front, so the order of their steps is part of the look.
 */
#include "assetgen/studio.h"

#include <algorithm>
#include <cmath>

#include "assetgen/jigsaw.h"
#include "assetgen/materials.h"
#include "assetgen/theme.h"

namespace qel::assetgen {

namespace {

// Two distinct constants: the seeds do not vary from run to run, and the board does not share the
// backdrop's.
constexpr uint64_t kWoodSeed = 0x5eed0001;
constexpr uint64_t kBoardSeed = 0x5eed0002;

}  // namespace

Studio::Studio(const Layout& layout)
    : layout_(layout),
      factor_(layout.s.factor()),
      wood_(Wood(layout.screen.width, layout.screen.height, Walnut(), layout.s.factor(), kWoodSeed)),
      board_(Wood(layout.screen.width, layout.screen.height, WalnutBoard(), layout.s.factor(), kBoardSeed)) {}

Canvas Studio::Backdrop() const {
  // The vignette goes on a copy, because wood_ is handed out by wood() and copied again by the
  // next call.
  Canvas canvas = wood_.Copy();
  Vignette(canvas, 0.6);
  return canvas;
}

void Studio::Band(Canvas& canvas, const Rect& band, bool rule_top, bool rule_bottom) const {
  cairo_t* cr = canvas.cr();
  const double x = band.left, y = band.top, w = band.Width(), h = band.Height();
  const double shadow = u(6);
  // The band stands above what it borders: a soft shadow falls on it.
  if (rule_bottom) {
    // Both shadows lie outside the band and are darkest at its edge. The upper gradient therefore
    // runs backwards, from y up to y - shadow.
    FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, x, y + h, w, shadow); },
             LinearGradient(0, y + h, 0, y + h + shadow,
                            {{0, Colour{0, 0, 0, 0.55}}, {1, Colour{0, 0, 0, 0}}}));
  }
  if (rule_top) {
    FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, x, y - shadow, w, shadow); },
             LinearGradient(0, y, 0, y - shadow, {{0, Colour{0, 0, 0, 0.55}}, {1, Colour{0, 0, 0, 0}}}));
  }
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  // The texture is anchored at the canvas's origin, not at the band, so the canvas has to start at
  // the screen's top left corner for the grain to line up with the plates.
  cairo_set_source_surface(cr, board_.surface(), 0, 0);
  cairo_paint(cr);
  cairo_pattern_t* light = LinearGradient(0, y, 0, y + h,
                                          {{0, Colour{1, 0.92, 0.75, 0.16}},
                                           {0.45, Colour{1, 0.9, 0.7, 0.0}},
                                           {1, Colour{0, 0, 0, 0.35}}});
  cairo_set_source(cr, light);
  cairo_paint(cr);
  // cairo_set_source took its own reference, so this gives up only the local one.
  cairo_pattern_destroy(light);
  cairo_restore(cr);
  const double t = std::max(1.0, u(1.5));
  if (rule_bottom) GoldRule(canvas, x, x + w, y + h - t, t);
  if (rule_top) GoldRule(canvas, x, x + w, y, t);
}

void Studio::Bar(Canvas& canvas, BarKey pressed) const {
  const Layout& l = layout_;
  const int W = l.screen.width, H = l.screen.height, bar = l.std_btn_height, kw = l.softkey_width;
  // Only the top edge gets a rule and a shadow, since the bottom edge is the end of the screen.
  Band(canvas, Rect{0, H - bar, W, H}, true, false);
  // Plates of the two soft keys; the captions are the game's.
  const double rule = std::max(1.0, u(1.5));
  // The plates start below the gold rule, rounded up to a whole pixel: at a factor of 1 the rule
  // is 1.5 thick and the plates begin 2 pixels down.
  const int top = H - bar + static_cast<int>(std::ceil(rule));
  Plate(canvas, Rect{0, top, kw, H}, pressed == BarKey::kLeft ? PlateLook::kPressed : PlateLook::kNormal);
  Plate(canvas, Rect{W - kw, top, W, H},
        pressed == BarKey::kRight ? PlateLook::kPressed : PlateLook::kNormal);
  // The middle: a small piece between two gold threads.
  const double cy = H - bar / 2.0 + rule / 2;
  const double emblem = u(11);
  const double gap = u(5);
  const double x0 = kw + u(2), x1 = W / 2.0 - emblem / 2 - gap;
  // Wide soft keys can leave no room for the threads, and then the emblem is dropped with them. At
  // a factor of 1 on a 240 wide screen x1 is 120 - 5.5 - 5 = 109.5, so keys of 103 pixels still
  // pass and keys of 104 do not.
  if (x1 > x0 + u(4)) {
    cairo_t* cr = canvas.cr();
    for (int side = 0; side < 2; ++side) {
      // The right thread mirrors the left about the middle of the screen. The alphas below swap
      // ends with it, so both threads are brightest next to the emblem.
      const double a = side == 0 ? x0 : W - x1, b = side == 0 ? x1 : W - x0;
      cairo_pattern_t* p = LinearGradient(a, 0, b, 0,
                                          {{0, WithAlpha(Hex(theme::kGold), side == 0 ? 0.0 : 0.7)},
                                           {1, WithAlpha(Hex(theme::kGold), side == 0 ? 0.7 : 0.0)}});
      FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, a, cy - std::max(0.5, u(0.5)), b - a, std::max(1.0, u(1))); }, p);
    }
    PieceEmblem(canvas, W / 2.0, cy, emblem, 0.9);
  }
}

void Studio::Panel(Canvas& canvas, const Rect& panel, double radius, uint32_t colour) const {
  cairo_t* cr = canvas.cr();
  const double x = panel.left, y = panel.top, w = panel.Width(), h = panel.Height();
  const PathFn path = RoundedRectPath(x, y, w, h, radius);
  const double rim = std::max(1.0, u(1));
  // A dark groove around the cut, a faint light on its lower lip.
  FillWith(cr, RoundedRectPath(x - rim, y - rim, w + 2 * rim, h + 2 * rim, radius + rim),
           LinearGradient(0, y - rim, 0, y + h + rim,
                          {{0, Colour{0, 0, 0, 0.65}}, {0.85, Colour{0, 0, 0, 0.55}},
                           {1, Colour{1, 0.9, 0.7, 0.18}}}));
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  SetSource(cr, Hex(colour));
  cairo_fill(cr);
  cairo_restore(cr);
  InnerShadow(canvas, path, u(1), u(1.5), u(2.5), Colour{0, 0, 0, 0.75});
  // The gold hairline sits on the groove, outside the flat colour.
  cairo_save(cr);
  cairo_new_path(cr);
  // The line's centre is half a rim outside the panel and its width 0.8 rim, so it covers 0.1 to
  // 0.9 rim outside and leaves the flat colour untouched.
  RoundedRect(cr, x - rim / 2, y - rim / 2, w + rim, h + rim, radius + rim / 2);
  SetSource(cr, WithAlpha(Hex(theme::kGold), 0.55));
  cairo_set_line_width(cr, rim * 0.8);
  cairo_stroke(cr);
  cairo_restore(cr);
}

int PlateCaptionInset(ScreenSize screen) {
  const double factor = ScaleOf(screen).factor();
  // Must follow the margin and border that Plate computes. At a factor of 1 this is 5 + 1.1 = 6.1,
  // rounded up to 7; at 2 it is 10 + 2.2, rounded up to 13. It covers one side, so callers double
  // it.
  return static_cast<int>(std::ceil((kPlateMarginX + 1) * factor + std::max(1.0, kPlateRim * factor)));
}

void Studio::Plate(Canvas& canvas, const Rect& rect, PlateLook look, Point origin) const {
  cairo_t* cr = canvas.cr();
  // Everything a plate shows (its shadow, its glow) fades out inside the
  // rectangle: the menus' plates are opaque crops and masked skins, and
  // both end hard at the rectangle's edge.
  const double mx = u(kPlateMarginX), my = u(kPlateMarginY);
  const double x = rect.left + mx, y = rect.top + my;
  const double w = rect.Width() - 2 * mx, h = rect.Height() - 2 * my;
  const double radius = std::min(u(6), h / 2);
  const PathFn path = RoundedRectPath(x, y, w, h, radius);
  const double border = std::max(1.0, u(kPlateRim));

  Colour top, bottom;
  switch (look) {
    case PlateLook::kNormal:
      DropShadow(canvas, path, 0, u(0.9), u(1.1), Colour{0, 0, 0, 0.75});
      top = Hex(theme::kWalnut);
      bottom = Hex(theme::kWalnutDark);
      break;
    case PlateLook::kSelected:
      // The wide, light glow goes down first and the tighter, deeper gold over it.
      DropShadow(canvas, path, 0, 0, u(1.4), WithAlpha(Hex(theme::kGoldLight), 1.0));
      DropShadow(canvas, path, 0, 0, u(0.8), WithAlpha(Hex(theme::kGold), 0.8));
      top = Hex(theme::kWalnutGlow);
      bottom = Hex(theme::kWalnut);
      break;
    case PlateLook::kPressed:
      DropShadow(canvas, path, 0, 0, u(0.8), Colour{0, 0, 0, 0.6});
      top = Hex(theme::kEspresso);
      bottom = Hex(theme::kWalnutDark);
      break;
  }
  // Board grain under a gradient of the plate's colours.
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  cairo_clip(cr);
  // Shifting by -origin puts the board's pixel (origin.x, origin.y) at the canvas's corner: with
  // an origin of (0, 280), row 0 of the crop shows row 280 of the board.
  cairo_set_source_surface(cr, board_.surface(), -origin.x, -origin.y);
  cairo_paint(cr);
  // The tint is not opaque: 22 % of the grain shows through at the top and 14 % at the bottom.
  cairo_pattern_t* tint = LinearGradient(0, y, 0, y + h, {{0, WithAlpha(top, 0.78)}, {1, WithAlpha(bottom, 0.86)}});
  cairo_set_source(cr, tint);
  cairo_paint(cr);
  cairo_pattern_destroy(tint);
  cairo_restore(cr);

  // A pressed plate is shaded inwards and gets neither bevel nor sheen, so it looks sunk.
  if (look == PlateLook::kPressed) {
    InnerShadow(canvas, path, u(1), u(1.5), u(2), Colour{0, 0, 0, 0.85});
  } else {
    Bevel(canvas, path, u(1.6), look == PlateLook::kSelected ? 0.35 : 0.22, 0.35);
    // A sheen across the upper half.
    FillWith(cr, RoundedRectPath(x + border, y + border, w - 2 * border, h * 0.48, radius - border),
             LinearGradient(0, y, 0, y + h * 0.5,
                            {{0, Colour{1, 0.93, 0.78, look == PlateLook::kSelected ? 0.22 : 0.13}},
                             {1, Colour{1, 0.93, 0.78, 0}}}));
  }
  if (look == PlateLook::kSelected) {
    InnerShadow(canvas, path, 0, 0, u(2.5), WithAlpha(Hex(theme::kGoldLight), 0.35));
  }
  // Gold edge, inside the shape so the plate keeps its size.
  cairo_save(cr);
  cairo_new_path(cr);
  RoundedRect(cr, x + border / 2, y + border / 2, w - border, h - border, radius - border / 2);
  if (look == PlateLook::kPressed) {
    SetSource(cr, WithAlpha(Hex(theme::kGoldDark), 0.9));
  } else {
    cairo_pattern_t* gold = LinearGradient(0, y, 0, y + h,
                                           {{0, Hex(theme::kGoldShine)},
                                            {0.5, Hex(look == PlateLook::kSelected ? theme::kGoldLight : theme::kGold)},
                                            {1, Hex(theme::kGoldDark)}});
    cairo_set_source(cr, gold);
    cairo_pattern_destroy(gold);
  }
  // The thicker selected edge keeps the same centre line, so it grows by 0.175 border both ways:
  // outwards into the margin, inwards into the design pixel that PlateCaptionInset keeps clear.
  cairo_set_line_width(cr, look == PlateLook::kSelected ? border * 1.35 : border);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Studio::PieceEmblem(Canvas& canvas, double cx, double cy, double size, double alpha) const {
  cairo_t* cr = canvas.cr();
  // The body leaves room for the two tabs that stick out (top and right).
  const double body = size * 0.74;
  // The body moves left and down to balance the tabs. For a size of 100 it is 74 wide and spans cx
  // - 43 to cx + 31, which leaves 19 for the right tab.
  const double x = cx - body / 2 - size * 0.06, y = cy - body / 2 + size * 0.06;
  const int tabs[4] = {1, 1, -1, -1};
  const PathFn path = [=](cairo_t* c) { PiecePath(c, x, y, body, body, tabs); };
  DropShadow(canvas, path, size * 0.04, size * 0.07, size * 0.06, Colour{0, 0, 0, 0.6 * alpha});
  // The gradient's stops are opaque, so the piece is drawn into a group and faded as a whole. The
  // shadow, bevel and outline multiply alpha into their own strengths.
  cairo_push_group(cr);
  FillWith(cr, path, LinearGradient(0, cy - size / 2, 0, cy + size / 2,
                                    {{0, Hex(theme::kGoldShine)}, {0.4, Hex(theme::kGoldLight)},
                                     {0.7, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}}));
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, alpha);
  // Small emblems go without a bevel: the one in Bar is 11 pixels at a factor of 1 and stays flat,
  // but 22 at a factor of 2 and gets one.
  if (size >= 20) Bevel(canvas, path, size * 0.05, 0.45 * alpha, 0.4 * alpha);
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  SetSource(cr, Colour{0.25, 0.15, 0.05, 0.7 * alpha});
  cairo_set_line_width(cr, std::max(0.6, size * 0.025));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Studio::Title(Canvas& canvas, double cx, double cy, double size) const {
  cairo_t* cr = canvas.cr();
  TextStyle style;
  style.size = size;
  const char* name = "Qel Puzzle";
  const TextBox box = MeasureText(name, style);
  const double x = cx - box.width / 2;
  // Ink offsets count from the baseline, negative above it. With ink from -20 to 6 the baseline is
  // cy + 7, and the ink spans cy - 13 to cy + 13.
  const double baseline = cy - (box.ink_top + box.ink_bottom) / 2;
  const PathFn path = [=](cairo_t* c) { TextPath(c, name, style, x, baseline); };
  DropShadow(canvas, path, size * 0.03, size * 0.07, size * 0.07, Colour{0, 0, 0, 0.85});
  // A dark rim under the gold keeps the letters apart from the wood.
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  SetSource(cr, Hex(theme::kEspressoDeep, 0.9));
  // The gold fill covers the inner half of this stroke, so at a size of 40 only 1.4 of its 2.8
  // pixels show. Filling first would thin the letters.
  cairo_set_line_width(cr, size * 0.07);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_restore(cr);
  FillWith(cr, path, LinearGradient(0, baseline + box.ink_top, 0, baseline + box.ink_bottom,
                                    {{0, Hex(theme::kGoldShine)}, {0.45, Hex(theme::kGoldLight)},
                                     {0.55, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}}));
  Bevel(canvas, path, size * 0.035, 0.5, 0.35);
}

}  // namespace qel::assetgen
