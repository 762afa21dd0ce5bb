/*
 * Shows the totals of a completed picture pack over a background, with a title and two soft
 * buttons. The constructor prepares everything except the summary, which BuildSummary renders
 * later, either from given values or from those LoadState reads back. Pen input is split in two:
 * pressing remembers a button and releasing on the same one triggers it. Draw and the exit
 * transition share DrawContent, so the melting image matches what was on the screen.
 */
#include "game/congratulation_screen.h"

#include <algorithm>
#include <limits>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/text_format.h"
#include "gfx/translator.h"
#include "storage/field_codec.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

// The first three are loaded as plain text; 145 to 148 are patterns that SummaryText fills with
// values.
constexpr uint32_t kStringAbout = 103;
constexpr uint32_t kStringMenu = 105;
constexpr uint32_t kStringTitle = 106;
constexpr uint32_t kStringPack = 145;
constexpr uint32_t kStringPictures = 146;
constexpr uint32_t kStringPieces = 147;
constexpr uint32_t kStringTime = 148;

constexpr char16_t kAboutTopic[] = u"40";

}  // namespace

CongratulationScreen::CongratulationScreen(AppHost* host, GameControllerBase* controller)
    : host(host), controller(controller) {
  // Set before MakeSoftKeys, which places the buttons from the view's height. The background must
  // be loaded by then too, as the buttons are made with it.
  if (host) viewSize = host->GetRenderSize();
  // MakeSoftKeys uses the controller without checking it, so construction stops here when there is
  // none.
  if (!controller) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  background = LoadImageFile(resources.get(), u"Menu/congratulation.jpg", kLoadDithered);
  BuildTitle();
  MakeSoftKeys();
}

CongratulationScreen::~CongratulationScreen() = default;

void CongratulationScreen::BuildTitle() {
  FontFactory* fonts = controller ? controller->GetFontFactory() : nullptr;
  if (!fonts) return;
  title = fonts->RenderTextSprite(Translator::LoadString(kStringTitle), kTitleColour1,
                                  kTitleColour2, kTitleFlags);
  // The old shadow is dropped first, so that a title without a mask is not drawn with a shadow of
  // another size.
  titleShadow = nullptr;
  if (!title.image || !title.mask) return;
  // A plain black bitmap of the title's size; the title's own mask gives it the shape of the
  // letters when it is drawn.
  titleShadow = NewBitmap(title.image->GetSize(), PixelFormat::kRgb565);
  if (!titleShadow) return;
  if (RefPtr<Surface> surface = titleShadow->CreateSurface()) surface->FillRect(0, nullptr);
}

void CongratulationScreen::MakeSoftKeys() {
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  const RefPtr<Bitmap> left_skin = LoadImageFile(resources.get(), u"Menu/left.jpg", kLoadRgb565);
  const RefPtr<Bitmap> right_skin = LoadImageFile(resources.get(), u"Menu/right.jpg", kLoadRgb565);
  MakeBottomButtons(aboutButton, menuButton, Translator::LoadString(kStringAbout),
                    Translator::LoadString(kStringMenu), left_skin, right_skin, *fonts,
                    kButtonColour1, kButtonColour2, background);
  // The bar sits at the layout's height above the bottom of the render
  // surface, whatever the skins' heights.
  const int32_t y = viewSize.height - controller->layout.GetInt("std_btn_height");
  // Set after MakeBottomButtons, which builds both buttons, so that this height is the one that
  // stays.
  aboutButton.y = y;
  menuButton.y = y;
}

std::u16string CongratulationScreen::SummaryText(const PackSummary& summary) {
  // Fractions of a second are dropped. 3725000 ms is 3725 seconds, 62 minutes and 1 hour, and is
  // shown as 1, 62 % 60 = 2 and 3725 % 60 = 5. Hours are not reduced to days, so 25 hours stay 25.
  const uint32_t seconds = summary.totalTimeMs / 1000;
  const uint32_t minutes = seconds / 60;
  const uint32_t hours = minutes / 60;
  std::u16string text = FormatString(kStringPack, {summary.packName});
  text += u'\n';
  text += FormatString(kStringPictures, {summary.pictureCount});
  text += u'\n';
  text += FormatString(kStringPieces, {summary.totalPieces});
  text += u'\n';
  text += FormatString(kStringTime, {hours, minutes % 60, seconds % 60});
  return text;
}

void CongratulationScreen::BuildSummary(const PackSummary& value) {
  // Stored before anything can return, so SaveState has the values even when no font was there to
  // render them.
  summary = value;
  // Clears the previous text, so that an early return does not leave old totals on the screen.
  summaryImage = MaskedImage{};
  FontFactory* fonts = controller ? controller->GetFontFactory() : nullptr;
  if (!fonts) return;
  // Centred on the background's width (the screen's when it is missing).
  const int32_t width = background ? background->Width() : viewSize.width;
  summaryImage = fonts->RenderParagraph(SummaryText(summary), width, kSummaryColour1,
                                        kSummaryColour2, kSummaryFlags);
}

void CongratulationScreen::DrawContent(Surface& surface) {
  int32_t y = controller ? controller->layout.GetInt("egm_text") : 0;
  if (title.image) {
    const int32_t th = title.image->Height();
    const int32_t x = (surface.Width() - title.image->Width()) >> 1;
    // The shadow lies two pixels lower and is drawn first, so that the title covers it.
    if (title.mask && titleShadow) {
      surface.BlitMasked(*titleShadow, *title.mask, Point{x, y + 2},
                         Rect{0, 0, titleShadow->Width(), titleShadow->Height()});
    }
    DrawMaskedImage(title, surface, Point{x, y});
    // Leaves half a title's height as a gap: a title 20 pixels high moves the summary down by 30.
    // Without a title the summary takes its place.
    y += th + (th >> 1);
  }
  if (summaryImage.image) {
    DrawMaskedImage(summaryImage, surface,
                    Point{(surface.Width() - summaryImage.image->Width()) >> 1, y});
  }
  DrawButton(aboutButton, surface);
  DrawButton(menuButton, surface);
}

void CongratulationScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  DrawContent(surface);
}

// The result points at a member, so it is valid only as long as this screen. OnPenUp compares
// these addresses to tell the buttons apart.
Button* CongratulationScreen::ButtonAt(Point point) {
  if (aboutButton.Contains(point)) return &aboutButton;
  if (menuButton.Contains(point)) return &menuButton;
  return nullptr;
}

void CongratulationScreen::OnPenDown(int32_t x, int32_t y) {
  pressedButton = ButtonAt(Point{x, y});
  if (!pressedButton) return;
  pressedButton->state = kButtonPressed;
  if (host) host->InvalidateAll();
}

void CongratulationScreen::OnPenUp(int32_t x, int32_t y) {
  Button* hit = ButtonAt(Point{x, y});
  // Releasing elsewhere cancels the press. A pen that went down outside the buttons and comes up
  // on one also ends here, with nothing to reset, and triggers nothing.
  if (hit != pressedButton) {
    if (pressedButton) {
      pressedButton->state = kButtonNormal;
      pressedButton = nullptr;
      if (host) host->InvalidateAll();
    }
    return;
  }
  pressedButton = nullptr;
  // Reached with null when the pen went down and came up outside both buttons.
  if (!hit) return;
  // Both actions switch screens, which may release this one.
  RefPtr<CongratulationScreen> self(this);
  if (hit == &aboutButton) {
    ShowAbout();
  } else if (controller) {
    controller->ShowMainMenu();
  }
}

// Only shows the button as pressed; the action waits for OnKeyUp.
void CongratulationScreen::OnKeyDown(int32_t key) {
  Button* button = key == kKeyLeftSoft    ? &aboutButton
                   : key == kKeyRightSoft ? &menuButton
                                          : nullptr;
  if (!button) return;
  button->state = kButtonPressed;
  if (host) host->InvalidateAll();
}

void CongratulationScreen::OnKeyUp(int32_t key) {
  // Holds a reference for the same reason as OnPenUp: the calls below may release this screen.
  RefPtr<CongratulationScreen> self(this);
  if (key == kKeyLeftSoft) {
    ShowAbout();
  } else if (controller) {
    controller->ShowMainMenu();
  }
}

void CongratulationScreen::ShowAbout() {
  if (controller) controller->ShowHelp(kAboutTopic, nullptr);
}

bool CongratulationScreen::SaveState(std::vector<uint8_t>& state) {
  // LoadState reads the fields in this same order, so the two must change together. The rendered
  // text is not stored, as BuildSummary makes it again.
  AppendString(state, summary.packName);
  AppendU32(state, summary.pictureCount);
  AppendU32(state, summary.totalPieces);
  AppendU32(state, summary.totalTimeMs);
  return true;
}

bool CongratulationScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  PackSummary read;
  // The field readers count in 32 bits; a blob that large is not ours.
  if (cursor <= std::numeric_limits<uint32_t>::max()) {
    uint32_t at = static_cast<uint32_t>(cursor);
    // Each field is tried even after one failed: a short record keeps what it has.
    ReadString(state, at, read.packName);
    ReadU32(state, at, read.pictureCount);
    ReadU32(state, at, read.totalPieces);
    ReadU32(state, at, read.totalTimeMs);
    // Keeps the caller's cursor inside the blob, whatever the readers left in `at`.
    cursor = std::min<size_t>(at, state.size());
  }
  // Runs even when nothing could be read, so the screen then shows the default values of
  // PackSummary.
  BuildSummary(read);
  return true;
}

void CongratulationScreen::MakeExitTransition(RefPtr<Transition>& out, Screen*) {
  // Without a background `out` is left as the caller passed it.
  if (!background) return;
  // Paints the title, summary and buttons into the background bitmap itself, so that they melt
  // away with it. The change is permanent: the bitmap is no longer the bare background afterwards.
  if (RefPtr<Surface> surface = background->CreateSurface()) DrawContent(*surface);
  out = MakeRef<MeltTransition>(background);
}

}  // namespace qel
