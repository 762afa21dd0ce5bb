// A virtual tick count for tests: installed for its lifetime, moved only by
// Advance (or by Sleep, which advances instead of blocking).
#pragma once

#include <cstdint>

#include "platform/os/clock.h"

namespace qel::testing {

class FakeClock final : public os::Clock {
 public:
  // The default start is close to the 32-bit wrap, so elapsed-time arithmetic
  // that forgets the wrap shows up in tests.
  explicit FakeClock(uint32_t start = 0xFFFF0000u);
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint32_t TickCount() override { return now_; }
  void Sleep(uint32_t ms) override { now_ += ms; }

  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t now) { now_ = now; }

 private:
  uint32_t now_;
  os::Clock* previous_;
};

}  // namespace qel::testing
