// The presentation path of the devices that show the game through the GDI
// rather than through the kit's display: a 16-bit section of the display's
// size, drawn into through an ordinary surface and copied to the window at
// each presentation. Owned outright by the application object, made when the
// display opens and deleted at shutdown.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/surface.h"
#include "platform/gdi/gdi.h"

namespace qel {

namespace kit {
class Window;
}

class WindowCanvas {
 public:
  // A section of width x height for the window. When the section cannot be
  // made the canvas has no surface and presents nothing.
  WindowCanvas(kit::Window* window, int32_t width, int32_t height);
  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  // Shows `rect` of what was drawn. The surface draws top-down into a
  // bottom-up section, so the memory is turned over first, in place: every
  // presentation must therefore follow a redraw of the whole scene.
  void Present(const Rect& rect);
  // A counted reference to the drawing surface; null without a section.
  RefPtr<MemorySurface> GetSurface() const { return surface; }

  kit::Window* window;              // plain: the kit's window outlives the canvas
  gdi::DcHandle windowDC = nullptr;  // taken at construction, given back by the destructor
  gdi::DcHandle memoryDC = nullptr;  // owned; holds `bitmap`
  gdi::BitmapHandle bitmap = nullptr;  // owned: the RGB565 section, bottom-up
  uint8_t* bits = nullptr;            // the section's pixels, owned by it
  RefPtr<MemorySurface> surface;      // counted; draws into `bits`
};

}  // namespace qel
