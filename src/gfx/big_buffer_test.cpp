/*
 * Checks where BigBuffer takes its blocks from, that mappings are closed, and that growth, copying
 * and failure keep the bytes right. The fixture puts a counting fake in place of the process-wide
 * mapper before each test and restores the old one afterwards. By then the buffers local to the
 * test body are gone, so TearDown can demand that no view is live and that handles closed equal
 * mappings made. The two tests outside the fixture run with no mapper and with the device's own.
 */
#include "gfx/big_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace qel {
namespace {

// Hands out zeroed heap blocks as "mappings" and records every call, so a
// test can see which requests were mapped and that each mapping is closed.
class FakeMapper : public PageFileMapper {
 public:
  PageFileBlock Map(size_t n) override {
    ++maps;
    // Counting from 1 keeps the handle non-null, which Unmap needs in order to count it as closed;
    // it is only a number and is not dereferenced.
    void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(++next_handle));
    if (fail_views) return {handle, nullptr};
    void* view = std::calloc(n, 1);
    live.push_back(view);
    return {handle, view};
  }
  void Unmap(PageFileBlock block) override {
    ++unmaps;
    if (block.handle) ++closed_handles;
    if (block.view) {
      std::erase(live, block.view);
      std::free(block.view);
    }
  }

  int maps = 0;
  int unmaps = 0;
  int closed_handles = 0;
  bool fail_views = false;
  std::vector<void*> live;

 private:
  int next_handle = 0;
};

class BigBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { old_ = InstallPageFileMapper(&mapper_); }
  void TearDown() override {
    InstallPageFileMapper(old_);
    EXPECT_TRUE(mapper_.live.empty()) << "a mapping was never unmapped";
    EXPECT_EQ(mapper_.closed_handles, mapper_.maps) << "a mapping handle was never closed";
  }

  FakeMapper mapper_;
  PageFileMapper* old_ = nullptr;
};

TEST_F(BigBufferTest, OneMebibyteIsMappedAndOneByteLessComesFromTheHeap) {
  BigBuffer big;
  big.Resize(BigBuffer::kMapThreshold);
  EXPECT_TRUE(big.IsMapped());
  EXPECT_EQ(mapper_.maps, 1);

  BigBuffer small;
  // 1,048,575 bytes fail the n >= kMapThreshold test, so the map count stays at 1.
  small.Resize(BigBuffer::kMapThreshold - 1);
  EXPECT_FALSE(small.IsMapped());
  EXPECT_EQ(mapper_.maps, 1);
}

TEST_F(BigBufferTest, ASecondLargeBlockWhileTheMappedOneIsInUseComesFromTheHeap) {
  BigBuffer buffer;
  // Allocate does not touch data() or size(), so blocks taken directly have to be given back by
  // hand.
  uint8_t* first = buffer.Allocate(BigBuffer::kMapThreshold);
  uint8_t* second = buffer.Allocate(2 * BigBuffer::kMapThreshold);
  EXPECT_EQ(mapper_.maps, 1);
  buffer.Deallocate(second);
  buffer.Deallocate(first);
  EXPECT_EQ(mapper_.unmaps, 1);

  // With the view given back, the next large block is mapped anew.
  uint8_t* again = buffer.Allocate(BigBuffer::kMapThreshold);
  EXPECT_EQ(mapper_.maps, 2);
  buffer.Deallocate(again);
}

TEST_F(BigBufferTest, AMappedStoreGrowsIntoTheHeapAndReleasesItsMapping) {
  BigBuffer buffer;
  buffer.Resize(BigBuffer::kMapThreshold);
  buffer.data()[0] = 7;
  buffer.data()[BigBuffer::kMapThreshold - 1] = 9;
  // The old view is still held while the new block is taken, so the 1,048,592 bytes come from the
  // heap although they exceed the threshold.
  buffer.Resize(BigBuffer::kMapThreshold + 16);
  EXPECT_FALSE(buffer.IsMapped());
  EXPECT_EQ(mapper_.unmaps, 1);
  EXPECT_EQ(buffer.data()[0], 7);
  EXPECT_EQ(buffer.data()[BigBuffer::kMapThreshold - 1], 9);
  for (size_t i = BigBuffer::kMapThreshold; i < buffer.size(); ++i) EXPECT_EQ(buffer.data()[i], 0);
}

TEST_F(BigBufferTest, AFailedMappingFallsBackToTheHeapAndItsHandleIsClosed) {
  mapper_.fail_views = true;
  {
    BigBuffer buffer;
    buffer.Resize(BigBuffer::kMapThreshold);
    EXPECT_FALSE(buffer.IsMapped());
    ASSERT_NE(buffer.data(), nullptr);
    // The next attempt closes the handle left from the failed one.
    buffer.Resize(2 * BigBuffer::kMapThreshold);
    EXPECT_EQ(mapper_.maps, 2);
    EXPECT_EQ(mapper_.closed_handles, 1);
  }
  // The second handle is closed by the destructor, which is why the buffer lives in an inner
  // scope.
  EXPECT_EQ(mapper_.closed_handles, 2);
}

TEST_F(BigBufferTest, GrowthKeepsBytesAndZeroesTheRest) {
  BigBuffer buffer;
  buffer.Resize(3);
  buffer.data()[0] = 1;
  buffer.data()[2] = 3;
  // With capacity 3 this takes a new block, copies 3 bytes and zeroes the other 7.
  buffer.Resize(10);
  const std::vector<uint8_t> want = {1, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size()), want);
}

TEST_F(BigBufferTest, InitTakesExactlyTheCapacityAndZeroLeavesItEmpty) {
  BigBuffer buffer;
  EXPECT_TRUE(buffer.Init(64));
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.capacity(), 64u);
  EXPECT_FALSE(buffer.Init(0));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.data(), nullptr);
}

TEST_F(BigBufferTest, ACopyHasItsOwnStorageWithTheSameBytes) {
  BigBuffer a;
  a.Resize(4);
  a.data()[1] = 42;
  BigBuffer b(a);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_NE(b.data(), a.data());
  EXPECT_EQ(b.data()[1], 42);
}

TEST_F(BigBufferTest, ARequestBeyondTheLimitFailsLikeAnExhaustedHeap) {
  const uint64_t old = BigBuffer::SetAllocationLimit(1000);
  BigBuffer buffer;
  // Exactly the limit passes, since only n > limit is refused.
  EXPECT_NO_THROW(buffer.Resize(1000));
  EXPECT_THROW(buffer.Resize(1001), std::bad_alloc);
  EXPECT_EQ(buffer.size(), 1000u);  // a failed growth leaves the store as it was
  BigBuffer::SetAllocationLimit(old);
}

TEST(BigBufferNoMapperTest, WithoutAMapperLargeBlocksComeFromTheHeap) {
  PageFileMapper* old = InstallPageFileMapper(nullptr);
  BigBuffer buffer;
  buffer.Resize(BigBuffer::kMapThreshold);
  EXPECT_FALSE(buffer.IsMapped());
  // Heap memory does not come zeroed; the last byte is 0 because Resize clears what it adds.
  EXPECT_EQ(buffer.data()[BigBuffer::kMapThreshold - 1], 0);
  InstallPageFileMapper(old);
}

TEST(BigBufferDeviceMapperTest, LargeBlocksAreMappedFromTheDeviceByDefault) {
  BigBuffer buffer;
  // One byte past the threshold, so index kMapThreshold is the last byte of the block.
  buffer.Resize(BigBuffer::kMapThreshold + 1);
  EXPECT_TRUE(buffer.IsMapped());
  EXPECT_EQ(buffer.data()[BigBuffer::kMapThreshold], 0);
  buffer.data()[BigBuffer::kMapThreshold] = 7;
  BigBuffer small;
  small.Resize(BigBuffer::kMapThreshold - 1);
  EXPECT_FALSE(small.IsMapped());
}

}  // namespace
}  // namespace qel
