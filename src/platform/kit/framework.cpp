/*
 * Implements the game's view of the display, a pixel buffer lent out through Lock while the
 * display is open, and the limit on the exit error text.
 */
#include <algorithm>

#include "platform/kit/kit.h"

namespace qel::kit {
namespace {

// The box's text buffer holds 256 units with its terminator.
constexpr size_t kErrorTextUnits = 255;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

// `info` is filled in even when the display is closed and the answer is null.
uint16_t* FrameworkSurface::Lock(SurfaceInfo& info) {
  GetInfo(info);
  return display_.open_ ? display_.pixels_.data() : nullptr;
}

void FrameworkSurface::Unlock() {}

void FrameworkSurface::GetInfo(SurfaceInfo& info) const {
  info.bufferWidth = display_.width_;
  info.bufferHeight = display_.height_;
  info.pitch = display_.width_ * 2;
}

FrameworkDisplay::FrameworkDisplay(int32_t width, int32_t height)
    : backBuffer(*this),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

void FrameworkDisplay::Close() { open_ = false; }

int32_t FrameworkDisplay::Open() {
  // Only a reopening after Close marks the display as rebuilt; opening an open one changes
  // nothing.
  if (!open_) {
    open_ = true;
    rebuilt_ = true;
  }
  return 0;
}

void FrameworkBase::SetErrorText(std::u16string_view text) {
  if (text.size() > kErrorTextUnits) {
    // If unit 255 is the first half of a surrogate pair, 254 units remain.
    text = text.substr(0, kErrorTextUnits);
    // Never half a character.
    if (IsHighSurrogate(text.back())) text.remove_suffix(1);
  }
  error_text_.assign(text);
}

}  // namespace qel::kit
