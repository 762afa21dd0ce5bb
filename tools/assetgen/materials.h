// The surfaces the skins are made of: walnut wood, a fine espresso grain
// for panels, gold for trim, and the soft vignette that keeps the eye in
// the middle of a screen.
#pragma once

#include <cstdint>

#include "assetgen/canvas.h"

namespace qel::assetgen {

struct WoodStyle {
  uint32_t dark;
  uint32_t mid;
  uint32_t light;
  double grain = 1;     // rings per design pixel, relative
  double contrast = 1;  // how much the figure shows
};

// Wood with horizontal grain. Lengths are design pixels times `scale`, so
// every screen size shows the same figure at its own resolution.
Canvas Wood(int width, int height, const WoodStyle& style, double scale, uint64_t seed);
// The dark walnut every screen stands on.
WoodStyle Walnut();
// A lighter board for bands and bars.
WoodStyle WalnutBoard();

// A near-flat surface with a faint grain of the given colour.
Canvas Grain(int width, int height, uint32_t colour, double strength, double scale, uint64_t seed);

// Darkens towards the corners.
void Vignette(Canvas& canvas, double strength);

// Gold across a box: light at the top edge, deep at the bottom.
cairo_pattern_t* GoldGradient(double y0, double y1);
// A gold line of the given thickness from (x0, y) to (x1, y), with a
// highlight on its top and a shade under it.
void GoldRule(Canvas& canvas, double x0, double x1, double y, double thickness);
// A gold outline along the path (stroked with the gold gradient over y0..y1).
void GoldStroke(cairo_t* cr, const PathFn& path, double width, double y0, double y1);

}  // namespace qel::assetgen
