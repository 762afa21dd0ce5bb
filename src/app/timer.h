// Window timers of the framework window. A screen asks the host for a timer
// and keeps the counted reference as long as it wants ticks; releasing the
// last reference stops the timer and frees its id. WM_TIMER messages are
// routed by id through the registry to the timer's callback, all on the one
// program thread.
#pragma once

#include <cstdint>
#include <map>

#include "base/ref_object.h"

namespace qel {

namespace kit {
class Window;
}

class TimerRegistry;

// A plain function taking one word: as a rule the object that owns the timer.
using TimerCallback = void (*)(void* argument);

class Timer : public RefObject {
 public:
  Timer(TimerCallback callback, void* argument, kit::Window* window,
        RefPtr<TimerRegistry> registry);
  // Kills the window timer and frees the id.
  ~Timer() override;

  // Takes the smallest free id and sets the window timer with it. True when
  // the window took the timer. Starting a running timer only changes its
  // interval; it keeps its id.
  bool Start(uint32_t interval_ms);

  TimerCallback callback;          // may be null: ticks are then handled doing nothing
  void* argument;                  // plain back-reference, kept alive by the timer's owner
  uint32_t id = 0;                 // 0 until started
  kit::Window* window;             // plain back-reference: the framework window outlives timers
  RefPtr<TimerRegistry> registry;  // counted: the registry outlives its timers
};

// Ids of the running timers. The registry does not count its timers: a timer
// removes itself when it goes.
class TimerRegistry : public RefObject {
 public:
  // Records the timer under the smallest id from 2 up that is not in use.
  uint32_t Add(Timer* timer);
  // The timer of `id`, or null (a tick still queued after its timer went).
  Timer* Find(uint32_t id) const;
  void Remove(uint32_t id);

 private:
  std::map<uint32_t, Timer*> timers_;
};

}  // namespace qel
