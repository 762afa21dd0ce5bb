// Any bytes as the user's XDG user-dirs file: the documents folder found in
// it is absolute or none.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = qel::os::DocumentsFolderOfUserDirs(
      std::string_view(reinterpret_cast<const char*>(data), size), "/home/player");
  if (!folder.empty() && folder.front() != '/') __builtin_trap();
  if (folder.size() > size + 12) __builtin_trap();  // no more than the file and the home folder
  return 0;
}
