#include "game/intro_screen.h"

#include <algorithm>
#include <string>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_controller.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "platform/os/clock.h"
#include "ui/button.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr int32_t kOpaque = 255;
constexpr int kIntroKeys = 5;

}  // namespace

IntroScreen::IntroScreen(AppHost* host, GameControllerBase* controller, RefPtr<Bitmap> picture_in)
    : host(host), controller(controller), picture(std::move(picture_in)) {
  if (picture) pictureRect = Rect{0, 0, picture->Width(), picture->Height()};
  if (GdiTextRenderer* renderer = host->GetTextRenderer()) snapshot = renderer->CaptureWindow();
  const Size render = host->GetRenderSize();
  if (snapshot && snapshot->GetSize() != render) {
    const int64_t across = static_cast<int64_t>(snapshot->Width()) * render.height;
    const int64_t down = static_cast<int64_t>(snapshot->Height()) * render.width;
    RefPtr<Bitmap> fitted;
    // Another aspect ratio would be distorted: the picture then shows at once.
    if (across == down) fitted = NewBitmap(render, PixelFormat::kRgb565);
    if (fitted) {
      if (RefPtr<Surface> surface = fitted->CreateSurface()) {
        surface->StretchBlit(*snapshot, Rect{0, 0, render.width, render.height},
                             Rect{0, 0, snapshot->Width(), snapshot->Height()});
      }
    }
    snapshot = fitted;
  }
}

IntroScreen::~IntroScreen() = default;

void IntroScreen::Leave() {
  timer = nullptr;
  controller->RestoreState(nullptr);
}

void IntroScreen::Activate(bool active) {
  if (!active) return;
  lastTick = os::GetTickCount();
  if (snapshot) {
    timer = host->CreateTimer(kFadeInTickMs, &IntroScreen::Tick, this);
  } else {
    fadeIn = kOpaque;
    timer = host->CreateTimer(kHoldMs, &IntroScreen::Tick, this);
  }
}

void IntroScreen::Tick(void* intro) {
  // Held: leaving replaces the screens, and with them maybe the last
  // reference to this one.
  RefPtr<IntroScreen> self(static_cast<IntroScreen*>(intro));
  self->Step();
}

void IntroScreen::Step() {
  const uint32_t now = os::GetTickCount();
  if (fadeIn < kOpaque) {
    // In 64 bits: a clock that jumps far must not wrap the level around.
    const int64_t level = static_cast<int64_t>(fadeIn) + (now - lastTick);
    fadeIn = static_cast<int32_t>(std::min<int64_t>(level, kOpaque));
    lastTick = now;
    if (fadeIn >= kOpaque) {
      snapshot = nullptr;
      fadeIn = kOpaque;
      timer = host->CreateTimer(kHoldMs, &IntroScreen::Tick, this);
    }
    host->InvalidateAll();
    return;
  }
  if (fadeOut == 255) {
    // The hold has ended; the first darkening step counts 2 ms.
    lastTick = now - 2;
    timer = nullptr;
  }
  if (fadeOut == 0) {
    timer = nullptr;
    controller->RestoreState(nullptr);
    return;
  }
  if (fadeOut == 1) {
    fadeOut = 0;
  } else {
    // One level per 2 ms; levels 1 and 0 are both drawn black.
    const uint32_t d = (now - lastTick) / 2;
    const uint32_t level = d > fadeOut ? 1u : fadeOut - d;
    fadeOut = static_cast<uint8_t>(level == 0 ? 1 : level);
  }
  lastTick = now;
  host->InvalidateAll();
  if (!timer) timer = host->CreateTimer(kFadeOutTickMs, &IntroScreen::Tick, this);
}

void IntroScreen::Draw(Surface& surface) {
  if (!picture) {
    surface.FillRect(0, nullptr);
    return;
  }
  if (fadeIn < kOpaque && snapshot) {
    DrawBitmap(surface, *snapshot, Point{0, 0});
    surface.BlitAlpha(*picture, fadeIn, Point{0, 0}, Rect{0, 0, picture->Width(), picture->Height()});
    return;
  }
  surface.BlitDimmed(*picture, fadeOut == 1 ? 0 : fadeOut, Point{0, 0}, pictureRect);
}

void IntroScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  RefPtr<FadeTransition> fade = MakeRef<FadeTransition>(kExitPeriodMs, kExitRate);
  fade->alpha = kOpaque;
  out = fade;
}

// ---- The controller's start of it --------------------------------------------

bool GameController::RunIntro() {
  // Only the names before the first empty one take part.
  int count = 0;
  while (count < kIntroKeys &&
         !layout.GetString("intro" + std::to_string(count + 1)).empty()) {
    ++count;
  }
  if (count == 0) return false;
  const uint32_t index = gameState.introCounter % static_cast<uint32_t>(count);
  ++gameState.introCounter;
  const std::u16string& path = layout.GetString("intro" + std::to_string(index + 1));
  RefPtr<Bitmap> picture = LoadImageFile(resourceFileSystem.get(), path, kLoadRgb565);
  if (!picture) return false;
  RefPtr<Screen> intro = screens_->MakeIntro(host, this, picture);
  if (!intro) return false;
  // Id 0: "state.dat"'s screen id survives the intro. There is no screen
  // before it, so no transition is installed either.
  SwitchScreen(intro, kScreenKeep, true);
  saveBlocked = true;
  return true;
}

}  // namespace qel
