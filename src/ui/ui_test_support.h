// Test helpers of the UI toolkit: a surface that logs the drawing calls it
// gets (and still draws them), and a screen of one colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/surface.h"
#include "ui/screen.h"

namespace qel::testing {

struct DrawCall {
  std::string op;              // "Blit", "BlitMasked", "BlitAlpha", "FillRect", "FillRectAlpha"
  const Bitmap* src = nullptr; // the source bitmap, when there is one
  Point at;                    // destination point (blits)
  Rect rect;                   // source rectangle (blits) or fill rectangle (empty: whole clip)
  int32_t alpha = -1;          // constant alpha (alpha operations)
  uint32_t colour = 0;         // fills
};

class RecordingSurface : public BitmapSurface {
 public:
  explicit RecordingSurface(RefPtr<Bitmap> target) : BitmapSurface(std::move(target)) {}
  explicit RecordingSurface(qel::Size size)
      : BitmapSurface(MakeRef<Bitmap>(size, PixelFormat::kRgb565)) {}

  void Blit(const Bitmap& src, Point dst, const Rect& src_rect) override {
    calls.push_back({"Blit", &src, dst, src_rect});
    BitmapSurface::Blit(src, dst, src_rect);
  }
  void BlitMasked(const Bitmap& src, const Bitmap& mask, Point dst, const Rect& src_rect) override {
    calls.push_back({"BlitMasked", &src, dst, src_rect});
    BitmapSurface::BlitMasked(src, mask, dst, src_rect);
  }
  void BlitAlpha(const Bitmap& src, int32_t alpha, Point dst, const Rect& src_rect) override {
    calls.push_back({"BlitAlpha", &src, dst, src_rect, alpha});
    BitmapSurface::BlitAlpha(src, alpha, dst, src_rect);
  }
  void FillRect(ColorRef colour, const Rect* rect) override {
    calls.push_back({"FillRect", nullptr, {}, rect ? *rect : Rect{}, -1, colour});
    BitmapSurface::FillRect(colour, rect);
  }
  void FillRectAlpha(ColorRef colour, int32_t alpha, const Rect* rect) override {
    calls.push_back({"FillRectAlpha", nullptr, {}, rect ? *rect : Rect{}, alpha, colour});
    BitmapSurface::FillRectAlpha(colour, alpha, rect);
  }

  uint16_t At(int32_t x, int32_t y) const { return Target()->Row565(y)[x]; }
  // The operations in order, as "Op Op ...".
  std::string Ops() const {
    std::string s;
    for (const DrawCall& c : calls) s += (s.empty() ? "" : " ") + c.op;
    return s;
  }

  std::vector<DrawCall> calls;
};

// A screen that fills everything with one RGB565 colour and counts its draws.
class SolidScreen : public Screen {
 public:
  explicit SolidScreen(uint16_t colour) : colour(colour) {}
  void Draw(Surface& surface) override {
    ++draws;
    for (int32_t y = 0; y < surface.Height(); ++y) {
      for (int32_t x = 0; x < surface.Width(); ++x) surface.Row565(y)[x] = colour;
    }
  }
  uint16_t colour;
  int32_t draws = 0;
};

}  // namespace qel::testing
