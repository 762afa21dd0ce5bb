/*
 * Runs the help as a screen: pen and key events scroll the current topic, change it or leave. Pen
 * events go through the gesture tracker, which calls back OnTap, OnDrag or OnFling; a vertical
 * fling starts a timer that steps a mover and stores its value as the topic's scroll. Topic
 * changes from pen or keys pass through SwitchTopic, which lays out the new topic and hands both
 * to a SlideTransition that reads this screen's background, pieces and buttons. Init comes first,
 * since it fills the topics and pictures the rest relies on. Leave drops the background and uses
 * its return as the sign that an exit picture was made.
 */
#include "screens/help_screen.h"

#include <algorithm>
#include <utility>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "platform/os/clock.h"
#include "storage/field_codec.h"
#include "ui/transitions.h"

namespace qel {
namespace {

// These are the standard virtual-key codes; the two soft keys arrive as F1 and F2.
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeySoftLeft = 112;
constexpr int32_t kKeySoftRight = 113;

constexpr uint32_t kTextAbout = 103;
constexpr uint32_t kTextBack = 111;
constexpr uint32_t kTextClose = 133;

constexpr char16_t kBackgroundName[] = u"Menu/help.jpg";

// The mask of each frame piece, in the order top, bottom, left, right.
constexpr const char16_t* kPieceMasks[] = {u"Menu/overview_up.jpg", u"Menu/overview_down.jpg",
                                           u"Menu/help_left_frame.jpg",
                                           u"Menu/help_right_frame.jpg"};

Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

// A new bitmap of the mask's size in the image's format with the image's
// pixels from `at` on; none without a mask.
RefPtr<Bitmap> CropSprite(const RefPtr<Bitmap>& image, const RefPtr<Bitmap>& mask, Point at) {
  if (!image || !mask) return nullptr;
  // Taking the image's format lets the pixels be copied over unchanged; the sprite is a copy, so
  // later drawing into the image does not alter it.
  RefPtr<Bitmap> sprite = NewBitmap(mask->GetSize(), image->Format());
  if (!sprite) return nullptr;
  if (RefPtr<Surface> surface = sprite->CreateSurface()) {
    surface->Blit(*image, Point{0, 0},
                  Rect{at.x, at.y, at.x + mask->Width(), at.y + mask->Height()});
  }
  return sprite;
}

void DrawPiece(Surface& surface, const FramePiece& piece, Point at) {
  // A piece whose mask or sprite could not be made is skipped, so a missing picture costs only
  // that part of the frame.
  if (piece.sprite && piece.mask) surface.BlitMasked(*piece.sprite, *piece.mask, at, Whole(*piece.sprite));
}

// The remainder of a division by a positive divisor, never negative.
int32_t FloorMod(int32_t value, int32_t divisor) {
  // In C++ the remainder takes the sign of the dividend: -7 % 20 is -7, which becomes 13 here.
  // LineDown needs this when the text has been pulled above its top margin.
  const int32_t r = value % divisor;
  return r < 0 ? r + divisor : r;
}

}  // namespace

HelpScreen::HelpScreen(AppHost* host, GameControllerBase* controller,
                       RefPtr<GameState> return_state)
    : host(host), controller(controller), returnState(std::move(return_state)) {
  static const Rect kNoRect{};
  // Without a controller all rectangles and margins become zero; Init then fails in LoadHelpText.
  const LayoutTable* layout = controller ? &controller->layout : nullptr;
  textRect = layout ? layout->GetRect("hlp_rect") : kNoRect;
  topMargin = layout ? layout->GetInt("ov_min_off") : 0;
  bottomMargin = layout ? layout->GetInt("ov_max_off") : 0;
  titleRect = layout ? layout->GetRect("hlp_title") : kNoRect;
  kinetic.deceleration = kDeceleration;
  kinetic.spring = kSpring;
  tracker.Init(host);
  tracker.SetListener(this);
}

HelpScreen::~HelpScreen() = default;

bool HelpScreen::Init(int32_t new_mode, const char16_t* topic) {
  // The mode must be set before MakeButtons, which picks the caption of the right soft key by it.
  mode = new_mode;
  if (!LoadHelpText() || topics.empty()) return false;
  if (GdiTextRenderer* renderer = host ? host->GetTextRenderer() : nullptr) {
    Size space{0, 0};
    if (renderer->MeasureText(u" ", 1, &space, 0)) lineHeight = space.height;
  }
  // A renderer that measures nothing must not stop the line keys.
  lineHeight = std::max(lineHeight, 1);
  LoadBackground();
  if (!background) return false;
  // The pieces are cut from the background, so this can only follow a successful load.
  MakeFramePieces();
  MakeButtons();
  // The first topic stands unless the loop below finds the wanted id, so an unknown id is no
  // error.
  currentTopic = topics.front();
  if (topic && *topic) {
    for (const RefPtr<HelpTopic>& t : topics) {
      if (t->id == topic) {
        currentTopic = t;
        break;
      }
    }
  }
  // Only the topic about to be shown is laid out; SwitchTopic and LoadState do the same for
  // theirs.
  currentTopic->Layout(controller, TextWidth());
  return true;
}

void HelpScreen::SetRequest(int32_t flag, const std::u16string& text, int32_t value) {
  // Leave tests only the flag; the text and the value are just carried through SaveState and
  // LoadState.
  requestFlag = flag;
  requestText = text;
  requestValue = value;
}

bool HelpScreen::LoadHelpText() {
  if (!controller) return false;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  // The qualified name is needed: inside the class, the plain name would find this member instead
  // of the free function. The margins go in here, so the constructor must have read them already.
  return qel::LoadHelpText(resources.get(), topMargin, bottomMargin, topics);
}

void HelpScreen::LoadBackground() {
  if (!controller) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  RefPtr<Bitmap> loaded;
  // Into the bitmap there is, so the picture keeps its store.
  if (background) loaded = LoadImageFile(resources.get(), kBackgroundName, kLoadDithered, background);
  // Covers both the first load and a failed reload into the existing bitmap. If this fails too,
  // the background ends up null, which callers have to check.
  if (!loaded) loaded = LoadImageFile(resources.get(), kBackgroundName, kLoadDithered);
  background = std::move(loaded);
}

void HelpScreen::MakeFramePieces() {
  if (!controller || !background) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  const int32_t top_y = controller->layout.GetInt("std_tltl_height");
  const int32_t bar_height = controller->layout.GetInt("std_btn_height");
  const int32_t side_y = controller->layout.GetInt("hlp_frame_y");
  for (int32_t i = 0; i < 4; ++i) {
    // Cleared first, so that a mask that fails to load leaves an empty piece and not one cut from
    // an earlier background.
    pieces[i] = FramePiece{};
    RefPtr<Bitmap> mask = LoadImageFile(resources.get(), kPieceMasks[i], kLoad8Bit);
    if (!mask) continue;  // the piece is left out
    Point at;
    switch (i) {
      case kTop:
        at = Point{0, top_y};
        break;
      case kBottom:
        // Sits just above the button bar with one row free between them: with a background 320
        // high, a bar of 26 and a mask of 20 it starts at 273, covers rows 273 to 292 and leaves
        // row 293 open.
        at = Point{0, background->Height() - bar_height - mask->Height() - 1};
        break;
      case kLeft:
        at = Point{0, side_y};
        break;
      default:
        // Flush with the right edge: a mask 12 wide on a background 240 wide starts at 228.
        at = Point{background->Width() - mask->Width(), side_y};
        break;
    }
    piecePositions[i] = at;
    pieces[i] = FramePiece{CropSprite(background, mask, at), mask};
  }
}

void HelpScreen::MakeButtons() {
  if (!controller) return;
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  FileSystem* files = resources.get();
  const RefPtr<Bitmap> right = LoadImageFile(files, u"Menu/right.jpg", kLoadRgb565);
  const RefPtr<Bitmap> left = LoadImageFile(files, u"Menu/left.jpg", kLoadRgb565);
  if (FontFactory* fonts = controller->GetFontFactory()) {
    // The captions end up in the background picture, so changing one takes a freshly loaded
    // background first, as LoadState does.
    MakeBottomButtons(buttons[kAbout], buttons[kBack], Translator::LoadString(kTextAbout),
                      Translator::LoadString(mode == 0 ? kTextBack : kTextClose), left, right,
                      *fonts, kCaptionColour1, kCaptionColour2, background);
  }
  struct Arrow {
    int32_t index;
    const char16_t* image;
    const char16_t* alpha;
    const char16_t* pressed;
    const char* position;
  };
  static constexpr Arrow kArrows[] = {
      {kPrevious, u"Menu/help_left.jpg", u"Menu/help_left_a.jpg", u"Menu/help_left_p.jpg",
       "help_prev"},
      {kNext, u"Menu/help_right.jpg", u"Menu/help_right_a.jpg", u"Menu/help_right_p.jpg",
       "help_next"},
  };
  for (const Arrow& arrow : kArrows) {
    Button& button = buttons[arrow.index];
    const RefPtr<Bitmap> alpha = LoadImageFile(files, arrow.alpha, kLoad8Bit);
    // The normal and the pressed picture share one mask, so both must have the same outline.
    button.normal = MaskedImage{LoadImageFile(files, arrow.image, kLoadRgb565), alpha};
    button.selected = MaskedImage{};
    button.pressed = MaskedImage{LoadImageFile(files, arrow.pressed, kLoadRgb565), alpha};
    const Point at = controller->layout.GetPoint(arrow.position);
    button.x = at.x;
    button.y = at.y;
  }
}

// ---- Drawing ----

void HelpScreen::Draw(Surface& surface) {
  if (background) DrawBitmap(surface, *background, Point{0, 0});
  DrawContent(surface);
}

void HelpScreen::DrawContent(Surface& surface) {
  // The order matters: the text goes first so that the frame pieces can cover what reaches under
  // them, and the buttons come last. The background is left to the caller, because
  // MakeExitTransition draws this content into the background bitmap itself.
  if (currentTopic) {
    currentTopic->DrawText(surface, Point{0, 0}, textRect);
    currentTopic->DrawTitle(surface, titleRect);
  }
  // The side pieces matter only while the text slides sideways.
  DrawPiece(surface, pieces[kTop], piecePositions[kTop]);
  DrawPiece(surface, pieces[kBottom], piecePositions[kBottom]);
  for (const Button& button : buttons) DrawButton(button, surface);
}

// ---- Pen ----

int32_t HelpScreen::HitTestButton(Point point) const {
  // The first button in index order wins where two overlap.
  for (int32_t i = 0; i < static_cast<int32_t>(buttons.size()); ++i) {
    if (buttons[i].Contains(point)) return i;
  }
  return kNone;
}

void HelpScreen::OnPenDown(int32_t x, int32_t y) {
  const Point point{x, y};
  // Remembered until the gesture ends: OnTap compares the release point with it and OnFling clears
  // it.
  pressedButton = HitTestButton(point);
  if (pressedButton != kNone) {
    buttons[pressedButton].state = kButtonPressed;
    if (host) host->InvalidateAll();
  }
  tracker.OnDown(point);
}

void HelpScreen::OnPenMove(int32_t x, int32_t y) { tracker.OnMove(Point{x, y}); }

void HelpScreen::OnPenUp(int32_t x, int32_t y) {
  // A tap may leave the help, which can release this screen.
  RefPtr<HelpScreen> self(this);
  tracker.OnUp(Point{x, y});
}

bool HelpScreen::OnPress(Point point) {
  // Anywhere but on a button the text follows the pen from the first move.
  return HitTestButton(point) != kNone;
}

void HelpScreen::OnTap(Point point) {
  if (pressedButton == kNone) return;
  RefPtr<HelpScreen> self(this);
  const int32_t pressed = pressedButton;
  // A tap counts only if the pen is lifted over the button it went down on. Going down on the next
  // arrow and up on the previous one just releases the first.
  if (HitTestButton(point) != pressed) {
    buttons[pressed].state = kButtonNormal;
    pressedButton = kNone;
    if (host) host->InvalidateAll();
    return;
  }
  if (pressed == kBack) {
    // Stays pressed: that is how it shows in the fading picture.
    Leave();
    return;
  }
  // The button is released before the action, so the slide already draws it in its normal state.
  buttons[pressed].state = kButtonNormal;
  pressedButton = kNone;
  switch (pressed) {
    case kAbout:
      SwitchTopic(static_cast<int32_t>(topics.size()) - 1, true);
      break;
    case kNext:
      NextTopic();
      break;
    default:
      PreviousTopic();
      break;
  }
}

void HelpScreen::OnDrag(Point point, Point delta) {
  if (!currentTopic) return;
  // The text follows the pen, so the scroll moves against it: a drag 10 pixels up (delta -10) adds
  // 10. The sum is made in 64 bits and clamped before it is narrowed; the upper limit is applied
  // last and wins should the two ever cross.
  int64_t s = int64_t{currentTopic->scroll} - delta.y;
  s = std::max<int64_t>(s, currentTopic->MinScroll());
  s = std::min<int64_t>(s, currentTopic->MaxScroll(TextHeight()));
  currentTopic->scroll = static_cast<int32_t>(s);
  if (host) host->Invalidate(textRect);
}

void HelpScreen::OnFling(Point point, Point velocity) {
  // A fling that began on a button does not trigger it.
  if (pressedButton != kNone) {
    buttons[pressedButton].state = kButtonNormal;
    pressedButton = kNone;
  }
  // The direction comes from the whole way since the pen went down, not from the velocity, which
  // is used only to start the glide.
  const Point swipe{point.x - tracker.pressPoint.x, point.y - tracker.pressPoint.y};
  switch (SwipeDirection(swipe, kSwipeThreshold)) {
    case kSwipeLeft:
      NextTopic();
      break;
    case kSwipeRight:
      PreviousTopic();
      break;
    case kSwipeUp:
    case kSwipeDown:
      if (!currentTopic) break;
      kinetic.Start(currentTopic->scroll, velocity.y, currentTopic->MinScroll(),
                    currentTopic->MaxScroll(TextHeight()), 0);
      activeMover = &kinetic;
      if (host) host->Invalidate(textRect);
      StartScrollTimer();
      break;
    default:
      // No swipe was recognised, but a button released above still has to be redrawn.
      if (host) host->InvalidateAll();
      break;
  }
}

void HelpScreen::StartScrollTimer() {
  // A fling during a glide keeps the running timer and only restarts the mover. The callback gets
  // a plain pointer to this screen, so the timer must not outlive it.
  if (!scrollTimer && host) scrollTimer = host->CreateTimer(kScrollPeriodMs, &OnScrollTimer, this);
}

void HelpScreen::OnScrollTimer(void* argument) {
  auto* self = static_cast<HelpScreen*>(argument);
  if (self->activeMover && self->currentTopic) {
    int32_t value = self->currentTopic->scroll;
    // The last step still yields a value, which is stored below even though the mover is dropped
    // here.
    if (!self->activeMover->Step(&value)) self->activeMover = nullptr;
    self->currentTopic->scroll = value;
    if (self->host) self->host->Invalidate(self->textRect);
  } else {
    // The tick after the glide ended stops the timer (this call's own).
    self->scrollTimer = nullptr;
  }
}

// ---- Keys ----

void HelpScreen::LineDown() {
  if (!currentTopic) return;
  const int64_t v = TextHeight();
  const int64_t e = currentTopic->ContentHeight();
  int64_t s = currentTopic->scroll;
  // The end of the text is already in view, which includes text shorter than the area.
  if (s + v >= e) return;
  s += lineHeight;
  // Rounds down to the line grid, which starts at -topMargin. With a margin of 5 and lines of 20
  // the grid is -5, 15, 35 and so on: from -5 the step gives 15, and from 7, where a drag may have
  // stopped, 27 is rounded to 15.
  s -= FloorMod(static_cast<int32_t>(s + topMargin), lineHeight);
  // The last step stops with the end of the text at the lower edge, which may lie off the grid:
  // with 300 pixels of content and an area of 100, 215 becomes 200.
  if (s + v > e) s = e - v;
  currentTopic->scroll = static_cast<int32_t>(s);
}

void HelpScreen::LineUp() {
  if (!currentTopic) return;
  int64_t s = currentTopic->scroll;
  if (s <= -int64_t{topMargin}) return;
  s -= lineHeight;
  // Clamping comes before the rounding, so the rounding starts at or above the grid's origin and
  // cannot pass the top margin again.
  if (s < -int64_t{topMargin}) s = -int64_t{topMargin};
  // Rounds down as in LineDown, so a step up from off the grid covers more than one line: with a
  // margin of 5 and lines of 20, 200 goes to 180 and then to 175.
  s -= FloorMod(static_cast<int32_t>(s + topMargin), lineHeight);
  currentTopic->scroll = static_cast<int32_t>(s);
}

void HelpScreen::OnKeyDown(int32_t key) {
  // Soft keys and arrows only show as pressed here and act in OnKeyUp. Up and Down act at once, so
  // a held key that repeats keeps scrolling, and they redraw only the text area.
  switch (key) {
    case kKeySoftLeft:
      buttons[kAbout].state = kButtonPressed;
      break;
    case kKeySoftRight:
      buttons[kBack].state = kButtonPressed;
      break;
    case kKeyLeft:
      buttons[kPrevious].state = kButtonPressed;
      break;
    case kKeyRight:
      buttons[kNext].state = kButtonPressed;
      break;
    case kKeyUp:
      LineUp();
      if (host) host->Invalidate(textRect);
      return;
    case kKeyDown:
      LineDown();
      if (host) host->Invalidate(textRect);
      return;
    default:
      return;
  }
  if (host) host->InvalidateAll();
}

void HelpScreen::OnKeyUp(int32_t key) {
  // Leave can make the controller release this screen; the reference keeps it alive until the
  // handler returns.
  RefPtr<HelpScreen> self(this);
  switch (key) {
    // Enter and Space do the same as the left soft key, though OnKeyDown shows no press for them.
    case kKeyEnter:
    case kKeySpace:
    case kKeySoftLeft:
      buttons[kAbout].state = kButtonNormal;
      SwitchTopic(static_cast<int32_t>(topics.size()) - 1, true);
      break;
    case kKeySoftRight:
      buttons[kBack].state = kButtonNormal;
      Leave();
      break;
    case kKeyLeft:
      buttons[kPrevious].state = kButtonNormal;
      PreviousTopic();
      break;
    case kKeyRight:
      buttons[kNext].state = kButtonNormal;
      NextTopic();
      break;
    default:
      break;
  }
}

// ---- Topics ----

int32_t HelpScreen::CurrentTopicIndex() const {
  for (size_t i = 0; i < topics.size(); ++i) {
    // Compares the objects, not their ids; with no current topic the answer is 0, the first.
    if (topics[i] == currentTopic) return static_cast<int32_t>(i);
  }
  return 0;
}

void HelpScreen::SwitchTopic(int32_t index, bool forward) {
  // Also catches the -1 that the jump to the last topic passes when there are no topics.
  if (index < 0 || static_cast<size_t>(index) >= topics.size()) return;
  RefPtr<HelpTopic> old = currentTopic;
  currentTopic = topics[index];
  // Happens on the jump to the last topic when it is already shown, or when there is only one.
  // There is nothing to slide, but the released button needs a redraw.
  if (currentTopic == old) {
    if (host) host->InvalidateAll();
    return;
  }
  currentTopic->Layout(controller, TextWidth());
  if (controller) {
    // The transition holds counted references to the screen and both topics, so they last as long
    // as the slide does.
    controller->SetTransition(MakeRef<SlideTransition>(RefPtr<HelpScreen>(this), std::move(old),
                                                       currentTopic, forward));
  }
}

void HelpScreen::NextTopic() {
  const int32_t count = static_cast<int32_t>(topics.size());
  if (count == 0) return;
  const int32_t index = CurrentTopicIndex() + 1;
  // Wraps round: after the last topic comes the first, still sliding forward.
  SwitchTopic(index >= count ? 0 : index, true);
}

void HelpScreen::PreviousTopic() {
  const int32_t count = static_cast<int32_t>(topics.size());
  if (count == 0) return;
  const int32_t index = CurrentTopicIndex() - 1;
  // Wraps the other way: from index 0 of five topics it goes to 4, sliding backward.
  SwitchTopic(index < 0 ? count - 1 : index, false);
}

// ---- Leaving ----

void HelpScreen::Leave() {
  if (!controller) return;
  RefPtr<HelpScreen> self(this);
  // The side pieces and the background are given up before the next screen is made. The top and
  // bottom pieces stay, because DrawContent needs them for the exit picture.
  pieces[kLeft] = FramePiece{};
  pieces[kRight] = FramePiece{};
  background = nullptr;
  controller->ClearPreviousScreen();
  for (const RefPtr<HelpTopic>& topic : topics) {
    // The current topic keeps its images, as it is still drawn into the exit picture.
    if (topic != currentTopic) topic->ReleaseImages();
  }
  if (mode == 0) {
    // A game in progress comes before the return state, and the main menu is the last resort.
    if (controller->HasGame()) {
      controller->ShowPreview();
    } else if (returnState) {
      controller->RestoreState(returnState.get());
    } else {
      controller->ShowMainMenu();
    }
  } else if (requestFlag != 0) {
    controller->NextPicture();
  }
  // Still here (no switch made the exit transition reload it): the help
  // must stay whole, the side pieces of the slide included.
  if (!background) {
    LoadBackground();
    MakeFramePieces();
    MakeButtons();
    buttons[kBack].state = kButtonNormal;
    pressedButton = kNone;
  }
}

void HelpScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  if (!background) {
    // Leave has dropped the background, so it is loaded again with its captions. The frame pieces
    // need no new cut: DrawContent uses only the top and bottom ones, which Leave keeps.
    LoadBackground();
    MakeButtons();
  }
  // Without a picture `out` is left untouched and no fade is made.
  if (!background) return;
  // Draws into the background itself, which from here on holds text, title and buttons as one
  // finished picture; it must be loaded anew before it can serve as a plain background.
  if (RefPtr<Surface> surface = background->CreateSurface()) DrawContent(*surface);
  out = MakeRef<ImageFadeTransition>(background, kExitPeriodMs, kExitRate);
}

void HelpScreen::Activate(bool active) {
  // Only the timer goes; the topic keeps the scroll of its last step.
  if (!active) scrollTimer = nullptr;
}

// ---- State ----

bool HelpScreen::SaveState(std::vector<uint8_t>& state) {
  // LoadState reads these fields back in exactly this order, so a change here needs the same
  // change there. The topic is stored by its position in the list, not by its id.
  AppendU32(state, static_cast<uint32_t>(CurrentTopicIndex()));
  AppendU32(state, static_cast<uint32_t>(mode));
  AppendU32(state, static_cast<uint32_t>(requestFlag));
  AppendString(state, requestText);
  AppendU32(state, static_cast<uint32_t>(requestValue));
  AppendReturnState(returnState.get(), state);
  return true;
}

bool HelpScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  // A cursor past the end is pulled back to it, so the reads start within the data.
  uint32_t at = static_cast<uint32_t>(std::min<size_t>(cursor, state.size()));
  uint32_t index = 0;
  uint32_t value = 0;
  ReadU32(state, at, index);
  // Only the two modes there are: any other could never be left.
  if (ReadU32(state, at, value) && value <= 1) mode = static_cast<int32_t>(value);
  if (ReadU32(state, at, value)) requestFlag = static_cast<int32_t>(value);
  ReadString(state, at, requestText);
  if (ReadU32(state, at, value)) requestValue = static_cast<int32_t>(value);
  if (mode != 0) {
    // The right soft key reads "Close" in this mode.
    LoadBackground();
    MakeButtons();
  }
  // An index that no longer fits the loaded topics falls back to the first. The topics must be
  // loaded by now, so Init has to run before this.
  if (index >= topics.size()) index = 0;
  if (!topics.empty()) {
    currentTopic = topics[index];
    currentTopic->Layout(controller, TextWidth());
  }
  size_t position = at;
  returnState = ReadReturnState(state, position);
  // After loading there is always a return state, so Leave in mode 0 without a game goes through
  // RestoreState and not to the main menu.
  if (!returnState) returnState = MakeRef<GameState>();
  cursor = position;
  return true;
}

// ---- SlideTransition ----

SlideTransition::SlideTransition(RefPtr<HelpScreen> screen, RefPtr<HelpTopic> old_topic,
                                 RefPtr<HelpTopic> new_topic, bool forward)
    : screen(std::move(screen)),
      oldTopic(std::move(old_topic)),
      newTopic(std::move(new_topic)),
      forward(forward) {}

SlideTransition::~SlideTransition() = default;

int32_t SlideTransition::Width() const {
  return screen && screen->host ? screen->host->GetRenderSize().width : 0;
}

bool SlideTransition::Step(uint32_t elapsed_ms) {
  const uint32_t now = os::GetTickCount();
  // The first step relies on the time passed in; later ones measure the real time between calls,
  // so late ticks do not slow the slide. The unsigned difference stays right when the tick count
  // wraps.
  const uint32_t d = lastTick == 0 ? elapsed_ms : now - lastTick;
  lastTick = now;
  const int64_t w = Width();
  const int64_t end = w * 65536;
  // Held just past the end, so a late tick cannot carry the sum round.
  progress = static_cast<int32_t>(std::min<int64_t>(progress + int64_t{d} * w * kSpeed, end + 1));
  // The one unit past the end is what makes this false. At a width of 240 the end is 15728640 and
  // a step of 40 ms adds 1920000, about 29 pixels: eight steps reach 15360000 and the ninth is
  // held at the end plus one and finishes.
  return progress <= end;
}

int32_t SlideTransition::Offset() const {
  const int64_t w = Width();
  if (w <= 0) return 0;
  const int64_t t = std::clamp<int64_t>(progress >> 16, 0, w);
  // Starts and ends slowly, as 3u² - 2u³ of the width with u = t / w. For a width of 240, t = 60
  // gives 37, 120 gives 120 and 240 gives 240. The products need 64 bits: at a width of 2000 they
  // already pass the 32-bit range.
  return static_cast<int32_t>(((3 * w - 2 * t) * t * t) / (w * w));
}

void SlideTransition::Draw(Surface& surface, Screen* current) {
  if (!screen) return;
  HelpScreen& help = *screen;
  const int32_t w = Width();
  const int32_t o = Offset();
  if (help.background) DrawBitmap(surface, *help.background, Point{0, 0});
  // The two texts stay exactly one width apart. At a width of 240 and an offset of 37, going
  // forward puts the old one at -37 and the new one at 203; going backward gives 37 and -203.
  const Point old_at = forward ? Point{-o, 0} : Point{o, 0};
  const Point new_at = forward ? Point{w - o, 0} : Point{o - w, 0};
  if (oldTopic) oldTopic->DrawText(surface, old_at, help.textRect);
  if (newTopic) newTopic->DrawText(surface, new_at, help.textRect);
  // The title changes half way.
  const RefPtr<HelpTopic>& titled = 2 * int64_t{o} > w ? newTopic : oldTopic;
  if (titled) titled->DrawTitle(surface, help.titleRect);
  // All four pieces are drawn here, unlike in DrawContent, since text moving sideways also passes
  // under the left and right ones.
  for (int32_t i = 0; i < 4; ++i) {
    const FramePiece& piece = help.pieces[i];
    if (piece.sprite && piece.mask) {
      surface.BlitMasked(*piece.sprite, *piece.mask, help.piecePositions[i], Whole(*piece.sprite));
    }
  }
  for (const Button& button : help.buttons) DrawButton(button, surface);
}

}  // namespace qel
