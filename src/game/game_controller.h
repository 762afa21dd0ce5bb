// The game's central object. The application object makes it once the
// display is open, starts it and deletes it when the program ends. It owns
// the file systems, the picture packs, the layout table, the game state, the
// font factory, the light map, the large scratch bitmap the picture loaders
// borrow, the current and previous screen with the running transition, and
// while a game is in progress its game screen and picture preview.
//
// Screens never see this class: they hold its base, GameControllerBase, and
// ask it for everything; every screen is made through the ScreenFactory.
//
// Screen ids (kept in the game state's screenId): 1 main menu and message
// screen, 2 pack carousel, 3 picture grid, 4 picture preview (and the
// in-game menu while a game is held), 5 game, 6 picture overview (and the
// in-game menu over a finished picture), 7 pack completed, 8 options, 9 help,
// 10 custom picture, 11 difficulty; a switch with 0 keeps the id (the intro).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "app/timer.h"
#include "base/ref_object.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "game/screen_factory.h"
#include "gfx/bitmap.h"
#include "gfx/font_factory.h"
#include "storage/archive_set.h"
#include "storage/stream.h"
#include "ui/screen.h"

namespace qel {

enum ScreenId : uint32_t {
  kScreenKeep = 0,
  kScreenMainMenu = 1,
  kScreenSelectPack = 2,
  kScreenSelectImage = 3,
  kScreenPreview = 4,
  kScreenGame = 5,
  kScreenOverview = 6,
  kScreenPackCompleted = 7,
  kScreenOptions = 8,
  kScreenHelp = 9,
  kScreenCustomPicture = 10,
  kScreenDifficulty = 11,
};

// The string ids of the start-up's failures and the controller's other
// messages.
inline constexpr uint32_t kTextNotEnoughMemory = 112;
inline constexpr uint32_t kTextCannotInitFileSystem = 113;
inline constexpr uint32_t kTextCannotLoadGameState = 114;
inline constexpr uint32_t kTextCannotRunIntro = 115;
inline constexpr uint32_t kTextCannotLoadFontFactory = 116;
inline constexpr uint32_t kTextCannotLoadLightMap = 117;
inline constexpr uint32_t kTextCannotCreateMainMenu = 118;
inline constexpr uint32_t kTextImageNotFound = 120;  // 121 too small, 122 bad aspect, 123 no mask
inline constexpr uint32_t kTextInvalidGamePack = 124;
inline constexpr uint32_t kTextWarning = 154;
inline constexpr uint32_t kTextCannotSave = 158;

// The picture loaders' scratch bitmap: room for the largest picture of a pack.
inline constexpr Size kScratchBitmapSize{1550, 1500};

class GameController : public GameControllerBase {
 public:
  // `screens` makes every screen (plain: the program keeps it past the
  // controller); null: the built-in screens only.
  explicit GameController(ScreenFactory* screens = nullptr);
  ~GameController() override;

  // The start-up, in its fixed order. False with the message to show in
  // `error` (which the application object presets to "Error"); whatever was
  // made before the failure stays until the destructor.
  bool Start(AppHost* host, std::u16string& error);

  // Where start-up finds the program folder and the resource archives: the
  // running program's own path unless set before Start (tests).
  void SetProgramPath(std::u16string path) { programPath_ = std::move(path); }

  // ---- GameControllerBase, in the order of its operations ----
  void RestoreState(GameState* state) override;
  void CaptureState(GameState& state) override;
  GameState& GetGameState() override { return gameState; }
  bool SaveStateFile() override;
  void SetCustomPicturePath(const std::u16string& path) override;
  std::u16string GetCustomPicturePath() override;
  void SetSelectedItem(const std::u16string& item) override;
  void LoadExtraPacks() override;
  bool ShowPreview() override;
  void ReturnToPreviousScreen() override;
  bool ShowHelp(const char16_t* topic, RefPtr<GameState> return_state) override;
  bool ShowHelpThenContinue(int32_t request, const std::u16string& text, int32_t number) override;
  bool ShowOptions(RefPtr<GameState> return_state) override;
  bool ShowGame() override;
  bool ShowMainMenu() override;
  bool ShowGameMenu(RefPtr<Bitmap> picture, RefPtr<Screen> covered) override;
  bool CloseGame() override;
  bool OnPictureFinished(const PictureResult& result, RefPtr<Bitmap> picture) override;
  bool ShowMessage(const char16_t* caption, const std::u16string& text, RefPtr<Action> first,
                   RefPtr<Action> second, bool yes_no) override;
  void NextPicture() override;
  void Quit() override;
  bool ShowSelectPack(const char16_t* item, RefPtr<GameState> return_state) override;
  bool ShowSelectImage(const std::u16string& pack_id, uint32_t scroll, uint32_t selected_index,
                       RefPtr<GameState> return_state) override;
  bool BrowseCustomPicture(RefPtr<GameState> return_state) override;
  bool BeginCustomGame(const std::u16string& picture_path, Size picture_size,
                       RefPtr<GameState> return_state) override;
  bool StartPackPicture(const std::u16string& pack_id, uint32_t picture_index,
                        RefPtr<Bitmap> picture, RefPtr<Bitmap> screen_picture) override;
  bool StartCustomGame(const std::u16string& pack_id, const std::u16string& mask_path,
                       const std::u16string& picture_path) override;
  bool ShowCustomPictureScreen(const char16_t* path, RefPtr<GameState> return_state,
                               bool browse) override;
  void SetTransition(RefPtr<Transition> transition) override;
  RefPtr<PreviewScreen> GetPreviewScreen() override;
  RefPtr<GameScreen> GetGameScreen() override;
  RefPtr<Bitmap> LoadCellsImage() override;
  RefPtr<Bitmap> GetScratchBitmap() override { return scratchBitmap; }
  bool HasGame() override { return keptGameScreen != nullptr; }
  std::vector<RefPtr<Pack>>& GetPackList() override { return packs; }
  RefPtr<FileSystem> GetNativeFileSystem() override { return nativeFileSystem; }
  RefPtr<FileSystem> GetProgramFileSystem() override { return programFileSystem; }
  RefPtr<FileSystem> GetResourceFileSystem() override { return resourceFileSystem; }
  FontFactory* GetFontFactory() override { return fontFactory.get(); }
  void ClearPreviousScreen() override { previousScreen = nullptr; }

  // ---- The controller's own operations ----

  // Every change of screen: deactivates the old one, records the id (0
  // keeps it), keeps the old screen as the previous one, installs its exit
  // transition towards the new one (with_transition), hands the new one to
  // the host and activates it.
  void SwitchScreen(RefPtr<Screen> screen, uint32_t id, bool with_transition);
  // The timer callback of the running transition (the argument is the
  // controller): one step by the transition's period.
  static void TickTransition(void* controller);
  // Picks the next intro picture and shows the intro; false when no intro
  // picture is named or it cannot be loaded.
  bool RunIntro();
  // The built-in pack, then the further ones; false without the pack "main".
  bool LoadMainPack();
  // The first pack with that id, or null.
  RefPtr<Pack> FindPack(const std::u16string& pack_id) const;
  // Starts the current picture of the current pack (pictures may be null:
  // they are loaded then).
  bool StartPicture(RefPtr<Bitmap> picture, RefPtr<Bitmap> screen_picture);
  bool ShowPictureOverview(RefPtr<Bitmap> picture, const PictureResult& result, bool prepare_now);
  // Drops the game in progress.
  void DropGame() {
    keptGameScreen = nullptr;
    keptPreviewScreen = nullptr;
  }

  // The members, in the order the device's object kept them.
  RefPtr<FileSystem> programFileSystem;   // counted: the program folder
  RefPtr<FileSystem> userDataFileSystem;  // counted: "state.dat" and "progress.dat" live here
  RefPtr<FileSystem> nativeFileSystem;    // counted: the whole device, paths unchanged
  RefPtr<ArchiveSet> resourceFileSystem;  // counted: the resource archives
  RefPtr<Bitmap> scratchBitmap;           // counted: lent to the picture loaders
  std::vector<RefPtr<Pack>> packs;        // counted, in load order: "main" first
  GameState gameState;                    // embedded: never counted, lives as long as we do
  AppHost* host = nullptr;                // plain: the application object outlives us
  RefPtr<FontFactory> fontFactory;        // counted
  // The game in progress. Kept as screens: the factory makes them, and
  // nothing here needs more of them than a screen offers.
  RefPtr<Screen> keptGameScreen;          // counted: the game screen, or null
  RefPtr<Screen> keptPreviewScreen;       // counted: its picture preview, or null
  RefPtr<Screen> currentScreen;           // counted: shown now
  RefPtr<Screen> previousScreen;          // counted: shown before it, until the next switch
  uint32_t previousScreenId = 0;          // the id currentScreen's predecessor had
  RefPtr<Transition> transition;          // counted: the running overlay, or null
  RefPtr<Timer> transitionTimer;          // counted: steps `transition`
  bool saving = false;                    // "state.dat" is being written
  bool saveBlocked = true;                // no "state.dat" until the intro has handed over
  bool invalidateAfterSwitch = true;      // every switch ends with InvalidateAll
  bool progressUnsaved = false;           // the last "progress.dat" write failed

 private:
  // Writes "progress.dat"; a failure leaves the times in memory and
  // progressUnsaved set, so the next write (at the latest at the end) tries again.
  bool WriteProgress();

  // The game's two screens from a picture, kept when both could be made.
  bool StartGame(const GameRequest& request);

  ScreenFactory* screens_;     // plain: the program's, or the built-in one
  std::u16string programPath_;  // empty: the running program's own
};

// The OK of the warnings about a custom picture: back to the pack carousel at
// its last item, with the return state the warning was shown with.
class ReturnToPacksAction : public Action {
 public:
  ReturnToPacksAction(GameControllerBase* controller, RefPtr<GameState> return_state)
      : controller(controller), returnState(std::move(return_state)) {}

  intptr_t Invoke(intptr_t a, intptr_t b) override;

  GameControllerBase* controller;  // plain: the controller outlives its screens' actions
  RefPtr<GameState> returnState;   // counted, or null
};

// The OK of the warning that a finished picture's time could not be saved:
// on to the picture's overview, as if the warning had not been there.
class ShowOverviewAction : public Action {
 public:
  ShowOverviewAction(GameController* controller, RefPtr<Bitmap> picture, const PictureResult& result)
      : controller(controller), picture(std::move(picture)), result(result) {}

  intptr_t Invoke(intptr_t a, intptr_t b) override;

  GameController* controller;  // plain: the controller outlives its screens' actions
  RefPtr<Bitmap> picture;      // counted: the finished picture, or null
  PictureResult result;
};

// The game's side of the application object's controller seam: makes
// GameControllers on the program's screen factory and starts them.
class GameControllerFactory : public ControllerFactory {
 public:
  // `screens` as for GameController (plain: the program keeps it).
  explicit GameControllerFactory(ScreenFactory* screens = nullptr) : screens_(screens) {}

  std::unique_ptr<GameControllerBase> CreateController() override;
  bool StartController(GameControllerBase& controller, AppHost& host,
                       std::u16string& error) override;
  bool VibrationOn(GameControllerBase& controller) override;

 private:
  ScreenFactory* screens_;
};

}  // namespace qel
