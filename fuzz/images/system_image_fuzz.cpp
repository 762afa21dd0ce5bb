// The shell's picture loader over any bytes (told PNG, GIF, BMP or JPEG by their
// first bytes), and a decoded picture through the game's system-image source
// and the resampler.
#include <cstdint>
#include <vector>

#include "gfx/image_source.h"
#include "platform/shell/image_loader.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  shell::DecodedImage image;
  // Pictures are capped far lower than the device's limit: a large one only
  // slows the run, through the same paths as a small one.
  if (!shell::DecodeImage(bytes.data(), bytes.size(), &image, uint64_t{1} << 20)) {
    if (image.width != 0 || !image.pixels.empty()) __builtin_trap();
    return 0;
  }
  if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 3) __builtin_trap();
  RefPtr<HBitmapImageSource> source = MakeSystemImageSource(image);
  if (!source) return 0;
  const Size native = source->NativeSize();
  if (!LoadScaledPicture(source.get(), native, {24, 18}, (native.width & 1) != 0)) __builtin_trap();
  return 0;
}
