/*
 * Holds the window's waiting messages, its running timers and a copy of the pixels on show. Due
 * times come from os::GetTickCount, so an installed clock drives them too. Both show calls copy
 * rows into shown_ and then pass that whole buffer to the backend; with no backend attached,
 * Capture still sees the new picture.
 */
#include "platform/kit/window.h"

#include <algorithm>
#include <cstring>

#include "platform/kit/backend.h"
#include "platform/os/clock.h"

namespace qel::kit {
namespace {

// The system's floor for timer intervals: a 0 ms timer would keep the loop
// from ever waiting.
constexpr uint32_t kMinTimerInterval = 10;
constexpr uint32_t kMaxTimerInterval = 0x7FFFFFFF;

}  // namespace

// Clamps before the cast, since a negative side would turn into a huge size_t.
Window::Window(Size screen)
    : screen_(screen),
      shown_(static_cast<size_t>(std::max(screen.width, 0)) *
                 static_cast<size_t>(std::max(screen.height, 0)),
             0) {}

void Window::PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == WM_PAINT) {
    // A paint merges just when both parameters match too; the waiting one keeps its place in the
    // queue.
    for (const WindowMessage& waiting : queue_) {
      if (waiting.message == WM_PAINT && waiting.wparam == wparam && waiting.lparam == lparam) {
        return;
      }
    }
  }
  queue_.push_back(WindowMessage{message, wparam, lparam});
}

uint32_t Window::SetTimer(uint32_t id, uint32_t interval_ms) {
  if (id == 0) return 0;
  const uint32_t interval = std::clamp(interval_ms, kMinTimerInterval, kMaxTimerInterval);
  TimerSlot& slot = timers_[id];
  slot.interval = interval;
  // The sum may wrap: at tick 0xFFFFFFFA an interval of 10 is due at 4.
  slot.due = os::GetTickCount() + interval;
  slot.generation = next_generation_++;
  return id;
}

bool Window::KillTimer(uint32_t id) { return timers_.erase(id) > 0; }

bool Window::IsTimerSet(uint32_t id) const { return timers_.count(id) > 0; }

void Window::ShowPixels(const uint16_t* pixels, int32_t pitch, Rect area) {
  const Rect clipped = area.Intersect(GetRect());
  if (pixels == nullptr || clipped.IsEmpty()) return;
  const size_t row_bytes = static_cast<size_t>(clipped.Width()) * 2;
  for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
    // The source is addressed by screen coordinates, so `pixels` is the frame's corner, not the
    // area's. With pitch 12, y 1 and left 2 the row starts at byte 16.
    const auto* src = reinterpret_cast<const uint8_t*>(pixels) +
                      static_cast<int64_t>(y) * pitch + static_cast<int64_t>(clipped.left) * 2;
    std::memcpy(&shown_[static_cast<size_t>(y) * static_cast<size_t>(screen_.width) +
                        static_cast<size_t>(clipped.left)],
                src, row_bytes);
  }
  if (backend_) backend_->Show(shown_.data());
}

// Needs a non-null frame that covers the whole screen; nothing is clipped here.
void Window::ShowFrame(const uint16_t* pixels, int32_t pitch) {
  const size_t row_bytes = static_cast<size_t>(screen_.width) * 2;
  for (int32_t y = 0; y < screen_.height; ++y) {
    std::memcpy(&shown_[static_cast<size_t>(y) * static_cast<size_t>(screen_.width)],
                reinterpret_cast<const uint8_t*>(pixels) + static_cast<int64_t>(y) * pitch,
                row_bytes);
  }
  if (backend_) backend_->Show(shown_.data());
}

}  // namespace qel::kit
