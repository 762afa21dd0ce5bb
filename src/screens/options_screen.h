// The options: two rows, "Blinking" (loose pieces blink as a hint) and
// "Vibration" (a buzz when pieces join), each a check box with its label,
// and OK and Cancel on the soft keys. The screen works on copies of the two
// values; OK writes them into the game state, Cancel drops them, and both go
// back: to the preview of the game in progress, else to the return state,
// else to the main menu.
//
// Saved state (little-endian u32s): blinking, vibration, the reserved option
// (3); with a return state the u32 0x00010005 and its record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/button.h"
#include "ui/option_widgets.h"
#include "ui/screen.h"
#include "ui/selection_list.h"

namespace qel {

class AppHost;
class GameControllerBase;
class GameState;

class OptionsScreen : public Screen, public SelectionList {
 public:
  enum ButtonIndex : int32_t { kBlinkingRow = 0, kVibrationRow = 1, kOk = 2, kCancel = 3 };
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kRowCount = 2;
  static constexpr uint32_t kReservedOption = 3;

  static constexpr ColorRef kLabelColour1 = 0xC2F0FF;
  static constexpr ColorRef kLabelColour2 = 0xBEEDFD;
  static constexpr uint32_t kCaptionFlags = 0x60020;  // large, grey edges, one line
  static constexpr ColorRef kButtonColour1 = 0x99E6FF;
  static constexpr ColorRef kButtonColour2 = 0x82C8F0;
  // The options picture fades out over the next screen.
  static constexpr uint32_t kExitPeriodMs = 30;
  static constexpr uint32_t kExitRate = 200;

  // The working copies come from `game_state`, which outlives the screen (it
  // is the controller's own); `return_state` may be null.
  OptionsScreen(AppHost* host, GameControllerBase* controller, GameState& game_state,
                RefPtr<GameState> return_state);
  ~OptionsScreen() override;

  // Paints the caption, the rows and the soft keys into the background and
  // focuses the first row. Always true once the background is there (a
  // missing skin only leaves its part out); false without the background.
  bool Init();
  // Goes back; the game state is not touched here.
  void Leave();

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  bool SaveState(std::vector<uint8_t>& state) override;
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- SelectionList: the two rows ----
  int32_t* ItemState(int32_t index) override;
  int32_t ItemCount() override { return kRowCount; }
  void OnItemSelected(int32_t index) override;

  // The first of the four buttons whose face holds the point, or kNone.
  int32_t HitTest(Point point) const;
  // Flip set: the row's value changes; either way its box is drawn anew.
  void ToggleRow(int32_t row, bool flip);
  // OK: the working copies become the options.
  void Accept();

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;                   // stored only
  RefPtr<Bitmap> background;       // counted: the caption, labels and boxes are painted in
  std::array<Button, 4> buttons;   // Blinking row, Vibration row, OK, Cancel
  int32_t pressedButton = kNone;
  uint32_t blinking;
  uint32_t vibration;
  uint32_t reservedOption = kReservedOption;
  std::unique_ptr<CheckRow> checkRow;  // draws into the background; made by Init
  GameState* gameState;                // plain: the controller's own state
  RefPtr<GameState> returnState;       // counted, or null

 private:
  uint32_t& RowValue(int32_t row) { return row == kBlinkingRow ? blinking : vibration; }
  Point RowPoint(int32_t row) const { return Point{buttons[row].x, buttons[row].y}; }
  void DrawRowBox(int32_t row);
};

}  // namespace qel
