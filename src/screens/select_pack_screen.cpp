/*
 * Shows a ring of pictures, one for each pack followed by a custom entry and an internet entry,
 * and lets the user turn the ring and open the item in the centre. Keys, taps and swipes move
 * target by one item; a timer then calls AnimateStep, which moves position toward target, updates
 * current and invalidates what changed. Drawing derives each place from position and direction
 * alone through CarouselPlacesAt, and LayoutCarousel also records centreRect, which HitTest reads.
 * Init must succeed before the screen is drawn, because it loads the background and places the
 * arrows that the title depends on. Leaving sets exitKind first, and MakeExitTransition picks the
 * transition from it.
 */
#include "screens/select_pack_screen.h"

#include <algorithm>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "gfx/translator.h"
#include "platform/os/clock.h"
#include "screens/pack_download.h"
#include "screens/pack_zoom_transition.h"
#include "storage/field_codec.h"
#include "storage/stream.h"
#include "ui/transitions.h"

namespace qel {
namespace {

constexpr uint32_t kStringLanguageCode = 101;
constexpr uint32_t kStringBack = 111;
constexpr uint32_t kStringSelect = 128;
constexpr uint32_t kStringInternet = 142;
constexpr uint32_t kStringCustom = 143;

// The soft-key captions' colours and the title's (COLORREF).
constexpr ColorRef kSoftKeyColour1 = 0x99E6FF;
constexpr ColorRef kSoftKeyColour2 = 0x82C8F0;
// A COLORREF keeps red in its low byte, so 0xC2F0FF is red 255, green 240, blue 194.
constexpr ColorRef kTitleColour1 = 0xC2F0FF;
constexpr ColorRef kTitleColour2 = 0xBEEDFD;
constexpr uint32_t kTitleFlags = DT_CENTER | TextGreyLevels;
// The title sits this much above the arrows' middle.
constexpr int32_t kTitleRaise = 6;
// The mirrors fade from this alpha to nothing.
constexpr int32_t kMirrorAlpha = 48;
// Leaving by Back: the carousel's picture fades out in about 0.7 s.
constexpr uint32_t kBackFadePeriodMs = 30;
constexpr uint32_t kBackFadeRate = 100;

constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeySelectSoft = 112;  // VK_F1
constexpr int32_t kKeyBackSoft = 113;    // VK_F2

// Halves truncate toward zero.
constexpr int32_t Half(int32_t v) { return v / 2; }

// The smoothstep 3t^2 - 2t^3 in 16.16 for t from 0 to 256.
int64_t Ease(int64_t t) { return 3 * t * t - ((2 * t * t * t) >> 8); }

// Takes the fraction s of distance, where 65536 is the whole. Ease(128) gives 49152 - 16384 =
// 32768, exactly half way, and Ease(256) gives 65536, so a movement ends on its goal without a
// rounding gap. The product is formed in 64 bits before the shift.
int32_t Lerp16(int64_t distance, int64_t s) { return static_cast<int32_t>((distance * s) >> 16); }

// Floor division, so an item boundary crossed at the ring's seam counts too.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Returns the first image the button has, so the title can still be laid out around an arrow that
// lacks a normal one. The result is null when none is loaded, which callers count as size 0, and
// the button keeps ownership.
const Bitmap* ButtonImage(const Button& button) {
  if (button.normal.image) return button.normal.image.get();
  if (button.selected.image) return button.selected.image.get();
  return button.pressed.image.get();
}

Rect Whole(const Bitmap& bitmap) { return Rect{0, 0, bitmap.Width(), bitmap.Height()}; }

}  // namespace

// One item spans 512 units of position. In the first 256 of a turn the old item shrinks to one
// side while its successor grows at the other; in the last 256 the successor slides to the centre
// at full size. Direction 0 runs this with position rising, the old item leaving to the left; any
// other direction is the mirror image with position falling.
CarouselPlaces CarouselPlacesAt(const CarouselLayout& g, int32_t position, int32_t direction) {
  const int32_t b = g.bigSize;
  const int32_t s = g.smallSize;
  const int32_t cx = g.centreX, cy = g.centreY;
  const int32_t lx = g.leftX, ly = g.leftY;
  const int32_t rx = g.rightX, ry = g.rightY;

  CarouselPlaces places;
  // Rounds to the nearest item, so the centre changes hands half way: position 700 gives item 1
  // with f = 188, and 800 gives item 2 with f = 288. Position must not be negative, as division
  // truncates toward zero. Near the end of the ring the result can equal the item count, which
  // ItemImage wraps to 0.
  places.item = (position + 256) / 512;
  const int32_t f = position - 512 * (position / 512);
  // The far edge is the near edge plus the size, not centre plus half, so odd sizes keep their
  // full width: b = 101 runs from cx - 50 to cx + 51.
  places.centre = Rect{cx - Half(b), cy - Half(b), cx - Half(b) + b, cy - Half(b) + b};
  places.left = Rect{lx - Half(s), ly - Half(s), lx + s - Half(s), ly + s - Half(s)};
  places.right = Rect{rx - Half(s), ry - Half(s), rx + s - Half(s), ry + s - Half(s)};

  // The centre item shrinks toward a side place while the item on the other
  // side grows in its place (which keeps its outer top corner).
  auto shrink = [&](int64_t e, int32_t to_x, int32_t to_y) {
    // The size goes from b to s as e goes from 0 to 65536. The offsets dx and dy line up the right
    // and top edges with those of the side place, so at full e the square lies in that place.
    const int32_t z = b + Lerp16(int64_t{s} - b, e);
    const int32_t dx = (to_x + Half(s)) - (cx + Half(z));
    const int32_t dy = (to_y - Half(s)) - (cy - Half(z));
    const int32_t x = cx - Half(z) + Lerp16(dx, e);
    const int32_t y = cy - Half(z) + Lerp16(dy, e);
    places.centre = Rect{x, y, x + z, y + z};
    // The other side's item grows by the same fraction, from s to b, so both changes end together.
    return s + Lerp16(int64_t{b} - s, e);
  };
  // The grown side item moves to the centre at full size.
  auto arrive = [&](int64_t e, int32_t x0, int32_t y0) {
    const int32_t x = x0 - Half(b) + Lerp16(int64_t{cx} - x0, e);
    const int32_t y = y0 - Half(b) + Lerp16(int64_t{cy} - y0, e);
    places.centre = Rect{x, y, x + b, y + b};
  };

  if (direction == 0) {
    if (f < 256) {
      const int32_t grown = shrink(Ease(f), lx, ly);
      // The right edge and the top stay fixed while the square grows left and down.
      places.right = Rect{rx + s - Half(s) - grown, ry - Half(s), rx + s - Half(s), ry - Half(s) + grown};
    } else {
      // The start is the middle of the fully grown square, so nothing jumps at f = 256. With s =
      // 100 and b = 200 it is rx - 50, giving a left edge of rx - 150, the same as the growing
      // square reached.
      arrive(Ease(f - 256), rx + Half(s) - Half(b), ry + Half(b) - Half(s));
    }
  } else {
    // Counts the way already gone in a backward turn. At rest f is 0 and u is 512, so the second
    // branch runs with Ease(256) and puts the item exactly in the centre.
    const int32_t u = 512 - f;
    if (u <= 256) {
      const int32_t grown = shrink(Ease(u), rx, ry);
      places.left = Rect{lx - Half(s), ly - Half(s), lx - Half(s) + grown, ly - Half(s) + grown};
    } else {
      arrive(Ease(256 - f), lx + Half(b) - Half(s), ly + Half(b) - Half(s));
    }
  }
  return places;
}

// The area that the three items and their mirrors cover. AnimateStep takes it before and after a
// move, so that both the places left and the places taken are redrawn.
Rect CarouselExtent(const CarouselLayout& g, const CarouselPlaces& places) {
  // Side mirrors shrink in proportion to their items: a shadow of 30 with sizes 50 and 100 gives
  // 15. The test keeps a zero big size, as when there is no controller, from dividing by zero.
  const int32_t side_shadow =
      g.bigSize > 0 ? static_cast<int32_t>(int64_t{g.shadowHeight} * g.smallSize / g.bigSize) : 0;
  Rect extent = places.centre;
  extent.bottom += g.shadowHeight;
  Rect left = places.left;
  left.bottom += side_shadow;
  Rect right = places.right;
  right.bottom += side_shadow;
  extent = extent.Union(left).Union(right);
  // One more column and row, as the ring's own area has.
  extent.right += 1;
  extent.bottom += 1;
  return extent;
}

// Keeps a pointer to pack_list, so the caller's list must outlive the screen.
SelectPackScreen::SelectPackScreen(AppHost* host, GameControllerBase* controller,
                                   std::vector<RefPtr<Pack>>& pack_list,
                                   const std::u16string& item_id)
    : host(host),
      controller(controller),
      arrows(controller ? controller->GetResourceFileSystem().get() : nullptr),
      packs(&pack_list) {
  tracker.Init(host);
  tracker.SetListener(this);
  internetTitle = Translator::LoadString(kStringInternet);
  customTitle = Translator::LoadString(kStringCustom);
  if (controller) {
    const LayoutTable& layout = controller->layout;
    geometry.bigSize = layout.GetInt("sgm_big_size");
    geometry.centreX = layout.GetInt("sgm_central_x");
    geometry.centreY = layout.GetInt("sgm_central_y");
    geometry.leftX = layout.GetInt("sgm_left_pos_x");
    geometry.leftY = layout.GetInt("sgm_left_pos_y");
    geometry.rightX = layout.GetInt("sgm_right_pos_x");
    geometry.rightY = layout.GetInt("sgm_right_pos_y");
    geometry.smallSize = layout.GetInt("sgm_small_size");
    geometry.shadowHeight = layout.GetInt("sgm_shadow_height");
  }

  // The starting item is the pack whose id matches, then the custom or internet entry, then the
  // first pack. With no packs and an unknown id start stays -1, and Init refuses the screen.
  const int32_t pack_count = static_cast<int32_t>(packs->size());
  int32_t start = -1;
  for (int32_t i = 0; i < pack_count; ++i) {
    if ((*packs)[i] && (*packs)[i]->id == item_id) {
      start = i;
      break;
    }
  }
  if (start < 0) {
    if (item_id == kCustomId) {
      start = pack_count;
    } else if (item_id == kInternetId) {
      start = pack_count + 1;
    } else if (pack_count > 0) {
      start = 0;
    }
  }
  current = target = start;
  // The ring starts at rest on the chosen item; a start of -1 is held at 0 so that position is
  // never negative.
  position = kUnitsPerItem * std::max(start, 0);
  // The image slots are sized once and later indexed without a check, while the packs are still
  // read through the pointer. The pack list must therefore not grow while the screen lives.
  itemImages.resize(static_cast<size_t>(ItemCount()));
}

SelectPackScreen::~SelectPackScreen() {
  // The timers call back into this screen: they stop before anything else goes.
  animationTimer = nullptr;
  tracker.timer = nullptr;
}

// Maps any index onto the ring, so neighbours can be asked for as current - 1 and current + 1. The
// remainder of a negative number is negative in C++: with 5 items, -1 % 5 is -1, and adding 5
// gives 4. The item count must not be zero.
int32_t SelectPackScreen::WrapIndex(int64_t index) const {
  const int64_t n = ItemCount();
  index %= n;
  if (index < 0) index += n;
  return static_cast<int32_t>(index);
}

// Returns false, having loaded nothing, if there is no starting item or no controller. The order
// below matters: the background comes before the soft keys and the right arrow, which use it, and
// the title comes last because it fills the gap between the placed arrows.
bool SelectPackScreen::Init(RefPtr<GameState> return_state) {
  if (current < 0 || !controller) return false;
  returnState = std::move(return_state);
  LoadItemImage(current);
  LoadItemImage(current - 1);
  LoadItemImage(current + 1);

  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  background = LoadImageFile(resources.get(), u"Menu/menu_select_pack.jpg", kLoadDithered);

  arrows.Attach(&buttons[kLeftArrow], &buttons[kRightArrow]);
  arrows.ShowLeft();
  arrows.ShowRight();

  MakeSoftKeys();

  const Point arrow = controller->layout.GetPoint("sgm_arrow_pos");
  buttons[kLeftArrow].x = arrow.x;
  buttons[kLeftArrow].y = arrow.y;
  const int32_t right_width =
      buttons[kRightArrow].normal.image ? buttons[kRightArrow].normal.image->Width() : 0;
  // Gives the right arrow the same margin as the left: a background 240 wide, an arrow 30 wide and
  // arrow.x = 10 put it at 200.
  buttons[kRightArrow].x = (background ? background->Width() : 0) - right_width - arrow.x;
  buttons[kRightArrow].y = arrow.y;

  RenderTitle();
  return true;
}

void SelectPackScreen::MakeSoftKeys() {
  FontFactory* fonts = controller->GetFontFactory();
  RefPtr<FileSystem> resources = controller->GetResourceFileSystem();
  const RefPtr<Bitmap> right_skin = LoadImageFile(resources.get(), u"Menu/right.jpg", kLoadRgb565);
  const RefPtr<Bitmap> left_skin = LoadImageFile(resources.get(), u"Menu/left.jpg", kLoadRgb565);
  if (!fonts) return;
  MakeBottomButtons(buttons[kSelect], buttons[kBack], Translator::LoadString(kStringSelect),
                    Translator::LoadString(kStringBack), left_skin, right_skin, *fonts,
                    kSoftKeyColour1, kSoftKeyColour2, background);
}

// Accepts an index outside the ring, unlike ItemTitle, which reads current directly. An empty pack
// entry gives an empty id.
std::u16string SelectPackScreen::ItemId(int32_t index) const {
  const int32_t i = WrapIndex(index);
  const int32_t pack_count = static_cast<int32_t>(packs->size());
  if (i < pack_count) return (*packs)[i] ? (*packs)[i]->id : std::u16string();
  return i == pack_count ? kCustomId : kInternetId;
}

std::u16string SelectPackScreen::ItemTitle() const {
  if (current < 0) return {};
  const int32_t pack_count = static_cast<int32_t>(packs->size());
  if (current < pack_count) return (*packs)[current] ? (*packs)[current]->title : std::u16string();
  return current == pack_count ? customTitle : internetTitle;
}

// Fills the slot of one item: a pack's picture comes from its own archive, those of the last two
// entries from the controller's resources. An empty pack entry leaves its slot as it was.
void SelectPackScreen::LoadItemImage(int32_t index) {
  const int32_t i = WrapIndex(index);
  const int32_t pack_count = static_cast<int32_t>(packs->size());
  if (i < pack_count) {
    const RefPtr<Pack>& pack = (*packs)[i];
    if (pack) itemImages[i] = LoadImageFile(pack->archive.get(), pack->image, kLoadRgb565);
    return;
  }
  RefPtr<FileSystem> resources = controller ? controller->GetResourceFileSystem() : nullptr;
  itemImages[i] = LoadImageFile(
      resources.get(), i == pack_count ? u"Menu/custom.jpg" : u"Menu/internet.jpg", kLoadRgb565);
}

// Loads on first use and then serves the picture from its slot, so a turn reaches items that Init
// did not load. The result can be null, and callers must check it.
RefPtr<Bitmap> SelectPackScreen::ItemImage(int32_t index) {
  const int32_t i = WrapIndex(index);
  if (!itemImages[i]) LoadItemImage(i);
  return itemImages[i];
}

// Must run again whenever current or the arrows' places change. The old title is dropped first, so
// without fonts or room between the arrows no stale title is left.
void SelectPackScreen::RenderTitle() {
  titleImage = nullptr;
  titleMask = nullptr;
  FontFactory* fonts = controller ? controller->GetFontFactory() : nullptr;
  if (!fonts) return;
  const Button& left = buttons[kLeftArrow];
  const Bitmap* left_image = ButtonImage(left);
  const int32_t width =
      buttons[kRightArrow].x - (left.x + (left_image ? left_image->Width() : 0));
  if (width <= 0) return;
  MaskedImage title =
      fonts->RenderParagraph(ItemTitle(), width, kTitleColour1, kTitleColour2, kTitleFlags);
  titleImage = std::move(title.image);
  titleMask = std::move(title.mask);
}

// Centres the title across the background and on the left arrow's height, then raises it. An arrow
// 40 high at y = 10 and a title 20 high give 10 + 10 - 6 = 14. Without a title its size counts as
// 0.
Point SelectPackScreen::TitlePosition() const {
  const Button& left = buttons[kLeftArrow];
  const Bitmap* left_image = ButtonImage(left);
  const int32_t title_width = titleImage ? titleImage->Width() : 0;
  const int32_t title_height = titleImage ? titleImage->Height() : 0;
  const int32_t background_width = background ? background->Width() : 0;
  return Point{Half(background_width - title_width),
               left.y + Half((left_image ? left_image->Height() : 0) - title_height) - kTitleRaise};
}

void SelectPackScreen::DrawTitleAndButtons(Surface& surface) {
  if (titleImage && titleMask) {
    surface.BlitMasked(*titleImage, *titleMask, TitlePosition(), Whole(*titleImage));
  }
  for (const Button& button : buttons) DrawButton(button, surface);
}

// Paints from back to front. MakeExitTransition may release the background, after which this draws
// nothing.
void SelectPackScreen::Draw(Surface& surface) {
  if (!background) return;
  DrawBitmap(surface, *background, Point{0, 0});
  LayoutCarousel(surface, true);
  DrawTitleAndButtons(surface);
}

// Draws the side items before the centre, which must cover them where they overlap. With
// draw_centre false the centre is left out, but its rectangle is still recorded and its image
// returned, so a caller can draw it itself.
RefPtr<Bitmap> SelectPackScreen::LayoutCarousel(Surface& surface, bool draw_centre) {
  const CarouselPlaces places = CarouselPlacesAt(geometry, position, direction);
  const Rect& m = places.centre;
  const Rect& l = places.left;
  const Rect& r = places.right;
  const int32_t b = geometry.bigSize;
  const int32_t shadow = geometry.shadowHeight;
  // The side mirrors are as much lower than the centre's as the side items are smaller.
  const int32_t side_shadow =
      b > 0 ? static_cast<int32_t>(int64_t{shadow} * geometry.smallSize / b) : 0;

  // A missing image (a damaged pack) leaves its place empty.
  if (RefPtr<Bitmap> image = ItemImage(places.item - 1)) {
    const Rect whole = Whole(*image);
    surface.StretchBlit(*image, l, whole);
    Rect dst{l.left, l.bottom, l.right, l.bottom + side_shadow};
    Rect src = whole;
    // The mirror stops where the centre item begins.
    if (l.right > m.left) {
      // The source is cut by the same share as the destination, so the mirror keeps its scale. For
      // l from 10 to 60, m.left = 40 and an image 200 wide, src.right is 30 * 200 / 50 = 120.
      dst.right = m.left;
      src.right = l.right > l.left
                      ? static_cast<int32_t>(int64_t{m.left - l.left} * image->Width() /
                                             (l.right - l.left))
                      : 0;
    }
    if (!dst.IsEmpty() && !src.IsEmpty()) {
      surface.BlitReflection(*image, src, dst, kMirrorAlpha, 0);
    }
  }
  if (RefPtr<Bitmap> image = ItemImage(places.item + 1)) {
    const Rect whole = Whole(*image);
    surface.StretchBlit(*image, r, whole);
    Rect dst{r.left, r.bottom, r.right, r.bottom + side_shadow};
    Rect src = whole;
    if (r.left < m.right) {
      // The same cut from the other side: for r from 100 to 150, m.right = 120 and an image 200
      // wide, src.left is 20 * 200 / 50 = 80.
      dst.left = m.right;
      src.left = r.right > r.left
                     ? static_cast<int32_t>(int64_t{m.right - r.left} * image->Width() /
                                            (r.right - r.left))
                     : image->Width();
    }
    if (!dst.IsEmpty() && !src.IsEmpty()) {
      surface.BlitReflection(*image, src, dst, kMirrorAlpha, 0);
    }
  }
  // HitTest uses this rectangle, so taps on the centre follow what was last laid out, even during
  // a turn.
  centreRect = m;
  RefPtr<Bitmap> centre = ItemImage(places.item);
  if (draw_centre && centre) {
    surface.StretchBlit(*centre, m, Whole(*centre));
    surface.BlitReflection(*centre, Whole(*centre), Rect{m.left, m.bottom, m.right, m.bottom + shadow},
                           kMirrorAlpha, 0);
  }
  return centre;
}

// Buttons are tried from the last to the first, the reverse of the drawing order, so the topmost
// one wins. The pictures then act as buttons: the centre as kSelect, the side places as the
// arrows. Only a real button sets button_hit, which lets OnPenDown show a pressed look for it
// alone.
int32_t SelectPackScreen::HitTest(Point point, bool* button_hit) const {
  *button_hit = false;
  for (int32_t i = kRightArrow; i >= kSelect; --i) {
    const Button& button = buttons[i];
    const Bitmap* image =
        button.normal.image ? button.normal.image.get() : button.pressed.image.get();
    if (image && Rect::FromSize(button.x, button.y, image->Width(), image->Height()).Contains(point)) {
      *button_hit = true;
      return i;
    }
  }
  if (centreRect.Contains(point)) return kSelect;
  const int32_t hs = Half(geometry.smallSize);
  // Tests the side items' places at rest, not where a turn has them at the moment.
  auto in_square = [&](int32_t x, int32_t y) {
    return x - hs <= point.x && point.x < x + hs && y - hs <= point.y && point.y < y + hs;
  };
  if (in_square(geometry.leftX, geometry.leftY)) return kLeftArrow;
  if (in_square(geometry.rightX, geometry.rightY)) return kRightArrow;
  return kNone;
}

Rect SelectPackScreen::ButtonRect(int32_t index) const {
  const Button& button = buttons[index];
  const Size size = button.HitSize();
  return Rect::FromSize(button.x, button.y, size.width, size.height);
}

// Moves the target at once, even during a turn, so repeated presses add up. Direction is set only
// from rest; while the timer runs, AnimateStep changes it at an item boundary.
void SelectPackScreen::Next() {
  target = target + 1 >= ItemCount() ? 0 : target + 1;
  if (!animationTimer) {
    direction = 0;
    StartAnimation();
  }
}

void SelectPackScreen::Previous() {
  target = target - 1 < 0 ? ItemCount() - 1 : target - 1;
  if (!animationTimer) {
    direction = 1;
    StartAnimation();
  }
}

void SelectPackScreen::StartAnimation() {
  // Taken before the timer starts, so the first step measures only the time since the turn began.
  lastTick = os::GetTickCount();
  animationTimer = host ? host->CreateTimer(kAnimationPeriodMs, &AnimationCallback, this) : nullptr;
}

void SelectPackScreen::AnimationCallback(void* screen) {
  static_cast<SelectPackScreen*>(screen)->AnimateStep();
}

// Moves the ring by one unit per elapsed millisecond, so an item takes about half a second. It
// takes the shorter way round: with 5 items the ring is 2560 long, and from position 0 to item 4
// forward is 2048 and backward 512, so it turns backward.
void SelectPackScreen::AnimateStep() {
  const int64_t n = ItemCount();
  const int64_t ring = kUnitsPerItem * n;
  const int64_t goal = int64_t{kUnitsPerItem} * target;
  const int64_t p = position;
  int64_t forward = goal - p;
  if (forward < 0) forward += ring;
  int64_t backward = p - goal;
  if (backward < 0) backward += ring;

  // Must be taken before position and direction change, or the places being left would not be
  // redrawn.
  const Rect before = CarouselExtent(geometry, CarouselPlacesAt(geometry, position, direction));
  const uint32_t now = os::GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps. The cap keeps a late timer call
  // from making the ring leap.
  const int64_t d = std::min<uint32_t>(now - lastTick, kMaxStepMs);
  lastTick = now;

  // The ring arrives when this step covers the whole way left in its
  // direction; it never runs past its target into another turn.
  if (forward < backward) {
    if (d >= forward) {
      position = static_cast<int32_t>(goal);
      // A null timer means the ring is at rest, and lets the next turn set its direction and start
      // a new timer.
      animationTimer = nullptr;
    } else {
      int64_t next = p + d;
      // The two directions place the items differently between boundaries but alike on them, so
      // switching only when a multiple of 512 is crossed avoids a jump after a change of target.
      if (FloorDiv(p, 512) != FloorDiv(next, 512)) direction = 0;
      if (next >= ring) next -= ring;
      position = static_cast<int32_t>(next);
    }
  } else {
    // Equal ways turn backward.
    if (d >= backward) {
      // A turn backward across 0 ends at 512 N, which shows item 0 too.
      position = static_cast<int32_t>(goal == 0 && backward > 0 && d > p ? ring : goal);
      animationTimer = nullptr;
    } else {
      int64_t next = p - d;
      // The unwrapped value is compared, so a step from 0 to -20 counts as a crossing: FloorDiv
      // gives 0 and -1. Only then is the ring length added.
      if (FloorDiv(p, 512) != FloorDiv(next, 512)) direction = 1;
      if (next < 0) next += ring;
      position = static_cast<int32_t>(next);
    }
  }

  // The same rounding as in CarouselPlacesAt, so current names the item drawn in the centre. With
  // 5 items a position from 2304 on gives 5, which wraps to 0.
  int32_t k = (position + 256) / 512;
  if (k >= n) k -= static_cast<int32_t>(n);

  const CarouselLayout& g = geometry;
  Rect dirty{g.leftX - Half(g.smallSize), std::min(g.leftY - Half(g.smallSize), g.centreY - Half(g.bigSize)),
             g.rightX + Half(g.smallSize) + 1, g.centreY + Half(g.bigSize) + g.shadowHeight + 1};
  // A side item that grows to full size, and the item coming in from a side,
  // reach below the centre's rest place with their mirrors: the places they
  // left and the places they take are redrawn too.
  dirty = dirty.Union(before).Union(
      CarouselExtent(geometry, CarouselPlacesAt(geometry, position, direction)));
  if (k != current) {
    // Measured before RenderTitle replaces the image, since the old and new titles can differ in
    // height and both must be redrawn.
    const int32_t old_bottom = TitlePosition().y + (titleImage ? titleImage->Height() : 0);
    current = k;
    RenderTitle();
    const int32_t new_bottom = TitlePosition().y + (titleImage ? titleImage->Height() : 0);
    dirty.bottom = std::max({dirty.bottom, old_bottom, new_bottom});
  }
  if (host) host->Invalidate(dirty);
}

void SelectPackScreen::OnPenDown(int32_t x, int32_t y) {
  bool button_hit = false;
  // Remembered for OnTap, which acts only if the pen comes up over the same target.
  pressedButton = HitTest(Point{x, y}, &button_hit);
  if (button_hit) buttons[pressedButton].state = kButtonPressed;
  if (pressedButton != kNone && host) host->InvalidateAll();
  tracker.OnDown(Point{x, y});
}

void SelectPackScreen::OnPenMove(int32_t x, int32_t y) { tracker.OnMove(Point{x, y}); }

void SelectPackScreen::OnPenUp(int32_t x, int32_t y) {
  // A tap or a swipe may switch screens and release this one.
  RefPtr<SelectPackScreen> self(this);
  tracker.OnUp(Point{x, y});
}

void SelectPackScreen::OnTap(Point point) {
  // The action below may switch screens, so this reference keeps the object alive until the method
  // returns.
  RefPtr<SelectPackScreen> self(this);
  bool button_hit = false;
  const int32_t under = HitTest(point, &button_hit);
  const int32_t pressed = pressedButton;
  // Cleared before any action, so no press is left over whichever way the method ends.
  pressedButton = kNone;
  if (pressed == kNone) return;
  buttons[pressed].state = kButtonNormal;
  // Sliding off the target cancels the press. Targets are compared by index, so pressing the
  // centre picture and releasing on the Select key still counts as one.
  if (under != pressed) {
    if (host) host->InvalidateAll();
    return;
  }
  switch (pressed) {
    case kBack:
      Back();
      break;
    case kSelect:
      ActivateItem(-1);
      break;
    case kLeftArrow:
      Previous();
      if (host) host->Invalidate(ButtonRect(kLeftArrow));
      break;
    case kRightArrow:
      Next();
      if (host) host->Invalidate(ButtonRect(kRightArrow));
      break;
    default:
      break;
  }
}

void SelectPackScreen::OnFling(Point point, Point velocity) {
  RefPtr<SelectPackScreen> self(this);
  if (pressedButton != kNone) {
    buttons[pressedButton].state = kButtonNormal;
    // The button's pressed look goes as well as the ring moves.
    if (host) host->Invalidate(ButtonRect(pressedButton));
    pressedButton = kNone;
  }
  // The swipe is judged by the distance from the press point, not by velocity. Left brings the
  // next item, right the previous one, down opens the current one; anything else only redraws.
  const Point swipe{point.x - tracker.pressPoint.x, point.y - tracker.pressPoint.y};
  switch (SwipeDirection(swipe, kSwipeThreshold)) {
    case kSwipeLeft:
      Next();
      break;
    case kSwipeRight:
      Previous();
      break;
    case kSwipeDown:
      ActivateItem(-1);
      break;
    default:
      if (host) host->InvalidateAll();
      break;
  }
}

void SelectPackScreen::OnDoubleTap(int32_t x, int32_t y) {
  RefPtr<SelectPackScreen> self(this);
  bool button_hit = false;
  const int32_t under = HitTest(Point{x, y}, &button_hit);
  if (under == kNone) return;
  buttons[under].state = kButtonNormal;
  if (under == kBack) {
    Back();
  } else if (under == kSelect) {
    ActivateItem(-1);
  }
  // The arrows' taps turn the ring already.
}

// The soft keys only look pressed here and act in OnKeyUp. The down key acts at once and has no
// case in OnKeyUp, so one press opens the item once.
void SelectPackScreen::OnKeyDown(int32_t key) {
  RefPtr<SelectPackScreen> self(this);
  switch (key) {
    case kKeySelectSoft:
      buttons[kSelect].state = kButtonPressed;
      if (host) host->InvalidateAll();
      break;
    case kKeyBackSoft:
      buttons[kBack].state = kButtonPressed;
      if (host) host->InvalidateAll();
      break;
    case kKeyDown:
      ActivateItem(-1);
      break;
    default:
      break;
  }
}

void SelectPackScreen::OnKeyUp(int32_t key) {
  RefPtr<SelectPackScreen> self(this);
  switch (key) {
    case kKeyEnter:
    case kKeySpace:
    case kKeySelectSoft:
      buttons[kSelect].state = kButtonNormal;
      ActivateItem(-1);
      break;
    case kKeyBackSoft:
      buttons[kBack].state = kButtonNormal;
      Back();
      break;
    case kKeyLeft:
      Previous();
      if (host) host->Invalidate(ButtonRect(kLeftArrow));
      break;
    case kKeyRight:
      Next();
      if (host) host->Invalidate(ButtonRect(kRightArrow));
      break;
    default:
      break;
  }
}

// A negative index means the current item; others are wrapped onto the ring.
void SelectPackScreen::ActivateItem(int32_t index) {
  if (!controller) return;
  const int32_t item = index < 0 ? current : WrapIndex(index);
  if (item < 0) return;
  // Set before the controller is called, because that call can change screens and
  // MakeExitTransition reads it.
  exitKind = kExitActivated;
  const int32_t pack_count = static_cast<int32_t>(packs->size());
  if (item == pack_count) {
    controller->SetSelectedItem(kCustomId);
    controller->BrowseCustomPicture(returnState);
  } else if (item == pack_count + 1) {
    controller->SetSelectedItem(kInternetId);
    OpenPackDownloadPage(Translator::LoadString(kStringLanguageCode),
                         controller->layout.GetString("std_resolution"));
  } else {
    const std::u16string id = ItemId(item);
    controller->SetSelectedItem(id);
    controller->ShowSelectImage(id, 0, 0, returnState);
  }
}

// With a saved state the controller goes back to it; otherwise the current item is stored as the
// selection and the main menu opens.
void SelectPackScreen::Back() {
  if (!controller) return;
  exitKind = kExitBack;
  if (returnState) {
    // The snapshot must outlive the restore, which replaces this screen.
    RefPtr<GameState> state = returnState;
    controller->RestoreState(state.get());
  } else {
    controller->SetSelectedItem(ItemId(current));
    controller->ShowMainMenu();
  }
}

// Losing activity stops the turn, and resetting target drops the turns still waiting.
void SelectPackScreen::Activate(bool active) {
  if (active) return;
  animationTimer = nullptr;
  target = current;
}

bool SelectPackScreen::SaveState(std::vector<uint8_t>& state) {
  AppendString(state, current >= 0 ? ItemId(current) : std::u16string());
  AppendReturnState(returnState.get(), state);
  return true;
}

// SaveState writes the item id first, but only the return state is read here, so the cursor must
// already be past the id. An empty state stands in for a missing one, so Back after a load goes
// through RestoreState.
bool SelectPackScreen::LoadState(const std::vector<uint8_t>& state, size_t& cursor) {
  returnState = ReadReturnState(state, cursor);
  if (!returnState) returnState = MakeRef<GameState>();
  return true;
}

// Opening an item zooms, with the transition holding a reference to this screen. Back fades out a
// still picture of the screen, composed over a bitmap made from the background. In other cases out
// is left untouched and the background is released.
void SelectPackScreen::MakeExitTransition(RefPtr<Transition>& out, Screen* next) {
  if (exitKind == kExitActivated) {
    out = MakeRef<PackZoomTransition>(controller, RefPtr<SelectPackScreen>(this), next);
    return;
  }
  if (exitKind == kExitBack && background) {
    RefPtr<Bitmap> picture = MakeRef<Bitmap>(*background);
    if (RefPtr<Surface> surface = picture->CreateSurface()) {
      LayoutCarousel(*surface, true);
      DrawTitleAndButtons(*surface);
    }
    out = MakeRef<ImageFadeTransition>(picture, kBackFadePeriodMs, kBackFadeRate);
    return;
  }
  background = nullptr;
}

}  // namespace qel
