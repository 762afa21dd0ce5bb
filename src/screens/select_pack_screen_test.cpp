/*
 * Drives the carousel without a window: screens are built over a fake host, controller and clock
 * and in-memory files, given pen and key events, and checked through their public fields, the
 * recorded surface calls and the controller's log. With three packs the ring has 5 items, so a
 * position runs from 0 to 2560. The ring moves one unit for each millisecond of the fake clock.
 * RunTimers advances that clock in timer steps, while Advance followed by FireTimer makes one step
 * of a chosen length. The placing arithmetic and the download address are tested without a screen,
 * and the download item starts a real process and waits for it in real time.
 */
#include "screens/select_pack_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gfx/font_factory.h"
#include "gfx/translator.h"
#include "screens/menus_test_support.h"
#include "screens/pack_download.h"
#include "screens/pack_zoom_transition.h"
#include "storage/field_codec.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"
#include "testing/temp_dir.h"
#include "ui/transitions.h"

namespace qel {
namespace {

using testing::CarouselSurface;
using testing::FakeClock;
using testing::FakeHost;
using testing::MemoryFileSystem;
using testing::MenuController;
using testing::Rgb;

// Entry i colours the cover of pack i, in the order the fixture adds the packs, so the array needs
// an entry for each id listed there.
constexpr Rgb kPackColours[] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
constexpr Rgb kCustomColour{200, 200, 0};
constexpr Rgb kInternetColour{0, 200, 200};

// The ring of the example layout: B 120, S 60, centre (120, 130), sides at
// x 40 and 200, mirror 40 high.
CarouselLayout ExampleLayout() {
  CarouselLayout g;
  g.bigSize = 120;
  g.centreX = 120;
  g.centreY = 130;
  g.leftX = 40;
  g.leftY = 130;
  g.rightX = 200;
  g.rightY = 130;
  g.smallSize = 60;
  g.shadowHeight = 40;
  return g;
}

TEST(CarouselPlacesTest, AtRestAndInMotion) {
  // The rest places follow from the example layout: the centre square is 120 / 2 = 60 either way
  // from (120, 130), and the side squares are 30 either way from x 40 and x 200. The sides reach
  // 10 pixels under the centre item (60 to 70 and 170 to 180), which is why the side mirrors are
  // cut further down.
  const Rect m0{60, 70, 180, 190};
  const Rect l0{10, 100, 70, 160};
  const Rect r0{170, 100, 230, 160};
  struct Case {
    int32_t position;
    int32_t direction;
    Rect centre, left, right;
  };
  // Forward, the right item first grows with its right edge held at 230 and its top at 100: 90
  // wide at 128 and 120 wide at 256. From 256 on it counts as the centre item and slides to the
  // middle, so at 384 its corner is at ((110 + 60) / 2, (100 + 70) / 2) = (85, 85). Backward, the
  // same position 256 shows the item that is leaving, already small on the right, while the left
  // one has grown to full size. The last row repeats 128 one item further on and expects the same
  // places.
  const Case cases[] = {
      {0, 0, m0, l0, r0},
      {0, 1, m0, l0, r0},
      {1024, 0, m0, l0, r0},
      {1024, 1, m0, l0, r0},
      {128, 0, {27, 92, 117, 182}, l0, {140, 100, 230, 190}},
      {256, 0, {110, 100, 230, 220}, l0, r0},
      {384, 0, {85, 85, 205, 205}, l0, r0},
      {384, 1, {107, 92, 197, 182}, {10, 100, 100, 190}, r0},
      {256, 1, {170, 100, 230, 160}, {10, 100, 130, 220}, r0},
      {512 + 128, 0, {27, 92, 117, 182}, l0, {140, 100, 230, 190}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.position << " direction " << c.direction);
    const CarouselPlaces p = CarouselPlacesAt(ExampleLayout(), c.position, c.direction);
    EXPECT_EQ(p.centre, c.centre);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.right, c.right);
  }
  // The item nearest the centre.
  EXPECT_EQ(CarouselPlacesAt(ExampleLayout(), 255, 0).item, 0);
  // The index rounds to the nearest item, and half way counts as the next one: (256 + 256) / 512 =
  // 1.
  EXPECT_EQ(CarouselPlacesAt(ExampleLayout(), 256, 0).item, 1);
  // The answer is not wrapped, because this function knows nothing of N. On a ring of 5 items,
  // 2560 gives 5, which the caller has to wrap to 0.
  EXPECT_EQ(CarouselPlacesAt(ExampleLayout(), 2560, 1).item, 5);
}

// The ring under test: main, animals and cities as items 0 to 2, custom as 3 and internet as 4, on
// a 240 x 320 screen. Screens get a pointer to the packs vector rather than a copy, so a test that
// wants more packs has to add them before it builds its screen.
class CarouselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<testing::LayoutRow> rows = testing::CarouselLayoutRows();
    // This value ends up as the res parameter of the download address.
    rows.push_back({"string", "std_resolution", "240x320"});
    controller.layout = testing::BuildLayout(rows);
    resources->Add(u"Menu/menu_select_pack.jpg", testing::Jpeg(240, 320, Rgb{16, 16, 16}));
    resources->Add(u"Menu/custom.jpg", testing::Jpeg(100, 100, kCustomColour));
    resources->Add(u"Menu/internet.jpg", testing::Jpeg(100, 100, kInternetColour));
    resources->Add(u"Menu/left.jpg", testing::Jpeg(80, 26, Rgb{0, 90, 0}));
    resources->Add(u"Menu/right.jpg", testing::Jpeg(80, 26, Rgb{90, 0, 0}));
    // The arrow skins are 32 x 32. The arrow rectangles in the tests follow from that size, for
    // example (8, 236) to (40, 268) for the left one.
    resources->Add(u"Menu/big_left.bmp", testing::Bmp(32, 32, Rgb{250, 250, 250}));
    resources->Add(u"Menu/big_left_p.bmp", testing::Bmp(32, 32, Rgb{128, 128, 128}));
    resources->Add(u"Menu/big_left_a.bmp", testing::Bmp(32, 32, Rgb{255, 255, 255}));
    resources->Add(u"Menu/big_right.bmp", testing::Bmp(32, 32, Rgb{250, 250, 250}));
    resources->Add(u"Menu/big_right_p.bmp", testing::Bmp(32, 32, Rgb{128, 128, 128}));
    resources->Add(u"Menu/big_right_a.bmp", testing::Bmp(32, 32, Rgb{255, 255, 255}));
    const char16_t* ids[] = {u"main", u"animals", u"cities"};
    for (int i = 0; i < 3; ++i) {
      auto archive = MakeRef<MemoryFileSystem>();
      archive->Add(u"cover.jpg", testing::Jpeg(100, 100, kPackColours[i]));
      packs.push_back(testing::MakePack(archive, ids[i], std::u16string(u"Title ") + ids[i],
                                        u"cover.jpg"));
    }
    controller.resource_file_system = resources;
    controller.font_factory = fonts.get();
    controller.pack_list = &packs;
  }

  // Built, initialised, current and drawn once, as the controller leaves it.
  RefPtr<SelectPackScreen> Make(const std::u16string& item, RefPtr<GameState> back = nullptr) {
    auto screen = MakeRef<SelectPackScreen>(&host, &controller, packs, item);
    // An EXPECT rather than an ASSERT, since ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    EXPECT_TRUE(screen->Init(back));
    host.SetScreen(screen);
    host.DrawFrame();
    // The redraws caused by showing the screen are forgotten here, so the counts a test reads come
    // from its own input alone.
    host.invalidated.clear();
    host.invalidate_all_count = 0;
    return screen;
  }

  // A ring at rest must own no running timer, so tests use this to see that a turn has really
  // ended and not merely stopped moving.
  int32_t TimerCount() const { return static_cast<int32_t>(host.RunningTimers().size()); }

  // A pen gesture from `down` through `moves` to `up`, 10 ms a step.
  void Gesture(SelectPackScreen& screen, Point down, const std::vector<Point>& moves, Point up) {
    // The clock moves before each later event, so no two events of a gesture carry the same time.
    screen.OnPenDown(down.x, down.y);
    for (const Point& p : moves) {
      clock.Advance(10);
      screen.OnPenMove(p.x, p.y);
    }
    clock.Advance(10);
    screen.OnPenUp(up.x, up.y);
  }

  FakeClock clock;
  FakeHost host;
  MenuController controller;
  testing::FakeTextRenderer renderer;
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<MemoryFileSystem> resources = MakeRef<MemoryFileSystem>();
  std::vector<RefPtr<Pack>> packs;
};

TEST_F(CarouselTest, TheStartItemByItsId) {
  struct Case {
    const char16_t* id;
    int32_t item;
  };
  // With three packs, custom is item 3 and internet item 4. An id that matches nothing falls back
  // to item 0. The position is set along with the index, so the ring starts at rest: cities is
  // item 2, at 1024.
  for (const Case& c : {Case{u"animals", 1}, Case{u"cities", 2}, Case{u"custom", 3},
                        Case{u"internet", 4}, Case{u"nothing", 0}, Case{u"", 0}}) {
    auto screen = MakeRef<SelectPackScreen>(&host, &controller, packs, c.id);
    EXPECT_EQ(screen->current, c.item);
    EXPECT_EQ(screen->target, c.item);
    EXPECT_EQ(screen->position, 512 * c.item);
  }
  // Without packs the two fixed items move down to 0 and 1. An unknown id then has no first pack
  // to fall back on and gives -1. Init refuses such a screen and must not keep the return state it
  // was handed.
  std::vector<RefPtr<Pack>> none;
  auto empty = MakeRef<SelectPackScreen>(&host, &controller, none, u"main");
  EXPECT_EQ(empty->current, -1);
  EXPECT_FALSE(empty->Init(MakeRef<GameState>()));
  EXPECT_EQ(empty->returnState, nullptr);
  auto custom = MakeRef<SelectPackScreen>(&host, &controller, none, u"custom");
  EXPECT_EQ(custom->current, 0);
  EXPECT_EQ(MakeRef<SelectPackScreen>(&host, &controller, none, u"internet")->current, 1);
}

TEST_F(CarouselTest, InitLoadsOnlyTheThreeItemsInView) {
  // Starting on the last item makes the right neighbour wrap: (4 + 1) modulo 5 is pack 0. The two
  // packs out of view stay unloaded until they are asked for.
  auto screen = MakeRef<SelectPackScreen>(&host, &controller, packs, u"internet");
  ASSERT_TRUE(screen->Init(nullptr));
  ASSERT_EQ(screen->itemImages.size(), 5u);
  EXPECT_NE(screen->itemImages[4], nullptr);  // the centre
  EXPECT_NE(screen->itemImages[3], nullptr);  // custom on the left
  EXPECT_NE(screen->itemImages[0], nullptr);  // pack 0 on the right
  EXPECT_EQ(screen->itemImages[1], nullptr);
  EXPECT_EQ(screen->itemImages[2], nullptr);
  // The arrows stand mirrored about the middle; the soft keys at the bottom.
  EXPECT_EQ((Point{screen->buttons[2].x, screen->buttons[2].y}), (Point{8, 236}));
  // 240 - 8 - 32 = 200 mirrors the left arrow. The soft keys are 80 x 26, so they stand at y 320 -
  // 26 = 294 and the right one at x 240 - 80 = 160.
  EXPECT_EQ((Point{screen->buttons[3].x, screen->buttons[3].y}), (Point{200, 236}));
  EXPECT_EQ((Point{screen->buttons[0].x, screen->buttons[0].y}), (Point{0, 294}));
  EXPECT_EQ((Point{screen->buttons[1].x, screen->buttons[1].y}), (Point{160, 294}));
  // The title of the download item, wrapped between the arrows.
  ASSERT_NE(screen->titleImage, nullptr);
  // The room between the arrows: from 8 + 32 = 40 to 200.
  EXPECT_EQ(screen->titleImage->Width(), 160);
  EXPECT_EQ(screen->ItemTitle(), u"Load new packs\nfrom Internet");
}

TEST_F(CarouselTest, DrawingAtRestCutsTheSideMirrorsAtTheCentreItem) {
  auto screen = Make(u"internet");
  CarouselSurface surface(Size{240, 320});
  RefPtr<Bitmap> centre = screen->LayoutCarousel(surface, true);
  EXPECT_EQ(centre, screen->itemImages[4]);
  EXPECT_EQ(screen->centreRect, (Rect{60, 70, 180, 190}));
  // The order matters as much as the count: the sides come first and the centre item last, so that
  // it covers the 10 pixels by which each side square reaches under it.
  ASSERT_EQ(surface.stretches.size(), 3u);
  EXPECT_EQ(surface.stretches[0].src, screen->itemImages[3].get());  // custom, left
  EXPECT_EQ(surface.stretches[0].dst, (Rect{10, 100, 70, 160}));
  EXPECT_EQ(surface.stretches[1].src, screen->itemImages[0].get());  // pack 0, right
  EXPECT_EQ(surface.stretches[1].dst, (Rect{170, 100, 230, 160}));
  EXPECT_EQ(surface.stretches[2].dst, (Rect{60, 70, 180, 190}));
  ASSERT_EQ(surface.mirrors.size(), 3u);
  // Side mirrors are (40 x 60) / 120 = 20 high and stop where the centre begins.
  EXPECT_EQ(surface.mirrors[0].dst, (Rect{10, 160, 60, 180}));
  // The picture is cut in the same proportion as its target, or the mirror would look squeezed. 50
  // of 60 pixels remain, so 100 x 50 / 60 = 83 source columns are used. On the right the first 10
  // pixels go, so the source begins at column 10 x 100 / 60 = 16.
  EXPECT_EQ(surface.mirrors[0].src_rect, (Rect{0, 0, 83, 100}));
  EXPECT_EQ(surface.mirrors[1].dst, (Rect{180, 160, 230, 180}));
  EXPECT_EQ(surface.mirrors[1].src_rect, (Rect{16, 0, 100, 100}));
  EXPECT_EQ(surface.mirrors[2].dst, (Rect{60, 190, 180, 230}));
  EXPECT_EQ(surface.mirrors[2].src_rect, (Rect{0, 0, 100, 100}));
  for (const auto& mirror : surface.mirrors) {
    EXPECT_EQ(mirror.alphaTop, 48);
    EXPECT_EQ(mirror.alphaBottom, 0);
  }
  // Without the centre item only the sides are painted.
  CarouselSurface still(Size{240, 320});
  screen->LayoutCarousel(still, false);
  EXPECT_EQ(still.stretches.size(), 2u);
  EXPECT_EQ(still.mirrors.size(), 2u);
}

TEST_F(CarouselTest, NextOnTheLastItemTurnsThroughTheRingsEndToZero) {
  // From item 4 the target is 0, but the ring runs on past 2048 towards 2560 instead of back
  // through all the items. At 2298 the nearest item is still 4, since (2298 + 256) / 512 rounds
  // down to 4. At 2323 it is 5, which wraps to 0. The 21st tick would reach 2573, beyond the end,
  // and the position settles on 0.
  auto screen = Make(u"internet");
  screen->Next();
  EXPECT_EQ(screen->target, 0);
  EXPECT_EQ(screen->direction, 0);
  ASSERT_EQ(TimerCount(), 1);
  host.RunTimers(clock, 250);
  EXPECT_EQ(screen->position, 2048 + 250);
  EXPECT_EQ(screen->current, 4);
  host.RunTimers(clock, 25);
  EXPECT_EQ(screen->current, 0);  // past half way the next item counts
  host.RunTimers(clock, 250);
  EXPECT_EQ(screen->position, 0);
  EXPECT_EQ(screen->current, 0);
  EXPECT_EQ(screen->animationTimer, nullptr);
  EXPECT_EQ(TimerCount(), 0);
}

TEST_F(CarouselTest, AStepThatReachesTheRingsEndExactlyArrives) {
  auto screen = Make(u"internet");
  screen->Next();
  const uint32_t id = host.RunningTimers().at(0);
  // Two steps of 256 put the position on 2560 itself, where 25 ms ticks would jump over it.
  // Landing on the end has to count as arriving just as passing it does, otherwise the ring would
  // go on turning.
  clock.Advance(256);
  host.FireTimer(id);
  EXPECT_EQ(screen->position, 2048 + 256);
  clock.Advance(256);  // exactly onto 512 N
  host.FireTimer(id);
  EXPECT_EQ(screen->position, 0);
  EXPECT_EQ(screen->animationTimer, nullptr);
  EXPECT_EQ(screen->current, 0);
}

TEST_F(CarouselTest, PreviousAcrossZeroEndsAtTheRingsEnd) {
  auto screen = Make(u"main");
  // Going back from 0 continues from the ring's end, so the first 100 units lead to 2460.
  screen->Previous();
  EXPECT_EQ(screen->target, 4);
  EXPECT_EQ(screen->direction, 1);
  host.RunTimers(clock, 100);
  EXPECT_EQ(screen->position, 2560 - 100);
  host.RunTimers(clock, 500);
  EXPECT_EQ(screen->position, 2048);
  EXPECT_EQ(screen->current, 4);
  screen->Next();  // and back: forward across the end to 0
  host.RunTimers(clock, 600);
  EXPECT_EQ(screen->current, 0);
  EXPECT_EQ(screen->position, 0);
  // From pack 1 backward: the last step crosses 0, so the ring rests at 512 N,
  // which shows item 0 too ...
  auto crossing = Make(u"animals");
  // Ticks of 25 bring the position from 512 down to 12, and the next one would make it -13.
  // Positions 0 and 2560 both stand for item 0, so code that reads the position must accept either
  // as rest.
  crossing->Previous();
  host.RunTimers(clock, 600);
  EXPECT_EQ(crossing->position, 2560);
  EXPECT_EQ(crossing->current, 0);
  // ... unless a step lands on 0 exactly.
  auto exact = Make(u"animals");
  exact->Previous();
  clock.Advance(512);
  // The first running timer belongs to this screen only because the turns before it have arrived
  // and given up theirs.
  host.FireTimer(host.RunningTimers().at(0));
  EXPECT_EQ(exact->position, 0);
  EXPECT_EQ(exact->animationTimer, nullptr);
}

TEST_F(CarouselTest, WithTwoItemsBothKeysTurnBackward) {
  std::vector<RefPtr<Pack>> none;
  controller.pack_list = &none;
  // With two items the other one is 512 units away in either direction, and the tie goes to
  // backward. Both keys therefore take the ring from 0 round to 1024 and down to 512.
  for (int32_t key : {37, 39}) {
    auto screen = MakeRef<SelectPackScreen>(&host, &controller, none, u"custom");
    ASSERT_TRUE(screen->Init(nullptr));
    screen->OnKeyUp(key);
    EXPECT_EQ(screen->target, 1);
    host.RunTimers(clock, 100);
    EXPECT_EQ(screen->position, 1024 - 100) << "key " << key;
    host.RunTimers(clock, 500);
    EXPECT_EQ(screen->position, 512);
    EXPECT_EQ(screen->current, 1);
  }
}

TEST_F(CarouselTest, AStepAfterALongPauseMovesAtMost1000Units) {
  // Two more packs make 7 items, so that three steps forward (1536 units) are shorter than four
  // back (2048). With only 5 items the ring would turn the other way.
  for (int i = 0; i < 2; ++i) {
    auto archive = MakeRef<MemoryFileSystem>();
    archive->Add(u"cover.jpg", testing::Jpeg(100, 100, Rgb{90, 90, 90}));
    packs.push_back(testing::MakePack(archive, u"extra" + Utf8ToUtf16(std::to_string(i)), u"",
                                      u"cover.jpg"));
  }
  auto screen = Make(u"main");  // 7 items
  screen->Next();
  screen->Next();
  screen->Next();
  EXPECT_EQ(screen->target, 3);
  // The pause is cut to 1000 units, which is still short of 1536, so the timer must survive. Item
  // 2 is nearest, as (1000 + 256) / 512 rounds down to 2.
  clock.Advance(5000);
  host.FireTimer(host.RunningTimers().at(0));
  EXPECT_EQ(screen->position, 1000);
  EXPECT_EQ(screen->current, 2);
  EXPECT_NE(screen->animationTimer, nullptr);
}

TEST_F(CarouselTest, RequestsWhileTurningOnlyMoveTheTargetAndTheRingTakesTheShorterWay) {
  auto screen = Make(u"animals");
  // Requests made during a turn add up on the target, not on the item shown: 1 becomes 2, then 1,
  // then 0. Which way to turn is chosen anew from the present position.
  screen->Next();
  host.RunTimers(clock, 100);
  EXPECT_EQ(screen->position, 612);
  screen->Previous();
  screen->Previous();  // target 0: 612 units back, 1948 forward
  EXPECT_EQ(screen->target, 0);
  EXPECT_EQ(screen->direction, 0);  // the drawing path changes at the next item boundary
  host.RunTimers(clock, 200);
  EXPECT_EQ(screen->position, 412);
  // The position turns round at once, but the direction used for drawing changes only after 512
  // has been crossed. The two directions draw the same picture only at rest places, so a change in
  // between would make the items jump.
  EXPECT_EQ(screen->direction, 1);
  host.RunTimers(clock, 500);
  EXPECT_EQ(screen->position, 2560);  // backward across 0
  EXPECT_EQ(screen->current, 0);
}

TEST_F(CarouselTest, ATurnRedrawsTheRingAndTheTitleWhenTheItemChanges) {
  auto screen = Make(u"main");
  // Taken before the turn, because the title image is replaced when the centre item changes. The
  // redrawn area has to reach below the old title to remove it as well as below the new one to
  // show it.
  const int32_t title_bottom_before = screen->TitlePosition().y + screen->titleImage->Height();
  screen->Next();
  host.RunTimers(clock, 25);
  ASSERT_FALSE(host.invalidated.empty());
  // The ring's area: both sides, from the highest item top to below the centre's mirror.
  EXPECT_EQ(host.invalidated.back(), (Rect{10, 70, 231, 231}));
  EXPECT_EQ(screen->ItemTitle(), u"Title main");
  host.RunTimers(clock, 250);  // past half way: pack 1 is in the centre
  EXPECT_EQ(screen->current, 1);
  EXPECT_EQ(screen->ItemTitle(), u"Title animals");
  const Rect changed = host.invalidated.back();
  EXPECT_GE(changed.bottom, title_bottom_before);
  EXPECT_GE(changed.bottom, screen->TitlePosition().y + screen->titleImage->Height());
}

TEST_F(CarouselTest, ATurnRedrawsWhereverTheItemsAndTheirMirrorsGo) {
  auto screen = Make(u"animals");
  screen->Previous();
  Rect redrawn = Rect::EmptyDirty();
  // 21 ticks of 25 ms make 525 units, enough for the 512 of one item. The areas are joined because
  // each tick redraws only what it needs, and the lowest point is reached in the middle of the
  // turn, not at either end.
  for (int32_t step = 0; step < 21; ++step) {
    host.RunTimers(clock, 25);
    ASSERT_FALSE(host.invalidated.empty());
    redrawn = redrawn.Union(host.invalidated.back());
  }
  EXPECT_EQ(screen->current, 0);
  EXPECT_EQ(screen->animationTimer, nullptr);
  // Half way the left item is full size at (10, 100, 130, 220) with its
  // mirror 20 below; coming in, the centre's 40-pixel mirror reaches 260.
  EXPECT_LE(redrawn.left, 10);
  EXPECT_LE(redrawn.top, 70);
  EXPECT_GE(redrawn.right, 231);
  EXPECT_GE(redrawn.bottom, 260);
}

TEST_F(CarouselTest, Flings) {
  // Pressed on the centre item at (120, 100); the drag leaves the dead zone first.
  struct Case {
    std::vector<Point> moves;
    Point up;
    const char* result;  // "next", "previous", "activate", "redraw"
  };
  // The distance counts from the press to the release, not to the farthest point: the first case
  // goes out to x 80 but is let go at 89, which is 31 from 120. The threshold must be exceeded, so
  // 30 does nothing but redraw. Between the axes the longer way wins, so 41 down beats 40 left.
  const Case cases[] = {
      {{{80, 100}}, {89, 100}, "next"},        // 31 left
      {{{60, 100}}, {90, 100}, "redraw"},      // exactly 30 left
      {{{160, 100}}, {151, 110}, "previous"},  // 31 right, less down
      {{{120, 140}}, {120, 140}, "activate"},  // down
      {{{120, 60}}, {120, 60}, "redraw"},      // up
      {{{80, 100}}, {80, 141}, "activate"},    // 40 left and 41 down: down wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    controller.log.clear();
    auto screen = Make(u"animals");
    Gesture(*screen, {120, 100}, c.moves, c.up);
    const std::string result = c.result;
    // Starting from pack 1, a turn asks for 2 or 0. Activating or redrawing leaves the target
    // alone.
    EXPECT_EQ(screen->target, result == "next" ? 2 : result == "previous" ? 0 : 1);
    EXPECT_EQ(controller.Last("ShowSelectImage") != nullptr, result == "activate");
    if (result == "redraw") {
      EXPECT_GE(host.invalidate_all_count, 1);
    }
    // The press began on the centre item, and however the gesture ends, Select must not stay
    // pressed.
    EXPECT_EQ(screen->buttons[0].state, kButtonNormal);
  }
}

TEST_F(CarouselTest, Keys) {
  // One screen serves the whole test even after activations, because the controller here only logs
  // its calls and does not replace the screen.
  auto screen = Make(u"animals");
  screen->OnKeyDown(13);
  screen->OnKeyDown(32);
  EXPECT_TRUE(controller.log.empty()) << "Enter and Space activate on their release";
  screen->OnKeyUp(13);
  ASSERT_NE(controller.Last("ShowSelectImage"), nullptr);
  EXPECT_EQ(controller.Last("ShowSelectImage")->text, u"animals");
  EXPECT_EQ(controller.Last("ShowSelectImage")->number, 0u);
  EXPECT_EQ(controller.selected_item, u"animals");

  controller.log.clear();
  screen->OnKeyDown(40);  // Down activates at once
  EXPECT_NE(controller.Last("ShowSelectImage"), nullptr);
  controller.log.clear();
  // The release of Down must add nothing, or one key stroke would activate twice.
  screen->OnKeyUp(40);
  EXPECT_TRUE(controller.log.empty());

  // 112 works the Select button and 113 the Back button: pressed on the way down, carried out on
  // release.
  screen->OnKeyDown(112);
  EXPECT_EQ(screen->buttons[0].state, kButtonPressed);
  screen->OnKeyUp(112);
  EXPECT_EQ(screen->buttons[0].state, kButtonNormal);
  EXPECT_NE(controller.Last("ShowSelectImage"), nullptr);

  controller.log.clear();
  screen->OnKeyDown(37);
  EXPECT_EQ(screen->target, 1) << "the arrows turn on their release";
  screen->OnKeyUp(37);
  EXPECT_EQ(screen->target, 0);
  EXPECT_EQ(host.invalidated.back(), (Rect{8, 236, 40, 268}));
  // No timer has run since the last key, so this request meets a turn that is still under way and
  // simply takes the target from 0 back to 1.
  screen->OnKeyUp(39);
  EXPECT_EQ(screen->target, 1);
  EXPECT_EQ(host.invalidated.back(), (Rect{200, 236, 232, 268}));

  screen->OnKeyDown(113);
  EXPECT_EQ(screen->buttons[1].state, kButtonPressed);
  screen->OnKeyUp(113);
  EXPECT_EQ(screen->buttons[1].state, kButtonNormal);
  EXPECT_NE(controller.Last("ShowMainMenu"), nullptr);
}

TEST_F(CarouselTest, Taps) {
  auto screen = Make(u"animals");
  // The right arrow shows pressed and turns on release.
  screen->OnPenDown(210, 250);
  EXPECT_EQ(screen->buttons[3].state, kButtonPressed);
  EXPECT_EQ(host.invalidate_all_count, 1);
  screen->OnPenUp(212, 252);
  EXPECT_EQ(screen->buttons[3].state, kButtonNormal);
  EXPECT_EQ(screen->target, 2);
  EXPECT_EQ(host.invalidated.back(), (Rect{200, 236, 232, 268}));

  // A tap that starts on an arrow and ends elsewhere only redraws.
  screen->OnPenDown(20, 250);
  // The release is on neither an arrow nor a soft key. The press of the right arrow, this press
  // and this release make three full redraws, whereas the successful release before repainted only
  // the arrow's own rectangle.
  screen->OnPenUp(120, 310);
  EXPECT_EQ(screen->buttons[2].state, kButtonNormal);
  EXPECT_EQ(screen->target, 2);
  EXPECT_EQ(host.invalidate_all_count, 3);

  // A side item turns the ring without showing an arrow pressed.
  screen->OnPenDown(30, 130);
  EXPECT_EQ(screen->buttons[2].state, kButtonNormal);
  EXPECT_EQ(screen->pressedButton, SelectPackScreen::kLeftArrow);
  screen->OnPenUp(30, 130);
  EXPECT_EQ(screen->target, 1);

  // Nothing under the pen: no redraw.
  const int32_t redraws = host.invalidate_all_count;
  screen->OnPenDown(120, 20);
  screen->OnPenUp(120, 20);
  EXPECT_EQ(host.invalidate_all_count, redraws);
  EXPECT_TRUE(controller.log.empty());

  // The centre item stands for Select.
  host.RunTimers(clock, 1000);
  screen->OnPenDown(120, 130);
  EXPECT_EQ(screen->buttons[0].state, kButtonNormal);
  screen->OnPenUp(120, 130);
  ASSERT_NE(controller.Last("ShowSelectImage"), nullptr);
  EXPECT_EQ(controller.Last("ShowSelectImage")->text, u"animals");
  EXPECT_EQ(screen->exitKind, SelectPackScreen::kExitActivated);
}

TEST_F(CarouselTest, BackWithAndWithoutAReturnState) {
  auto plain = Make(u"cities");
  plain->OnPenDown(200, 300);
  plain->OnPenUp(200, 300);
  // Without a return state the current item is recorded first and the main menu shown after. With
  // one, as below, the state alone is restored and the selection is left as it was.
  EXPECT_EQ(controller.Names(), (std::vector<std::string>{"SetSelectedItem", "ShowMainMenu"}));
  EXPECT_EQ(controller.selected_item, u"cities");
  EXPECT_EQ(plain->exitKind, SelectPackScreen::kExitBack);

  controller.log.clear();
  controller.selected_item.clear();
  auto snapshot = MakeRef<GameState>();
  auto returning = Make(u"cities", snapshot);
  returning->OnKeyDown(113);
  returning->OnKeyUp(113);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"RestoreState"}));
  EXPECT_EQ(controller.log[0].state, snapshot.get());
  EXPECT_TRUE(controller.selected_item.empty());

  // The return state goes with the chosen pack too.
  controller.log.clear();
  // Back did not use up the return state: the screen still holds it and hands it to the next call.
  returning->ActivateItem(-1);
  EXPECT_EQ(controller.Last("ShowSelectImage")->state, snapshot.get());
}

TEST_F(CarouselTest, TheCustomItemOpensTheChooserWithTheReturnState) {
  auto snapshot = MakeRef<GameState>();
  auto screen = Make(u"custom", snapshot);
  screen->OnKeyUp(13);
  // The ASSERT on the names also guards the index below, since the second log entry must exist.
  ASSERT_EQ(controller.Names(),
            (std::vector<std::string>{"SetSelectedItem", "BrowseCustomPicture"}));
  EXPECT_EQ(controller.selected_item, u"custom");
  EXPECT_EQ(controller.log[1].state, snapshot.get());
}

// A browser for the test: it appends its arguments, one a line, to a log.
class FakeBrowser {
 public:
  // The script needs nothing from PATH, which is cut down to its own directory: the shell is named
  // in full and printf is built into it. The appending redirection lets several runs share one
  // log.
  FakeBrowser() {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                               (dir.path() / "log").string() + "'\n";
    const auto program = dir.Write("browser", script);
    ::chmod(program.c_str(), 0755);
    browser.emplace("BROWSER", program.c_str());
    path.emplace("PATH", dir.path().c_str());  // no opener to fall back on
  }

  // The log once it holds `lines` lines (the browser runs on its own).
  std::vector<std::string> WaitForLines(size_t lines) {
    // Reads the whole log afresh on each attempt, for about 20 seconds at most. On running out of
    // time it returns what is there, so the caller's comparison fails and shows the lines instead
    // of hanging.
    std::vector<std::string> out;
    for (int attempt = 0; attempt < 2000; ++attempt) {
      out.clear();
      std::ifstream in(dir.path() / "log");
      for (std::string line; std::getline(in, line);) out.push_back(line);
      if (out.size() >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }

  // Declared first and so destroyed last: the directory outlives both environment settings that
  // point into it.
  testing::TempDir dir;
  std::optional<testing::ScopedEnv> browser;
  std::optional<testing::ScopedEnv> path;
};

TEST_F(CarouselTest, TheDownloadItemOpensThePageAndTheCarouselStays) {
  FakeBrowser browser;
  // A language file whose code is "de".
  ASSERT_TRUE(Translator::LoadLanguageBytes(reinterpret_cast<const uint8_t*>("en|de\r\n"), 7));
  auto screen = Make(u"internet");
  screen->OnKeyUp(13);
  screen->OnKeyUp(32);
  // The translator is shared by the whole process, so the language is cleared for the tests that
  // follow. The address was already built at the key releases and keeps its de.
  Translator::Instance().Clear();
  EXPECT_EQ(controller.Names(),
            (std::vector<std::string>{"SetSelectedItem", "SetSelectedItem"}));
  EXPECT_EQ(controller.selected_item, u"internet");
  EXPECT_EQ(screen->exitKind, SelectPackScreen::kExitActivated);
  // Activating this item sets exitKind like the others, yet the same screen stays current, so it
  // must be able to be activated again.
  EXPECT_EQ(host.screen(), screen);
  const std::string address =
      std::string(QEL_PACK_PAGE_ORIGIN) + "/ext/puzzle/?os=win&lang=de&res=240x320";
  // Each activation starts the browser once more, with the address as its one argument.
  EXPECT_EQ(browser.WaitForLines(2), (std::vector<std::string>{address, address}));
}

TEST_F(CarouselTest, SavedStateIsTheItemAndTheReturnState) {
  auto plain = Make(u"custom");
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(plain->SaveState(bytes));
  std::vector<uint8_t> expected;
  // Without a return state nothing follows the id, not even the number that precedes a state
  // below.
  AppendString(expected, u"custom");
  EXPECT_EQ(bytes, expected);

  auto snapshot = MakeRef<GameState>();
  snapshot->screenId = 5;
  snapshot->packId = u"cities";
  snapshot->pictureIndex = 3;
  auto returning = Make(u"cities", snapshot);
  bytes.clear();
  returning->SaveState(bytes);
  expected.clear();
  AppendString(expected, u"cities");
  AppendU32(expected, 0x00010005);
  AppendGameState(*snapshot, expected, 0x00010005);
  EXPECT_EQ(bytes, expected);

  // Restored: the controller has read the id and built the screen on it.
  auto restored = MakeRef<SelectPackScreen>(&host, &controller, packs, u"cities");
  // The id takes a 4-byte count and 6 units of 2 bytes, so the cursor starts at 16. LoadState must
  // move it to the very end, because the caller reads on from there.
  size_t cursor = 4 + 2 * 6;  // past the id's count and units
  ASSERT_TRUE(restored->LoadState(bytes, cursor));
  EXPECT_EQ(cursor, bytes.size());
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->screenId, 5u);
  EXPECT_EQ(restored->returnState->packId, u"cities");
  EXPECT_EQ(restored->returnState->pictureIndex, 3u);

  // Whatever cannot be read keeps the defaults; the answer stays true.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20);
  cursor = 16;
  EXPECT_TRUE(restored->LoadState(cut, cursor));
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->screenId, 1u);
}

TEST_F(CarouselTest, LeavingStopsATurnWhereItIs) {
  auto screen = Make(u"main");
  screen->Next();
  host.RunTimers(clock, 100);
  screen->Activate(false);
  EXPECT_EQ(screen->animationTimer, nullptr);
  EXPECT_EQ(TimerCount(), 0);
  // The target goes back to the item nearest the centre: at position 100 that is still item 0,
  // although Next had asked for 1. The position itself is not moved to a rest place.
  EXPECT_EQ(screen->target, 0);
  EXPECT_EQ(screen->position, 100);
}

TEST_F(CarouselTest, ExitTransitionsByHowTheCarouselWasLeft) {
  auto screen = Make(u"main");
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  EXPECT_EQ(out, nullptr);  // a cut
  // A plain cut also lets go of the background, so the carousel has no background picture after
  // this call.
  EXPECT_EQ(screen->background, nullptr);

  auto back = Make(u"main");
  back->Back();
  back->MakeExitTransition(out, nullptr);
  auto* fade = dynamic_cast<ImageFadeTransition*>(out.get());
  ASSERT_NE(fade, nullptr);
  EXPECT_NE(fade->image, back->background);  // a copy: the carousel itself is unchanged
  EXPECT_EQ(fade->period, 30u);
  EXPECT_EQ(fade->rate, 100u);

  auto chosen = Make(u"animals");
  chosen->ActivateItem(-1);
  // The zoom is built for a particular next screen, so this case passes one, where the cut and the
  // fade get by with null.
  testing::SolidScreen grid(0x1234);
  chosen->MakeExitTransition(out, &grid);
  auto* zoom = dynamic_cast<PackZoomTransition*>(out.get());
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->screen, chosen);
  EXPECT_EQ(zoom->centreImage, chosen->itemImages[1]);
  EXPECT_EQ(zoom->startRect, (Rect{60, 70, 180, 190}));
  // A square of 200 around (120, 130), the same centre as the 120 square it starts from.
  EXPECT_EQ(zoom->endRect, (Rect{20, 30, 220, 230}));
}

TEST_F(CarouselTest, ALayoutWithoutTheRingsValuesDoesNotDivideByZero) {
  // A zero bigSize is the dangerous value, because a side mirror's height is shadowHeight x
  // smallSize / bigSize. The turn is run to its end and a frame drawn, so moving and painting both
  // meet it.
  controller.layout = LayoutTable{};  // no repository: every value reads 0
  auto screen = Make(u"main");
  screen->OnKeyUp(39);
  host.RunTimers(clock, 600);
  EXPECT_EQ(screen->current, 1);
  host.DrawFrame();
  EXPECT_EQ(screen->centreRect, (Rect{0, 0, 0, 0}));
  bool button_hit = true;
  // All item squares are empty in this layout, so a hit here can come only from a button's own
  // picture.
  EXPECT_EQ(screen->HitTest(Point{0, 0}, &button_hit), SelectPackScreen::kLeftArrow);
  EXPECT_TRUE(button_hit);  // the arrow's skin at its (0, 0) place
}

TEST(PackDownloadTest, TheAddressCarriesPlatformLanguageAndResolution) {
  EXPECT_EQ(PackDownloadAddress(u"en", u"240x320"),
            Utf8ToUtf16(QEL_PACK_PAGE_ORIGIN) + u"/ext/puzzle/?os=win&lang=en&res=240x320");
  // Both values go in as they are.
  EXPECT_EQ(PackDownloadAddress(u"a b&c", u""),
            Utf8ToUtf16(QEL_PACK_PAGE_ORIGIN) + u"/ext/puzzle/?os=win&lang=a b&c&res=");
  // The expected addresses above are put together from the narrow macro, and this ties the
  // function's wide string to the same origin.
  EXPECT_EQ(std::u16string(PackPageOrigin()), Utf8ToUtf16(QEL_PACK_PAGE_ORIGIN));
}

}  // namespace
}  // namespace qel
