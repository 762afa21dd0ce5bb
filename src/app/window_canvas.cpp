#include "app/window_canvas.h"

#include <algorithm>

#include "gfx/dib_bitmap.h"
#include "platform/gdi/window_dc.h"

namespace qel {

WindowCanvas::WindowCanvas(kit::Window* window, int32_t width, int32_t height) : window(window) {
  DibBitmap dib;
  if (dib.Create(width, height, kDibRgb565)) bitmap = dib.Detach();
  windowDC = gdi::GetWindowDc(window);
  memoryDC = gdi::CreateMemoryDc(windowDC);
  gdi::BitmapRecord record;
  if (!bitmap || !gdi::GetBitmapRecord(bitmap, &record) || !record.bits) return;
  bits = static_cast<uint8_t*>(record.bits);
  surface = MakeRef<MemorySurface>(bits, record.width, record.height);
  surface->ResetClip();
  gdi::SelectBitmap(memoryDC, bitmap);
}

WindowCanvas::~WindowCanvas() {
  // The context lets go of the section when it goes, so the section can be
  // deleted after it; the surface goes before the memory it draws into.
  if (memoryDC) gdi::DeleteDc(memoryDC);
  if (windowDC) gdi::ReleaseWindowDc(window, windowDC);
  surface = nullptr;
  DeleteGdiObject(bitmap);
}

void WindowCanvas::Present(const Rect& rect) {
  if (!surface) return;
  const int32_t width = surface->Width();
  const int32_t height = surface->Height();
  const int64_t pitch = surface->Pitch();
  const size_t row_bytes = static_cast<size_t>(width) * 2;
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* top = bits + i * pitch;
    uint8_t* bottom = bits + (height - 1 - i) * pitch;
    std::swap_ranges(top, top + row_bytes, bottom);
  }
  gdi::BitBlt(windowDC, rect.left, rect.top, rect.Width(), rect.Height(), memoryDC, rect.left,
              rect.top, gdi::kSrcCopy);
}

}  // namespace qel
