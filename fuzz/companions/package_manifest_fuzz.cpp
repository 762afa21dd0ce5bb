// Any bytes as a package manifest: reading never goes wrong, and what it
// accepts is within the manifest's limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/installer/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qel::installer;
  PackageManifest manifest;
  std::string error;
  if (!ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size), &manifest, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!IsValidPackageName(manifest.name) || manifest.values.size() > kMaxValues) std::abort();
  if (manifest.setup_library.find_first_of(u"/\\") != std::u16string::npos) std::abort();
  for (const RegistryEntry& v : manifest.values) {
    qel::os::RegRoot root;
    std::u16string key;
    if (!ParseKeyPath(KeyPathText(v.root, v.key), &root, &key) || key != v.key) std::abort();
  }
  return 0;
}
