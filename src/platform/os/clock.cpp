#include "platform/os/clock.h"

#include <chrono>
#include <thread>

namespace qel::os {
namespace {

class MonotonicClock final : public Clock {
 public:
  uint32_t TickCount() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    // Starts well away from 0 so that code treating 0 as "never" is exercised
    // the way it is on the device, where the count is the time since boot.
    return static_cast<uint32_t>(kBase + static_cast<uint64_t>(ms.count()));
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  static constexpr uint64_t kBase = 60000;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

Clock* g_installed = nullptr;

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

Clock* InstallClock(Clock* clock) {
  Clock* previous = g_installed;
  g_installed = clock;
  return previous;
}

uint32_t GetTickCount() { return (g_installed ? *g_installed : SystemClock()).TickCount(); }

void Sleep(uint32_t ms) { (g_installed ? *g_installed : SystemClock()).Sleep(ms); }

}  // namespace qel::os
