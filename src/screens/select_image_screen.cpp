/*
 * Runs the scrollable picture grid of one pack. Grid positions are kept in unscrolled coordinates;
 * scroll is subtracted only when cells are drawn and added when a pen position is looked up. Pen
 * and key input changes the selected index, the zoom targets and the scroll position, and one
 * shared timer moves zoom and scroll towards their goals and stops once both rest. Thumbnails are
 * built when their row comes into view or all at once in PrepareFinish. OpenPreview decodes the
 * chosen picture and hands it to the controller, Back returns to the pack choice, and both leave
 * an exit kind from which MakeExitTransition picks the animation.
 */
#include "screens/select_image_screen.h"

#include <algorithm>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "gfx/image_decode.h"
#include "gfx/image_source.h"
#include "gfx/picture_effects.h"
#include "gfx/surface.h"
#include "gfx/translator.h"
#include "platform/os/clock.h"
#include "storage/field_codec.h"
#include "storage/layout_table.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr uint32_t kStringBack = 111;
constexpr uint32_t kStringSelect = 128;
constexpr ColorRef kSoftKeyColour1 = 0x99E6FF;
constexpr ColorRef kSoftKeyColour2 = 0x82C8F0;

// The glide after a fling.
constexpr int32_t kDeceleration = 3000;
constexpr int32_t kSpring = 4000;

// Virtual-key codes. The arrows act when pressed; Enter, Space and the two soft keys act when
// released.
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeySelectSoft = 112;  // VK_F1
constexpr int32_t kKeyBackSoft = 113;    // VK_F2

// The bitmap must exist; the callers test their pointer first.
Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

// Size centred in the box; halves truncate toward zero.
Rect CentreIn(Size size, Size box) {
  return Rect::FromSize((box.width - size.width) / 2, (box.height - size.height) / 2, size.width,
                        size.height);
}

}  // namespace

// DrawCells uses opUp to lower the top limit of the visible grid and opDown as the height of the
// fade that ends at bottomEdge.
GridLayout GridLayout::Read(const LayoutTable& table) {
  GridLayout g;
  g.opUp = table.GetInt("sim_op_up");
  g.opDown = table.GetInt("sim_op_down");
  g.hBorder = table.GetInt("sim_h_border");
  g.hGap = table.GetInt("sim_h_gap");
  g.width = table.GetInt("sim_width");
  g.vBorder = table.GetInt("sim_v_border");
  g.vGap = table.GetInt("sim_v_gap");
  g.height = table.GetInt("sim_height");
  g.frameWeight = table.GetInt("sim_fr_weight");
  g.rows = table.GetInt("sim_rows");
  g.cols = table.GetInt("sim_cols");
  g.bottomEdge = table.GetInt("sim_bot_edge");
  return g;
}

// Zoom 0 gives the cell's slot, kFullZoom the image at its own size centred on that slot, and
// values between give an eased blend of the two. The result is in grid coordinates, with scroll
// not yet applied.
Rect GridCellRect(const GridLayout& g, int32_t col, int32_t row, int32_t zoom, Size image) {
  const int64_t left = int64_t{g.width + g.hGap} * col + g.hBorder;
  const int64_t top = int64_t{g.height + g.vGap} * row + g.vBorder;
  const Rect slot{static_cast<int32_t>(left), static_cast<int32_t>(top),
                  static_cast<int32_t>(left + g.width), static_cast<int32_t>(top + g.height)};
  if (zoom <= 0) return slot;
  Rect full;
  full.left = slot.left + (g.width - image.width) / 2;
  full.top = slot.top + (g.height - image.height) / 2;
  full.right = full.left + image.width;
  full.bottom = full.top + image.height;
  if (zoom >= SelectImageScreen::kFullZoom) return full;
  // Eases in and out in 8-bit fixed point, 3t² - 2t³ with 256 as one. A quarter of the zoom gives
  // t = 64 and e = 40, half gives 128 and 128, the full zoom 256 and 256, so the blend meets both
  // end rects without a jump.
  const int64_t t = int64_t{zoom} * 256 / SelectImageScreen::kFullZoom;
  const int64_t e = ((((384 - t) * t * 2) >> 8) * t) >> 8;
  auto edge = [e](int32_t from, int32_t to) {
    // Adding 127 before the shift rounds to the nearest pixel: from 0 to 11 at e = 128 gives (1408
    // + 127) >> 8 = 5.
    return from + static_cast<int32_t>(((int64_t{to} - from) * e + 127) >> 8);
  };
  return Rect{edge(slot.left, full.left), edge(slot.top, full.top), edge(slot.right, full.right),
              edge(slot.bottom, full.bottom)};
}

// Needs no skins yet: it sizes the cells, one per picture, and works out the first scroll
// position. Init has to follow to load the images and limit the selection.
SelectImageScreen::SelectImageScreen(AppHost* host, GameControllerBase* controller,
                                     GameState* state, RefPtr<Pack> pack_in, uint32_t scroll_arg,
                                     uint32_t selected_index)
    : host(host),
      controller(controller),
      gameState(state),
      pack(std::move(pack_in)),
      selected(selected_index) {
  if (controller) layout = GridLayout::Read(controller->layout);
  cells.resize(pack ? pack->pictures.size() : 0);
  // The index may come from a damaged "state.dat": the row it asks for is
  // never below the pack's last row, so the grid always shows pictures.
  const int64_t cols = layout.Columns();
  const int64_t last_row = std::max<int64_t>(0, (static_cast<int64_t>(cells.size()) + cols - 1) / cols - 1);
  const int64_t selected_row = std::min<int64_t>(selected / cols, last_row);
  // Puts the selected row at the bottom of the visible rows. With 10 pictures in 3 columns the
  // last row is 3; index 100 asks for row 33, is held to 3, and with 2 visible rows the grid
  // starts at row 2. Rows that fit on the first page give scroll 0.
  scroll = static_cast<int32_t>(int64_t{layout.Pitch()} *
                                std::max<int64_t>(0, selected_row - layout.rows + 1));
  kinetic.deceleration = kDeceleration;
  kinetic.spring = kSpring;
  tracker.Init(host);
  tracker.SetListener(this);
}

SelectImageScreen::~SelectImageScreen() {
  // The timers call back into this screen: they stop before anything else goes.
  animationTimer = nullptr;
  tracker.timer = nullptr;
}

// Without a pack or a game state nothing is playable, and LoadThumbnail then gives each cell the
// locked image.
int32_t SelectImageScreen::PlayableCount() const {
  if (!pack || !gameState) return 0;
  return static_cast<int32_t>(
      qel::PlayableCount(*gameState, pack->id, static_cast<uint32_t>(pack->pictures.size())));
}

// Cells run row by row: with 3 columns, index 7 is column 1 of row 2.
Rect SelectImageScreen::CellRect(int32_t index, int32_t zoom, Size image) const {
  const int32_t cols = layout.Columns();
  return GridCellRect(layout, index % cols, index / cols, zoom, image);
}

// Returns true even when skins are missing; the drawing code leaves out what did not load.
bool SelectImageScreen::Init(RefPtr<GameState> return_state) {
  returnState = std::move(return_state);
  const int32_t playable = PlayableCount();
  // A selection past the playable pictures moves to the last playable one, so a locked cell does
  // not start enlarged. With nothing playable the index stays as it was.
  if (playable > 0 && selected >= static_cast<uint32_t>(playable)) {
    selected = static_cast<uint32_t>(playable - 1);
  }
  LoadFrames();
  RefPtr<FileSystem> resources = controller ? controller->GetResourceFileSystem() : nullptr;
  // The background has to be loaded before the soft keys, since MakeSoftKeys passes it on to
  // MakeBottomButtons.
  background = LoadImageFile(resources.get(), u"Menu/menu_select_image.jpg", kLoadDithered);
  MakeSoftKeys();
  // No cell has an image yet, so this only sets the zoom values; LoadThumbnail's callers work out
  // the rects from them later.
  SelectCell(static_cast<int32_t>(selected), true);
  return true;
}

// Also called again after OpenPreview has released the frame. The locked image is loaded once and
// shared by the locked cells.
void SelectImageScreen::LoadFrames() {
  RefPtr<FileSystem> resources = controller ? controller->GetResourceFileSystem() : nullptr;
  const Point box = controller ? controller->layout.GetPoint("sim_fr_size") : Point{};
  frame = LoadJpegScaled(resources.get(), u"Menu/frame.jpg", kLoadRgb565, Size{box.x, box.y});
  const Size frame_size = frame ? frame->GetSize() : Size{};
  if (!lockedImage) {
    lockedImage = LoadJpegScaled(resources.get(), u"Menu/frame_empty.jpg", kLoadRgb565, frame_size);
  }
  // The size is kept apart from the bitmap because MakeExitTransition still needs it after the
  // frame has been released.
  cellWidth = frame_size.width;
  cellHeight = frame_size.height;
}

// Both buttons are emptied first, so without a controller or fonts they stay blank instead of
// keeping old images.
void SelectImageScreen::MakeSoftKeys() {
  selectButton = Button{};
  backButton = Button{};
  if (!controller) return;
  FontFactory* fonts = controller->GetFontFactory();
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  const RefPtr<Bitmap> left_skin = LoadImageFile(resources.get(), u"Menu/left.jpg", kLoadRgb565);
  const RefPtr<Bitmap> right_skin = LoadImageFile(resources.get(), u"Menu/right.jpg", kLoadRgb565);
  if (!fonts) return;
  MakeBottomButtons(selectButton, backButton, Translator::LoadString(kStringSelect),
                    Translator::LoadString(kStringBack), left_skin, right_skin, *fonts,
                    kSoftKeyColour1, kSoftKeyColour2, background);
}

int32_t SelectImageScreen::BarHeight() const { return backButton.HitSize().height; }

// Counts only rows with a playable picture, so rows made up of locked cells do not lengthen the
// resting scroll range. With 7 playable pictures, 3 columns and 2 visible rows there are 3 such
// rows and the limit is one pitch.
int32_t SelectImageScreen::MaxScroll() const {
  const int32_t cols = layout.Columns();
  const int64_t playable_rows = (int64_t{PlayableCount()} + cols - 1) / cols;
  return static_cast<int32_t>(int64_t{layout.Pitch()} *
                              std::max<int64_t>(0, playable_rows - layout.rows));
}

// Gives one cell the full zoom as its goal and all others zero. An index out of range just shrinks
// them all. The animated form leaves the work to AnimateStep; the immediate form stops the timer,
// and with it a running scroll, and jumps to the goals.
void SelectImageScreen::SelectCell(int32_t index, bool immediate) {
  for (ThumbCell& cell : cells) cell.targetZoom = 0;
  const bool valid = index >= 0 && static_cast<size_t>(index) < cells.size();
  if (valid) cells[index].targetZoom = kFullZoom;
  if (!immediate) {
    StartAnimation();
    return;
  }
  animationTimer = nullptr;
  for (size_t i = 0; i < cells.size(); ++i) {
    ThumbCell& cell = cells[i];
    cell.zoom = cell.targetZoom;
    // The rect depends on the image size, so a cell without an image gets its rect when the image
    // is loaded.
    if (cell.image) {
      cell.rect = CellRect(static_cast<int32_t>(i), cell.zoom, cell.image->GetSize());
      cell.shownRect = cell.rect;
    }
  }
}

void SelectImageScreen::StartAnimation() {
  // A running timer serves zoom and scroll alike. Resetting lastTick here would swallow the time
  // since its last step.
  if (animationTimer) return;
  lastTick = os::GetTickCount();
  animationTimer = host ? host->CreateTimer(kAnimationPeriodMs, &AnimationCallback, this) : nullptr;
}

void SelectImageScreen::AnimationCallback(void* screen) {
  static_cast<SelectImageScreen*>(screen)->AnimateStep();
}

// Zoom changes by one unit per elapsed millisecond, so kFullZoom is also the time in milliseconds
// a cell takes to grow. A cell reversed midway goes on from its present zoom.
void SelectImageScreen::AnimateStep() {
  const uint32_t now = os::GetTickCount();
  // The unsigned difference stays right when the tick counter wraps round to zero between two
  // steps.
  const int64_t dt = now - lastTick;
  bool changed = false;
  for (size_t i = 0; i < cells.size(); ++i) {
    ThumbCell& cell = cells[i];
    if (cell.zoom == cell.targetZoom) continue;
    changed = true;
    if (cell.targetZoom < cell.zoom) {
      cell.zoom = static_cast<int32_t>(std::max<int64_t>(cell.zoom - dt, 0));
    } else {
      cell.zoom = static_cast<int32_t>(std::min<int64_t>(cell.zoom + dt, kFullZoom));
    }
    if (cell.image) {
      cell.rect = CellRect(static_cast<int32_t>(i), cell.zoom, cell.image->GetSize());
      cell.shownRect = cell.rect;
    }
  }
  lastTick = now;
  // Noted before the mover can finish, so the timer runs one more step after the last movement and
  // ends only on a step that found nothing to do.
  const bool moving = activeMover != nullptr;
  if (activeMover) {
    if (!activeMover->Step(&scroll)) activeMover = nullptr;
    // Scrolling may have brought new rows into view, and their images must exist before the
    // redraw.
    LoadVisibleThumbnails();
  }
  if (host) host->InvalidateAll();
  if (!changed && !moving) animationTimer = nullptr;
}

// Brings the row to the top of the grid. It starts from the present scroll and replaces a glide
// still under way.
void SelectImageScreen::ScrollToRow(int32_t row) {
  rowTween.Start(scroll, static_cast<int32_t>(int64_t{layout.Pitch()} * row), kRowScrollMs);
  activeMover = &rowTween;
  StartAnimation();
}

// Composes the picture onto a copy of the frame. The cell's image is replaced only at the very
// end, so a failure leaves the cell as it was.
bool SelectImageScreen::LoadThumbnail(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= cells.size() || !pack) return false;
  ThumbCell& cell = cells[index];
  // Locked cells share one bitmap, and their picture is not decoded.
  if (index >= PlayableCount()) {
    cell.image = lockedImage;
    return cell.image != nullptr;
  }
  // A failed start released the frame to make room for the picture.
  if (!frame) LoadFrames();
  if (!frame) return false;
  RefPtr<Bitmap> framed = NewBitmap(frame->GetSize(), PixelFormat::kRgb565);
  RefPtr<Surface> surface = framed ? framed->CreateSurface() : nullptr;
  if (!surface) return false;
  surface->Blit(*frame, Point{0, 0}, Whole(*frame));

  // The area inside the frame's border: a 70 x 55 frame with a border of 5 leaves 60 x 45.
  const Size inner{cellWidth - 2 * layout.frameWeight, cellHeight - 2 * layout.frameWeight};
  const PictureRecord& record = pack->pictures[index];
  if (!record.thumbnailPath.empty()) {
    RefPtr<Bitmap> thumb = LoadImageFile(pack->archive.get(), record.thumbnailPath, kLoadRgb565);
    if (!thumb) return false;
    const Size size = thumb->GetSize();
    // A thumbnail that touches the inner area on one axis and stays within it on the other is
    // copied without scaling. For an area of 60 x 45, one of 60 x 40 is copied, while one of 80 x
    // 60 or 30 x 20 is stretched.
    const bool fits_exactly = (size.width == inner.width && size.height <= inner.height) ||
                              (size.height == inner.height && size.width <= inner.width);
    if (fits_exactly) {
      const Rect at = CentreIn(size, frame->GetSize());
      surface->Blit(*thumb, Point{at.left, at.top}, Whole(*thumb));
    } else {
      surface->StretchBlit(*thumb, CentreIn(FitSize(size, inner), frame->GetSize()), Whole(*thumb));
    }
  } else {
    RefPtr<Bitmap> scaled =
        LoadJpegScaled(pack->archive.get(), record.picturePath, kLoadRgb565, inner);
    if (!scaled) return false;
    const Rect at = CentreIn(scaled->GetSize(), frame->GetSize());
    surface->Blit(*scaled, Point{at.left, at.top}, Whole(*scaled));
  }
  cell.image = framed;
  return true;
}

// Fills in missing images for the rows in view. A cell whose load failed still has none, so it is
// tried again on the next call.
void SelectImageScreen::LoadVisibleThumbnails() {
  laidOut = true;
  const int32_t cols = layout.Columns();
  const int32_t pitch = layout.PitchDivisor();
  const int32_t screen_height = background ? background->Height() : 0;
  const int64_t count = static_cast<int64_t>(cells.size());
  // Dragging past the top makes scroll negative; the clamp then starts at the first cell.
  const int64_t first = std::clamp<int64_t>(int64_t{scroll / pitch} * cols, 0, count);
  // Adding the slot height takes in a partly visible last row. With pitch 80, slot height 70, 3
  // columns, scroll 100 and 280 visible pixels, first is 1 * 3 = 3 and last is 450 / 80 * 3 = 15,
  // which covers rows 1 to 4.
  const int64_t last = std::clamp<int64_t>(
      ((int64_t{scroll} + screen_height - BarHeight() + layout.height) / pitch) * cols, 0, count);
  for (int64_t i = first; i < last; ++i) {
    ThumbCell& cell = cells[i];
    if (cell.image) continue;
    LoadThumbnail(static_cast<int32_t>(i));
    if (cell.image) {
      cell.rect = CellRect(static_cast<int32_t>(i), cell.zoom, cell.image->GetSize());
      cell.shownRect = cell.rect;
    }
  }
}

// Builds the images of all cells, including those already loaded. The selection comes last because
// SelectCell sets rects only for cells that have an image.
void SelectImageScreen::PrepareFinish() {
  laidOut = true;
  for (size_t i = 0; i < cells.size(); ++i) LoadThumbnail(static_cast<int32_t>(i));
  SelectCell(static_cast<int32_t>(selected), true);
}

void SelectImageScreen::Draw(Surface& surface) {
  if (!laidOut) LoadVisibleThumbnails();
  if (background) surface.Blit(*background, Point{0, 0}, Whole(*background));
  DrawCells(surface);
  DrawButton(selectButton, surface);
  DrawButton(backButton, surface);
}

void SelectImageScreen::DrawCells(Surface& surface) {
  const Size screen = background ? background->GetSize() : Size{};
  // The limits are in grid coordinates, like the cell rects, hence the added scroll.
  const int32_t top_limit = scroll + layout.opUp;
  const int32_t bottom_limit = scroll + screen.height - BarHeight();
  const int32_t left_limit = layout.hBorder;
  const int32_t right_limit = screen.width - layout.hBorder;

  // An enlarged cell is pushed inward by at most half of its excess over the slot.
  auto shift = [](int32_t low, int32_t high, int32_t low_limit, int32_t high_limit, int32_t slot) {
    // With a 60 pixel slot, a cell grown to 80 may move by up to 10. If it sticks out by 4 it
    // moves 4, if by 13 only 10. A cell at slot size has no excess and scrolls off the edge
    // unshifted.
    const int32_t excess = std::max(0, (high - low - slot) / 2);
    if (low < low_limit) return std::min(low_limit - low, excess);
    if (high > high_limit) return std::max(high_limit - high, -excess);
    return 0;
  };

  ThumbCell* taken[kMaxDrawnCells];
  size_t count = 0;
  for (ThumbCell& cell : cells) {
    // Keeps the fixed array from overflowing; cells after this point keep their earlier shownRect.
    if (count == kMaxDrawnCells) break;
    const Rect& r = cell.rect;
    const int32_t dy = shift(r.top, r.bottom, top_limit, bottom_limit, layout.height);
    const int32_t dx = shift(r.left, r.right, left_limit, right_limit, layout.width);
    cell.shownRect = r.Offset(dx, dy);
    if (cell.image && cell.shownRect.bottom > top_limit && cell.shownRect.top < bottom_limit) {
      taken[count++] = &cell;
    }
  }
  // The most enlarged cell goes last, over its neighbours.
  std::stable_sort(taken, taken + count,
                   [](const ThumbCell* a, const ThumbCell* b) { return a->zoom < b->zoom; });
  for (size_t i = 0; i < count; ++i) {
    const ThumbCell& cell = *taken[i];
    surface.StretchBlit(*cell.image, cell.shownRect.Offset(0, -scroll), Whole(*cell.image));
  }

  if (!background) return;
  // The cells fade into the background above its bottom band, which covers them.
  const int32_t band = layout.opDown;
  // With a band of 8 the alpha runs 0, 32 and so on to 224, and the opaque blit below continues
  // from there. A band of zero skips the loop and so the division.
  for (int32_t k = 0; k < band; ++k) {
    const int32_t y = layout.bottomEdge - band + k;
    surface.BlitAlpha(*background, k * 256 / band, Point{0, y}, Rect{0, y, screen.width, y + 1});
  }
  surface.Blit(*background, Point{0, layout.bottomEdge},
               Rect{0, layout.bottomEdge, screen.width, screen.height});
}

// Tests the shifted rects that DrawCells stored, so a hit matches what is on the screen. Locked
// cells and cells without an image cannot be hit.
int32_t SelectImageScreen::CellAt(Point point) const {
  const int32_t playable = std::min<int32_t>(PlayableCount(), static_cast<int32_t>(cells.size()));
  const Point in_grid{point.x, point.y + scroll};
  for (int32_t i = 0; i < playable; ++i) {
    if (cells[i].image && cells[i].shownRect.Contains(in_grid)) return i;
  }
  return -1;
}

Button* SelectImageScreen::ButtonAt(Point point) {
  if (backButton.Contains(point)) return &backButton;
  if (selectButton.Contains(point)) return &selectButton;
  return nullptr;
}

// Reports what OnPenDown stored, which is why OnPenDown records the button or cell before it
// passes the point to the tracker.
bool SelectImageScreen::OnPress(Point point) { return pressedButton || pressedCell >= 0; }

void SelectImageScreen::OnPenDown(int32_t x, int32_t y) {
  // Touching the screen stops a glide or a row scroll; a zoom in progress goes on.
  activeMover = nullptr;
  const Point point{x, y};
  if (Button* button = ButtonAt(point)) {
    pressedButton = button;
    button->state = kButtonPressed;
    if (host) host->InvalidateAll();
  } else {
    pressedCell = CellAt(point);
    if (pressedCell >= 0) {
      selected = static_cast<uint32_t>(pressedCell);
      SelectCell(pressedCell, false);
      if (host) host->InvalidateAll();
    }
  }
  tracker.OnDown(point);
}

void SelectImageScreen::OnPenMove(int32_t x, int32_t y) { tracker.OnMove(Point{x, y}); }

void SelectImageScreen::OnPenUp(int32_t x, int32_t y) {
  // A tap may switch screens and release this one.
  RefPtr<SelectImageScreen> self(this);
  tracker.OnUp(Point{x, y});
}

// The grid may be pulled past either end by half the screen: with a background 320 high, from -160
// to MaxScroll() + 160.
void SelectImageScreen::OnDrag(Point point, Point delta) {
  const int32_t margin = (background ? background->Height() : 0) / 2;
  scroll = static_cast<int32_t>(std::clamp<int64_t>(int64_t{scroll} - delta.y, -margin,
                                                    int64_t{MaxScroll()} + margin));
  LoadVisibleThumbnails();
  if (host) host->InvalidateAll();
}

void SelectImageScreen::OnFling(Point point, Point velocity) {
  // A fling cancels the press, so neither a button nor a cell acts on it.
  pressedCell = -1;
  if (pressedButton) pressedButton->state = kButtonNormal;
  pressedButton = nullptr;
  kinetic.Start(scroll, velocity.y, 0, MaxScroll(), (background ? background->Height() : 0) / 2);
  activeMover = &kinetic;
  if (host) host->InvalidateAll();
  StartAnimation();
}

void SelectImageScreen::OnTap(Point point) {
  RefPtr<SelectImageScreen> self(this);
  // The press is copied and cleared first, because opening the preview or going back may change
  // screens. It counts only if the pen is lifted over the same button or cell.
  Button* pressed = pressedButton;
  const int32_t cell = pressedCell;
  pressedButton = nullptr;
  pressedCell = -1;
  if (pressed) pressed->state = kButtonNormal;
  if (cell < 0) {
    if (!pressed) return;
    if (ButtonAt(point) == pressed) {
      if (pressed == &backButton) {
        Back();
      } else if (!OpenPreview() && host) {
        host->InvalidateAll();
      }
    } else if (host) {
      host->InvalidateAll();
    }
    return;
  }
  // A tap on a picture that is still growing only selects it.
  if (CellAt(point) == cell) OpenPreview();
}

void SelectImageScreen::OnKeyDown(int32_t key) {
  RefPtr<SelectImageScreen> self(this);
  const int32_t cols = layout.Columns();
  // With nothing playable this is 0, which keeps the index from going negative.
  const int32_t last = std::max(PlayableCount() - 1, 0);
  int32_t index = static_cast<int32_t>(selected);
  bool backwards = false;
  switch (key) {
    case kKeyLeft:
      index = std::max(index - 1, 0);
      backwards = true;
      break;
    case kKeyUp:
      // Up in the first row leaves the grid. Nothing here may run after Back, as the screen may
      // have been replaced.
      if (index < cols) {
        Back();
        return;
      }
      index -= cols;
      backwards = true;
      break;
    case kKeyRight:
      index = std::min(index + 1, last);
      break;
    case kKeyDown:
      // Without a full step left it goes to the last playable picture: with 3 columns and 8
      // pictures, index 6 moves to 7.
      index = std::min(index + cols, last);
      break;
    case kKeySelectSoft:
      selectButton.state = kButtonPressed;
      if (host) host->InvalidateAll();
      return;
    case kKeyBackSoft:
      backButton.state = kButtonPressed;
      if (host) host->InvalidateAll();
      return;
    default:
      return;
  }
  selected = static_cast<uint32_t>(index);
  const int32_t first_row = scroll / layout.PitchDivisor();
  // Scrolls only when the selection leaves the visible rows: going back its row becomes the top
  // one, going forward the bottom one. With 3 columns and 2 rows from row 0, index 6 is the first
  // one out of view and scrolls to row 6 / 3 - 2 + 1 = 1.
  if (backwards) {
    if (index < first_row * cols) ScrollToRow(index / cols);
  } else if (index >= (first_row + layout.rows) * cols) {
    ScrollToRow(index / cols - layout.rows + 1);
  }
  SelectCell(index, false);
  if (host) host->InvalidateAll();
}

void SelectImageScreen::OnKeyUp(int32_t key) {
  RefPtr<SelectImageScreen> self(this);
  switch (key) {
    case kKeyEnter:
    case kKeySpace:
    case kKeySelectSoft:
      selectButton.state = kButtonNormal;
      // The key's pressed look goes when nothing starts.
      if (!OpenPreview() && host) host->InvalidateAll();
      break;
    case kKeyBackSoft:
      backButton.state = kButtonNormal;
      Back();
      break;
    default:
      break;
  }
}

// Gives both the size of the scaled picture and the end of its zoom, so the two agree. Without a
// background it falls back to the host's render size.
Size SelectImageScreen::PreviewArea() const {
  Size area = background ? background->GetSize() : (host ? host->GetRenderSize() : Size{});
  if (controller && controller->layout.GetInt("prv_std_btn") != 0) {
    area.height -= controller->layout.GetInt("std_btn_height");
  }
  return area;
}

// The caller must hold a reference to this screen, as OnTap and OnKeyUp do: StartPackPicture may
// switch screens, and exitKind is written after it returns. False means that no game started.
bool SelectImageScreen::OpenPreview() {
  if (!controller || !pack) return false;
  // Only a fully grown picture opens, so the first quick tap selects and a later one opens.
  if (selected >= cells.size() || cells[selected].zoom != kFullZoom) return false;

  // Room for the picture: the frame, the background, the previous screen
  // and the soft keys' images go before it is decoded.
  frame = nullptr;
  background = nullptr;
  controller->ClearPreviousScreen();
  selectButton = Button{};
  backButton = Button{};

  const PictureRecord& record = pack->pictures[selected];
  RefPtr<Bitmap> scratch = controller->GetScratchBitmap();
  RefPtr<Bitmap> full;
  if (record.width != 0 && record.height != 0) {
    full = LoadJpegLetterboxed(pack->archive.get(), record.picturePath,
                               Size{record.width, record.height}, kLetterboxColour, scratch);
  } else {
    full = LoadImageFile(pack->archive.get(), record.picturePath, kLoadRgb565, scratch);
  }
  scratch = nullptr;

  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  // The grid needs its background and soft keys again whether or not the decoding worked. The
  // frame is left out until LoadThumbnail asks for it.
  background = LoadImageFile(resources.get(), u"Menu/menu_select_image.jpg", kLoadDithered);
  MakeSoftKeys();
  if (!full) return false;

  // A copy at preview size, used by the exit zoom; if it cannot be made, MakeExitTransition fades
  // instead.
  const Size fitted = FitSize(full->GetSize(), PreviewArea());
  picture = NewBitmap(fitted, PixelFormat::kRgb565);
  if (picture) {
    if (RefPtr<Surface> surface = picture->CreateSurface()) {
      surface->StretchBlit(*full, Whole(*picture), Whole(*full));
    }
  }
  edgeColour = AverageEdgeColour(*full);

  const std::u16string id = pack->id;
  const uint32_t index = selected;
  if (controller->StartPackPicture(id, index, full, picture)) {
    exitKind = kExitStarted;
    return true;
  }
  exitKind = kExitBack;
  return false;
}

void SelectImageScreen::Back() {
  if (!controller || !pack) return;
  // Set before the call, because the exit transition may be asked for while the screens are being
  // switched.
  exitKind = kExitBack;
  const std::u16string id = pack->id;
  controller->ShowSelectPack(id.c_str(), returnState);
}

void SelectImageScreen::Activate(bool active) {
  if (active) {
    pressedCell = -1;
    pressedButton = nullptr;
  } else {
    // Zoom and scroll stay where they are until something calls StartAnimation again.
    animationTimer = nullptr;
  }
}

// Field order: pack id, scroll, selected index, return state. A negative scroll from a drag past
// the top is stored as its unsigned bit pattern.
bool SelectImageScreen::SaveState(std::vector<uint8_t>& state) {
  AppendString(state, pack ? pack->id : std::u16string());
  AppendU32(state, static_cast<uint32_t>(scroll));
  AppendU32(state, selected);
  AppendReturnState(returnState.get(), state);
  return true;
}

// Reads the return state only, so the cursor must already be past the id, scroll and index. A
// record without a return state gets an empty GameState instead of null.
bool SelectImageScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  returnState = ReadReturnState(state, cursor);
  if (!returnState) returnState = MakeRef<GameState>();
  LoadVisibleThumbnails();
  return true;
}

void SelectImageScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  // OpenPreview sets its exit kind only after StartPackPicture returns, so a game already present
  // is taken as a start here.
  if (controller && controller->HasGame()) exitKind = kExitStarted;
  if (exitKind == kExitNone || !background) return;
  RefPtr<Bitmap> snapshot = NewBitmap(background->GetSize(), PixelFormat::kRgb565);
  if (!snapshot) return;
  if (RefPtr<Surface> surface = snapshot->CreateSurface()) {
    surface->Blit(*background, Point{0, 0}, Whole(*background));
    // Besides painting the snapshot, this brings each drawn cell's shownRect up to date for the
    // start of the zoom below. The soft keys are left out.
    DrawCells(*surface);
  }
  if (exitKind == kExitBack || !picture) {
    out = MakeRef<FadeThroughBlackTransition>(snapshot);
    return;
  }

  // Has to be read before the background is released, since its size comes from there.
  const Size area = PreviewArea();
  const Size size = picture->GetSize();
  const Rect end = Rect::FromSize((area.width - size.width) >> 1, (area.height - size.height) >> 1,
                                  size.width, size.height);
  background = nullptr;
  frame = nullptr;
  const Size start_size =
      FitSize(size, Size{cellWidth - 2 * layout.frameWeight, cellHeight - 2 * layout.frameWeight});
  Rect from;
  if (selected < cells.size()) {
    const Rect shown = cells[selected].shownRect.Offset(0, -scroll);
    // Centres the start size in the cell as shown: for a cell from 20 to 120 and a width of 84,
    // left is 20 + (120 - 84 - 20) / 2 = 28.
    from = Rect::FromSize(shown.left + (shown.right - start_size.width - shown.left) / 2,
                          shown.top + (shown.bottom - start_size.height - shown.top) / 2,
                          start_size.width, start_size.height);
  }
  // Frees the thumbnails once the start rect is known. The screen can open no picture after this,
  // as OpenPreview finds no cell for the index.
  cells.clear();
  out = MakeRef<ZoomTransition>(snapshot, picture, edgeColour, end, from);
}

}  // namespace qel
