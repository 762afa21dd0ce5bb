// The pixel store of bitmaps: a growable byte array whose large blocks
// (1 MiB and more) are mapped from the device's page file instead of taken
// from the heap, so big pictures do not fragment the heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// One page-file mapping: either member is null when its step failed.
struct PageFileBlock {
  void* handle = nullptr;
  void* view = nullptr;
};

// Where page-file blocks come from: the device's page-file mappings unless
// another mapper is installed; with none (null) every block comes from the
// heap (a failed mapping is never an error). Tests install a fake to watch
// which blocks get mapped.
class PageFileMapper {
 public:
  virtual ~PageFileMapper() = default;
  // A zeroed, writable block of n bytes.
  virtual PageFileBlock Map(size_t n) = 0;
  // Unmaps a non-null view, then closes a non-null handle.
  virtual void Unmap(PageFileBlock block) = 0;
};

// Installs a mapper for the whole process (null: none) and answers the one
// installed before. The caller keeps ownership.
PageFileMapper* InstallPageFileMapper(PageFileMapper* mapper);

PageFileBlock MapPageFileBlock(size_t n);
void UnmapPageFileBlock(PageFileBlock block);

class BigBuffer {
 public:
  // Blocks of this size and more are mapped.
  static constexpr size_t kMapThreshold = size_t{1} << 20;
  // The default largest single block. A request beyond the limit fails like
  // an exhausted heap, so an absurd size is refused instead of the system
  // killing the process when the pages are touched.
  static constexpr uint64_t kDefaultAllocationLimit = uint64_t{256} << 20;

  static uint64_t AllocationLimit();
  // Answers the limit before; tests lower it to reach the failure path.
  static uint64_t SetAllocationLimit(uint64_t bytes);

  BigBuffer() = default;  // no mapping, empty
  BigBuffer(const BigBuffer& other);
  BigBuffer& operator=(const BigBuffer&) = delete;
  ~BigBuffer();

  // Drops the contents and allocates exactly n bytes (size 0, capacity n);
  // the caller fills them and sets the size. n = 0 leaves the buffer empty
  // and answers false.
  bool Init(size_t n);

  // A block of n bytes: mapped when the buffer holds no view and n is at
  // least kMapThreshold, else (or when the mapping fails) from the heap.
  // Throws std::bad_alloc when the block cannot be had.
  uint8_t* Allocate(size_t n);
  // Gives a block back: the mapped view is unmapped (the buffer then holds no
  // mapping), any other block goes back to the heap.
  void Deallocate(uint8_t* p);

  uint8_t* data() { return begin_; }
  const uint8_t* data() const { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  size_t capacity() const { return static_cast<size_t>(capacity_end_ - begin_); }
  bool empty() const { return begin_ == end_; }

  // Sets the size; bytes added are zero. Grows the storage to exactly n when
  // the capacity is short (old bytes kept at their offsets).
  void Resize(size_t n);
  // Grows the capacity to at least n without changing the size.
  void Reserve(size_t n);

  // Whether the storage is this buffer's mapped view.
  bool IsMapped() const { return view_ != nullptr && begin_ == view_; }

 private:
  void Regrow(size_t capacity);

  void* handle_ = nullptr;  // page-file mapping held, or null
  void* view_ = nullptr;    // that mapping's view, or null
  uint8_t* begin_ = nullptr;
  uint8_t* end_ = nullptr;
  uint8_t* capacity_end_ = nullptr;
};

}  // namespace qel
