// What a package's setup library offers the device's installer: four entry
// points with C names, called around installing and uninstalling.
//
//   Install_Init    before any file of the package is copied. first_call is
//                   1 on the installer's first call for this installation;
//                   previously_installed is 1 when a version of the package
//                   is installed already (it is uninstalled next, with its own
//                   setup library's Uninstall_Init and Uninstall_Exit, before
//                   the new files are copied). Answers kInstallInitContinue
//                   or kInstallInitCancel.
//   Install_Exit    after every file and registry value is in place; the
//                   failure counts are those of the copy (0 here: a failed
//                   copy stops the installation before this call). Answers
//                   kInstallExitDone, or kInstallExitUninstall to have the
//                   installation removed again.
//   Uninstall_Init  before any file of the installed package is removed.
//                   Answers kUninstallInitContinue or kUninstallInitCancel.
//   Uninstall_Exit  after the files and registry values are gone.
//
// `window` is the installer's window, owner of any message box; it may be
// null. Folders are device paths in UTF-16, NUL-terminated.
#pragma once

#include <cstdint>

namespace qel::installer {

using InstallerWindow = void*;

inline constexpr int32_t kInstallInitContinue = 0;
inline constexpr int32_t kInstallInitCancel = 1;
inline constexpr int32_t kInstallExitDone = 0;
inline constexpr int32_t kInstallExitUninstall = 1;
inline constexpr int32_t kUninstallInitContinue = 0;
inline constexpr int32_t kUninstallInitCancel = 1;
inline constexpr int32_t kUninstallExitDone = 0;

extern "C" {
using InstallInitFunction = int32_t (*)(InstallerWindow window, int32_t first_call,
                                        int32_t previously_installed, const char16_t* folder);
using InstallExitFunction = int32_t (*)(InstallerWindow window, const char16_t* folder,
                                        uint16_t failed_folders, uint16_t failed_files,
                                        uint16_t failed_keys, uint16_t failed_values,
                                        uint16_t failed_shortcuts);
using UninstallInitFunction = int32_t (*)(InstallerWindow window, const char16_t* folder);
using UninstallExitFunction = int32_t (*)(InstallerWindow window);
}

inline constexpr const char* kInstallInitName = "Install_Init";
inline constexpr const char* kInstallExitName = "Install_Exit";
inline constexpr const char* kUninstallInitName = "Uninstall_Init";
inline constexpr const char* kUninstallExitName = "Uninstall_Exit";

}  // namespace qel::installer
