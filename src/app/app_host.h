// The host: everything the game controller, the screens and the transitions
// ask of the application object. Screens never draw on their own; they mark
// areas dirty here and the application object draws them at its next frame.
//
// Every operation runs on the program's one thread. The host outlives the
// controller and every screen, so they keep it as a plain pointer.
#pragma once

#include <cstdint>
#include <string>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"

namespace qel {

class GdiTextRenderer;
class Screen;
class Transition;

class AppHost {
 public:
  virtual ~AppHost() = default;

  // The window's text renderer; no reference is taken (the host keeps it).
  virtual GdiTextRenderer* GetTextRenderer() = 0;
  // Adds the rectangle (render-surface pixels) to the dirty area. The base
  // marks everything dirty.
  virtual void Invalidate(const Rect& rect) { InvalidateAll(); }
  // The whole render surface becomes dirty.
  virtual void InvalidateAll() = 0;
  // The area moves by `delta` (the game screen while it drags near an edge).
  // The base marks everything dirty; nothing cheaper is done with it.
  virtual void Scroll(Point delta, const Rect& area) { InvalidateAll(); }
  virtual void Redraw() = 0;
  // Makes `screen` current (null: none) and tells it the render size. Nothing
  // is activated or invalidated here: the controller does both.
  virtual void SetScreen(RefPtr<Screen> screen) = 0;
  // The running transition, drawn over everything; null removes it.
  virtual void SetOverlay(RefPtr<Transition> overlay) = 0;
  // A started window timer calling `callback(argument)` every `interval_ms`,
  // or null when the window refuses it. Releasing the last reference stops it.
  virtual RefPtr<Timer> CreateTimer(uint32_t interval_ms, TimerCallback callback,
                                    void* argument) = 0;
  // Ends the program after the current callback; the state is saved on the way.
  virtual void Quit() = 0;
  // Non-zero: draw at the display's full resolution. Zero: at half of it,
  // doubled at presentation, on displays at least 480 wide (elsewhere the
  // call changes nothing). The current screen gets the new view size.
  virtual void SelectRenderSurface(int32_t full) = 0;
  // Ends the program showing `text` in the "Application error" box.
  virtual void QuitWithMessage(const std::u16string& text) = 0;
  // A 30 ms buzz when the player's Vibration option is on; blocks meanwhile.
  virtual void Vibrate() = 0;
  // Around a blocking system dialog: the display closes at the first suspend
  // and reopens at the matching resume; no frame is drawn meanwhile. Nested
  // calls count. The base does nothing.
  virtual void SuspendDisplay() {}
  virtual void ResumeDisplay() {}
  // The size of the current render surface: what screens lay themselves out for.
  virtual Size GetRenderSize() = 0;
};

}  // namespace qel
