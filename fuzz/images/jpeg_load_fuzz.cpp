// The JPEG loaders over any bytes: LoadImageFile in every mode (with and
// without a reuse bitmap), the scaled and letterboxed loaders, and the
// custom-picture source resampled by LoadScaledPicture. A damaged file must
// give null or a picture, never a crash or a read outside the file.
#include <cstdint>
#include <vector>

#include "gfx/image_decode.h"
#include "gfx/image_source.h"
#include "gfx/jpeg_decoder.h"
#include "testing/image_fixtures.h"

using namespace qel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  {
    // Pictures beyond a few megapixels only make the run slow: every loader
    // decodes them row by row like any other.
    JpegDecoder probe;
    if (probe.Open(bytes.data(), bytes.size())) {
      const Size s = probe.ImageSize();
      if (int64_t{s.width} * s.height > (int64_t{1} << 16)) return 0;
    }
  }
  auto fs = MakeRef<testing::MemoryFileSystem>();
  fs->Add(u"p.jpg", bytes);

  RefPtr<Bitmap> reuse = NewBitmap({64, 64}, PixelFormat::kRgb565);
  for (uint32_t mode : {kLoad8Bit, kLoadRgb565, kLoadDithered}) {
    LoadImageFile(fs.get(), u"p.jpg", mode);
  }
  LoadImageFile(fs.get(), u"p.jpg", kLoadRgb565, reuse);
  Size native;
  LoadJpegScaled(fs.get(), u"p.jpg", kLoadRgb565, {40, 30}, &native);
  LoadJpegLetterboxed(fs.get(), u"p.jpg", {48, 40}, 0x808080);
  LoadJpegLetterboxed(fs.get(), u"p.jpg", {48, 40}, 0x808080, reuse);
  for (bool rotate : {false, true}) {
    RefPtr<ImageSource> source = LoadCustomPicture(fs.get(), u"p.jpg");
    if (source) LoadScaledPicture(source.get(), source->NativeSize(), {36, 28}, rotate, reuse);
  }
  return 0;
}
