#include "testing/fake_clock.h"

#include <gtest/gtest.h>

namespace qel::testing {
namespace {

TEST(FakeClockTest, ReplacesTheTickCountForItsLifetime) {
  const uint32_t before = os::GetTickCount();
  EXPECT_NE(before, 0u);
  {
    FakeClock clock(0xFFFFFFF0u);
    EXPECT_EQ(os::GetTickCount(), 0xFFFFFFF0u);
    clock.Advance(0x20);
    EXPECT_EQ(os::GetTickCount(), 0x10u);  // wraps like the device's count
    os::Sleep(5);
    EXPECT_EQ(os::GetTickCount(), 0x15u);
  }
  // The system clock is back, and it only moves forward.
  EXPECT_GE(os::GetTickCount() - before, 0u);
  EXPECT_LT(os::GetTickCount() - before, 60000u);
}

TEST(FakeClockTest, NestedClocksRestoreInOrder) {
  FakeClock outer(100);
  {
    FakeClock inner(200);
    EXPECT_EQ(os::GetTickCount(), 200u);
  }
  EXPECT_EQ(os::GetTickCount(), 100u);
}

}  // namespace
}  // namespace qel::testing
