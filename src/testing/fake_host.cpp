/*
 * Records what is asked of the host and plays timers against a fake clock. CreateTimer enters a
 * due time in schedules_; RunTimers picks the earliest among the timers RunningTimers reports,
 * moves the clock there and calls FireTimer, which finds the timer in the registry. render_size_
 * links the drawing side: SelectRenderSurface changes it, SetScreen passes it on and DrawFrame
 * sizes its bitmap by it.
 */
#include "testing/fake_host.h"

#include <algorithm>

#include "gfx/surface.h"
#include "testing/fake_clock.h"
#include "ui/screen.h"

namespace qel::testing {
namespace {

// The kit's floor for timer intervals.
constexpr uint32_t kMinInterval = 10;

}  // namespace

FakeHost::FakeHost(Size display)
    : display_(display),
      render_size_(display),
      window_(display),
      text_renderer_(MakeRef<FakeTextRenderer>()),
      timers_(MakeRef<TimerRegistry>()) {}

// Members are destroyed in reverse order of declaration, so timers_ would otherwise be let go
// before overlay_ and screen_.
FakeHost::~FakeHost() {
  // Screens and transitions may hold timers that reach back into the window.
  overlay_ = nullptr;
  screen_ = nullptr;
}

void FakeHost::Invalidate(const Rect& rect) { invalidated.push_back(rect); }

void FakeHost::InvalidateAll() { ++invalidate_all_count; }

void FakeHost::Scroll(Point delta, const Rect& area) {
  ++scroll_count;
  AppHost::Scroll(delta, area);
}

void FakeHost::Redraw() {
  ++redraw_count;
  InvalidateAll();
}

void FakeHost::SetScreen(RefPtr<Screen> screen) {
  screen_ = std::move(screen);
  if (screen_) screen_->SetViewSize(render_size_);
}

void FakeHost::SetOverlay(RefPtr<Transition> overlay) { overlay_ = std::move(overlay); }

RefPtr<Timer> FakeHost::CreateTimer(uint32_t interval_ms, TimerCallback callback, void* argument) {
  if (refuse_timers_) return nullptr;
  RefPtr<Timer> timer = MakeRef<Timer>(callback, argument, &window_, timers_);
  if (!timer->Start(interval_ms)) return nullptr;
  // The schedule applies the floor itself: a request for 5 ms comes due every 10. It counts from
  // os::GetTickCount, so the clock later given to RunTimers must already be in charge here.
  const uint32_t interval = std::max(interval_ms, kMinInterval);
  schedules_[timer->id] = Schedule{interval, os::GetTickCount() + interval};
  return timer;
}

void FakeHost::Quit() { ++quit_count; }

void FakeHost::SelectRenderSurface(int32_t full) {
  surface_choices.push_back(full);
  Size size = display_;
  if (full == 0) {
    // Leaves before the screen is told: on a 240-wide display a zero is recorded but causes no
    // SetViewSize call.
    if (display_.width < 480) return;
    size = Size{display_.width / 2, display_.height / 2};
  }
  render_size_ = size;
  if (screen_) screen_->SetViewSize(render_size_);
}

void FakeHost::QuitWithMessage(const std::u16string& text) {
  quit_message = text;
  ++quit_count;
}

void FakeHost::SuspendDisplay() {
  ++suspend_calls;
  ++suspend_depth;
}

void FakeHost::ResumeDisplay() {
  ++resume_calls;
  // An unmatched resume leaves the depth at zero but still shows in resume_calls.
  if (suspend_depth > 0) --suspend_depth;
}

std::vector<uint32_t> FakeHost::RunningTimers() const {
  std::vector<uint32_t> ids;
  for (const auto& [id, schedule] : schedules_) {
    // Entries are not erased from schedules_, so released or stopped timers are filtered out here;
    // the map's key order makes the ids ascending.
    if (timers_->Find(id) && window_.IsTimerSet(id)) ids.push_back(id);
  }
  return ids;
}

bool FakeHost::FireTimer(uint32_t id) {
  Timer* timer = timers_->Find(id);
  if (!timer) return false;
  // The callback may release the timer: nothing of it is touched afterwards.
  const TimerCallback callback = timer->callback;
  void* argument = timer->argument;
  if (callback) callback(argument);
  return true;
}

void FakeHost::RunTimers(FakeClock& clock, uint32_t ms) {
  const uint32_t start = clock.TickCount();
  const uint32_t end = start + ms;
  for (;;) {
    uint32_t best_id = 0;
    uint32_t best_offset = 0;
    for (uint32_t id : RunningTimers()) {
      const uint32_t due = schedules_[id].due;
      // Offsets from the start keep the order right across the clock's wrap;
      // a tick already overdue counts as due at once.
      const uint32_t offset =
          static_cast<int32_t>(due - start) < 0 ? 0 : due - start;
      if (offset > ms) continue;
      // The strict comparison keeps the lower id on a tie, since ids arrive in ascending order.
      if (best_id == 0 || offset < best_offset) {
        best_id = id;
        best_offset = offset;
      }
    }
    if (best_id == 0) break;
    const uint32_t at = start + best_offset;
    if (static_cast<int32_t>(at - clock.TickCount()) > 0) clock.Set(at);
    Schedule& schedule = schedules_[best_id];
    // Set before the callback runs, so that a schedule the callback creates under the same id is
    // not overwritten. Moving the due time on is also what lets the loop end.
    schedule.due = clock.TickCount() + schedule.interval;
    FireTimer(best_id);
  }
  // Covers the stretch after the last tick; a timer due later keeps its due time for the next run.
  clock.Set(end);
}

RefPtr<Bitmap> FakeHost::DrawFrame() {
  RefPtr<Bitmap> frame = MakeRef<Bitmap>(render_size_, PixelFormat::kRgb565);
  RefPtr<Surface> surface = frame->CreateSurface();
  if (surface) {
    if (overlay_) {
      overlay_->Draw(*surface, screen_.get());
    } else if (screen_) {
      screen_->Draw(*surface);
    }
  }
  return frame;
}

}  // namespace qel::testing
