// The picture grid of one pack: every picture as a framed thumbnail in a grid
// that scrolls vertically. The first pictures up to one past the pack's
// recorded progress are playable; the others show the locked image and
// cannot be chosen. The selected picture is drawn enlarged, and the
// enlargement eases from one picture to the next. Choosing the selected
// picture (a tap on it, Enter, Space or "Select") loads it and asks the
// controller to start it; the grid then leaves with a zoom of the picture
// from its cell to its place on the preview. "Back" (or Up in the first row)
// returns to the pack carousel through black.
//
// Thumbnails are decoded only for the rows in view, or all at once while the
// carousel's zoom covers the screen (PrepareFinish); a loaded one stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "ui/animated_values.h"
#include "ui/button.h"
#include "ui/gesture_tracker.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;
class GameState;
class LayoutTable;
class Pack;

// The grid's layout values (a missing one reads 0).
struct GridLayout {
  int32_t opUp = 0;       // sim_op_up: top limit of the cell area below the screen's top
  int32_t opDown = 0;     // sim_op_down: height of the fade band above the bottom edge
  int32_t hBorder = 0;    // sim_h_border: x of column 0, and the side limits of enlarged cells
  int32_t hGap = 0;       // sim_h_gap
  int32_t width = 0;      // sim_width: a slot, the cell at zoom 0
  int32_t vBorder = 0;    // sim_v_border: y of row 0 in grid coordinates
  int32_t vGap = 0;       // sim_v_gap
  int32_t height = 0;     // sim_height
  int32_t frameWeight = 0;  // sim_fr_weight: the frame left around a thumbnail
  int32_t rows = 0;       // sim_rows: rows shown at once
  int32_t cols = 0;       // sim_cols
  int32_t bottomEdge = 0;  // sim_bot_edge: screen y below which the background covers the cells

  static GridLayout Read(const LayoutTable& table);
  // Columns and the row pitch as divisors: a layout without them (no
  // repository) must not divide by zero, so they count as 1 there.
  int32_t Columns() const { return cols > 0 ? cols : 1; }
  int32_t Pitch() const { return height + vGap; }
  int32_t PitchDivisor() const { return Pitch() > 0 ? Pitch() : 1; }
};

// A cell's rectangle in grid coordinates for column `col`, row `row`, zoom
// 0..400 and its image's size: the slot at zoom 0, the image at its natural
// size centred on the slot at 400, eased (smoothstep) in between.
Rect GridCellRect(const GridLayout& layout, int32_t col, int32_t row, int32_t zoom, Size image);

class SelectImageScreen : public Screen, public GestureListener {
 public:
  static constexpr int32_t kFullZoom = 400;  // one unit per millisecond
  static constexpr uint32_t kAnimationPeriodMs = 30;
  static constexpr int32_t kRowScrollMs = 400;
  static constexpr size_t kMaxDrawnCells = 32;
  static constexpr ColorRef kLetterboxColour = 0x808080;
  // exitKind
  static constexpr int32_t kExitNone = 0;
  static constexpr int32_t kExitBack = 1;
  static constexpr int32_t kExitStarted = 2;

  struct ThumbCell {
    int32_t zoom = 0;        // 0 in its slot .. 400 at the image's natural size
    int32_t targetZoom = 0;  // 400 for the selected cell
    Rect rect;               // grid coordinates, for the current zoom
    Rect shownRect;          // rect pushed inward to stay in view: drawing and hits
    RefPtr<Bitmap> image;    // counted: the framed thumbnail or the shared locked image
  };

  // `state` is the controller's (plain: the controller outlives its
  // screens). The scroll argument is not used: the grid scrolls so that the
  // selected picture's row is the last row shown.
  SelectImageScreen(AppHost* host, GameControllerBase* controller, GameState* state,
                    RefPtr<Pack> pack, uint32_t scroll, uint32_t selected_index);
  ~SelectImageScreen() override;

  // Keeps the return state, selects the last playable picture when the index
  // is beyond them, loads the frames, the background and the soft keys.
  // Always true.
  bool Init(RefPtr<GameState> return_state);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  void Activate(bool active) override;
  // The pack id, the scroll, the selected index, then the return state when
  // there is one.
  bool SaveState(std::vector<uint8_t>& state) override;
  // The return state behind what the controller has read itself; true.
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  // Every thumbnail at once, while the carousel's zoom covers the screen.
  void PrepareFinish() override;
  // A started picture zooms from its cell to its place on the preview; Back
  // (or a failed start) goes through black.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- GestureListener ----
  bool OnPress(Point point) override;
  void OnTap(Point point) override;
  void OnDragStart(Point press) override {}
  void OnDrag(Point point, Point delta) override;
  void OnFling(Point point, Point velocity) override;

  // ---- Own operations ----
  int32_t PlayableCount() const;
  Rect CellRect(int32_t index, int32_t zoom, Size image) const;
  void SelectCell(int32_t index, bool immediate);
  void ScrollToRow(int32_t row);
  bool LoadThumbnail(int32_t index);
  void LoadVisibleThumbnails();
  void DrawCells(Surface& surface);
  int32_t CellAt(Point point) const;
  Button* ButtonAt(Point point);
  // Loads the selected picture and starts it; false when it starts nothing.
  bool OpenPreview();
  void Back();
  void StartAnimation();
  void AnimateStep();
  // The height of the soft-key bar: the Back key's image.
  int32_t BarHeight() const;
  // The largest scroll a glide rests at.
  int32_t MaxScroll() const;

  static void AnimationCallback(void* screen);

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  GameState* gameState;            // plain: the controller's own record
  GestureTracker tracker;          // its listener is this screen
  Size viewSize;
  RefPtr<Bitmap> background;       // counted; its size is the screen's; takes the captions
  RefPtr<Bitmap> frame;            // counted: "Menu/frame.jpg" at the cell size
  RefPtr<Bitmap> lockedImage;      // counted, shared by every locked cell
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  std::vector<ThumbCell> cells;
  int32_t scroll = 0;              // grid y shown at the screen's top; negative while over-scrolled
  int32_t pressedCell = -1;
  Button selectButton;
  Button backButton;
  Button* pressedButton = nullptr;  // one of the two soft keys, or none
  RefPtr<Pack> pack;               // counted
  uint32_t selected = 0;
  int32_t exitKind = kExitNone;
  RefPtr<Bitmap> picture;          // counted: the started picture fitted to the preview
  ColorRef edgeColour = 0;
  RefPtr<GameState> returnState;   // counted, or none
  RefPtr<Timer> animationTimer;    // counted; set only while something moves
  bool laidOut = false;
  uint32_t lastTick = 0;
  Mover* activeMover = nullptr;    // plain: rowTween or kinetic, or none
  Tween rowTween;
  KineticScroll kinetic;
  GridLayout layout;

 private:
  void LoadFrames();
  void MakeSoftKeys();
  Size PreviewArea() const;
};

}  // namespace qel
