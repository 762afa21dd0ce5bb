// The board on a 480x800 screen, for the largest masks the resources ship
// (480x480 in 10 x 10 pieces, the largest picture; 480x360 in 12 x 9, the
// most pieces). On that screen the pictures are twice the mask size (zoom
// mode); the half-size rendering of the wide layouts draws them at the mask
// size (zoom 0).
//   BM_FullRedraw: every piece loose and scattered, the whole screen drawn.
//   BM_DragFrame: one group moved, the union of its old and new rectangle
//     drawn, as the game screen invalidates it.
//   BM_JoiningDrop: the last piece dropped onto the rest of the picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/board.h"
#include "gfx/bitmap.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"
#include "pieces/cutter.h"
#include "pieces/light_table.h"
#include "storage/test_streams.h"

namespace qel {
namespace {

constexpr int32_t kScreenW = 480;
constexpr int32_t kScreenH = 800;

struct MaskSet {
  int32_t width, height, columns, rows;
};
constexpr MaskSet kMasks[] = {{480, 480, 10, 10}, {480, 360, 12, 9}};

const std::vector<uint8_t>& Cut(int which) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& file = files[which];
  if (file.empty()) {
    const MaskSet& m = kMasks[which];
    pieces::CutOptions o;
    o.width = m.width;
    o.height = m.height;
    o.columns = m.columns;
    o.rows = m.rows;
    o.seed = 9;
    std::string error;
    file = pieces::CutMaskFile(o, &error);
  }
  return file;
}

LightMap& GameLightMap() {
  static RefPtr<LightMap> map = [] {
    RefPtr<LightMap> m = MakeRef<LightMap>();
    m->Load(MakeRef<testing::MemoryStream>(pieces::BuildLightMapFile()));
    return m;
  }();
  return *map;
}

RefPtr<Bitmap> Photo(int32_t w, int32_t h) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, PixelFormat::kRgb565);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b->Row565(y)[x] = static_cast<uint16_t>((x * 2654435761u) ^ (y * 40503u));
  return b;
}

bool StartBoard(Board& board, int which, uint32_t zoom) {
  const MaskSet& m = kMasks[which];
  return board.Start(Photo(m.width << zoom, m.height << zoom),
                     MakeRef<testing::MemoryStream>(Cut(which)));
}

std::string Label(uint32_t zoom, const Board& board) {
  return std::to_string(board.width) + "x" + std::to_string(board.height) + " picture, " +
         std::to_string(board.pieces.size()) + " pieces" + (zoom ? "" : " (half-size)");
}

struct Screen {
  RefPtr<Bitmap> target = MakeRef<Bitmap>(kScreenW, kScreenH, PixelFormat::kRgb565);
  RefPtr<Surface> surface = target->CreateSurface();
};

// A board of the benchmark's mask set (argument 0) and mode (argument 1),
// its pieces scattered as at the start of a game.
struct ScatteredBoard {
  explicit ScatteredBoard(benchmark::State& state)
      : zoom(static_cast<uint32_t>(state.range(1))), board(&GameLightMap()) {
    started = StartBoard(board, static_cast<int>(state.range(0)), zoom);
    BoardRandom random(1);
    board.Scatter(random);
    state.SetLabel(Label(zoom, board));
  }
  uint32_t zoom;
  Board board;
  bool started;
};

void BM_FullRedraw(benchmark::State& state) {
  ScatteredBoard b(state);
  if (!b.started) return state.SkipWithError("the board does not start");
  Screen screen;
  for (auto _ : state) {
    b.board.Draw(*screen.surface, {0, 0}, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullRedraw)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

void BM_DragFrame(benchmark::State& state) {
  ScatteredBoard b(state);
  if (!b.started) return state.SkipWithError("the board does not start");
  Board& board = b.board;
  Screen screen;
  // The piece in the middle of the drawing order, lifted to the top and
  // dragged to and fro across the screen by 6 pixels a frame.
  const int32_t dragged = static_cast<int32_t>(board.IndexOf(board.looseGroups[board.pieces.size() / 2]));
  board.BringToFront(dragged);
  Piece& p = board.pieces[static_cast<size_t>(dragged)];
  board.MoveGroup(dragged, 100, 200);
  int32_t step = 6;
  for (auto _ : state) {
    const Size size = board.GroupSize(p);
    const Rect before = Rect::FromSize(p.x, p.y, size.width, size.height);
    if (p.x + step < 0 || p.x + size.width + step > kScreenW) step = -step;
    board.MoveGroup(dragged, p.x + step, p.y);
    const Rect after = Rect::FromSize(p.x, p.y, size.width, size.height);
    screen.surface->SetClip(before.Union(after));
    board.Draw(*screen.surface, {0, 0}, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DragFrame)->Args({0, 1})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMicrosecond);

// The whole picture but one piece from its middle, as one loose group, and
// that piece dropped at its place: a join over every row of the picture.
void BM_JoiningDrop(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const uint32_t zoom = static_cast<uint32_t>(state.range(1));
  const MaskSet& m = kMasks[which];
  const uint32_t last = static_cast<uint32_t>((m.rows / 2) * m.columns + m.columns / 2);
  // The record of that board, made once: its group is rebuilt in each set-up.
  std::vector<uint8_t> saved;
  {
    Board board(&GameLightMap());
    if (!StartBoard(board, which, zoom)) return state.SkipWithError("the board does not start");
    const int32_t s = 1 << zoom;
    for (uint32_t i = 0; i < board.pieces.size(); ++i) {
      Piece& p = board.pieces[i];
      p.x = p.home.left * s + 20;
      p.y = p.home.top * s + 20 + (i == last ? 500 : 0);
    }
    for (uint32_t i = 0; i < board.pieces.size(); ++i) {
      int32_t index = static_cast<int32_t>(i);
      while (board.JoinDropped(index)) {
      }
    }
    if (board.looseGroups.size() != 2) return state.SkipWithError("the picture did not join");
    board.SaveState(saved);
  }
  const std::string label = std::to_string(m.width << zoom) + "x" +
                            std::to_string(m.height << zoom) + " picture, " +
                            std::to_string(m.columns * m.rows) + " pieces";
  int64_t joins = 0;
  std::unique_ptr<Board> board;
  for (auto _ : state) {
    state.PauseTiming();
    board = std::make_unique<Board>(&GameLightMap());
    StartBoard(*board, which, zoom);
    uint32_t cursor = 0;
    if (!board->LoadState(saved, cursor)) return state.SkipWithError("the record does not load");
    board->pieces[last].y -= 500;
    state.ResumeTiming();
    int32_t index = static_cast<int32_t>(last);
    while (board->JoinDropped(index)) ++joins;
    benchmark::DoNotOptimize(board->pieces.data());
  }
  if (joins != static_cast<int64_t>(state.iterations()))
    state.SkipWithError("the drop did not join exactly once");
  state.SetLabel(label);
}
BENCHMARK(BM_JoiningDrop)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel
