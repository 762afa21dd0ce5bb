// A game controller for tests of the application object and of screens: every
// operation is recorded by name and answers `result` (or nothing), so a test
// sees exactly what a screen asked for. Its factory stands in for the game's
// at the application object.
//
// The records the controller hands out (the game state, the pack list, the
// kept game screen and picture preview) are the game's own types. The fake
// hands out the state and the pack list a test gives it; a test that needs
// the kept screens derives and overrides GetPreviewScreen and GetGameScreen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_controller_base.h"

namespace qel::testing {

class FakeController : public GameControllerBase {
 public:
  FakeController() = default;
  ~FakeController() override;

  void RestoreState(GameState* state) override { Record("RestoreState"); }
  void CaptureState(GameState& state) override { Record("CaptureState"); }
  // The state given in `game_state`; a test that reaches it must set one.
  GameState& GetGameState() override;
  // Counts the call; answers save_results in turn (true past its end).
  bool SaveStateFile() override;
  void SetCustomPicturePath(const std::u16string& path) override;
  std::u16string GetCustomPicturePath() override;
  void SetSelectedItem(const std::u16string& item) override;
  void LoadExtraPacks() override { Record("LoadExtraPacks"); }
  bool ShowPreview() override { return Answer("ShowPreview"); }
  void ReturnToPreviousScreen() override { Record("ReturnToPreviousScreen"); }
  bool ShowHelp(const char16_t* topic, RefPtr<GameState> return_state) override;
  bool ShowHelpThenContinue(int32_t request, const std::u16string& text, int32_t number) override;
  bool ShowOptions(RefPtr<GameState> return_state) override { return Answer("ShowOptions"); }
  bool ShowGame() override { return Answer("ShowGame"); }
  bool ShowMainMenu() override { return Answer("ShowMainMenu"); }
  bool ShowGameMenu(RefPtr<Bitmap> picture, RefPtr<Screen> covered) override;
  bool CloseGame() override { return Answer("CloseGame"); }
  bool OnPictureFinished(const PictureResult& result, RefPtr<Bitmap> picture) override;
  bool ShowMessage(const char16_t* caption, const std::u16string& text, RefPtr<Action> first,
                   RefPtr<Action> second, bool yes_no) override;
  void NextPicture() override { Record("NextPicture"); }
  void Quit() override { Record("Quit"); }
  bool ShowSelectPack(const char16_t* item, RefPtr<GameState> return_state) override;
  bool ShowSelectImage(const std::u16string& pack_id, uint32_t scroll, uint32_t selected_index,
                       RefPtr<GameState> return_state) override;
  bool BrowseCustomPicture(RefPtr<GameState> return_state) override {
    return Answer("BrowseCustomPicture");
  }
  bool BeginCustomGame(const std::u16string& picture_path, Size picture_size,
                       RefPtr<GameState> return_state) override;
  bool StartPackPicture(const std::u16string& pack_id, uint32_t picture_index,
                        RefPtr<Bitmap> picture, RefPtr<Bitmap> screen_picture) override;
  bool StartCustomGame(const std::u16string& pack_id, const std::u16string& mask_path,
                       const std::u16string& picture_path) override;
  bool ShowCustomPictureScreen(const char16_t* path, RefPtr<GameState> return_state,
                               bool browse) override;
  void SetTransition(RefPtr<Transition> transition) override;
  // The fake keeps no game screens: these end the test with a message.
  RefPtr<PreviewScreen> GetPreviewScreen() override;
  RefPtr<GameScreen> GetGameScreen() override;
  RefPtr<Bitmap> LoadCellsImage() override;
  RefPtr<Bitmap> GetScratchBitmap() override;
  bool HasGame() override { return Answer("HasGame", has_game); }
  // The list given in `pack_list`; a test that reaches it must set one.
  std::vector<RefPtr<Pack>>& GetPackList() override;
  RefPtr<FileSystem> GetNativeFileSystem() override;
  RefPtr<FileSystem> GetProgramFileSystem() override;
  RefPtr<FileSystem> GetResourceFileSystem() override;
  FontFactory* GetFontFactory() override;
  void ClearPreviousScreen() override { Record("ClearPreviousScreen"); }

  // Every operation called, by name, in order.
  std::vector<std::string> calls;
  // What the operations that answer bool answer (HasGame: `has_game`).
  bool result = true;
  bool has_game = false;
  int32_t save_count = 0;
  std::vector<bool> save_results;  // what the saves answer, one by one
  std::u16string custom_picture_path;
  std::u16string selected_item;
  RefPtr<Transition> transition;  // the last SetTransition argument
  // Plain: the test keeps them. Null until a test sets them.
  GameState* game_state = nullptr;
  std::vector<RefPtr<Pack>>* pack_list = nullptr;
  FontFactory* font_factory = nullptr;
  RefPtr<Bitmap> cells_image;
  RefPtr<Bitmap> scratch_bitmap;
  RefPtr<FileSystem> native_file_system;
  RefPtr<FileSystem> program_file_system;
  RefPtr<FileSystem> resource_file_system;
  // Runs in the destructor (to see when the application object deletes it).
  std::function<void()> on_destroy;

 private:
  void Record(const char* name) { calls.emplace_back(name); }
  bool Answer(const char* name) { return Answer(name, result); }
  bool Answer(const char* name, bool answer) {
    Record(name);
    return answer;
  }
};

// The factory of fake controllers, and the start-up and Vibration option
// that the application object asks of the game.
class FakeControllerFactory : public ControllerFactory {
 public:
  std::unique_ptr<GameControllerBase> CreateController() override;
  bool StartController(GameControllerBase& controller, AppHost& host,
                       std::u16string& error) override;
  bool VibrationOn(GameControllerBase& controller) override;

  // Settings.
  bool refuse_create = false;  // CreateController answers null
  bool start_result = true;
  std::u16string start_error;  // put into the error text on failure; empty leaves the preset
  bool vibration = true;
  // Runs inside the start-up before it answers, as the game's would (set the
  // render surface, show the first screen).
  std::function<void(FakeController&, AppHost&)> on_start;

  // What happened.
  int32_t created = 0;
  int32_t started = 0;
  int32_t vibration_queries = 0;
  FakeController* last = nullptr;  // plain: the application object owns it
  std::u16string error_preset;     // the error text as the start-up found it
};

}  // namespace qel::testing
