#include "platform/gdi/window_dc.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/kit/window.h"

namespace qel::gdi {
namespace {

// Which window each window context belongs to. A window context is a
// context without a bitmap of its own, like the screen's; only this table
// tells it apart.
std::unordered_map<const DcObject*, kit::Window*>& WindowOf() {
  static std::unordered_map<const DcObject*, kit::Window*> windows;
  return windows;
}

kit::Window* LiveWindowDc(DcHandle handle) {
  DcObject* dc = LiveDc(handle);
  if (!dc || dc->memory) return nullptr;
  auto it = WindowOf().find(dc);
  return it == WindowOf().end() ? nullptr : it->second;
}

}  // namespace

DcHandle GetWindowDc(kit::Window* window) {
  if (!window) return nullptr;
  DcHandle dc = GetScreenDc();
  // A context released through ReleaseScreenDc leaves its entry behind; a new
  // context at the same address replaces it.
  if (dc) WindowOf()[dc] = window;
  return dc;
}

bool ReleaseWindowDc(kit::Window* window, DcHandle dc) {
  if (!window || LiveWindowDc(dc) != window) return false;
  WindowOf().erase(dc);
  return ReleaseScreenDc(dc);
}

bool BitBlt(DcHandle dst, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle src,
            int32_t src_x, int32_t src_y, uint32_t rop) {
  if (rop != kSrcCopy) return false;
  kit::Window* window = LiveWindowDc(dst);
  DcObject* source = LiveDc(src);
  if (!window || !source || !source->memory || !source->state.bitmap) return false;
  const BitmapObject& bitmap = *source->state.bitmap;
  if (!bitmap.IsRgb565() || !bitmap.pixels) return false;
  if (width <= 0 || height <= 0) return true;

  // The block in source coordinates, clipped to the bitmap, then to where it
  // lands in the window; all in 64 bits so that no offset can wrap.
  int64_t sx0 = src_x, sy0 = src_y, sx1 = int64_t{src_x} + width, sy1 = int64_t{src_y} + height;
  const int64_t dx = int64_t{x} - src_x, dy = int64_t{y} - src_y;
  const Size screen = window->screen();
  sx0 = std::max<int64_t>({sx0, 0, -dx});
  sy0 = std::max<int64_t>({sy0, 0, -dy});
  sx1 = std::min<int64_t>({sx1, bitmap.width, int64_t{screen.width} - dx});
  sy1 = std::min<int64_t>({sy1, bitmap.height, int64_t{screen.height} - dy});
  if (sx0 >= sx1 || sy0 >= sy1) return true;

  // The window takes a frame of its own size; only the rows and columns of
  // the block are read from it, so only those are filled in.
  static std::vector<uint16_t> frame;
  const size_t frame_pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  if (frame.size() < frame_pixels) frame.resize(frame_pixels);
  const size_t row_bytes = static_cast<size_t>(sx1 - sx0) * 2;
  for (int64_t sy = sy0; sy < sy1; ++sy) {
    const uint8_t* from = bitmap.Row(static_cast<int32_t>(sy)) + sx0 * 2;
    uint16_t* to = frame.data() + static_cast<size_t>(sy + dy) * static_cast<size_t>(screen.width) +
                   static_cast<size_t>(sx0 + dx);
    std::memcpy(to, from, row_bytes);
  }
  const Rect area{static_cast<int32_t>(sx0 + dx), static_cast<int32_t>(sy0 + dy),
                  static_cast<int32_t>(sx1 + dx), static_cast<int32_t>(sy1 + dy)};
  window->ShowPixels(frame.data(), screen.width * 2, area);
  return true;
}

}  // namespace qel::gdi
