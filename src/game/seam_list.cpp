// The seam list of the joins and its highlight.
#include "game/seam_list.h"

#include <algorithm>

#include "gfx/surface.h"

namespace qel {

void SeamList::Add(int32_t x, int32_t y) {
  // Right and bottom are exclusive: with bounds 10 to 30, x = 29 is kept and 30 is not.
  if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return;
  if (points.size() >= kCapacity) return;
  points.push_back(Point{x, y});
  box.left = std::min(box.left, x);
  box.top = std::min(box.top, y);
  box.right = std::max(box.right, x);
  box.bottom = std::max(box.bottom, y);
}

void SeamList::ResetBox() {
  // Inverted, so the first Add sets all four edges through min and max.
  if (points.empty()) box = Rect{100000, 100000, -100000, -100000};
}

void SeamList::Thin() {
  const size_t kept = points.size() / 2;
  // Copying in place works because the source index 2 * i is never behind i.
  for (size_t i = 0; i < kept; ++i) points[i] = points[2 * i];
  points.resize(kept);
}

void SeamList::Draw(Surface& surface, Point origin, int32_t size, int32_t strength) const {
  if (points.empty()) return;
  surface.FillSquaresAlpha(points.data(), static_cast<int32_t>(points.size()), kColour, strength,
                           size << scaleShift, origin);
}

}  // namespace qel
