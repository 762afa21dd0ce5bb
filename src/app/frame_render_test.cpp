/*
 * Checks how the application gathers a dirty rectangle, draws a frame into the kit's back buffer
 * and moves pixels when the frame is doubled or turned. The frame tests set up a PuzzleApp on an
 * emulated display, invalidate an area, call RenderFrame and read the back buffer back. Their
 * screens either record the clip they were given or paint a value computed from each pixel's
 * position, so a misplaced pixel shows up. The two pixel routines are also called directly on
 * small buffers, where padding and odd sizes can be checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/app_test_support.h"
#include "app/puzzle_app.h"

namespace qel {
namespace {

using testing::FakeClock;
using testing::FakeControllerFactory;
using testing::RecordingScreen;
using testing::RecordingTransition;
using testing::ScopedDevice;

// A pixel value that tells where it was drawn: a mix of (x, y) of the
// surface, so that a pixel taken from the wrong place shows.
constexpr uint16_t Mark(int32_t x, int32_t y) {
  // The unsigned products wrap around, which is well defined, and folding the upper half into the
  // lower lets both halves reach the 16 bits kept. Mark(1, 0) is 0x79B1 ^ 0x9E37 = 0xE786.
  const uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  return static_cast<uint16_t>(h ^ (h >> 16));
}

// Writes Mark(x, y) into every pixel of the clip.
class PatternScreen : public Screen {
 public:
  // The marks use the coordinates of the surface drawn on. On the half-size surface they are
  // therefore half-size positions, which is why the tests compare with x / 2 and y / 2.
  void Draw(Surface& surface) override {
    const Rect clip = surface.ClipRect();
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
      for (int32_t x = clip.left; x < clip.right; ++x) surface.Row565(y)[x] = Mark(x, y);
    }
  }
};

// The application object without the kit, started on a display that
// reports `reported`, with a controller and (optionally) a screen.
struct FrameApp {
  // The emulated device has to report its size before the application is created and InitDisplay
  // runs. Members are destroyed in reverse order, so the application goes first, while the factory
  // it was given and the display still exist.
  explicit FrameApp(Size reported) : device(reported), display(reported.width, reported.height) {
    display.Open();
    app = std::make_unique<PuzzleApp>(&factory);
    EXPECT_EQ(app->InitDisplay(display), 0);
  }
  FakeClock clock;
  testing::IsolatedUser user;
  ScopedDevice device;
  FakeControllerFactory factory;
  kit::FrameworkDisplay display;
  std::unique_ptr<PuzzleApp> app;
};

// Copies the pixels as one run of width * height, which takes the rows as packed without padding.
// The tests can then index the copy as y * width + x.
std::vector<uint16_t> Pixels(kit::FrameworkDisplay& display) {
  kit::SurfaceInfo info;
  const uint16_t* p = display.backBuffer.Lock(info);
  std::vector<uint16_t> copy(p, p + static_cast<size_t>(info.bufferWidth) * info.bufferHeight);
  display.backBuffer.Unlock();
  return copy;
}

void Fill(kit::FrameworkDisplay& display, uint16_t value) {
  kit::SurfaceInfo info;
  uint16_t* p = display.backBuffer.Lock(info);
  std::fill(p, p + static_cast<size_t>(info.bufferWidth) * info.bufferHeight, value);
  display.backBuffer.Unlock();
}

// ---- Invalidation --------------------------------------------------------------------

TEST(Invalidation, UnionClampedToTheRenderSurface) {
  // The dirty area is the union of the rectangles, cut to the 240x320 surface. Starting from
  // EmptyDirty, the first rectangle is taken as it is. {300, 10, 400, 20} has its right edge cut
  // to 240, left of its own left edge 300, so nothing remains and the frame goes back to clean.
  struct Case {
    const char* name;
    bool clean_first;           // a frame has just been drawn
    std::vector<Rect> rects;    // invalidated in turn
    Rect dirty;
    bool clean;
  };
  const Rect empty = Rect::EmptyDirty();
  const Case cases[] = {
      {"clamped on every side", true, {{-5, -5, 20, 20}, {10, 10, 400, 400}}, {0, 0, 240, 320}, false},
      {"one rectangle", true, {{10, 20, 30, 40}}, {10, 20, 30, 40}, false},
      {"empty on a clean frame", true, {{5, 5, 5, 5}}, empty, true},
      {"inverted on a clean frame", true, {{50, 50, 40, 40}}, empty, true},
      {"off the surface", true, {{300, 10, 400, 20}}, empty, true},
      {"empty on a dirty frame keeps the area", true, {{10, 10, 20, 20}, {15, 15, 15, 15}},
       {10, 10, 20, 20}, false},
      {"the first frame grows from 0, 0, 0, 0", false, {{10, 10, 20, 20}}, {0, 0, 20, 20}, false},
  };
  for (const Case& c : cases) {
    FrameApp run(Size{240, 320});
    // Puts the application in the state that a finished frame leaves. Without it the area still
    // starts at 0, 0, 0, 0, and the union with {10, 10, 20, 20} reaches back to the origin: {0, 0,
    // 20, 20}.
    if (c.clean_first) {
      run.app->frameClean = true;
      run.app->dirtyRect = empty;
    }
    for (const Rect& r : c.rects) run.app->Invalidate(r);
    EXPECT_EQ(run.app->dirtyRect, c.dirty) << c.name;
    EXPECT_EQ(run.app->frameClean, c.clean) << c.name;
  }
}

TEST(Invalidation, WholeSurfaceFollowsTheRenderSurface) {
  FrameApp run(Size{480, 640});
  run.app->InvalidateAll();
  EXPECT_EQ(run.app->dirtyRect, (Rect{0, 0, 480, 640}));
  // Selects the half-size surface, so the bounds drop from 480x640 to 240x320.
  run.app->SelectRenderSurface(0);
  run.app->Redraw();
  EXPECT_EQ(run.app->dirtyRect, (Rect{0, 0, 240, 320}));
  // Its right and bottom edges, 300 and 400, exceed the smaller surface and are cut to 240 and
  // 320, so the area stays the whole surface.
  run.app->Invalidate(Rect{100, 100, 300, 400});
  EXPECT_EQ(run.app->dirtyRect, (Rect{0, 0, 240, 320}));
  run.app->Scroll(Point{4, 0}, Rect{0, 0, 10, 10});  // the base: everything
  EXPECT_FALSE(run.app->frameClean);
}

// ---- Frames --------------------------------------------------------------------------

TEST(RenderFrame, DrawsOnlyInsideTheDirtyRectangle) {
  FrameApp run(Size{240, 320});
  auto screen = MakeRef<RecordingScreen>(0x0000FF);
  run.app->SetScreen(screen);
  // A background that the screen does not paint, so pixels outside the clip can be seen to be
  // untouched.
  Fill(run.display, 0x1234);
  // The application starts with a dirty frame. Marking it clean and empty makes the area below
  // exactly the one rectangle rather than a union with what was there.
  run.app->frameClean = true;
  run.app->dirtyRect = Rect::EmptyDirty();
  run.app->Invalidate(Rect{10, 20, 30, 40});
  EXPECT_EQ(run.app->RenderFrame(run.display, 16), 0);

  ASSERT_EQ(screen->clips.size(), 1u);
  EXPECT_EQ(screen->clips[0], (Rect{10, 20, 30, 40}));
  const std::vector<uint16_t> pixels = Pixels(run.display);
  for (int32_t y = 0; y < 320; ++y) {
    for (int32_t x = 0; x < 240; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
      ASSERT_EQ(pixels[y * 240 + x], inside ? ColorRefTo565(0x0000FF) : 0x1234) << x << "," << y;
    }
  }
  EXPECT_TRUE(run.app->frameClean);
  EXPECT_EQ(run.app->dirtyRect, Rect::EmptyDirty());
  EXPECT_EQ(run.app->renderSurface->ClipRect(), (Rect{0, 0, 240, 320}));  // reset after
  // Nothing dirty: the next frame costs nothing.
  run.app->RenderFrame(run.display, 16);
  EXPECT_EQ(screen->clips.size(), 1u);
}

// The causes differ in what becomes of the pending area. A suspended display returns before the
// frame is marked clean, so the area waits. With no screen, or a back buffer that cannot be
// locked, the frame counts as done and the area is dropped.
TEST(RenderFrame, NothingIsDrawnWhenItMustNotBe) {
  struct Case {
    const char* name;
    bool suspend, no_screen, closed;
    bool keeps_dirty;
  };
  const Case cases[] = {
      {"suspended display", true, false, false, true},
      {"no screen", false, true, false, false},
      {"back buffer cannot be locked", false, false, true, false},
  };
  for (const Case& c : cases) {
    FrameApp run(Size{240, 320});
    auto screen = MakeRef<RecordingScreen>();
    if (!c.no_screen) run.app->SetScreen(screen);
    if (c.suspend) run.app->SuspendDisplay();
    if (c.closed) run.display.Close();
    run.app->InvalidateAll();
    run.app->RenderFrame(run.display, 16);
    EXPECT_TRUE(screen->clips.empty()) << c.name;
    if (c.keeps_dirty) {
      EXPECT_FALSE(run.app->frameClean) << c.name;
      // The full area is still pending, so its union with a small corner remains the full area.
      // After the display is resumed, a single frame draws it.
      run.app->Invalidate(Rect{0, 0, 5, 5});
      EXPECT_EQ(run.app->dirtyRect, (Rect{0, 0, 240, 320})) << c.name;
      run.app->ResumeDisplay();
      run.app->RenderFrame(run.display, 16);
      EXPECT_EQ(screen->clips.size(), 1u) << c.name;
    } else {
      EXPECT_TRUE(run.app->frameClean) << c.name;
      EXPECT_EQ(run.app->dirtyRect, Rect::EmptyDirty()) << c.name;
    }
  }
}

// InitDisplay is not called here, so there is no controller. RenderFrame then returns at its first
// check and leaves the frame dirty.
TEST(RenderFrame, NothingWithoutController) {
  ScopedDevice device(Size{240, 320});
  FakeControllerFactory factory;
  kit::FrameworkDisplay display(240, 320);
  display.Open();
  PuzzleApp app(&factory);
  auto screen = MakeRef<RecordingScreen>();
  app.SetScreen(screen);
  app.InvalidateAll();
  app.RenderFrame(display, 0);
  EXPECT_TRUE(screen->clips.empty());
  EXPECT_FALSE(app.frameClean);
}

// A transition is drawn without the dirty rectangle as its clip, so its colour must fill the whole
// back buffer although a corner of 8x8 was invalidated. The screen is handed to the transition and
// not drawn separately, hence no recorded clips.
TEST(RenderFrame, OverlayDrawsTheWholeFrameWithTheScreen) {
  FrameApp run(Size{240, 320});
  auto screen = MakeRef<RecordingScreen>();
  auto overlay = MakeRef<RecordingTransition>(false, 0x00FF00);
  run.app->SetScreen(screen);
  run.app->SetOverlay(overlay);
  run.app->Invalidate(Rect{0, 0, 8, 8});
  run.app->RenderFrame(run.display, 16);
  EXPECT_EQ(overlay->draws, 1);
  EXPECT_EQ(overlay->screen_seen, screen.get());
  EXPECT_TRUE(screen->clips.empty());
  for (uint16_t p : Pixels(run.display)) ASSERT_EQ(p, ColorRefTo565(0x00FF00));
}

// The screen paints 240x320 pixels and each becomes a 2x2 block: source (5, 7) covers columns 10
// and 11 of rows 14 and 15.
TEST(RenderFrame, HalfSizeSurfaceIsDoubledIntoTheBackBuffer) {
  FrameApp run(Size{480, 640});
  run.app->SelectRenderSurface(0);
  run.app->SetScreen(MakeRef<PatternScreen>());
  run.app->InvalidateAll();
  run.app->RenderFrame(run.display, 16);
  const std::vector<uint16_t> pixels = Pixels(run.display);
  for (int32_t y = 0; y < 640; ++y) {
    for (int32_t x = 0; x < 480; ++x) ASSERT_EQ(pixels[y * 480 + x], Mark(x / 2, y / 2)) << x << "," << y;
  }
}

// A display wider than high: the kit reports it turned (480 x 640) and
// hands a 640 x 480 back buffer.
TEST(RenderFrame, WideBackBufferIsDrawnUprightAndTurned) {
  // The expected buffer size is the width rounded up to a multiple of 4, times height, times 2
  // bytes: 638 becomes 640, giving 640 * 478 * 2 = 611840. Neither 638 nor 478 is a multiple of 8,
  // so that case also reaches the 6 columns and 6 rows that the 8x8 blocks leave over.
  struct Case {
    int32_t W, H;
    bool half;
    size_t buffer;
  };
  const Case cases[] = {
      {640, 480, false, 640u * 480 * 2},
      {638, 478, false, 640u * 478 * 2},
      {640, 480, true, 640u * 480 * 2},
  };
  for (const Case& c : cases) {
    // Width and height are swapped because the surface must have the upright layout, H pixels a
    // row and W rows. With any other layout the full-size frame would be skipped.
    FrameApp run(Size{c.H, c.W});
    kit::FrameworkDisplay wide(c.W, c.H);
    wide.Open();
    if (c.half) run.app->SelectRenderSurface(0);
    run.app->SetScreen(MakeRef<PatternScreen>());
    run.app->InvalidateAll();
    run.app->RenderFrame(wide, 16);
    EXPECT_EQ(run.app->rotationBuffer.size(), c.buffer) << c.W;
    const std::vector<uint16_t> pixels = Pixels(wide);
    // Back-buffer row i, column j shows the upright pixel at column
    // H - 1 - i, row j: its right-hand column is the top row.
    for (int32_t i = 0; i < c.H; ++i) {
      for (int32_t j = 0; j < c.W; ++j) {
        // For H = 480 the back buffer's first pixel, i = 0 and j = 0, comes from upright (479, 0).
        // In the half-size case that is source pixel (239, 0).
        const int32_t ux = c.H - 1 - i, uy = j;
        const uint16_t want = c.half ? Mark(ux / 2, uy / 2) : Mark(ux, uy);
        ASSERT_EQ(pixels[i * c.W + j], want) << c.W << "x" << c.H << " at " << j << "," << i;
      }
    }
  }
}

// Goes from 640 * 480 * 2 = 614400 bytes to 800 * 480 * 2 = 768000. The buffer is enlarged before
// the layout is compared, so it grows even though the second frame is not drawn: the surface has
// 640 rows and the target would need 800.
TEST(RenderFrame, RotationBufferGrowsWithTheBackBuffer) {
  FrameApp run(Size{480, 640});
  run.app->SetScreen(MakeRef<PatternScreen>());
  kit::FrameworkDisplay wide(640, 480);
  wide.Open();
  run.app->InvalidateAll();
  run.app->RenderFrame(wide, 16);
  EXPECT_EQ(run.app->rotationBuffer.size(), 640u * 480 * 2);
  kit::FrameworkDisplay wider(800, 480);
  wider.Open();
  Fill(wider, 0x5555);
  run.app->InvalidateAll();
  run.app->RenderFrame(wider, 16);
  EXPECT_EQ(run.app->rotationBuffer.size(), 800u * 480 * 2);
  // The surface is not of that layout: the frame is left alone rather than
  // drawn past the rows it has.
  for (uint16_t p : Pixels(wider)) ASSERT_EQ(p, 0x5555);
}

// ---- Pixels ----------------------------------------------------------------------------

std::vector<uint16_t> Source(int32_t w, int32_t h, int32_t stride_pixels) {
  // What lies beyond the w pixels of a row keeps 0xDEAD, so a copy that reads into the padding
  // gives a wrong value.
  std::vector<uint16_t> src(static_cast<size_t>(stride_pixels) * h + 1, 0xDEAD);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) src[y * stride_pixels + x] = Mark(x, y);
  }
  return src;
}

// Whole source pixels are doubled as far as both sides allow, and the rest of the destination must
// keep its fill value. Where SSE2 is used, widths of 3, 5 and 7 go through the single-pixel loop
// alone, 240 through the blocks of 8 alone, and the 150 columns of the narrower destination
// through both: 144 and then 6.
TEST(DoublePixels, PixelMaps) {
  struct Case {
    const char* name;
    int32_t sw, sh, dw, dh;
    int32_t src_offset, dst_offset;  // in pixels: 1 makes the address unaligned
  };
  const Case cases[] = {
      {"240x320 into 480x640", 240, 320, 480, 640, 0, 0},
      {"240x320 into 480x600", 240, 320, 480, 600, 0, 0},
      {"narrower destination", 240, 320, 300, 640, 0, 0},
      {"odd source width", 3, 2, 6, 4, 0, 0},
      {"unaligned source", 7, 3, 14, 6, 1, 0},
      {"unaligned destination", 7, 3, 14, 6, 0, 1},
      {"odd destination size", 5, 5, 7, 7, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t src_stride = (c.sw + 1) & ~1;  // whole words, as bitmaps are
    const int32_t dst_pitch = c.dw + 2;          // a little slack on each row
    std::vector<uint16_t> src = Source(c.sw, c.sh, src_stride);
    // Shifts the whole image by the offset, so that src.data() + src_offset still points at pixel
    // (0, 0), now 2 bytes further on.
    src.insert(src.begin(), static_cast<size_t>(c.src_offset), 0);
    // The 2 extra pixels leave room for a destination that starts one pixel in.
    std::vector<uint16_t> dst(static_cast<size_t>(dst_pitch) * c.dh + 2, 0xBEEF);
    uint16_t* d = dst.data() + c.dst_offset;
    // The routine takes its strides in bytes, while the test counts in pixels of 2 bytes.
    DoublePixels565(d, c.dw, dst_pitch * 2, c.dh, src.data() + c.src_offset, c.sw, c.sh,
                    src_stride * 2);
    // For the 7x7 destination this gives 3 columns and 3 rows, so 6x6 pixels are filled and the
    // seventh column and row stay untouched.
    const int32_t cols = std::min(c.dw / 2, c.sw), rows = std::min(c.dh / 2, c.sh);
    for (int32_t y = 0; y < c.dh; ++y) {
      // Runs over the slack at the end of each row as well, so a write past the destination width
      // is caught.
      for (int32_t x = 0; x < dst_pitch; ++x) {
        const bool filled = x < 2 * cols && y < 2 * rows;
        ASSERT_EQ(d[y * dst_pitch + x], filled ? Mark(x / 2, y / 2) : 0xBEEF)
            << c.name << " at " << x << "," << y;
      }
    }
  }
}

// Width and height are those of the back buffer, 4 and 3, and the pitches are in bytes: 4 * 2 = 8
// and 3 * 2 = 6. Upright column k lands in back-buffer row 3 - 1 - k, so column 2, holding 3, 6,
// 9, 12, becomes row 0. Both sides are below 8, so the per-pixel loop does all the work.
TEST(RotateFrame, UprightRightColumnBecomesTheTopRow) {
  // Upright: 4 rows of 3 pixels; the back buffer: 3 rows of 4.
  const uint16_t upright[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  uint16_t back[3][4] = {};
  RotateFrame565(&back[0][0], 8, 4, 3, &upright[0][0], 6);
  const uint16_t want[3][4] = {{3, 6, 9, 12}, {2, 5, 8, 11}, {1, 4, 7, 10}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(back[i][j], want[i][j]) << i << "," << j;
  }
}

}  // namespace
}  // namespace qel
