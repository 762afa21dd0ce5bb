/*
 * Builds and runs a five-button menu laid over a covered screen. Init bakes the skin, a tinted
 * copy of the covered picture and the buttons' normal look into one background bitmap, so Draw
 * only blits that and lets DrawButton add what each state calls for. Pen and key events go through
 * SelectionList, which reaches the button states through ItemState; a chosen item arrives at
 * OnItemSelected, which asks the controller or host to move on. MakeExitTransition turns the
 * background into a fading image, and fadeOwnBackground decides whether it is used up or copied.
 */
#include "game/game_menu_screen.h"

#include <string>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_screen.h"
#include "game/game_state.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/picture_effects.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

// Text ids for Translator::LoadString, indexed by item: entry 0 belongs to kResume and entry 4 to
// kExit, so the order must follow those constants.
constexpr uint32_t kCaptions[GameMenuScreen::kItemCount] = {110, 107, 108, 104, 109};

// Stamps an image through its mask; a part that is missing is left out.
void StampMasked(Surface& surface, const Bitmap* image, const Bitmap* mask, Point at) {
  if (!image || !mask) return;
  surface.BlitMasked(*image, *mask, at, Rect::FromSize(0, 0, image->Width(), image->Height()));
}

// A pressed or selected look: the background under the button, the skin
// through its mask, the caption centred on the skin.
MaskedImage MakeLook(const Bitmap& background, const Rect& area, const RefPtr<Bitmap>& skin,
                     const RefPtr<Bitmap>& skin_mask, const MaskedImage& caption) {
  MaskedImage look;
  if (!skin || skin->Width() <= 0 || skin->Height() <= 0) return look;
  look.image = MakeRef<Bitmap>(skin->GetSize(), PixelFormat::kRgb565);
  BitmapSurface surface(look.image);
  surface.Blit(background, Point{0, 0}, area);
  StampMasked(surface, skin.get(), skin_mask.get(), Point{0, 0});
  if (caption.image) {
    // Each size is halved on its own, so a 101 wide skin and a 40 wide caption give 50 - 20 = 30;
    // a caption wider than the skin gets a negative offset.
    StampMasked(surface, caption.image.get(), caption.mask.get(),
                Point{(skin->Width() >> 1) - (caption.image->Width() >> 1),
                      (skin->Height() >> 1) - (caption.image->Height() >> 1)});
  }
  return look;
}

}  // namespace

Rect GameMenuScreen::CropToFrame(Size picture, Size frame) {
  const int64_t pw = picture.width, ph = picture.height;
  const int64_t fw = frame.width, fh = frame.height;
  if (pw <= 0 || ph <= 0 || fw <= 0 || fh <= 0) return Rect{0, 0, 0, 0};
  // The aspects are compared by cross-multiplying, in 64 bits so that the products cannot
  // overflow. A 240x320 picture in a 200x200 frame has 48000 <= 64000, so the full width stays, h
  // = 240 * 200 / 200 = 240 and top = (320 - 240) / 2 = 40.
  if (pw * fh <= ph * fw) {
    const int64_t h = pw * fh / fw;
    const int32_t top = static_cast<int32_t>((ph - h) / 2);
    return Rect{0, top, picture.width, top + static_cast<int32_t>(h)};
  }
  const int64_t w = ph * fw / fh;
  const int32_t left = static_cast<int32_t>((pw - w) / 2);
  return Rect{left, 0, left + static_cast<int32_t>(w), picture.height};
}

GameMenuScreen::GameMenuScreen(AppHost* host, GameControllerBase* controller,
                               RefPtr<Screen> covered)
    : host(host), controller(controller), heldScreen(std::move(covered)) {}

GameMenuScreen::~GameMenuScreen() = default;

bool GameMenuScreen::Init(RefPtr<Bitmap> picture) {
  RefPtr<FileSystem> fs = controller->GetResourceFileSystem();
  background = LoadImageFile(fs.get(), u"Menu/gamemenu.jpg", kLoadRgb565);
  if (background && picture && picture->Format() == PixelFormat::kRgb565) {
    // The four fields are used as margin widths, not as a rectangle. Margins that use up the
    // background make frame zero or negative; CropToFrame then answers an empty rect and the
    // picture is skipped.
    const Rect& m = controller->layout.GetRect("gm_frame_weight");
    const Size frame{background->Width() - m.right - m.left,
                     background->Height() - m.bottom - m.top};
    const Rect crop = CropToFrame(picture->GetSize(), frame);
    if (!crop.IsEmpty()) {
      RefPtr<Bitmap> framed = MakeRef<Bitmap>(frame, background->Format());
      {
        BitmapSurface surface(framed);
        surface.StretchBlit(*picture, Rect::FromSize(0, 0, frame.width, frame.height), crop);
      }
      DuotoneTint(*framed, kTintHigh, kTintLow, 256);
      BitmapSurface surface(background);
      surface.BlitAlpha(*framed, kFrameAlpha, Point{m.left, m.top},
                        Rect::FromSize(0, 0, frame.width, frame.height));
    }
  }
  const RefPtr<Bitmap> normal = LoadImageFile(fs.get(), u"Menu/button_normal.jpg", kLoadRgb565);
  const RefPtr<Bitmap> select = LoadImageFile(fs.get(), u"Menu/button_select.jpg", kLoadRgb565);
  const RefPtr<Bitmap> down = LoadImageFile(fs.get(), u"Menu/button_down.jpg", kLoadRgb565);
  const RefPtr<Bitmap> normal_mask =
      LoadImageFile(fs.get(), u"Menu/button_normal_mask.jpg", kLoad8Bit);
  const RefPtr<Bitmap> select_mask =
      LoadImageFile(fs.get(), u"Menu/button_select_mask.jpg", kLoad8Bit);
  const RefPtr<Bitmap> down_mask = LoadImageFile(fs.get(), u"Menu/button_down_mask.jpg", kLoad8Bit);
  FontFactory* fonts = controller->GetFontFactory();
  for (int32_t i = 0; i < kItemCount; ++i) {
    const std::string key = "gm_btn" + std::to_string(i + 1);
    const Rect r = controller->layout.GetRect(key);
    MaskedImage caption;
    if (fonts) {
      caption = fonts->RenderTextSprite(Translator::LoadString(kCaptions[i]), kCaptionColour1,
                                        kCaptionColour2, kCaptionFlags);
    }
    Button& button = buttons[static_cast<size_t>(i)];
    button.x = r.left;
    button.y = r.top;
    if (!background) continue;
    // Both looks copy the background under the button, so they must be made before the normal skin
    // is stamped there; afterwards that skin would show through wherever their masks let it.
    button.pressed = MakeLook(*background, r, down, down_mask, caption);
    button.selected = MakeLook(*background, r, select, select_mask, caption);
    BitmapSurface surface(background);
    StampMasked(surface, normal.get(), normal_mask.get(), Point{r.left, r.top});
    if (caption.image) {
      StampMasked(surface, caption.image.get(), caption.mask.get(),
                  Point{((r.left + r.right) >> 1) - (caption.image->Width() >> 1),
                        ((r.top + r.bottom) >> 1) - (caption.image->Height() >> 1)});
    }
  }
  buttons[kResume].state = kButtonSelected;
  ResetFocus();
  return true;
}

// Gives SelectionList a pointer into buttons, so a state written through it shows in the next
// Draw; null for an index outside 0 to 4.
int32_t* GameMenuScreen::ItemState(int32_t index) {
  if (index < 0 || index >= kItemCount) return nullptr;
  return &buttons[static_cast<size_t>(index)].state;
}

int32_t GameMenuScreen::ItemAt(Point point) const {
  // Draw paints the buttons in rising order, so where two overlap the search from the end finds
  // the one on top.
  for (int32_t i = kItemCount - 1; i >= 0; --i) {
    if (buttons[static_cast<size_t>(i)].Contains(point)) return i;
  }
  return -1;
}

void GameMenuScreen::Resume() {
  if (!controller->HasGame()) {
    controller->ReturnToPreviousScreen();
    return;
  }
  // Cleared before ShowGame, so that MakeExitTransition leaves background whole and fits the
  // fading image to the game's rendering.
  fadeOwnBackground = 0;
  controller->ShowGame();
}

void GameMenuScreen::OnItemSelected(int32_t index) {
  if (index == kResume) {
    Resume();
    return;
  }
  if (index == kExit) {
    host->Quit();
    return;
  }
  if (index != kNewGame && index != kOptions && index != kHelp) return;
  // The next screen hands this snapshot back when it is left, which brings
  // the covered game back.
  RefPtr<GameState> state = MakeRef<GameState>();
  controller->CaptureState(*state);
  if (index == kNewGame) {
    controller->ShowSelectPack(u"", state);
  } else if (index == kOptions) {
    controller->ShowOptions(state);
  } else {
    controller->ShowHelp(nullptr, state);
  }
}

void GameMenuScreen::OnPenDown(int32_t x, int32_t y) {
  const int32_t item = ItemAt(Point{x, y});
  if (item < 0) return;
  FocusAt(item);
  PressFocused();
  host->InvalidateAll();
}

void GameMenuScreen::OnPenUp(int32_t x, int32_t y) {
  // The chosen item may switch screens and drop this one.
  RefPtr<GameMenuScreen> self(this);
  AppHost* h = host;
  // A pen lifted off the buttons gives -1 here, and ReleaseAt is called all the same.
  ReleaseAt(ItemAt(Point{x, y}));
  h->InvalidateAll();
}

void GameMenuScreen::OnKeyDown(int32_t key) {
  RefPtr<GameMenuScreen> self(this);
  MenuScreen::OnKeyDown(*this, host, key);
}

void GameMenuScreen::OnKeyUp(int32_t key) {
  RefPtr<GameMenuScreen> self(this);
  MenuScreen::OnKeyUp(*this, host, key);
}

void GameMenuScreen::Draw(Surface& surface) {
  if (background) {
    surface.Blit(*background, Point{0, 0},
                 Rect::FromSize(0, 0, background->Width(), background->Height()));
  }
  for (const Button& button : buttons) DrawButton(button, surface);
}

bool GameMenuScreen::SaveState(std::vector<uint8_t>& state) {
  // With no covered screen nothing is appended and the save still counts as done.
  return heldScreen ? heldScreen->SaveState(state) : true;
}

void GameMenuScreen::MakeExitTransition(RefPtr<Transition>& out, Screen*) {
  if (!background) return;
  if (fadeOwnBackground) {
    {
      BitmapSurface surface(background);
      for (const Button& button : buttons) DrawButton(button, surface);
    }
    // The move saves a copy but leaves background null: a later Draw paints the buttons alone, and
    // a second call here returns without a transition.
    RefPtr<Bitmap> image = std::move(background);
    out = MakeRef<ImageFadeTransition>(image, kFadePeriodMs, kFadeRate);
    return;
  }
  RefPtr<Bitmap> image = MakeRef<Bitmap>(background->GetSize(), PixelFormat::kRgb565);
  {
    BitmapSurface surface(image);
    Draw(surface);
  }
  RefPtr<GameScreen> game = controller->GetGameScreen();
  // A game that draws at half size needs the fading image at the same scale.
  if (game && game->UsesHalfSizeRendering()) image->Halve();
  out = MakeRef<ImageFadeTransition>(image, kFadePeriodMs, kFadeRate);
}

}  // namespace qel
