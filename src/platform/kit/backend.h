// What the kit's main loop needs of the machine it shows the game on: a
// window (real, or none at all), presentation, and events with a wait that
// blocks until the next deadline. The loop owns all game logic; a backend only
// translates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace qel::kit {

struct Event {
  enum class Type {
    kPenDown,         // x, y in back-buffer pixels, not clamped
    kPenMove,
    kPenUp,
    kKeyDown,         // key: the device's virtual-key code
    kKeyUp,
    kActivate,        // the window became the active one
    kDeactivate,      // another window became active
    kExpose,          // what the window shows was lost and shown again
    kDisplayRebuilt,  // the presentation surface was made anew
    kClose,           // the user closes the window (WM_CLOSE follows)
    kWake,            // another program sent the window a request
    kEndRun,          // the run ends now, without asking the game (harness only)
    kFatal,           // the backend cannot go on; `text` says why (exit code 2)
  };
  Type type = Type::kWake;
  int32_t x = 0;
  int32_t y = 0;
  int32_t key = 0;
  std::string text;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the window for an emulated screen of `screen` pixels. False (with
  // `error` set) when no window can be had.
  virtual bool OpenWindow(const std::u16string& caption, Size screen, std::string& error) = 0;
  // Called after the game's object is gone; the window may already be closed.
  virtual void CloseWindow() = 0;

  // Shows a whole frame: screen width x height RGB565 pixels, packed rows.
  virtual void Show(const uint16_t* pixels) = 0;
  virtual void Minimise() = 0;
  virtual void BringToFront() = 0;

  // Watches a file descriptor beside the backend's own events: while it is
  // readable, a kWake event comes (at most one per call of Wait).
  virtual void WatchFd(int fd) {}

  // Appends the events that arrived. Blocks until at least one arrives or
  // `timeout_ms` passes on the tick count (-1: no limit, 0: only looks).
  virtual void Wait(int64_t timeout_ms, std::vector<Event>& events) = 0;

  // Shows the exit error text in the "Application error" box when there is a
  // window system; the kit prints it to stderr itself.
  virtual void ShowError(const std::u16string& text) {}
};

}  // namespace qel::kit
