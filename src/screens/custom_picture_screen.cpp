/*
 * Lets the player pick a picture from the device, previews it and starts a game with it. Init
 * either loads a given path or opens the file chooser, whose answer comes back through an action
 * to OnFileChosen while Browse is still running. Both ways go through LoadPicture for the preview
 * and MakeBackground for the backdrop, after which pen and key input leads to Select or Back.
 * Those two may make the controller replace this screen, so callers hold a reference to it during
 * the call. SaveState and LoadState carry mode, path and return state across a restart.
 */
#include "screens/custom_picture_screen.h"

#include <algorithm>
#include <utility>

#include "app/app_host.h"
#include "app/display_suspend_guard.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/image_source.h"
#include "gfx/picture_effects.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "platform/shell/file_chooser.h"
#include "storage/field_codec.h"
#include "storage/folders.h"

namespace qel {
namespace {

constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeySoftLeft = 112;
constexpr int32_t kKeySoftRight = 113;

constexpr uint32_t kTextSelectImage = 102;
constexpr uint32_t kTextBack = 111;
constexpr uint32_t kTextSelect = 128;
constexpr uint32_t kTextPreview = 135;
constexpr uint32_t kTextUnknownError = 136;
constexpr uint32_t kTextWarning = 154;

// The chooser's answer for a screen. It does not keep the screen alive: the
// screen waits for the chooser, so it outlives the call.
class ChosenFileAction : public Action {
 public:
  explicit ChosenFileAction(CustomImageScreen* screen) : screen_(screen) {}
  // `path` is the address of a string that lives in ChooseCustomPicture, so it is valid only
  // during this call.
  intptr_t Invoke(intptr_t path, intptr_t) override {
    if (!screen_ || !path) return 0;
    return screen_->OnFileChosen(*reinterpret_cast<const std::u16string*>(path)) ? 1 : 0;
  }

 private:
  CustomImageScreen* screen_;  // plain, see above
};

// The cast relies on the target being a CustomImageScreen, which holds because Select registers
// this function with its own screen.
intptr_t BackToCarousel(RefObject* target, intptr_t, intptr_t) {
  if (auto* screen = static_cast<CustomImageScreen*>(target)) screen->Back();
  return 0;
}

}  // namespace

CustomImageScreen::CustomImageScreen(AppHost* host, GameControllerBase* controller)
    : host(host), controller(controller) {}

CustomImageScreen::~CustomImageScreen() = default;

// A path takes precedence over `browse`. With neither, Init succeeds and leaves the screen empty.
// False means nothing can be shown, whether by a cancelled chooser or a failed load.
bool CustomImageScreen::Init(RefPtr<GameState> return_state, const char16_t* picture_path,
                             bool browse) {
  returnState = std::move(return_state);
  if (picture_path) {
    if (!controller) return false;
    // The screen before gives its memory back before the picture is decoded.
    controller->ClearPreviousScreen();
    if (!LoadPicture(picture_path)) return false;
    mode = kModeShown;
    return MakeBackground();
  }
  if (browse) {
    // The mode is set before the chooser opens, because OnFileChosen switches it to shown before
    // Browse returns. Setting it afterwards would overwrite that.
    mode = kModeBrowsing;
    return Browse();
  }
  return true;
}

// Cuts the path at its last separator of either kind. "/a/b/c.jpg" has its last slash at index 4
// and gives "/a/b". A path without a separator, or with its last one at index 0, comes back
// unchanged, and an empty one gives the documents folder.
std::u16string CustomImageScreen::StartFolder(const std::u16string& last_path) {
  if (last_path.empty()) return GetDocumentsFolder();
  const size_t slash = last_path.rfind(u'/');
  const size_t back_slash = last_path.rfind(u'\\');
  size_t separator = std::u16string::npos;
  if (slash != std::u16string::npos) separator = slash;
  if (back_slash != std::u16string::npos &&
      (separator == std::u16string::npos || back_slash > separator)) {
    separator = back_slash;
  }
  if (separator == std::u16string::npos || separator == 0) return last_path;
  return last_path.substr(0, separator);
}

bool CustomImageScreen::Browse() {
  if (!controller) return false;
  const std::u16string folder = StartFolder(controller->GetCustomPicturePath());
  return ChooseCustomPicture(host, folder, MakeRef<ChosenFileAction>(this));
}

// Blocks until the dialog closes. True means the callback accepted the picture; a cancelled dialog
// gives an empty path, so the callback is not called and the result is false.
bool ChooseCustomPicture(AppHost* host, const std::u16string& start_folder,
                         RefPtr<Action> callback) {
  if (!callback) return false;
  if (host) host->SuspendDisplay();
  // Should the dialog throw, the game must not stay without its display.
  DisplaySuspendGuard guard(host);
  const std::u16string path = shell::ShowPictureDialog(
      CustomImageScreen::kPicturePatterns, Translator::LoadString(kTextSelectImage), start_folder);
  bool result = false;
  if (!path.empty()) {
    // The picture is loaded while the display is still closed.
    result = callback->Invoke(reinterpret_cast<intptr_t>(&path), 0) != 0;
  }
  if (host) host->ResumeDisplay();
  return result;
}

bool CustomImageScreen::OnFileChosen(const std::u16string& chosen) {
  // Back may make the controller let go of this screen, so the reference keeps it alive until the
  // function returns.
  RefPtr<CustomImageScreen> self(this);
  // The order matters: the backdrop is built only for a picture that could be loaded, and the mode
  // changes only when both have worked.
  if (!chosen.empty() && LoadPicture(chosen) && MakeBackground()) {
    mode = kModeShown;
    return true;
  }
  // A picture that cannot be read sends the player back without a message.
  Back();
  return false;
}

// The preview, the path and the remembered path are set together at the end, so a failure at any
// step leaves the former values in place.
bool CustomImageScreen::LoadPicture(const std::u16string& picture_path) {
  if (!controller) return false;
  RefPtr<FileSystem> native = controller->GetNativeFileSystem();
  RefPtr<ImageSource> source = LoadCustomPicture(native.get(), picture_path);
  if (!source) return false;
  const Size size = source->NativeSize();
  // An empty picture cannot be fitted into the box, and the fitted size is checked again below
  // because it could come out as zero.
  if (size.width <= 0 || size.height <= 0) return false;
  const Rect& box = controller->layout.GetRect("sc_img_rect");
  const Size target = FitSize(size, Size{box.right - box.left, box.bottom - box.top});
  if (target.width <= 0 || target.height <= 0) return false;
  RefPtr<Bitmap> scaled =
      LoadScaledPicture(source.get(), size, target, false, controller->GetScratchBitmap());
  if (!scaled) return false;
  preview = std::move(scaled);
  path = picture_path;
  // The next chooser starts in this picture's folder.
  controller->SetCustomPicturePath(picture_path);
  return true;
}

// Only a missing backdrop counts as failure. Without fonts the screen is still usable as a
// picture, but it gets no buttons or caption.
bool CustomImageScreen::MakeBackground() {
  if (!controller) return false;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  FileSystem* files = resources.get();
  background = LoadImageFile(files, u"Menu/custom_menu.jpg", kLoadDithered);
  if (!background) return false;
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return true;
  MakeBottomButtons(selectButton, backButton, Translator::LoadString(kTextSelect),
                    Translator::LoadString(kTextBack),
                    LoadImageFile(files, u"Menu/left.jpg", kLoadRgb565),
                    LoadImageFile(files, u"Menu/right.jpg", kLoadRgb565), *fonts, kButtonColour1,
                    kButtonColour2, background);
  const MaskedImage caption = fonts->RenderTextSprite(Translator::LoadString(kTextPreview),
                                                      kCaptionColour1, kCaptionColour2,
                                                      kCaptionFlags);
  if (caption.image && caption.mask) {
    // The caption is drawn into the backdrop bitmap itself, so Draw has no separate step for it.
    if (RefPtr<Surface> canvas = background->CreateSurface()) {
      const Rect& box = controller->layout.GetRect("opt_caption");
      const int32_t w = caption.image->Width();
      const int32_t h = caption.image->Height();
      // Centres the caption in its box. With a box from 0 to 240 and a caption 100 wide, x is 0 +
      // (140 >> 1) = 70. A caption 250 wide starts at -5 and sticks out equally on both sides.
      const Point at{box.left + ((box.right - box.left - w) >> 1),
                     box.top + ((box.bottom - box.top - h) >> 1)};
      canvas->BlitMasked(*caption.image, *caption.mask, at, Rect{0, 0, w, h});
    }
  }
  return true;
}

void CustomImageScreen::Select() {
  if (!controller) return;
  // A game that begins takes this screen's place, so the reference must outlast the call.
  RefPtr<CustomImageScreen> self(this);
  if (controller->BeginCustomGame(path, Size{0, 0}, returnState)) return;
  // The controller has shown nothing: it could not even begin.
  const std::u16string caption = Translator::LoadString(kTextWarning);
  controller->ShowMessage(caption.c_str(), Translator::LoadString(kTextUnknownError),
                          MakeRef<TargetAction>(RefPtr<RefObject>(this), &BackToCarousel),
                          nullptr, false);
}

// `wentBack_` is set before the controller is called, and LoadState reads it to avoid asking for
// the carousel twice.
void CustomImageScreen::Back() {
  if (!controller) return;
  RefPtr<CustomImageScreen> self(this);
  wentBack_ = true;
  // An empty item: the carousel opens on its last selected item.
  controller->ShowSelectPack(u"", returnState);
}

// ---- Input ----

Button* CustomImageScreen::ButtonAt(int32_t index) {
  // Null for any other index, so callers must rule out kNone before using the result.
  return index == kSelectButton ? &selectButton : index == kBackButton ? &backButton : nullptr;
}

int32_t CustomImageScreen::HitTest(Point point) const {
  // Until a backdrop exists nothing is drawn, so the pen must not hit anything either.
  if (!background) return kNone;
  if (backButton.Contains(point)) return kBackButton;
  if (selectButton.Contains(point)) return kSelectButton;
  return kNone;
}

void CustomImageScreen::OnPenDown(int32_t x, int32_t y) {
  const int32_t hit = HitTest(Point{x, y});
  if (hit == kNone) return;
  pressedButton = hit;
  ButtonAt(hit)->state = kButtonPressed;
  if (host) host->InvalidateAll();
}

void CustomImageScreen::OnPenUp(int32_t x, int32_t y) {
  if (pressedButton == kNone) return;
  RefPtr<CustomImageScreen> self(this);
  const int32_t pressed = pressedButton;
  // The press is cleared before the action runs, since Back and Select may replace the screen.
  pressedButton = kNone;
  ButtonAt(pressed)->state = kButtonNormal;
  // The action needs the pen to be lifted over the button it went down on. Sliding off cancels it
  // and only redraws the button as normal.
  if (HitTest(Point{x, y}) != pressed) {
    if (host) host->InvalidateAll();
    return;
  }
  if (pressed == kBackButton) {
    Back();
  } else {
    Select();
  }
}

// Only the two soft keys show a pressed button here. The actions wait for OnKeyUp, where Enter and
// Space also select.
void CustomImageScreen::OnKeyDown(int32_t key) {
  if (key == kKeySoftLeft) {
    backButton.state = kButtonPressed;
  } else if (key == kKeySoftRight) {
    selectButton.state = kButtonPressed;
  } else {
    return;
  }
  if (host) host->InvalidateAll();
}

void CustomImageScreen::OnKeyUp(int32_t key) {
  RefPtr<CustomImageScreen> self(this);
  if (key == kKeySoftLeft) {
    Back();
  } else if (key == kKeySoftRight || key == kKeyEnter || key == kKeySpace) {
    Select();
  }
}

void CustomImageScreen::Draw(Surface& surface) {
  if (!background) return;
  DrawBitmap(surface, *background, Point{0, 0});
  if (preview && controller) {
    const Rect& box = controller->layout.GetRect("sc_img_rect");
    // Centres the preview on the box's middle. For a box from 20 to 220 and a preview 151 wide, x
    // is 120 - 75 = 45.
    const Point at{(box.left + box.right) / 2 - (preview->Width() >> 1),
                   (box.top + box.bottom) / 2 - (preview->Height() >> 1)};
    DrawBitmap(surface, *preview, at);
  }
  DrawButton(selectButton, surface);
  DrawButton(backButton, surface);
}

// ---- State ----

bool CustomImageScreen::SaveState(std::vector<uint8_t>& state) {
  // LoadState reads these fields in the same order, so a change here must be made there too.
  AppendU32(state, static_cast<uint32_t>(mode));
  AppendString(state, path);
  AppendReturnState(returnState.get(), state);
  return true;
}

bool CustomImageScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  RefPtr<CustomImageScreen> self(this);
  // A cursor past the end is pulled back to the end. With 40 bytes and a cursor of 50, reading
  // starts at 40 and fails as a damaged record.
  uint32_t at = static_cast<uint32_t>(std::min<size_t>(cursor, state.size()));
  uint32_t saved_mode = 0;
  std::u16string saved_path;
  if (!ReadU32(state, at, saved_mode) || !ReadString(state, at, saved_path)) {
    cursor = at;
    // A damaged record has nothing to show either.
    Back();
    return false;
  }
  // The version is read through a copy of the position, because ReadReturnState has to start at
  // the version itself. If another value stands there, `at` has not moved and no return state is
  // taken.
  uint32_t probe = at;
  uint32_t version = 0;
  if (ReadU32(state, probe, version) && version == kReturnStateVersion) {
    size_t position = at;
    returnState = ReadReturnState(state, position);
    at = static_cast<uint32_t>(position);
  }
  cursor = at;
  // A record saved while a picture was shown reloads that picture. Any other mode passes null and
  // opens the chooser again.
  const bool shown = Init(returnState, saved_mode == kModeShown ? saved_path.c_str() : nullptr,
                          true);
  // A chooser closed again, or a picture gone since: the carousel, not a
  // screen with nothing on it.
  if (!shown && !wentBack_) Back();
  return shown;
}

}  // namespace qel
