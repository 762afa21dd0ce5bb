/*
 * Installs the clock on construction and puts the previous one back on destruction, so nested
 * clocks must end in reverse order.
 */
#include "testing/fake_clock.h"

namespace qel::testing {

FakeClock::FakeClock(uint32_t start) : now_(start), previous_(os::InstallClock(this)) {}

FakeClock::~FakeClock() { os::InstallClock(previous_); }

}  // namespace qel::testing
