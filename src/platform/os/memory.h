// Page-file mappings: large zeroed blocks that come from the system's pages
// rather than the heap, the way the device keeps big pixel stores out of its
// small heap. A mapping is made, viewed, unviewed and closed, like the
// device's named-memory sections.
#pragma once

#include <cstddef>

namespace qel::os {

struct PageMapping;

// A zeroed, writable mapping of n bytes, or null (n == 0, or the system
// refused).
PageMapping* CreatePageMapping(size_t n);
// The mapping's block, or null for a null mapping. The same address each time.
void* MapPageView(PageMapping* mapping);
// Ends a view; the pages stay until the mapping is closed.
void UnmapPageView(void* view);
// Releases the mapping and its pages; null does nothing.
void ClosePageMapping(PageMapping* mapping);

}  // namespace qel::os
