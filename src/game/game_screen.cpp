/*
 * Runs a puzzle in play: pen, key and timer events change the scroll offset and the board, and
 * Draw paints from that state. A surface point less the centre gives a view point, and less the
 * scroll a board point; each handler converts in that order. One timer, made on demand, serves
 * automatic scrolling, the hint pulse and the fading seams, and a tick that finds none of them
 * needing it stops it. Activate starts and ends the clock and the timer. The handlers that leave
 * the screen set the exit kind before they call the controller, and MakeExitTransition picks the
 * effect from it.
 */
#include "game/game_screen.h"

#include <algorithm>
#include <cstdlib>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/completion_transition.h"
#include "game/game_state.h"
#include "game/preview_screen.h"
#include "gfx/blit.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "platform/os/clock.h"
#include "storage/field_codec.h"
#include "storage/stream.h"
#include "storage/picture_result.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr int32_t kScrollSteps[] = {2, 4, 6, 8, 10, 12, 13, 15, 16, 17, 18};
// Indexed by seam age, 0 to 7, so it needs kSeamAges entries.
constexpr int32_t kSeamStrength[] = {100, 80, 60, 40, 40, 20, 0, 0};
constexpr int32_t kSeamAges = 8;
constexpr int32_t kJumpDistance = 40;
constexpr int32_t kTapTolerance = 15;
constexpr int32_t kHintMaxLoose = 10;
constexpr size_t kHintMinPieces = 70;
constexpr size_t kHintStrongBelow = 5;
constexpr int32_t kHintWeak = 20;
constexpr int32_t kHintStrong = 50;

constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeyF1 = 112;
constexpr int32_t kKeyF2 = 113;

Point Add(Point a, Point b) { return Point{a.x + b.x, a.y + b.y}; }
Point Sub(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }

// One axis of the view: the board's offset stays in [view - board, 0] while
// the board is larger than the view; a board that fits does not move.
int32_t ClampAxis(int64_t target, int32_t board, int32_t view) {
  // Board 600 in view 240 allows -360 to 0, so a target of -500 becomes -360. The early return
  // also keeps the lower bound of the clamp from rising above the upper one, which std::clamp does
  // not allow.
  if (board <= view) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(target, int64_t{view} - board, 0));
}

// With border 10 and extent 240, position 9 gives -1, 231 gives 1, and 10 to 230 give 0.
int32_t Direction(int32_t pos, int32_t border, int32_t extent) {
  if (pos < border) return -1;
  if (pos > extent - border) return 1;
  return 0;
}

}  // namespace

int32_t GameScreen::ScrollStep(uint32_t ticks) {
  // The table has eleven steps, so from tick 10 on the speed stays at 18. Shortening the table
  // means lowering this limit too.
  return kScrollSteps[std::min<uint32_t>(ticks, 10)];
}

GameScreen::GameScreen(AppHost* host, GameControllerBase* controller, ColorRef fill_colour)
    : host(host),
      controller(controller),
      fillColour(fill_colour),
      board(controller->lightMap.get()) {
  border = controller->layout.GetInt("gp_border");
  wideScreen = controller->layout.GetInt("wide_screen");
  board.snapDistance = controller->layout.GetInt("gp_auto_merge");
}

GameScreen::~GameScreen() {
  // The timer calls back into this screen: it goes first.
  timer = nullptr;
}

bool GameScreen::Init(RefPtr<Bitmap> picture, RefPtr<Bitmap> preview_image,
                      RefPtr<Stream> masks) {
  previewImage = std::move(preview_image);
  if (!board.Start(std::move(picture), std::move(masks))) return false;
  board.Scatter();
  RefPtr<FileSystem> fs = controller->GetResourceFileSystem();
  menuButton.normal.image = LoadImageFile(fs.get(), u"Menu/Arrow.jpg", kLoadRgb565);
  menuButton.normal.mask = LoadImageFile(fs.get(), u"Menu/ArrowMask.jpg", kLoad8Bit);
  menuButton.pressed.image = LoadImageFile(fs.get(), u"Menu/ArrowDown.jpg", kLoadRgb565);
  menuButton.pressed.mask = LoadImageFile(fs.get(), u"Menu/ArrowDownMask.jpg", kLoad8Bit);
  // The answer depends on the board's zoom and mask flags, so it is asked after the board has
  // started.
  if (UsesHalfSizeRendering()) {
    for (Bitmap* b : {menuButton.normal.image.get(), menuButton.normal.mask.get(),
                      menuButton.pressed.image.get(), menuButton.pressed.mask.get()}) {
      if (b) b->Halve();
    }
    // The border is compared with pen positions on the surface, so it shrinks along with the
    // button. A second Init would halve it again.
    border >>= 1;
  }
  return true;
}

void GameScreen::SetCustomPicture(const std::u16string& picture_path,
                                  const std::u16string& pack_id,
                                  const std::u16string& mask_path) {
  customPicturePath = picture_path;
  customPackId = pack_id;
  customMaskPath = mask_path;
  // Mode 1 makes SaveState write the three strings ahead of the board.
  mode = 1;
}

bool GameScreen::UsesHalfSizeRendering() const {
  // Init, LoadState, Activate and MakeExitTransition all rely on this answer, so a change of zoom
  // or mask flags between them would mix the two scales.
  return wideScreen != 0 && board.zoom == 0 && (board.maskFlags & MaskFile::kFlagFullResolution) == 0;
}

void GameScreen::ClampScroll(Point target) {
  // Offsets are zero or negative: -100 shows the board from its column 100 on.
  scroll.x = ClampAxis(target.x, board.width, viewSize.width);
  scroll.y = ClampAxis(target.y, board.height, viewSize.height);
}

void GameScreen::ComputeCentre(Size size) {
  // A board 200 wide in a view of 240 starts at 20; a wider board than the view gives 0, and
  // scrolling takes over on that axis.
  centre.x = std::max(0, (size.width - board.width) / 2);
  centre.y = std::max(0, (size.height - board.height) / 2);
}

bool GameScreen::IsLooseLeader(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= board.pieces.size()) return false;
  const Piece& p = board.pieces[static_cast<size_t>(index)];
  // A group goes by the index of its leading piece, so a piece taken into another group no longer
  // matches its own index. The range check above also turns away -1, which stands for no group.
  return p.group == static_cast<uint32_t>(index) && p.fixed == 0;
}

Rect GameScreen::GroupScreenRect(int32_t leader) const {
  const Piece& p = board.pieces[static_cast<size_t>(leader)];
  const Size s = board.GroupSize(p);
  const Point o = Origin();
  return Rect::FromSize(p.x + o.x, p.y + o.y, s.width, s.height);
}

uint32_t GameScreen::PlayTime() const {
  if (clockStart == kClockStopped) return elapsed;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  return elapsed + (os::GetTickCount() - clockStart);
}

// ---- Drawing --------------------------------------------------------------------------

void GameScreen::SetViewSize(Size size) {
  viewSize = size;
  ComputeCentre(size);
  if (menuButton.normal.image) {
    menuButton.x = 0;
    menuButton.y = size.height - menuButton.normal.image->Height();
  }
}

void GameScreen::Draw(Surface& surface) {
  const Size s = surface.Size();
  if (centre.x != 0 || centre.y != 0) {
    FillAroundRect(surface, fillColour,
                   Rect{centre.x, centre.y, s.width - centre.x, s.height - centre.y}, nullptr);
  }
  if (board.picture) {
    surface.BlitFaded(*board.picture, centre,
                      Rect{-scroll.x, -scroll.y, s.width - scroll.x, s.height - scroll.y});
  }
  int32_t hint = HintStrength();
  // The sign flips with each 300 ms phase of lastBlink: 650 / 300 is 2, positive, and 950 / 300 is
  // 3, negative. OnTimer moves lastBlink on, so the pulse advances with the timer.
  if (hint != 0 && ((lastBlink / kBlinkPhaseMs) & 1) != 0) hint = -hint;
  const Point origin = Origin();
  board.Draw(surface, origin, hint);
  const SeamList& seams = board.seams;
  // The age test keeps the strength lookup inside its table. Seams grow as they fade: age 2 draws
  // at size 3 with strength 60, or at size 6 for a full-resolution mask set.
  if (!seams.points.empty() && seams.age >= 0 && seams.age < kSeamAges) {
    int32_t size = seams.age + 1;
    if (board.maskFlags & MaskFile::kFlagFullResolution) size *= 2;
    seams.Draw(surface, origin, size, kSeamStrength[seams.age]);
  }
  menuButton.x = 0;
  menuButton.y = s.height - menuButton.HitSize().height;
  DrawButton(menuButton, surface);
}

// ---- Pen ------------------------------------------------------------------------------

void GameScreen::OnPenDown(int32_t x, int32_t y) {
  const Point p{x, y};
  const uint32_t now = os::GetTickCount();
  const bool large = board.zoom == 1 || (board.maskFlags & MaskFile::kFlagFullResolution);
  const int32_t jump = large ? 2 * kJumpDistance : kJumpDistance;
  if (tapTime != 0 && now - tapTime < kDoubleTapMs) {
    // Zero means that no first tap is waiting. A jump uses up the pair; without one, the code
    // below records this tap as a new first tap.
    tapTime = 0;
    Point d = Sub(p, tapPoint);
    // Small offsets are dropped per axis, so the view jumps along the direction clearly meant.
    // With jump 40, an offset of (100, 20) becomes (100, 0) and moves sideways only.
    if (std::abs(d.x) < jump) d.x = 0;
    if (std::abs(d.y) < jump) d.y = 0;
    const int64_t dd = int64_t{d.x} * d.x + int64_t{d.y} * d.y;
    if (dd > int64_t{jump} * jump) {
      const Point old = scroll;
      // Far past either end: the clamp lands on the picture's edge.
      const int64_t tx = int64_t{scroll.x} - int64_t{10000} * d.x;
      const int64_t ty = int64_t{scroll.y} - int64_t{10000} * d.y;
      // A tap right of the first drives the offset to view minus board, the right edge. An axis
      // with zero offset keeps its scroll.
      scroll.x = ClampAxis(tx, board.width, viewSize.width);
      scroll.y = ClampAxis(ty, board.height, viewSize.height);
      if (scroll != old) {
        // The group the first tap took follows the view, unless that tap
        // dropped it into a join or onto its corner.
        if (IsLooseLeader(lastGrabbed)) {
          // lastPen still holds the previous pen position, so the group stays at its place in the
          // view while the board shifts beneath it.
          const Point at = Add(Sub(lastPen, scroll), lastGrabOffset);
          board.MoveGroup(lastGrabbed, at.x, at.y);
        }
        host->InvalidateAll();
        return;
      }
    }
  }
  if (menuButton.normal.image && menuButton.Contains(p)) {
    // Returns before penDown is set, so moving on from the button neither pans nor drags.
    menuButton.state = kButtonPressed;
    const Size hs = menuButton.HitSize();
    host->Invalidate(Rect::FromSize(menuButton.x, menuButton.y, hs.width, hs.height));
    return;
  }
  penDown = 1;
  // With centre (10, 0) and scroll (-50, -20), a pen at (130, 90) gives the view point (120, 90)
  // and the board point (170, 110).
  lastPen = Sub(p, centre);
  draggedGroup = board.HitTest(Sub(lastPen, scroll), &grabOffset);
  // These two copies outlast the release, which clears the drag fields, so that a second tap can
  // still find the group.
  lastGrabbed = draggedGroup;
  lastGrabOffset = grabOffset;
  tapPoint = p;
  tapTime = now;
  if (draggedGroup != -1) {
    // Ends any scrolling by keys, so that OnPenMove sees the direction leave zero when the group
    // reaches the border.
    scrollDir = Point{0, 0};
    board.BringToFront(draggedGroup);
    host->Invalidate(GroupScreenRect(draggedGroup));
  }
}

void GameScreen::OnPenMove(int32_t x, int32_t y) {
  const Point b = Sub(Point{x, y}, centre);
  if (!penDown) {
    lastPen = b;
    return;
  }
  if (draggedGroup != -1) {
    const Rect before = GroupScreenRect(draggedGroup);
    const Point at = Add(Sub(b, scroll), grabOffset);
    board.MoveGroup(draggedGroup, at.x, at.y);
    const Point was = scrollDir;
    scrollDir.x = Direction(b.x, border, viewSize.width);
    scrollDir.y = Direction(b.y, border, viewSize.height);
    // Speed starts from the slowest step only when scrolling begins at rest; sliding from one edge
    // to another keeps the pace.
    if (was == Point{0, 0} && scrollDir != Point{0, 0}) {
      timerTicks = 0;
      StartTimer();
    }
    host->Invalidate(before.Union(GroupScreenRect(draggedGroup)));
  } else {
    const Point old = scroll;
    ClampScroll(Add(scroll, Sub(b, lastPen)));
    if (scroll != old) {
      const Point delta = Sub(scroll, old);
      const Size hs = menuButton.HitSize();
      const Rect button = Rect::FromSize(menuButton.x, menuButton.y, hs.width, hs.height);
      // The button stays put while the picture shifts, so the area spans its own place and the
      // place its pixels move to, cut to the surface.
      const Rect area = button.Union(button.Offset(delta.x, delta.y))
                            .Intersect(Rect::FromSize(0, 0, renderSize.width, renderSize.height));
      host->Scroll(delta, area);
    }
  }
  lastPen = b;
}

void GameScreen::OnPenUp(int32_t x, int32_t y) {
  // The controller may switch screens and drop this one with the game.
  RefPtr<GameScreen> self(this);
  const Point p{x, y};
  const bool large = board.zoom == 1 || (board.maskFlags & MaskFile::kFlagFullResolution);
  const int32_t tolerance = large ? 2 * kTapTolerance : kTapTolerance;
  if (tapTime != 0 &&
      (std::abs(p.x - tapPoint.x) > tolerance || std::abs(p.y - tapPoint.y) > tolerance)) {
    // A release this far from the press was a drag or a pan, so it must not count as the first
    // half of a double tap.
    tapTime = 0;
  }
  bool button_was_pressed = false;
  if (menuButton.normal.image && menuButton.state == kButtonPressed) {
    menuButton.state = kButtonNormal;
    button_was_pressed = true;
    if (menuButton.Contains(p)) {
      exitKind = kExitPreview;
      controller->ShowPreview();
      return;
    }
  }
  penDown = 0;
  if (draggedGroup == -1) {
    if (button_was_pressed) host->InvalidateAll();
    return;
  }
  scrollDir = Point{0, 0};
  // The visible part of the board in board coordinates, set before the joins run. Scroll -50 on a
  // surface 240 wide gives 50 to 290.
  board.seams.bounds =
      Rect{-scroll.x, -scroll.y, renderSize.width - scroll.x, renderSize.height - scroll.y};
  bool joined = false;
  // The loop below asks again until nothing joins, so one drop can link several groups in a row
  // while sound effects and seams start once.
  int32_t group = draggedGroup;
  while (board.JoinDropped(group)) joined = true;
  host->Redraw();
  if (joined) {
    board.seams.age = 0;
    StartTimer();
    host->Vibrate();
  }
  draggedGroup = -1;
  grabOffset = Point{-1, -1};
  // No loose group left means that the picture is complete.
  if (board.looseGroups.empty()) {
    PictureResult result;
    result.timeMs = PlayTime();
    result.pieceCount = static_cast<uint32_t>(board.pieces.size());
    result.mode = mode;
    result.path = customPicturePath;
    exitKind = kExitFinished;
    // A false answer means the controller shows nothing for the result, so the main menu comes
    // next.
    if (!controller->OnPictureFinished(result, previewImage)) controller->ShowMainMenu();
  }
}

// ---- Keys -----------------------------------------------------------------------------

void GameScreen::OnKeyDown(int32_t key) {
  if (penDown) {
    Point target = scroll;
    switch (key) {
      case kKeyLeft: target.x = 0; break;
      case kKeyUp: target.y = 0; break;
      // Far beyond the board, so the clamp stops at its right edge. The other axis keeps its
      // value.
      case kKeyRight: target.x = -100000; break;
      case kKeyDown: target.y = -100000; break;
      default: return;
    }
    const Point old = scroll;
    ClampScroll(target);
    if (scroll != old) {
      if (draggedGroup != -1) {
        // Moves the held group by the scroll change, so it stays under the resting pen.
        const Point at = Add(Sub(lastPen, scroll), grabOffset);
        board.MoveGroup(draggedGroup, at.x, at.y);
      }
      host->InvalidateAll();
    }
    return;
  }
  const Point was = scrollDir;
  switch (key) {
    case kKeyLeft: scrollDir.x = -1; break;
    case kKeyRight: scrollDir.x = 1; break;
    case kKeyUp: scrollDir.y = -1; break;
    case kKeyDown: scrollDir.y = 1; break;
    default: return;
  }
  if (was == Point{0, 0} && scrollDir != Point{0, 0}) StartTimer();
}

void GameScreen::OnKeyUp(int32_t key) {
  if (penDown) return;
  // Holds this screen until the handler returns, as the calls below may replace it.
  RefPtr<GameScreen> self(this);
  switch (key) {
    case kKeyLeft:
    case kKeyRight: scrollDir.x = 0; break;
    case kKeyUp:
    case kKeyDown: scrollDir.y = 0; break;
    case kKeyEnter:
    case kKeySpace:
    case kKeyF2:
      exitKind = kExitPreview;
      controller->ShowPreview();
      break;
    case kKeyF1: OpenGameMenu(); break;
    default: break;
  }
}

void GameScreen::OpenGameMenu() {
  exitKind = kExitMenu;
  GameControllerBase* c = controller;
  // The menu frames the preview's fitted picture.
  RefPtr<PreviewScreen> preview = c->GetPreviewScreen();
  // Falls back to the game's own preview image when there is no preview screen.
  RefPtr<Bitmap> picture = preview ? preview->picture : previewImage;
  c->ShowGameMenu(picture, RefPtr<Screen>(this));
}

// ---- Timer ----------------------------------------------------------------------------

void GameScreen::TimerCallback(void* argument) { static_cast<GameScreen*>(argument)->OnTimer(); }

void GameScreen::StartTimer() {
  // A running timer is kept, so callers need not check for one, and its tick count goes on.
  if (!timer) timer = host->CreateTimer(kTimerMs, &GameScreen::TimerCallback, this);
}

void GameScreen::StopTimer() {
  timerTicks = 0;
  board.seams.points.clear();
  // Age 0 with no points lets the next start count the ages again, so a restarted timer runs for
  // at least seven ticks.
  board.seams.age = 0;
  timer = nullptr;
}

void GameScreen::OnTimer() {
  const uint32_t now = os::GetTickCount();
  bool needed = false;
  bool redraw_all = false;
  int32_t step = ScrollStep(timerTicks);
  if (board.maskFlags & MaskFile::kFlagFullResolution) step *= 2;
  ++timerTicks;
  // The view moves against the offset: going right at step 6 takes -100 to -106. The target
  // differs whenever a direction is set, so the timer stays on even at the board's edge.
  const Point target{scroll.x - scrollDir.x * step, scroll.y - scrollDir.y * step};
  if (target != scroll) {
    needed = true;
    const Point old = scroll;
    ClampScroll(target);
    if (draggedGroup != -1) {
      const Piece& p = board.pieces[static_cast<size_t>(draggedGroup)];
      // Uses the clamped offset, not the target: a scroll from -100 to -106 moves the group 6
      // right on the board, and it stays still on the screen.
      board.MoveGroup(draggedGroup, p.x + old.x - scroll.x, p.y + old.y - scroll.y);
    }
    if (scroll != old) redraw_all = true;
  }
  if (HintStrength() != 0) {
    needed = true;
    // With ticks of 30 ms this repaints about every second tick.
    if (now - lastBlink > kHintRepaintMs) {
      lastBlink = now;
      redraw_all = true;
    }
  }
  SeamList& seams = board.seams;
  if (seams.age >= kSeamAges - 1) {
    if (!seams.points.empty()) seams.points.clear();
  } else {
    // Points are thinned at ages 0, 2, 4 and 6; once age 7 is reached, the next tick clears what
    // is left.
    if ((seams.age & 1) == 0) seams.Thin();
    ++seams.age;
    // The box is in board coordinates, so it is shifted by the origin. An empty box, or a full
    // repaint already due, needs no extra area.
    if (!redraw_all && seams.box.left < seams.box.right) {
      const Point o = Origin();
      host->Invalidate(seams.box.Offset(o.x, o.y));
    }
    needed = true;
  }
  if (redraw_all) host->InvalidateAll();
  if (!needed) StopTimer();
}

int32_t GameScreen::HintStrength() {
  const size_t loose = board.looseGroups.size();
  if (loose >= static_cast<size_t>(kHintMaxLoose) || board.pieces.size() <= kHintMinPieces)
    return 0;
  const Size rs = host->GetRenderSize();
  // Hints need a board larger than the surface on both axes, since otherwise the pieces are easier
  // to find.
  if (board.width <= rs.width || board.height <= rs.height) return 0;
  if (controller->GetGameState().blinking == 0) return 0;
  // Three loose groups give 50, seven give 20, and ten or more have already returned 0.
  return loose >= kHintStrongBelow ? kHintWeak : kHintStrong;
}

// ---- Life cycle -----------------------------------------------------------------------

void GameScreen::Activate(bool active) {
  const uint32_t now = os::GetTickCount();
  if (active) {
    // The surface is selected before its size is read, and the clamp that follows depends on the
    // view set for it.
    host->SelectRenderSurface(UsesHalfSizeRendering() ? 0 : 1);
    renderSize = host->GetRenderSize();
    // A view restored from another screen size must still show the board.
    ClampScroll(scroll);
    clockStart = now;
    clockPaused = false;
    StartTimer();
    return;
  }
  host->SelectRenderSurface(2);
  StopClock(now);
  // Clearing the flag keeps a later return from suspension from starting the clock of a screen
  // that is not current.
  clockPaused = false;
  scrollDir = Point{0, 0};
  StopTimer();
  penDown = 0;
  draggedGroup = -1;
  tapTime = 0;
}

void GameScreen::OnSuspend(bool suspended) {
  const uint32_t now = os::GetTickCount();
  if (suspended) {
    // A clock that is already stopped is not marked as paused, so the return will not start it. A
    // repeated suspension changes nothing either.
    if (clockStart == kClockStopped) return;
    StopClock(now);
    clockPaused = true;
  } else if (clockPaused) {
    clockStart = now;
    clockPaused = false;
  }
}

void GameScreen::StopClock(uint32_t now) {
  // Stopping a stopped clock adds nothing, so the period is counted once.
  if (clockStart != kClockStopped) elapsed += now - clockStart;
  clockStart = kClockStopped;
}

bool GameScreen::SaveState(std::vector<uint8_t>& state) {
  // Refuses before anything is appended, so the record stays as it was.
  if (mode > 1) return false;
  AppendU32(state, mode);
  if (mode == 1) {
    AppendString(state, customPicturePath);
    AppendString(state, customPackId);
    AppendString(state, customMaskPath);
  }
  board.SaveState(state);
  AppendPoint(state, scroll);
  if (clockStart != kClockStopped) {
    const uint32_t now = os::GetTickCount();
    // Moves the running period into elapsed and restarts from now. With 1000 elapsed, start 5000
    // and now 5400, it saves 1400 and goes on from 5400 without counting those 400 twice.
    elapsed += now - clockStart;
    clockStart = now;
  }
  AppendU32(state, elapsed);
  return true;
}

bool GameScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  // Checked before the cursor is narrowed to 32 bits, so a large value cannot wrap to a valid one.
  if (cursor > state.size() || cursor > UINT32_MAX) return false;
  uint32_t at = static_cast<uint32_t>(cursor);
  Point restored;
  uint32_t time = 0;
  if (!board.LoadState(state, at)) return false;
  if (!ReadPoint(state, at, restored) || !ReadU32(state, at, time)) return false;
  // The record may come from another screen size, or be damaged: the view
  // must stay on the board. It is clamped against the view the game gets
  // when it is shown, which for a game at half size is half the surface now
  // current (unless the game is current itself); clamped against the full
  // surface, a picture that fits it would lose its view. Activation clamps
  // again against the surface it really gets.
  Size view = host->GetRenderSize();
  if (UsesHalfSizeRendering() && view != renderSize) view = Size{view.width / 2, view.height / 2};
  scroll.x = ClampAxis(restored.x, board.width, view.width);
  scroll.y = ClampAxis(restored.y, board.height, view.height);
  elapsed = time;
  // Moved on only after every read has worked; on failure the caller's cursor, the scroll and the
  // play time keep their values.
  cursor = at;
  return true;
}

void GameScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  if (exitKind == kExitFinished) {
    // Origin below includes the centre, so the centre must match the render size first.
    ComputeCentre(renderSize);
    out = MakeRef<CompletionTransition>(RefPtr<Screen>(next), host, board.picture, previewImage,
                                        controller->LoadCellsImage(), Origin(), renderSize);
    return;
  }
  // A plain cut leaves the output untouched.
  if (exitKind != kExitPreview && exitKind != kExitMenu) return;
  if (renderSize.width <= 0 || renderSize.height <= 0) return;
  if (!snapshot) {
    snapshot = MakeRef<Bitmap>(renderSize, PixelFormat::kRgb565);
  } else {
    snapshot->SetSize(renderSize);
  }
  ComputeCentre(renderSize);
  {
    BitmapSurface surface(snapshot);
    Draw(surface);
  }
  // Doubled after the surface's scope has ended, so the fade gets a full-size image of the
  // half-size drawing.
  if (UsesHalfSizeRendering()) snapshot->Double();
  out = MakeRef<ImageFadeTransition>(snapshot, kFadePeriodMs, kFadeRate);
}

}  // namespace qel
