// The effect that closes a finished puzzle on the way to the picture
// overview, in four phases: the view zooms out from the part of the board
// that was on the screen to the whole picture; the piece shading baked into
// the board's picture melts away column by column into the clean picture;
// the clean picture stays for a second; and it dissolves into the overview
// through a cell pattern (DissolveMask). While the zoom and the melt run, the
// overview builds its images in steps (Screen::PrepareStep); it finishes them
// before the dissolve (Screen::PrepareFinish). The game screen makes the
// effect in its exit transition; the controller steps it every 70 ms.
#pragma once

#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/screen.h"

namespace qel {

class AppHost;

// The last phase: the final full-screen image over the new screen, with holes
// punched where the pattern is dark, which grow by one pixel at every step
// until nothing of the image is left.
class DissolveMask : public Transition {
 public:
  // A pixel of the image that is transparent (drawn with the key 0xFF00FF).
  static constexpr uint16_t kHole = 0xF81F;
  // A pixel that becomes transparent at the end of the current step.
  static constexpr uint16_t kMarked = 0xF81E;
  // A pattern pixel is dark when none of the two top bits of any channel is set.
  static constexpr uint16_t kLightBits = 0xC618;

  // Punches the pattern's dark cells out of the image (RGB565, changed in
  // place), the pattern tiled from the image's top-left corner. Without a
  // usable pattern (null, empty or not RGB565) there is nothing to erode
  // from, and the first step ends the dissolve.
  DissolveMask(RefPtr<Bitmap> image, Point position, const Bitmap* pattern, uint32_t period);
  ~DissolveMask() override;

  // The screen, then the image's opaque pixels at `position`.
  void Draw(Surface& surface, Screen* screen) override;
  // One erosion step; false when nothing changed (the image is gone, or there
  // was never a pattern to start from).
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return true; }
  uint32_t Period() override { return period; }

  RefPtr<Bitmap> image;  // counted; the holes are made in it
  Point position;
  uint32_t period;

 private:
  bool hasPattern_ = false;
};

class CompletionTransition : public Transition {
 public:
  static constexpr uint32_t kPhaseZoom = 0;
  static constexpr uint32_t kPhaseMelt = 1;
  static constexpr uint32_t kPhaseHold = 2;
  static constexpr uint32_t kPhaseDissolve = 3;

  static constexpr int32_t kZoomDone = 0x10000;  // progress, 16.16
  static constexpr int32_t kFirstSpeed = 100;
  static constexpr int32_t kSpeedGrowth = 200;   // the zoom accelerates: 100 n^2 after n steps
  static constexpr uint32_t kHoldMs = 1000;
  static constexpr uint32_t kPeriodMs = 70;

  // `next` is the coming screen (the overview), `picture` the board's shaded
  // picture, `clean` the unshaded picture scaled to the screen, `cells` the
  // dissolve pattern (null: none), `origin` where the board's picture lay on
  // the game's screen and `view` the game's render size. Every reference is
  // taken; the sizes of the screen come from the host.
  CompletionTransition(RefPtr<Screen> next, AppHost* host, RefPtr<Bitmap> picture,
                       RefPtr<Bitmap> clean, RefPtr<Bitmap> cells, Point origin, Size view);
  ~CompletionTransition() override;

  void Draw(Surface& surface, Screen* screen) override;
  bool Step(uint32_t elapsed_ms) override;
  // Input reaches the new screen only while it dissolves into view.
  bool PassInput() override { return dissolve != nullptr; }
  uint32_t Period() override { return kPeriodMs; }

  // The part of the picture shown at that progress (16.16, at most done).
  Rect SourceRect(int32_t at_progress) const;
  // One melt step; true when every column reached the bottom in it.
  bool MeltStep();

  AppHost* host;          // plain: the application outlives its transitions
  Rect zoomTo;            // picture pixels filling the screen at the end of the zoom
  Rect zoomFrom;          // picture pixels the game showed
  Size imageSize;         // of the clean picture
  Point imagePos;         // where the clean picture lies, centred on the screen
  int32_t progress = 0;   // 16.16; 0x10000 is the whole zoom
  int32_t speed = kFirstSpeed;
  RefPtr<Bitmap> picture;     // counted: the board's picture, then the image being melted
  RefPtr<Bitmap> cleanImage;  // counted: the unshaded picture, then the image that dissolves
  RefPtr<Bitmap> cells;       // counted: the dissolve pattern, or null
  ColorRef fillColour = 0;    // around the picture while it is smaller than the screen
  uint32_t holdStart = 0;
  std::vector<int32_t> columns;  // per column of the melt: the next row to copy
  uint32_t phase = kPhaseZoom;
  RefPtr<DissolveMask> dissolve;  // counted; exists in phase 3
  RefPtr<Screen> nextScreen;      // counted: the coming screen, or null

 private:
  Size RenderSize(const Surface* surface) const;
  void EndZoom();
  void StartDissolve();
};

}  // namespace qel
