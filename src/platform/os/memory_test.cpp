/*
 * Checks that page mappings start zeroed, stay writable to their last byte and refuse sizes that
 * cannot be had.
 */
#include "platform/os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qel::os {
namespace {

TEST(PageMappingTest, GivesAZeroedWritableBlockUntilClosed) {
  constexpr size_t kSize = size_t{3} << 20;
  PageMapping* mapping = CreatePageMapping(kSize);
  ASSERT_NE(mapping, nullptr);
  auto* bytes = static_cast<uint8_t*>(MapPageView(mapping));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(MapPageView(mapping), bytes);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[kSize - 1], 0);
  bytes[0] = 1;
  bytes[kSize - 1] = 2;
  EXPECT_EQ(bytes[0] + bytes[kSize - 1], 3);
  UnmapPageView(bytes);
  ClosePageMapping(mapping);
}

TEST(PageMappingTest, RefusesEmptyAndImpossibleSizes) {
  EXPECT_EQ(CreatePageMapping(0), nullptr);
  // With 64-bit sizes this is 2^64 - 4096, a whole number of 4096-byte pages but far beyond the
  // address space, so the system refuses it.
  EXPECT_EQ(CreatePageMapping(SIZE_MAX - 4095), nullptr);
  EXPECT_EQ(MapPageView(nullptr), nullptr);
  ClosePageMapping(nullptr);
}

}  // namespace
}  // namespace qel::os
