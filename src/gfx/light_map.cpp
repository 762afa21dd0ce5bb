#include "gfx/light_map.h"

#include <cstring>
#include <memory>

#include "base/endian.h"
#include "storage/stream.h"

namespace qel {

LightMap::LightMap() { std::memset(bytes_, 0, sizeof(bytes_)); }

LightMap::~LightMap() = default;

bool LightMap::Load(RefPtr<Stream> stream) {
  if (!stream) return false;
  // Read aside first, so that a short or foreign file cannot leave half a
  // table behind in a light map that is already in use.
  auto file = std::make_unique<uint8_t[]>(kLightMapFileSize);
  size_t got = 0;
  while (got < kLightMapFileSize) {
    const uint32_t n =
        stream->Read(file.get() + got, static_cast<uint32_t>(kLightMapFileSize - got));
    if (n == 0) break;
    got += n;
  }
  if (got != kLightMapFileSize || LoadLE32(file.get()) != kLightMapVersion) return false;
  std::memcpy(bytes_, file.get(), kLightMapFileSize);
  return true;
}

}  // namespace qel
