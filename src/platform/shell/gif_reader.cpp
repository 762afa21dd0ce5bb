// The shell's GIF reader on giflib: the first frame, placed on the file's
// logical screen (the rest of the screen in its background colour), records
// before it skipped and everything after it left unread.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/shell/image_loader.h"

namespace qel::shell {
namespace {

struct GifInput {
  const uint8_t* bytes;
  size_t size;
  size_t position;
};

int ReadBytes(GifFileType* gif, GifByteType* buffer, int count) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), in->size - in->position);
  std::memcpy(buffer, in->bytes + in->position, n);
  in->position += n;
  return static_cast<int>(n);
}

// The colour of a palette index; an index the map does not hold is black.
void PutColour(const ColorMapObject* map, int index, uint8_t* dst) {
  if (map && index >= 0 && index < map->ColorCount) {
    const GifColorType& c = map->Colors[index];
    dst[0] = c.Red;
    dst[1] = c.Green;
    dst[2] = c.Blue;
  } else {
    dst[0] = dst[1] = dst[2] = 0;
  }
}

// Reads the first image of an open file into *out.
bool ReadFirstFrame(GifFileType* gif, DecodedImage* out, uint64_t max_pixels) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return false;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    break;
  }

  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  const int64_t left = frame.Left, top = frame.Top, w = frame.Width, h = frame.Height;
  if (w < 1 || h < 1 || left < 0 || top < 0) return false;
  // A frame that does not fit its screen (a damaged or careless writer) is
  // shown on its own.
  const bool on_screen = left + w <= gif->SWidth && top + h <= gif->SHeight;
  const int64_t canvas_w = on_screen ? gif->SWidth : w;
  const int64_t canvas_h = on_screen ? gif->SHeight : h;
  if (!AllocateImage(canvas_w, canvas_h, out, max_pixels)) return false;
  const int64_t x0 = on_screen ? left : 0;
  const int64_t y0 = on_screen ? top : 0;
  if (canvas_w != w || canvas_h != h) {
    uint8_t background[3];
    PutColour(gif->SColorMap, gif->SBackGroundColor, background);
    for (size_t i = 0; i < out->pixels.size(); i += 3) std::memcpy(&out->pixels[i], background, 3);
  }

  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<size_t>(w));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Interlaced frames come in four passes of rows.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int64_t start = frame.Interlace ? kStart[pass] : 0;
    const int64_t step = frame.Interlace ? kStep[pass] : 1;
    for (int64_t y = start; y < h; y += step) {
      if (DGifGetLine(gif, line.data(), static_cast<int>(w)) == GIF_ERROR) return false;
      uint8_t* dst = out->Row(static_cast<int32_t>(y0 + y)) + x0 * 3;
      for (int64_t x = 0; x < w; ++x, dst += 3) PutColour(map, line[static_cast<size_t>(x)], dst);
    }
  }
  return true;
}

}  // namespace

bool DecodeGif(const uint8_t* bytes, size_t size, DecodedImage* out, uint64_t max_pixels) {
  *out = DecodedImage{};
  GifInput in{bytes, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, ReadBytes, &error);
  if (!gif) return false;
  const bool ok = ReadFirstFrame(gif, out, max_pixels);
  DGifCloseFile(gif, &error);
  if (!ok) *out = DecodedImage{};
  return ok;
}

}  // namespace qel::shell
