// The one window of the game kit: its message queue, its window timers and
// what it shows. Everything here runs on the program's one thread; nothing is
// delivered while the caller is inside a call of this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace qel::kit {

// Window messages the kit delivers or understands.
inline constexpr uint32_t WM_PAINT = 15;    // the window was exposed or the display rebuilt
inline constexpr uint32_t WM_CLOSE = 16;    // the window is asked to close
inline constexpr uint32_t WM_COMMAND = 273;
inline constexpr uint32_t WM_TIMER = 275;   // wparam = timer id, lparam = 0
// WM_COMMAND with this wparam, left unhandled, closes the window like WM_CLOSE
// (the setup library asks a running game to end this way).
inline constexpr uintptr_t kCommandAppExit = 0xE141;

// The device's virtual keys that the kit produces. Letters come as 'A'..'Z'
// and digits as '0'..'9'.
inline constexpr int32_t VK_RETURN = 13;
inline constexpr int32_t VK_ESCAPE = 27;
inline constexpr int32_t VK_SPACE = 32;
inline constexpr int32_t VK_LEFT = 37;
inline constexpr int32_t VK_UP = 38;
inline constexpr int32_t VK_RIGHT = 39;
inline constexpr int32_t VK_DOWN = 40;
inline constexpr int32_t VK_F1 = 112;   // left soft key
inline constexpr int32_t VK_F2 = 113;   // right soft key
inline constexpr int32_t VK_F4 = 115;   // the End key

class Backend;

struct WindowMessage {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

class Window {
 public:
  // A window showing an emulated screen of the given size. The kit makes the
  // one real window; tests may make their own to drive timers and messages.
  explicit Window(Size screen);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Appends a message to the queue. The main loop hands queued messages to
  // FrameworkBase::OnWindowMessage in the order they were posted, never from
  // inside this call. A WM_PAINT posted while another one still waits is
  // merged with it (both say "draw everything").
  void PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

  // Starts timer `id`, or restarts it when it runs: WM_TIMER with wparam = id
  // every `interval_ms` (10 ms at least), first one interval from now. Answers
  // `id`, or 0 when refused (id 0). A tick that was due for the timer before
  // the call is never delivered afterwards.
  uint32_t SetTimer(uint32_t id, uint32_t interval_ms);
  // Stops timer `id`; no tick of it arrives after this call. False when no
  // timer of that id runs.
  bool KillTimer(uint32_t id);
  bool IsTimerSet(uint32_t id) const;

  // The window's rectangle in screen pixels: the whole emulated screen.
  Rect GetRect() const { return Rect{0, 0, screen_.width, screen_.height}; }
  Size screen() const { return screen_; }

  // Shows the given area of an RGB565 frame of the screen's size at once (the
  // path for games that present through a canvas of their own). `pitch` is in
  // bytes. Parts of the area outside the screen are ignored.
  void ShowPixels(const uint16_t* pixels, int32_t pitch, Rect area);

  // A copy of what the window shows now (RGB565, screen width x height,
  // packed rows), for window capture. Black until the first presentation.
  const std::vector<uint16_t>& Capture() const { return shown_; }

  // How often the window was asked to come to the front by another program.
  int32_t bring_to_front_count() const { return bring_to_front_count_; }

 private:
  friend class Runner;

  struct TimerSlot {
    uint32_t interval = 0;
    uint32_t due = 0;         // tick count of the next tick
    uint64_t generation = 0;  // changes at every set, so a stale due tick is recognised
  };

  // Shows a whole frame (packed or with the given pitch) and keeps its copy.
  void ShowFrame(const uint16_t* pixels, int32_t pitch);

  Size screen_;
  std::deque<WindowMessage> queue_;
  std::map<uint32_t, TimerSlot> timers_;
  uint64_t next_generation_ = 1;
  std::vector<uint16_t> shown_;
  Backend* backend_ = nullptr;  // plain back-reference; the runner keeps it alive
  int32_t bring_to_front_count_ = 0;
};

}  // namespace qel::kit
