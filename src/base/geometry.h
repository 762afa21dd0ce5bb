// Points, sizes and rectangles shared by every layer.
// Rectangles are left, top, right, bottom with right and bottom exclusive;
// all coordinates are signed 32-bit.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qel {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  friend bool operator==(const Rect&, const Rect&) = default;

  // The "nothing dirty yet" rectangle: any union with it gives the other side.
  static constexpr Rect EmptyDirty() { return Rect{10000, 10000, -10000, -10000}; }
  static constexpr Rect FromSize(int32_t x, int32_t y, int32_t w, int32_t h) {
    return Rect{x, y, x + w, y + h};
  }

  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  constexpr bool Contains(Point p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr Rect Offset(int32_t dx, int32_t dy) const {
    return Rect{left + dx, top + dy, right + dx, bottom + dy};
  }
  // Plain bounding box of both, without treating either as empty.
  constexpr Rect Union(const Rect& o) const {
    return Rect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
  }
  // May come out empty (right <= left or bottom <= top); check IsEmpty().
  constexpr Rect Intersect(const Rect& o) const {
    return Rect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
  }
};

}  // namespace qel
