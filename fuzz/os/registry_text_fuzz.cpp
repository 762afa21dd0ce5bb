// Any bytes as a registry file: reading never goes wrong, and whatever reads
// is written back in a form that reads to the same thing again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel::os::regtext;
  Tree tree;
  size_t bad_line = 0;
  if (!Parse(std::string_view(reinterpret_cast<const char*>(data), size), &tree, &bad_line)) return 0;
  const std::string first = Serialize(tree);
  Tree again;
  if (!Parse(first, &again, &bad_line)) std::abort();
  if (Serialize(again) != first) std::abort();
  return 0;
}
