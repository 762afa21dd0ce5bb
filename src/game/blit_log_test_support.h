// A surface for the tests of the result screens: it logs the blits it is
// asked for, and draws them.
#pragma once

#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/surface.h"

namespace qel::testing {

struct Blitted {
  std::string op;
  const Bitmap* src;
  Point at;
  Rect rect;
};

class BlitLog : public BitmapSurface {
 public:
  explicit BlitLog(qel::Size size) : BitmapSurface(MakeRef<Bitmap>(size, PixelFormat::kRgb565)) {}
  void Blit(const Bitmap& src, Point dst, const Rect& src_rect) override {
    calls.push_back({"Blit", &src, dst, src_rect});
    BitmapSurface::Blit(src, dst, src_rect);
  }
  void BlitMasked(const Bitmap& src, const Bitmap& mask, Point dst, const Rect& src_rect) override {
    calls.push_back({"BlitMasked", &src, dst, src_rect});
    BitmapSurface::BlitMasked(src, mask, dst, src_rect);
  }
  uint16_t At(int32_t x, int32_t y) const { return Target()->Row565(y)[x]; }
  std::vector<Blitted> calls;
};

}  // namespace qel::testing
