// A picture of the player's own. The screen opens the shell's picture
// chooser (in the folder of the last custom picture, else in the documents),
// loads the chosen picture fitted into its preview box and shows it on the
// custom-picture background under the caption "Preview", with Select (left)
// and Back (right). Select hands the picture to the controller, which checks
// it and finds the masks that suit it; Back returns to the pack carousel.
//
// Saved state (little-endian): u32 mode, string path; with a return state
// the u32 0x00010005 and its record. A screen saved while the preview was up
// shows the same picture again; one saved while the chooser was open opens
// it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/button.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;
class GameState;

class CustomImageScreen : public Screen {
 public:
  enum Mode : int32_t { kModeNew = 0, kModeBrowsing = 1, kModeShown = 2 };
  enum ButtonIndex : int32_t { kNone = -1, kSelectButton = 0, kBackButton = 1 };

  static constexpr ColorRef kCaptionColour1 = 0xC2F0FF;
  static constexpr ColorRef kCaptionColour2 = 0xBEEDFD;
  static constexpr uint32_t kCaptionFlags = 0x60020;  // large, grey edges, one line
  static constexpr ColorRef kButtonColour1 = 0x99E6FF;
  static constexpr ColorRef kButtonColour2 = 0x82C8F0;
  // What the chooser offers.
  static constexpr char16_t kPicturePatterns[] = u"*.jpg;*.jpeg;*.bmp;*.gif;*.png";

  CustomImageScreen(AppHost* host, GameControllerBase* controller);
  ~CustomImageScreen() override;

  // With a path: shows that picture (false when it cannot be read). Without
  // one but with `browse`: opens the chooser and answers whether a picture
  // is shown (false when the chooser was closed, or the picture could not be
  // read, which has already sent the player back to the carousel). Neither:
  // true, the screen waits for LoadState.
  bool Init(RefPtr<GameState> return_state, const char16_t* path, bool browse);
  bool Browse();
  // The chooser's answer: shows the picture, or goes Back.
  bool OnFileChosen(const std::u16string& path);
  bool LoadPicture(const std::u16string& path);
  void Select();
  void Back();

  // The folder the chooser starts in for the last custom picture's path:
  // the text before its last separator ('/' or '\'), the whole text when
  // there is none or only a leading one; the documents folder when empty.
  static std::u16string StartFolder(const std::u16string& last_path);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  bool SaveState(std::vector<uint8_t>& state) override;
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  // None: the next screen simply replaces this one.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override {}

  // The button under the point (Back first), or kNone; nothing without a background.
  int32_t HitTest(Point point) const;

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;                   // stored only
  int32_t mode = kModeNew;
  RefPtr<Bitmap> background;       // counted; null until a picture is shown
  RefPtr<Bitmap> preview;          // counted: the picture fitted into "sc_img_rect"
  std::u16string path;
  Button selectButton;
  Button backButton;
  int32_t pressedButton = kNone;
  RefPtr<GameState> returnState;   // counted, or null; handed on when leaving

 private:
  // The background with the caption and the buttons' normal look.
  bool MakeBackground();
  Button* ButtonAt(int32_t index);

  bool wentBack_ = false;  // Back already asked for the carousel
};

// The chooser around the suspended display: the callback gets the chosen
// path (a pointer to the std::u16string as its first argument) while the
// display is still closed, and its answer (non-zero: true) is the result.
// Nothing chosen: false, the callback is not called. No callback: false.
bool ChooseCustomPicture(AppHost* host, const std::u16string& start_folder,
                         RefPtr<Action> callback);

}  // namespace qel
