// The main menu, the game's home screen: its skin with five buttons, New
// Game, Options, Help, About and Exit, each drawn from three skins (normal,
// selected, pressed) with its caption stamped onto them and onto the skin
// behind. The keys move the focus and choose; the stylus chooses by pressing
// and lifting over the same button.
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

class MainMenuScreen : public Screen, public SelectionList {
 public:
  static constexpr int32_t kItemCount = 5;
  // The captions' pale cream (COLORREF) and style: one line, bold, grey edges.
  static constexpr ColorRef kCaptionColour1 = 0xC1EFFE;
  static constexpr ColorRef kCaptionColour2 = 0xB4E1F0;
  static constexpr uint32_t kCaptionFlags = 0x30020;
  // The menu's picture fades out over the next screen in about 0.7 s.
  static constexpr uint32_t kExitPeriodMs = 30;
  static constexpr uint32_t kExitRate = 100;

  MainMenuScreen(AppHost* host, GameControllerBase* controller);
  ~MainMenuScreen() override;

  // Loads the skins and stamps the captions; New Game takes the focus. False
  // when the background cannot be loaded (nothing else is loaded then).
  bool Init();

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  // Paints the buttons as they look now into the background, which then
  // fades out over the next screen.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- SelectionList ----
  int32_t* ItemState(int32_t index) override;
  int32_t ItemCount() override { return kItemCount; }
  void OnItemSelected(int32_t index) override;

  // The item under the point, or -1. The buttons are tried from the last to
  // the first, so where two overlap the later one wins; a button's area is
  // its position and the size of its first skin among normal, selected and
  // pressed.
  int32_t HitTest(Point point) const;

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;                   // stored only; the layout comes from the table
  RefPtr<Bitmap> background;       // counted; the captions are drawn into it
  std::array<Button, kItemCount> buttons;
};

}  // namespace qel
