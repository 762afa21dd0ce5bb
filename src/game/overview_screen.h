// The picture overview (screen id 6), shown after a picture was finished: in
// a scrolling view the result lines (a new-record notice, the time, the piece
// count), the picture's description and below them the finished picture,
// with soft fades at the top and bottom of the view. Its soft keys are Menu
// (the in-game menu over this screen) and Next for a pack picture, Close for
// a custom one.
//
// The text is rendered a few words at a time (PrepareStep) while the
// completion effect runs, and finished before the effect reveals the screen
// (PrepareFinish); a screen rebuilt from the saved state is finished by the
// controller at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "gfx/font_factory.h"
#include "storage/picture_result.h"
#include "ui/animated_values.h"
#include "ui/button.h"
#include "ui/gesture_tracker.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;

class OverviewScreen : public Screen, public GestureListener {
 public:
  static constexpr ColorRef kTextColour = 0xA6DCED;
  static constexpr uint32_t kTextFlags = 0x20020;  // one line per token, grey edges
  static constexpr ColorRef kButtonColour1 = 0x99E6FF;
  static constexpr ColorRef kButtonColour2 = 0x82C8F0;
  static constexpr int32_t kKeyUp = 38;
  static constexpr int32_t kKeyDown = 40;
  static constexpr int32_t kKeyLeftSoft = 112;   // VK_F1
  static constexpr int32_t kKeyRightSoft = 113;  // VK_F2
  static constexpr uint32_t kAnimationPeriodMs = 30;
  static constexpr int32_t kDeceleration = 2000;
  static constexpr int32_t kSpring = 4000;
  // The help topic shown once after the first finished pack picture, and the
  // request that makes the help go on with the next picture when it is left.
  static constexpr int32_t kContinueWithNextPicture = 1;
  // The picture fades out over the next screen in about a second.
  static constexpr uint32_t kExitPeriodMs = 30;
  static constexpr uint32_t kExitRate = 100;

  // Copies the result, takes the render size and the vertical margins of
  // the layout; the content starts at its top margin.
  OverviewScreen(AppHost* host, GameControllerBase* controller, const PictureResult& result);
  ~OverviewScreen() override;

  // Loads the images, starts the text box, makes the soft keys and fits the
  // picture (null: none) into the view. Always true: what cannot be loaded
  // is left out.
  bool Init(const std::u16string& overview_text, const RefPtr<Bitmap>& picture);

  // The result lines and the description (empty: none), through the translator.
  static std::u16string BuildText(const PictureResult& result, const std::u16string& overview_text);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  // The picture result, then the scroll position.
  bool SaveState(std::vector<uint8_t>& state) override;
  // Reads the scroll position (the controller has read the result and
  // rebuilt the screen); false when it is not there.
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  // One step of the text's rendering.
  void PrepareStep() override;
  // The rest of the text's rendering.
  void PrepareFinish() override;
  // A picture of the screen as it looks now fades out over the next screen.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- GestureListener ----
  // True on a soft key; elsewhere the pen drags the content at once.
  bool OnPress(Point point) override;
  void OnTap(Point point) override;
  void OnDragStart(Point press) override {}
  void OnDrag(Point point, Point delta) override;
  void OnFling(Point point, Point velocity) override;

  // Loads the soft keys' skins and draws their captions into the background.
  void MakeSoftKeys();
  // Text, margins and (with a picture) a line's gap and the picture.
  int32_t ContentHeight() const;
  // The content of the view, the fades and the soft keys.
  void DrawContent(Surface& surface);
  // The soft key under the point: Menu first, then Next; null for none.
  Button* ButtonAt(Point point);
  void OpenMenu();
  void Next();
  void StartAnimation();
  void AnimateStep();

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  PictureResult result;
  Size viewSize;                   // recorded only; the layout comes from the table
  RefPtr<Bitmap> background;       // counted; holds the soft keys' captions
  Rect view;                       // where the content scrolls
  int32_t scroll;                  // content y at the top of the view
  int32_t lineHeight = 0;
  int32_t minOffset;               // space above the text
  int32_t maxOffset;               // space below the content
  RefPtr<Bitmap> textImage;        // counted, 8-bit; null until the text is rendered
  RefPtr<Bitmap> picture;          // counted; the finished picture fitted to the view
  RefPtr<Bitmap> upStrip;          // counted; the background under the top fade
  RefPtr<Bitmap> upMask;           // counted, 8-bit
  RefPtr<Bitmap> downStrip;        // counted; the background under the bottom fade
  RefPtr<Bitmap> downMask;         // counted, 8-bit
  int32_t downY = 0;               // screen y of the bottom fade
  Button menuButton;
  Button nextButton;
  Button* pressedButton = nullptr;  // one of the two, or null
  GestureTracker tracker;
  Mover* activeMover = nullptr;     // &kinetic while a fling moves, else null
  KineticScroll kinetic;
  RefPtr<Timer> animationTimer;     // counted; exists while a fling moves
  RefPtr<TextBox> textBox;          // counted; the text being rendered, null once done

 private:
  static void AnimationCallback(void* screen);
  void LoadBackground();
  // The largest scroll position the pen reaches.
  int32_t MaxPenScroll() const;
  void ReleaseButton();
};

}  // namespace qel
