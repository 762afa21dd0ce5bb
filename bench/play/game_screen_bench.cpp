// Frame time of the game screen on the largest cut the resources ship (12 x 9
// pieces on a 480x360 mask; the picture twice that on 480-wide screens): one
// frame of a drag (the pen moves, then the dirty area is drawn) and a full
// redraw of the screen.
#include <benchmark/benchmark.h>

#include <string>

#include "game/board_test_support.h"
#include "game/game_screen.h"
#include "game/game_state.h"
#include "gfx/surface.h"
#include "storage/test_streams.h"
#include "testing/fake_clock.h"
#include "testing/fake_controller.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"

namespace qel {
namespace {

struct Scene {
  explicit Scene(Size screen) : host(screen) {
    controller.lightMap = testing::LightMapOf(pieces::BuildLightMapFile());
    const std::string text = "type\tkey\t" + std::to_string(screen.width) + "x" +
                             std::to_string(screen.height) +
                             "\r\nint\tgp_auto_merge\t10\r\nint\tgp_border\t20\r\nint\twide_screen\t0\r\n";
    std::u16string error;
    controller.layout.Load(MakeRef<testing::MemoryStream>(text).get(), screen, error);
    controller.game_state = &state;
    controller.resource_file_system = MakeRef<testing::MemoryFileSystem>();
    const int32_t zoom = screen.width >= 480 ? 1 : 0;
    game = MakeRef<GameScreen>(&host, &controller, 0x102030);
    ok = game->Init(testing::Photo(480 << zoom, 360 << zoom), testing::Photo(240, 180),
                    MakeRef<testing::MemoryStream>(testing::CutPuzzle(480, 360, 12, 9)));
    if (!ok) return;
    BoardRandom random(5);
    game->board.Scatter(random);
    host.SetScreen(game);
    game->Activate(true);
    host.RunTimers(clock, 300);
    frame = MakeRef<BitmapSurface>(NewBitmap(screen, PixelFormat::kRgb565));
  }

  // Draws what was invalidated since the last frame, as the application does.
  void DrawDirty() {
    Rect dirty = Rect::EmptyDirty();
    for (const Rect& r : host.invalidated) dirty = dirty.Union(r);
    if (host.invalidate_all_count != seen_all) dirty = Rect{0, 0, frame->Size().width, frame->Size().height};
    seen_all = host.invalidate_all_count;
    host.invalidated.clear();
    if (dirty.IsEmpty()) return;
    frame->SetClip(dirty);
    game->Draw(*frame);
    frame->ResetClip();
  }

  testing::FakeClock clock{0x10000};
  testing::FakeHost host;
  testing::FakeController controller;
  GameState state;
  RefPtr<GameScreen> game;
  RefPtr<Surface> frame;
  int32_t seen_all = 0;
  bool ok = false;
};

Size ScreenOf(const benchmark::State& state) {
  return state.range(0) == 480 ? Size{480, 800} : Size{240, 320};
}

void BM_GameScreenDragFrame(benchmark::State& state) {
  Scene scene(ScreenOf(state));
  if (!scene.ok) {
    state.SkipWithError("the game did not start");
    return;
  }
  // Grab a loose group near the middle of the screen (a press on the bare
  // table would pan it, which redraws everything and is another figure).
  const Size size = ScreenOf(state);
  Point pen{size.width / 2, size.height / 2};
  bool grabbed = false;
  for (int32_t i = 0; i < 400 && !grabbed; ++i) {
    pen = Point{size.width / 4 + (i % 20) * size.width / 40,
                size.height / 4 + (i / 20) * size.height / 40};
    scene.game->OnPenDown(pen.x, pen.y);
    grabbed = scene.game->draggedGroup >= 0;
    if (!grabbed) {
      scene.game->OnPenUp(pen.x, pen.y);
      scene.clock.Advance(1000);  // never a double tap
    }
  }
  if (!grabbed) {
    state.SkipWithError("no loose group near the middle");
    return;
  }
  scene.DrawDirty();
  int32_t step = 3;
  int32_t moved = 0;
  for (auto _ : state) {
    // Back and forth, away from the auto-scroll edges.
    if (++moved % 20 == 0) step = -step;
    pen.x += step;
    scene.game->OnPenMove(pen.x, pen.y);
    scene.DrawDirty();
    scene.clock.Advance(16);
  }
  scene.game->OnPenUp(pen.x, pen.y);
}
BENCHMARK(BM_GameScreenDragFrame)->Arg(240)->Arg(480)->Unit(benchmark::kMicrosecond);

void BM_GameScreenFullRedraw(benchmark::State& state) {
  Scene scene(ScreenOf(state));
  if (!scene.ok) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) {
    scene.game->Draw(*scene.frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GameScreenFullRedraw)->Arg(240)->Arg(480)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel
