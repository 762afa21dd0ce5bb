// The game kit: program entry, the one window, the main loop and the display
// back buffer. The game hands its factory to RunApplication and does all its
// work in the callbacks of its FrameworkBase object, on the one thread.
//
// Start-up, in order: the factory with a StartupRecord (null ends the program
// with StartupRecord::resultCode); OnFrameworkConfig; OnDisplayConfig; the
// window (class = caption + "_class", title = caption); OnStart;
// OnPrepareDisplay; the display opens; InitDisplay; the main loop. A non-zero
// result of any of those five callbacks ends the start-up; the object is then
// deleted without Shutdown. After the loop: Shutdown, then the destructor,
// then the window goes. An error text set by the game is shown in a box
// titled "Application error" at exit and printed to stderr.
//
// The loop: at most 60 frame steps a second, and only while something
// happened since the last one (an event, a message, a timer), so an idle game
// costs nothing; one more step right after each WM_TIMER. Each step calls
// RenderFrame and then presents the back buffer, unless bit 0 of
// FrameworkConfig::flags is set. Input arrives only while running.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/window.h"

namespace qel::kit {

class FrameworkBase;
class Runner;

// Handed to the factory before anything else exists.
struct StartupRecord {
  std::vector<std::string> arguments;  // the command line, program name first
  int32_t resultCode = 0;              // the exit code when the factory answers null
};

// Written by OnFrameworkConfig; the kit reads it live afterwards.
struct FrameworkConfig {
  // Read at each deactivation: true suspends (OnSuspend) and minimises the
  // window, false leaves it inactive.
  bool suspendOnDeactivate = false;
  uint32_t flags = 0;  // bit 0: the kit does not present the back buffer
};

// Written by OnDisplayConfig.
struct DisplayConfig {
  std::u16string caption;   // the window title; the class is caption + "_class"
  int32_t iconId = 0;
  int32_t orientation = 0;  // 4 = portrait, the emulated screens' own
};

struct SurfaceInfo {
  int32_t pitch = 0;         // bytes from one row to the next: 2 x bufferWidth
  int32_t bufferWidth = 0;
  int32_t bufferHeight = 0;
};

class FrameworkDisplay;

// The display's back buffer: a persistent RGB565 buffer of the emulated
// screen; what is drawn stays there from frame to frame.
class FrameworkSurface {
 public:
  // The pixels and their description, or null (info still filled) while the
  // display is closed. Every Lock is matched by Unlock, also a failed one.
  uint16_t* Lock(SurfaceInfo& info);
  void Unlock();
  void GetInfo(SurfaceInfo& info) const;

 private:
  friend class FrameworkDisplay;
  explicit FrameworkSurface(FrameworkDisplay& display) : display_(display) {}
  FrameworkDisplay& display_;
};

// The display: lives from before InitDisplay until after the destructor.
class FrameworkDisplay {
 public:
  FrameworkDisplay(int32_t width, int32_t height);
  FrameworkDisplay(const FrameworkDisplay&) = delete;
  FrameworkDisplay& operator=(const FrameworkDisplay&) = delete;

  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // Closes the display around a blocking dialog: the back buffer cannot be
  // locked and nothing is presented until Open.
  void Close();
  // Reopens it (0 = done). The kit then tells the game the display was
  // rebuilt (OnDisplayRebuilt, WM_PAINT) at the next turn of the loop.
  int32_t Open();
  bool IsOpen() const { return open_; }

  FrameworkSurface backBuffer;

 private:
  friend class FrameworkSurface;
  friend class Runner;

  int32_t width_;
  int32_t height_;
  bool open_ = false;
  bool rebuilt_ = false;  // opened again since the loop last looked
  std::vector<uint16_t> pixels_;
};

// The application object's base. Every callback runs on the one thread and
// never during another callback. Results of int32_t callbacks: 0 = success.
class FrameworkBase {
 public:
  FrameworkBase() = default;
  FrameworkBase(const FrameworkBase&) = delete;
  FrameworkBase& operator=(const FrameworkBase&) = delete;

  // Fill the record (it is `frameworkConfig`, which stays readable).
  virtual int32_t OnFrameworkConfig(FrameworkConfig& config) { return 0; }
  // Fill the record (it is `displayConfig`).
  virtual int32_t OnDisplayConfig(DisplayConfig& config) { return 0; }
  // The window exists; the display does not yet.
  virtual int32_t OnStart() { return 0; }
  // Deactivated while FrameworkConfig::suspendOnDeactivate was set; the window
  // is minimised and no frame step runs until the next activation.
  virtual int32_t OnSuspend() { return 0; }
  // Activated again, after a suspension or an inactive spell.
  virtual int32_t OnResume() { return 0; }
  virtual int32_t OnPrepareDisplay() { return 0; }
  // The display is open; `display` stays valid until after the destructor.
  virtual int32_t InitDisplay(FrameworkDisplay& display) { return 0; }
  // One frame step; `elapsed_ms` since the previous one (0 for the first).
  virtual int32_t RenderFrame(FrameworkDisplay& display, uint32_t elapsed_ms) { return 0; }
  // The loop has ended; the window and the display still exist.
  virtual void Shutdown() {}
  // Virtual-key codes (window.h), without auto-repeat: a second key-down
  // comes only after the key-up.
  virtual void OnKeyDown(int32_t key) {}
  virtual void OnKeyUp(int32_t key) {}
  // Other input devices; this kit has none.
  virtual void OnInputEvent(uint32_t kind, intptr_t data) {}
  // Pen points are back-buffer pixels, not clamped to the screen (a drag may
  // leave it). Moves come only while the pen is down.
  virtual void OnPenUp(int32_t x, int32_t y) {}
  virtual void OnPenDown(int32_t x, int32_t y) {}
  // Right after the OnPenDown of the second tap of a double tap.
  virtual void OnDoubleTap(int32_t x, int32_t y) {}
  virtual void OnPenMove(int32_t x, int32_t y) {}
  // A tilt sensor; this kit has none.
  virtual void OnTilt(int32_t x, int32_t y, int32_t z) {}
  // Each window message first. Non-zero = handled; otherwise the kit's own
  // handling follows (WM_CLOSE and WM_COMMAND kCommandAppExit end the loop).
  virtual int32_t OnWindowMessage(Window* window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam) {
    return 0;
  }
  // The kit's own inter-object messages; this kit sends none.
  virtual int32_t OnQueuedMessage(uint32_t message, intptr_t data) { return 0; }
  virtual ~FrameworkBase() = default;
  // A network connection; this kit has none.
  virtual void OnConnectionEvent(uint32_t kind, intptr_t data) {}
  // The display was opened again or lost its content; a WM_PAINT follows.
  virtual void OnDisplayRebuilt() {}

  // The text of the "Application error" box at exit, at most 255 units.
  void SetErrorText(std::u16string_view text);
  // The kit's window, null before the window step of the start-up.
  Window* GetWindow() const { return window_; }
  // Ends the loop when the current callback returns: nothing else is
  // delivered; Shutdown and the destructor follow.
  void RequestExit() { exit_requested_ = true; }

  const std::u16string& ErrorText() const { return error_text_; }
  bool ExitRequested() const { return exit_requested_; }

  FrameworkConfig frameworkConfig;
  DisplayConfig displayConfig;

 private:
  friend class Runner;
  Window* window_ = nullptr;  // plain back-reference; the kit owns the window
  bool exit_requested_ = false;
  std::u16string error_text_;
};

// The game's factory: the new application object, or null (with
// StartupRecord::resultCode set) to end the program. The kit deletes the
// object at the end.
using CreateAppFunction = FrameworkBase* (*)(StartupRecord& record);

// The program's entry: runs the whole program and answers its exit code.
// Options (unknown arguments are ignored):
//   --screen=WxH     the emulated screen (read by the device profile)
//   --scale=N        window pixels per screen pixel (default: the largest
//                    whole factor that fits the desktop)
//   --headless       no window: input comes from a script on a virtual clock
//   --script=FILE    the headless script (implies --headless); see
//                    headless/script.h for its commands
//   --frames=DIR     headless: every changed frame as DIR/frame-NNNNNN.png
// Exit code: 0; 1 when the start-up failed, no window could be opened or an
// error text was shown; 2 when the headless run could not run its script.
int RunApplication(int argc, char** argv, CreateAppFunction create);

}  // namespace qel::kit
