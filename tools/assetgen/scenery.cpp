/*
 * Paints two backgrounds from code alone, a sunset over water and a stained glass window. Sunset
 * works with cairo from back to front: sky, glow, clouds, sun and hills, then a mirrored copy of
 * that upper part as water with ripples on top. StainedGlass writes pixels directly, colouring
 * each by its nearest scattered site. Both draw from a generator started with the given seed, so
 * adding, removing or moving a draw changes everything drawn from it later.
 */
#include "assetgen/scenery.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "assetgen/noise.h"

namespace qel::assetgen {

Canvas Sunset(int width, int height, double scale, uint64_t seed) {
  Canvas canvas(width, height);
  cairo_t* cr = canvas.cr();
  const double W = width, H = height;
  // The sun hangs just above the horizon: for a height of 320 the horizon lies at 198.4 and the
  // centre of the sun at 176.
  const double horizon = H * 0.62;
  const double sun_x = W * 0.64, sun_y = horizon - H * 0.07, sun_r = std::min(W, H) * 0.06;

  cairo_pattern_t* sky = LinearGradient(0, 0, 0, horizon,
                                        {{0, Hex(0x1c2546)}, {0.35, Hex(0x5a3d5c)}, {0.65, Hex(0xc0604a)},
                                         {0.88, Hex(0xf0a05a)}, {1, Hex(0xf8cf86)}});
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // The glow is fully transparent at its outer radius, so it leaves no visible ring in the sky.
  cairo_pattern_t* glow = RadialGradient(sun_x, sun_y, sun_r, std::max(W, H) * 0.55,
                                         {{0, Colour{1, 0.85, 0.55, 0.85}}, {0.3, Colour{1, 0.6, 0.3, 0.3}},
                                          {1, Colour{1, 0.5, 0.2, 0}}});
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
  // Long thin clouds lit from below.
  Random random(seed);
  for (int i = 0; i < 7; ++i) {
    const double cy = random.Range(0.08, 0.45) * horizon;
    const double cx = random.Range(0, W), len = random.Range(0.25, 0.6) * W, th = random.Range(2, 5) * scale;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, len / 2, th);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The path is not part of the state that cairo restores. The flattened ellipse survives, while
    // later drawing is back in plain pixel coordinates.
    cairo_restore(cr);
    SetSource(cr, Colour{1, 0.7, 0.5, random.Range(0.12, 0.3)});
    cairo_fill(cr);
  }
  cairo_arc(cr, sun_x, sun_y, sun_r, 0, 2 * M_PI);
  SetSource(cr, Hex(0xfff3d0));
  cairo_fill(cr);

  // Ranges of hills, nearer ones darker and higher in contrast.
  const struct {
    double base, amp, freq;
    uint32_t colour;
  } ranges[] = {{0.02, 0.10, 3.0, 0x8a4e58}, {0.0, 0.07, 5.0, 0x5a2f3c}, {-0.01, 0.05, 8.0, 0x2e1a24}};
  int k = 0;
  for (const auto& range : ranges) {
    cairo_move_to(cr, 0, horizon);
    const int steps = std::max(32, width / 3);
    for (int i = 0; i <= steps; ++i) {
      const double x = W * i / steps;
      const double n = Fbm(x / W * range.freq, k * 3.1, seed + 17 + k, 5);
      // Noise of 0.5 becomes 0.6 after the stretch. For the first range at a height of 320, that
      // puts the ridge 320 * (0.02 + 0.10 * 0.6) = 25.6 pixels above the horizon.
      cairo_line_to(cr, x, horizon - H * (range.base + range.amp * (n * 1.6 - 0.2)));
    }
    cairo_line_to(cr, W, horizon);
    cairo_close_path(cr);
    SetSource(cr, Hex(range.colour));
    cairo_fill(cr);
    ++k;
  }

  // The water: the sky and the hills mirrored, darker, broken by ripples.
  Canvas above = canvas.Crop(Rect{0, 0, width, static_cast<int>(horizon)});
  cairo_save(cr);
  cairo_rectangle(cr, 0, horizon, W, H - horizon);
  cairo_clip(cr);
  // Together with the flip this sends y to 2 * horizon - y: the horizon stays in place and a point
  // 10 pixels above it lands 10 below. The clip keeps the reflection off the sky.
  cairo_translate(cr, 0, 2 * horizon);
  cairo_scale(cr, 1, -1);
  cairo_set_source_surface(cr, above.surface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_pattern_t* deep = LinearGradient(0, horizon, 0, H, {{0, Colour{0.05, 0.05, 0.12, 0.35}},
                                                           {1, Colour{0.03, 0.02, 0.06, 0.75}}});
  cairo_rectangle(cr, 0, horizon, W, H - horizon);
  cairo_set_source(cr, deep);
  cairo_fill(cr);
  cairo_pattern_destroy(deep);
  for (int i = 0; i < 40; ++i) {
    // The power crowds the ripples towards the horizon, as distance would: a draw of 0.5 lands
    // only about a third of the way down the water.
    const double y = horizon + std::pow(random.Unit(), 1.6) * (H - horizon);
    const double x = random.Range(0, W), len = random.Range(0.05, 0.25) * W;
    const double near = (y - horizon) / (H - horizon);
    // Ripples grow thicker towards the lower edge but never thinner than one pixel, so they do not
    // fade out at small scales.
    cairo_rectangle(cr, x - len / 2, y, len, std::max(1.0, scale * (0.6 + near)));
    const bool lit = std::abs(x - sun_x) < W * 0.12;
    SetSource(cr, lit ? Colour{1, 0.85, 0.6, 0.5} : Colour{1, 0.8, 0.7, 0.12});
    cairo_fill(cr);
  }
  return canvas;
}

Canvas StainedGlass(int width, int height, double cell, uint64_t seed) {
  Canvas canvas(width, height);
  Random random(seed);
  // Jittered seeds on a grid, each with a colour of the warm palette.
  const int cols = std::max(2, static_cast<int>(width / cell)) + 2;
  const int rows = std::max(2, static_cast<int>(height / cell)) + 2;
  struct Site {
    double x, y;
    Colour colour;
  };
  static const uint32_t kPalette[] = {0x8c1c13, 0xbf4342, 0xe7a34a, 0xf2d279, 0x4e6e3a,
                                      0x2f5d62, 0x6b3a5b, 0xc8702c, 0x3b4f7a, 0xd9b27c};
  std::vector<Site> sites;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // Braced initialisers are evaluated from left to right, so x, y and colour take their draws
      // in a fixed order and a seed gives the same window again.
      sites.push_back({(c - 0.5 + random.Range(0.1, 0.9)) * cell, (r - 0.5 + random.Range(0.1, 0.9)) * cell,
                       Hex(kPalette[random.Below(10)])});
    }
  }
  // Cairo must finish pending drawing before the pixels are touched directly, and must be told
  // through MarkDirty() afterwards that they changed.
  canvas.Flush();
  for (int y = 0; y < height; ++y) {
    uint32_t* row = canvas.Row(y);
    for (int x = 0; x < width; ++x) {
      // Site c is scattered around c * cell, so its square begins half a cell earlier. With a cell
      // of 30, x = 40 gives 55 / 30 and thus column 1, which spans 15 to 45.
      const int gc = static_cast<int>((x + cell * 0.5) / cell), gr = static_cast<int>((y + cell * 0.5) / cell);
      double best = 1e18, second = 1e18;
      const Site* nearest = &sites[0];
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
          const int r = std::clamp(gr + dr, 0, rows - 1), c = std::clamp(gc + dc, 0, cols - 1);
          const Site& s = sites[r * cols + c];
          const double d = std::hypot(x - s.x, y - s.y);
          if (d < best) {
            second = best;
            best = d;
            nearest = &s;
          } else if (d < second) {
            second = d;
          }
        }
      }
      // Leading where two cells meet; the glass glows towards its middle.
      const double edge = second - best;
      // edge is 0 midway between two sites and grows inwards. With a cell of 100, up to 3 is pure
      // leading, 5 is an even blend and 7 or more is pure glass.
      const double lead = std::clamp((edge - cell * 0.03) / (cell * 0.04), 0.0, 1.0);
      const double glow = 0.75 + 0.35 * std::clamp(1 - best / cell, 0.0, 1.0);
      const Colour c = Mix(Hex(0x140c08), Times(nearest->colour, glow), lead);
      // The glow reaches 1.1 at a site, so a bright channel can exceed 1 and has to be clamped
      // before it is packed into 8 bits.
      auto ch = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      row[x] = 0xFF000000u | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
    }
  }
  canvas.MarkDirty();
  return canvas;
}

}  // namespace qel::assetgen
