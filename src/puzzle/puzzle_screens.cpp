/*
 * Builds each menu screen in two steps: the constructor stores what the screen works with, then
 * Init prepares it and may fail. A screen whose Init fails is dropped and the caller gets null, so
 * a screen that is returned has been initialised. The makers keep nothing between calls, and a
 * return state is moved on into the screen it is meant for. The difficulty maker differs, since it
 * first looks for the choices and may answer through its output argument without a screen.
 */
#include "puzzle/puzzle_screens.h"

#include <utility>

#include "game/game_state.h"
#include "game/pack.h"
#include "screens/custom_picture_screen.h"
#include "screens/difficulty_screen.h"
#include "screens/help_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/options_screen.h"
#include "screens/select_image_screen.h"
#include "screens/select_pack_screen.h"

namespace qel {

// Returning `menu` converts the pointer to the base screen type. On failure the local reference is
// the one this function holds, and it is released on return.
RefPtr<Screen> PuzzleScreens::MakeMainMenu(AppHost* host, GameControllerBase* controller) {
  RefPtr<MainMenuScreen> menu = MakeRef<MainMenuScreen>(host, controller);
  if (!menu->Init()) return nullptr;
  return menu;
}

RefPtr<Screen> PuzzleScreens::MakeSelectPack(AppHost* host, GameControllerBase* controller,
                                             std::vector<RefPtr<Pack>>& packs,
                                             const std::u16string& item,
                                             RefPtr<GameState> return_state) {
  // The pack list is passed on as the caller's own vector, while the return state goes in with
  // Init.
  RefPtr<SelectPackScreen> carousel = MakeRef<SelectPackScreen>(host, controller, packs, item);
  if (!carousel->Init(std::move(return_state))) return nullptr;
  return carousel;
}

RefPtr<Screen> PuzzleScreens::MakeSelectImage(AppHost* host, GameControllerBase* controller,
                                              GameState& state, RefPtr<Pack> pack,
                                              uint32_t scroll, uint32_t picture_index,
                                              RefPtr<GameState> return_state) {
  // The game state is handed over as a plain pointer to the caller's object, so no reference is
  // passed that could keep it alive.
  RefPtr<SelectImageScreen> grid =
      MakeRef<SelectImageScreen>(host, controller, &state, std::move(pack), scroll, picture_index);
  if (!grid->Init(std::move(return_state))) return nullptr;
  return grid;
}

RefPtr<Screen> PuzzleScreens::MakeOptions(AppHost* host, GameControllerBase* controller,
                                          GameState& state, RefPtr<GameState> return_state) {
  // Here the return state goes into the constructor, so Init takes no arguments. It is moved, and
  // the parameter must not be used afterwards.
  RefPtr<OptionsScreen> options =
      MakeRef<OptionsScreen>(host, controller, state, std::move(return_state));
  if (!options->Init()) return nullptr;
  return options;
}

RefPtr<Screen> PuzzleScreens::MakeHelp(AppHost* host, GameControllerBase* controller,
                                       RefPtr<GameState> return_state, const char16_t* topic) {
  RefPtr<HelpScreen> help = MakeRef<HelpScreen>(host, controller, std::move(return_state));
  if (!help->Init(0, topic)) return nullptr;
  return help;
}

RefPtr<Screen> PuzzleScreens::MakeFollowUpHelp(AppHost* host, GameControllerBase* controller,
                                               int32_t request, const std::u16string& text,
                                               int32_t number) {
  // A follow-up help screen gets no return state. It is opened with 1 and its own fixed topic,
  // where MakeHelp passes 0 and the caller's topic.
  RefPtr<HelpScreen> help = MakeRef<HelpScreen>(host, controller, nullptr);
  if (!help->Init(1, HelpScreen::kFollowUpTopic)) return nullptr;
  // The request is set after Init has succeeded, so a failed screen is never given one.
  help->SetRequest(request, text, number);
  return help;
}

// The state and the remembered path stay unnamed because this screen needs neither.
RefPtr<Screen> PuzzleScreens::MakeCustomPicture(AppHost* host, GameControllerBase* controller,
                                                GameState&, const std::u16string&,
                                                RefPtr<GameState> return_state,
                                                const char16_t* path, bool browse) {
  // The screen asks the controller for the remembered picture itself.
  RefPtr<CustomImageScreen> custom = MakeRef<CustomImageScreen>(host, controller);
  if (!custom->Init(std::move(return_state), path, browse)) return nullptr;
  return custom;
}

// Null has three meanings here, told apart by `choice`: exactly one choice was found and is filled
// in, the result lies below kSeveralChoices, or there are several choices but the screen's Init
// failed.
RefPtr<Screen> PuzzleScreens::MakeDifficulty(AppHost* host, GameControllerBase* controller,
                                             RefPtr<GameState> return_state,
                                             const std::u16string& picture_path,
                                             Size picture_size, DifficultyChoice& choice) {
  // Resetting first keeps a pack or mask path from an earlier call out of this answer.
  choice = DifficultyChoice{};
  RefPtr<DifficultyScreen> difficulty =
      MakeRef<DifficultyScreen>(host, controller, std::move(return_state));
  // The search runs before Init, so the screen is not set up when the player has nothing to
  // choose.
  choice.result = difficulty->FindChoices(picture_path, picture_size);
  if (choice.result == DifficultyScreen::kOneChoice) {
    // With a single choice its pack and mask are copied out, because the screen that holds them is
    // released on return.
    choice.packId = difficulty->choices[0].packId;
    choice.maskPath = difficulty->choices[0].maskPath;
    return nullptr;
  }
  if (choice.result < DifficultyScreen::kSeveralChoices) return nullptr;
  if (!difficulty->Init()) return nullptr;
  return difficulty;
}

}  // namespace qel
