// The few pictograms of the skins, as paths in a box: arrows and chevrons
// for the buttons, a tick for the check box, a padlock for locked pictures,
// a camera and a globe for the carousel's own-picture and download items.
#pragma once

#include <cairo.h>

namespace qel::assetgen {

enum class Direction { kLeft, kRight, kUp, kDown };

// A triangle with rounded corners pointing in `direction`, centred on
// (cx, cy), `size` across.
void TrianglePath(cairo_t* cr, double cx, double cy, double size, Direction direction);
// A chevron (an open arrow head) of stroke width `thickness`.
void ChevronPath(cairo_t* cr, double cx, double cy, double size, double thickness, Direction direction);
// A tick mark filling a box of `size`.
void TickPath(cairo_t* cr, double cx, double cy, double size);
// A padlock: body and shackle, `size` high.
void PadlockPath(cairo_t* cr, double cx, double cy, double size);
// A camera body with its lens cut out (even-odd fill), `size` wide.
void CameraPath(cairo_t* cr, double cx, double cy, double size);
// A globe's outline and grid as strokes of `thickness` (call cairo_stroke).
void GlobeLines(cairo_t* cr, double cx, double cy, double radius, double thickness);
// A downward arrow with a shaft, `size` high.
void DownArrowPath(cairo_t* cr, double cx, double cy, double size);

}  // namespace qel::assetgen
