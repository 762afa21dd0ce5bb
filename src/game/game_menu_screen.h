// The menu that comes over a game or over the picture overview: its skin with
// the covered picture faintly in the frame, and Resume, New Game, Options,
// Help and Exit. It keeps the covered screen, saves that screen's state in
// its place, and brings the covered game back on Resume.
#pragma once

#include <array>
#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/button.h"
#include "ui/screen.h"
#include "ui/selection_list.h"

namespace qel {

class AppHost;
class GameControllerBase;

class GameMenuScreen : public Screen, public SelectionList {
 public:
  static constexpr int32_t kItemCount = 5;
  static constexpr int32_t kResume = 0;
  static constexpr int32_t kNewGame = 1;
  static constexpr int32_t kOptions = 2;
  static constexpr int32_t kHelp = 3;
  static constexpr int32_t kExit = 4;
  static constexpr ColorRef kCaptionColour1 = 0x99E6FF;
  static constexpr ColorRef kCaptionColour2 = 0x82C8F0;
  static constexpr uint32_t kCaptionFlags = 0x30020;
  static constexpr ColorRef kTintHigh = 0xAED6E4;
  static constexpr ColorRef kTintLow = 0x3F5E84;
  static constexpr int32_t kFrameAlpha = 60;
  static constexpr uint32_t kFadePeriodMs = 40;
  static constexpr uint32_t kFadeRate = 256;

  // The part of a picture that fills a frame of that size with the aspect
  // kept: the whole width or the whole height, centred on the other axis.
  static Rect CropToFrame(Size picture, Size frame);

  GameMenuScreen(AppHost* host, GameControllerBase* controller, RefPtr<Screen> covered);
  ~GameMenuScreen() override;

  // Draws the picture (may be null) into the frame and the buttons' normal
  // look into the background. Always true: a missing image is left out.
  bool Init(RefPtr<Bitmap> picture);
  // Back to the kept game screen itself, or to the covered overview.
  void Resume();
  // The item under the point (the last item tried first), or -1.
  int32_t ItemAt(Point point) const;

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  // The covered screen's state stands for the menu's.
  bool SaveState(std::vector<uint8_t>& state) override;
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- SelectionList ----
  int32_t* ItemState(int32_t index) override;
  int32_t ItemCount() override { return kItemCount; }
  void OnItemSelected(int32_t index) override;

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;
  RefPtr<Bitmap> background;  // counted: the skin with the frame and the normal buttons
  RefPtr<Screen> heldScreen;  // counted: the covered screen, or null
  std::array<Button, kItemCount> buttons;
  int32_t fadeOwnBackground = 1;
};

}  // namespace qel
