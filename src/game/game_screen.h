// The screen the puzzle is played on. It owns the board and shows it over a
// washed-out copy of the picture; the stylus pans the view or drags groups,
// the view scrolls by itself while a group is held near an edge or an arrow
// key is held, and a quick second tap far from the first jumps the view to
// the picture's edge. A join lights its seams for a moment and buzzes; a few
// loose groups left on a large puzzle pulse. The play clock runs only while
// this screen is current.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "game/board.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "storage/stream.h"
#include "ui/button.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;

class GameScreen : public Screen {
 public:
  static constexpr uint32_t kTimerMs = 30;
  static constexpr uint32_t kDoubleTapMs = 300;
  static constexpr uint32_t kBlinkPhaseMs = 300;
  static constexpr uint32_t kHintRepaintMs = 50;
  static constexpr uint32_t kClockStopped = 0xFFFFFFFF;
  static constexpr uint32_t kFadePeriodMs = 40;
  static constexpr uint32_t kFadeRate = 256;
  // How the screen is being left.
  static constexpr uint32_t kExitCut = 0;
  static constexpr uint32_t kExitPreview = 1;
  static constexpr uint32_t kExitFinished = 2;
  static constexpr uint32_t kExitMenu = 3;

  // Pixels per tick of the automatic scroll, by ticks since it started.
  static int32_t ScrollStep(uint32_t ticks);

  GameScreen(AppHost* host, GameControllerBase* controller, ColorRef fill_colour);
  ~GameScreen() override;

  // Keeps the preview image, starts the board on the picture and the mask
  // file and scatters it, and loads the menu button. False when the board
  // cannot start.
  bool Init(RefPtr<Bitmap> picture, RefPtr<Bitmap> preview_image, RefPtr<Stream> masks);
  // A game on the player's own picture remembers where it came from.
  void SetCustomPicture(const std::u16string& picture_path, const std::u16string& pack_id,
                        const std::u16string& mask_path);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override;
  void Activate(bool active) override;
  // Time away from the program is no play: the clock pauses while it is
  // suspended and runs on when it is back.
  void OnSuspend(bool suspended) override;
  // Mode, the custom picture's origin, the board, the scroll and the play time.
  bool SaveState(std::vector<uint8_t>& state) override;
  // From the board on: the controller reads the mode and the strings itself.
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // The layout asks for half size, and the mask set allows it.
  bool UsesHalfSizeRendering() const;
  void ClampScroll(Point target);
  // 0, 20 or 50: how strongly the remaining loose groups pulse.
  int32_t HintStrength();
  void OpenGameMenu();
  void StartTimer();
  void StopTimer();
  void OnTimer();
  static void TimerCallback(void* argument);

  // The play time so far, the running period included.
  uint32_t PlayTime() const;

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  uint32_t mode = 0;               // 0 a pack picture, 1 a custom picture
  ColorRef fillColour;
  Board board;
  RefPtr<Bitmap> previewImage;  // counted: the picture fitted to the screen, unshaded
  Size renderSize;
  Size viewSize;
  Point centre;
  Button menuButton;
  uint8_t penDown = 0;
  Point lastPen;
  int32_t draggedGroup = -1;
  Point grabOffset{-1, -1};
  Point scroll;
  RefPtr<Timer> timer;  // counted; null while stopped
  Point scrollDir;
  uint32_t timerTicks = 0;
  int32_t lastGrabbed = -1;
  Point lastGrabOffset{-1, -1};
  Point tapPoint;
  uint32_t tapTime = 0;
  uint32_t elapsed = 0;
  uint32_t clockStart = kClockStopped;
  bool clockPaused = false;  // stopped by a suspension, to run on at the return
  uint32_t exitKind = kExitCut;
  uint32_t lastBlink = 0;
  RefPtr<Bitmap> snapshot;  // counted: the exit fades' image, lent to the preview too
  std::u16string customPicturePath;
  std::u16string customPackId;
  std::u16string customMaskPath;
  int32_t border = 0;
  int32_t wideScreen = 0;

 private:
  Point Origin() const { return Point{scroll.x + centre.x, scroll.y + centre.y}; }
  Rect GroupScreenRect(int32_t leader) const;
  void ComputeCentre(Size size);
  bool IsLooseLeader(int32_t index) const;
  // Adds the running period to `elapsed` and stops the clock.
  void StopClock(uint32_t now);
};

}  // namespace qel
