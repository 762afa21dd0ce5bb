// The difficulty of a custom picture. A picture of the player's own has no
// piece masks, so it borrows them from the installed packs: every distinct
// mask file of every pack is a candidate, and those whose proportions match
// the picture's, that the picture is large enough for and that are not kept
// back are offered as up to three choices, the fewest pieces first (Easy),
// the count nearest the middle of the range (Medium), the most (Hard).
//
// FindChoices makes the choice; the controller warns about an unusable
// picture, starts the game at once for a single choice, and otherwise shows
// this screen: the choices as buttons, Back and Random on the soft keys.
//
// Saved state: the picture's path (string); with a return state the u32
// 0x00010005 and its record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/button.h"
#include "ui/screen.h"
#include "ui/selection_list.h"

namespace qel {

class AppHost;
class FileSystem;
class GameControllerBase;
class GameState;
class Pack;

// One offered mask: the pack it comes from and the file in that pack.
struct MaskChoice {
  std::u16string packId;
  std::u16string maskPath;
};

// A mask file under test while the choices are made.
struct MaskCandidate {
  std::u16string packId;
  std::u16string maskPath;
  RefPtr<FileSystem> archive;  // counted: the pack's archive
  int32_t width = 0;
  int32_t height = 0;
  uint32_t pieces = 0;
  bool smallPictures = false;  // flag bit 0: pictures down to 2/5 of the mask width do
  bool keptBack = false;       // flag bit 1: never offered
};

class DifficultyScreen : public Screen, public SelectionList {
 public:
  enum ButtonIndex : int32_t { kNone = -1, kBack = 0, kRandom = 1, kFirstChoice = 2 };
  static constexpr uint32_t kMaxChoices = 3;

  // What FindChoices found.
  enum Result : int32_t {
    kPictureNotFound = 0,
    kPictureTooSmall = 1,
    kBadAspect = 2,
    kNoMask = 3,
    kOneChoice = 4,
    kSeveralChoices = 5,
  };
  // The smallest side a picture may have.
  static constexpr int32_t kMinimumSide = 200;
  // How far the proportions may differ, in 1/1024 of the shorter side.
  static constexpr int64_t kAspectTolerance = 80;

  static constexpr ColorRef kCaptionColour1 = 0xC2F0FF;
  static constexpr ColorRef kCaptionColour2 = 0xBEEDFD;
  static constexpr uint32_t kCaptionFlags = 0x60020;  // large, grey edges, one line
  static constexpr ColorRef kButtonColour1 = 0x99E6FF;
  static constexpr ColorRef kButtonColour2 = 0x82C8F0;
  static constexpr uint32_t kChoiceTextFlags = 0x30020;  // bold, grey edges, one line
  static constexpr uint32_t kExitPeriodMs = 30;
  static constexpr uint32_t kExitRate = 200;

  // `return_state` may be null.
  DifficultyScreen(AppHost* host, GameControllerBase* controller, RefPtr<GameState> return_state);
  ~DifficultyScreen() override;

  // Measures the picture when `size` has a 0 side, then chooses among the
  // masks of the controller's packs. One of the results above.
  int32_t FindChoices(const std::u16string& picture_path, Size size);
  // The background with the caption, the choice buttons and the soft keys.
  // False without the background.
  bool Init();
  void StartChoice(uint32_t choice);
  void RandomChoice();
  void Back();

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

  // ---- SelectionList: the choices ----
  int32_t* ItemState(int32_t index) override;
  int32_t ItemCount() override { return static_cast<int32_t>(choiceCount); }
  void OnItemSelected(int32_t index) override;

  // The button under the point: the last choice first, Back last.
  int32_t HitTest(Point point) const;

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;                   // stored only
  RefPtr<Bitmap> background;       // counted: caption and the buttons' normal look painted in
  std::u16string path;
  std::array<Button, 2 + kMaxChoices> buttons;  // Back, Random, the choices
  int32_t pressedButton = kNone;
  uint32_t choiceCount = 0;
  std::array<MaskChoice, kMaxChoices> choices;
  RefPtr<GameState> returnState;   // counted, or null
};

// The proportion of a size as the long side over the short one in 1/1024
// (1024 is square; the orientation does not count); 0 for an empty side.
int64_t AspectOf(int64_t width, int64_t height);

}  // namespace qel
