// The message screen: a short text with an optional caption and two bottom
// buttons, OK and Cancel or Yes and No, each running a command. The
// controller shows it for the player's problems with a custom picture.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/font_factory.h"
#include "ui/button.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;

class MessageScreen : public Screen {
 public:
  // The text and caption mix these two (COLORREF) ...
  static constexpr ColorRef kTextColour1 = 0xC2F0FF;
  static constexpr ColorRef kTextColour2 = 0xBEEDFD;
  // ... the button captions these.
  static constexpr ColorRef kButtonColour1 = 0x99E6FF;
  static constexpr ColorRef kButtonColour2 = 0x82C8F0;
  static constexpr uint32_t kCaptionFlags = 0x60020;  // TextLarge, TextGreyLevels, one line
  static constexpr int32_t kKeyLeftSoft = 112;        // VK_F1
  static constexpr int32_t kKeyRightSoft = 113;       // VK_F2

  // Reads the layout value "mess_center", the text's vertical centre.
  MessageScreen(AppHost* host, GameControllerBase* controller);
  ~MessageScreen() override;

  // Loads the background and builds the text, the buttons and the caption
  // (null: none). With two actions the left button runs the second one and
  // the right button the first; with one both run it; with none both lead to
  // the main menu. False, with nothing else done, when the background cannot
  // be loaded: the caller then does not show the screen.
  bool Init(const char16_t* caption, const std::u16string& text, RefPtr<Action> first_action,
            RefPtr<Action> second_action, bool yes_no);

  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  // Draws the content into the background and fades it out over the next screen.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // The button under the point, or null.
  Button* HitButton(Point point);
  void PressLeft();
  void PressRight();

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  RefPtr<Bitmap> background;       // counted; the caption is drawn into it
  MaskedImage text;                // the wrapped message
  Button leftButton;
  Button rightButton;
  Button* pressedButton = nullptr;  // the button held by the stylus: one of the two
  RefPtr<Action> firstAction;
  RefPtr<Action> secondAction;
  int32_t textCentreY;

 private:
  void MakeText(const std::u16string& message);
  void MakeButtons(bool yes_no);
  void DrawCaption(const char16_t* caption);
  // The text and the buttons in their current states.
  void DrawContent(Surface& surface);
  // Runs the action, or shows the main menu without one. The screen may be
  // replaced (and released) inside.
  void Run(const RefPtr<Action>& action);
};

}  // namespace qel
