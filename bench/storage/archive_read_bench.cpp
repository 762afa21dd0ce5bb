// Every entry of a 10 MiB archive of deflated entries, read through the game's
// PackFileSystem (mapped file, 16 KiB input chunks, pooled inflate states),
// beside zlib's one-shot uncompress of the very same deflate data.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/utf.h"
#include "storage/pack_file_system.h"
#include "zip/zip_writer.h"

namespace {

using namespace qel;

constexpr size_t kArchiveBytes = 10u << 20;

// Holds the test data in two forms: an archive on disk for the pack readers, and zlib streams in
// memory for the baseline. names, zlib_streams and sizes run in parallel, so index i means the
// same entry in each.
struct Fixture {
  std::filesystem::path path;
  std::vector<std::u16string> names;
  std::vector<std::vector<uint8_t>> zlib_streams;  // the same deflate data, zlib-wrapped
  std::vector<uLong> sizes;
  uint64_t total = 0;

  Fixture() {
    // Resource-like content: text-ish runs with noise, entries of 16 KiB to 1 MiB.
    std::mt19937 random(2024);
    zip::ZipWriter writer;
    size_t archive = 0;
    // The limit counts compressed bytes, so the loop ends after the first entry that reaches it
    // and the archive may exceed it by part of that entry.
    for (int i = 0; archive < kArchiveBytes; ++i) {
      std::string data;
      // Sizes cycle through seven steps: i = 0 gives 16 KiB, i = 6 gives 1 MiB, and i = 7 starts
      // again at 16 KiB.
      const size_t size = 16384u << (i % 7);
      while (data.size() < size) {
        if (random() % 2) {
          for (int k = 0; k < 24; ++k) data.push_back(static_cast<char>(random()));
        } else {
          data += "row " + std::to_string(random() % 5000) + "\tcell\tvalue\r\n";
        }
      }
      // The last append can overshoot, so the tail is cut to the exact size.
      data.resize(size);
      const std::string name = "res/" + std::to_string(i) + ".bin";
      if (!writer.Add(name, data, zip::Method::kDeflated)) std::abort();
      std::vector<uint8_t> raw =
          zip::RawDeflate({reinterpret_cast<const uint8_t*>(data.data()), data.size()});
      // 30 is the fixed part of a zip local file header; the central directory is not counted.
      archive += 30 + name.size() + raw.size();
      // zlib framing around the identical raw stream: header, data, Adler-32.
      std::vector<uint8_t> wrapped = {0x78, 0xDA};
      wrapped.insert(wrapped.end(), raw.begin(), raw.end());
      uLong adler = adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size());
      // zlib stores the checksum most significant byte first, hence the shifts 24, 16, 8, 0.
      for (int shift = 24; shift >= 0; shift -= 8) wrapped.push_back(uint8_t(adler >> shift));
      zlib_streams.push_back(std::move(wrapped));
      sizes.push_back(data.size());
      names.push_back(Utf8ToUtf16(name));
      total += data.size();
    }
    path = std::filesystem::temp_directory_path() /
           ("qel-bench-" + std::to_string(getpid()) + ".dat");
    if (!writer.WriteFile(path)) std::abort();
  }
  ~Fixture() { std::filesystem::remove(path); }
};

// Built on the first call and shared by all three benchmarks. Each calls it before its timed loop,
// so generating the data is not measured; the file is removed when the static is destroyed at
// exit.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_PackFileSystemMapEveryEntry(benchmark::State& state) {
  Fixture& f = Shared();
  auto pack = PackFileSystem::Create(Utf8ToUtf16(f.path.string()));
  if (!pack) std::abort();
  for (auto _ : state) {
    for (const auto& name : f.names) {
      RefPtr<Stream> stream;
      OpenForReading(*pack, stream, name);
      benchmark::DoNotOptimize(stream->Map());
    }
  }
  // Counts uncompressed bytes, as the other two do, so the throughput figures compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.total));
}
BENCHMARK(BM_PackFileSystemMapEveryEntry)->Unit(benchmark::kMillisecond);

void BM_PackFileSystemRead4KiBPieces(benchmark::State& state) {
  Fixture& f = Shared();
  auto pack = PackFileSystem::Create(Utf8ToUtf16(f.path.string()));
  if (!pack) std::abort();
  // One buffer serves every read, so this loop allocates no output buffer per entry, unlike the
  // zlib one.
  std::vector<uint8_t> buffer(4096);
  for (auto _ : state) {
    for (const auto& name : f.names) {
      RefPtr<Stream> stream;
      OpenForReading(*pack, stream, name);
      while (stream->Read(buffer.data(), 4096)) benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.total));
}
BENCHMARK(BM_PackFileSystemRead4KiBPieces)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressEveryEntry(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    for (size_t i = 0; i < f.zlib_streams.size(); ++i) {
      // A fresh buffer per entry, as Map makes one.
      std::unique_ptr<uint8_t[]> out(new uint8_t[f.sizes[i]]);
      // uncompress takes the capacity here and overwrites it with the length produced, so it is
      // set anew for each entry.
      uLongf size = f.sizes[i];
      if (uncompress(out.get(), &size, f.zlib_streams[i].data(), f.zlib_streams[i].size()) != Z_OK) {
        std::abort();
      }
      benchmark::DoNotOptimize(out.get());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.total));
}
BENCHMARK(BM_ZlibUncompressEveryEntry)->Unit(benchmark::kMillisecond);

}  // namespace
