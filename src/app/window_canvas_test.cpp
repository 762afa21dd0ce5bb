/*
 * Checks that the canvas copies its surface to the window, row for row and only inside the asked
 * rectangle, and that the application picks this way of presenting by device. The first tests
 * drive a WindowCanvas on a bare kit window, the table test and the InitDisplay test build a
 * PuzzleApp on a pretended device, and the others run the whole application through AppRun. In
 * those runs the on_start hook sets the screen, and the callback given to Run inspects the live
 * application. The hooks capture locals by reference, so those locals must outlive Run.
 */
#include "app/window_canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/app_test_support.h"
#include "platform/kit/window.h"

namespace qel {
namespace {

using testing::AppRun;
using testing::RecordingScreen;
using testing::ScopedDevice;

// Gives each pixel a value that tells its place: (3, 2) becomes 100 * 2 + 3 + 1 = 204. The + 1
// keeps (0, 0) apart from a pixel that was never written, and values stay distinct up to a width
// of 100.
constexpr uint16_t Mark(int32_t x, int32_t y) { return static_cast<uint16_t>(100 * y + x + 1); }

void DrawMarks(MemorySurface& surface) {
  for (int32_t y = 0; y < surface.Height(); ++y) {
    for (int32_t x = 0; x < surface.Width(); ++x) surface.Row565(y)[x] = Mark(x, y);
  }
}

TEST(WindowCanvas, PresentShowsTheSurfaceUpright) {
  kit::Window window(Size{5, 4});
  WindowCanvas canvas(&window, 5, 4);
  RefPtr<MemorySurface> surface = canvas.GetSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Width(), 5);
  EXPECT_EQ(surface->Height(), 4);
  EXPECT_EQ(surface->ClipRect(), (Rect{0, 0, 5, 4}));

  DrawMarks(*surface);
  canvas.Present(Rect{0, 0, 5, 4});
  // Capture is read top row first. A copy turned upside down would put Mark(0, 3) = 301 at index
  // 0, where 1 is expected.
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(window.Capture()[y * 5 + x], Mark(x, y));
  }

  // A part, after the whole scene was drawn anew: only that part changes.
  for (int32_t y = 0; y < 4; ++y) {
    // 7 is none of the marks of a 5 x 4 surface (1 to 5, 101 to 105 and so on), so each window
    // pixel tells which of the two Present calls wrote it.
    for (int32_t x = 0; x < 5; ++x) surface->Row565(y)[x] = 7;
  }
  canvas.Present(Rect{1, 1, 3, 2});
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      // Right and bottom are exclusive, so Rect{1, 1, 3, 2} covers just (1, 1) and (2, 1).
      const bool part = x >= 1 && x < 3 && y == 1;
      EXPECT_EQ(window.Capture()[y * 5 + x], part ? 7 : Mark(x, y)) << x << "," << y;
    }
  }
}

TEST(WindowCanvas, WithoutASectionThereIsNoSurface) {
  kit::Window window(Size{5, 4});
  // The zero width is what leaves the canvas without a surface. The window keeps its 5 x 4 pixels,
  // so the loop below has something to check.
  WindowCanvas canvas(&window, 0, 4);
  EXPECT_EQ(canvas.GetSurface(), nullptr);
  canvas.Present(Rect{0, 0, 5, 4});  // shows nothing, harms nothing
  for (uint16_t p : window.Capture()) EXPECT_EQ(p, 0);
}

TEST(WindowCanvas, PresentationPathFollowsTheDevice) {
  struct Case {
    const char* name;
    Size screen;
    const char16_t* oem;
    uint32_t major, minor;
    bool canvas;
  };
  // The last four rows each change one thing in the first row, which does get the canvas: OS
  // version, screen height or maker's text. The second row shows that other capitals and text
  // after the model are accepted too.
  const Case cases[] = {
      {"family 5, small, 5.2", {240, 320}, u"Asus P527", 5, 2, true},
      {"family 5, 320x320, 6.0", {320, 320}, u"ASUS P320 extra", 6, 0, true},
      {"family 5, OS 5.1", {240, 320}, u"Asus P527", 5, 1, false},
      {"family 5, 240x400", {240, 400}, u"Asus P527", 5, 2, false},
      {"another maker", {240, 320}, u"HTC Touch", 5, 2, false},
      {"no maker's text", {240, 320}, u"", 5, 2, false},
  };
  for (const Case& c : cases) {
    // usesWindowCanvas is read straight after construction, so the device must be in place before
    // the PuzzleApp is built.
    ScopedDevice device(c.screen, c.oem, c.major, c.minor);
    testing::FakeControllerFactory factory;
    PuzzleApp app(&factory);
    EXPECT_EQ(app.usesWindowCanvas, c.canvas) << c.name;
    kit::FrameworkConfig config;
    app.OnFrameworkConfig(config);
    // Only bit 0 is compared; the other flag bits are free to hold anything here.
    EXPECT_EQ(config.flags & 1u, c.canvas ? 1u : 0u) << c.name;
  }
}

// The game on a family-5 model with a 240 x 320 screen and OS 5.2, run by
// the kit: every invalidation draws the whole scene and shows it through the
// canvas at once; the kit itself presents nothing.
TEST(WindowCanvas, GamePresentsThroughTheCanvasOnFamily5Devices) {
  AppRun run(Size{240, 320}, u"Asus P527");
  // Colours are in COLORREF order, 0x00BBGGRR, so 0xFF0000 is blue and 0x0000FF is red.
  auto blue = MakeRef<RecordingScreen>(0xFF0000);
  run.factory.on_start = [&](testing::FakeController&, AppHost& host) {
    // Before the first screen there is nothing to show.
    host.InvalidateAll();
    host.SetScreen(blue);
    host.InvalidateAll();
  };
  int32_t shows_after_start = -1;
  const int code = run.Run([&](PuzzleApp& app) {
    // A failed ASSERT leaves only this lambda. Control returns to Run, and the exit code is still
    // checked afterwards.
    ASSERT_TRUE(app.usesWindowCanvas);
    ASSERT_NE(app.canvas, nullptr);
    EXPECT_EQ(app.frameworkConfig.flags & 1u, 1u);
    // Kept as a base, so that the later check counts only what the single Invalidate adds.
    shows_after_start = run.backend.show_count;
    // The start-up's one presentation; the kit's frame steps added none.
    EXPECT_EQ(shows_after_start, 1);
    for (uint16_t p : run.backend.shown) ASSERT_EQ(p, ColorRefTo565(0xFF0000));
    // What the window shows is what window capture reads.
    RefPtr<Bitmap> captured = app.GetTextRenderer()->CaptureWindow();
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->Row565(200)[100], ColorRefTo565(0xFF0000));

    // A small invalidation redraws and shows the whole scene.
    blue->colour = 0x00FF00;
    // Drops the clips recorded during start-up, so the list compared below comes from the one
    // Invalidate alone.
    blue->clips.clear();
    app.Invalidate(Rect{10, 10, 12, 12});
    EXPECT_EQ(blue->clips, (std::vector<Rect>{{0, 0, 240, 320}}));
    // The dirty rectangle is already back at its empty value, so the drawing happened inside
    // Invalidate and was not left for a later frame.
    EXPECT_EQ(app.dirtyRect, Rect::EmptyDirty());
    EXPECT_EQ(run.backend.show_count, shows_after_start + 1);
    for (uint16_t p : run.backend.shown) ASSERT_EQ(p, ColorRefTo565(0x00FF00));
    // The dirty frame is still drawn into the back buffer by the kit's frame
    // step, but not presented.
    EXPECT_FALSE(app.frameClean);
  });
  EXPECT_EQ(code, 0);
}

TEST(WindowCanvas, OtherDevicesPresentThroughTheKit) {
  AppRun run(Size{240, 320});
  auto red = MakeRef<RecordingScreen>(0x0000FF);
  run.factory.on_start = [&](testing::FakeController&, AppHost& host) {
    host.SetScreen(red);
    host.InvalidateAll();
  };
  run.backend.CallAt(50, [&] {
    // Without this check the loop below would also pass over an empty buffer, with nothing
    // presented at all.
    ASSERT_GT(run.backend.show_count, 0);
    for (uint16_t p : run.backend.shown) ASSERT_EQ(p, ColorRefTo565(0x0000FF));
  });
  run.Run([](PuzzleApp& app) {
    EXPECT_FALSE(app.usesWindowCanvas);
    EXPECT_EQ(app.canvas, nullptr);
  });
}

TEST(WindowCanvas, InitDisplayMakesTheCanvasOnce) {
  testing::FakeClock clock;
  testing::IsolatedUser user;
  ScopedDevice device(Size{240, 320}, u"Asus P527");
  testing::FakeControllerFactory factory;
  kit::FrameworkDisplay display(240, 320);
  display.Open();
  PuzzleApp app(&factory);
  ASSERT_EQ(app.InitDisplay(display), 0);
  // Held to compare identity across the second InitDisplay. Shutdown empties app.canvas, so this
  // pointer must not be used after it.
  WindowCanvas* canvas = app.canvas.get();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->GetSurface()->Width(), 240);
  EXPECT_EQ(canvas->GetSurface()->Height(), 320);
  ASSERT_EQ(app.InitDisplay(display), 0);
  EXPECT_EQ(app.canvas.get(), canvas);
  app.Shutdown();
  EXPECT_EQ(app.canvas, nullptr);
  EXPECT_EQ(factory.last->save_count, 1);
}

TEST(WindowCanvas, ShutdownDeletesTheCanvasBeforeTheController) {
  AppRun run(Size{240, 320}, u"Asus P527");
  // Starts as true so that the test also fails if the destroy handler never runs.
  bool canvas_at_destroy = true;
  PuzzleApp* live = nullptr;
  run.factory.on_start = [&](testing::FakeController& controller, AppHost&) {
    // The handler reads live only when the controller is destroyed, which has to come after the
    // Run callback has set it; until then live is null.
    controller.on_destroy = [&] { canvas_at_destroy = live->canvas != nullptr; };
  };
  run.Run([&](PuzzleApp& app) {
    live = &app;
    EXPECT_NE(app.canvas, nullptr);
  });
  EXPECT_FALSE(canvas_at_destroy);
}

}  // namespace
}  // namespace qel
