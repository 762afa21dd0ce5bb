// From the pack carousel to the picture grid of the chosen pack: the pack's
// image grows from its place in the centre of the ring towards a fixed
// rectangle while the rest of the carousel darkens (8 steps), then the grid
// fades in from black (8 steps), 70 ms each. Input is dropped until the
// twelfth step; the grid finishes building its images at the eighth, while
// the screen is black.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/surface.h"
#include "ui/screen.h"

namespace qel {

class GameControllerBase;
class SelectPackScreen;

class PackZoomTransition : public Transition {
 public:
  static constexpr int32_t kZoomSteps = 8;
  static constexpr int32_t kSteps = 16;
  static constexpr int32_t kFirstInputStep = 12;
  // The reflection under the growing picture.
  static constexpr int32_t kMirrorHeight = 30;

  // Paints the still part of the carousel (side items, title, buttons) into
  // the carousel's own background, which becomes the zoom's canvas: no
  // frame-sized copy is made. A background a cut exit released is read again.
  PackZoomTransition(GameControllerBase* controller, RefPtr<SelectPackScreen> carousel,
                     Screen* next_screen);
  ~PackZoomTransition() override;

  void Draw(Surface& surface, Screen* screen) override;
  // Steps are counted, not timed; the next screen's PrepareFinish runs at the eighth.
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return frame >= kFirstInputStep; }
  uint32_t Period() override { return kSharedPeriodMs; }

  // The zoom rectangle at a zoom step (0..7): 36/256 of the way per step.
  Rect ZoomRect(int32_t step) const;

  RefPtr<SelectPackScreen> screen;  // counted: the carousel being left
  int32_t frame = 0;                // steps taken, 0 to 16
  Rect startRect;                   // the centre item's place at the switch
  Rect endRect;                     // the layout rect sgm_zoom_chnr
  RefPtr<Surface> canvas;           // counted, over the carousel's background
  RefPtr<Bitmap> centreImage;       // counted: the chosen pack's image
  // Plain: the controller holds the coming screen while the transition runs;
  // it is used only at the eighth step, before any input can reach it.
  Screen* nextScreen;
};

}  // namespace qel
