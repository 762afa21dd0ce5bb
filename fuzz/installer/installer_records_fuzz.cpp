// Any bytes as the registry file the installer keeps its records in: every
// record listed reads back (or is refused) without going wrong, and holds no
// more entries than the file could name.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/installer/installer.h"
#include "platform/os/registry.h"
#include "testing/temp_dir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A user of its own, whose folder goes again when the fuzzer ends.
  static qel::testing::IsolatedUser user;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new file renamed into place, as every program of the device writes it,
  // so the registry sees a new file at every run.
  static const std::string registry = qel::os::RegistryFilePath();
  const std::string temp = registry + ".in";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) __builtin_trap();
  if (size && std::fwrite(data, 1, size, out) != size) __builtin_trap();
  std::fclose(out);
  if (std::rename(temp.c_str(), registry.c_str()) != 0) __builtin_trap();

  for (const std::u16string& name : qel::installer::ListInstalledPackages()) {
    qel::installer::InstalledPackage package;
    if (!qel::installer::FindInstalledPackage(name, &package)) continue;
    const size_t entries = package.files.size() + package.folders.size() + package.keys.size() +
                           package.values.size();
    if (entries > size) __builtin_trap();
  }
  return 0;
}
