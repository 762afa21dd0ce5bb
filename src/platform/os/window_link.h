// How programs of the device reach each other's windows: the single-instance
// check of the game, the setup library closing a running game, the launcher
// waiting for it. A window that wants to be found listens on a link for its
// class; other processes find it, bring it to the front, post it a message,
// and learn its process.
//
// A link is a lock file and a local socket per window class in the user's
// runtime folder ($XDG_RUNTIME_DIR/QelPuzzle). The lock shows that a live
// window owns the class; it goes with the process, so a crashed program never
// leaves a class taken. Only processes of the same user are answered. Window
// classes compare without regard to ASCII case, as on the device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace qel::os {

// What another process asked of a window of this process.
struct RemoteRequest {
  enum class Kind { kBringToFront, kPostMessage, kCopyData };
  Kind kind = Kind::kBringToFront;
  uint32_t message = 0;   // for kPostMessage
  uint64_t wparam = 0;    // for kPostMessage; for kCopyData the caller's tag
  int64_t lparam = 0;
  std::vector<uint8_t> data;  // for kCopyData
};

// The listening side: one per window, for as long as the window exists.
// Requests are taken in on a thread of the link's own and answered at once
// (a bring-to-front or a posted message counts as delivered when it is
// queued); the window's loop takes them with TakeRequests.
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

// A window of another process (or of this one), found by its class.
class RemoteWindow {
 public:
  virtual ~RemoteWindow() = default;

  // Asks the window to come to the front. True when it took the request.
  virtual bool BringToFront() = 0;
  // Posts a window message (e.g. WM_COMMAND 0x0111 with a command id). True
  // when it was queued.
  virtual bool PostMessage(uint32_t message, uint64_t wparam, int64_t lparam) = 0;
  // Hands the window a block of bytes (a copy-data message), tagged `tag`.
  virtual bool SendCopyData(uint64_t tag, const std::vector<uint8_t>& data) = 0;
  // The window's process, through a pid file descriptor it handed over itself;
  // a closed Process when it cannot be had.
  virtual Process OpenProcess() = 0;

  // Null when no live window of the class exists.
  static std::unique_ptr<RemoteWindow> Find(const std::u16string& window_class);
};

// What one request packet that reached a link asks (the packet's own form is
// internal to the link; this reading of it is named here so that it can be
// tried with any bytes).
enum class LinkPacket {
  kUnreadable,  // too short or too long: not answered at all
  kRefused,     // not a request for this instance of the link: answered "no"
  kPing,        // asks whether the link is there (any instance)
  kProcess,     // asks for the window's process
  kRequest,     // a request for the window, now in `request`
};
LinkPacket ReadRequestPacket(const uint8_t* packet, size_t size, uint64_t instance,
                             RemoteRequest* request);

// Window messages the programs post to each other.
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmCommand = 0x0111;

}  // namespace qel::os
