/*
 * Makes surfaces in two ways. Wood and Grain compute every pixel from noise and write it straight
 * into the canvas rows, while the vignette and the gold trim are drawn through cairo over what is
 * already there. The seed picks the figure, and dividing pixel positions by the scale keeps that
 * figure the same from size to size. The gold trim shares GoldGradient, which returns a pattern
 * that GoldRule and GoldStroke release after use.
 */
#include "assetgen/materials.h"

#include <algorithm>
#include <cmath>

#include "assetgen/noise.h"
#include "assetgen/theme.h"

namespace qel::assetgen {
namespace {

// Packs 255 for alpha, then red, green and blue. At full alpha premultiplied and plain values are
// equal, so nothing is multiplied. The clamp matters because Grain can brighten past 1: 1.2 would
// give 306 and spill into the next channel.
uint32_t Premultiplied(const Colour& c) {
  auto ch = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return 0xFF000000u | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

double SmoothStep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace

WoodStyle Walnut() { return {0x160d07, 0x2a1910, 0x42291a, 1.0, 1.0}; }
WoodStyle WalnutBoard() { return {0x2c1b10, 0x4b301d, 0x70482b, 1.1, 1.05}; }

Canvas Wood(int width, int height, const WoodStyle& style, double scale, uint64_t seed) {
  Canvas canvas(width, height);
  const Colour dark = Hex(style.dark), mid = Hex(style.mid), light = Hex(style.light);
  // Cairo's pending drawing has to be finished before pixels are written behind its back, and
  // MarkDirty afterwards tells it that they changed.
  canvas.Flush();
  for (int y = 0; y < height; ++y) {
    uint32_t* row = canvas.Row(y);
    for (int x = 0; x < width; ++x) {
      const double X = x / scale, Y = y / scale;
      // Broad, slowly wandering growth rings, fine fibres along the grain,
      // and a low tide of colour so no two planks look alike.
      const double warp = Fbm(X * 0.006, Y * 0.022, seed, 4);
      // At grain 1 a ring spans 2 pi / 0.21, about 30 design pixels; warp shifts the phase by up
      // to 14 radians, a little over two rings.
      const double ring = 0.5 + 0.5 * std::sin(Y * 0.21 * style.grain + warp * 14.0);
      const double figure = SmoothStep(ring) * (0.55 + 0.45 * Fbm(X * 0.01, Y * 0.05, seed + 5, 2));
      const double fibre = ValueNoise(X * 0.03, Y * 0.9, seed + 7);
      const double fleck = Fbm(X * 0.05, Y * 0.35, seed + 11, 3);
      const double tide = Fbm(X * 0.004, Y * 0.008, seed + 13, 2);
      // The weights add up to 1, so t starts within 0..1. The stretch around 0.5 turns 0.7 into
      // 0.8 at contrast 1, and the clamp cuts what overshoots.
      double t = 0.34 * figure + 0.22 * fibre + 0.22 * fleck + 0.22 * tide;
      t = std::clamp(0.5 + (t - 0.5) * 1.5 * style.contrast, 0.0, 1.0);
      const Colour c = t < 0.5 ? Mix(dark, mid, t * 2) : Mix(mid, light, (t - 0.5) * 2);
      row[x] = Premultiplied(c);
    }
  }
  canvas.MarkDirty();
  return canvas;
}

Canvas Grain(int width, int height, uint32_t colour, double strength, double scale, uint64_t seed) {
  Canvas canvas(width, height);
  const Colour base = Hex(colour);
  canvas.Flush();
  for (int y = 0; y < height; ++y) {
    uint32_t* row = canvas.Row(y);
    for (int x = 0; x < width; ++x) {
      const double X = x / scale, Y = y / scale;
      const double n = Fbm(X * 0.08, Y * 0.08, seed, 3) - 0.5;
      // Sampled at whole pixels rather than at X and Y, so the speckle stays one pixel fine at
      // every scale.
      const double fine = LatticeValue(x, y, seed + 3) - 0.5;
      row[x] = Premultiplied(Times(base, 1 + strength * (1.2 * n + 0.5 * fine)));
    }
  }
  canvas.MarkDirty();
  return canvas;
}

void Vignette(Canvas& canvas, double strength) {
  const double w = canvas.width(), h = canvas.height();
  const double r = std::hypot(w, h) / 2;
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  cairo_pattern_t* p = RadialGradient(w / 2, h * 0.45, r * 0.35, r * 1.05,
                                      {{0, Colour{0, 0, 0, 0}},
                                       {0.6, Colour{0, 0, 0, strength * 0.45}},
                                       {1, Colour{0, 0, 0, strength}}});
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

cairo_pattern_t* GoldGradient(double y0, double y1) {
  return LinearGradient(0, y0, 0, y1,
                        {{0, Hex(theme::kGoldShine)},
                         {0.35, Hex(theme::kGoldLight)},
                         {0.6, Hex(theme::kGold)},
                         {1, Hex(theme::kGoldDark)}});
}

void GoldRule(Canvas& canvas, double x0, double x1, double y, double thickness) {
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  // The shade it throws, then the line, then its bright top edge.
  cairo_rectangle(cr, x0, y + thickness, x1 - x0, std::max(1.0, thickness * 0.6));
  SetSource(cr, Colour{0, 0, 0, 0.45});
  cairo_fill(cr);
  cairo_pattern_t* p = GoldGradient(y, y + thickness);
  cairo_rectangle(cr, x0, y, x1 - x0, thickness);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // A 1-px rule would get a highlight only 0.35 px high.
  if (thickness >= 2) {
    cairo_rectangle(cr, x0, y, x1 - x0, thickness * 0.35);
    SetSource(cr, WithAlpha(Hex(theme::kGoldShine), 0.6));
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

// The stroke reaches half the width to either side of the path, so y0 and y1 should span the
// outline's outer edges.
void GoldStroke(cairo_t* cr, const PathFn& path, double width, double y0, double y1) {
  cairo_save(cr);
  cairo_new_path(cr);
  path(cr);
  cairo_pattern_t* p = GoldGradient(y0, y1);
  cairo_set_source(cr, p);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);
  cairo_restore(cr);
}

}  // namespace qel::assetgen
