// The help: one topic of the help file at a time, its title in the title bar
// and its text in a text area that scrolls (dragged, flicked into a glide, or
// a line at a time with Up and Down) under frame pieces cut from the
// background. The arrows, horizontal swipes and Left and Right step to the
// neighbouring topic with a slide; the left soft key "About" jumps to the
// last topic; the right soft key leaves.
//
// Two modes: 0, the help opened from a menu, goes back where it came from
// (the game's preview, the return state, else the main menu); 1, the help
// shown once after the first finished picture, carries out its continuation
// request (the next picture) when it is left.
//
// Saved state (little-endian): u32 index of the current topic, u32 mode,
// u32 request flag, string request text, u32 request value; with a return
// state the u32 0x00010005 and its record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "screens/help_text.h"
#include "ui/animated_values.h"
#include "ui/button.h"
#include "ui/gesture_tracker.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;
class GameState;

// A sprite cut from the background with the mask it is drawn through: drawn
// back at its place it restores the background over whatever lies there.
struct FramePiece {
  RefPtr<Bitmap> sprite;  // counted, RGB565
  RefPtr<Bitmap> mask;    // counted, 8-bit
};

class HelpScreen : public Screen, public GestureListener {
 public:
  enum ButtonIndex : int32_t { kAbout = 0, kBack = 1, kNext = 2, kPrevious = 3 };
  enum PieceIndex : int32_t { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
  static constexpr int32_t kNone = -1;

  static constexpr ColorRef kCaptionColour1 = 0x99E6FF;
  static constexpr ColorRef kCaptionColour2 = 0x82C8F0;
  static constexpr uint32_t kScrollPeriodMs = 30;
  static constexpr int32_t kDeceleration = 3000;
  static constexpr int32_t kSpring = 4000;
  static constexpr int32_t kSwipeThreshold = 30;
  // The help picture fades out over the next screen.
  static constexpr uint32_t kExitPeriodMs = 30;
  static constexpr uint32_t kExitRate = 200;
  // The topic shown once after the first finished picture.
  static constexpr char16_t kFollowUpTopic[] = u"20";

  // Reads the layout rectangles and margins; `return_state` may be null.
  HelpScreen(AppHost* host, GameControllerBase* controller, RefPtr<GameState> return_state);
  ~HelpScreen() override;

  // Mode 0 or 1, on the topic of that id (null, empty or unknown: the first).
  // False when the help cannot be shown: no help file, no topic, no background.
  bool Init(int32_t mode, const char16_t* topic);
  // The continuation request of mode 1 (flag non-zero: the next picture).
  void SetRequest(int32_t flag, const std::u16string& text, int32_t value);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  // False stops a glide where it is.
  void Activate(bool active) override;
  bool SaveState(std::vector<uint8_t>& state) override;
  // Never fails: what cannot be read (a mode other than 0 or 1 included)
  // keeps its value.
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- GestureListener ----
  bool OnPress(Point point) override;
  void OnTap(Point point) override;
  void OnDragStart(Point press) override {}
  void OnDrag(Point point, Point delta) override;
  void OnFling(Point point, Point velocity) override;

  // ---- Own operations ----
  bool LoadHelpText();
  void LoadBackground();
  void MakeButtons();
  // The four frame pieces, cut from the current background.
  void MakeFramePieces();
  // Text, title, the top and bottom frame pieces and the buttons.
  void DrawContent(Surface& surface);
  int32_t HitTestButton(Point point) const;
  int32_t CurrentTopicIndex() const;
  void SwitchTopic(int32_t index, bool forward);
  void NextTopic();
  void PreviousTopic();
  void StartScrollTimer();
  static void OnScrollTimer(void* screen);
  void Leave();

  // One line of the key grid down or up (counted from the top margin).
  void LineDown();
  void LineUp();
  int32_t TextHeight() const { return textRect.bottom - textRect.top; }
  int32_t TextWidth() const { return textRect.right - textRect.left; }

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  RefPtr<Bitmap> background;       // counted: "Menu/help.jpg" with the soft-key captions
  Rect textRect;
  int32_t topMargin;
  int32_t bottomMargin;
  Rect titleRect;
  std::array<FramePiece, 4> pieces;  // top, bottom, left, right
  std::array<Point, 4> piecePositions;
  int32_t lineHeight = 1;            // never 0: the line keys divide by it
  std::array<Button, 4> buttons;     // About, Back or Close, next, previous
  int32_t pressedButton = kNone;
  HelpTopicList topics;              // counted, in file order
  RefPtr<HelpTopic> currentTopic;    // counted
  RefPtr<GameState> returnState;     // counted, or null
  GestureTracker tracker;
  Mover* activeMover = nullptr;      // &kinetic while the text glides, else null
  KineticScroll kinetic;
  RefPtr<Timer> scrollTimer;         // counted; null while nothing glides
  int32_t mode = 0;
  int32_t requestFlag = 0;
  std::u16string requestText;
  int32_t requestValue = 0;
};

// The help's change of topic: the old text slides out to one side while the
// new one comes in from the other, eased, under the frame pieces. Input is
// dropped meanwhile.
class SlideTransition : public Transition {
 public:
  static constexpr uint32_t kPeriodMs = 40;
  // The render width is crossed in 65536 / 200 ms, about a third of a second.
  static constexpr int64_t kSpeed = 200;

  SlideTransition(RefPtr<HelpScreen> screen, RefPtr<HelpTopic> old_topic,
                  RefPtr<HelpTopic> new_topic, bool forward);
  ~SlideTransition() override;

  void Draw(Surface& surface, Screen* current) override;
  bool Step(uint32_t elapsed_ms) override;
  bool PassInput() override { return false; }
  uint32_t Period() override { return kPeriodMs; }

  // The eased offset in pixels for the distance slid so far.
  int32_t Offset() const;

  RefPtr<HelpScreen> screen;    // counted
  RefPtr<HelpTopic> oldTopic;   // counted
  RefPtr<HelpTopic> newTopic;   // counted
  int32_t progress = 0;         // pixels slid, 16.16
  uint32_t lastTick = 0;        // 0 until the first step
  bool forward;

 private:
  int32_t Width() const;
};

}  // namespace qel
