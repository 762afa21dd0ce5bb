// The window's device context and block transfers to it: how a game that
// draws into a section of its own presents it (the window canvas). The
// pixels go to the kit's window, which shows them at once and keeps them as
// the copy that window capture reads.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace qel::kit {
class Window;
}

namespace qel::gdi {

// The device context of a window (null for a null window). It draws nothing
// itself; it is the destination of BitBlt and a source of compatibility for
// memory contexts. Give it back with ReleaseWindowDc.
DcHandle GetWindowDc(kit::Window* window);
// False for a handle that is not a live context of that window.
bool ReleaseWindowDc(kit::Window* window, DcHandle dc);

// The one raster operation supported: the source as it is.
constexpr uint32_t kSrcCopy = 0x00CC0020;

// Copies the width x height block at (src_x, src_y) of the bitmap selected
// into the memory context `src` to (x, y) of the window of `dst`. Only
// 16-bit RGB565 sections are copied; the block is clipped to the source
// bitmap and to the window. False for a bad context, another source format,
// another destination than a window context, or another operation.
bool BitBlt(DcHandle dst, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle src,
            int32_t src_x, int32_t src_y, uint32_t rop);

}  // namespace qel::gdi
