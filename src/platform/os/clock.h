// The device's millisecond tick count: monotonic, wrapping uint32_t, never
// starting at 0. Everything that animates is timed by it. Tests and the
// headless kit install a virtual clock in its place.
#pragma once

#include <cstdint>

namespace qel::os {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickCount() = 0;
  // Blocks (or, for a virtual clock, advances) for the given milliseconds.
  virtual void Sleep(uint32_t ms) = 0;
};

// Reads the installed clock (the system clock unless one was installed).
uint32_t GetTickCount();
void Sleep(uint32_t ms);

// Installs a clock for the whole process; null puts the system clock back.
// Answers the clock that was installed before. The caller keeps ownership.
Clock* InstallClock(Clock* clock);

// The real monotonic clock, offset so that its first reading is not 0.
Clock& SystemClock();

}  // namespace qel::os
