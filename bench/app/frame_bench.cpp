// The two per-frame pixel passes of presentation beside a memcpy of the
// bytes they write: DoublePixels565 of a 240 x 400 half-size frame into the
// 480 x 800 back buffer, and the quarter turn of an upright 480 x 640 frame
// into a 640 x 480 back buffer. bytes_per_second of each is the destination
// frame's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/puzzle_app.h"

namespace qel {
namespace {

std::vector<uint16_t> Frame(int32_t w, int32_t h) {
  std::vector<uint16_t> frame(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  return frame;
}

void Report(benchmark::State& state, int64_t bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
}

constexpr int64_t kDoubledBytes = int64_t{480} * 800 * 2;
constexpr int64_t kTurnedBytes = int64_t{640} * 480 * 2;

void BM_MemcpyDoubled(benchmark::State& state) {
  std::vector<uint16_t> src = Frame(480, 800), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kDoubledBytes);
    benchmark::ClobberMemory();
  }
  Report(state, kDoubledBytes);
}
BENCHMARK(BM_MemcpyDoubled);

void BM_DoublePixels565(benchmark::State& state) {
  std::vector<uint16_t> src = Frame(240, 400), dst(480 * 800);
  for (auto _ : state) {
    DoublePixels565(dst.data(), 480, 960, 800, src.data(), 240, 400, 480);
    benchmark::ClobberMemory();
  }
  Report(state, kDoubledBytes);
}
BENCHMARK(BM_DoublePixels565);

void BM_MemcpyTurned(benchmark::State& state) {
  std::vector<uint16_t> src = Frame(640, 480), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kTurnedBytes);
    benchmark::ClobberMemory();
  }
  Report(state, kTurnedBytes);
}
BENCHMARK(BM_MemcpyTurned);

void BM_RotateFrame565(benchmark::State& state) {
  // Upright: 640 rows of 480 pixels; the back buffer 640 x 480.
  std::vector<uint16_t> upright = Frame(480, 640), back(640 * 480);
  for (auto _ : state) {
    RotateFrame565(back.data(), 1280, 640, 480, upright.data(), 960);
    benchmark::ClobberMemory();
  }
  Report(state, kTurnedBytes);
}
BENCHMARK(BM_RotateFrame565);

}  // namespace
}  // namespace qel
