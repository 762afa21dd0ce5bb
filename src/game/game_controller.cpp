#include "game/game_controller.h"

#include <cstdlib>
#include <utility>

#include "game/board.h"
#include "game/pack_summary.h"
#include "gfx/image_decode.h"
#include "gfx/image_source.h"
#include "gfx/light_map.h"
#include "gfx/translator.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"
#include "storage/field_codec.h"
#include "storage/folders.h"

// The game screen and the picture preview are made by the factory; the
// controller keeps them as screens and hands them out typed.
#include "game/game_screen.h"
#include "game/preview_screen.h"

namespace qel {
namespace {

constexpr char16_t kRepositoryName[] = u"repository.txt";
constexpr char16_t kNoiseName[] = u"Menu/noise.bmp";
constexpr char16_t kLightMapName[] = u"light_map.tbl";
constexpr char16_t kCellsName[] = u"Menu/cells.bmp";
// Framing of pack pictures that have a size of their own.
constexpr ColorRef kLetterboxColour = 0x808080;
// The preview's colours for a custom picture.
constexpr ColorRef kCustomColourA = 0xFFFFFF;
constexpr ColorRef kCustomColourB = 0xC8C8C8;
// Render surface choice of the start-up: full resolution.
constexpr int32_t kFullResolution = 2;
// Ratios are compared in 1024ths.
constexpr int64_t kSquareRatio = 1024;

std::u16string Text(uint32_t id) { return Translator::LoadString(id); }

// 0 square, 1 taller than wide, -1 wider than tall.
int32_t Orientation(Size size) {
  const int64_t ratio = static_cast<int64_t>(size.width) * kSquareRatio / size.height;
  return ratio == kSquareRatio ? 0 : ratio < kSquareRatio ? 1 : -1;
}

// The folder of a program path: everything up to its last separator; a path
// without one is taken whole.
std::u16string FolderOf(const std::u16string& path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(0, cut + 1);
}

}  // namespace

intptr_t ReturnToPacksAction::Invoke(intptr_t, intptr_t) {
  return controller->ShowSelectPack(u"", returnState) ? 1 : 0;
}

intptr_t ShowOverviewAction::Invoke(intptr_t, intptr_t) {
  // Nothing prepares the overview behind the warning's fade: it is laid out now.
  return controller->ShowPictureOverview(picture, result, true) ? 1 : 0;
}

// ---- Construction, start-up, destruction --------------------------------------

GameController::GameController(ScreenFactory* screens) : screens_(screens) {
  static ScreenFactory built_in;
  if (!screens_) screens_ = &built_in;
}

// The members go in the reverse of their order: the transition's timer
// first (it stops), then the screens, the font factory, the state, the packs,
// the scratch bitmap, the file systems, and last the base's layout table and
// light map.
GameController::~GameController() = default;

bool GameController::Start(AppHost* host_in, std::u16string& error) {
  host = host_in;
  const std::u16string program_path = programPath_.empty() ? os::GetProgramPath() : programPath_;
  nativeFileSystem = CreateNativeFileSystem();
  programFileSystem = CreateFolderFileSystem(FolderOf(program_path));
  userDataFileSystem = CreateFolderFileSystem(GetUserDataFolder());
  resourceFileSystem = MountLayoutArchives(*nativeFileSystem, program_path);

  scratchBitmap = NewBitmap(kScratchBitmapSize, PixelFormat::kRgb565);
  if (!scratchBitmap) {
    error = Text(kTextNotEnoughMemory);
    return false;
  }
  if (!programFileSystem || !resourceFileSystem) {
    error = Text(kTextCannotInitFileSystem);
    return false;
  }
  if (!LoadMainPack()) {
    error = Text(kTextCannotLoadGameState);
    return false;
  }

  // A missing layout table is no failure: every key then reads 0.
  RefPtr<Stream> repository;
  OpenForReading(*resourceFileSystem, repository, kRepositoryName);
  if (repository && !layout.Load(repository.get(), host->GetRenderSize(), error)) return false;

  // Missing or unreadable files leave the defaults.
  if (userDataFileSystem) {
    ReadStateFile(gameState, *userDataFileSystem, kStateFileName);
    ReadProgressFile(gameState, *userDataFileSystem, kProgressFileName);
  }

  host->SelectRenderSurface(kFullResolution);
  if (!RunIntro()) {
    error = Text(kTextCannotRunIntro);
    return false;
  }

  // The intro is current from here; a failure below ends the program before
  // its first frame.
  RefPtr<Bitmap> noise = LoadImageFile(resourceFileSystem.get(), kNoiseName, kLoadDithered);
  if (!noise) {
    error = Text(kTextCannotLoadFontFactory);
    return false;
  }
  fontFactory = MakeRef<FontFactory>(host->GetTextRenderer(), noise);

  lightMap = MakeRef<LightMap>();
  RefPtr<Stream> light;
  resourceFileSystem->Open(light, FileOpenRequest(kLightMapName, kOpenExisting, kAccessRead));
  if (!light || !lightMap->Load(light)) {
    error = Text(kTextCannotLoadLightMap);
    return false;
  }
  return true;
}

bool GameController::LoadMainPack() {
  RefPtr<Pack> main = qel::LoadMainPack(resourceFileSystem);
  if (!main) return false;
  packs.push_back(std::move(main));
  LoadExtraPacks();
  return true;
}

void GameController::LoadExtraPacks() {
  if (programFileSystem) qel::LoadExtraPacks(packs, *programFileSystem);
}

RefPtr<Pack> GameController::FindPack(const std::u16string& pack_id) const {
  for (const RefPtr<Pack>& pack : packs) {
    if (pack->id == pack_id) return pack;
  }
  return nullptr;
}

// ---- Switching and transitions ----------------------------------------------------

void GameController::SwitchScreen(RefPtr<Screen> screen, uint32_t id, bool with_transition) {
  // Both are held through the switch: deactivation and the exit transition
  // run code of the old screen, which may drop references to itself.
  RefPtr<Screen> next = std::move(screen);
  if (!next) return;
  RefPtr<Screen> old = currentScreen;
  if (old) old->Activate(false);
  if (id != kScreenKeep) {
    previousScreenId = gameState.screenId;
    gameState.screenId = id;
  }
  previousScreen = old;
  currentScreen = next;
  if (with_transition) {
    RefPtr<Transition> exit;
    if (old) old->MakeExitTransition(exit, next.get());
    SetTransition(exit);
  }
  host->SetScreen(next);
  next->Activate(true);
  if (invalidateAfterSwitch) host->InvalidateAll();
}

void GameController::SetTransition(RefPtr<Transition> next) {
  transition = std::move(next);
  if (transition) {
    transitionTimer = host->CreateTimer(transition->Period(), &GameController::TickTransition, this);
    // Without its timer a transition would never end and never let the
    // screen below show: it is not installed at all.
    if (!transitionTimer) transition = nullptr;
  } else {
    transitionTimer = nullptr;
  }
  host->SetOverlay(transition);
}

void GameController::TickTransition(void* argument) {
  auto* self = static_cast<GameController*>(argument);
  if (RefPtr<Transition> running = self->transition) {
    if (!running->Step(running->Period())) {
      self->transitionTimer = nullptr;
      self->transition = nullptr;
      self->host->SetOverlay(nullptr);
    }
  }
  self->host->InvalidateAll();
}

void GameController::ReturnToPreviousScreen() {
  if (RefPtr<Screen> previous = previousScreen) SwitchScreen(previous, previousScreenId, true);
}

// ---- Saving and restoring ---------------------------------------------------------

void GameController::CaptureState(GameState& out) {
  out.screenId = gameState.screenId;
  out.packId = gameState.packId;
  out.pictureIndex = gameState.pictureIndex;
  out.screenBlob.clear();
  // Under a menu or the preview the game itself is saved; the options and
  // the help save themselves, with the game's snapshot as their return state.
  RefPtr<Screen> saved = keptPreviewScreen && keptGameScreen && gameState.screenId != kScreenOptions &&
                                 gameState.screenId != kScreenHelp
                             ? keptGameScreen
                             : currentScreen;
  if (saved) saved->SaveState(out.screenBlob);
}

bool GameController::SaveStateFile() {
  if (saving) return true;
  // Best times a failed write kept in memory get their last chance here.
  bool saved = !progressUnsaved || WriteProgress();
  if (saveBlocked || gameState.screenId == kScreenKeep) return saved;
  saving = true;
  CaptureState(gameState);
  if (!userDataFileSystem || !WriteStateFile(gameState, *userDataFileSystem, kStateFileName)) {
    saved = false;
  }
  saving = false;
  return saved;
}

bool GameController::WriteProgress() {
  progressUnsaved =
      !userDataFileSystem || !WriteProgressFile(gameState, *userDataFileSystem, kProgressFileName);
  return !progressUnsaved;
}

void GameController::RestoreState(GameState* state) {
  // A screen's return state is held for the whole restore: the screen that
  // handed it over may be released by the first switch. The controller's
  // own state (embedded, not counted) lives as long as we do.
  RefPtr<GameState> held;
  if (state && state->RefCount() > 0) held = RefPtr<GameState>(state);
  const GameState& source = state ? *state : gameState;
  const uint32_t id = source.screenId;
  const std::vector<uint8_t> blob = source.screenBlob;
  const RefPtr<Screen> remembered = currentScreen;

  invalidateAfterSwitch = false;
  saveBlocked = false;

  uint32_t cursor = 0;
  // Lets the screen now current read the blob from `at` on.
  auto load_current = [&](uint32_t at) {
    size_t position = at;
    if (RefPtr<Screen> current = currentScreen) current->LoadState(blob, position);
  };
  switch (id) {
    case kScreenSelectPack: {
      std::u16string item;
      if (!ReadString(blob, cursor, item)) break;
      if (ShowSelectPack(item.c_str(), nullptr) && cursor < blob.size()) load_current(cursor);
      break;
    }
    case kScreenSelectImage: {
      std::u16string pack_id;
      uint32_t scroll = 0;
      uint32_t index = 0;
      if (!ReadString(blob, cursor, pack_id) || !ReadU32(blob, cursor, scroll) ||
          !ReadU32(blob, cursor, index)) {
        break;
      }
      if (ShowSelectImage(pack_id, scroll, index, nullptr) && cursor < blob.size()) {
        load_current(cursor);
      }
      break;
    }
    case kScreenPreview:
    case kScreenGame: {
      uint32_t mode = 0;
      if (!ReadU32(blob, cursor, mode)) break;
      bool started = false;
      if (mode == 0) {
        started = StartPicture(nullptr, nullptr);
      } else if (mode == 1) {
        std::u16string picture_path;
        std::u16string pack_id;
        std::u16string mask_path;
        if (!ReadString(blob, cursor, picture_path) || !ReadString(blob, cursor, pack_id) ||
            !ReadString(blob, cursor, mask_path)) {
          break;
        }
        started = StartCustomGame(pack_id, mask_path, picture_path);
      } else {
        break;
      }
      if (!started) {
        DropGame();
        break;
      }
      RefPtr<Screen> game = keptGameScreen;
      size_t position = cursor;
      if (game && game->LoadState(blob, position)) {
        if (id == kScreenGame) SwitchScreen(game, kScreenGame, false);
      } else {
        // A board that cannot be read back is no game: it is dropped, and
        // the restore counts as having built nothing.
        DropGame();
        currentScreen = remembered;
      }
      break;
    }
    case kScreenOverview: {
      PictureResult result;
      ReadPictureResult(result, blob, cursor);
      if (ShowPictureOverview(nullptr, result, true)) load_current(cursor);
      break;
    }
    case kScreenPackCompleted:
      if (RefPtr<Screen> summary = screens_->MakeCongratulation(host, this)) {
        size_t position = 0;
        summary->LoadState(blob, position);
        SwitchScreen(summary, kScreenPackCompleted, true);
      }
      break;
    case kScreenOptions:
      if (ShowOptions(nullptr)) load_current(0);
      break;
    case kScreenHelp:
      if (ShowHelp(nullptr, nullptr)) load_current(0);
      break;
    case kScreenCustomPicture:
      if (ShowCustomPictureScreen(nullptr, nullptr, false)) load_current(0);
      break;
    case kScreenDifficulty: {
      std::u16string picture_path;
      if (ReadString(blob, cursor, picture_path)) BeginCustomGame(picture_path, Size{0, 0}, nullptr);
      break;
    }
    default:
      break;  // 0, 1 and unknown ids: the main menu below
  }

  if (currentScreen == remembered && !ShowMainMenu()) {
    host->QuitWithMessage(Text(kTextCannotCreateMainMenu));
  }
  invalidateAfterSwitch = true;
  host->InvalidateAll();
}

// ---- Remembered choices -------------------------------------------------------------

void GameController::SetCustomPicturePath(const std::u16string& path) {
  gameState.customPicturePath = path;
}

std::u16string GameController::GetCustomPicturePath() { return gameState.customPicturePath; }

void GameController::SetSelectedItem(const std::u16string& item) { gameState.selectedItem = item; }

// ---- Showing screens -----------------------------------------------------------------

bool GameController::ShowMainMenu() {
  RefPtr<Screen> menu = screens_->MakeMainMenu(host, this);
  if (!menu) return false;
  SwitchScreen(menu, kScreenMainMenu, true);
  return true;
}

bool GameController::ShowMessage(const char16_t* caption, const std::u16string& text,
                                 RefPtr<Action> first, RefPtr<Action> second, bool yes_no) {
  RefPtr<Screen> message =
      screens_->MakeMessage(host, this, caption, text, std::move(first), std::move(second), yes_no);
  if (!message) return false;
  SwitchScreen(message, kScreenMainMenu, true);
  return true;
}

bool GameController::ShowSelectPack(const char16_t* item, RefPtr<GameState> return_state) {
  // Leaving for the carousel ends the game in progress.
  DropGame();
  const std::u16string chosen = item && *item ? std::u16string(item) : gameState.selectedItem;
  RefPtr<Screen> carousel = screens_->MakeSelectPack(host, this, packs, chosen, std::move(return_state));
  if (!carousel) return false;
  SwitchScreen(carousel, kScreenSelectPack, true);
  return true;
}

bool GameController::ShowSelectImage(const std::u16string& pack_id, uint32_t scroll,
                                     uint32_t selected_index, RefPtr<GameState> return_state) {
  RefPtr<Pack> pack = FindPack(pack_id);
  if (!pack) return false;
  RefPtr<Screen> grid = screens_->MakeSelectImage(host, this, gameState, pack, scroll,
                                                  selected_index, std::move(return_state));
  if (!grid) return false;
  SwitchScreen(grid, kScreenSelectImage, true);
  return true;
}

bool GameController::ShowGameMenu(RefPtr<Bitmap> picture, RefPtr<Screen> covered) {
  RefPtr<Screen> menu = screens_->MakeGameMenu(host, this, std::move(covered), std::move(picture));
  if (menu) SwitchScreen(menu, keptPreviewScreen ? kScreenPreview : kScreenOverview, true);
  return true;
}

bool GameController::ShowOptions(RefPtr<GameState> return_state) {
  RefPtr<Screen> options = screens_->MakeOptions(host, this, gameState, std::move(return_state));
  if (!options) return false;
  SwitchScreen(options, kScreenOptions, true);
  return true;
}

bool GameController::ShowHelp(const char16_t* topic, RefPtr<GameState> return_state) {
  RefPtr<Screen> help = screens_->MakeHelp(host, this, std::move(return_state), topic);
  if (!help) return false;
  SwitchScreen(help, kScreenHelp, true);
  return true;
}

bool GameController::ShowHelpThenContinue(int32_t request, const std::u16string& text,
                                          int32_t number) {
  RefPtr<Screen> help = screens_->MakeFollowUpHelp(host, this, request, text, number);
  if (!help) return false;
  gameState.followUpHelpShown = 1;
  SwitchScreen(help, kScreenHelp, true);
  return true;
}

bool GameController::ShowCustomPictureScreen(const char16_t* path, RefPtr<GameState> return_state,
                                             bool browse) {
  RefPtr<Screen> custom = screens_->MakeCustomPicture(
      host, this, gameState, gameState.customPicturePath, std::move(return_state), path, browse);
  if (!custom) {
    host->InvalidateAll();
    return false;
  }
  SwitchScreen(custom, kScreenCustomPicture, false);
  return true;
}

bool GameController::BrowseCustomPicture(RefPtr<GameState> return_state) {
  return ShowCustomPictureScreen(nullptr, std::move(return_state), true);
}

bool GameController::ShowPreview() {
  RefPtr<Screen> preview = keptPreviewScreen;
  if (!preview) return false;
  SwitchScreen(preview, kScreenPreview, true);
  return true;
}

bool GameController::ShowGame() {
  RefPtr<Screen> game = keptGameScreen;
  if (!game) return false;
  SwitchScreen(game, kScreenGame, true);
  return true;
}

bool GameController::CloseGame() {
  DropGame();
  return ShowMainMenu();
}

void GameController::Quit() { host->Quit(); }

// ---- Games ----------------------------------------------------------------------------

bool GameController::StartGame(const GameRequest& request) {
  DropGame();
  KeptGame made;
  if (!screens_->MakeGame(host, this, request, made) || !made.preview || !made.game) return false;
  keptGameScreen = made.game;
  keptPreviewScreen = made.preview;
  ShowPreview();
  return true;
}

bool GameController::StartPackPicture(const std::u16string& pack_id, uint32_t picture_index,
                                      RefPtr<Bitmap> picture, RefPtr<Bitmap> screen_picture) {
  RefPtr<Pack> pack = FindPack(pack_id);
  if (!pack) return false;
  gameState.SetPicture(pack->id, picture_index);
  return StartPicture(std::move(picture), std::move(screen_picture));
}

bool GameController::StartPicture(RefPtr<Bitmap> picture, RefPtr<Bitmap> screen_picture) {
  RefPtr<Pack> pack = gameState.FindCurrentPack(packs);
  if (!pack || gameState.pictureIndex >= pack->pictures.size()) return false;
  const PictureRecord& record = pack->pictures[gameState.pictureIndex];
  FileSystem* archive = pack->archive.get();
  if (!picture) {
    if (record.width != 0 && record.height != 0) {
      picture = LoadJpegLetterboxed(archive, record.picturePath, Size{record.width, record.height},
                                    kLetterboxColour, scratchBitmap);
    } else {
      picture = LoadImageFile(archive, record.picturePath, kLoadRgb565, scratchBitmap);
    }
    if (!picture) return false;
  }
  // From here on a failure leaves no game held, not even the one before.
  DropGame();
  GameRequest request;
  request.picture = std::move(picture);
  request.colourA = record.firstColour;
  request.colourB = record.secondColour;
  request.screenPicture = std::move(screen_picture);
  if (archive) OpenForReading(*archive, request.mask, record.maskPath);
  if (!request.mask) return false;
  return StartGame(request);
}

bool GameController::StartCustomGame(const std::u16string& pack_id, const std::u16string& mask_path,
                                     const std::u16string& picture_path) {
  DropGame();
  RefPtr<ImageSource> source = LoadCustomPicture(nativeFileSystem.get(), picture_path);
  if (!source) return false;
  // The screen before is freed ahead of the large allocations below.
  previousScreen = nullptr;
  const Size native = source->NativeSize();
  RefPtr<Pack> pack = FindPack(pack_id);
  if (!pack || !pack->archive) return false;
  RefPtr<Stream> mask;
  OpenForReading(*pack->archive, mask, mask_path);
  if (!mask) return false;
  Size mask_size;
  uint32_t piece_count = 0;
  uint32_t flags = 0;
  if (!PeekMaskHeader(std::move(mask), &mask_size, &piece_count, &flags)) return false;
  // Sizes that cannot be compared are no picture to cut.
  if (native.width <= 0 || native.height <= 0 || mask_size.width <= 0 || mask_size.height <= 0) {
    return false;
  }
  const bool rotate = Orientation(native) != Orientation(mask_size);
  RefPtr<Bitmap> picture = LoadScaledPicture(source.get(), native, mask_size, rotate, scratchBitmap);
  source = nullptr;

  GameRequest request;
  OpenForReading(*pack->archive, request.mask, mask_path);
  if (!request.mask || !picture) return false;
  request.picture = std::move(picture);
  request.colourA = kCustomColourA;
  request.colourB = kCustomColourB;
  request.custom = true;
  request.picturePath = picture_path;
  request.packId = pack_id;
  request.maskPath = mask_path;
  return StartGame(request);
}

bool GameController::BeginCustomGame(const std::u16string& picture_path, Size picture_size,
                                     RefPtr<GameState> return_state) {
  DifficultyChoice choice;
  RefPtr<Screen> difficulty =
      screens_->MakeDifficulty(host, this, return_state, picture_path, picture_size, choice);
  if (difficulty) {
    SwitchScreen(difficulty, kScreenDifficulty, true);
    return true;
  }
  if (choice.result >= 0 && choice.result < DifficultyChoice::kSingleChoice) {
    const std::u16string caption = Text(kTextWarning);
    return ShowMessage(caption.c_str(), Text(kTextImageNotFound + static_cast<uint32_t>(choice.result)),
                       MakeRef<ReturnToPacksAction>(this, std::move(return_state)), nullptr, false);
  }
  if (choice.result == DifficultyChoice::kSingleChoice) {
    return StartCustomGame(choice.packId, choice.maskPath, picture_path);
  }
  return false;  // several choices but no screen to offer them, or no screen at all
}

bool GameController::OnPictureFinished(const PictureResult& result, RefPtr<Bitmap> picture) {
  bool new_record = false;
  bool saved = true;
  if (result.mode == 0) {
    gameState.RecordResult(result.timeMs, new_record);
    saved = WriteProgress();
  }
  PictureResult shown = result;
  shown.newRecord = new_record ? 1 : 0;
  // The game is over; its screen stays current until the overview replaces it.
  DropGame();
  if (!saved) {
    // The player learns at once that the time is not on the device yet; the
    // overview follows the warning's OK.
    const std::u16string caption = Text(kTextWarning);
    if (ShowMessage(caption.c_str(), Text(kTextCannotSave),
                    MakeRef<ShowOverviewAction>(this, picture, shown), nullptr, false)) {
      return true;
    }
  }
  return ShowPictureOverview(std::move(picture), shown, false);
}

bool GameController::ShowPictureOverview(RefPtr<Bitmap> picture, const PictureResult& result,
                                         bool prepare_now) {
  std::u16string overview_text;
  if (result.mode == 0) {
    RefPtr<Pack> pack = gameState.FindCurrentPack(packs);
    if (!pack || gameState.pictureIndex >= pack->pictures.size()) return false;
    const PictureRecord& record = pack->pictures[gameState.pictureIndex];
    if (!picture) {
      picture = LoadJpegScaled(pack->archive.get(), record.picturePath, kLoadRgb565,
                               host->GetRenderSize());
    }
    overview_text = record.text;
  } else if (result.mode == 1 && !picture) {
    picture = LoadJpegScaled(nativeFileSystem.get(), result.path, kLoadRgb565, host->GetRenderSize());
  }
  RefPtr<Screen> overview =
      screens_->MakeOverview(host, this, result, overview_text, std::move(picture));
  if (!overview) return false;
  if (prepare_now) overview->PrepareFinish();
  SwitchScreen(overview, kScreenOverview, true);
  return true;
}

void GameController::NextPicture() {
  RefPtr<Pack> pack = gameState.FindCurrentPack(packs);
  if (!pack) {
    host->QuitWithMessage(Text(kTextInvalidGamePack));
    return;
  }
  ++gameState.pictureIndex;
  if (gameState.pictureIndex < pack->pictures.size()) {
    // On failure the overview simply stays.
    StartPicture(nullptr, nullptr);
    return;
  }
  PackSummary summary;
  summary.packName = pack->name;
  summary.pictureCount = static_cast<uint32_t>(pack->pictures.size());
  const ProgressRecord* record = gameState.FindProgress(pack->id);
  for (size_t i = 0; i < pack->pictures.size(); ++i) {
    RefPtr<Stream> mask;
    if (pack->archive) OpenForReading(*pack->archive, mask, pack->pictures[i].maskPath);
    Size size;
    uint32_t pieces = 0;
    uint32_t flags = 0;
    if (mask && PeekMaskHeader(std::move(mask), &size, &pieces, &flags)) summary.totalPieces += pieces;
    // A picture not solved yet adds no time.
    if (record && i < record->times.size() && record->times[i] != kNoTime) {
      summary.totalTimeMs += record->times[i];
    }
  }
  if (RefPtr<Screen> completed = screens_->MakePackSummary(host, this, summary)) {
    SwitchScreen(completed, kScreenPackCompleted, true);
  }
}

// ---- Accessors --------------------------------------------------------------------------

// The factory makes the kept screens of these two classes only.
RefPtr<PreviewScreen> GameController::GetPreviewScreen() {
  return RefPtr<PreviewScreen>(static_cast<PreviewScreen*>(keptPreviewScreen.get()));
}

RefPtr<GameScreen> GameController::GetGameScreen() {
  return RefPtr<GameScreen>(static_cast<GameScreen*>(keptGameScreen.get()));
}

RefPtr<Bitmap> GameController::LoadCellsImage() {
  return LoadImageFile(resourceFileSystem.get(), kCellsName, kLoadRgb565);
}

// ---- The application object's seam ----------------------------------------------------

std::unique_ptr<GameControllerBase> GameControllerFactory::CreateController() {
  return std::make_unique<GameController>(screens_);
}

bool GameControllerFactory::StartController(GameControllerBase& controller, AppHost& host,
                                            std::u16string& error) {
  return static_cast<GameController&>(controller).Start(&host, error);
}

bool GameControllerFactory::VibrationOn(GameControllerBase& controller) {
  return controller.GetGameState().vibration != 0;
}

}  // namespace qel
