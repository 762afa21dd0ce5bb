// The whole picture of the game in progress, fitted to the screen, with two
// soft keys: Menu (the in-game menu) and Resume (back to the puzzle). It is
// the first screen of every new game; any tap or key but Menu resumes. Its
// fitted picture is also the unshaded image the finish effect and the
// overview show.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/button.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;

class PreviewScreen : public Screen {
 public:
  static constexpr uint32_t kStringMenu = 105;
  static constexpr uint32_t kStringResume = 110;
  static constexpr ColorRef kBarColour1 = 0x99E6FF;
  static constexpr ColorRef kBarColour2 = 0x82C8F0;
  static constexpr int32_t kSoftkeyLevel = 54;
  static constexpr int32_t kSoftkeyPressedLevel = 44;
  static constexpr uint32_t kFadePeriodMs = 40;
  static constexpr uint32_t kFadeRate = 256;
  // Where the screen is being left for.
  static constexpr uint32_t kExitNone = 0;
  static constexpr uint32_t kExitGame = 1;
  static constexpr uint32_t kExitMenu = 2;

  // `picture` is the clean picture at full size: the fill colour comes from
  // it, and Init fits it to the screen.
  PreviewScreen(AppHost* host, RefPtr<Bitmap> picture, GameControllerBase* controller);
  ~PreviewScreen() override;

  // Fits the picture (or takes `screen_picture`, already fitted, as it is)
  // and makes the soft keys in the two colours. Always true.
  bool Init(ColorRef colour_a, ColorRef colour_b, RefPtr<Bitmap> screen_picture);
  void OpenGameMenu();

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnDoubleTap(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  void Activate(bool active) override;
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // The button under the point (Menu tried first), or null.
  Button* HitButton(Point point);

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  uint32_t active = 0;
  Size viewSize;
  RefPtr<Bitmap> picture;  // counted: fitted to the screen once Init ran
  ColorRef fillColour = 0;
  RefPtr<Bitmap> barImage;  // counted: the standard button bar, or null
  Button menuButton;
  Button resumeButton;
  Button* pressedButton = nullptr;  // points at one of the two, or null
  uint32_t exitTo = kExitNone;
  int32_t useButtonBar = 0;
  int32_t buttonBarHeight = 0;

 private:
  void ShowGame();
};

}  // namespace qel
