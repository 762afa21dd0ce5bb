// Any bytes as the registry file the installer keeps its records in: every
// record listed reads back (or is refused) without going wrong, and holds no
// more entries than the file could name.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/installer/installer.h"

namespace {

std::string g_registry;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/qel-installer-fuzz-XXXXXX";
  if (!::mkdtemp(folder)) __builtin_trap();
  g_registry = std::string(folder) + "/registry";
  ::setenv("QELPUZZLE_REGISTRY", g_registry.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new file renamed into place, as every program of the device writes it,
  // so the registry sees a new file at every run.
  const std::string temp = g_registry + ".in";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) __builtin_trap();
  if (size && std::fwrite(data, 1, size, out) != size) __builtin_trap();
  std::fclose(out);
  if (std::rename(temp.c_str(), g_registry.c_str()) != 0) __builtin_trap();

  for (const std::u16string& name : qel::installer::ListInstalledPackages()) {
    qel::installer::InstalledPackage package;
    if (!qel::installer::FindInstalledPackage(name, &package)) continue;
    const size_t entries = package.files.size() + package.folders.size() + package.keys.size() +
                           package.values.size();
    if (entries > size) __builtin_trap();
  }
  return 0;
}
