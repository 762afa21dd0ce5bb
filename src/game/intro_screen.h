// The intro: the last thing start-up shows. One of up to five intro pictures
// (layout strings "intro1" to "intro5"), taken in turn across runs, fades in
// over a copy of what the window showed before the game's first frame, stays
// for 1700 ms and fades to black. When it has faded out, or as soon as the
// player lifts the stylus or releases a key, it hands over to the controller's
// RestoreState, which rebuilds the screen the player left or shows the main
// menu; that screen then comes out of black.
#pragma once

#include <cstdint>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;

class IntroScreen : public Screen {
 public:
  static constexpr uint32_t kFadeInTickMs = 30;
  static constexpr uint32_t kHoldMs = 1700;
  static constexpr uint32_t kFadeOutTickMs = 25;
  // The next screen comes out of black: 40 ms steps at 300/256 levels a ms.
  static constexpr uint32_t kExitPeriodMs = 40;
  static constexpr uint32_t kExitRate = 300;

  // Takes a copy of the window's content as the fade-in's background: at
  // the render size, stretched when only its size differs, none when its
  // aspect ratio does.
  IntroScreen(AppHost* host, GameControllerBase* controller, RefPtr<Bitmap> picture);
  ~IntroScreen() override;

  // Stops the timer and hands over to RestoreState.
  void Leave();

  void OnPenUp(int32_t x, int32_t y) override { Leave(); }
  void OnKeyUp(int32_t key) override { Leave(); }
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  // Starts the fade-in over the snapshot, or without one the hold.
  void Activate(bool active) override;
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // The timer callback; the argument is the intro.
  static void Tick(void* intro);

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;                   // stored only
  RefPtr<Bitmap> picture;          // counted: the intro picture, RGB565
  RefPtr<Bitmap> snapshot;         // counted: the window as it was, at the render size, or null
  Rect pictureRect;                // 0, 0, the picture's size
  int32_t fadeIn = 0;              // 0..255: how far the picture shows over the snapshot
  uint8_t fadeOut = 255;           // 255..0: the picture's brightness while it goes dark
  RefPtr<Timer> timer;             // counted: the phase's timer, or null
  uint32_t lastTick = 0;           // tick count of the step before

 private:
  void Step();
};

}  // namespace qel
