// The pack carousel: where the player chooses what to play, one of the loaded
// picture packs, a picture of their own, or the pack download page. The
// choices stand on a ring that turns: the current item large in the middle,
// its two neighbours small to the left and right, each above a fading mirror
// image of itself. The arrows, the side items, horizontal swipes and the Left
// and Right keys turn the ring; the centre item, "Select", a downward swipe,
// Enter, Space and Down activate the centre item; "Back" leaves.
//
// The ring holds the P packs of the controller's list, then the player's own
// picture ("custom") and the download page ("internet"): N = P + 2 items.
// Every item index is wrapped into 0..N-1 before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/timer.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/font_factory.h"
#include "screens/arrow_pair.h"
#include "ui/button.h"
#include "ui/gesture_tracker.h"
#include "ui/screen.h"

namespace qel {

class AppHost;
class GameControllerBase;
class GameState;
class Pack;

// The nine layout values of the ring.
struct CarouselLayout {
  int32_t bigSize = 0;       // B: side of the centre item's square
  int32_t centreX = 0;       // (cx, cy): centre of the centre item
  int32_t centreY = 0;
  int32_t leftX = 0;         // (lx, ly): centre of the left item
  int32_t leftY = 0;
  int32_t rightX = 0;        // (rx, ry): centre of the right item
  int32_t rightY = 0;
  int32_t smallSize = 0;     // S: side of a side item's square
  int32_t shadowHeight = 0;  // H: height of the centre item's mirror image
};

// Where the three drawn items stand at a ring position.
struct CarouselPlaces {
  int32_t item = 0;  // the unwrapped index of the item nearest the centre
  Rect centre;       // M
  Rect left;         // L
  Rect right;        // R
};

// The places at `position` (1/512 of an item) turning in `direction` (0
// forward, 1 backward). Items move along eased paths (a smoothstep in 16.16)
// between the three rest places, one item per 512 units; at rest both
// directions give the rest places exactly.
CarouselPlaces CarouselPlacesAt(const CarouselLayout& layout, int32_t position, int32_t direction);
// The area the three items and their mirrors cover at those places.
Rect CarouselExtent(const CarouselLayout& layout, const CarouselPlaces& places);

class SelectPackScreen : public Screen, public GestureListener {
 public:
  static constexpr char16_t kCustomId[] = u"custom";
  static constexpr char16_t kInternetId[] = u"internet";
  static constexpr int32_t kUnitsPerItem = 512;
  static constexpr uint32_t kAnimationPeriodMs = 25;
  static constexpr uint32_t kMaxStepMs = 1000;  // a late tick moves the ring at most this far
  static constexpr int32_t kSwipeThreshold = 30;
  // The buttons; the centre item counts as Select, the side items as arrows.
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kSelect = 0;
  static constexpr int32_t kBack = 1;
  static constexpr int32_t kLeftArrow = 2;
  static constexpr int32_t kRightArrow = 3;
  // exitKind
  static constexpr int32_t kExitNone = 0;
  static constexpr int32_t kExitBack = 1;
  static constexpr int32_t kExitActivated = 2;

  // Positioned on the item with that id: the first pack with it, else
  // "custom" or "internet", else the first pack; -1 when there is nothing.
  // Nothing is loaded yet.
  SelectPackScreen(AppHost* host, GameControllerBase* controller,
                   std::vector<RefPtr<Pack>>& packs, const std::u16string& item_id);
  ~SelectPackScreen() override;

  // Loads the centre item and its neighbours, the background, the arrows and
  // the soft keys, and renders the title. False (the return state dropped)
  // when there is no item to show.
  bool Init(RefPtr<GameState> return_state);

  // ---- Screen ----
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnDoubleTap(int32_t x, int32_t y) override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void Draw(Surface& surface) override;
  void SetViewSize(Size size) override { viewSize = size; }
  // Leaving stops a turn where it is.
  void Activate(bool active) override;
  // The selected item's id, then the return state when there is one.
  bool SaveState(std::vector<uint8_t>& state) override;
  // The return state behind the id (which the controller has read); always true.
  bool LoadState(const std::vector<uint8_t>& state, size_t& cursor) override;
  // An activated pack zooms into its picture grid; Back fades the carousel's
  // picture out; anything else cuts.
  void MakeExitTransition(RefPtr<Transition>& out, Screen* next) override;

  // ---- GestureListener ----
  void OnTap(Point point) override;
  void OnDragStart(Point press) override {}
  void OnDrag(Point point, Point delta) override {}
  void OnFling(Point point, Point velocity) override;

  // ---- Own operations ----
  int32_t ItemCount() const { return static_cast<int32_t>(packs->size()) + 2; }
  int32_t WrapIndex(int64_t index) const;
  // Paints the side items and their mirrors, and the centre item when asked;
  // stores the centre item's rectangle in `centreRect` and answers its image.
  RefPtr<Bitmap> LayoutCarousel(Surface& surface, bool draw_centre);
  // The item's image, loaded the first time it is asked for.
  RefPtr<Bitmap> ItemImage(int32_t index);
  void LoadItemImage(int32_t index);
  std::u16string ItemTitle() const;
  std::u16string ItemId(int32_t index) const;
  void RenderTitle();
  Point TitlePosition() const;
  void DrawTitleAndButtons(Surface& surface);
  void MakeSoftKeys();
  // The target under the point (kNone for none); `button_hit` tells whether a
  // button itself was hit rather than an item standing for it.
  int32_t HitTest(Point point, bool* button_hit) const;
  Rect ButtonRect(int32_t button) const;
  void Next();
  void Previous();
  void StartAnimation();
  void AnimateStep();
  // A negative index means the current item.
  void ActivateItem(int32_t index);
  void Back();

  static void AnimationCallback(void* screen);

  AppHost* host;                   // plain: the application outlives its screens
  GameControllerBase* controller;  // plain: the controller outlives its screens
  Size viewSize;
  GestureTracker tracker;          // its listener is this screen
  std::vector<RefPtr<Bitmap>> itemImages;  // counted, N entries, empty until loaded
  RefPtr<Bitmap> background;       // counted; the soft-key captions are drawn into it
  RefPtr<Bitmap> titleImage;       // counted: the current item's title
  RefPtr<Bitmap> titleMask;
  std::u16string internetTitle;
  std::u16string customTitle;
  Button buttons[4];
  int32_t pressedButton = kNone;
  ArrowPair arrows;
  std::vector<RefPtr<Pack>>* packs;  // plain: the controller's list, which outlives the screen
  int32_t current = -1;
  int32_t target = -1;
  int32_t position = 0;            // 1/512 of an item; 0 .. 512 N
  int32_t exitKind = kExitNone;
  RefPtr<Timer> animationTimer;    // counted; set only while the ring turns
  uint32_t lastTick = 0;
  uint8_t direction = 0;           // 0 forward, 1 backward
  Rect centreRect;
  RefPtr<GameState> returnState;   // counted, or none
  CarouselLayout geometry;
};

}  // namespace qel
