// The device's installer: installs a package folder (package.h) into a
// program folder and uninstalls it again, calling the package's setup
// library (setup_library.h) at the moments the device calls it.
//
// Installing, in order: the manifest is read and the files are listed; a
// package that would replace what is not its own is refused before anything
// is done (a file another installed package lists, a file there already that
// no version of this package installed, a value another package lists); the
// setup library is loaded and asked Install_Init (first call, and whether the
// package is installed already); a package installed already is uninstalled
// (with its own kept setup library's Uninstall_Init and Uninstall_Exit); the
// program folder and the files are put in place and the registry values
// written; the installation is recorded; Install_Exit. A failed copy undoes
// everything done so far; Install_Exit answering "uninstall" removes the
// installation again (without uninstall hooks, as the device does).
//
// Uninstalling: Uninstall_Init of the kept setup library; the recorded files,
// the folders and registry keys the installation created (when they are
// empty) and the recorded values are removed; Uninstall_Exit. Only what is
// the package's own goes: files inside its program folder, nothing another
// package lists, nothing of the installer's records. A package whose
// uninstallation is under way in a live process is not uninstalled a second
// time from within it, so a setup library cannot recurse into its own
// removal.
//
// The record of each installed package lives in the device registry below
// HKEY_LOCAL_MACHINE "Software\Apps\NAME" ("InstlDir", "SetupLibrary", and the
// subkeys "Files", "Folders", "Keys", "Values"), which no package may write
// (package.h); the setup library is kept as APPDATA/AppMgr/NAME/FILE. Setup
// libraries stay mapped once loaded: what they leave running (a reaper of a
// started program) must not lose its code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/installer/package.h"
#include "platform/installer/setup_library.h"

namespace qel::installer {

enum class Status {
  kOk,
  kBadPackage,    // no usable manifest, setup library or file list
  kCancelled,     // the setup library's Init answered cancel
  kRemovedAgain,  // Install_Exit asked for the installation to be removed again
  kNotInstalled,  // no package of that name
  kBusy,          // its uninstallation is under way already
  kFailed,        // a file could not be put in place
  kRefused,       // it would replace a file that is not its own
};

const char* StatusText(Status status);

struct InstalledPackage {
  std::u16string name;
  std::u16string folder;         // the program folder, no closing separator
  std::u16string setup_library;  // the kept copy, or empty
  std::vector<std::u16string> files;    // installed files
  std::vector<std::u16string> folders;  // folders the installation made, outer first
  std::vector<std::u16string> keys;     // keys it made, "HKLM\..." outer first
  std::vector<RegistryEntry> values;    // values it wrote (text already expanded)
};

// Installs the package; `error` (may be null) tells what went wrong.
Status InstallPackage(const std::u16string& package_folder, const std::u16string& program_folder,
                      InstallerWindow window, std::string* error);

// Uninstalls the package of that name.
Status UninstallPackage(const std::u16string& name, InstallerWindow window, std::string* error);

// The record of an installed package. False when there is none.
bool FindInstalledPackage(const std::u16string& name, InstalledPackage* package);

// The names of every installed package.
std::vector<std::u16string> ListInstalledPackages();

// Tells the device's configuration service which program installs
// (platform/shell/config_document.h).
void RegisterInstaller(const std::u16string& program_path);

}  // namespace qel::installer
