/*
 * Shows and edits two options on a menu page whose fixed parts are painted into one background
 * bitmap. Init paints the caption, labels and check boxes there and sets up four buttons, which
 * Draw lays over it. Pen and key input end in ToggleRow, which changes a working copy and repaints
 * its box, or in Leave, with Accept before it when the choice is OK. The game state is written
 * only in Accept. LoadState replaces the working copies and repaints the boxes through ToggleRow
 * as well.
 */
#include "screens/options_screen.h"

#include <algorithm>
#include <utility>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "storage/field_codec.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr int32_t kKeySoftLeft = 112;
constexpr int32_t kKeySoftRight = 113;

constexpr uint32_t kTextOptions = 108;
constexpr uint32_t kTextBlinking = 129;
constexpr uint32_t kTextVibration = 130;
constexpr uint32_t kTextOk = 126;
constexpr uint32_t kTextCancel = 127;

struct Row {
  uint32_t label;
  const char* layoutKey;  // the row's y
};
// Indexed by row number, so the order must match kBlinkingRow and kVibrationRow: Init uses the
// same index for the label, the y key and the button.
constexpr Row kRows[OptionsScreen::kRowCount] = {{kTextBlinking, "opt_blink"},
                                                 {kTextVibration, "opt_vibro"}};

}  // namespace

// Copies both values, so later edits stay in the screen; the pointer to the game state is kept for
// Accept.
OptionsScreen::OptionsScreen(AppHost* host, GameControllerBase* controller,
                             GameState& game_state, RefPtr<GameState> return_state)
    : host(host),
      controller(controller),
      blinking(game_state.blinking),
      vibration(game_state.vibration),
      gameState(&game_state),
      returnState(std::move(return_state)) {}

OptionsScreen::~OptionsScreen() = default;

// The background must load first, as everything else is painted into it or measured from it.
// Without fonts the caption and the soft key faces are left out and Init still succeeds.
bool OptionsScreen::Init() {
  if (!controller) return false;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  FileSystem* files = resources.get();
  const LayoutTable& layout = controller->layout;
  FontFactory* fonts = controller->GetFontFactory();

  background = LoadImageFile(files, u"Menu/custom_menu.jpg", kLoadDithered);
  if (!background) return false;
  RefPtr<Surface> canvas = background->CreateSurface();
  if (!canvas) return false;

  // The check row keeps drawing after Init: each toggle repaints a box in the background through
  // it.
  checkRow = std::make_unique<CheckRow>(canvas, fonts, layout, kLabelColour1, kLabelColour2);
  checkRow->SetImages(LoadImageFile(files, u"Menu/cbox_on.jpg", kLoadRgb565),
                      LoadImageFile(files, u"Menu/cbox_off.jpg", kLoadRgb565),
                      LoadImageFile(files, u"Menu/cbox_med.jpg", kLoadRgb565));

  if (fonts) {
    const MaskedImage caption = fonts->RenderTextSprite(Translator::LoadString(kTextOptions),
                                                        kLabelColour1, kLabelColour2,
                                                        kCaptionFlags);
    if (caption.image && caption.mask) {
      // Centres the caption in its box. A box from 10 to 230 and a caption 101 wide give 10 + (119
      // >> 1) = 69. A caption one pixel too wide gives -1 >> 1 = -1, so it starts one pixel left
      // of the box, where a division would give 0.
      const Rect& box = layout.GetRect("opt_caption");
      const int32_t w = caption.image->Width();
      const int32_t h = caption.image->Height();
      // Arithmetic shifts: halves round towards minus infinity.
      const Point at{box.left + ((box.right - box.left - w) >> 1),
                     box.top + ((box.bottom - box.top - h) >> 1)};
      canvas->BlitMasked(*caption.image, *caption.mask, at, Rect{0, 0, w, h});
    }
    MakeBottomButtons(buttons[kOk], buttons[kCancel], Translator::LoadString(kTextOk),
                      Translator::LoadString(kTextCancel),
                      LoadImageFile(files, u"Menu/left.jpg", kLoadRgb565),
                      LoadImageFile(files, u"Menu/right.jpg", kLoadRgb565), *fonts,
                      kButtonColour1, kButtonColour2, background);
  }

  const RefPtr<Bitmap> frame_skin = LoadImageFile(files, u"Menu/opt_frame.jpg", kLoadRgb565);
  const RefPtr<Bitmap> frame_alpha = LoadImageFile(files, u"Menu/opt_frame_alpha.jpg", kLoad8Bit);
  const int32_t left = layout.GetInt("opt_left");
  for (int32_t row = 0; row < kRowCount; ++row) {
    const std::u16string label = Translator::LoadString(kRows[row].label);
    Size size{0, 0};
    // The measured height becomes the height of the row's frame. The frame's width is the
    // background's less the left margin on both sides: 240 with a margin of 10 gives 220.
    checkRow->MeasureRow(label, &size);
    const Point at{left, layout.GetInt(kRows[row].layoutKey)};
    checkRow->DrawRow(at, label);
    // Only a focused or pressed row shows its frame.
    const MaskedImage frame = BuildFrame9(
        Size{static_cast<int32_t>(int64_t{background->Width()} - 2 * int64_t{left}), size.height},
        frame_skin, frame_alpha);
    // With no normal image an unfocused row draws nothing of its own, and its label and box show
    // from the background.
    Button& button = buttons[row];
    button.normal = MaskedImage{};
    button.selected = frame;
    button.pressed = frame;
    button.x = at.x;
    button.y = at.y;
  }
  // The boxes come after the loop because DrawRowBox takes its position from the button, which the
  // loop sets.
  DrawRowBox(kBlinkingRow);
  DrawRowBox(kVibrationRow);
  ResetFocus();
  return true;
}

// ---- Rows ----

void OptionsScreen::DrawRowBox(int32_t row) {
  // Any value but 0 counts as on, so a stored 7 shows a ticked box.
  if (checkRow) checkRow->DrawBox(RowPoint(row), RowValue(row) != 0 ? kCheckOn : kCheckOff);
}

// Without flip this only repaints, which undoes the pressed look or shows freshly loaded values.
// The index check matters because RowValue takes any index but kBlinkingRow for the vibration.
void OptionsScreen::ToggleRow(int32_t row, bool flip) {
  if (row != kBlinkingRow && row != kVibrationRow) return;
  uint32_t& value = RowValue(row);
  // The result is always 0 or 1: a 7 becomes 0, and the next flip makes it 1.
  if (flip) value = value == 0 ? 1 : 0;
  DrawRowBox(row);
}

// Hands out the button's own state, so the list and the pen code change the same field. OK and
// Cancel get null, as they are no items of the list.
int32_t* OptionsScreen::ItemState(int32_t index) {
  if (index != kBlinkingRow && index != kVibrationRow) return nullptr;
  return &buttons[index].state;
}

void OptionsScreen::OnItemSelected(int32_t index) { ToggleRow(index, true); }

// Copies both words as they are, without reducing them to 0 or 1. The reserved option stays in the
// screen and is not written.
void OptionsScreen::Accept() {
  if (!gameState) return;
  gameState->blinking = blinking;
  gameState->vibration = vibration;
}

void OptionsScreen::Leave() {
  if (!controller) return;
  // Holds a reference until the end, since the controller may let go of this screen while
  // returnState is still to be read.
  RefPtr<OptionsScreen> self(this);
  controller->ClearPreviousScreen();
  // A game in progress wins even when there is a return state.
  if (controller->HasGame()) {
    controller->ShowPreview();
  } else if (returnState) {
    controller->RestoreState(returnState.get());
  } else {
    controller->ShowMainMenu();
  }
}

// ---- Input ----

int32_t OptionsScreen::HitTest(Point point) const {
  for (int32_t i = 0; i < static_cast<int32_t>(buttons.size()); ++i) {
    if (buttons[i].Contains(point)) return i;
  }
  return kNone;
}

void OptionsScreen::OnPenDown(int32_t x, int32_t y) {
  pressedButton = HitTest(Point{x, y});
  if (pressedButton == kNone) return;
  // Clears all four first, so that only the button under the pen looks active.
  for (Button& button : buttons) button.state = kButtonNormal;
  if (pressedButton == kBlinkingRow || pressedButton == kVibrationRow) {
    // Only the look of the box changes here; the value waits for OnPenUp.
    if (checkRow) checkRow->DrawBox(RowPoint(pressedButton), kCheckPressed);
    buttons[pressedButton].state = kButtonSelected;
    FocusAt(pressedButton);
  } else {
    buttons[pressedButton].state = kButtonPressed;
  }
  if (host) host->InvalidateAll();
}

void OptionsScreen::OnPenUp(int32_t x, int32_t y) {
  if (pressedButton == kNone) return;
  RefPtr<OptionsScreen> self(this);
  const int32_t pressed = pressedButton;
  // Cleared before acting, so a second pen up without a new press does nothing.
  pressedButton = kNone;
  // The pen must lift on the button it pressed: sliding from OK to Cancel triggers neither.
  const bool on_it = HitTest(Point{x, y}) == pressed;
  switch (pressed) {
    case kBlinkingRow:
    case kVibrationRow:
      // Lifted elsewhere: the box shows the row's value again, the row keeps the focus.
      ToggleRow(pressed, on_it);
      if (host) host->InvalidateAll();
      return;
    case kOk:
      if (on_it) {
        Accept();
        Leave();
        return;
      }
      break;
    // Only Cancel can arrive here, as HitTest gives 0 to 3 and the other three have their cases.
    default:
      if (on_it) {
        Leave();
        return;
      }
      break;
  }
  buttons[pressed].state = kButtonNormal;
  if (host) host->InvalidateAll();
}

// A soft key only changes its button's look here; OnKeyUp does the work.
void OptionsScreen::OnKeyDown(int32_t key) {
  if (key == kKeySoftLeft) {
    buttons[kOk].state = kButtonPressed;
  } else if (key == kKeySoftRight) {
    buttons[kCancel].state = kButtonPressed;
  }
  MenuScreen::OnKeyDown(*this, host, key);
}

void OptionsScreen::OnKeyUp(int32_t key) {
  // Leave, or a choice made through the list, runs inside this call, so the screen must outlive
  // it.
  RefPtr<OptionsScreen> self(this);
  switch (key) {
    case kKeySoftLeft:
      Accept();
      Leave();
      return;
    case kKeySoftRight:
      Leave();
      return;
    default:
      break;
  }
  // Enter and Space choose the focused row, which toggles it.
  MenuScreen::OnKeyUp(*this, host, key);
}

// ---- Drawing ----

void OptionsScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  for (const Button& button : buttons) DrawButton(button, surface);
}

// Paints the buttons into the background itself, not into a copy, so that they fade along with it.
// The bitmap stays changed, so this belongs at the end of the screen's life. Without a background
// `out` is left as it was.
void OptionsScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  if (!background) return;
  if (RefPtr<Surface> surface = background->CreateSurface()) {
    for (const Button& button : buttons) DrawButton(button, *surface);
  }
  out = MakeRef<ImageFadeTransition>(background, kExitPeriodMs, kExitRate);
}

// ---- State ----

bool OptionsScreen::SaveState(std::vector<uint8_t>& state) {
  // LoadState reads these words in the same order. With no return state the record ends after the
  // third, at 12 bytes.
  AppendU32(state, blinking);
  AppendU32(state, vibration);
  AppendU32(state, reservedOption);
  AppendReturnState(returnState.get(), state);
  return true;
}

bool OptionsScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  // Clamped before narrowing, so a cursor past the end starts at the end and finds nothing to
  // read. A word that is missing leaves its field as it was.
  uint32_t at = static_cast<uint32_t>(std::min<size_t>(cursor, state.size()));
  ReadU32(state, at, blinking);
  ReadU32(state, at, vibration);
  ReadU32(state, at, reservedOption);
  ToggleRow(kBlinkingRow, false);
  ToggleRow(kVibrationRow, false);
  returnState = nullptr;
  // The version is read through a second position, because ReadReturnState wants to start at the
  // version word. If that word is 0, the cursor stays in front of it: 12 in a record of 16 bytes.
  uint32_t probe = at;
  uint32_t version = 0;
  // A word that is there and not 0 is the version of a return state.
  if (ReadU32(state, probe, version) && version != 0) {
    size_t position = at;
    returnState = ReadReturnState(state, position);
    cursor = position;
  } else {
    cursor = at;
  }
  return true;
}

}  // namespace qel
