// The game controller as the screens and the application object see it. The
// controller itself (and the records it hands out: the game state, the packs,
// the kept game screen and picture preview) belongs to the game, which sits
// above this layer; here they are only named.
//
// Screens never build one another: they ask the controller, which builds the
// next screen, initialises it and switches to it. An operation that shows a
// screen answers false when the screen cannot be built or initialised, and
// the display then stays as it was.
//
// A return state is everywhere a counted GameState snapshot (or null) made by
// CaptureState, which the screen hands back to RestoreState when the player
// leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/light_map.h"
#include "storage/layout_table.h"

namespace qel {

class AppHost;
class Bitmap;
class FileSystem;
class FontFactory;
class GameScreen;
class GameState;
class Pack;
class PreviewScreen;
class Screen;
class Transition;
struct PictureResult;

class GameControllerBase {
 public:
  GameControllerBase() = default;
  GameControllerBase(const GameControllerBase&) = delete;
  GameControllerBase& operator=(const GameControllerBase&) = delete;
  virtual ~GameControllerBase() = default;

  // Restores `state` (null: the controller's own): rebuilds its screen.
  virtual void RestoreState(GameState* state) = 0;
  // Fills `state` with where the player is now.
  virtual void CaptureState(GameState& state) = 0;
  // The controller's own state record, not a copy: screens read and change
  // the options and the progress through it.
  virtual GameState& GetGameState() = 0;
  // Writes "state.dat" (not while the intro runs), and "progress.dat" when
  // its last write failed. False when a write failed: the old file stays and
  // stderr tells why; the caller tells the player.
  virtual bool SaveStateFile() = 0;
  virtual void SetCustomPicturePath(const std::u16string& path) = 0;
  virtual std::u16string GetCustomPicturePath() = 0;
  virtual void SetSelectedItem(const std::u16string& item) = 0;
  virtual void LoadExtraPacks() = 0;
  virtual bool ShowPreview() = 0;
  virtual void ReturnToPreviousScreen() = 0;
  // `topic` may be null.
  virtual bool ShowHelp(const char16_t* topic, RefPtr<GameState> return_state) = 0;
  virtual bool ShowHelpThenContinue(int32_t request, const std::u16string& text,
                                    int32_t number) = 0;
  virtual bool ShowOptions(RefPtr<GameState> return_state) = 0;
  virtual bool ShowGame() = 0;
  virtual bool ShowMainMenu() = 0;
  // Answers true even when the menu could not be shown.
  virtual bool ShowGameMenu(RefPtr<Bitmap> picture, RefPtr<Screen> covered) = 0;
  virtual bool CloseGame() = 0;
  // `picture` may be null.
  virtual bool OnPictureFinished(const PictureResult& result, RefPtr<Bitmap> picture) = 0;
  // `caption` may be null; either action may be null.
  virtual bool ShowMessage(const char16_t* caption, const std::u16string& text,
                           RefPtr<Action> first, RefPtr<Action> second, bool yes_no) = 0;
  virtual void NextPicture() = 0;
  virtual void Quit() = 0;
  // `item` null or empty: the carousel's last selected item.
  virtual bool ShowSelectPack(const char16_t* item, RefPtr<GameState> return_state) = 0;
  // `scroll` is not used.
  virtual bool ShowSelectImage(const std::u16string& pack_id, uint32_t scroll,
                               uint32_t selected_index, RefPtr<GameState> return_state) = 0;
  virtual bool BrowseCustomPicture(RefPtr<GameState> return_state) = 0;
  // `picture_size` (0, 0) when it is still to be measured.
  virtual bool BeginCustomGame(const std::u16string& picture_path, Size picture_size,
                               RefPtr<GameState> return_state) = 0;
  // Either picture may be null (the controller then loads it).
  virtual bool StartPackPicture(const std::u16string& pack_id, uint32_t picture_index,
                                RefPtr<Bitmap> picture, RefPtr<Bitmap> screen_picture) = 0;
  virtual bool StartCustomGame(const std::u16string& pack_id, const std::u16string& mask_path,
                               const std::u16string& picture_path) = 0;
  // `path` may be null.
  virtual bool ShowCustomPictureScreen(const char16_t* path, RefPtr<GameState> return_state,
                                       bool browse) = 0;
  // Installs the transition as the host's overlay on a timer of its period
  // (null removes it).
  virtual void SetTransition(RefPtr<Transition> transition) = 0;
  // New counted references; null when no game is in progress.
  virtual RefPtr<PreviewScreen> GetPreviewScreen() = 0;
  virtual RefPtr<GameScreen> GetGameScreen() = 0;
  // "Menu/cells.bmp" in RGB565, or null.
  virtual RefPtr<Bitmap> LoadCellsImage() = 0;
  // The large bitmap lent to the picture loaders.
  virtual RefPtr<Bitmap> GetScratchBitmap() = 0;
  virtual bool HasGame() = 0;
  // The pack list itself, the built-in pack "main" first.
  virtual std::vector<RefPtr<Pack>>& GetPackList() = 0;
  virtual RefPtr<FileSystem> GetNativeFileSystem() = 0;
  virtual RefPtr<FileSystem> GetProgramFileSystem() = 0;
  // The resource archives, read as one file system.
  virtual RefPtr<FileSystem> GetResourceFileSystem() = 0;
  // No reference is taken: the controller keeps the factory.
  virtual FontFactory* GetFontFactory() = 0;
  virtual void ClearPreviousScreen() = 0;

  // A counted copy of the light map (empty until start-up loads it).
  RefPtr<LightMap> GetLightMap() const { return lightMap; }

  RefPtr<LightMap> lightMap;  // counted; the board and the soft-key tint share it
  LayoutTable layout;         // filled at start-up from "repository.txt"; screens read it directly
};

// How the application object gets its controller. The game sits above the
// application object, so the program hands the game's factory in before the
// kit starts, and tests hand in fakes. Besides making the controller, the
// factory runs the two things the application object needs of the game that
// the controller's interface does not offer: its start-up and the Vibration
// option of its state.
class ControllerFactory {
 public:
  virtual ~ControllerFactory() = default;
  // A new controller, constructed but not started; null when it cannot be made.
  virtual std::unique_ptr<GameControllerBase> CreateController() = 0;
  // The start-up of a controller this factory made, with the host it runs
  // on. False with the message for the "Application error" box in `error`
  // (which comes preset to "Error").
  virtual bool StartController(GameControllerBase& controller, AppHost& host,
                               std::u16string& error) = 0;
  // The Vibration option of the controller's state: true when it is on.
  virtual bool VibrationOn(GameControllerBase& controller) = 0;
};

// The factory CreateApp hands to the application object; null until the
// program installs one. The caller keeps ownership; it must outlive the run.
void SetControllerFactory(ControllerFactory* factory);
ControllerFactory* GetControllerFactory();

}  // namespace qel
