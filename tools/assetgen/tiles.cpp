#include "assetgen/tiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cairo.h>

#include "assetgen/jigsaw.h"
#include "assetgen/noise.h"

namespace qel::assetgen {

RgbImage NoiseTile() {
  constexpr int kSize = 64;
  std::vector<double> values(kSize * kSize);
  Random grain(0x9a17);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Periodic lattices (4, 8, 16 and 32 cells across the tile) tile seamlessly.
      const double fx = x * 4.0 / kSize, fy = y * 4.0 / kSize;
      const double broad = Fbm(fx, fy, 0x7e47, 3, 0.55, 4);
      const double fine = ValueNoise(x * 32.0 / kSize, y * 32.0 / kSize, 0x7e48, 32);
      values[y * kSize + x] = 0.6 * broad + 0.25 * fine + 0.15 * grain.Unit();
    }
  }
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double lo = *low, span = std::max(1e-9, *high - *low);
  RgbImage tile(kSize, kSize);
  for (int i = 0; i < kSize * kSize; ++i) {
    const auto v = static_cast<uint8_t>(std::lround((values[i] - lo) / span * 255));
    tile.pixels[i * 3] = tile.pixels[i * 3 + 1] = tile.pixels[i * 3 + 2] = v;
  }
  return tile;
}

bool IsDissolveSeed(const uint8_t* rgb) { return rgb[0] < 64 && rgb[1] < 64 && rgb[2] < 64; }

RgbImage CellsTile() {
  constexpr int kSize = 40;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Two pixels wide, centred on the tile's edge: every tile holds both its
  // first and its last row and column of the outline, so the pieces at a
  // picture's right and bottom edges fall apart as fast as the others.
  cairo_set_line_width(cr, 2);
  // Blanks on the top and left, tabs on the right and bottom: the tab that
  // leaves one tile fills the blank of the next, so the tiling is a puzzle.
  const int tabs[4] = {-1, 1, 1, -1};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      cairo_new_path(cr);
      PiecePath(cr, dx * kSize, dy * kSize, kSize, kSize, tabs);
      cairo_stroke(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  RgbImage tile(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = tile.At(x, y);
      const bool seed = data[y * stride + x] >= 128;
      p[0] = seed ? 24 : 212;
      p[1] = seed ? 16 : 196;
      p[2] = seed ? 10 : 172;
    }
  }
  cairo_surface_destroy(surface);
  return tile;
}

}  // namespace qel::assetgen
