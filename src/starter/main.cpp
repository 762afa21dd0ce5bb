// Starter: starts the game beside it and waits for it. It has no window and
// reads no command line of its own.
#include "platform/os/files.h"
#include "starter/launcher.h"

int main() {
  qel::DeviceProcessSystem system;
  return qel::StarterMain(qel::os::GetProgramPath(), system,
                          [](std::u16string_view path) { return qel::os::GetFileAttributes(path); });
}
