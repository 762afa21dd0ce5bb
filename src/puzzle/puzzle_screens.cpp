#include "puzzle/puzzle_screens.h"

#include <utility>

#include "game/game_state.h"
#include "game/pack.h"
#include "screens/main_menu_screen.h"
#include "screens/select_image_screen.h"
#include "screens/select_pack_screen.h"

namespace qel {

RefPtr<Screen> PuzzleScreens::MakeMainMenu(AppHost* host, GameControllerBase* controller) {
  RefPtr<MainMenuScreen> menu = MakeRef<MainMenuScreen>(host, controller);
  if (!menu->Init()) return nullptr;
  return menu;
}

RefPtr<Screen> PuzzleScreens::MakeSelectPack(AppHost* host, GameControllerBase* controller,
                                             std::vector<RefPtr<Pack>>& packs,
                                             const std::u16string& item,
                                             RefPtr<GameState> return_state) {
  RefPtr<SelectPackScreen> carousel = MakeRef<SelectPackScreen>(host, controller, packs, item);
  if (!carousel->Init(std::move(return_state))) return nullptr;
  return carousel;
}

RefPtr<Screen> PuzzleScreens::MakeSelectImage(AppHost* host, GameControllerBase* controller,
                                              GameState& state, RefPtr<Pack> pack,
                                              uint32_t scroll, uint32_t picture_index,
                                              RefPtr<GameState> return_state) {
  RefPtr<SelectImageScreen> grid =
      MakeRef<SelectImageScreen>(host, controller, &state, std::move(pack), scroll, picture_index);
  if (!grid->Init(std::move(return_state))) return nullptr;
  return grid;
}

}  // namespace qel
