/*
 * Builds screens for the controller and hands them back ready to show. Where a screen has an Init
 * that can fail, it runs here and a failure turns into null, the local reference releasing the
 * half-made screen. Several makers answer null whatever they are given, leaving those screens to a
 * derived factory. MakeGame differs in building two linked screens and handing over both or
 * neither, with the preview made first because the game screen takes its fill colour and fitted
 * picture.
 */
#include "game/screen_factory.h"

#include <utility>

#include "game/congratulation_screen.h"
#include "game/game_menu_screen.h"
#include "game/game_screen.h"
#include "game/intro_screen.h"
#include "game/overview_screen.h"
#include "game/pack_summary.h"
#include "game/preview_screen.h"
#include "ui/message_screen.h"

namespace qel {

RefPtr<Screen> ScreenFactory::MakeIntro(AppHost* host, GameControllerBase* controller,
                                        RefPtr<Bitmap> picture) {
  return MakeRef<IntroScreen>(host, controller, std::move(picture));
}

RefPtr<Screen> ScreenFactory::MakeMessage(AppHost* host, GameControllerBase* controller,
                                          const char16_t* caption, const std::u16string& text,
                                          RefPtr<Action> first, RefPtr<Action> second,
                                          bool yes_no) {
  RefPtr<MessageScreen> message = MakeRef<MessageScreen>(host, controller);
  // The actions are moved into the screen, so after a failed Init the caller cannot count on still
  // holding them through these arguments.
  if (!message->Init(caption, text, std::move(first), std::move(second), yes_no)) return nullptr;
  return message;
}

RefPtr<Screen> ScreenFactory::MakeOverview(AppHost* host, GameControllerBase* controller,
                                           const PictureResult& result,
                                           const std::u16string& overview_text,
                                           RefPtr<Bitmap> picture) {
  RefPtr<OverviewScreen> overview = MakeRef<OverviewScreen>(host, controller, result);
  if (!overview->Init(overview_text, picture)) return nullptr;
  return overview;
}

RefPtr<Screen> ScreenFactory::MakeCongratulation(AppHost* host, GameControllerBase* controller) {
  return MakeRef<CongratulationScreen>(host, controller);
}

RefPtr<Screen> ScreenFactory::MakePackSummary(AppHost* host, GameControllerBase* controller,
                                              const PackSummary& summary) {
  RefPtr<CongratulationScreen> completed = MakeRef<CongratulationScreen>(host, controller);
  // Fills the same screen type that MakeCongratulation returns empty. BuildSummary is not checked,
  // so this maker has no null result of its own.
  completed->BuildSummary(summary);
  return completed;
}

// The menu screens live above the game, and the rest of the game's own are
// added here as they come: the program's factory supplies what is missing.

RefPtr<Screen> ScreenFactory::MakeMainMenu(AppHost*, GameControllerBase*) { return nullptr; }

// The base leaves `packs` untouched and answers null, which callers must read as no screen to
// show.
RefPtr<Screen> ScreenFactory::MakeSelectPack(AppHost*, GameControllerBase*,
                                             std::vector<RefPtr<Pack>>&, const std::u16string&,
                                             RefPtr<GameState>) {
  return nullptr;
}

RefPtr<Screen> ScreenFactory::MakeSelectImage(AppHost*, GameControllerBase*, GameState&,
                                              RefPtr<Pack>, uint32_t, uint32_t,
                                              RefPtr<GameState>) {
  return nullptr;
}

RefPtr<Screen> ScreenFactory::MakeGameMenu(AppHost* host, GameControllerBase* controller,
                                           RefPtr<Screen> covered, RefPtr<Bitmap> picture) {
  auto menu = MakeRef<GameMenuScreen>(host, controller, std::move(covered));
  // By now the menu already holds its reference to the covered screen; when Init fails, dropping
  // the menu releases that reference too.
  if (!menu->Init(std::move(picture))) return nullptr;
  return menu;
}

RefPtr<Screen> ScreenFactory::MakeOptions(AppHost*, GameControllerBase*, GameState&,
                                          RefPtr<GameState>) {
  return nullptr;
}

RefPtr<Screen> ScreenFactory::MakeHelp(AppHost*, GameControllerBase*, RefPtr<GameState>,
                                       const char16_t*) {
  return nullptr;
}

RefPtr<Screen> ScreenFactory::MakeFollowUpHelp(AppHost*, GameControllerBase*, int32_t,
                                               const std::u16string&, int32_t) {
  return nullptr;
}

RefPtr<Screen> ScreenFactory::MakeCustomPicture(AppHost*, GameControllerBase*, GameState&,
                                                const std::u16string&, RefPtr<GameState>,
                                                const char16_t*, bool) {
  return nullptr;
}

RefPtr<Screen> ScreenFactory::MakeDifficulty(AppHost*, GameControllerBase*, RefPtr<GameState>,
                                             const std::u16string&, Size,
                                             DifficultyChoice& choice) {
  // Reset even though no screen is made, so a caller reusing the struct cannot read an earlier
  // answer. The result becomes kNoScreen (-1), distinct from 0, which means the picture was not
  // found, and both strings become empty.
  choice = DifficultyChoice{};
  return nullptr;
}

bool ScreenFactory::MakeGame(AppHost* host, GameControllerBase* controller,
                             const GameRequest& request, KeptGame& out) {
  // Cleared before anything can fail, so each false return leaves `out` empty. References it held
  // to an earlier game's screens are dropped here, before the new ones are built.
  out = KeptGame{};
  // The preview first: the board shades the picture in place when it is cut,
  // and the preview keeps the unshaded look.
  auto preview = MakeRef<PreviewScreen>(host, request.picture, controller);
  if (!preview->Init(request.colourA, request.colourB, request.screenPicture)) return false;
  // The fill colour was averaged in the preview's constructor from request.picture, so it follows
  // the full-size picture even when a ready-made screenPicture is shown.
  auto game = MakeRef<GameScreen>(host, controller, preview->fillColour);
  // The source paths are set before Init runs; for a picture that is not custom they are not
  // passed on at all.
  if (request.custom) game->SetCustomPicture(request.picturePath, request.packId, request.maskPath);
  // Takes two pictures: the full-size one to be cut, and the one the preview holds after its Init.
  // Running this before the preview's Init would pass the unfitted picture as the second.
  if (!game->Init(request.picture, preview->picture, request.mask)) return false;
  // Stored only once both screens are initialised, so a caller never sees a preview without its
  // game.
  out.preview = preview;
  out.game = game;
  return true;
}

}  // namespace qel
