/*
 * Keeps a buffer's bytes in one block, taken from a page-file mapping or from the heap, and moves
 * them when the block gets too small. Resize, Reserve, Init and the copy constructor get their
 * storage through Allocate, which chooses between the two sources, and Deallocate tells them apart
 * by comparing the pointer with view_. The mapper and the size limit are process-wide variables,
 * read without locking.
 */
#include "gfx/big_buffer.h"

#include <cstring>
#include <new>

#include "platform/os/memory.h"

namespace qel {
namespace {

// The device's own page-file mappings.
class DeviceMapper final : public PageFileMapper {
 public:
  PageFileBlock Map(size_t n) override {
    os::PageMapping* mapping = os::CreatePageMapping(n);
    return {mapping, os::MapPageView(mapping)};
  }
  void Unmap(PageFileBlock block) override {
    if (block.view) os::UnmapPageView(block.view);
    if (block.handle) os::ClosePageMapping(static_cast<os::PageMapping*>(block.handle));
  }
};

DeviceMapper g_device_mapper;
PageFileMapper* g_mapper = &g_device_mapper;
uint64_t g_allocation_limit = BigBuffer::kDefaultAllocationLimit;

}  // namespace

PageFileMapper* InstallPageFileMapper(PageFileMapper* mapper) {
  PageFileMapper* old = g_mapper;
  g_mapper = mapper;
  return old;
}

PageFileBlock MapPageFileBlock(size_t n) {
  if (!g_mapper) return {};
  return g_mapper->Map(n);
}

void UnmapPageFileBlock(PageFileBlock block) {
  if (g_mapper && (block.view || block.handle)) g_mapper->Unmap(block);
}

uint64_t BigBuffer::AllocationLimit() { return g_allocation_limit; }

uint64_t BigBuffer::SetAllocationLimit(uint64_t bytes) {
  uint64_t old = g_allocation_limit;
  g_allocation_limit = bytes;
  return old;
}

BigBuffer::BigBuffer(const BigBuffer& other) {
  const size_t n = other.size();
  if (n == 0) return;
  // Only size() bytes are taken, so the copy's capacity equals its size even if the source had
  // room to spare.
  begin_ = Allocate(n);
  std::memcpy(begin_, other.begin_, n);
  end_ = capacity_end_ = begin_ + n;
}

BigBuffer::~BigBuffer() {
  // Deallocate nulls handle_ and view_ when it unmaps the store, so the check below cannot close
  // the same mapping twice.
  if (begin_) Deallocate(begin_);
  // A mapping whose view was never used as storage (or a handle left without
  // a view) is still ours to close.
  if (view_ || handle_) UnmapPageFileBlock({handle_, view_});
}

bool BigBuffer::Init(size_t n) {
  if (begin_) Deallocate(begin_);
  // Cleared before Allocate, which may throw: the destructor would otherwise free the old block
  // again.
  begin_ = end_ = capacity_end_ = nullptr;
  if (n == 0) return false;
  begin_ = end_ = Allocate(n);
  capacity_end_ = begin_ + n;
  return true;
}

uint8_t* BigBuffer::Allocate(size_t n) {
  if (n > g_allocation_limit) throw std::bad_alloc();
  if (!view_ && n >= kMapThreshold) {
    // A handle whose view failed is closed here, before handle_ is overwritten below.
    if (handle_) UnmapPageFileBlock({handle_, nullptr});
    PageFileBlock block = MapPageFileBlock(n);
    handle_ = block.handle;
    view_ = block.view;
    if (view_) return static_cast<uint8_t*>(view_);
  }
  return static_cast<uint8_t*>(::operator new(n));
}

void BigBuffer::Deallocate(uint8_t* p) {
  if (!p) return;
  if (view_ && p == view_) {
    UnmapPageFileBlock({handle_, view_});
    handle_ = view_ = nullptr;
    return;
  }
  ::operator delete(p);
}

void BigBuffer::Regrow(size_t capacity) {
  const size_t old_size = size();
  // The new block is taken before the old one goes, so a mapped store grows
  // into the heap and gives its mapping back.
  uint8_t* block = Allocate(capacity);
  if (old_size) std::memcpy(block, begin_, old_size);
  if (begin_) Deallocate(begin_);
  begin_ = block;
  end_ = block + old_size;
  capacity_end_ = block + capacity;
}

void BigBuffer::Reserve(size_t n) {
  if (n > capacity()) Regrow(n);
}

void BigBuffer::Resize(size_t n) {
  const size_t old_size = size();
  if (n > capacity()) Regrow(n);
  // Also clears bytes left by an earlier shrink: going from 10 to 3 and back to 10 zeroes bytes 3
  // to 9 though no new block is taken.
  if (n > old_size) std::memset(begin_ + old_size, 0, n - old_size);
  end_ = begin_ + n;
}

}  // namespace qel
