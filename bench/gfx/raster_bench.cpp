// Frame-sized raster operations beside a plain memcpy of the same bytes: the
// bytes_per_second of each shows how close it comes to the memory bandwidth.
// The benchmarks report the destination frame's bytes, except the ones that
// measure a shrink against the reading of its source, which report the
// source's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/surface.h"

namespace qel {
namespace {

constexpr int32_t kW = 480;
constexpr int32_t kH = 800;
constexpr int64_t kFrameBytes = int64_t{kW} * kH * 2;

uint16_t Scatter(int32_t x, int32_t y) {
  uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<uint16_t>(v ^ (v >> 15));
}

RefPtr<Bitmap> Picture(int32_t w, int32_t h) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, PixelFormat::kRgb565);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row565(y)[x] = Scatter(x, y);
  return b;
}

// A text-like mask: mostly clear or solid, with soft edges in between.
RefPtr<Bitmap> Mask(int32_t w, int32_t h) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(w, h, PixelFormat::k8Bit);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = static_cast<uint8_t>(Scatter(y, x));
      b->Row(y)[x] = v < 96 ? 0 : v > 160 ? 255 : v;
    }
  return b;
}

struct Frame {
  RefPtr<Bitmap> target = Picture(kW, kH);
  RefPtr<Surface> surface = target->CreateSurface();
};

void Report(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * kFrameBytes); }

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kFrameBytes, 1), to(kFrameBytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_Memcpy);

void BM_Blit(benchmark::State& state) {
  Frame f;
  const RefPtr<Bitmap> src = Picture(kW, kH);
  for (auto _ : state) {
    f.surface->Blit(*src, {0, 0}, {0, 0, kW, kH});
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_Blit);

void BM_BlitMasked(benchmark::State& state) {
  Frame f;
  const RefPtr<Bitmap> src = Picture(kW, kH);
  const RefPtr<Bitmap> mask = Mask(kW, kH);
  for (auto _ : state) {
    f.surface->BlitMasked(*src, *mask, {0, 0}, {0, 0, kW, kH});
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_BlitMasked);

void BM_BlitAlpha(benchmark::State& state) {
  Frame f;
  const RefPtr<Bitmap> src = Picture(kW, kH);
  for (auto _ : state) {
    f.surface->BlitAlpha(*src, 130, {0, 0}, {0, 0, kW, kH});
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_BlitAlpha);

// The source's size in the arguments: half the frame (a zoom), twice it (a
// shrink by two) and a large picture fitted into the frame's width.
void BM_StretchBlit(benchmark::State& state) {
  Frame f;
  const int32_t sw = static_cast<int32_t>(state.range(0));
  const int32_t sh = static_cast<int32_t>(state.range(1));
  const RefPtr<Bitmap> src = Picture(sw, sh);
  for (auto _ : state) {
    f.surface->StretchBlit(*src, {0, 0, kW, kH}, {0, 0, sw, sh});
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_StretchBlit)->Args({240, 400})->Args({960, 1600})->Args({1550, 1500});

// A large picture into a thumbnail: boxes of 14 by 16 pixels. Reports the
// source's bytes, to hold against BM_MemcpySource/1550/1500.
void BM_StretchBlitThumbnail(benchmark::State& state) {
  Frame f;
  const RefPtr<Bitmap> src = Picture(1550, 1500);
  for (auto _ : state) {
    f.surface->StretchBlit(*src, {0, 0, 112, 96}, {0, 0, 1550, 1500});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{1550} * 1500 * 2);
}
BENCHMARK(BM_StretchBlitThumbnail);

// A shrink reads every byte of its source, so a copy of the source's bytes
// (the sizes of BM_StretchBlit) is the bound to hold a shrink's time against,
// not the copy of the frame. Its bytes_per_second counts the source's bytes.
void BM_MemcpySource(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0) * state.range(1) * 2);
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpySource)->Args({240, 400})->Args({960, 1600})->Args({1550, 1500});

}  // namespace
}  // namespace qel
