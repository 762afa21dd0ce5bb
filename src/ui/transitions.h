// The general screen transitions. A screen that is being left makes one in
// MakeExitTransition, usually from a picture of itself; the controller steps
// it on a timer of its Period and the host lets it draw every frame until
// Step answers false.
//
// The three fades measure real time with the tick count: their first step
// takes the elapsed value it is given, every later one the time since the
// step before (late ticks so never slow a fade down). The zoom and the melt
// advance a fixed amount per step.
//
// Alpha values run 0 (invisible) to 255 (opaque).
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/screen.h"

namespace qel {

// The old screen's picture fades out over the new screen.
class ImageFadeTransition : public Transition {
 public:
  // `image` is RGB565; `rate` is alpha units per 256 ms.
  ImageFadeTransition(RefPtr<Bitmap> image, uint32_t period, uint32_t rate);
  ~ImageFadeTransition() override;

  void Draw(Surface& surface, Screen* screen) override;
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return true; }
  uint32_t Period() override { return period; }

  RefPtr<Bitmap> image;  // counted: the old screen's picture
  int32_t alpha = 255;
  uint32_t period;
  uint32_t rate;
  uint32_t lastTick = 0;  // 0: no step yet
};

// The new screen comes out of black. Its maker fills it in place.
class FadeTransition : public Transition {
 public:
  FadeTransition() = default;
  FadeTransition(uint32_t period, uint32_t rate) : period(period), rate(rate) {}

  void Draw(Surface& surface, Screen* screen) override;
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return true; }
  uint32_t Period() override { return period; }

  int32_t alpha = 255;  // the darkness
  uint32_t period = 0;
  uint32_t rate = 0;
  uint32_t lastTick = 0;
};

// The old picture goes to black in 256 ms, the new screen comes out of black
// in the next 256 ms.
class FadeThroughBlackTransition : public Transition {
 public:
  explicit FadeThroughBlackTransition(RefPtr<Bitmap> image);
  ~FadeThroughBlackTransition() override;

  void Draw(Surface& surface, Screen* screen) override;
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return true; }
  uint32_t Period() override { return 50; }

  int32_t elapsed = 0;
  RefPtr<Bitmap> image;  // counted: the old screen's picture
  uint32_t lastTick = 0;
};

// A picture grows (or shrinks) from the start rectangle to the end
// rectangle over a background that darkens as it goes; input is dropped.
class ZoomTransition : public Transition {
 public:
  // `image` has the end rectangle's size; `dark_colour` is a COLORREF.
  ZoomTransition(RefPtr<Bitmap> background, RefPtr<Bitmap> image, ColorRef dark_colour,
                 const Rect& end_rect, const Rect& start_rect);
  ~ZoomTransition() override;

  void Draw(Surface& surface, Screen* screen) override;
  // Progress grows by half the elapsed time; 256 ends it.
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return false; }
  uint32_t Period() override { return 50; }

  RefPtr<Bitmap> background;  // counted, drawn behind everything
  RefPtr<Bitmap> image;       // counted, the picture that is zoomed
  RefPtr<Bitmap> work;        // counted: the image at its current size
  ColorRef darkColour;
  Rect startRect;
  Rect endRect;
  Rect currentRect;
  int32_t progress = 0;  // 0 to 256
};

// The old picture is wiped away from the top, column by column, with a soft
// ragged edge.
class MeltTransition : public Transition {
 public:
  explicit MeltTransition(RefPtr<Bitmap> image);
  ~MeltTransition() override;

  void Draw(Surface& surface, Screen* screen) override;
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return true; }
  uint32_t Period() override { return 30; }

  RefPtr<Bitmap> image;  // counted: the old screen's picture
  RefPtr<Bitmap> mask;   // counted, 8-bit: 255 shows the old picture, 0 the new screen
  std::vector<int32_t> meltTop;
  std::vector<int32_t> meltBottom;
};

}  // namespace qel
