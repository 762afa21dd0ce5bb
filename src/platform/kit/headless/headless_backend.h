// The backend without a window: input from a script (script.h), time from a
// virtual clock installed for the backend's lifetime, frames to PNG files.
// Waiting costs no real time: the clock jumps to the next deadline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/backend.h"
#include "platform/kit/headless/script.h"
#include "platform/os/clock.h"

namespace qel::kit {

class HeadlessBackend final : public Backend {
 public:
  // Where the virtual clock starts, the same on every run.
  static constexpr uint32_t kStartTick = 1'000'000;
  // After the script has ended and the window was closed, the game has this
  // much virtual time to end before the run is called stuck.
  static constexpr uint32_t kEndGraceMs = 10'000;

  // `frames_dir`: when not empty, every presented frame that differs from the
  // last one written goes there as frame-NNNNNN.png.
  HeadlessBackend(Script script, std::string frames_dir);
  ~HeadlessBackend() override;

  bool OpenWindow(const std::u16string& caption, Size screen, std::string& error) override;
  void CloseWindow() override {}
  void Show(const uint16_t* pixels) override;
  void Minimise() override { ++minimise_count_; }
  void BringToFront() override { ++bring_to_front_count_; }
  void Wait(int64_t timeout_ms, std::vector<Event>& events) override;

  int32_t minimise_count() const { return minimise_count_; }
  int32_t bring_to_front_count() const { return bring_to_front_count_; }
  uint32_t frames_written() const { return frames_written_; }

 private:
  class VirtualClock final : public os::Clock {
   public:
    uint32_t TickCount() override { return now; }
    void Sleep(uint32_t ms) override { now += ms; }
    uint32_t now = kStartTick;
  };

  // Lets up to `timeout_ms` pass, at most until `until`; true when it got there.
  bool AdvanceTowards(uint32_t until, int64_t timeout_ms);

  VirtualClock clock_;
  os::Clock* previous_clock_;
  Script script_;
  size_t next_step_ = 0;
  bool waiting_ = false;
  uint32_t wait_until_ = 0;
  bool closed_ = false;  // the implicit quit at the end was sent
  uint32_t closed_at_ = 0;

  Size screen_;
  std::vector<uint16_t> shown_;
  std::string frames_dir_;
  std::vector<uint16_t> last_written_;
  uint32_t frames_written_ = 0;
  std::string pending_fatal_;
  int32_t minimise_count_ = 0;
  int32_t bring_to_front_count_ = 0;
};

}  // namespace qel::kit
