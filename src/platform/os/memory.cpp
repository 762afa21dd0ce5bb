#include "platform/os/memory.h"

#include <sys/mman.h>

#include <new>

namespace qel::os {

struct PageMapping {
  void* address;
  size_t size;
};

PageMapping* CreatePageMapping(size_t n) {
  if (n == 0) return nullptr;
  void* address = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  auto* mapping = new (std::nothrow) PageMapping{address, n};
  if (!mapping) munmap(address, n);
  return mapping;
}

void* MapPageView(PageMapping* mapping) { return mapping ? mapping->address : nullptr; }

void UnmapPageView(void*) {
  // The view is the mapping itself: its pages go when the mapping is closed.
}

void ClosePageMapping(PageMapping* mapping) {
  if (!mapping) return;
  munmap(mapping->address, mapping->size);
  delete mapping;
}

}  // namespace qel::os
