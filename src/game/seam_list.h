// The seams of the last joins: the pixels where two groups met, which the
// game screen highlights for a moment after a drop (squares that grow and
// fade while the list is thinned).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "gfx/colour565.h"

namespace qel {

class Surface;

struct SeamList {
  static constexpr size_t kCapacity = 1024;
  // A light green.
  static constexpr ColorRef kColour = 0x32FF64;
  // Room for every point is made once; emptying or thinning keeps it.
  SeamList() { points.reserve(kCapacity); }

  // Records a seam pixel (board coordinates) when it lies in `bounds` and
  // the list is not full; the box grows to include it. Otherwise nothing.
  void Add(int32_t x, int32_t y);
  // An empty list starts every join with a box that any point replaces;
  // a list that still holds points keeps its box.
  void ResetBox();
  // Keeps the points at even positions, dropping an odd last one too (five
  // points keep two); the box stays.
  void Thin();
  // Blends a square of half size `size` (doubled in zoom mode) over every
  // point, the points placed at `origin` on the surface.
  void Draw(Surface& surface, Point origin, int32_t size, int32_t strength) const;

  std::vector<Point> points;          // board coordinates; never more than 1024
  int32_t age = 100;                  // timer ticks of the highlight; 100: none
  Rect bounds{0, 0, 100000, 100000};  // where points are recorded
  int32_t scaleShift = 0;             // 1 when the picture is twice the mask size
  Rect box{0, 0, 0, 0};               // bounding box of the points plus a margin
};

}  // namespace qel
