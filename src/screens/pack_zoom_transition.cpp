/*
 * Plays the change from carousel to next screen by a step counter: Step advances it and Draw
 * derives the frame from it. The constructor turns the carousel's background into a canvas and
 * fixes the start and end rectangles. In the first half Draw stretches the centre image onto that
 * canvas and shows it dimmed; in the second it draws the current screen under a thinning black
 * cover.
 */
#include "screens/pack_zoom_transition.h"

#include <algorithm>

#include "app/game_controller_base.h"
#include "gfx/image_decode.h"
#include "screens/select_pack_screen.h"
#include "storage/stream.h"

namespace qel {
namespace {

// Each zoom step covers 36/256 of the way and darkens by 36 levels.
constexpr int32_t kStepShare = 36;
// The mirror starts at 64 and fades by 8 per step.
constexpr int32_t kMirrorAlphaStep = 8;

Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

// Moves p/256 of the way, rounding down for negative differences too: 60 to 20 at p = 252 gives 60
// - 40 = 20, while 180 to 220 gives 219.
int32_t Toward(int32_t from, int32_t to, int32_t p) {
  return from + static_cast<int32_t>((int64_t{to - from} * p) >> 8);
}

}  // namespace

PackZoomTransition::PackZoomTransition(GameControllerBase* controller,
                                       RefPtr<SelectPackScreen> carousel, Screen* next_screen)
    : screen(std::move(carousel)), nextScreen(next_screen) {
  if (!screen) return;
  if (!screen->background && controller) {
    RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
    screen->background = LoadImageFile(resources.get(), u"Menu/menu_select_pack.jpg", kLoadDithered);
  }
  if (screen->background) canvas = screen->background->CreateSurface();
  if (canvas) {
    // LayoutCarousel runs before centreRect is read, so the start rectangle matches what was just
    // painted.
    centreImage = screen->LayoutCarousel(*canvas, false);
    startRect = screen->centreRect;
    screen->DrawTitleAndButtons(*canvas);
  } else {
    startRect = screen->centreRect;
    centreImage = screen->ItemImage(screen->current);
  }
  if (controller) endRect = controller->layout.GetRect("sgm_zoom_chnr");
}

PackZoomTransition::~PackZoomTransition() = default;

Rect PackZoomTransition::ZoomRect(int32_t step) const {
  const int32_t p = std::min(kStepShare * step, 256);
  return Rect{Toward(startRect.left, endRect.left, p), Toward(startRect.top, endRect.top, p),
              Toward(startRect.right, endRect.right, p), Toward(startRect.bottom, endRect.bottom, p)};
}

bool PackZoomTransition::Step(uint32_t elapsed_ms) {
  ++frame;
  // Testing for equality makes the costly call happen once, not on each later step.
  if (frame == kZoomSteps && nextScreen) nextScreen->PrepareFinish();
  return frame < kSteps;
}

void PackZoomTransition::Draw(Surface& surface, Screen* current) {
  const int32_t f = frame;
  if (f < kZoomSteps) {
    const Rect zoom = ZoomRect(f);
    // Each frame paints over the one before, on the carousel's own background.
    if (canvas && centreImage) canvas->StretchBlit(*centreImage, zoom, Whole(*centreImage));
    if (screen && screen->background) {
      surface.BlitDimmed(*screen->background, 255 - kStepShare * f, Point{0, 0},
                         Whole(*screen->background));
    } else {
      surface.FillRect(0, nullptr);
    }
    if (centreImage) {
      surface.BlitReflection(*centreImage, Whole(*centreImage),
                             Rect{zoom.left, zoom.bottom, zoom.right, zoom.bottom + kMirrorHeight},
                             (kZoomSteps - f) * kMirrorAlphaStep, 0);
    }
    return;
  }
  if (current) current->Draw(surface);
  // The cover continues from the dimming: 543 - 36 * 8 = 255 at step 8, down to 3 at step 15.
  surface.FillRectAlpha(0, std::clamp(543 - kStepShare * f, 0, 255), nullptr);
}

}  // namespace qel
