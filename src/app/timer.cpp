#include "app/timer.h"

#include "platform/kit/window.h"

namespace qel {
namespace {

// 0 and 1 are never given out.
constexpr uint32_t kFirstTimerId = 2;

}  // namespace

Timer::Timer(TimerCallback callback, void* argument, kit::Window* window,
             RefPtr<TimerRegistry> registry)
    : callback(callback), argument(argument), window(window), registry(std::move(registry)) {}

Timer::~Timer() {
  if (id == 0) return;
  if (window) window->KillTimer(id);
  if (registry) registry->Remove(id);
}

bool Timer::Start(uint32_t interval_ms) {
  // A second id for the same timer would be left behind, pointing at it,
  // when the timer goes.
  if (id == 0 && registry) id = registry->Add(this);
  if (id == 0 || window == nullptr) return false;
  return window->SetTimer(id, interval_ms) == id;
}

uint32_t TimerRegistry::Add(Timer* timer) {
  uint32_t expected = kFirstTimerId;
  for (const auto& entry : timers_) {
    if (entry.first < expected) continue;
    if (entry.first != expected) break;
    ++expected;
  }
  timers_[expected] = timer;
  return expected;
}

Timer* TimerRegistry::Find(uint32_t id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? nullptr : it->second;
}

void TimerRegistry::Remove(uint32_t id) { timers_.erase(id); }

}  // namespace qel
