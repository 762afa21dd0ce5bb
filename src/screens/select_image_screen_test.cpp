/*
 * Checks the picture grid through fakes: pictures live in in-memory file systems, the controller
 * and its surface record what they are asked to do, and a fake clock drives the animation timers.
 * A test first sets the layout, the pack and the progress, then builds the screen with Make, which
 * also draws one frame so that cells are placed and thumbnails in view are loaded. From there it
 * sends pen and key events, lets timers run, and reads the screen's public fields or the
 * controller's log. Tests that need the state before the first frame construct the screen
 * themselves.
 */
#include "screens/select_image_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/font_factory.h"
#include "screens/menus_test_support.h"
#include "storage/field_codec.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"
#include "ui/transitions.h"

namespace qel {
namespace {

using testing::CarouselSurface;
using testing::FakeClock;
using testing::FakeHost;
using testing::LayoutRow;
using testing::MemoryFileSystem;
using testing::MenuController;
using testing::Rgb;

// Flat colours far enough apart that a pixel can be attributed to its source image even after JPEG
// loss and the reduction to 565.
constexpr Rgb kFrame{200, 200, 200};
constexpr Rgb kLocked{20, 20, 20};
constexpr Rgb kThumb{0, 0, 220};
constexpr Rgb kStage{60, 0, 60};

// Column 1 starts at 5 + 1 * (60 + 10) = 75, and the 80-pixel image overhangs the 60-pixel slot by
// 10 on each side. At zoom 100 smoothstep gives 3 * 0.25^2 - 2 * 0.25^3 = 0.15625, so the edges
// move out by 1.56: left 73.44 becomes 73 and right 136.56 becomes 137. Edges are rounded to the
// nearest pixel one by one, not position and size.
TEST(GridCellRectTest, TheEnlargementEasesFromTheSlotToTheImagesSize) {
  GridLayout g;
  g.width = g.height = 60;
  g.hGap = g.vGap = 10;
  g.hBorder = 5;
  g.vBorder = 8;
  const Size image{80, 80};
  const struct {
    int32_t zoom;
    Rect rect;
  } cases[] = {
      {0, {75, 8, 135, 68}},   {100, {73, 6, 137, 70}}, {200, {70, 3, 140, 73}},
      {300, {67, 0, 143, 76}}, {400, {65, -2, 145, 78}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GridCellRect(g, 1, 0, c.zoom, image), c.rect) << "zoom " << c.zoom;
  }
  // Column 0 of row 2.
  EXPECT_EQ(GridCellRect(g, 0, 2, 0, image), (Rect{5, 148, 65, 208}));
}

// Numbers many expectations rest on: the pitch is 64 + 12 = 76 both ways, so cell 1 starts at x 12
// + 76 = 88 and one row of scroll is 76. Three columns with gaps and borders fill the 240-pixel
// width exactly. A frame weight of 5 leaves a 70 x 70 inner box in the 80 x 80 cell image.
std::vector<LayoutRow> GridRows() {
  return {
      {"int", "sim_cols", "3"},        {"int", "sim_rows", "3"},       {"int", "sim_width", "64"},
      {"int", "sim_height", "64"},     {"int", "sim_h_gap", "12"},     {"int", "sim_v_gap", "12"},
      {"int", "sim_h_border", "12"},   {"int", "sim_v_border", "44"},  {"int", "sim_op_up", "36"},
      {"int", "sim_op_down", "10"},    {"int", "sim_bot_edge", "294"}, {"int", "sim_fr_weight", "5"},
      {"point", "sim_fr_size", "80 80"}, {"int", "std_btn_height", "26"},
      {"int", "prv_std_btn", "0"},
  };
}

// GoogleTest builds a new fixture object for each test, so changes to the layout, the archive or
// the progress do not leak into the next one.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.layout = testing::BuildLayout(GridRows());
    resources->Add(u"Menu/menu_select_image.jpg", testing::Jpeg(240, 320, kStage));
    // Twice the cell size, so the frame and the locked image have to be scaled down to 80 x 80.
    resources->Add(u"Menu/frame.jpg", testing::Jpeg(160, 160, kFrame));
    resources->Add(u"Menu/frame_empty.jpg", testing::Jpeg(160, 160, kLocked));
    // The keys are 26 high, which matches sim_bot_edge: 320 - 26 = 294.
    resources->Add(u"Menu/left.jpg", testing::Jpeg(80, 26, Rgb{0, 90, 0}));
    resources->Add(u"Menu/right.jpg", testing::Jpeg(80, 26, Rgb{90, 0, 0}));
    controller.resource_file_system = resources;
    controller.font_factory = fonts.get();
    SetPictures(10);
  }

  // A pack of `count` pictures of 480 x 360, each with a thumbnail that fits
  // the frame's inner box exactly.
  void SetPictures(int32_t count) {
    // Replaces both the archive and the pack, so a screen made earlier keeps the old pack; call
    // this before building the screen under test.
    archive = MakeRef<MemoryFileSystem>();
    pack = testing::MakePack(archive, u"animals", u"Animals", u"cover.jpg");
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string n = Utf8ToUtf16(std::to_string(i));
      PictureRecord record;
      record.name = u"picture " + n;
      record.picturePath = u"p" + n + u".jpg";
      record.thumbnailPath = u"t" + n + u".jpg";
      record.maskPath = u"m" + n + u".msk";
      archive->Add(record.picturePath, testing::Jpeg(480, 360, Rgb{uint8_t(20 * i), 100, 0}));
      // 480 x 360 fitted into the 70 x 70 inner box is 70 x 52 (52.5 cut down), so this thumbnail
      // needs no scaling.
      archive->Add(record.thumbnailPath, testing::Jpeg(70, 52, kThumb));
      pack->pictures.push_back(record);
    }
  }

  // The progress: `solved` best times stored for the pack.
  void Solve(int32_t solved) {
    // Cleared first so that the pack has a single record however often a test calls this. With
    // `solved` times, the pictures 0 to `solved` are playable, as far as the pack has them.
    state.progress.clear();
    ProgressRecord record;
    record.packId = u"animals";
    record.times.assign(static_cast<size_t>(solved), 1000);
    state.progress.push_back(record);
  }

  // Returns a screen that is already laid out: Init alone leaves laidOut false and the thumbnails
  // unloaded, and the drawn frame completes both.
  RefPtr<SelectImageScreen> Make(uint32_t index = 0, RefPtr<GameState> back = nullptr) {
    auto screen = MakeRef<SelectImageScreen>(&host, &controller, &state, pack, 0, index);
    EXPECT_TRUE(screen->Init(back));
    host.SetScreen(screen);
    host.DrawFrame();
    // Reset so that a test counts just the redraws requested after the set-up.
    host.invalidate_all_count = 0;
    return screen;
  }

  // The middle of cell i on the screen.
  static Point At(const SelectImageScreen& screen, int32_t i) {
    // Cell rectangles are in grid coordinates, so the scroll is taken off to get a screen
    // position. Ask again after a scroll or zoom step, as shownRect changes with them.
    const Rect& r = screen.cells[i].shownRect;
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2 - screen.scroll};
  }

  // Press and release at one point with no clock advance between them, so there is neither
  // movement nor a long press.
  void Tap(SelectImageScreen& screen, Point p) {
    screen.OnPenDown(p.x, p.y);
    screen.OnPenUp(p.x, p.y);
  }

  FakeClock clock;
  FakeHost host;
  MenuController controller;
  testing::FakeTextRenderer renderer;
  // Built from the address of `renderer`, which must therefore stay declared above it.
  RefPtr<FontFactory> fonts = MakeRef<FontFactory>(&renderer, nullptr);
  RefPtr<MemoryFileSystem> resources = MakeRef<MemoryFileSystem>();
  RefPtr<MemoryFileSystem> archive;
  RefPtr<Pack> pack;
  GameState state;
};

TEST_F(GridTest, PlayablePicturesFollowTheProgress) {
  struct Case {
    int32_t solved;  // -1: no record
    int32_t pictures;
    int32_t playable;
  };
  // Playable is the number solved plus one, capped by the pack: 3 of 10 gives 4, 3 of 3 gives 3,
  // and 12 of 10 gives 10. No record counts like zero solved.
  for (const Case& c : {Case{-1, 10, 1}, Case{0, 10, 1}, Case{3, 10, 4}, Case{3, 3, 3},
                        Case{12, 10, 10}}) {
    SetPictures(c.pictures);
    state.progress.clear();
    if (c.solved >= 0) Solve(c.solved);
    // Init is not called here: the count depends on just the pack and the progress passed in.
    auto screen = MakeRef<SelectImageScreen>(&host, &controller, &state, pack, 0, 0);
    EXPECT_EQ(screen->PlayableCount(), c.playable) << c.solved << " of " << c.pictures;
  }
  // Another pack's record counts for nothing.
  Solve(5);
  state.progress[0].packId = u"cities";
  SetPictures(10);
  EXPECT_EQ(MakeRef<SelectImageScreen>(&host, &controller, &state, pack, 0, 0)->PlayableCount(), 1);
}

// With no progress stored, picture 0 alone is playable. Identity with lockedImage is compared, not
// pixels, because locked cells share one counted bitmap.
TEST_F(GridTest, LockedPicturesShowTheLockedImageInTheirSlotAndIgnoreTaps) {
  auto screen = Make();
  ASSERT_NE(screen->cells[1].image, nullptr);
  EXPECT_EQ(screen->cells[1].image, screen->lockedImage);
  EXPECT_EQ(screen->cells[2].image, screen->lockedImage);
  EXPECT_NE(screen->cells[0].image, screen->lockedImage);
  EXPECT_EQ(screen->cells[1].rect, (Rect{88, 44, 152, 108}));  // the slot
  EXPECT_EQ(screen->cells[0].zoom, 400);
  const Point locked = At(*screen, 1);
  // A locked cell is not a hit at all, so the tap has nothing to select or start.
  EXPECT_EQ(screen->CellAt(locked), -1);
  Tap(*screen, locked);
  EXPECT_EQ(screen->selected, 0u);
  EXPECT_TRUE(controller.log.empty());
}

TEST_F(GridTest, AThumbnailIsFramedCentred) {
  archive->Add(u"t1.jpg", testing::Jpeg(140, 104, kThumb));  // not the inner box: fitted
  pack->pictures[2].thumbnailPath.clear();                   // none: the picture itself
  Solve(9);
  auto screen = Make();
  for (int32_t i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    const RefPtr<Bitmap>& image = screen->cells[i].image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize(), (Size{80, 80}));
    // The 70 x 52 picture covers x 5 to 74 and y 14 to 65 of the frame. The probes therefore find
    // picture at row 14 and column 5, and frame at row 12 and column 3. The tolerance absorbs JPEG
    // loss.
    EXPECT_TRUE(testing::Near565(image->Row565(2)[2], testing::Colour565(kFrame), 3));
    // A 70 x 52 picture in the middle of the 80 x 80 frame.
    EXPECT_TRUE(testing::Near565(image->Row565(14)[40], testing::Colour565(kFrame), 3) == false);
    EXPECT_TRUE(testing::Near565(image->Row565(12)[40], testing::Colour565(kFrame), 3));
    EXPECT_TRUE(testing::Near565(image->Row565(40)[5], testing::Colour565(kFrame), 3) == false);
    EXPECT_TRUE(testing::Near565(image->Row565(40)[3], testing::Colour565(kFrame), 3));
  }
  // Checked for cell 0 alone: cell 2 shows the full picture, which has another colour than the
  // thumbnails.
  EXPECT_TRUE(testing::Near565(screen->cells[0].image->Row565(40)[40], testing::Colour565(kThumb), 3));
}

TEST_F(GridTest, AnIndexBeyondThePlayableOnesSelectsTheLastPlayable) {
  Solve(2);  // three playable
  auto screen = Make(9);
  EXPECT_EQ(screen->selected, 2u);
  EXPECT_EQ(screen->cells[2].zoom, 400);
  // Index 9 lies in row 9 / 3 = 3; with three rows shown, row 1 comes to the top, so the scroll is
  // (3 - 2) * 76 = 76. The selection is clamped separately, to picture 2.
  EXPECT_EQ(screen->scroll, 76);  // still the row of the index given: row 3 as the last shown
}

TEST_F(GridTest, ADamagedSavedIndexStillShowsThePictures) {
  // Ten pictures in four rows, three rows shown: the grid scrolls by at most
  // one row, whatever index a damaged "state.dat" asks for.
  Solve(9);
  // As signed 32-bit values the first two are negative, and the third would overflow when turned
  // into a pixel offset. The scroll argument is just as wild and must have no effect.
  for (uint32_t index : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 1000u}) {
    auto screen = MakeRef<SelectImageScreen>(&host, &controller, &state, pack, 0xFFFFFFFFu, index);
    ASSERT_TRUE(screen->Init(nullptr));
    EXPECT_EQ(screen->scroll, 76) << index;
    EXPECT_EQ(screen->selected, 9u) << index;
    host.SetScreen(screen);
    host.DrawFrame();
    EXPECT_NE(screen->cells[9].image, nullptr) << index << ": the selected picture is in view";
  }
}

TEST_F(GridTest, KeysMoveTheSelectionWithinThePlayablePictures) {
  Solve(4);  // five playable: 0..4
  auto screen = Make();
  // The codes 37 to 40 act as left, up, right and down. Left and right step by one, up and down by
  // a row of three, and the result is held within the playable range.
  screen->OnKeyDown(37);
  EXPECT_EQ(screen->selected, 0u);
  screen->OnKeyDown(39);
  EXPECT_EQ(screen->selected, 1u);
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->selected, 4u);
  // 4 + 3 = 7 is not playable, so the selection is held at 4.
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->selected, 4u);  // at most the last playable
  screen->OnKeyDown(39);
  EXPECT_EQ(screen->selected, 4u);
  // The target switches at once on a key press, while the zoom itself follows over time.
  EXPECT_EQ(screen->cells[4].targetZoom, 400);
  EXPECT_EQ(screen->cells[1].targetZoom, 0);
  screen->OnKeyDown(38);
  EXPECT_EQ(screen->selected, 1u);
  EXPECT_TRUE(controller.log.empty());
  // Up in the first row goes back to the carousel on this pack.
  screen->OnKeyDown(38);
  ASSERT_EQ(controller.Names(), (std::vector<std::string>{"ShowSelectPack"}));
  EXPECT_EQ(controller.log[0].text, u"animals");
  EXPECT_EQ(screen->exitKind, SelectImageScreen::kExitBack);
}

TEST_F(GridTest, DownPastTheLastShownRowScrollsItIntoViewIn400Ms) {
  Solve(9);
  auto screen = Make();
  screen->OnKeyDown(40);
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->activeMover, nullptr);  // rows 0..2 are shown
  // From row 2 to row 3, the first row out of view, so this press starts a glide where the two
  // before did not.
  screen->OnKeyDown(40);
  EXPECT_EQ(screen->selected, 9u);
  EXPECT_EQ(screen->activeMover, &screen->rowTween);
  // About half of the 400 ms glide, so the scroll is near half of 76. The wide bounds leave room
  // for the timer's 30 ms steps.
  host.RunTimers(clock, 210);
  EXPECT_GT(screen->scroll, 30);
  EXPECT_LT(screen->scroll, 50);
  host.RunTimers(clock, 240);
  EXPECT_EQ(screen->scroll, 76);  // row 1 at the top: row 3 is the last shown
  EXPECT_EQ(screen->activeMover, nullptr);
  EXPECT_EQ(screen->cells[9].zoom, 400);
  // Extra time for a step that finds nothing moving, which is when the timer is dropped.
  host.RunTimers(clock, 100);
  EXPECT_EQ(screen->animationTimer, nullptr) << "the timer stops once nothing moves";
  // Back up: Up from row 1 scrolls row 0 back in.
  screen->OnKeyDown(38);
  screen->OnKeyDown(38);
  EXPECT_EQ(screen->selected, 3u);
  screen->OnKeyDown(38);
  EXPECT_EQ(screen->selected, 0u);
  host.RunTimers(clock, 500);
  EXPECT_EQ(screen->scroll, 0);
}

TEST_F(GridTest, AQuickTapOnAnotherPictureOnlySelectsIt) {
  Solve(9);
  auto screen = Make();
  const Point second = At(*screen, 1);
  Tap(*screen, second);
  EXPECT_EQ(screen->selected, 1u);
  EXPECT_EQ(controller.Last("StartPackPicture"), nullptr);
  // Zoom grows one unit per millisecond, so after 390 ms the cell is at most at 390 of 400. A tap
  // on the selected picture starts it only at full zoom, which keeps a quick double tap from
  // opening it by accident.
  host.RunTimers(clock, 390);
  Tap(*screen, At(*screen, 1));
  EXPECT_EQ(controller.Last("StartPackPicture"), nullptr);  // still growing
  host.RunTimers(clock, 30);
  EXPECT_EQ(screen->cells[1].zoom, 400);
  EXPECT_EQ(screen->cells[0].zoom, 0);
  // The position is computed again because the cell has grown since the first tap.
  Tap(*screen, At(*screen, 1));
  const MenuController::Call* start = controller.Last("StartPackPicture");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->text, u"animals");
  EXPECT_EQ(start->number, 1u);
  ASSERT_NE(start->picture, nullptr);
  EXPECT_EQ(start->picture->GetSize(), (Size{480, 360}));
  ASSERT_NE(start->screenPicture, nullptr);
  EXPECT_EQ(start->screenPicture->GetSize(), (Size{240, 180}));  // fitted to the screen
  EXPECT_EQ(screen->exitKind, SelectImageScreen::kExitStarted);
}

TEST_F(GridTest, StartingFreesMemoryFirstAndLetterboxesASizedPicture) {
  // A recorded size makes the loaded picture exactly 300 x 300: the 300 x 200 file keeps its scale
  // and gets bands of 50 rows above and below, so row 5 lies in a band. Fitted to the 240-pixel
  // width it becomes 240 x 240.
  pack->pictures[0].width = 300;
  pack->pictures[0].height = 300;
  archive->Add(u"p0.jpg", testing::Jpeg(300, 200, Rgb{0, 200, 0}));
  auto screen = Make();
  // Drops the calls made during set-up, so the order compared below is that of the start itself:
  // the previous screen goes before the scratch bitmap is requested.
  controller.calls.clear();
  screen->OnKeyUp(13);
  const MenuController::Call* start = controller.Last("StartPackPicture");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->picture->GetSize(), (Size{300, 300}));
  EXPECT_EQ(start->screenPicture->GetSize(), (Size{240, 240}));
  // A grey band above and below the wide picture.
  EXPECT_TRUE(testing::Near565(start->picture->Row565(5)[150], testing::Colour565(Rgb{128, 128, 128}), 2));
  const auto& calls = controller.calls;
  const auto clear = std::find(calls.begin(), calls.end(), "ClearPreviousScreen");
  const auto scratch = std::find(calls.begin(), calls.end(), "GetScratchBitmap");
  ASSERT_NE(clear, calls.end());
  EXPECT_LT(clear, scratch);
  // The background and the soft keys are back; the frame stays released.
  EXPECT_NE(screen->background, nullptr);
  EXPECT_NE(screen->backButton.pressed.image, nullptr);
  EXPECT_EQ(screen->frame, nullptr);
}

TEST_F(GridTest, AfterAFailedStartTheFrameComesBackForNewThumbnails) {
  SetPictures(20);
  Solve(19);
  // The controller refuses the start after the picture has been loaded, so the screen has already
  // released its frame.
  controller.start_result = false;
  auto screen = Make();
  screen->OnKeyUp(32);
  ASSERT_NE(controller.Last("StartPackPicture"), nullptr);
  EXPECT_EQ(screen->exitKind, SelectImageScreen::kExitBack);
  EXPECT_EQ(screen->frame, nullptr);
  // Row 6 was never in view; dragging brings it in.
  EXPECT_EQ(screen->cells[18].image, nullptr);
  screen->OnPenDown(120, 250);
  clock.Advance(10);
  // Moving up by 200 scrolls by 200 at once, without a timer. Row 6 starts at 44 + 6 * 76 = 500 in
  // the grid, which is now y 300 on a 320-pixel screen, so its thumbnail is loaded and needs the
  // frame again.
  screen->OnPenMove(120, 50);
  EXPECT_EQ(screen->scroll, 200);
  ASSERT_NE(screen->cells[18].image, nullptr);
  EXPECT_TRUE(testing::Near565(screen->cells[18].image->Row565(2)[2], testing::Colour565(kFrame), 3));
  EXPECT_TRUE(testing::Near565(screen->cells[18].image->Row565(40)[40], testing::Colour565(kThumb), 3));
  screen->OnPenUp(120, 50);
  // Leaving now goes through black.
  RefPtr<Transition> out;
  screen->Back();
  screen->MakeExitTransition(out, nullptr);
  EXPECT_NE(dynamic_cast<FadeThroughBlackTransition*>(out.get()), nullptr);
}

TEST_F(GridTest, AMissingPictureStartsNothing) {
  // The load fails before the controller is asked, so exitKind stays at none and the screen must
  // remain usable and be redrawn.
  archive->Delete(u"p0.jpg");
  auto screen = Make();
  screen->OnKeyUp(13);
  EXPECT_EQ(controller.Last("StartPackPicture"), nullptr);
  EXPECT_EQ(screen->exitKind, SelectImageScreen::kExitNone);
  EXPECT_NE(screen->background, nullptr);
  EXPECT_NE(screen->selectButton.pressed.image, nullptr);
  EXPECT_GE(host.invalidate_all_count, 1);
}

TEST_F(GridTest, TheStartedPictureZoomsFromItsCellToThePreview) {
  Solve(9);
  auto screen = Make(4);
  screen->OnKeyUp(112);
  ASSERT_NE(controller.Last("StartPackPicture"), nullptr);
  // A copy, not a reference: MakeExitTransition empties `cells`.
  const Rect cell = screen->cells[4].shownRect;
  controller.has_game = true;  // the controller keeps the new game
  RefPtr<Transition> out;
  screen->MakeExitTransition(out, nullptr);
  auto* zoom = dynamic_cast<ZoomTransition*>(out.get());
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->image, screen->picture);
  // The 240 x 180 picture fills the width and is centred vertically: (320 - 180) / 2 = 70.
  EXPECT_EQ(zoom->endRect, (Rect{0, 70, 240, 250}));
  // 240 x 180 fitted into the 70 x 70 inner box: 70 x 52, centred on the cell.
  EXPECT_EQ(zoom->startRect.right - zoom->startRect.left, 70);
  EXPECT_EQ(zoom->startRect.bottom - zoom->startRect.top, 52);
  // The enlarged cell is 80 x 80, so the picture starts 5 from its left and 14 from its top, where
  // the thumbnail sits in its frame. The scroll turns the grid y into a screen y, so the zoom
  // begins without a jump.
  EXPECT_EQ(zoom->startRect.left, cell.left + (cell.right - 70 - cell.left) / 2);
  EXPECT_EQ(zoom->startRect.top, cell.top + (cell.bottom - 52 - cell.top) / 2 - screen->scroll);
  EXPECT_EQ(zoom->darkColour, screen->edgeColour);
  EXPECT_TRUE(screen->cells.empty());
  EXPECT_EQ(screen->background, nullptr);
}

TEST_F(GridTest, DraggingOverscrollsByHalfTheScreenAndAFlingSpringsBack) {
  Solve(9);  // four rows, three shown: at most one row of scroll
  auto screen = Make();
  EXPECT_EQ(screen->MaxScroll(), 76);
  screen->OnPenDown(120, 100);
  clock.Advance(10);
  screen->OnPenMove(120, 700);
  // A drag of 600 is held at half the 320-pixel height beyond the limit: -160 at the top, 76 + 160
  // = 236 at the other end.
  EXPECT_EQ(screen->scroll, -160);
  clock.Advance(10);
  screen->OnPenMove(120, -2000);
  EXPECT_EQ(screen->scroll, 76 + 160);
  clock.Advance(300);  // at rest before lifting: no velocity left
  screen->OnPenUp(120, -2000);
  // Even without velocity the release starts the kinetic mover, since an over-scrolled grid has to
  // return to its nearest limit.
  EXPECT_EQ(screen->activeMover, &screen->kinetic);
  host.RunTimers(clock, 2000);
  EXPECT_EQ(screen->scroll, 76);
  EXPECT_EQ(screen->activeMover, nullptr);
  EXPECT_EQ(screen->animationTimer, nullptr);
}

TEST_F(GridTest, AnEnlargedCellStaysInsideTheVisibleArea) {
  // The example layout: 60 x 60 slots, 80 x 80 images, no top margin.
  controller.layout = testing::BuildLayout({
      {"int", "sim_cols", "3"},       {"int", "sim_rows", "3"},      {"int", "sim_width", "60"},
      {"int", "sim_height", "60"},    {"int", "sim_h_gap", "10"},    {"int", "sim_v_gap", "10"},
      {"int", "sim_h_border", "5"},   {"int", "sim_v_border", "8"},  {"int", "sim_op_up", "0"},
      {"int", "sim_bot_edge", "294"}, {"int", "sim_fr_weight", "5"}, {"point", "sim_fr_size", "80 80"},
  });
  Solve(9);
  auto screen = Make(1);
  CarouselSurface surface(Size{240, 320});
  screen->DrawCells(surface);
  // `rect` keeps the computed place, two pixels above the top limit of 0; `shownRect` is the same
  // size moved down by 2.
  EXPECT_EQ(screen->cells[1].rect, (Rect{65, -2, 145, 78}));
  EXPECT_EQ(screen->cells[1].shownRect, (Rect{65, 0, 145, 80}));
  // The most enlarged cell is drawn last.
  ASSERT_FALSE(surface.stretches.empty());
  EXPECT_EQ(surface.stretches.back().src, screen->cells[1].image.get());
  EXPECT_EQ(surface.stretches.back().dst, (Rect{65, 0, 145, 80}));
  // A hit uses the place it is drawn at.
  EXPECT_EQ(screen->CellAt(Point{100, 79}), 1);
}

TEST_F(GridTest, AtMost32CellsAreDrawn) {
  controller.layout = testing::BuildLayout({
      {"int", "sim_cols", "8"},        {"int", "sim_rows", "8"},       {"int", "sim_width", "20"},
      {"int", "sim_height", "20"},     {"int", "sim_h_gap", "2"},      {"int", "sim_v_gap", "2"},
      {"int", "sim_h_border", "10"},   {"int", "sim_v_border", "10"},  {"int", "sim_bot_edge", "300"},
      {"point", "sim_fr_size", "20 20"},
  });
  // Six rows of pitch 22 end at 10 + 5 * 22 + 20 = 140, so all 48 cells are in view and the limit
  // kMaxDrawnCells is what cuts the number to 32.
  SetPictures(48);
  // All are playable, so the cells have bitmaps of their own and a source pointer identifies one
  // cell.
  Solve(48);
  auto screen = Make();
  screen->PrepareFinish();
  CarouselSurface surface(Size{240, 320});
  screen->DrawCells(surface);
  ASSERT_EQ(surface.stretches.size(), 32u);
  // The selected cell 0 is held back to the end, so the cells 1 to 31 come first and are shifted
  // by one place.
  for (int32_t i = 1; i < 32; ++i) {
    EXPECT_EQ(surface.stretches[i - 1].src, screen->cells[i].image.get()) << i;
  }
  EXPECT_EQ(surface.stretches.back().src, screen->cells[0].image.get());  // the selected one
}

TEST_F(GridTest, PrepareFinishLoadsEveryThumbnail) {
  Solve(9);
  // Made without a first frame, as drawing would already lay out the grid and load the rows in
  // view.
  auto screen = MakeRef<SelectImageScreen>(&host, &controller, &state, pack, 0, 2);
  ASSERT_TRUE(screen->Init(nullptr));
  EXPECT_FALSE(screen->laidOut);
  EXPECT_EQ(screen->cells[0].image, nullptr);
  screen->PrepareFinish();
  EXPECT_TRUE(screen->laidOut);
  for (const auto& cell : screen->cells) EXPECT_NE(cell.image, nullptr);
  // The selected cell stands at full size at once; no zoom runs, hence no timer.
  EXPECT_EQ(screen->cells[2].zoom, 400);
  EXPECT_EQ(screen->cells[2].rect, screen->CellRect(2, 400, Size{80, 80}));
  EXPECT_EQ(screen->animationTimer, nullptr);
}

TEST_F(GridTest, SavedStateAndItsRestore) {
  Solve(9);
  auto snapshot = MakeRef<GameState>();
  snapshot->screenId = 5;
  snapshot->packId = u"animals";
  auto screen = Make(9, snapshot);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(screen->SaveState(bytes));
  std::vector<uint8_t> expected;
  // The field order is a contract with the controller, which reads the id, scroll and index itself
  // before it builds the screen.
  AppendString(expected, u"animals");
  AppendU32(expected, 76);
  AppendU32(expected, 9);
  AppendU32(expected, 0x00010005);
  AppendGameState(*snapshot, expected, 0x00010005);
  EXPECT_EQ(bytes, expected);

  auto plain = Make(1);
  std::vector<uint8_t> short_bytes;
  plain->SaveState(short_bytes);
  // 4 bytes of length, 7 UTF-16 units of 2 bytes, then scroll and index: 26 bytes. Without a
  // return state nothing follows, not even a marker.
  EXPECT_EQ(short_bytes.size(), 4 + 14 + 4 + 4);

  // Rebuilt from the blob: the controller read the id, scroll and index.
  auto restored = MakeRef<SelectImageScreen>(&host, &controller, &state, pack, 76, 9);
  ASSERT_TRUE(restored->Init(nullptr));
  // Points just past what the controller has read; LoadState must move it to the end of the blob.
  size_t cursor = 4 + 14 + 8;
  ASSERT_TRUE(restored->LoadState(bytes, cursor));
  EXPECT_EQ(cursor, bytes.size());
  ASSERT_NE(restored->returnState, nullptr);
  EXPECT_EQ(restored->returnState->screenId, 5u);
  // No frame was drawn here, so restoring lays out the grid and loads the rows in view by itself.
  EXPECT_TRUE(restored->laidOut);
  EXPECT_NE(restored->cells[9].image, nullptr);
  // Back hands the snapshot to the carousel.
  restored->OnKeyUp(113);
  ASSERT_NE(controller.Last("ShowSelectPack"), nullptr);
  EXPECT_EQ(controller.Last("ShowSelectPack")->state, restored->returnState.get());
}

TEST_F(GridTest, LeavingStopsTheAnimation) {
  Solve(9);
  auto screen = Make();
  screen->OnKeyDown(39);
  ASSERT_NE(screen->animationTimer, nullptr);
  screen->Activate(false);
  EXPECT_EQ(screen->animationTimer, nullptr);
  // The timer's callback gets the screen as a plain pointer, so a timer still running after the
  // screen is gone would call into a destroyed object.
  EXPECT_TRUE(host.RunningTimers().empty());
}

TEST_F(GridTest, ALayoutWithoutTheGridValuesDoesNotDivideByZero) {
  controller.layout = LayoutTable{};
  Solve(9);
  // Index 5 leaves room to go up: with one column, Up moves by one picture and would leave the
  // screen from index 0.
  auto screen = Make(5);
  screen->OnKeyDown(40);
  screen->OnKeyDown(38);
  screen->OnPenDown(10, 10);
  screen->OnPenMove(10, 200);
  screen->OnPenUp(10, 200);
  // Lets the motion started by the release run through the same divisions. Up to here the test
  // just has to survive; the selection is back at 5 after Down and Up.
  host.RunTimers(clock, 1000);
  host.DrawFrame();
  // One column where the layout names none.
  screen->OnKeyDown(39);
  EXPECT_EQ(screen->selected, 6u);
  screen->OnKeyDown(38);
  EXPECT_EQ(screen->selected, 5u);
}

}  // namespace
}  // namespace qel
