// The setup library's exports: exactly the four entry points the device's
// installer calls (the build exports nothing else).
#include <cstdint>
#include <string>

#include "platform/installer/setup_library.h"
#include "platform/os/device_profile.h"
#include "setup/install_hooks.h"
#include "setup/uninstall_hooks.h"

namespace {

std::u16string FolderOf(const char16_t* folder) { return folder ? std::u16string(folder) : std::u16string(); }

// The library's entry when it is attached to a process. It has a copy of the
// device services of its own, so it learns the device the way every program
// of it does: from the environment the installer runs in.
__attribute__((constructor)) void AttachToProcess() { qel::os::InitDeviceProfile({}); }

}  // namespace

extern "C" {

int32_t Install_Init(qel::installer::InstallerWindow window, int32_t first_call,
                     int32_t previously_installed, const char16_t* folder) {
  return qel::InstallInit(window, first_call != 0, previously_installed != 0, FolderOf(folder));
}

int32_t Install_Exit(qel::installer::InstallerWindow window, const char16_t* folder,
                     uint16_t failed_folders, uint16_t failed_files, uint16_t failed_keys,
                     uint16_t failed_values, uint16_t failed_shortcuts) {
  return qel::InstallExit(window, FolderOf(folder));
}

int32_t Uninstall_Init(qel::installer::InstallerWindow window, const char16_t* folder) {
  return qel::UninstallInit(window, FolderOf(folder));
}

int32_t Uninstall_Exit(qel::installer::InstallerWindow window) {
  return qel::UninstallExit(window);
}

}  // extern "C"
