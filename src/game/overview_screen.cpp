/*
 * Builds, draws and scrolls the result page of a finished picture. Init loads the images and
 * starts a text box, which PrepareStep turns into textImage; until then drags, flings and the
 * scrolling keys move nothing, and DrawContent paints only the soft keys. Keys, drags and the
 * kinetic mover all write the one scroll value, from which DrawContent works out the rows to copy.
 * Pen events pass through the tracker and come back as gestures, while key events act directly.
 * Next gives up the background before switching pictures, so both Next and MakeExitTransition
 * reload it when they find it null.
 */
#include "game/overview_screen.h"

#include <algorithm>
#include <limits>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "base/endian.h"
#include "game/game_state.h"
#include "gfx/image_decode.h"
#include "gfx/picture_effects.h"
#include "gfx/surface.h"
#include "gfx/text_format.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "storage/field_codec.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr uint32_t kStringMenu = 105;
constexpr uint32_t kStringNext = 132;
constexpr uint32_t kStringClose = 133;
constexpr uint32_t kStringNewRecord = 149;
constexpr uint32_t kStringTime = 150;
constexpr uint32_t kStringPieces = 151;

constexpr uint32_t kModePack = 0;
constexpr uint32_t kModeCustom = 1;

// A restored position is kept within this until the text's height is known,
// so that no sum with it can overflow.
constexpr int32_t kScrollLimit = std::numeric_limits<int32_t>::max() / 4;

// A strip of the background's rows from y, as wide and high as the mask.
RefPtr<Bitmap> CutStrip(const Bitmap& background, const Bitmap& mask, int32_t y) {
  RefPtr<Bitmap> strip = NewBitmap(mask.GetSize(), background.Format());
  if (!strip) return nullptr;
  if (RefPtr<Surface> surface = strip->CreateSurface()) {
    surface->Blit(background, Point{0, 0}, Rect{0, y, mask.Width(), y + mask.Height()});
  }
  return strip;
}

}  // namespace

OverviewScreen::OverviewScreen(AppHost* host, GameControllerBase* controller,
                               const PictureResult& result)
    : host(host),
      controller(controller),
      result(result),
      minOffset(controller ? controller->layout.GetInt("ov_min_off") : 0),
      maxOffset(controller ? controller->layout.GetInt("ov_max_off") : 0) {
  if (host) viewSize = host->GetRenderSize();
  // Content y 0 is the first row of the text, so a top margin of 10 starts at -10 and shows ten
  // empty rows above it.
  scroll = -minOffset;
  kinetic.deceleration = kDeceleration;
  kinetic.spring = kSpring;
  tracker.Init(host);
  tracker.SetListener(this);
}

OverviewScreen::~OverviewScreen() = default;

std::u16string OverviewScreen::BuildText(const PictureResult& result,
                                         const std::u16string& overview_text) {
  std::u16string text;
  if (result.newRecord != 0) text += Translator::LoadString(kStringNewRecord);
  // Always a line feed: the time is on the second line with or without a record.
  text += u'\n';
  // Whole seconds only, the rest is cut off: 3723999 ms gives 3723 s, 62 min and 1 h, printed from
  // 1, 62 % 60 = 2 and 3723 % 60 = 3. Hours are not reduced, so long times run past 24.
  const uint32_t seconds = result.timeMs / 1000;
  const uint32_t minutes = seconds / 60;
  const uint32_t hours = minutes / 60;
  text += FormatString(kStringTime, {hours, minutes % 60, seconds % 60});
  text += u'\n';
  text += FormatString(kStringPieces, {result.pieceCount});
  if (!overview_text.empty()) {
    // Appended after the formatting, so a percent sign in the description stays plain text. The
    // first break ends the piece line, the second leaves an empty line.
    text += u"\r\n\r\n";
    text += overview_text;
  }
  return text;
}

void OverviewScreen::LoadBackground() {
  if (!controller) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  background = LoadImageFile(resources.get(), u"Menu/overview.jpg", kLoadDithered);
}

bool OverviewScreen::Init(const std::u16string& overview_text, const RefPtr<Bitmap>& finished) {
  if (!controller) return true;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  // The order counts: the strips below are cut while the background is still free of soft key
  // captions, and MakeSoftKeys needs the loaded background to draw them into.
  LoadBackground();
  upMask = LoadImageFile(resources.get(), u"Menu/overview_up.jpg", kLoad8Bit);
  downMask = LoadImageFile(resources.get(), u"Menu/overview_down.jpg", kLoad8Bit);

  const LayoutTable& layout = controller->layout;
  const int32_t up_offset = layout.GetInt("ov_up_offset");
  if (up_offset != 0 && upMask && background) upStrip = CutStrip(*background, *upMask, up_offset);
  if (downMask && background) {
    // The layout names the row just below the fade, so its top is the offset less the mask's
    // height: 240 - 16 = 224.
    downY = layout.GetInt("ov_down_offset") - downMask->Height();
    downStrip = CutStrip(*background, *downMask, downY);
  }

  view = layout.GetRect("ov_view");
  const std::u16string text = BuildText(result, overview_text);
  if (FontFactory* fonts = controller->GetFontFactory()) {
    textBox = fonts->CreateTextBox(text, static_cast<int32_t>(text.size()), view.Width(),
                                   kTextFlags);
  }
  // When nothing can be measured lineHeight stays 0: the keys then leave the position alone and
  // the picture follows the text without a gap.
  if (GdiTextRenderer* renderer = host ? host->GetTextRenderer() : nullptr) {
    Size space;
    if (renderer->MeasureText(u" ", 1, &space, kTextFlags)) lineHeight = space.height;
  }

  MakeSoftKeys();

  if (finished && finished->Width() > 0 && finished->Height() > 0) {
    // Scaled once here, so that drawing only copies rows. A 480x300 picture in a 240x200 view
    // becomes 240x150.
    const Size fit = FitSize(finished->GetSize(), Size{view.Width(), view.Height()});
    if (fit.width > 0 && fit.height > 0) {
      picture = NewBitmap(fit, PixelFormat::kRgb565);
      RefPtr<Surface> surface = picture ? picture->CreateSurface() : nullptr;
      if (surface) {
        surface->StretchBlit(*finished, Rect{0, 0, fit.width, fit.height},
                             Rect{0, 0, finished->Width(), finished->Height()});
      }
    }
  }
  return true;
}

// Has to run again after each LoadBackground, because the captions went with the old bitmap. Only
// kModePack reads Next; any other mode reads Close.
void OverviewScreen::MakeSoftKeys() {
  if (!controller) return;
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  const RefPtr<Bitmap> left_skin = LoadImageFile(resources.get(), u"Menu/left.jpg", kLoadRgb565);
  const RefPtr<Bitmap> right_skin = LoadImageFile(resources.get(), u"Menu/right.jpg", kLoadRgb565);
  MakeBottomButtons(menuButton, nextButton, Translator::LoadString(kStringMenu),
                    Translator::LoadString(result.mode == kModePack ? kStringNext : kStringClose),
                    left_skin, right_skin, *fonts, kButtonColour1, kButtonColour2, background);
}

int32_t OverviewScreen::ContentHeight() const {
  // Summed in 64 bits and then clamped, so that large margins from the layout cannot wrap the
  // result.
  int64_t height = int64_t{textImage ? textImage->Height() : 0} + maxOffset + minOffset;
  if (picture) height += int64_t{lineHeight} + picture->Height();
  return static_cast<int32_t>(std::clamp<int64_t>(height, -kScrollLimit, kScrollLimit));
}

int32_t OverviewScreen::MaxPenScroll() const {
  // Content shorter than the view gives a negative difference; 0 then still lets the top margin
  // scroll away. -minOffset takes part for a negative margin, which would otherwise put the lower
  // bound above this one, and std::clamp must not get them crossed.
  return std::max({0, ContentHeight() - view.Height(), -minOffset});
}

// ---- Text rendering ----

void OverviewScreen::PrepareStep() {
  if (!textBox) return;
  FontFactory* fonts = controller ? controller->GetFontFactory() : nullptr;
  // Starts as true so that a missing font factory ends the box without an image; otherwise
  // PrepareFinish would loop forever.
  bool done = true;
  RefPtr<Bitmap> out = fonts ? fonts->RenderTextBoxStep(textBox.get(), &done) : nullptr;
  if (out) textImage = out;
  if (!done && !out) return;
  textBox = nullptr;
  // A restored position could only be checked against the content now.
  scroll = std::clamp(scroll, -minOffset, MaxPenScroll());
}

void OverviewScreen::PrepareFinish() {
  // Every step renders up to 7 tokens or ends the box, so this ends.
  while (textBox) PrepareStep();
}

// ---- Drawing ----

void OverviewScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  DrawContent(surface);
}

void OverviewScreen::DrawContent(Surface& surface) {
  if (textImage) {
    const int32_t view_height = view.Height();
    const int32_t content = ContentHeight();
    // At scroll -10 in a 200-row view, rows 0 to 190 are painted ten rows below the view's top; at
    // scroll 20 it is rows 20 to 220, right at the top.
    const int32_t top = std::max(scroll, 0);
    const int32_t bottom = std::max(top, std::min(scroll + view_height, content));
    surface.FillMasked(kTextColour, *textImage, Point{view.left, view.top + std::max(0, -scroll)},
                       Rect{0, top, textImage->Width(), bottom});

    if (picture) {
      // Relative to the view's top; the picture is cut at the bottom only.
      const int32_t y = lineHeight - scroll + textImage->Height();
      // With 100 rows of text, a line of 10 and scroll -10, y is 120 and 80 picture rows fit into
      // a 200-row view. Once the picture's top has scrolled out, y is negative.
      if (y < view_height) {
        const int32_t rows = std::min(picture->Height(), view_height - y);
        surface.Blit(*picture,
                     Point{view.left + (view.Width() / 2 - picture->Width() / 2), view.top + y},
                     Rect{0, 0, picture->Width(), rows});
      }
    }

    // The fades go over the text and the picture; painted earlier they would be covered by them.
    if (upMask) {
      const int32_t up_offset = controller ? controller->layout.GetInt("ov_up_offset") : 0;
      // Without its own strip the band is the background's top rows, which
      // only match it when the band lies at the top.
      const Bitmap* under = upStrip ? upStrip.get() : up_offset == 0 ? background.get() : nullptr;
      if (under) {
        surface.BlitMasked(*under, *upMask, Point{0, up_offset},
                           Rect{0, 0, upMask->Width(), upMask->Height()});
      }
    }
    if (downStrip && downMask) {
      surface.BlitMasked(*downStrip, *downMask, Point{0, downY},
                         Rect{0, 0, downMask->Width(), downMask->Height()});
    }
  }
  DrawButton(menuButton, surface);
  DrawButton(nextButton, surface);
}

// ---- Keys ----

void OverviewScreen::OnKeyDown(int32_t key) {
  if (key == kKeyLeftSoft || key == kKeyRightSoft) {
    (key == kKeyLeftSoft ? menuButton : nextButton).state = kButtonPressed;
    if (host) host->InvalidateAll();
    return;
  }
  if (!textImage || (key != kKeyUp && key != kKeyDown)) return;
  // The position stays on whole lines counted from the top of the content.
  // A line height of 0 (the renderer measured nothing) moves nothing.
  const int32_t content = ContentHeight();
  const int32_t view_height = view.Height();
  if (key == kKeyUp) {
    if (scroll > -minOffset) {
      // Two steps: back by a line, then up to the line boundary. With a margin of 10 and lines of
      // 14 the stops are -10, 4, 18; from 7 the first step gives -7 and the second -10.
      scroll = std::max(scroll - lineHeight, -minOffset);
      if (lineHeight > 0) scroll -= (scroll + minOffset) % lineHeight;
    }
  } else if (scroll + view_height < content) {
    // The same stops going down: from 7 the sum is 21, and (21 + 10) % 14 = 3 takes it back to 18.
    // The last step ends at the content's end, on a line or not.
    int32_t s = scroll + lineHeight;
    if (lineHeight > 0) s -= (s + minOffset) % lineHeight;
    scroll = s + view_height > content ? content - view_height : s;
  }
  if (host) host->Invalidate(view);
}

void OverviewScreen::OnKeyUp(int32_t key) {
  if (key == kKeyLeftSoft) {
    // Reset before the action, which may replace this screen or, in Next, empty the buttons.
    menuButton.state = kButtonNormal;
    OpenMenu();
  } else if (key == kKeyRightSoft) {
    nextButton.state = kButtonNormal;
    Next();
  }
}

// ---- Pen ----

Button* OverviewScreen::ButtonAt(Point point) {
  if (menuButton.Contains(point)) return &menuButton;
  if (nextButton.Contains(point)) return &nextButton;
  return nullptr;
}

void OverviewScreen::ReleaseButton() {
  if (!pressedButton) return;
  pressedButton->state = kButtonNormal;
  pressedButton = nullptr;
  if (host) host->InvalidateAll();
}

void OverviewScreen::OnPenDown(int32_t x, int32_t y) {
  // Stops a glide under the pen. The timer is left alone; its next tick finds no mover and ends
  // it.
  activeMover = nullptr;
  const Point point{x, y};
  pressedButton = ButtonAt(point);
  if (pressedButton) {
    pressedButton->state = kButtonPressed;
    if (host) host->InvalidateAll();
  }
  tracker.OnDown(point);
}

void OverviewScreen::OnPenMove(int32_t x, int32_t y) { tracker.OnMove(Point{x, y}); }

void OverviewScreen::OnPenUp(int32_t x, int32_t y) { tracker.OnUp(Point{x, y}); }

bool OverviewScreen::OnPress(Point point) { return ButtonAt(point) != nullptr; }

void OverviewScreen::OnDrag(Point, Point delta) {
  if (!textImage) return;
  // The content follows the pen: moving up by 30 is a delta of -30 and adds 30 to the position.
  scroll = std::clamp(scroll - delta.y, -minOffset, MaxPenScroll());
  if (host) host->Invalidate(view);
}

void OverviewScreen::OnFling(Point, Point velocity) {
  // Comes before the text check, so that a held soft key is let go even while there is nothing to
  // scroll.
  ReleaseButton();
  if (!textImage) return;
  kinetic.Start(scroll, velocity.y, -minOffset, MaxPenScroll(), 0);
  // Set before the timer is started, since a tick without a mover drops the timer. A timer still
  // running from an earlier glide is used again.
  activeMover = &kinetic;
  if (host) host->Invalidate(view);
  StartAnimation();
}

void OverviewScreen::OnTap(Point point) {
  Button* hit = ButtonAt(point);
  // Runs a key only if the pen went down and came up on the same one; a press that ends elsewhere
  // just releases it.
  if (!pressedButton || hit != pressedButton) {
    ReleaseButton();
    return;
  }
  hit->state = kButtonNormal;
  pressedButton = nullptr;
  if (hit == &menuButton) {
    OpenMenu();
  } else {
    Next();
  }
}

// ---- Animation ----

void OverviewScreen::AnimationCallback(void* screen) {
  static_cast<OverviewScreen*>(screen)->AnimateStep();
}

void OverviewScreen::StartAnimation() {
  if (!animationTimer && host) {
    animationTimer = host->CreateTimer(kAnimationPeriodMs, &OverviewScreen::AnimationCallback, this);
  }
}

void OverviewScreen::AnimateStep() {
  if (!activeMover) {
    animationTimer = nullptr;  // stops the timer; its tick has already been handled
    return;
  }
  int32_t value = scroll;
  if (!activeMover->Step(&value)) activeMover = nullptr;
  scroll = value;
  if (host) host->Invalidate(view);
}

// ---- The soft keys' actions ----

void OverviewScreen::OpenMenu() {
  if (controller) controller->ShowGameMenu(nullptr, RefPtr<Screen>(this));
}

void OverviewScreen::Next() {
  if (!controller) return;
  // The switches below may release this screen.
  RefPtr<OverviewScreen> self(this);
  if (result.mode == kModePack) {
    if (controller->GetGameState().followUpHelpShown == 0) {
      controller->ShowHelpThenContinue(kContinueWithNextPicture, std::u16string(), 0);
      return;
    }
    // The next picture needs the memory more than this screen does.
    background = nullptr;
    // The buttons hold images of their own, so dropping the background alone would not free
    // everything.
    menuButton = Button{};
    nextButton = Button{};
    pressedButton = nullptr;
    controller->ClearPreviousScreen();
    controller->NextPicture();
    // Still here (the next picture could not be shown, or the exit
    // transition has not reloaded it): the screen must be whole again.
    if (!background) {
      LoadBackground();
      MakeSoftKeys();
    }
  } else if (result.mode == kModeCustom) {
    controller->ShowMainMenu();
  }
}

// ---- State and exit ----

bool OverviewScreen::SaveState(std::vector<uint8_t>& state) {
  // The controller reads the result back first and hands LoadState a cursor placed behind it, so
  // this order is part of the saved format.
  AppendPictureResult(result, state);
  AppendU32(state, static_cast<uint32_t>(scroll));
  return true;
}

bool OverviewScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  // The first test guards the second: with the cursor past the end the unsigned difference would
  // wrap to a huge number and pass.
  if (cursor > state.size() || state.size() - cursor < 4) return false;
  const int32_t value = static_cast<int32_t>(LoadLE32(state.data() + cursor));
  cursor += 4;
  // The saved file is outside input: the position is kept within the content
  // (or, before the text is rendered, within a bound no sum can overflow).
  scroll = std::clamp(value, -minOffset, textBox ? std::max(kScrollLimit, -minOffset) : MaxPenScroll());
  return true;
}

void OverviewScreen::MakeExitTransition(RefPtr<Transition>& out, Screen*) {
  // Next may have freed the background just before this call. If it cannot be loaded again, out is
  // left as it was and there is no fade from here.
  if (!background) {
    LoadBackground();
    MakeSoftKeys();
  }
  if (!background) return;
  RefPtr<Bitmap> snapshot = NewBitmap(background->GetSize(), background->Format());
  RefPtr<Surface> surface = snapshot ? snapshot->CreateSurface() : nullptr;
  if (!surface) return;
  DrawBitmap(*surface, *background, Point{0, 0});
  DrawContent(*surface);
  out = MakeRef<ImageFadeTransition>(snapshot, kExitPeriodMs, kExitRate);
}

}  // namespace qel
