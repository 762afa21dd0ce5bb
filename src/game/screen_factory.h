// The one place where the controller's screens are made. The controller
// decides when a screen is shown, with which id and transition; the factory
// builds the screen with its arguments and runs its initialiser. A screen
// comes back only when it was built and initialised; null means the display
// stays as it was (the operation that asked answers false).
//
// The base builds the screens that live beside the controller (the intro,
// the message screen, the picture overview, the pack summary) and answers
// null for every other one; the program derives from it and adds the menu
// screens and the game's own, and tests derive fakes from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "storage/picture_result.h"
#include "storage/stream.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;
class GameState;
class Pack;
struct PackSummary;

// What the game's two screens are made from.
struct GameRequest {
  RefPtr<Bitmap> picture;        // counted: the picture at full size, cut by the mask
  uint32_t colourA = 0;          // the preview's colours (COLORREF)
  uint32_t colourB = 0;
  RefPtr<Bitmap> screenPicture;  // counted: the picture fitted to the preview, or null
  RefPtr<Stream> mask;           // counted: the piece-mask file, read from its start
  // A custom picture records where it came from, so a saved game can be
  // started again from it.
  bool custom = false;
  std::u16string picturePath;
  std::u16string packId;
  std::u16string maskPath;
};

// The screens of a game in progress.
struct KeptGame {
  RefPtr<Screen> preview;  // counted: the picture preview
  RefPtr<Screen> game;     // counted: the game screen, made with the preview's fill colour
};

// What the difficulty screen found for a custom picture.
struct DifficultyChoice {
  static constexpr int32_t kNoScreen = -1;
  static constexpr int32_t kSingleChoice = 4;
  // 0 picture not found, 1 too small, 2 bad aspect, 3 no mask, 4 exactly
  // one choice, more: several; kNoScreen when there is no difficulty screen.
  int32_t result = kNoScreen;
  std::u16string packId;    // the one choice
  std::u16string maskPath;
};

class ScreenFactory {
 public:
  ScreenFactory() = default;
  ScreenFactory(const ScreenFactory&) = delete;
  ScreenFactory& operator=(const ScreenFactory&) = delete;
  virtual ~ScreenFactory() = default;

  // Every screen gets the host and the controller it runs with (plain: both
  // outlive it).

  // The intro over the window's last content (never fails).
  virtual RefPtr<Screen> MakeIntro(AppHost* host, GameControllerBase* controller,
                                   RefPtr<Bitmap> picture);
  virtual RefPtr<Screen> MakeMainMenu(AppHost* host, GameControllerBase* controller);
  // `caption` may be null; either action may be null.
  virtual RefPtr<Screen> MakeMessage(AppHost* host, GameControllerBase* controller,
                                     const char16_t* caption, const std::u16string& text,
                                     RefPtr<Action> first, RefPtr<Action> second, bool yes_no);
  // `item` is never empty here: the controller puts the remembered item in.
  virtual RefPtr<Screen> MakeSelectPack(AppHost* host, GameControllerBase* controller,
                                        std::vector<RefPtr<Pack>>& packs,
                                        const std::u16string& item,
                                        RefPtr<GameState> return_state);
  virtual RefPtr<Screen> MakeSelectImage(AppHost* host, GameControllerBase* controller,
                                         GameState& state, RefPtr<Pack> pack, uint32_t scroll,
                                         uint32_t picture_index, RefPtr<GameState> return_state);
  // The in-game menu over the covered screen; built but not initialised
  // comes back null too (the controller answers true either way).
  virtual RefPtr<Screen> MakeGameMenu(AppHost* host, GameControllerBase* controller,
                                      RefPtr<Screen> covered, RefPtr<Bitmap> picture);
  virtual RefPtr<Screen> MakeOptions(AppHost* host, GameControllerBase* controller,
                                     GameState& state, RefPtr<GameState> return_state);
  // The help in mode 0 on a topic (null: the first).
  virtual RefPtr<Screen> MakeHelp(AppHost* host, GameControllerBase* controller,
                                  RefPtr<GameState> return_state, const char16_t* topic);
  // The help in mode 1 on topic "20", holding the request it carries out
  // when it is left.
  virtual RefPtr<Screen> MakeFollowUpHelp(AppHost* host, GameControllerBase* controller,
                                          int32_t request, const std::u16string& text,
                                          int32_t number);
  // `path` may be null; `remembered` is the last custom picture.
  virtual RefPtr<Screen> MakeCustomPicture(AppHost* host, GameControllerBase* controller,
                                           GameState& state, const std::u16string& remembered,
                                           RefPtr<GameState> return_state, const char16_t* path,
                                           bool browse);
  // Builds the difficulty screen and lets it look for choices for the
  // picture (size (0, 0): it measures the picture). With several choices the
  // screen is initialised and comes back (null when that fails); otherwise
  // `choice` tells what was found and nothing comes back.
  virtual RefPtr<Screen> MakeDifficulty(AppHost* host, GameControllerBase* controller,
                                        RefPtr<GameState> return_state,
                                        const std::u16string& picture_path, Size picture_size,
                                        DifficultyChoice& choice);
  virtual RefPtr<Screen> MakeOverview(AppHost* host, GameControllerBase* controller,
                                      const PictureResult& result,
                                      const std::u16string& overview_text, RefPtr<Bitmap> picture);
  // The pack-completed screen, empty: a restore loads its saved state.
  virtual RefPtr<Screen> MakeCongratulation(AppHost* host, GameControllerBase* controller);
  // The pack-completed screen showing the summary.
  virtual RefPtr<Screen> MakePackSummary(AppHost* host, GameControllerBase* controller,
                                         const PackSummary& summary);
  // The picture preview and the game screen of a new game, both built and
  // initialised; false with `out` empty when either fails.
  virtual bool MakeGame(AppHost* host, GameControllerBase* controller, const GameRequest& request,
                        KeptGame& out);
};

}  // namespace qel
