// A 2000x1500 photograph (quality 85) brought to a 480x800 screen:
// - LoadJpegLetterboxed, as a pack picture is loaded, beside libjpeg decoding
//   the whole file at the same denominator (1) into one row buffer, and
//   beside libjpeg decoding only the rows the letterbox reads;
// - LoadScaledPicture of the custom-picture source, turned, beside libjpeg at
//   that load's denominator (2).
// Each reports the file's bytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "gfx/image_source.h"
#include "testing/image_fixtures.h"

namespace qel {
namespace {

constexpr int32_t kWidth = 2000;
constexpr int32_t kHeight = 1500;
constexpr Size kScreen{480, 800};

// Smooth light and colour with some texture and grain, like a photograph.
testing::Rgb Photo(int32_t x, int32_t y) {
  const double u = x / double(kWidth), v = y / double(kHeight);
  const double texture = 18 * std::sin(x * 0.07 + std::sin(y * 0.05) * 3) * std::cos(y * 0.031);
  const uint32_t grain = (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 27;
  auto clamp = [](double c) { return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
  return {clamp(60 + 150 * u + texture + grain), clamp(90 + 100 * v * (1 - u) + texture),
          clamp(170 - 120 * v + grain - texture)};
}

const std::vector<uint8_t>& PhotoFile() {
  static const std::vector<uint8_t> file = [] {
    testing::JpegOptions options;
    options.quality = 85;
    return testing::EncodeJpeg(kWidth, kHeight, Photo, options);
  }();
  return file;
}

RefPtr<testing::MemoryFileSystem> Files() {
  auto fs = MakeRef<testing::MemoryFileSystem>();
  fs->Add(u"photo.jpg", PhotoFile());
  return fs;
}

// libjpeg alone: `rows` rows (0: all) at the denominator into one row buffer.
void LibjpegDecode(uint32_t denominator, uint32_t rows) {
  const std::vector<uint8_t>& file = PhotoFile();
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.scale_denom = denominator;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> row(info.output_width * 3);
  JSAMPROW p[1] = {row.data()};
  const uint32_t last = rows ? rows : info.output_height;
  while (info.output_scanline < last) jpeg_read_scanlines(&info, p, 1);
  benchmark::DoNotOptimize(row.data());
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
}

void BM_LoadJpegLetterboxed(benchmark::State& state) {
  auto fs = Files();
  RefPtr<Bitmap> scratch = NewBitmap(kScreen, PixelFormat::kRgb565);
  for (auto _ : state) {
    RefPtr<Bitmap> b = LoadJpegLetterboxed(fs.get(), u"photo.jpg", kScreen, 0x808080, scratch);
    if (!b) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(b->Pixels());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PhotoFile().size()));
}
BENCHMARK(BM_LoadJpegLetterboxed)->Unit(benchmark::kMillisecond);

void BM_LibjpegDecodeAtOne(benchmark::State& state) {
  for (auto _ : state) LibjpegDecode(1, 0);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PhotoFile().size()));
}
BENCHMARK(BM_LibjpegDecodeAtOne)->Unit(benchmark::kMillisecond);

// The letterbox of 2000x1500 into 480x800 drops 350 rows and reads 800.
void BM_LibjpegDecodeLetterboxRows(benchmark::State& state) {
  for (auto _ : state) LibjpegDecode(1, 350 + 800);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PhotoFile().size()));
}
BENCHMARK(BM_LibjpegDecodeLetterboxRows)->Unit(benchmark::kMillisecond);

void BM_LoadScaledPictureTurned(benchmark::State& state) {
  auto fs = Files();
  RefPtr<Bitmap> scratch = NewBitmap(kScreen, PixelFormat::kRgb565);
  for (auto _ : state) {
    RefPtr<ImageSource> source = LoadCustomPicture(fs.get(), u"photo.jpg");
    RefPtr<Bitmap> b = source ? LoadScaledPicture(source.get(), source->NativeSize(), kScreen,
                                                  /*rotate=*/true, scratch)
                              : nullptr;
    if (!b) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(b->Pixels());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PhotoFile().size()));
}
BENCHMARK(BM_LoadScaledPictureTurned)->Unit(benchmark::kMillisecond);

void BM_LibjpegDecodeAtTwo(benchmark::State& state) {
  for (auto _ : state) LibjpegDecode(2, 0);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(PhotoFile().size()));
}
BENCHMARK(BM_LibjpegDecodeAtTwo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel
