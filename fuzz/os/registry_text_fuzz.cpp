// Any bytes as a registry file: reading never goes wrong, and whatever reads
// (damaged lines skipped) is written back in a form that reads to the same
// thing again, with no damaged line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel::os::regtext;
  Tree tree;
  std::vector<size_t> bad_lines;
  if (!Parse(std::string_view(reinterpret_cast<const char*>(data), size), &tree, &bad_lines)) return 0;
  const std::string first = Serialize(tree);
  Tree again;
  if (!Parse(first, &again, &bad_lines) || !bad_lines.empty()) std::abort();
  if (Serialize(again) != first) std::abort();
  return 0;
}
