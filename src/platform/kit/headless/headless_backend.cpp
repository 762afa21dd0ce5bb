/*
 * Plays a script to the kit's loop on a virtual clock and writes frames as PNG files. Each Wait
 * resumes at next_step_ and returns once it has an event to hand over or the loop's timeout is
 * used up. When the steps run out it sends one close event, then allows the game a limited virtual
 * time to end. The clock moves only in Wait and in Sleep.
 */
#include "platform/kit/headless/headless_backend.h"

#include <cstdio>

#include "platform/kit/headless/png_io.h"

namespace qel::kit {

// clock_ is declared before previous_clock_, so it is already constructed when it is installed
// here.
HeadlessBackend::HeadlessBackend(Script script, std::string frames_dir)
    : previous_clock_(os::InstallClock(&clock_)),
      script_(std::move(script)),
      frames_dir_(std::move(frames_dir)) {}

HeadlessBackend::~HeadlessBackend() { os::InstallClock(previous_clock_); }

bool HeadlessBackend::OpenWindow(const std::u16string& caption, Size screen, std::string& error) {
  screen_ = screen;
  shown_.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0);
  return true;
}

void HeadlessBackend::Show(const uint16_t* pixels) {
  shown_.assign(pixels, pixels + shown_.size());
  // Compares with the last frame written, which is empty at first, so the first frame of a real
  // screen is written even if it is all black. After a failed write no more frames are tried.
  if (frames_dir_.empty() || !pending_fatal_.empty() || shown_ == last_written_) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06u.png", frames_written_ + 1);
  std::string error;
  if (!WritePng565(frames_dir_ + name, shown_.data(), screen_.width, screen_.height, error)) {
    // Show has no way to report an error, so the text is kept for the next Wait to deliver as
    // kFatal.
    pending_fatal_ = error;
    return;
  }
  ++frames_written_;
  last_written_ = shown_;
}

bool HeadlessBackend::AdvanceTowards(uint32_t until, int64_t timeout_ms) {
  const int32_t left = static_cast<int32_t>(until - clock_.now);
  if (left <= 0) return true;
  // Arriving exactly at the timeout counts as arriving. For a wait of 100 ms with a timer every
  // 30, three calls advance 30 each and answer false, and the fourth covers the last 10 and
  // answers true.
  if (timeout_ms < 0 || timeout_ms >= left) {
    clock_.now = until;
    return true;
  }
  clock_.now += static_cast<uint32_t>(timeout_ms);
  return false;
}

void HeadlessBackend::Wait(int64_t timeout_ms, std::vector<Event>& events) {
  auto fatal = [&events](std::string text) {
    Event event;
    event.type = Event::Type::kFatal;
    event.text = std::move(text);
    events.push_back(std::move(event));
  };
  if (!pending_fatal_.empty()) return fatal(pending_fatal_);

  // Starting a wait or taking a screenshot hands over no event, so the loop goes on to the next
  // step within the same call.
  for (;;) {
    if (waiting_) {
      // The loop's deadline comes first: timers and frames run in between.
      if (!AdvanceTowards(wait_until_, timeout_ms)) return;
      waiting_ = false;
      return;  // let the loop look at the moment the wait ends
    }
    if (next_step_ >= script_.steps.size()) break;
    const ScriptStep& step = script_.steps[next_step_++];
    switch (step.kind) {
      case ScriptStep::Kind::kEvent:
        // One event per turn of the loop, like a real queue handing them over.
        events.push_back(step.event);
        return;
      case ScriptStep::Kind::kWait:
        waiting_ = true;
        wait_until_ = clock_.now + step.wait_ms;
        break;
      case ScriptStep::Kind::kScreenshot: {
        std::string error;
        // Saves the frame shown last, or a black one if nothing has been shown since OpenWindow.
        if (!WritePng565(step.path, shown_.data(), screen_.width, screen_.height, error)) {
          return fatal(script_.name + ":" + std::to_string(step.line) + ": " + error);
        }
        break;
      }
    }
  }

  if (!closed_) {
    closed_ = true;
    closed_at_ = clock_.now;
    Event close;
    close.type = Event::Type::kClose;
    events.push_back(close);
    return;
  }
  // The grace time counts from the close event, however many short waits the game's timers split
  // it into.
  if (AdvanceTowards(closed_at_ + kEndGraceMs, timeout_ms)) {
    fatal(script_.name + ": the program did not end after the script's last command");
  }
}

}  // namespace qel::kit
