/*
 * Bakes the whole menu once in Init and afterwards only changes button states and redraws. Init
 * stamps each caption into the background and the skins, so Draw needs no text work. Pen input
 * goes through HitTest to the inherited focus and press calls, while keys go to the shared
 * MenuScreen handlers; both work on the states in buttons, which ItemState hands out. A completed
 * choice comes back as an index to OnItemSelected, which passes it to the controller.
 */
#include "screens/main_menu_screen.h"

#include <string>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

struct MenuItem {
  const char* layoutKey;
  uint32_t caption;  // string id
  const char16_t* normal;
  const char16_t* selected;
  const char16_t* pressed;
};

// The row order must match Item below: a row's index is also the index into buttons and the value
// that OnItemSelected switches on.
constexpr MenuItem kItems[MainMenuScreen::kItemCount] = {
    {"mm_btn1", 107, u"Menu/mm1_norm.jpg", u"Menu/mm1_select.jpg", u"Menu/mm1_down.jpg"},
    {"mm_btn2", 108, u"Menu/mm2_norm.jpg", u"Menu/mm2_select.jpg", u"Menu/mm2_down.jpg"},
    {"mm_btn3", 104, u"Menu/mm3_norm.jpg", u"Menu/mm3_select.jpg", u"Menu/mm3_down.jpg"},
    {"mm_btn4", 103, u"Menu/mm4_norm.jpg", u"Menu/mm4_select.jpg", u"Menu/mm4_down.jpg"},
    {"mm_btn5", 109, u"Menu/mm5_norm.jpg", u"Menu/mm5_select.jpg", u"Menu/mm5_down.jpg"},
};

enum Item : int32_t { kNewGame = 0, kOptions, kHelp, kAbout, kExit };

// The help topic that About opens.
constexpr char16_t kAboutTopic[] = u"40";

// Does nothing for a null target, so a skin that failed to load is passed over. The sprite must
// already hold its image and mask.
void Stamp(const MaskedImage& sprite, const RefPtr<Bitmap>& target, Point at) {
  if (!target) return;
  if (RefPtr<Surface> surface = target->CreateSurface()) DrawMaskedImage(sprite, *surface, at);
}

}  // namespace

MainMenuScreen::MainMenuScreen(AppHost* host, GameControllerBase* controller)
    : host(host), controller(controller) {}

MainMenuScreen::~MainMenuScreen() = default;

bool MainMenuScreen::Init() {
  if (!controller) return false;
  Rect rects[kItemCount];
  for (int32_t i = 0; i < kItemCount; ++i) rects[i] = controller->layout.GetRect(kItems[i].layoutKey);
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();

  background = LoadImageFile(resources.get(), u"Menu/main_menu.jpg", kLoadRgb565);
  if (!background) return false;

  FontFactory* fonts = controller->GetFontFactory();
  GdiTextRenderer* renderer = host ? host->GetTextRenderer() : nullptr;
  // Half the renderer's offset for bold text, added to the caption's vertical position only; it is
  // 0 without a host or a renderer.
  const int32_t offset = renderer ? renderer->TextOffset(TextBold) / 2 : 0;

  for (int32_t i = 0; i < kItemCount; ++i) {
    const Rect& r = rects[i];
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t cy = (r.top + r.bottom) / 2;
    MaskedImage sprite;
    if (fonts) {
      sprite = fonts->RenderTextSprite(Translator::LoadString(kItems[i].caption), kCaptionColour1,
                                       kCaptionColour2, kCaptionFlags);
    }
    // Position and skins are set before the sprite is checked, so a button without a caption still
    // draws and takes taps.
    Button& button = buttons[i];
    button.x = r.left;
    button.y = r.top;
    button.normal.image = LoadImageFile(resources.get(), kItems[i].normal, kLoadRgb565);
    button.pressed.image = LoadImageFile(resources.get(), kItems[i].pressed, kLoadRgb565);
    button.selected.image = LoadImageFile(resources.get(), kItems[i].selected, kLoadRgb565);
    // An empty sprite (a caption that could not be rendered) is drawn nowhere.
    if (!sprite.image || !sprite.mask) continue;
    // Halves of the sprite's size round down; its size is never negative.
    const Point at{cx - (sprite.image->Width() >> 1), cy - (sprite.image->Height() >> 1) + offset};
    // The caption is part of the background as well as of every skin, so it
    // still shows where a skin does not cover its rectangle.
    Stamp(sprite, background, at);
    // A skin's pixel 0,0 lies at the button's corner, so the same spot is given relative to it:
    // with left 40, a caption at x 90 goes to x 50 in the skin.
    const Point in_skin{at.x - r.left, at.y - r.top};
    Stamp(sprite, button.normal.image, in_skin);
    Stamp(sprite, button.selected.image, in_skin);
    Stamp(sprite, button.pressed.image, Point{in_skin.x + 1, in_skin.y + 1});
  }

  // The state has to agree with the focus, which starts on item 0.
  buttons[kNewGame].state = kButtonSelected;
  ResetFocus();
  return true;
}

int32_t* MainMenuScreen::ItemState(int32_t index) {
  // The cast turns -1 into 4294967295, so one comparison rejects negative and too large indexes
  // alike.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kItemCount)) return nullptr;
  return &buttons[index].state;
}

void MainMenuScreen::OnItemSelected(int32_t index) {
  if (!controller) return;
  switch (index) {
    case kNewGame:
      controller->ShowSelectPack(u"", nullptr);
      break;
    case kOptions:
      controller->ShowOptions(nullptr);
      break;
    case kHelp:
      controller->ShowHelp(u"", nullptr);
      break;
    case kAbout:
      controller->ShowHelp(kAboutTopic, nullptr);
      break;
    case kExit:
      controller->Quit();
      break;
    default:
      break;
  }
}

int32_t MainMenuScreen::HitTest(Point point) const {
  for (int32_t i = kItemCount - 1; i >= 0; --i) {
    if (buttons[i].Contains(point)) return i;
  }
  return -1;
}

void MainMenuScreen::OnPenDown(int32_t x, int32_t y) {
  const int32_t item = HitTest(Point{x, y});
  // A miss leaves the focus where it was and asks for no redraw.
  if (item < 0) return;
  FocusAt(item);
  PressFocused();
  if (host) host->InvalidateAll();
}

void MainMenuScreen::OnPenUp(int32_t x, int32_t y) {
  // The chosen item may switch screens and release this one: keep it for the call.
  RefPtr<MainMenuScreen> self(this);
  ReleaseAt(HitTest(Point{x, y}));
  // This reads a member after the choice was carried out, so self must still hold the screen here.
  if (host) host->InvalidateAll();
}

void MainMenuScreen::OnKeyDown(int32_t key) { MenuScreen::OnKeyDown(*this, host, key); }

void MainMenuScreen::OnKeyUp(int32_t key) {
  // A key chooses on its release, so this call too may drop the last other reference to the
  // screen.
  RefPtr<MainMenuScreen> self(this);
  MenuScreen::OnKeyUp(*this, host, key);
}

void MainMenuScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  for (const Button& button : buttons) DrawButton(button, surface);
}

void MainMenuScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  // Without a background, out keeps the value it came with.
  if (!background) return;
  // The buttons go into the background bitmap itself, not a copy, and stay there. If no surface
  // can be made, the background still fades, without the buttons' current look.
  if (RefPtr<Surface> surface = background->CreateSurface()) {
    for (const Button& button : buttons) DrawButton(button, *surface);
  }
  out = MakeRef<ImageFadeTransition>(background, kExitPeriodMs, kExitRate);
}

}  // namespace qel
