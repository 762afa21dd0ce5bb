/*
 * Fits a picture to the display, draws it above or behind two keys, and turns pen and key releases
 * into a controller call that shows the game or its menu. Init prepares the picture, the view size
 * and the keys, which Draw then uses, both for the display and for the snapshot in
 * MakeExitTransition. A release first records its destination in exitTo, which the transition
 * reads later. Presses only change how a key looks; Activate clears that look whenever the screen
 * comes or goes.
 */
#include "game/preview_screen.h"

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_screen.h"
#include "gfx/blit.h"
#include "gfx/font_factory.h"
#include "gfx/image_decode.h"
#include "gfx/light_map.h"
#include "gfx/picture_effects.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr int32_t kKeyF1 = 112;
constexpr int32_t kKeyF2 = 113;

}  // namespace

PreviewScreen::PreviewScreen(AppHost* host, RefPtr<Bitmap> picture,
                             GameControllerBase* controller)
    : host(host), controller(controller), picture(std::move(picture)) {
  // Taken before Init puts the fitted copy in place, so the colour comes from the full-size
  // picture. The parameter has been moved from by now, hence the member; with no picture the
  // colour stays 0.
  if (this->picture) fillColour = AverageEdgeColour(*this->picture);
  useButtonBar = controller->layout.GetInt("prv_std_btn");
  buttonBarHeight = controller->layout.GetInt("std_btn_height");
}

PreviewScreen::~PreviewScreen() = default;

bool PreviewScreen::Init(ColorRef colour_a, ColorRef colour_b, RefPtr<Bitmap> screen_picture) {
  const Size render = host->GetRenderSize();
  Size area = render;
  RefPtr<FileSystem> fs = controller->GetResourceFileSystem();
  if (useButtonBar) {
    barImage = LoadImageFile(fs.get(), u"Menu/button.jpg", kLoadRgb565);
    // Two rows more than the bar are held back as a gap. On a 320-row display with a 24-row bar
    // the area is 294 rows, and Draw places a picture of that height at (320 - 294 - 24) >> 1 = 1,
    // leaving one free row above and one below.
    area.height -= buttonBarHeight + 2;
  }
  if (screen_picture) {
    picture = std::move(screen_picture);
  } else if (picture && picture->Width() > 0 && picture->Height() > 0 && area.width > 0 &&
             area.height > 0) {
    const Size fit = FitSize(picture->GetSize(), area);
    RefPtr<Bitmap> fitted = MakeRef<Bitmap>(fit, PixelFormat::kRgb565);
    {
      BitmapSurface surface(fitted);
      surface.StretchBlit(*picture, Rect::FromSize(0, 0, fit.width, fit.height),
                          Rect::FromSize(0, 0, picture->Width(), picture->Height()));
    }
    // Replaced only after the blit, which still reads from the old picture.
    picture = std::move(fitted);
  }
  // Must be set before the soft keys are made, since they are laid out from it. It keeps the full
  // display height; Draw takes the bar off itself.
  viewSize = render;
  const std::u16string menu = Translator::LoadString(kStringMenu);
  const std::u16string resume = Translator::LoadString(kStringResume);
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return true;  // no captions to make: the keys stay without a look
  if (useButtonBar) {
    RefPtr<Bitmap> left = LoadImageFile(fs.get(), u"Menu/left.jpg", kLoadRgb565);
    RefPtr<Bitmap> right = LoadImageFile(fs.get(), u"Menu/right.jpg", kLoadRgb565);
    MakeBottomButtons(menuButton, resumeButton, menu, resume, left, right, *fonts, kBarColour1,
                      kBarColour2, barImage);
    menuButton.y = render.height - buttonBarHeight;
    resumeButton.y = render.height - buttonBarHeight;
  } else if (controller->lightMap) {
    MakeSoftkeyButtons(menuButton, resumeButton, menu, resume, kSoftkeyLevel,
                       kSoftkeyPressedLevel, *fonts, colour_a, colour_b, *controller->lightMap,
                       viewSize, viewSize.width >> 4, fillColour, picture);
  }
  return true;
}

Button* PreviewScreen::HitButton(Point point) {
  if (menuButton.Contains(point)) return &menuButton;
  if (resumeButton.Contains(point)) return &resumeButton;
  return nullptr;
}

void PreviewScreen::ShowGame() {
  // Recorded before the controller is called, so a transition made during that call already knows
  // the destination.
  exitTo = kExitGame;
  controller->ShowGame();
}

void PreviewScreen::OpenGameMenu() {
  exitTo = kExitMenu;
  // Passes a counted reference to this screen, so the object must itself be owned through RefPtr.
  controller->ShowGameMenu(picture, RefPtr<Screen>(this));
}

void PreviewScreen::OnPenDown(int32_t x, int32_t y) {
  Button* hit = HitButton(Point{x, y});
  if (!hit) return;
  pressedButton = hit;
  hit->state = kButtonPressed;
  host->InvalidateAll();
}

void PreviewScreen::OnPenUp(int32_t x, int32_t y) {
  RefPtr<PreviewScreen> self(this);  // leaving may drop the game and this screen
  Button* hit = HitButton(Point{x, y});
  Button* pressed = pressedButton;
  // Also equal when both are null: a tap on the open picture takes the else branch and resumes.
  if (hit == pressed) {
    pressedButton = nullptr;
    if (hit == &menuButton) {
      OpenGameMenu();
    } else {
      ShowGame();
    }
    return;
  }
  if (pressed) {
    // A press released elsewhere only takes the pressed look back.
    pressed->state = kButtonNormal;
    pressedButton = nullptr;
    host->InvalidateAll();
    return;
  }
  // No press was recorded, yet the release is over a key, even Menu: the game resumes.
  ShowGame();
}

void PreviewScreen::OnDoubleTap(int32_t, int32_t) {
  RefPtr<PreviewScreen> self(this);
  ShowGame();
}

void PreviewScreen::OnKeyDown(int32_t key) {
  if (key == kKeyF1) {
    // Leaves pressedButton alone, so a held key is not mistaken for a pen press in OnPenUp.
    menuButton.state = kButtonPressed;
    host->InvalidateAll();
  } else if (key == kKeyF2) {
    resumeButton.state = kButtonPressed;
    host->InvalidateAll();
  }
}

void PreviewScreen::OnKeyUp(int32_t key) {
  RefPtr<PreviewScreen> self(this);
  if (key == kKeyF1) {
    OpenGameMenu();
  } else {
    ShowGame();
  }
}

void PreviewScreen::Draw(Surface& surface) {
  const int32_t bar = useButtonBar ? buttonBarHeight : 0;
  Rect place = Rect::FromSize(0, 0, 0, 0);
  if (picture) {
    const int32_t x = (viewSize.width - picture->Width()) >> 1;
    // The picture is centred in the rows above the bar, which is 0 high when the bar is off.
    const int32_t y = (viewSize.height - picture->Height() - bar) >> 1;
    place = Rect::FromSize(x, y, picture->Width(), picture->Height());
  }
  FillAroundRect(surface, fillColour, place, nullptr);
  if (useButtonBar && barImage) DrawBitmap(surface, *barImage, Point{0, viewSize.height - bar});
  if (picture) {
    surface.BlitAlpha(*picture, 255, Point{place.left, place.top},
                      Rect::FromSize(0, 0, picture->Width(), picture->Height()));
  }
  // A snapshot drawn while the screen is inactive therefore shows the picture without its keys.
  if (active == 1) {
    DrawButton(menuButton, surface);
    DrawButton(resumeButton, surface);
  }
}

void PreviewScreen::Activate(bool is_active) {
  menuButton.state = kButtonNormal;
  resumeButton.state = kButtonNormal;
  pressedButton = nullptr;
  active = is_active ? 1 : 0;
}

void PreviewScreen::MakeExitTransition(RefPtr<Transition>& out, Screen*) {
  // The preview lives only beside a game screen, whose snapshot it borrows.
  RefPtr<GameScreen> game = controller->GetGameScreen();
  if (!game || viewSize.width <= 0 || viewSize.height <= 0) return;
  if (!game->snapshot) {
    game->snapshot = MakeRef<Bitmap>(viewSize, PixelFormat::kRgb565);
  } else {
    game->snapshot->SetSize(viewSize);
  }
  {
    BitmapSurface surface(game->snapshot);
    Draw(surface);
  }
  // Halved only on the way to the game, and only after the drawing surface is gone. On the way to
  // the menu the snapshot stays at full view size.
  if (exitTo == kExitGame && game->UsesHalfSizeRendering()) game->snapshot->Halve();
  out = MakeRef<ImageFadeTransition>(game->snapshot, kFadePeriodMs, kFadeRate);
}

}  // namespace qel
