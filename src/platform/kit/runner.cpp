#include "platform/kit/runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "base/utf.h"
#include "platform/os/clock.h"
#include "platform/os/device_profile.h"
#include "platform/os/window_link.h"

namespace qel::kit {

int32_t DoubleTapDistance(int32_t screen_width) { return std::max(4, screen_width / 30); }

class Runner {
 public:
  explicit Runner(Backend& backend) : backend_(backend) {}
  int Run(CreateAppFunction create, std::vector<std::string> arguments);

 private:
  enum class State { kRunning, kInactive, kSuspended };

  bool StartUp();
  void Loop();
  bool ShouldEnd() const {
    return app_->exit_requested_ || closing_ || ended_ || fatal_;
  }
  void HandleEvent(const Event& event);
  void PenDown(int32_t x, int32_t y);
  void Deactivate();
  void Activate();
  void TakeLinkRequests();
  void DeliverMessages();
  void DeliverTimers();
  void DefaultHandling(const WindowMessage& message);
  void FrameStep();
  void StepAfterTimer();
  int64_t NextTimeout() const;

  Backend& backend_;
  FrameworkBase* app_ = nullptr;  // owned: deleted by Run
  std::unique_ptr<Window> window_;
  std::unique_ptr<FrameworkDisplay> display_;
  std::unique_ptr<os::WindowLink> link_;

  State state_ = State::kRunning;
  bool closing_ = false;  // the window was closed (WM_CLOSE left to the kit)
  bool ended_ = false;    // the harness ended the run
  bool fatal_ = false;
  std::string fatal_text_;

  bool activity_ = true;  // something happened since the last frame step
  bool stepped_ = false;  // a frame step ran already
  uint32_t last_step_ = 0;

  bool pen_down_ = false;
  std::set<int32_t> keys_down_;
  bool tap_pending_ = false;  // the last pen-down may start a double tap
  uint32_t tap_tick_ = 0;
  Point tap_point_;

  std::vector<Event> events_;
};

int Runner::Run(CreateAppFunction create, std::vector<std::string> arguments) {
  StartupRecord record;
  record.arguments = std::move(arguments);
  app_ = create ? create(record) : nullptr;
  if (app_ == nullptr) return record.resultCode;

  const bool started = StartUp();
  if (started) {
    Loop();
    app_->Shutdown();
  }
  const std::u16string error = app_->error_text_;
  // The object goes while the window and the display still exist: its
  // timers are killed on the window as it releases them.
  delete app_;
  app_ = nullptr;
  link_.reset();
  backend_.CloseWindow();
  if (window_) window_->backend_ = nullptr;

  if (!error.empty()) {
    std::fprintf(stderr, "Application error: %s\n", Utf16ToUtf8(error).c_str());
    backend_.ShowError(error);
  }
  if (fatal_) {
    std::fprintf(stderr, "%s\n", fatal_text_.c_str());
    return kExitHarness;
  }
  if (!started || !error.empty()) return kExitFailed;
  return kExitOk;
}

bool Runner::StartUp() {
  if (app_->OnFrameworkConfig(app_->frameworkConfig) != 0) return false;
  if (app_->OnDisplayConfig(app_->displayConfig) != 0) return false;

  const Size screen{os::Device().screen_width, os::Device().screen_height};
  const std::u16string& caption = app_->displayConfig.caption;
  std::string error;
  if (!backend_.OpenWindow(caption, screen, error)) {
    std::fprintf(stderr, "cannot open the window: %s\n", error.c_str());
    return false;
  }
  window_ = std::make_unique<Window>(screen);
  window_->backend_ = &backend_;
  app_->window_ = window_.get();
  link_ = ListenForWindowClass(caption + u"_class");
  if (link_) backend_.WatchFd(link_->PollFd());

  if (app_->OnStart() != 0) return false;
  if (app_->OnPrepareDisplay() != 0) return false;
  display_ = std::make_unique<FrameworkDisplay>(screen.width, screen.height);
  display_->open_ = true;
  if (app_->InitDisplay(*display_) != 0) {
    display_->Close();
    return false;
  }
  return true;
}

void Runner::Loop() {
  int64_t timeout = 0;
  while (!ShouldEnd()) {
    events_.clear();
    backend_.Wait(timeout, events_);
    for (const Event& event : events_) {
      if (ShouldEnd()) break;
      HandleEvent(event);
    }
    if (!ShouldEnd()) TakeLinkRequests();
    if (!ShouldEnd() && display_->rebuilt_) {
      display_->rebuilt_ = false;
      activity_ = true;
      app_->OnDisplayRebuilt();
      window_->PostMessage(WM_PAINT, 0, 0);
    }
    if (!ShouldEnd()) DeliverMessages();
    if (!ShouldEnd()) DeliverTimers();
    if (ShouldEnd()) break;
    if (activity_ && state_ != State::kSuspended &&
        (!stepped_ || os::GetTickCount() - last_step_ >= kFrameIntervalMs)) {
      FrameStep();
    }
    timeout = NextTimeout();
  }
}

void Runner::HandleEvent(const Event& event) {
  const bool running = state_ == State::kRunning;
  switch (event.type) {
    case Event::Type::kPenDown:
      if (running) PenDown(event.x, event.y);
      break;
    case Event::Type::kPenMove:
      if (running && pen_down_) {
        activity_ = true;
        const int32_t reach = DoubleTapDistance(window_->screen_.width);
        if (tap_pending_ &&
            (std::abs(event.x - tap_point_.x) > reach || std::abs(event.y - tap_point_.y) > reach)) {
          tap_pending_ = false;  // that touch was a drag, not a tap
        }
        app_->OnPenMove(event.x, event.y);
      }
      break;
    case Event::Type::kPenUp:
      if (running && pen_down_) {
        activity_ = true;
        pen_down_ = false;
        app_->OnPenUp(event.x, event.y);
      }
      break;
    case Event::Type::kKeyDown:
      // A key already down is the keyboard's auto-repeat: the device has none.
      if (running && keys_down_.insert(event.key).second) {
        activity_ = true;
        app_->OnKeyDown(event.key);
      }
      break;
    case Event::Type::kKeyUp:
      // Only the key-up of a key-down the game saw: a key-up runs a soft key's
      // action, so one pressed while the game was inactive must not.
      if (running && keys_down_.erase(event.key) > 0) {
        activity_ = true;
        app_->OnKeyUp(event.key);
      }
      break;
    case Event::Type::kActivate:
      Activate();
      break;
    case Event::Type::kDeactivate:
      Deactivate();
      break;
    case Event::Type::kExpose:
      window_->PostMessage(WM_PAINT, 0, 0);
      break;
    case Event::Type::kDisplayRebuilt:
      display_->rebuilt_ = true;
      break;
    case Event::Type::kClose:
      window_->PostMessage(WM_CLOSE, 0, 0);
      break;
    case Event::Type::kWake:
      break;  // the requests are taken every turn
    case Event::Type::kEndRun:
      ended_ = true;
      break;
    case Event::Type::kFatal:
      fatal_ = true;
      fatal_text_ = event.text;
      break;
  }
}

void Runner::PenDown(int32_t x, int32_t y) {
  activity_ = true;
  const uint32_t now = os::GetTickCount();
  const int32_t reach = DoubleTapDistance(window_->screen_.width);
  const bool double_tap = tap_pending_ && now - tap_tick_ <= kDoubleTapMs &&
                          std::abs(x - tap_point_.x) <= reach &&
                          std::abs(y - tap_point_.y) <= reach;
  // A third tap starts afresh rather than making a second double tap.
  tap_pending_ = !double_tap;
  tap_tick_ = now;
  tap_point_ = Point{x, y};
  pen_down_ = true;
  app_->OnPenDown(x, y);
  if (double_tap && !ShouldEnd()) app_->OnDoubleTap(x, y);
}

void Runner::Deactivate() {
  if (state_ != State::kRunning) return;
  activity_ = true;
  // What is held now ends unseen: its key-up or pen-up arrives while inactive.
  pen_down_ = false;
  keys_down_.clear();
  tap_pending_ = false;
  if (app_->frameworkConfig.suspendOnDeactivate) {
    state_ = State::kSuspended;
    app_->OnSuspend();
    backend_.Minimise();
  } else {
    state_ = State::kInactive;
  }
}

void Runner::Activate() {
  if (state_ == State::kRunning) return;
  const State was = state_;
  state_ = State::kRunning;
  activity_ = true;
  app_->OnResume();
  // A window restored from the task bar is drawn anew.
  if (was == State::kSuspended) window_->PostMessage(WM_PAINT, 0, 0);
}

void Runner::TakeLinkRequests() {
  if (!link_) return;
  for (const os::RemoteRequest& request : link_->TakeRequests()) {
    switch (request.kind) {
      case os::RemoteRequest::Kind::kBringToFront:
        ++window_->bring_to_front_count_;
        backend_.BringToFront();
        break;
      case os::RemoteRequest::Kind::kPostMessage:
        window_->PostMessage(request.message, static_cast<uintptr_t>(request.wparam),
                             static_cast<intptr_t>(request.lparam));
        break;
      case os::RemoteRequest::Kind::kCopyData:
        break;  // the game's window takes no copy-data (the language selector's does)
    }
  }
}

void Runner::DeliverMessages() {
  // Only what was queued when the turn began: a handler that posts again
  // must not keep the loop from its events and timers.
  size_t count = window_->queue_.size();
  while (count-- > 0 && !window_->queue_.empty() && !ShouldEnd()) {
    const WindowMessage message = window_->queue_.front();
    window_->queue_.pop_front();
    activity_ = true;
    const int32_t handled =
        app_->OnWindowMessage(window_.get(), message.message, message.wparam, message.lparam);
    if (handled == 0) DefaultHandling(message);
    if (message.message == WM_TIMER) StepAfterTimer();
  }
}

void Runner::DefaultHandling(const WindowMessage& message) {
  if (message.message == WM_CLOSE ||
      (message.message == WM_COMMAND && message.wparam == kCommandAppExit)) {
    closing_ = true;
  }
}

void Runner::DeliverTimers() {
  struct Due {
    uint32_t id;
    uint64_t generation;
    uint32_t lateness;
  };
  std::vector<Due> due;
  const uint32_t now = os::GetTickCount();
  for (const auto& [id, slot] : window_->timers_) {
    if (static_cast<int32_t>(now - slot.due) >= 0) due.push_back(Due{id, slot.generation, now - slot.due});
  }
  // The longest waiting first; ids break ties so runs repeat exactly.
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.lateness != b.lateness ? a.lateness > b.lateness : a.id < b.id;
  });
  for (const Due& tick : due) {
    if (ShouldEnd()) return;
    auto it = window_->timers_.find(tick.id);
    // Killed, or set anew, by an earlier callback of this turn.
    if (it == window_->timers_.end() || it->second.generation != tick.generation) continue;
    Window::TimerSlot& slot = it->second;
    const uint32_t at = os::GetTickCount();
    slot.due += slot.interval;
    // After a stall the ticks that were missed are dropped, not caught up.
    if (static_cast<int32_t>(at - slot.due) >= 0) slot.due = at + slot.interval;
    activity_ = true;
    app_->OnWindowMessage(window_.get(), WM_TIMER, tick.id, 0);
    StepAfterTimer();
  }
}

void Runner::StepAfterTimer() {
  if (!ShouldEnd() && state_ != State::kSuspended) FrameStep();
}

void Runner::FrameStep() {
  const uint32_t now = os::GetTickCount();
  const uint32_t elapsed = stepped_ ? now - last_step_ : 0;
  stepped_ = true;
  last_step_ = now;
  activity_ = false;
  app_->RenderFrame(*display_, elapsed);
  if ((app_->frameworkConfig.flags & 1u) == 0 && display_->open_) {
    window_->ShowFrame(display_->pixels_.data(), display_->width_ * 2);
  }
}

int64_t Runner::NextTimeout() const {
  if (!window_->queue_.empty() || display_->rebuilt_) return 0;
  const uint32_t now = os::GetTickCount();
  int64_t timeout = -1;
  for (const auto& [id, slot] : window_->timers_) {
    const int64_t wait = std::max<int32_t>(0, static_cast<int32_t>(slot.due - now));
    timeout = timeout < 0 ? wait : std::min(timeout, wait);
  }
  if (activity_ && state_ != State::kSuspended) {
    const uint32_t since = now - last_step_;
    const int64_t wait = since >= kFrameIntervalMs ? 0 : kFrameIntervalMs - since;
    timeout = timeout < 0 ? wait : std::min(timeout, wait);
  }
  return timeout;
}

int RunFramework(CreateAppFunction create, std::vector<std::string> arguments, Backend& backend) {
  Runner runner(backend);
  return runner.Run(create, std::move(arguments));
}

}  // namespace qel::kit
