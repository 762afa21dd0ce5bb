// The screens with soft keys that show text: the dialog background (options,
// messages, own picture, difficulty), the picture overview, the pack
// completed screen and help; and their small skins.
#include <algorithm>
#include <cmath>
#include <string>

#include "assetgen/glyphs.h"
#include "assetgen/jigsaw.h"
#include "assetgen/materials.h"
#include "assetgen/noise.h"
#include "assetgen/painters.h"
#include "assetgen/theme.h"

namespace qel::assetgen {
namespace {

// Level at both ends, so a fade starts and stops without a visible edge. Values outside 0..1 are
// clamped, which PaintHelp relies on when it passes negative ones.
double SmoothStep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// A small gold diamond, the ornament at the ends of bands and rules.
void Diamond(cairo_t* cr, double cx, double cy, double r) {
  FillWith(cr, [&](cairo_t* c) {
    cairo_move_to(c, cx, cy - r);
    cairo_line_to(c, cx + r, cy);
    cairo_line_to(c, cx, cy + r);
    cairo_line_to(c, cx - r, cy);
    cairo_close_path(c);
  }, GoldGradient(cy - r, cy + r));
}

// A title band with its ornaments: the caption is the game's, centred.
void CaptionBand(const Studio& studio, Canvas& canvas, const Rect& band) {
  studio.Band(canvas, band, false, true);
  const double cy = (band.top + band.bottom) / 2.0;
  const double r = studio.u(2.5);
  Diamond(canvas.cr(), band.left + studio.u(9), cy, r);
  Diamond(canvas.cr(), band.right - studio.u(9), cy, r);
}

}  // namespace

void PaintSoftKeys(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const int W = l.screen.width, H = l.screen.height, bar = l.std_btn_height, kw = l.softkey_width;
  // Every soft-key background carries this bar; the pressed keys are cut
  // from the same bar painted with that key down.
  Canvas normal = studio.Backdrop();
  studio.Bar(normal, BarKey::kNone);
  book.Jpeg("Menu/button.jpg", normal.Crop(Rect{0, H - bar, W, H}));
  // Each state starts from a fresh backdrop, so no trace of another state shows through. The crops
  // keep the bar's own position and height, which lets a pressed key cover its end of the normal
  // bar without a seam.
  Canvas left = studio.Backdrop();
  studio.Bar(left, BarKey::kLeft);
  book.Jpeg("Menu/left.jpg", left.Crop(Rect{0, H - bar, kw, H}));
  Canvas right = studio.Backdrop();
  studio.Bar(right, BarKey::kRight);
  book.Jpeg("Menu/right.jpg", right.Crop(Rect{W - kw, H - bar, W, H}));
}

void PaintDialog(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  Canvas canvas = studio.Backdrop();
  CaptionBand(studio, canvas, l.caption_band);
  // One flat colour under the option rows: the check boxes are opaque and
  // painted on exactly this colour.
  studio.Panel(canvas, l.dialog_panel, studio.u(5), theme::kPanel);
  studio.Bar(canvas, BarKey::kNone);
  book.Jpeg("Menu/custom_menu.jpg", canvas);
}

void PaintOptionWidgets(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const int c = l.cbox_size;
  const double inset = studio.u(2);
  // The inset on all four sides leaves room on the canvas for the glow of the pressed state.
  const double box = c - 2 * inset;
  const double radius = studio.u(3.5);
  const PathFn path = RoundedRectPath(inset, inset, box, box, radius);
  const double border = std::max(1.0, studio.u(1.1));
  for (int state = 0; state < 3; ++state) {  // on, off, pressed
    Canvas canvas(c, c);
    // A JPEG has no transparency, so the corners outside the rounded box must already have the
    // panel's colour.
    canvas.Clear(Hex(theme::kPanel));
    cairo_t* cr = canvas.cr();
    if (state == 2) {
      // Held down: the box lights up warm under the finger.
      DropShadow(canvas, path, 0, 0, studio.u(1.2), WithAlpha(Hex(theme::kGoldLight), 0.9));
      FillWith(cr, path, RadialGradient(c / 2.0, c / 2.0, 0, box * 0.75,
                                        {{0, Hex(theme::kGold)}, {0.55, Hex(theme::kWalnutGlow)},
                                         {1, Hex(theme::kWalnut)}}));
    } else {
      FillWith(cr, path, LinearGradient(0, inset, 0, inset + box,
                                        {{0, Hex(theme::kEspressoDeep)}, {1, Hex(theme::kEspresso)}}));
    }
    InnerShadow(canvas, path, studio.u(0.8), studio.u(1), studio.u(1.5), Colour{0, 0, 0, 0.8});
    cairo_save(cr);
    cairo_new_path(cr);
    // A stroke is centred on its path. Pulling the path in by half the border puts the outer edge
    // of the gold exactly on the edge of the box, and the radius shrinks by the same amount to
    // keep the corners concentric.
    RoundedRect(cr, inset + border / 2, inset + border / 2, box - border, box - border, radius - border / 2);
    cairo_pattern_t* gold = GoldGradient(inset, inset + box);
    cairo_set_source(cr, gold);
    // cairo_set_source holds its own reference, so this one can go before the stroke is drawn.
    cairo_pattern_destroy(gold);
    cairo_set_line_width(cr, border);
    cairo_stroke(cr);
    cairo_restore(cr);
    if (state == 0) {
      const PathFn tick = [&](cairo_t* t) { TickPath(t, c / 2.0 + studio.u(0.5), c / 2.0, box * 0.95); };
      DropShadow(canvas, tick, studio.u(0.5), studio.u(1), studio.u(1), Colour{0, 0, 0, 0.8});
      FillWith(cr, tick, LinearGradient(0, inset, 0, inset + box,
                                        {{0, Hex(theme::kGoldShine)}, {0.5, Hex(theme::kGoldLight)},
                                         {1, Hex(theme::kGold)}}));
    }
    // The order must follow the state numbers of the loop: 0 is on, 1 is off, 2 is pressed.
    static const char* const kNames[] = {"Menu/cbox_on.jpg", "Menu/cbox_off.jpg", "Menu/cbox_med.jpg"};
    book.Jpeg(kNames[state], canvas, 96);
  }

  // The focus frame of an option row: nine pieces of one skin, 15-px
  // corners and 10-px edges tiled between them, so everything it shows
  // lies within 10 px of its rim.
  const int f = l.opt_frame_size;
  Canvas frame(f, f);
  const double line = std::max(1.5, studio.u(1.4));
  const double at = studio.u(3.5);
  const PathFn ring = [&](cairo_t* cr) {
    RoundedRect(cr, at, at, f - 2 * at, f - 2 * at, std::min(5.0, studio.u(4)));
  };
  // The glow is cast by a stroked line rather than by the filled shape, which keeps it near the
  // rim. The stroke is 1.6 times as wide as the gold line drawn over it, so the glow shows on both
  // sides.
  DropShadowOf(frame, [&](cairo_t* cr) {
    ring(cr);
    cairo_set_line_width(cr, line * 1.6);
    cairo_stroke(cr);
  }, 0, 0, std::min(2.2, studio.u(1.8)), WithAlpha(Hex(theme::kGold), 0.9));
  // The gradient is extended by a full line width at the top and bottom, which covers the half
  // width by which the stroke overhangs its path.
  GoldStroke(frame.cr(), ring, line, at - line, f - at + line);
  // The picture and its transparency are stored as two separate JPEGs, so the loop below has to
  // change both in step.
  RgbImage colour = frame.ToRgb();
  GreyImage alpha = frame.ToAlpha();
  // Make the tiled edge columns and rows exactly uniform and the middle empty.
  const int band = 10;
  // With f = 40, columns 10 to 29 of the top and bottom bands copy column 20, rows 10 to 29 of the
  // side bands copy row 20, the 10x10 corners stay as drawn and the middle is cleared. Working in
  // place is possible because the source column and row map to themselves and so keep their
  // values.
  for (int y = 0; y < f; ++y) {
    for (int x = 0; x < f; ++x) {
      const bool in_x = x >= band && x < f - band, in_y = y >= band && y < f - band;
      int sx = x, sy = y;
      if (in_x && !in_y) sx = f / 2;
      if (in_y && !in_x) sy = f / 2;
      if (in_x && in_y) {
        alpha.At(x, y) = 0;
        colour.At(x, y)[0] = colour.At(x, y)[1] = colour.At(x, y)[2] = 0;
        continue;
      }
      if (sx != x || sy != y) {
        alpha.At(x, y) = alpha.At(sx, sy);
        std::copy_n(colour.At(sx, sy), 3, colour.At(x, y));
      }
    }
  }
  book.Jpeg("Menu/opt_frame.jpg", colour, 96);
  book.GreyJpeg("Menu/opt_frame_alpha.jpg", alpha);
}

void PaintOverview(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  Canvas canvas = studio.Backdrop();
  const Rect& v = l.ov_view;
  // Wider than the text view on every side, so the text keeps a margin inside the panel's edge.
  // The casts drop fractions, so a margin can come out up to a pixel smaller.
  const Rect panel{v.left - static_cast<int>(studio.u(6)), v.top - static_cast<int>(studio.u(4)),
                   v.right + static_cast<int>(studio.u(6)), v.bottom + static_cast<int>(studio.u(2))};
  studio.Panel(canvas, panel, studio.u(5), theme::kPanel);
  studio.Bar(canvas, BarKey::kNone);
  book.Jpeg("Menu/overview.jpg", canvas);

  // The fades: 255 on the edge the text leaves by, falling smoothly to 0.
  const int h = l.fade_height;
  GreyImage up(l.screen.width, h), down(l.screen.width, h);
  for (int y = 0; y < h; ++y) {
    // Dividing by h - 1 gives the first row exactly 0 and the last exactly 1; a one-row fade would
    // divide by zero and uses 0 instead. For h = 5 the levels are 255, 215, 128, 40 and 0, and the
    // lower fade gets them in reverse.
    const double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0;
    const auto level = static_cast<uint8_t>(std::lround(255 * (1 - SmoothStep(t))));
    for (int x = 0; x < l.screen.width; ++x) {
      up.At(x, y) = level;
      down.At(x, h - 1 - y) = level;
    }
  }
  book.GreyJpeg("Menu/overview_up.jpg", up);
  book.GreyJpeg("Menu/overview_down.jpg", down);
}

void PaintCongratulation(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const double W = l.screen.width;
  const Rect& plaque = l.egm_plaque;
  Canvas canvas = studio.Backdrop();
  cairo_t* cr = canvas.cr();
  // The medal has the strip above the plaque, less a margin at both ends. Half the strip's height
  // divided by 1.4 bounds R, and the width caps it: a strip of 140 px would allow 50, but a 240-px
  // screen limits it to 40.8.
  const double medal_top = studio.u(6), medal_bottom = plaque.top - studio.u(6);
  // The laurel reaches about 1.4 radii out from the middle.
  const double R = std::min((medal_bottom - medal_top) / 2 / 1.4, W * 0.17);
  const double mcx = W / 2, mcy = (medal_top + medal_bottom) / 2;

  // A warm light falls from the medal.
  cairo_pattern_t* glow = RadialGradient(mcx, mcy, 0, std::max(W * 0.7, R * 3),
                                         {{0, Colour{0.95, 0.65, 0.25, 0.35}},
                                          {0.45, Colour{0.7, 0.4, 0.15, 0.12}},
                                          {1, Colour{0, 0, 0, 0}}});
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);

  // Confetti of gold flakes and small pieces, kept off the plaque and the medal.
  {
    // The seed varies with the height alone, so two screens of equal height, such as 240x320 and
    // 320x320, start from the same sequence of random numbers.
    Random random(0xc0ffee + l.screen.height);
    // The count follows the screen's area, so the confetti looks equally dense at every size.
    // Where studio.u(1) is 1 px, 240x320 gives 76800 / 600 = 128 tries; those rejected below are
    // not replaced.
    const int count = static_cast<int>(W * l.screen.height / (studio.u(1) * studio.u(1) * 600));
    for (int i = 0; i < count; ++i) {
      const double x = random.Range(0, W), y = random.Range(0, l.screen.height - l.std_btn_height);
      const double size = studio.u(random.Range(2.5, 6));
      // A rejected flake skips the remaining random calls of its turn. Changing either test, or
      // adding or moving a random call, therefore changes the flakes that come after it too.
      if (y > plaque.top - size && y < plaque.bottom + size && x > plaque.left - size && x < plaque.right + size) continue;
      if (std::hypot(x - mcx, y - mcy) < R * 1.35) continue;
      const double angle = random.Range(0, M_PI);
      const double depth = random.Unit();
      const Colour colour = Mix(Hex(theme::kGoldDark), Hex(random.Unit() < 0.3 ? theme::kCream : theme::kGoldLight),
                                random.Unit());
      cairo_save(cr);
      cairo_translate(cr, x, y);
      cairo_rotate(cr, angle);
      if (random.Unit() < 0.25) {
        const int tabs[4] = {1, -1, 1, -1};
        cairo_new_path(cr);
        PiecePath(cr, -size * 0.6, -size * 0.6, size * 1.2, size * 1.2, tabs);
      } else {
        cairo_rectangle(cr, -size / 2, -size * 0.18, size, size * 0.36);
      }
      // Opacity runs from 0.35 to just under 0.85, so some flakes seem nearer than others.
      SetSource(cr, WithAlpha(colour, 0.35 + 0.5 * depth));
      cairo_fill(cr);
      cairo_restore(cr);
    }
  }

  // The medal: a laurel of gold leaves around a gold disc with a piece on it.
  {
    const double leaf = R * 0.32;
    for (int side = -1; side <= 1; side += 2) {
      for (int k = 0; k < 7; ++k) {
        // With y pointing down, pi / 2 is the bottom of the circle. Each side starts 0.35 rad from
        // there and climbs in steps of 0.33 to 2.33 rad, about 133 degrees, which leaves the
        // wreath open at the top.
        const double a = M_PI / 2 + side * (0.35 + k * 0.33);
        const double x = mcx + std::cos(a) * R * 1.08, y = mcy + std::sin(a) * R * 1.08;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // The leaf's long axis stands 72 degrees from the radius, 18 short of the tangent, so its
        // upper end leans outwards.
        cairo_rotate(cr, a + side * M_PI / 2 * 0.8);
        cairo_scale(cr, leaf, leaf * 0.42);
        cairo_new_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The path is not part of the state that cairo_restore brings back, so the ellipse
        // survives while the scaling is undone. The gradient can then be given in ordinary canvas
        // coordinates.
        cairo_restore(cr);
        cairo_pattern_t* p = GoldGradient(y - leaf, y + leaf);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
      }
    }
    const PathFn disc = [&](cairo_t* c) { cairo_arc(c, mcx, mcy, R * 0.82, 0, 2 * M_PI); };
    DropShadow(canvas, disc, 0, R * 0.06, R * 0.08, Colour{0, 0, 0, 0.7});
    FillWith(cr, disc, RadialGradient(mcx - R * 0.3, mcy - R * 0.35, 0, R * 1.2,
                                      {{0, Hex(theme::kGoldShine)}, {0.35, Hex(theme::kGoldLight)},
                                       {0.75, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}}));
    Bevel(canvas, disc, R * 0.08, 0.5, 0.45);
    // The dark inner disc ends at 0.62 R and the gold one at 0.82 R, so a gold rim 0.2 R wide
    // stays visible.
    const PathFn inner = [&](cairo_t* c) { cairo_arc(c, mcx, mcy, R * 0.62, 0, 2 * M_PI); };
    FillWith(cr, inner, RadialGradient(mcx, mcy, 0, R * 0.62,
                                       {{0, Hex(theme::kWalnut)}, {1, Hex(theme::kEspresso)}}));
    InnerShadow(canvas, inner, R * 0.03, R * 0.05, R * 0.06, Colour{0, 0, 0, 0.8});
    studio.PieceEmblem(canvas, mcx, mcy, R * 0.85);
  }

  // The plaque for the title and the summary, with a second gold line.
  studio.Panel(canvas, plaque, studio.u(8), theme::kPanel);
  cairo_save(cr);
  const double in = studio.u(3.5);
  RoundedRect(cr, plaque.left + in, plaque.top + in, plaque.Width() - 2 * in, plaque.Height() - 2 * in, studio.u(5));
  SetSource(cr, WithAlpha(Hex(theme::kGold), 0.3));
  cairo_set_line_width(cr, std::max(1.0, studio.u(0.8)));
  cairo_stroke(cr);
  cairo_restore(cr);
  studio.Bar(canvas, BarKey::kNone);
  book.Jpeg("Menu/congratulation.jpg", canvas);
}

void PaintHelp(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const int W = l.screen.width;
  Canvas canvas = studio.Backdrop();
  cairo_t* cr = canvas.cr();
  // The text panel runs from the title bar down to the bar, between the two
  // wooden side strips that cover the text while a topic slides.
  const Rect panel{l.hlp_rect.left, l.std_tltl_height - static_cast<int>(studio.u(4)), l.hlp_rect.right,
                   l.hlp_rect.bottom + 1};
  studio.Panel(canvas, panel, studio.u(4), theme::kPanel);
  // Painted after the panel, whose top edge lies slightly above the band's lower edge. The overlap
  // hides that edge, and with the order reversed the panel would cut into the band.
  studio.Band(canvas, Rect{0, 0, W, l.std_tltl_height}, false, true);
  // Sockets for the two topic arrows.
  for (Point p : {l.help_prev, l.help_next}) {
    // The layout stores the arrow's top left corner, so half the arrow's size leads to its centre.
    // The socket is slightly larger than the arrow, so a dark ring remains around it.
    const double r = l.help_arrow / 2.0 + studio.u(1);
    const double cx = p.x + l.help_arrow / 2.0, cy = p.y + l.help_arrow / 2.0;
    const PathFn socket = [&](cairo_t* c) { cairo_arc(c, cx, cy, r, 0, 2 * M_PI); };
    FillWith(cr, socket, RadialGradient(cx, cy, 0, r, {{0, Colour{0, 0, 0, 0.5}}, {1, Colour{0, 0, 0, 0.25}}}));
    InnerShadow(canvas, socket, studio.u(0.5), studio.u(1), studio.u(1), Colour{0, 0, 0, 0.6});
  }
  studio.Bar(canvas, BarKey::kNone);
  book.Jpeg("Menu/help.jpg", canvas);

  // Side pieces: opaque at the screen edge, opening towards the text.
  const int h = l.hlp_rect.bottom - l.hlp_frame_y;
  for (int side = 0; side < 2; ++side) {
    // Each strip is as wide as the gap between the text rectangle and its side of the screen, so
    // the two may differ.
    const int w = side == 0 ? l.hlp_rect.left : W - l.hlp_rect.right;
    GreyImage mask(w, h);
    for (int x = 0; x < w; ++x) {
      // Counted from the outer edge on both sides, which makes the right mask fall off in the
      // opposite direction to the left one.
      const int from_edge = side == 0 ? x : w - 1 - x;
      const double t = w > 1 ? static_cast<double>(from_edge) / (w - 1) : 0;
      // Up to t = 0.3 the argument is zero or negative and clamps to 0, so the outer 30 percent
      // stays at 255. From there the level falls through about half at t = 0.65 to 0 at the column
      // next to the text.
      const auto level = static_cast<uint8_t>(std::lround(255 * (1 - SmoothStep((t - 0.3) / 0.7))));
      for (int y = 0; y < h; ++y) mask.At(x, y) = level;
    }
    book.GreyJpeg(side == 0 ? "Menu/help_left_frame.jpg" : "Menu/help_right_frame.jpg", mask);
  }
}

void PaintHelpArrows(const Studio& studio, SkinBook& book) {
  const int a = studio.layout().help_arrow;
  for (int side = 0; side < 2; ++side) {
    const Direction direction = side == 0 ? Direction::kLeft : Direction::kRight;
    const std::string stem = side == 0 ? "Menu/help_left" : "Menu/help_right";
    for (int pressed = 0; pressed < 2; ++pressed) {
      // Unlike the check boxes, nothing is painted behind the disc, so that ToAlpha below can tell
      // the button from its surroundings.
      Canvas canvas(a, a);
      cairo_t* cr = canvas.cr();
      // The disc stops short of the canvas edge to leave room for its shadow and for the outer
      // half of the gold stroke.
      const double c = a / 2.0, r = a / 2.0 - studio.u(1.5);
      const PathFn disc = [&](cairo_t* t) { cairo_arc(t, c, c, r, 0, 2 * M_PI); };
      DropShadow(canvas, disc, 0, studio.u(0.8), studio.u(1), Colour{0, 0, 0, 0.7});
      // The list type is spelled out because a conditional expression cannot choose between bare
      // brace lists.
      FillWith(cr, disc, RadialGradient(c - r * 0.3, c - r * 0.4, 0, r * 1.3,
                                        pressed ? std::initializer_list<Stop>{{0, Hex(theme::kWalnutGlow)}, {1, Hex(theme::kWalnut)}}
                                                : std::initializer_list<Stop>{{0, Hex(theme::kWalnut)}, {1, Hex(theme::kEspresso)}}));
      if (pressed) InnerShadow(canvas, disc, studio.u(0.6), studio.u(1), studio.u(1.2), Colour{0, 0, 0, 0.7});
      GoldStroke(cr, disc, std::max(1.0, studio.u(1.2)), c - r, c + r);
      // When pressed, the chevron moves right and down with its shadow while the disc stays put,
      // so the button seems to sink. dx is separate from this and nudges the chevron the way it
      // points in both states.
      const double shift = pressed ? studio.u(0.6) : 0;
      const double dx = side == 0 ? -studio.u(0.8) : studio.u(0.8);
      const PathFn chevron = [&](cairo_t* t) {
        ChevronPath(t, c + dx + shift, c + shift, r * 0.95, std::max(1.5, r * 0.28), direction);
      };
      DropShadow(canvas, chevron, 0, studio.u(0.6), studio.u(0.6), Colour{0, 0, 0, 0.7});
      FillWith(cr, chevron, GoldGradient(c - r * 0.5, c + r * 0.5));
      if (pressed) {
        book.Jpeg(stem + "_p.jpg", canvas);
      } else {
        book.Jpeg(stem + ".jpg", canvas);
        // The mask is written for the released state alone. The disc, its shadow and its outline
        // have the same shape in both states, so the silhouette does not change when the button is
        // pressed.
        book.GreyJpeg(stem + "_a.jpg", canvas.ToAlpha());
      }
    }
  }
}

}  // namespace qel::assetgen
