// The main menu, the in-game menu and their button plates.
#include <cmath>
#include <string>

#include "assetgen/jigsaw.h"
#include "assetgen/materials.h"
#include "assetgen/painters.h"
#include "assetgen/theme.h"

namespace qel::assetgen {
namespace {

// The title art above the main menu's plates: the name, with a piece above
// it where the screen is tall enough, and a gold flourish under it.
void PaintTitleArt(const Studio& studio, Canvas& canvas) {
  const Layout& l = studio.layout();
  const Rect& area = l.title_area;
  const double W = l.screen.width;
  const double h = area.Height();
  cairo_t* cr = canvas.cr();
  // A warm light behind the title.
  const double glow_cy = area.top + h * 0.5;
  cairo_pattern_t* glow = RadialGradient(W / 2, glow_cy, 0, std::max(W * 0.55, h * 0.7),
                                         {{0, Colour{0.85, 0.55, 0.25, 0.28}},
                                          {0.5, Colour{0.6, 0.35, 0.15, 0.10}},
                                          {1, Colour{0, 0, 0, 0}}});
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);

  const bool tall = h > W * 0.45;
  double size = std::min(W * 0.155, h * (tall ? 0.22 : 0.42));
  double text_cy;
  if (tall) {
    const double emblem = std::min(h * 0.42, W * 0.3);
    const double block = emblem + size * 1.5;
    const double top = area.top + (h - block) / 2;
    studio.PieceEmblem(canvas, W / 2, top + emblem / 2, emblem);
    text_cy = top + emblem + size * 0.85;
  } else {
    text_cy = area.top + h * 0.46;
  }
  studio.Title(canvas, W / 2, text_cy, size);
  // The flourish: a gold thread with a diamond in its middle.
  const double y = text_cy + size * 0.62;
  const double half = std::min(W * 0.3, size * 3.2);
  if (y + studio.u(3) < area.bottom) {
    for (int side = -1; side <= 1; side += 2) {
      cairo_pattern_t* p = LinearGradient(W / 2, 0, W / 2 + side * half, 0,
                                          {{0, WithAlpha(Hex(theme::kGoldLight), 0.9)},
                                           {1, WithAlpha(Hex(theme::kGold), 0)}});
      FillWith(cr, [&](cairo_t* c) {
        const double x0 = side < 0 ? W / 2 - half : W / 2;
        cairo_rectangle(c, x0, y - std::max(0.5, studio.u(0.5)), half, std::max(1.0, studio.u(1)));
      }, p);
    }
    const double d = studio.u(3);
    FillWith(cr, [&](cairo_t* c) {
      cairo_move_to(c, W / 2, y - d);
      cairo_line_to(c, W / 2 + d, y);
      cairo_line_to(c, W / 2, y + d);
      cairo_line_to(c, W / 2 - d, y);
      cairo_close_path(c);
    }, GoldGradient(y - d, y + d));
  }
}

}  // namespace

void PaintMainMenu(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  Canvas background = studio.Backdrop();
  PaintTitleArt(studio, background);
  // The plates' normal look is part of the background; each skin is its
  // own crop of it, so the opaque plates sit on exactly what they cover.
  Canvas bare = background.Copy();
  for (const Rect& r : l.mm_btn) studio.Plate(background, r, PlateLook::kNormal);
  book.Jpeg("Menu/main_menu.jpg", background);
  for (int i = 0; i < 5; ++i) {
    const Rect& r = l.mm_btn[i];
    const std::string stem = "Menu/mm" + std::to_string(i + 1);
    book.Jpeg(stem + "_norm.jpg", background.Crop(r));
    for (PlateLook look : {PlateLook::kSelected, PlateLook::kPressed}) {
      Canvas lit = bare.Crop(r);
      studio.Plate(lit, Rect{0, 0, r.Width(), r.Height()}, look, Point{r.left, r.top});
      book.Jpeg(stem + (look == PlateLook::kSelected ? "_select.jpg" : "_down.jpg"), lit);
    }
  }
}

void PaintGameMenu(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const int W = l.screen.width, H = l.screen.height;
  Canvas canvas = studio.Backdrop();
  cairo_t* cr = canvas.cr();
  const Rect& m = l.gm_frame_weight;
  const Rect window{m.left, m.top, W - m.right, H - m.bottom};
  // The frame: a board around the window the covered picture shows in.
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, W, H);
  cairo_rectangle(cr, window.left, window.top, window.Width(), window.Height());
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  cairo_set_source_surface(cr, studio.board().surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  Bevel(canvas, [&](cairo_t* c) {
    cairo_rectangle(c, 0, 0, W, H);
    cairo_rectangle(c, window.left, window.top, window.Width(), window.Height());
    cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
  }, studio.u(2.5), 0.3, 0.45);
  // The window: deep espresso with the faint relief of a cut puzzle, so it
  // reads as a frame for the picture and still looks finished without one.
  studio.Panel(canvas, window, studio.u(3), theme::kEspresso);
  {
    const double cell = studio.u(40);
    const int cols = std::max(2, static_cast<int>(std::lround(window.Width() / cell)));
    const int rows = std::max(2, static_cast<int>(std::lround(window.Height() / cell)));
    PieceGrid grid(cols, rows, window.left, window.top, window.Width(), window.Height(), 0x6a3e);
    cairo_save(cr);
    cairo_rectangle(cr, window.left, window.top, window.Width(), window.Height());
    cairo_clip(cr);
    cairo_new_path(cr);
    grid.CutLines(cr);
    cairo_set_line_width(cr, std::max(1.0, studio.u(1)));
    cairo_save(cr);
    cairo_translate(cr, std::max(1.0, studio.u(1)), std::max(1.0, studio.u(1)));
    SetSource(cr, Colour{1, 0.85, 0.6, 0.09});
    cairo_stroke_preserve(cr);
    cairo_restore(cr);
    SetSource(cr, Colour{0, 0, 0, 0.55});
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  // A gold thread just inside the frame.
  cairo_save(cr);
  const double inset = studio.u(3);
  RoundedRect(cr, window.left + inset, window.top + inset, window.Width() - 2 * inset,
              window.Height() - 2 * inset, studio.u(3));
  SetSource(cr, WithAlpha(Hex(theme::kGold), 0.35));
  cairo_set_line_width(cr, std::max(1.0, studio.u(0.8)));
  cairo_stroke(cr);
  cairo_restore(cr);
  book.Jpeg("Menu/gamemenu.jpg", canvas);
}

void PaintMenuButtons(const Studio& studio, SkinBook& book) {
  const Layout& l = studio.layout();
  const Rect r{0, 0, l.menu_button.width, l.menu_button.height};
  const struct {
    PlateLook look;
    const char* name;
    const char* mask;
  } looks[] = {
      {PlateLook::kNormal, "Menu/button_normal.jpg", "Menu/button_normal_mask.jpg"},
      {PlateLook::kSelected, "Menu/button_select.jpg", "Menu/button_select_mask.jpg"},
      {PlateLook::kPressed, "Menu/button_down.jpg", "Menu/button_down_mask.jpg"},
  };
  for (const auto& look : looks) {
    Canvas plate(r.Width(), r.Height());
    studio.Plate(plate, r, look.look);
    book.MaskedJpeg(look.name, look.mask, plate);
  }
}

}  // namespace qel::assetgen
