/*
 * Builds a message screen from a background picture, a wrapped text and two buttons, then turns
 * pen and soft-key input into one of two commands. Init must succeed before the screen is shown.
 * The caption becomes part of the background, while the text and buttons are drawn over it on each
 * Draw, so that a button can change its look. Pen and keys both end in PressLeft or PressRight,
 * and these in Run, which may release the screen.
 */
#include "ui/message_screen.h"

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

// String ids of the button captions.
constexpr uint32_t kStringOk = 126;
constexpr uint32_t kStringCancel = 127;
constexpr uint32_t kStringYes = 155;
constexpr uint32_t kStringNo = 156;

// The message's margin on each side together, wider on wide layouts.
constexpr int32_t kTextMargin = 30;
constexpr int32_t kWideTextMargin = 60;

// The fade-out of the leaving message: about 330 ms.
constexpr uint32_t kExitPeriodMs = 30;
constexpr uint32_t kExitRate = 200;

}  // namespace

MessageScreen::MessageScreen(AppHost* host, GameControllerBase* controller)
    : host(host),
      controller(controller),
      textCentreY(controller ? controller->layout.GetInt("mess_center") : 0) {}

MessageScreen::~MessageScreen() = default;

bool MessageScreen::Init(const char16_t* caption, const std::u16string& message,
                         RefPtr<Action> first_action, RefPtr<Action> second_action, bool yes_no) {
  // Stored before the checks, so the screen holds both actions even when Init returns false.
  firstAction = std::move(first_action);
  secondAction = std::move(second_action);
  if (!controller) return false;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  background = LoadImageFile(resources.get(), u"Menu/custom_menu.jpg", kLoadDithered);
  if (!background) return false;
  // The text and the buttons both take the background as input, so it has to be loaded first.
  MakeText(message);
  MakeButtons(yes_no);
  if (caption) DrawCaption(caption);
  return true;
}

void MessageScreen::MakeText(const std::u16string& message) {
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return;
  // The margin is taken off the background's width once, for both sides: 240 - 30 leaves 210 for
  // the text.
  const int32_t margin =
      controller->layout.GetInt("wide_screen") != 0 ? kWideTextMargin : kTextMargin;
  text = fonts->RenderParagraph(message, background->Width() - margin, kTextColour1, kTextColour2,
                                TextGreyLevels);
}

void MessageScreen::MakeButtons(bool yes_no) {
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  const RefPtr<Bitmap> left_skin = LoadImageFile(resources.get(), u"Menu/left.jpg", kLoadRgb565);
  const RefPtr<Bitmap> right_skin = LoadImageFile(resources.get(), u"Menu/right.jpg", kLoadRgb565);
  MakeBottomButtons(leftButton, rightButton, Translator::LoadString(yes_no ? kStringYes : kStringOk),
                    Translator::LoadString(yes_no ? kStringNo : kStringCancel), left_skin,
                    right_skin, *fonts, kButtonColour1, kButtonColour2, background);
}

void MessageScreen::DrawCaption(const char16_t* caption) {
  FontFactory* fonts = controller->GetFontFactory();
  if (!fonts) return;
  const MaskedImage sprite =
      fonts->RenderTextSprite(caption, kTextColour1, kTextColour2, kCaptionFlags);
  RefPtr<Surface> surface = background->CreateSurface();
  if (!sprite.image || !surface) return;
  const Rect& box = controller->layout.GetRect("opt_caption");
  // The shift rounds down, also for a negative rest: a sprite 211 wide in a box 200 wide gives -11
  // >> 1 = -6 and starts 6 pixels left of the box.
  const Point at{box.left + ((box.right - box.left - sprite.image->Width()) >> 1),
                 box.top + ((box.bottom - box.top - sprite.image->Height()) >> 1)};
  DrawMaskedImage(sprite, *surface, at);
}

void MessageScreen::DrawContent(Surface& surface) {
  // Centred by the background's width, not the surface's. A text 24 high with its centre at 150
  // starts at y = 126 + 12 = 138.
  if (text.image && background) {
    const Point at{(background->Width() - text.image->Width()) >> 1,
                   textCentreY - text.image->Height() / 2};
    DrawMaskedImage(text, surface, at);
  }
  DrawButton(leftButton, surface);
  DrawButton(rightButton, surface);
}

void MessageScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  DrawContent(surface);
}

Button* MessageScreen::HitButton(Point point) {
  // The left button wins where the two overlap. The pointer refers to a member of this screen and
  // is good only as long as the screen is.
  if (leftButton.Contains(point)) return &leftButton;
  if (rightButton.Contains(point)) return &rightButton;
  return nullptr;
}

void MessageScreen::OnPenDown(int32_t x, int32_t y) {
  // Assigned even when nothing is hit, so a pen-down beside the buttons also forgets an earlier
  // hold.
  pressedButton = HitButton(Point{x, y});
  if (!pressedButton) return;
  pressedButton->state = kButtonPressed;
  if (host) host->InvalidateAll();
}

void MessageScreen::OnPenUp(int32_t x, int32_t y) {
  if (!pressedButton) return;
  Button* hit = HitButton(Point{x, y});
  // Lifting over the other button counts as a miss: it releases the held button and runs nothing.
  if (hit == pressedButton) {
    // The button stays pressed: the leaving picture shows it so.
    if (hit == &leftButton) {
      PressLeft();
    } else {
      PressRight();
    }
    // Leaves at once, because the command may have released this screen and its members may be
    // gone.
    return;
  }
  pressedButton->state = kButtonNormal;
  pressedButton = nullptr;
  if (host) host->InvalidateAll();
}

void MessageScreen::OnKeyDown(int32_t key) {
  Button* button = key == kKeyLeftSoft ? &leftButton : key == kKeyRightSoft ? &rightButton : nullptr;
  if (!button) return;
  // A key-down only changes the picture; the command waits for the key-up.
  button->state = kButtonPressed;
  if (host) host->InvalidateAll();
}

void MessageScreen::OnKeyUp(int32_t key) {
  if (key == kKeyLeftSoft) {
    PressLeft();
  } else if (key == kKeyRightSoft) {
    PressRight();
  }
}

// Without a second action the left button falls back to the first; if that is null too, Run shows
// the main menu.
void MessageScreen::PressLeft() { Run(secondAction ? secondAction : firstAction); }

// There is no fallback here: with only a second action the right button leads to the main menu.
void MessageScreen::PressRight() { Run(firstAction); }

void MessageScreen::Run(const RefPtr<Action>& chosen) {
  // Both may go with the switch the command makes: keep them for the call.
  RefPtr<MessageScreen> self(this);
  // The argument refers to firstAction or secondAction inside this screen, so it needs a counted
  // copy of its own.
  RefPtr<Action> action = chosen;
  if (action) {
    action->Invoke(0, 0);
  } else if (controller) {
    controller->ShowMainMenu();
  }
}

void MessageScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  // Leaves out as it was, so a screen whose background failed to load gives no transition.
  if (!background) return;
  // This changes the background itself, pressed button included. If no surface can be made, the
  // picture still fades, but without text and buttons.
  if (RefPtr<Surface> surface = background->CreateSurface()) DrawContent(*surface);
  out = MakeRef<ImageFadeTransition>(background, kExitPeriodMs, kExitRate);
}

}  // namespace qel
