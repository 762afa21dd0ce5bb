// The game's own BMP reader over any bytes, in both pixel formats.
#include <cstdint>
#include <vector>

#include "gfx/image_decode.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so reading one byte beyond it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  for (uint32_t mode : {kLoad8Bit, kLoadRgb565, 0u}) {
    RefPtr<Bitmap> b = DecodeBmp(bytes.data(), bytes.size(), mode);
    if (!b || !b->Pixels()) continue;
    // Every row of the result is readable.
    volatile uint8_t sink = 0;
    for (int32_t y = 0; y < b->Height(); ++y) sink = sink + b->Row(y)[b->Stride() - 1];
  }
  return 0;
}
