// Board::Start (masks read and checked, relief baked into the picture) for
// the largest cut the resources ship, at the mask size and in zoom mode; and
// a full 480x800 frame of pieces drawn through the piece-drawing operations,
// beside a memcpy of the frame's bytes (bytes_per_second compares them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/board.h"
#include "gfx/bitmap.h"
#include "gfx/light_map.h"
#include "gfx/piece_mask.h"
#include "gfx/surface.h"
#include "pieces/cutter.h"
#include "pieces/light_table.h"
#include "storage/stream.h"

namespace qel {
namespace {

constexpr int32_t kFrameW = 480;
constexpr int32_t kFrameH = 800;
constexpr int64_t kFrameBytes = int64_t{kFrameW} * kFrameH * 2;

// Reads bytes it does not own, so that a fresh stream costs nothing.
class ViewStream : public Stream {
 public:
  explicit ViewStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t Read(void* buffer, uint32_t count) override {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, bytes_.size() - pos_));
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  uint32_t Write(const void*, uint32_t) override { return 0; }
  uint32_t Size() override { return static_cast<uint32_t>(bytes_.size()); }
  bool Seek(int32_t, uint32_t) override { return false; }
  uint32_t Tell() override { return static_cast<uint32_t>(pos_); }
  const uint8_t* Map() override { return bytes_.data(); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

std::vector<uint8_t> Cut(int32_t w, int32_t h, int32_t columns, int32_t rows) {
  pieces::CutOptions o;
  o.width = w;
  o.height = h;
  o.columns = columns;
  o.rows = rows;
  o.seed = 9;
  std::string error;
  return pieces::CutMaskFile(o, &error);
}

LightMap& GameLightMap() {
  static RefPtr<LightMap> map = [] {
    RefPtr<LightMap> m = MakeRef<LightMap>();
    std::vector<uint8_t> file = pieces::BuildLightMapFile();
    m->Load(MakeRef<ViewStream>(file));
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

// The largest mask of the resources: 480x360 in 12x9 pieces; in zoom mode
// (the large screens) its picture is 960x720.
void BM_BoardStart(benchmark::State& state) {
  const int32_t zoom = static_cast<int32_t>(state.range(0));
  static const std::vector<uint8_t> file = Cut(480, 360, 12, 9);
  RefPtr<Bitmap> picture = Photo(480 << zoom, 360 << zoom);
  for (auto _ : state) {
    Board board(&GameLightMap());
    if (!board.Start(picture, MakeRef<ViewStream>(file)))
      state.SkipWithError("the board does not start");
    benchmark::DoNotOptimize(board.pieces.data());
  }
  state.SetLabel(zoom ? "960x720 picture" : "480x360 picture");
}
BENCHMARK(BM_BoardStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A board whose pieces at their home positions cover the whole frame.
struct FrameOfPieces {
  explicit FrameOfPieces(int32_t zoom) : board(&GameLightMap()) {
    const std::vector<uint8_t> file = Cut(kFrameW >> zoom, kFrameH >> zoom, 8, 13);
    board.Start(Photo(kFrameW, kFrameH), MakeRef<ViewStream>(file));
  }
  Board board;
  RefPtr<Bitmap> target = MakeRef<Bitmap>(kFrameW, kFrameH, PixelFormat::kRgb565);
  RefPtr<Surface> surface = target->CreateSurface();
};

void Report(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kFrameBytes); }

// What a frame's masks hold: the number of codes walked (each a branch on
// its kind and length), and the share of the drawn pixels that are edge
// pixels (blended one by one through the light map) rather than opaque runs
// (copied). Both keep the drawing from running at the speed of a copy.
struct MaskCounts {
  int64_t codes = 0;
  double edgeShare = 0;
};

MaskCounts CountCodes(const Board& board) {
  int64_t edge = 0;
  int64_t opaque = 0;
  int64_t codes = 0;
  for (const Piece& p : board.pieces) {
    const PieceMask& m = p.mask;
    for (uint32_t r = 0; r < m.rowCount; ++r) {
      const uint8_t* c = m.codes + m.rows[r].offset;
      const uint8_t* end = m.codes + m.codeSize;
      int64_t left = m.rows[r].count;
      while (left > 0 && c < end) {
        ++codes;
        if (*c >= kMaskEdgeCode) {
          ++edge;
          --left;
          c += 2;
        } else if (*c == 0) {
          left -= c[1];
          c += 2;
        } else {
          opaque += *c;
          left -= *c;
          c += 1;
        }
      }
    }
  }
  return MaskCounts{codes, edge + opaque ? double(edge) / double(edge + opaque) : 0.0};
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kFrameBytes, 1), to(kFrameBytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_Memcpy);

void BM_DrawPiece(benchmark::State& state) {
  FrameOfPieces f(0);
  for (auto _ : state) {
    for (const Piece& p : f.board.pieces)
      f.surface->DrawPiece(*f.board.picture, p.mask, GameLightMap(), {p.home.left, p.home.top},
                           p.home);
    benchmark::ClobberMemory();
  }
  Report(state);
  state.SetLabel(std::to_string(f.board.pieces.size()) + " pieces");
  const MaskCounts counts = CountCodes(f.board);
  state.counters["edge_share"] = counts.edgeShare;
  state.counters["codes"] = double(counts.codes);
}
BENCHMARK(BM_DrawPiece);

void BM_DrawPieceLit(benchmark::State& state) {
  FrameOfPieces f(0);
  for (auto _ : state) {
    for (const Piece& p : f.board.pieces)
      f.surface->DrawPieceLit(*f.board.picture, p.mask, GameLightMap(), {p.home.left, p.home.top},
                              p.home, 76);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_DrawPieceLit);

void BM_DrawPieceZoomed(benchmark::State& state) {
  FrameOfPieces f(1);
  for (auto _ : state) {
    for (const Piece& p : f.board.pieces)
      f.surface->DrawPieceZoomed(*f.board.picture, p.mask, GameLightMap(),
                                 {2 * p.home.left, 2 * p.home.top}, p.home);
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_DrawPieceZoomed);

}  // namespace
}  // namespace qel
