// How programs of the device reach each other's windows: the single-instance
// check of the game, the setup library closing a running game, the launcher
// waiting for it. A window that wants to be found listens on a link for its
// class; other processes find it, bring it to the front, post it a message,
// and learn its process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::os {

// What another process asked of a window of this process.
struct RemoteRequest {
  enum class Kind { kBringToFront, kPostMessage };
  Kind kind = Kind::kBringToFront;
  uint32_t message = 0;   // for kPostMessage
  uint64_t wparam = 0;
  int64_t lparam = 0;
};

// The listening side: one per window, for as long as the window exists.
class WindowLink {
 public:
  virtual ~WindowLink() = default;
  // Readable whenever requests wait; the kit's loop waits on it beside its own
  // events.
  virtual int PollFd() const = 0;
  // Every request that arrived, in order; never blocks.
  virtual std::vector<RemoteRequest> TakeRequests() = 0;

  // Null when the class is already being listened for by a live window.
  static std::unique_ptr<WindowLink> Listen(const std::u16string& window_class);
};

}  // namespace qel::os
