/*
 * Advances a finished puzzle's closing effect one step at a time, while Draw only reads the state,
 * so a frame can be painted before the first step or repeated between two. One bitmap reference is
 * handed along: picture is the board while zooming, then the melting copy, and finally its store
 * becomes the framed image that DissolveMask erodes. EndZoom sets up the columns that MeltStep
 * consumes, and StartDissolve needs the melt's bitmap, so the phases must run in order. Missing
 * bitmaps do not stop the sequence; they only leave less to see.
 */
#include "game/completion_transition.h"

#include <algorithm>
#include <cstdlib>

#include "app/app_host.h"
#include "gfx/blit.h"
#include "gfx/picture_effects.h"
#include "gfx/surface.h"
#include "platform/os/clock.h"
#include "ui/button.h"

namespace qel {
namespace {

// The key colour of the dissolving image's holes, as keyed blits take it.
constexpr uint32_t kHoleKey = 0xFF00FF;

// Checked before Row565 is used: the pixel loops read 16-bit values straight from the rows and
// divide by the pattern's size, so a null, empty or differently formatted bitmap must be turned
// away first.
bool IsUsable565(const Bitmap* bitmap) {
  return bitmap && bitmap->Format() == PixelFormat::kRgb565 && bitmap->Width() > 0 &&
         bitmap->Height() > 0 && bitmap->Pixels();
}

// p is 16.16, so 0 gives `from` and 0x10000 gives exactly `to`. The product is taken in 64 bits
// because a difference of 32768 times 0x10000 no longer fits in 32.
int32_t Lerp16(int32_t from, int32_t to, int32_t p) {
  return static_cast<int32_t>(from + ((int64_t{to} - from) * p >> 16));
}

// The shift rounds down for negative edges too: -75 becomes -38, where a division would give -37.
Rect HalveRect(const Rect& r) { return Rect{r.left >> 1, r.top >> 1, r.right >> 1, r.bottom >> 1}; }

}  // namespace

// ---- DissolveMask ----

DissolveMask::DissolveMask(RefPtr<Bitmap> image_in, Point position, const Bitmap* pattern,
                           uint32_t period)
    : image(std::move(image_in)), position(position), period(period) {
  // Leaving here keeps hasPattern_ false, which makes the first Step report the end.
  if (!IsUsable565(image.get()) || !IsUsable565(pattern)) return;
  hasPattern_ = true;
  const int32_t w = image->Width();
  const int32_t h = image->Height();
  const int32_t pw = pattern->Width();
  const int32_t ph = pattern->Height();
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* row = image->Row565(y);
    const uint16_t* cells = pattern->Row565(y % ph);
    for (int32_t x = 0, px = 0; x < w; ++x) {
      // The mask keeps the two top bits of each channel, so a cell is dark when red and blue are
      // below 8 and green is below 16. 0x3186 gives 0 and punches a hole; 0x4208 keeps a bit and
      // does not.
      if ((cells[px] & kLightBits) == 0) row[x] = kHole;
      if (++px == pw) px = 0;
    }
  }
}

DissolveMask::~DissolveMask() = default;

void DissolveMask::Draw(Surface& surface, Screen* screen) {
  if (screen) screen->Draw(surface);
  if (image) surface.BlitKeyed(*image, kHoleKey, position, Rect{0, 0, image->Width(), image->Height()});
}

bool DissolveMask::Step(uint32_t) {
  if (!hasPattern_ || !IsUsable565(image.get())) return false;
  const int32_t w = image->Width();
  const int32_t h = image->Height();
  bool marked = false;
  // Pass 1 marks with a colour of its own, so that a pixel marked in this
  // pass does not open its neighbours further on in the same pass: the holes
  // grow by exactly one pixel a step.
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* row = image->Row565(y);
    const uint16_t* up = y > 0 ? image->Row565(y - 1) : nullptr;
    const uint16_t* down = y + 1 < h ? image->Row565(y + 1) : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] == kHole) continue;
      // Only the four direct neighbours count, so a single hole grows as a diamond. Pixels beyond
      // the image's border are not holes, so nothing erodes inwards from the edges.
      if ((x > 0 && row[x - 1] == kHole) || (x + 1 < w && row[x + 1] == kHole) ||
          (up && up[x] == kHole) || (down && down[x] == kHole)) {
        row[x] = kMarked;
        marked = true;
      }
    }
  }
  // Pass 2 turns the marks into holes for the next step to grow from. An image pixel that had the
  // marking colour from the beginning becomes a hole here as well.
  for (int32_t y = 0; y < h; ++y) {
    uint16_t* row = image->Row565(y);
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] == kMarked) row[x] = kHole;
    }
  }
  // The step that opens the last pixels still returns true; the end is reported by the one after
  // it.
  return marked;
}

// ---- CompletionTransition ----

CompletionTransition::CompletionTransition(RefPtr<Screen> next, AppHost* host,
                                           RefPtr<Bitmap> picture_in, RefPtr<Bitmap> clean,
                                           RefPtr<Bitmap> cells_in, Point origin, Size view)
    : host(host),
      picture(std::move(picture_in)),
      cleanImage(std::move(clean)),
      cells(std::move(cells_in)),
      nextScreen(std::move(next)) {
  // The view in picture coordinates: with the board's picture at (-50, -30) and a 240 x 320 view
  // this is {50, 30, 290, 350}. It may reach outside the picture, which Draw allows for.
  zoomFrom = Rect{-origin.x, -origin.y, view.width - origin.x, view.height - origin.y};
  if (cleanImage) {
    imageSize = cleanImage->GetSize();
    fillColour = AverageEdgeColour(*cleanImage);
  }
  const Size screen = RenderSize(nullptr);
  imagePos = Point{(screen.width - imageSize.width) >> 1, (screen.height - imageSize.height) >> 1};

  // 64 bits, since products of picture and screen sizes follow.
  const int64_t pw = picture ? picture->Width() : imageSize.width;
  const int64_t ph = picture ? picture->Height() : imageSize.height;
  const int64_t sw = screen.width;
  const int64_t sh = screen.height;
  int64_t left = 0, top = 0, right = pw, bottom = ph;
  if (sw > 0 && sh > 0) {
    if (imageSize.width >= sw || imageSize.height >= sh) {
      // The picture fills the screen one way: widen the other way to the
      // screen's proportions, centred.
      if (ph * sw >= sh * pw) {
        // A 301 x 600 board on 240 x 320 gives d = 450 - 301 = 149: 74 go to the left and 75 to
        // the right, so the odd pixel is not lost.
        const int64_t d = sw * ph / sh - pw;
        left -= d >> 1;
        right += d - (d >> 1);
      } else {
        // A 480 x 480 board on 240 x 320 gives d = 640 - 480 = 160, so the rows run from -80 to
        // 560.
        const int64_t d = pw * sh / sw - ph;
        top -= d >> 1;
        bottom += d - (d >> 1);
      }
    } else {
      // The picture lies inside the screen with margins: take the margins in.
      const int64_t ex = imagePos.x * pw / sw;
      const int64_t ey = imagePos.y * ph / sh;
      left -= ex;
      right += ex;
      top -= ey;
      bottom += ey;
    }
  }
  zoomTo = Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                static_cast<int32_t>(bottom)};
}

CompletionTransition::~CompletionTransition() = default;

Size CompletionTransition::RenderSize(const Surface* surface) const {
  if (host) return host->GetRenderSize();
  return surface ? surface->Size() : Size{};
}

Rect CompletionTransition::SourceRect(int32_t at_progress) const {
  // Progress overshoots: 25 steps give 62500 and the 26th gives 67600, past 65536. Without the
  // clamp the last frame would zoom beyond zoomTo.
  const int32_t p = std::clamp(at_progress, 0, kZoomDone);
  return Rect{Lerp16(zoomFrom.left, zoomTo.left, p), Lerp16(zoomFrom.top, zoomTo.top, p),
              Lerp16(zoomFrom.right, zoomTo.right, p), Lerp16(zoomFrom.bottom, zoomTo.bottom, p)};
}

bool CompletionTransition::Step(uint32_t elapsed_ms) {
  switch (phase) {
    case kPhaseZoom: {
      if (nextScreen) nextScreen->PrepareStep();
      // Speed is added before it grows, so progress runs 100, 400, 900 and so on.
      progress += speed;
      speed += kSpeedGrowth;
      const Rect s = SourceRect(progress);
      const int64_t sw = RenderSize(nullptr).width;
      // A picture far larger than the screen is halved on the way out, so
      // the stretch never averages more than a few pixels into one.
      if (picture && picture->Width() >= 2 && picture->Height() >= 2 && sw > 0 &&
          2 * sw <= int64_t{s.right} - s.left) {
        // Halve changes the shared bitmap itself, so other holders of the board's picture see it
        // shrink. Both zoom rectangles must be halved with it, or SourceRect would point at a
        // different part of the picture.
        picture->Halve();
        zoomFrom = HalveRect(zoomFrom);
        zoomTo = HalveRect(zoomTo);
      }
      if (progress >= kZoomDone) EndZoom();
      return true;
    }
    case kPhaseMelt:
      if (MeltStep()) {
        holdStart = os::GetTickCount();
        phase = kPhaseHold;
      } else if (nextScreen) {
        nextScreen->PrepareStep();
      }
      return true;
    case kPhaseHold:
      // Timed by the clock and not by counting steps; at exactly 1000 ms the picture still holds.
      if (os::GetTickCount() - holdStart > kHoldMs) StartDissolve();
      return true;
    default:
      // The only place where the effect can report its end: the earlier phases return true.
      return dissolve ? dissolve->Step(elapsed_ms) : false;
  }
}

void CompletionTransition::EndZoom() {
  // Made at the screen's size, so that the dissolve can take it over at
  // that size later without a new allocation.
  const Size screen = RenderSize(nullptr);
  RefPtr<Bitmap> melted = NewBitmap(screen.width > 0 && screen.height > 0 ? screen : imageSize,
                                    PixelFormat::kRgb565);
  if (melted) {
    melted->SetSize(imageSize);
    if (picture && picture->Width() > 0 && picture->Height() > 0) {
      if (RefPtr<Surface> surface = melted->CreateSurface()) {
        surface->StretchBlit(*picture, Rect{0, 0, imageSize.width, imageSize.height},
                             Rect{0, 0, picture->Width(), picture->Height()});
      }
    }
  }
  // Assigned even when the allocation failed. The melt then runs its usual course without copying,
  // and Draw shows only the fill colour.
  picture = melted;
  columns.assign(static_cast<size_t>(std::max(imageSize.width, 0)), 0);
  phase = kPhaseMelt;
}

bool CompletionTransition::MeltStep() {
  const int32_t w = static_cast<int32_t>(columns.size());
  const int32_t h = imageSize.height;
  // Rows are copied only when both images have the melt's size and format, since the loop below
  // indexes them without further checks. Otherwise the columns still advance, so the phase keeps
  // its length.
  const bool copy = picture && cleanImage && picture->GetSize() == imageSize &&
                    cleanImage->GetSize() == imageSize && IsUsable565(picture.get()) &&
                    IsUsable565(cleanImage.get());
  bool all_done = true;
  for (int32_t i = 0; i < w; ++i) {
    const int32_t r = std::rand();
    // The left columns run a little ahead: up to 34 rows a step there, 29 at the right.
    const int32_t d = 20 + static_cast<int32_t>((int64_t{6} * (w - i - 1)) / w);
    const int32_t front = columns[i];
    // The fixed 10 rows guarantee progress: 280 rows take at most 29 steps, whatever the random
    // numbers are.
    int32_t next = front + 10 + r % d;
    // A column landing exactly on h is not done until the next step. A finished column comes
    // through here again with next == front == h and copies nothing.
    if (next > h) {
      next = h;
    } else {
      all_done = false;
    }
    if (copy) {
      for (int32_t y = front; y < next; ++y) picture->Row565(y)[i] = cleanImage->Row565(y)[i];
    }
    columns[i] = next;
  }
  if (all_done) columns.clear();
  return all_done;
}

void CompletionTransition::StartDissolve() {
  phase = kPhaseDissolve;
  const Size screen = RenderSize(nullptr);
  Point at{0, 0};
  // A clean image of the screen's size skips this and is dissolved directly, without a frame.
  if (cleanImage && cleanImage->GetSize() != screen) {
    // The final image is the clean picture framed to the whole screen; the
    // melted image's store was made for that size.
    RefPtr<Bitmap> full = picture ? picture : NewBitmap(screen, PixelFormat::kRgb565);
    RefPtr<Surface> surface;
    if (full && screen.width > 0 && screen.height > 0) {
      full->SetSize(screen);
      surface = full->CreateSurface();
    }
    if (surface) {
      // The fill and the picture together cover the whole frame, which matters because the reused
      // store still holds melted pixels.
      FillAroundRect(*surface, fillColour,
                     Rect::FromSize(imagePos.x, imagePos.y, imageSize.width, imageSize.height),
                     nullptr);
      DrawBitmap(*surface, *cleanImage, imagePos);
      cleanImage = full;
    } else {
      at = imagePos;  // no memory for the frame: the picture dissolves where it lies
    }
  }
  picture = nullptr;
  // Called before the dissolve exists, because from then on Draw shows the new screen through the
  // holes and input reaches it.
  if (nextScreen) nextScreen->PrepareFinish();
  // The mask punches its holes into cleanImage itself. It reads the cells only while being
  // constructed and keeps no pointer to them.
  dissolve = MakeRef<DissolveMask>(cleanImage, at, cells.get(), kPeriodMs);
}

void CompletionTransition::Draw(Surface& surface, Screen* screen) {
  switch (phase) {
    case kPhaseZoom: {
      const Rect s = SourceRect(progress);
      const Size view = RenderSize(&surface);
      const int64_t sw = int64_t{s.right} - s.left;
      const int64_t sh = int64_t{s.bottom} - s.top;
      // Also keeps the divisions below from dividing by zero.
      if (!picture || sw <= 0 || sh <= 0) {
        surface.FillRect(fillColour, nullptr);
        return;
      }
      const int32_t w = picture->Width();
      const int32_t h = picture->Height();
      const int32_t sx0 = std::max(s.left, 0);
      const int32_t sy0 = std::max(s.top, 0);
      const int32_t sx1 = std::min(s.right, w);
      const int32_t sy1 = std::min(s.bottom, h);
      // The source was clipped to the picture, so the target shrinks in proportion. For rows -80
      // to 560 of a 480-row picture on a 320-row view, the picture lands on rows 40 to 280, and
      // FillAroundRect paints the bands above and below.
      const Rect dst{static_cast<int32_t>((int64_t{sx0} - s.left) * view.width / sw),
                     static_cast<int32_t>((int64_t{sy0} - s.top) * view.height / sh),
                     static_cast<int32_t>((int64_t{sx1} - s.left) * view.width / sw),
                     static_cast<int32_t>((int64_t{sy1} - s.top) * view.height / sh)};
      surface.StretchBlit(*picture, dst, Rect{sx0, sy0, sx1, sy1});
      FillAroundRect(surface, fillColour, dst, nullptr);
      return;
    }
    case kPhaseMelt:
    case kPhaseHold: {
      const Size size = picture ? picture->GetSize() : imageSize;
      FillAroundRect(surface, fillColour,
                     Rect::FromSize(imagePos.x, imagePos.y, size.width, size.height), nullptr);
      if (picture) DrawBitmap(surface, *picture, imagePos);
      return;
    }
    default:
      if (dissolve) {
        dissolve->Draw(surface, screen);
      } else if (screen) {
        screen->Draw(surface);
      }
      return;
  }
}

}  // namespace qel
