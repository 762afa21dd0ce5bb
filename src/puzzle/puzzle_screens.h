// The Puzzle program's screens: the game's own, and above them the menu
// screens, which the game's library cannot reach itself.
#pragma once

#include "game/screen_factory.h"

namespace qel {

// The class has no fields, so one object can serve any number of calls. Callers reach it through
// ScreenFactory, and each maker returns a newly made screen or null, which they must check before
// showing it.
class PuzzleScreens : public ScreenFactory {
 public:
  RefPtr<Screen> MakeMainMenu(AppHost* host, GameControllerBase* controller) override;
  // `packs` is a reference to the caller's list, not a copy made for this call.
  RefPtr<Screen> MakeSelectPack(AppHost* host, GameControllerBase* controller,
                                std::vector<RefPtr<Pack>>& packs, const std::u16string& item,
                                RefPtr<GameState> return_state) override;
  RefPtr<Screen> MakeSelectImage(AppHost* host, GameControllerBase* controller, GameState& state,
                                 RefPtr<Pack> pack, uint32_t scroll, uint32_t picture_index,
                                 RefPtr<GameState> return_state) override;
  RefPtr<Screen> MakeOptions(AppHost* host, GameControllerBase* controller, GameState& state,
                             RefPtr<GameState> return_state) override;
  RefPtr<Screen> MakeHelp(AppHost* host, GameControllerBase* controller,
                          RefPtr<GameState> return_state, const char16_t* topic) override;
  RefPtr<Screen> MakeFollowUpHelp(AppHost* host, GameControllerBase* controller, int32_t request,
                                  const std::u16string& text, int32_t number) override;
  // `path` may be null: the screen then opens the file chooser if `browse` is set. With a path it
  // loads that picture and ignores `browse`.
  RefPtr<Screen> MakeCustomPicture(AppHost* host, GameControllerBase* controller,
                                   GameState& state, const std::u16string& remembered,
                                   RefPtr<GameState> return_state, const char16_t* path,
                                   bool browse) override;
  // Read `choice` even when the result is null, since a single possible difficulty is reported
  // there instead of being shown.
  RefPtr<Screen> MakeDifficulty(AppHost* host, GameControllerBase* controller,
                                RefPtr<GameState> return_state, const std::u16string& picture_path,
                                Size picture_size, DifficultyChoice& choice) override;
};

}  // namespace qel
