// What every screen and every animated change between screens offers the
// application object and the game controller.
//
// Who calls what, and when:
// - Input: each pen or key event first asks the overlay's PassInput; only
//   with no overlay, or when it answers true, does the current screen get it.
//   Pen points are in render-surface pixels (halved while the half-size
//   surface is current).
// - Drawing: at a frame with a dirty area, a set overlay draws the whole frame
//   (Transition::Draw, with the current screen); otherwise the render surface
//   is clipped to the dirty area and Screen::Draw paints it. The frame is not
//   cleared before either call.
// - SetViewSize: when the screen is made current and whenever the render
//   surface changes while it is current.
// - Switching: the old screen gets Activate(false); for an animated switch its
//   MakeExitTransition gives the overlay, which the controller steps on a
//   timer of its Period (stepping by the period, not the measured time);
//   then the new screen is set and gets Activate(true).
// - OnSuspend: the application object passes its suspend and resume
//   callbacks on to the current screen.
// - PrepareStep / PrepareFinish: transitions that let the coming screen build
//   its images in parts call them while they run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"

namespace qel {

class Surface;
class Transition;

class Screen : public RefObject {
 public:
  ~Screen() override = default;

  // Pen points in render-surface pixels; results are ignored.
  virtual void OnPenDown(int32_t x, int32_t y) {}
  virtual void OnPenMove(int32_t x, int32_t y) {}
  virtual void OnPenUp(int32_t x, int32_t y) {}
  // Comes right after the OnPenDown of the same tap.
  virtual void OnDoubleTap(int32_t x, int32_t y) {}
  // Virtual-key codes.
  virtual void OnKeyDown(int32_t key) {}
  virtual void OnKeyUp(int32_t key) {}
  // Paints the whole area the surface's clip allows.
  virtual void Draw(Surface& surface) = 0;
  virtual void SetViewSize(Size size) {}
  // True when the screen becomes current, false when it stops being current.
  virtual void Activate(bool active) {}
  // While the screen is current: true when the program is suspended (another
  // window took the focus and the program was minimised), false when it is
  // active again, which also follows a deactivation that did not suspend it.
  virtual void OnSuspend(bool suspended) {}
  // Appends the screen's state record; the result is ignored. A screen
  // without state appends nothing and answers true.
  virtual bool SaveState(std::vector<uint8_t>& state) { return true; }
  // Reads the record at `cursor`, moving it past what was read. True when the
  // record was read; a screen without state reads nothing and answers true.
  virtual bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) { return true; }
  virtual void PrepareStep() {}
  virtual void PrepareFinish() {}
  // The animation towards `next` into `out`; leaving it null means a cut.
  // The screen captures its own image here when the animation needs it.
  virtual void MakeExitTransition(RefPtr<Transition>& out, Screen* next) {}
};

class Transition : public RefObject {
 public:
  // The period most long transitions step at.
  static constexpr uint32_t kSharedPeriodMs = 70;

  ~Transition() override = default;

  // Draws the whole frame, the screen included; `screen` may be null.
  virtual void Draw(Surface& surface, Screen* screen) = 0;
  // Advances by `elapsed_ms`; true while the transition runs, false when it
  // has ended (the controller then removes it).
  virtual bool Step(uint32_t elapsed_ms) = 0;
  // True: input goes on to the current screen; false: it is dropped. Most
  // transitions drop it; those that let it through answer true.
  virtual bool PassInput() { return false; }
  // The period of the timer that steps the transition, in ms.
  virtual uint32_t Period() { return kSharedPeriodMs; }
};

}  // namespace qel
