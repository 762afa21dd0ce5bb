// A host for tests of screens, transitions and the toolkit: it records what
// they ask of it, holds the current screen and overlay, runs their window
// timers on a window of its own (fired on demand, or on a schedule over the
// fake clock), and can draw a frame the way the application object would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "platform/kit/window.h"
#include "testing/fake_text_renderer.h"

namespace qel {
class Screen;
class Transition;
}  // namespace qel

namespace qel::testing {

class FakeClock;

class FakeHost : public AppHost {
 public:
  // `display` is the full-resolution render size; the half-size surface is
  // half of it (see SelectRenderSurface).
  explicit FakeHost(Size display = Size{240, 320});
  ~FakeHost() override;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // ---- AppHost ----
  GdiTextRenderer* GetTextRenderer() override { return text_renderer_.get(); }
  void Invalidate(const Rect& rect) override;
  void InvalidateAll() override;
  void Scroll(Point delta, const Rect& area) override;
  void Redraw() override;
  // As the application object: the screen gets the render size.
  void SetScreen(RefPtr<Screen> screen) override;
  void SetOverlay(RefPtr<Transition> overlay) override;
  RefPtr<Timer> CreateTimer(uint32_t interval_ms, TimerCallback callback, void* argument) override;
  void Quit() override;
  // As the application object: zero halves the render size on displays at
  // least 480 wide (and does nothing elsewhere); the screen gets the new size.
  void SelectRenderSurface(int32_t full) override;
  void QuitWithMessage(const std::u16string& text) override;
  void Vibrate() override { ++vibrate_count; }
  void SuspendDisplay() override;
  void ResumeDisplay() override;
  Size GetRenderSize() override { return render_size_; }

  // ---- For the test ----
  FakeTextRenderer& text_renderer() { return *text_renderer_; }
  kit::Window& window() { return window_; }
  const RefPtr<Screen>& screen() const { return screen_; }
  const RefPtr<Transition>& overlay() const { return overlay_; }

  // The next CreateTimer calls fail (null) while set.
  void set_refuse_timers(bool refuse) { refuse_timers_ = refuse; }
  // Ids of the timers that run now, ascending.
  std::vector<uint32_t> RunningTimers() const;
  // One WM_TIMER of `id`, dispatched as the application object does: true
  // when a timer of that id exists (its callback, if any, ran).
  bool FireTimer(uint32_t id);
  // Moves the clock on by `ms`, firing every running timer at each of its
  // due moments on the way (a timer is due every interval after its
  // creation; ties go by id). Timers made or stopped by a callback take part
  // from that moment on.
  void RunTimers(FakeClock& clock, uint32_t ms);

  // A frame as the application object draws it, on a render-size bitmap:
  // the overlay with the screen, else the screen; black when neither is set.
  RefPtr<Bitmap> DrawFrame();

  // What happened.
  std::vector<Rect> invalidated;  // every Invalidate rectangle, in order
  int32_t invalidate_all_count = 0;  // InvalidateAll calls, those of Redraw and Scroll included
  int32_t redraw_count = 0;
  int32_t scroll_count = 0;
  int32_t quit_count = 0;
  std::u16string quit_message;
  int32_t vibrate_count = 0;
  int32_t suspend_depth = 0;
  int32_t suspend_calls = 0;
  int32_t resume_calls = 0;
  std::vector<int32_t> surface_choices;  // every SelectRenderSurface argument

 private:
  struct Schedule {
    uint32_t interval = 0;
    uint32_t due = 0;
  };

  Size display_;
  Size render_size_;
  kit::Window window_;
  RefPtr<FakeTextRenderer> text_renderer_;
  RefPtr<Screen> screen_;
  RefPtr<Transition> overlay_;
  RefPtr<TimerRegistry> timers_;
  std::map<uint32_t, Schedule> schedules_;  // by timer id, as created here
  bool refuse_timers_ = false;
};

}  // namespace qel::testing
