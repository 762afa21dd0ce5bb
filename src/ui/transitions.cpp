#include "ui/transitions.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/line_stepper.h"
#include "gfx/surface.h"
#include "platform/os/clock.h"
#include "ui/button.h"

namespace qel {
namespace {

constexpr ColorRef kBlack = 0;

// The time the fades advance by: the given elapsed value at the first step,
// then the tick count since the step before.
uint32_t MeasureStep(uint32_t& last_tick, uint32_t elapsed_ms) {
  const uint32_t now = os::GetTickCount();
  const uint32_t dt = last_tick != 0 ? now - last_tick : elapsed_ms;
  last_tick = now;
  return dt;
}

// alpha - (rate x dt) / 256 in 64 bits, so a long gap ends the fade instead
// of wrapping round to a visible alpha again.
int32_t FadeDown(int32_t alpha, uint32_t rate, uint32_t dt) {
  const int64_t loss = static_cast<int64_t>((uint64_t{rate} * dt) >> 8);
  return static_cast<int32_t>(std::max<int64_t>(int64_t{alpha} - loss, -1));
}

int32_t ClampAlpha(int32_t alpha) { return std::clamp(alpha, 0, 255); }

Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

}  // namespace

// ---- ImageFadeTransition ----

ImageFadeTransition::ImageFadeTransition(RefPtr<Bitmap> image, uint32_t period, uint32_t rate)
    : image(std::move(image)), period(period), rate(rate) {}

ImageFadeTransition::~ImageFadeTransition() = default;

bool ImageFadeTransition::Step(uint32_t elapsed_ms) {
  alpha = FadeDown(alpha, rate, MeasureStep(lastTick, elapsed_ms));
  return alpha >= 0;
}

void ImageFadeTransition::Draw(Surface& surface, Screen* screen) {
  if (screen) screen->Draw(surface);
  if (image) surface.BlitAlpha(*image, alpha, Point{0, 0}, Whole(*image));
}

// ---- FadeTransition ----

bool FadeTransition::Step(uint32_t elapsed_ms) {
  alpha = FadeDown(alpha, rate, MeasureStep(lastTick, elapsed_ms));
  return alpha >= 0;
}

void FadeTransition::Draw(Surface& surface, Screen* screen) {
  if (screen) screen->Draw(surface);
  surface.FillRectAlpha(kBlack, alpha, nullptr);
}

// ---- FadeThroughBlackTransition ----

FadeThroughBlackTransition::FadeThroughBlackTransition(RefPtr<Bitmap> image)
    : image(std::move(image)) {}

FadeThroughBlackTransition::~FadeThroughBlackTransition() = default;

bool FadeThroughBlackTransition::Step(uint32_t elapsed_ms) {
  const int64_t sum = int64_t{elapsed} + MeasureStep(lastTick, elapsed_ms);
  elapsed = static_cast<int32_t>(std::min<int64_t>(sum, 512));
  return elapsed < 512;
}

void FadeThroughBlackTransition::Draw(Surface& surface, Screen* screen) {
  if (elapsed < 256) {
    if (image) DrawBitmap(surface, *image, Point{0, 0});
    surface.FillRectAlpha(kBlack, ClampAlpha(elapsed), nullptr);
    return;
  }
  if (screen) screen->Draw(surface);
  surface.FillRectAlpha(kBlack, ClampAlpha(512 - elapsed), nullptr);
}

// ---- ZoomTransition ----

ZoomTransition::ZoomTransition(RefPtr<Bitmap> background, RefPtr<Bitmap> image,
                               ColorRef dark_colour, const Rect& end_rect, const Rect& start_rect)
    : background(std::move(background)),
      image(std::move(image)),
      darkColour(dark_colour),
      startRect(start_rect),
      endRect(end_rect),
      currentRect{0, 0, 0, 0} {
  // Empty, with room for the image's size, so the steps resize it in place.
  const Size room = this->image ? this->image->GetSize() : Size{0, 0};
  work = NewBitmap(room, PixelFormat::kRgb565);
  if (work) work->SetSize(Size{0, 0});
}

ZoomTransition::~ZoomTransition() = default;

bool ZoomTransition::Step(uint32_t elapsed_ms) {
  progress = static_cast<int32_t>(
      std::min<int64_t>(int64_t{progress} + (elapsed_ms >> 1), INT32_MAX));
  if (progress > 255) return false;

  auto edge = [this](int32_t from, int32_t to) {
    return static_cast<int32_t>(from + (((int64_t{to} - from) * progress + 127) >> 8));
  };
  currentRect = Rect{edge(startRect.left, endRect.left), edge(startRect.top, endRect.top),
                     edge(startRect.right, endRect.right), edge(startRect.bottom, endRect.bottom)};
  if (!work || !image) return true;

  const Size size{std::max(currentRect.Width(), 0), std::max(currentRect.Height(), 0)};
  // Within the room made at the start the pixels never move; a start larger
  // than the end needs a new store, and without one the picture is left out.
  if (!work->TrySetSize(size, true)) {
    RefPtr<Bitmap> bigger = NewBitmap(size, PixelFormat::kRgb565);
    if (!bigger) {
      work->SetSize(Size{0, 0});
      return true;
    }
    work = bigger;
  }
  RefPtr<Surface> target = work->CreateSurface();
  if (target) {
    target->StretchBlit(*image, Rect{0, 0, size.width, size.height},
                        Rect{0, 0, endRect.Width(), endRect.Height()});
  }
  return true;
}

void ZoomTransition::Draw(Surface& surface, Screen* screen) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  surface.FillRectAlpha(darkColour, progress, nullptr);
  if (work) DrawBitmap(surface, *work, Point{currentRect.left, currentRect.top});
}

// ---- MeltTransition ----

MeltTransition::MeltTransition(RefPtr<Bitmap> image) : image(std::move(image)) {
  if (!this->image) return;
  mask = NewBitmap(this->image->GetSize(), PixelFormat::k8Bit);
  if (!mask) return;
  for (int32_t y = 0; y < mask->Height(); ++y) {
    std::fill_n(mask->Row(y), mask->Width(), uint8_t{255});
  }
  meltTop.assign(static_cast<size_t>(mask->Width()), 0);
  meltBottom.assign(static_cast<size_t>(mask->Width()), 0);
}

MeltTransition::~MeltTransition() = default;

bool MeltTransition::Step(uint32_t elapsed_ms) {
  // Without a mask nothing of the old picture is drawn: the melt is over.
  if (!mask) return false;
  const int32_t width = mask->Width();
  const int32_t last_row = mask->Height() - 1;
  int32_t finished = 0;
  for (int32_t i = 0; i < width; ++i) {
    const int32_t drop = 10 + std::rand() % 2;
    const int32_t old_bottom = meltBottom[i];
    int32_t bottom = old_bottom + drop;
    if (bottom > last_row) {
      bottom = last_row;
      ++finished;
    }
    for (int32_t y = meltTop[i]; y < old_bottom; ++y) mask->Row(y)[i] = 0;
    // The edge rises from nearly transparent to nearly opaque over drop rows.
    LineStepper ramp(0, 0, drop + 1, 255);
    for (int32_t y = old_bottom; y < bottom; ++y) {
      ramp.Step();
      mask->Row(y)[i] = static_cast<uint8_t>(ramp.Y());
    }
    meltTop[i] = old_bottom;
    meltBottom[i] = bottom;
  }
  return finished < width;
}

void MeltTransition::Draw(Surface& surface, Screen* screen) {
  if (screen) screen->Draw(surface);
  if (image && mask) surface.BlitMasked(*image, *mask, Point{0, 0}, Whole(*image));
}

}  // namespace qel
