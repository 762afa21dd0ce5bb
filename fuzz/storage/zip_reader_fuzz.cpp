// The archive reader over any bytes: indexing, lookups of a name taken from
// the input, and every entry read both in pieces and through Map.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/pack_archive.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly sized copy: a read one byte past the archive trips the sanitizer.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  std::copy(data, data + size, bytes.get());
  auto archive = MakeRef<PackArchive>();
  archive->LoadBlock(bytes.get(), size);

  // A lookup of the input's first bytes, as a name with separators and dots.
  std::u16string probe;
  for (size_t i = 0; i < size && i < 200; ++i) probe.push_back(data[i]);
  archive->Find(probe);

  const uint32_t piece = size ? 1 + data[size - 1] * 67u : 1;
  std::vector<uint8_t> buffer(piece);
  std::u16string normal;
  for (std::u16string_view name : archive->names()) {
    PackEntryStream stream;
    // Names are normalised only when looked up, so a stored "a//b" is not
    // found; every name that is already normal is.
    bool is_normal = NormalisePackName(name, normal) && normal == name;
    if (!stream.Open(archive, name)) {
      if (is_normal) __builtin_trap();
      continue;
    }
    uint64_t total = 0;
    while (uint32_t got = stream.Read(buffer.data(), piece)) {
      total += got;
      if (total > stream.Size()) __builtin_trap();
    }
    if (stream.Tell() != total) __builtin_trap();
    PackEntryStream mapped;
    mapped.Open(archive, name);
    if (const uint8_t* map = mapped.Map()) {
      volatile uint8_t sink = map[0] ^ map[mapped.Size() - 1];
      (void)sink;
    }
  }
  return 0;
}
