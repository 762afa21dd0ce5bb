// The completion effect on a 480x800 screen.
//   BM_ZoomFrame: one frame of the zoom at half way, from a 960x960 board
//     picture (the stretch dominates).
//   BM_MeltStep: one melt step over a 480x800 picture (about 30 make a melt).
//   BM_DissolveStep: one erosion step of the final image from a pattern of
//     1-pixel cell outlines 24 pixels apart (about 12 steps make a dissolve).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game/completion_transition.h"
#include "gfx/bitmap.h"
#include "gfx/surface.h"
#include "testing/fake_host.h"

namespace qel {
namespace {

constexpr Size kScreen{480, 800};

RefPtr<Bitmap> Picture(Size size) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(size, PixelFormat::kRgb565);
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      b->Row565(y)[x] = static_cast<uint16_t>(((x * 5) ^ (y * 3)) & 0x7BEE);
    }
  }
  return b;
}

RefPtr<Bitmap> Outlines(int32_t cell) {
  RefPtr<Bitmap> b = MakeRef<Bitmap>(Size{cell, cell}, PixelFormat::kRgb565);
  for (int32_t y = 0; y < cell; ++y) {
    for (int32_t x = 0; x < cell; ++x) b->Row565(y)[x] = x == 0 || y == 0 ? 0x0000 : 0xFFFF;
  }
  return b;
}

void BM_ZoomFrame(benchmark::State& state) {
  testing::FakeHost host(kScreen);
  auto t = MakeRef<CompletionTransition>(nullptr, &host, Picture({960, 960}), Picture({480, 480}),
                                         nullptr, Point{-200, -100}, kScreen);
  for (int i = 0; i < 18; ++i) t->Step(70);  // progress about half way
  RefPtr<Bitmap> frame = MakeRef<Bitmap>(kScreen, PixelFormat::kRgb565);
  RefPtr<Surface> surface = frame->CreateSurface();
  for (auto _ : state) {
    t->Draw(*surface, nullptr);
    benchmark::DoNotOptimize(frame->Pixels());
  }
}
BENCHMARK(BM_ZoomFrame)->Unit(benchmark::kMicrosecond);

void BM_MeltStep(benchmark::State& state) {
  testing::FakeHost host(kScreen);
  std::srand(1);
  auto t = MakeRef<CompletionTransition>(nullptr, &host, Picture(kScreen), Picture(kScreen),
                                         nullptr, Point{0, 0}, kScreen);
  while (t->phase == CompletionTransition::kPhaseZoom) t->Step(70);
  const std::vector<int32_t> start = t->columns;
  int64_t steps = 0;
  for (auto _ : state) {
    if (t->MeltStep()) {
      state.PauseTiming();
      t->columns = start;
      state.ResumeTiming();
    }
    ++steps;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_MeltStep)->Unit(benchmark::kMicrosecond);

void BM_DissolveStep(benchmark::State& state) {
  const RefPtr<Bitmap> source = Picture(kScreen);
  const RefPtr<Bitmap> cells = Outlines(24);
  RefPtr<Bitmap> image;
  RefPtr<DissolveMask> mask;
  int64_t steps = 0;
  for (auto _ : state) {
    if (!mask) {
      state.PauseTiming();
      image = MakeRef<Bitmap>(*source);
      mask = MakeRef<DissolveMask>(image, Point{0, 0}, cells.get(), 70);
      state.ResumeTiming();
    }
    if (!mask->Step(70)) mask = nullptr;
    ++steps;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_DissolveStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel
