// A package folder as the device's installer takes it: the files to install,
// laid out as they go into the program folder, and a manifest "package.txt"
// beside them (UTF-8, one KEY=VALUE a line; blank lines and lines starting
// with '#' are skipped):
//
//   name=Qel Puzzle                 the package's name (required): what the
//                                   device lists it under and what the
//                                   configuration service uninstalls it by
//   setup=librigger.so              its setup library (optional), a file of
//                                   the package folder; it is not installed
//                                   but kept by the installer for the
//                                   uninstallation
//   value=HKLM\Software\Qel Software\Qel Puzzle\Packs|Nature Pack|sz:%InstallDir%/nature.pak
//   value=HKCU\Software\Example|Count|dword:5
//                                   a registry value to write (and to remove
//                                   at uninstallation): the key (HKLM\ or
//                                   HKCU\ first), the value's name, its
//                                   content as sz:TEXT or dword:NUMBER
//                                   (decimal or 0x hex). %InstallDir% stands
//                                   for the program folder, without a
//                                   closing separator.
//
// Every other regular file below the package folder is installed, keeping
// its place; a symbolic link or any other kind of entry refuses the package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/registry.h"

namespace qel::installer {

inline constexpr char16_t kManifestName[] = u"package.txt";
inline constexpr size_t kMaxManifestBytes = 1u << 20;
inline constexpr size_t kMaxValues = 1000;
inline constexpr size_t kMaxPackageName = 200;
// Below HKEY_LOCAL_MACHINE: the installer's records of installed packages.
inline constexpr char16_t kAppsKey[] = u"Software\\Apps";

struct RegistryEntry {
  os::RegRoot root = os::RegRoot::kLocalMachine;
  std::u16string key;   // below the root, parts separated by '\'
  std::u16string name;  // the value's name ("" the key's default value)
  uint32_t type = os::kRegSz;
  std::u16string text;  // kRegSz, before %InstallDir% is replaced
  uint32_t dword = 0;   // kRegDword
};

struct PackageManifest {
  std::u16string name;
  std::u16string setup_library;  // a file name in the package folder, or empty
  std::vector<RegistryEntry> values;
};

// Reads a manifest. False with `error` set (naming the line) for anything it
// does not take: unknown keys, a repeated name or setup, a name that is empty,
// too long, or holds '\' or control characters, a setup that is not a plain
// file name, a value line that does not parse or that writes into the
// installer's own records.
bool ParseManifest(std::string_view text, PackageManifest* manifest, std::string* error);

// Reads folder/package.txt.
bool LoadManifest(const std::u16string& package_folder, PackageManifest* manifest,
                  std::string* error);

// Whether a text can be a package name.
bool IsValidPackageName(std::u16string_view name);

// The text with every %InstallDir% replaced by the folder.
std::u16string ExpandInstallDir(std::u16string_view text, std::u16string_view folder);

// "HKLM\" or "HKCU\" followed by the key: a root and the path below it.
bool ParseKeyPath(std::u16string_view text, os::RegRoot* root, std::u16string* key);
std::u16string KeyPathText(os::RegRoot root, std::u16string_view key);

// Whether two keys are one for the device registry: the same root, the same
// parts without regard to ASCII case (empty parts do not count).
bool SameKey(os::RegRoot root_a, std::u16string_view a, os::RegRoot root_b, std::u16string_view b);

// Whether the key is the installer's records key or lies below it.
bool IsInstallerRecordKey(os::RegRoot root, std::u16string_view key);

}  // namespace qel::installer
