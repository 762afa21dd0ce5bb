/*
 * Keeps a plain log of controller calls, in which the name is appended before anything is
 * returned, so the order in `calls` is the order of the calls. Arguments are mostly dropped; only
 * the picture path, selected item and transition are kept for a test to read back. Getters hand
 * out what the test stored in the public fields, and those that return a reference abort if it was
 * not set. The factory below creates the controller first and later starts it, adding its own
 * "Start" entry to the same log.
 */
#include "testing/fake_controller.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/bitmap.h"
#include "storage/stream.h"
#include "ui/screen.h"

namespace qel::testing {
namespace {

// Being noreturn lets the getters below end in this call without a return statement.
[[noreturn]] void Missing(const char* what) {
  std::fprintf(stderr, "FakeController: %s\n", what);
  std::abort();
}

}  // namespace

FakeController::~FakeController() {
  // The hook runs before the members are destroyed, so it can still read `calls` and the other
  // fields.
  if (on_destroy) on_destroy();
}

GameState& FakeController::GetGameState() {
  Record("GetGameState");
  if (!game_state) Missing("GetGameState without a game_state given by the test");
  return *game_state;
}

bool FakeController::SaveStateFile() {
  Record("SaveStateFile");
  ++save_count;
  // The count is already raised, so call k reads entry k - 1. With save_results {false, true} the
  // first save answers false, the second true, and the third finds 3 > 2 and answers true without
  // indexing.
  return static_cast<size_t>(save_count) > save_results.size() || save_results[save_count - 1];
}

void FakeController::SetCustomPicturePath(const std::u16string& path) {
  Record("SetCustomPicturePath");
  custom_picture_path = path;
}

std::u16string FakeController::GetCustomPicturePath() {
  Record("GetCustomPicturePath");
  return custom_picture_path;
}

void FakeController::SetSelectedItem(const std::u16string& item) {
  Record("SetSelectedItem");
  selected_item = item;
}

bool FakeController::ShowHelp(const char16_t*, RefPtr<GameState>) { return Answer("ShowHelp"); }

bool FakeController::ShowHelpThenContinue(int32_t, const std::u16string&, int32_t) {
  return Answer("ShowHelpThenContinue");
}

bool FakeController::ShowGameMenu(RefPtr<Bitmap>, RefPtr<Screen>) {
  return Answer("ShowGameMenu");
}

bool FakeController::OnPictureFinished(const PictureResult&, RefPtr<Bitmap>) {
  return Answer("OnPictureFinished");
}

bool FakeController::ShowMessage(const char16_t*, const std::u16string&, RefPtr<Action>,
                                 RefPtr<Action>, bool) {
  return Answer("ShowMessage");
}

bool FakeController::ShowSelectPack(const char16_t*, RefPtr<GameState>) {
  return Answer("ShowSelectPack");
}

bool FakeController::ShowSelectImage(const std::u16string&, uint32_t, uint32_t,
                                     RefPtr<GameState>) {
  return Answer("ShowSelectImage");
}

bool FakeController::BeginCustomGame(const std::u16string&, Size, RefPtr<GameState>) {
  return Answer("BeginCustomGame");
}

bool FakeController::StartPackPicture(const std::u16string&, uint32_t, RefPtr<Bitmap>,
                                      RefPtr<Bitmap>) {
  return Answer("StartPackPicture");
}

bool FakeController::StartCustomGame(const std::u16string&, const std::u16string&,
                                     const std::u16string&) {
  return Answer("StartCustomGame");
}

bool FakeController::ShowCustomPictureScreen(const char16_t*, RefPtr<GameState>, bool) {
  return Answer("ShowCustomPictureScreen");
}

void FakeController::SetTransition(RefPtr<Transition> next) {
  Record("SetTransition");
  transition = std::move(next);
}

// Aborts before anything is recorded, so an override that wants the call in the log must add it to
// `calls` itself.
RefPtr<PreviewScreen> FakeController::GetPreviewScreen() {
  Missing("GetPreviewScreen: the fake keeps no picture preview; override it");
}

RefPtr<GameScreen> FakeController::GetGameScreen() {
  Missing("GetGameScreen: the fake keeps no game screen; override it");
}

RefPtr<Bitmap> FakeController::LoadCellsImage() {
  Record("LoadCellsImage");
  return cells_image;
}

RefPtr<Bitmap> FakeController::GetScratchBitmap() {
  Record("GetScratchBitmap");
  return scratch_bitmap;
}

std::vector<RefPtr<Pack>>& FakeController::GetPackList() {
  Record("GetPackList");
  if (!pack_list) Missing("GetPackList without a pack_list given by the test");
  return *pack_list;
}

RefPtr<FileSystem> FakeController::GetNativeFileSystem() {
  Record("GetNativeFileSystem");
  return native_file_system;
}

RefPtr<FileSystem> FakeController::GetProgramFileSystem() {
  Record("GetProgramFileSystem");
  return program_file_system;
}

RefPtr<FileSystem> FakeController::GetResourceFileSystem() {
  Record("GetResourceFileSystem");
  return resource_file_system;
}

FontFactory* FakeController::GetFontFactory() {
  Record("GetFontFactory");
  return font_factory;
}

// A refusal leaves `created` and `last` as they were. Otherwise `last` is taken before ownership
// passes to the caller; nothing here resets it, so it is valid only while that owner keeps the
// controller.
std::unique_ptr<GameControllerBase> FakeControllerFactory::CreateController() {
  if (refuse_create) return nullptr;
  auto controller = std::make_unique<FakeController>();
  last = controller.get();
  ++created;
  return controller;
}

bool FakeControllerFactory::StartController(GameControllerBase& controller, AppHost& host,
                                            std::u16string& error) {
  ++started;
  error_preset = error;
  // Unchecked cast: the controller must be a FakeController, as CreateController makes.
  auto& fake = static_cast<FakeController&>(controller);
  fake.calls.emplace_back("Start");
  // Runs before start_result and start_error are read, so the hook can still decide the outcome.
  if (on_start) on_start(fake, host);
  if (!start_result && !start_error.empty()) error = start_error;
  return start_result;
}

bool FakeControllerFactory::VibrationOn(GameControllerBase& controller) {
  ++vibration_queries;
  return vibration;
}

}  // namespace qel::testing
