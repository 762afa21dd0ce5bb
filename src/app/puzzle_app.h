// The game's application object. The kit makes it through CreateApp, calls
// its callbacks on the one program thread and deletes it at the end. Through
// its AppHost side the controller, the screens and the transitions reach it:
// invalidation, the current screen and overlay, timers, quitting, the render
// surface, the vibrator, display suspension, the text renderer.
//
// It owns the render surfaces, the current screen and overlay, the timer
// registry, the window's text renderer and the game controller; it sends
// every input event to the overlay and the screen, and draws frames from the
// dirty area they leave (frame_render.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/game_controller_base.h"
#include "app/timer.h"
#include "app/window_canvas.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/surface.h"
#include "gfx/text_renderer.h"
#include "platform/kit/kit.h"
#include "ui/screen.h"

namespace qel {

namespace os {
class RemoteWindow;
}

// The window class, and the name of the mutex that tells a second start.
inline constexpr char16_t kAppCaption[] = u"Qel Puzzle";
inline constexpr char16_t kAppWindowClass[] = u"Qel Puzzle_class";

// The device's answers as the program sees them.
inline constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005);        // E_FAIL
inline constexpr int32_t kResultInvalidArg = static_cast<int32_t>(0x80070057);  // E_INVALIDARG

// Virtual keys the application object treats itself.
inline constexpr int32_t kKeyEnd = 115;        // saves and quits, whatever is on screen
inline constexpr int32_t kKeyIgnoredA = 134;   // 0x86: sent by the shell, never a player's
inline constexpr int32_t kKeyIgnoredB = 24;    // 0x18: likewise

// Pen-downs below this band above the window's bottom edge belong to the
// shell's bar: a tap there must not suspend and minimise the game.
inline constexpr int32_t kBottomBand = 30;

class PuzzleApp : public kit::FrameworkBase, public AppHost {
 public:
  // `factory` makes and starts the controller (plain: the program keeps it;
  // null makes the start-up fail).
  explicit PuzzleApp(ControllerFactory* factory);
  ~PuzzleApp() override;

  // ---- Framework callbacks ----
  int32_t OnFrameworkConfig(kit::FrameworkConfig& config) override;
  int32_t OnDisplayConfig(kit::DisplayConfig& config) override;
  int32_t OnResume() override;
  // Makes the text renderer and the canvas (each only once), sizes the
  // full-resolution surface and makes and starts the controller. E_FAIL
  // (with the controller's message as the exit text) when the start fails.
  int32_t InitDisplay(kit::FrameworkDisplay& display) override;
  int32_t RenderFrame(kit::FrameworkDisplay& display, uint32_t elapsed_ms) override;
  // Saves the state (a failed save becomes the exit's error text) and
  // deletes the canvas.
  void Shutdown() override;
  void OnKeyDown(int32_t key) override;
  void OnKeyUp(int32_t key) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnDoubleTap(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  // WM_TIMER through the timer registry (1 when a timer had the id), WM_PAINT
  // marks everything dirty (0: the kit's handling follows).
  int32_t OnWindowMessage(kit::Window* window, uint32_t message, uintptr_t wparam,
                          intptr_t lparam) override;
  void OnDisplayRebuilt() override;

  // ---- AppHost ----
  GdiTextRenderer* GetTextRenderer() override { return textRenderer.get(); }
  void Invalidate(const Rect& rect) override;
  void InvalidateAll() override;
  void Redraw() override { InvalidateAll(); }
  void SetScreen(RefPtr<Screen> next) override;
  void SetOverlay(RefPtr<Transition> next) override { overlay = std::move(next); }
  RefPtr<Timer> CreateTimer(uint32_t interval_ms, TimerCallback callback, void* argument) override;
  void Quit() override { RequestExit(); }
  void SelectRenderSurface(int32_t full) override;
  void QuitWithMessage(const std::u16string& text) override;
  void Vibrate() override;
  void SuspendDisplay() override;
  void ResumeDisplay() override;
  Size GetRenderSize() override;

  // ---- Frames (frame_render.cpp) ----
  // Draws the scene on `target`: the overlay over the screen, else the screen
  // within the dirty area. False when there is neither.
  bool DrawScene(Surface& target);

  // The members, in the order the device's object kept them.
  std::unique_ptr<GameControllerBase> controller;  // owned; made by InitDisplay, deleted first
  RefPtr<GdiTextRenderer> textRenderer;            // counted; the window's
  RefPtr<Surface> renderSurface;                   // counted: fullSurface or halfSurface
  RefPtr<Bitmap> halfBitmap;                       // counted; half the display, made on first use
  RefPtr<Surface> halfSurface;                     // counted; over halfBitmap
  RefPtr<MemorySurface> fullSurface;               // counted; aimed at the frame's target each frame
  RefPtr<Screen> screen;                           // counted; the current screen, or null
  RefPtr<Transition> overlay;                      // counted; the running transition, or null
  RefPtr<TimerRegistry> timers;                    // counted; shared with every timer
  bool frameClean = false;                         // nothing invalidated since the last frame
  Rect dirtyRect{0, 0, 0, 0};                      // what the next frame draws
  int32_t displaySuspendCount = 0;                 // nesting of SuspendDisplay
  std::vector<uint8_t> rotationBuffer;             // the upright frame of a display wider than high
  bool usesWindowCanvas = false;                   // the device presents through the GDI canvas
  std::unique_ptr<WindowCanvas> canvas;            // owned; made by InitDisplay, deleted by Shutdown
  bool bottomTapPending = false;                   // a bottom-bar tap turned suspension off
  bool saveFailed = false;                         // the error text is that of a failed save

 private:
  enum class Pen { kDown, kMove, kUp, kDoubleTap };
  // The controller's save as the program ends (End key, Shutdown).
  void SaveAtExit();
  void DispatchPen(Pen pen, int32_t x, int32_t y);
  // The overlay lets input through to the screen (or there is none).
  bool InputPasses() const;
  // The canvas path of an invalidation: draw everything and show it at once.
  void PresentOnCanvas();

  ControllerFactory* factory_;                // plain: the program keeps it
  kit::FrameworkDisplay* display_ = nullptr;  // plain: the kit keeps it past our destructor
};

// ---- Start-up ----

// What the single-instance check asks of the device. The game uses the
// device's own; tests put theirs in place.
class InstanceSystem {
 public:
  virtual ~InstanceSystem() = default;
  // Creates (or opens) the named mutex and keeps its handle; false without a
  // handle. `last_error` gets the device's answer (183: it exists already).
  virtual bool CreateMutex(const std::u16string& name, uint32_t* last_error);
  // Closes the handle CreateMutex kept.
  virtual void CloseMutex();
  // A live window of the class, or null.
  virtual std::unique_ptr<os::RemoteWindow> FindWindow(const std::u16string& window_class);
  virtual void Sleep(uint32_t ms);
};

// 0: this start may run (holding the mutex "Qel Puzzle_class" for the life
// of the process, or after 25 attempts without an answer). 1: a running
// instance was brought to the front. E_INVALIDARG or E_FAIL: the mutex could
// not be made.
int32_t CheckSingleInstance(InstanceSystem& system);
int32_t CheckSingleInstance();

// The kit's factory: null with resultCode -1 when another instance runs (or
// the check failed), else a new PuzzleApp with the installed controller
// factory (GetControllerFactory).
kit::FrameworkBase* CreateApp(kit::StartupRecord& record);

// DoublePixels565 and the quarter turn of a frame drawn upright into a
// buffer of its own (frame_render.cpp), exposed for tests and benchmarks.
//
// 2 x 2 enlargement of RGB565 pixels: each source pixel becomes a 2 x 2
// block, over the smaller of the destination's half and the source in each
// direction. Pitch and stride in bytes.
void DoublePixels565(void* dst, int32_t dst_width, int32_t dst_pitch, int32_t dst_height,
                     const void* src, int32_t src_width, int32_t src_height, int32_t src_stride);
// Turns an upright frame of `width` rows of `height` pixels (rows
// `src_pitch` bytes apart) into the back buffer of `width` x `height`
// (`dst_pitch`): back-buffer row i, column j takes the upright pixel at row
// j, column height - 1 - i, so the upright frame's right-hand column becomes
// the top row.
void RotateFrame565(uint16_t* dst, int32_t dst_pitch, int32_t width, int32_t height,
                    const uint16_t* src, int32_t src_pitch);

}  // namespace qel
