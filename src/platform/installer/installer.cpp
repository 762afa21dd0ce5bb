/*
 * Installs a package folder into a program folder, keeps a record of what it made in the registry,
 * and removes a recorded package again. InstallPackage checks everything that could refuse the job
 * first, then lets the setup library agree, uninstalls the earlier version, copies files and
 * writes values, and records the result last. The InstalledPackage it fills on the way is at once
 * the undo list for a failure and the content of the record. Uninstalling reads that record back
 * and removes only what no other recorded package lists.
 */
#include "platform/installer/installer.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/utf.h"
#include "platform/os/device_profile.h"
#include "platform/os/files.h"
#include "platform/os/registry.h"

namespace qel::installer {
namespace {

namespace fs = std::filesystem;

// The next four names are subkeys of a package's record, each holding one list; the three after
// them are single values of the record itself.
constexpr char16_t kFiles[] = u"Files";
constexpr char16_t kFolders[] = u"Folders";
constexpr char16_t kKeys[] = u"Keys";
constexpr char16_t kValues[] = u"Values";
constexpr char16_t kInstalled[] = u"Instl";
constexpr char16_t kInstallDir[] = u"InstlDir";
constexpr char16_t kSetupLibrary[] = u"SetupLibrary";
// Holds the process id of a running uninstallation; ReadDword gives 0 when it is absent, which
// counts as nobody at work.
constexpr char16_t kBusy[] = u"Busy";
// Stands on the key above the package records, so it is a value there and never turns up when
// ListInstalledPackages enumerates subkeys.
constexpr char16_t kInstallerValue[] = u"Installer";

// Callers may pass null when they don't want the text.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// An empty folder yields the bare name, and a folder already ending in either kind of separator
// gets no second one.
std::u16string Join(std::u16string folder, std::u16string_view name) {
  if (!folder.empty() && !IsSeparator(folder.back())) folder += u'/';
  return folder + std::u16string(name);
}

std::u16string Number(size_t n) { return Utf8ToUtf16(std::to_string(n)); }

// An absolute folder without a closing separator.
std::u16string AbsoluteFolder(const std::u16string& folder) {
  std::error_code ec;
  // Only makes the path absolute and tidies its text; links are not resolved. The result is empty
  // on failure, which InstallPackage treats as having no program folder.
  fs::path path = fs::absolute(os::ToHostPath(folder), ec);
  if (ec) return {};
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Normalizing "/a/b/" keeps the last slash, so it was cut above to give "/a/b"; the root "/"
  // stays as it is because the loop stops at one character.
  return os::FromHostPath(text);
}

// A path as the host names it, lexically normal ("." and ".." parts resolved).
std::string NormalPath(std::u16string_view path) {
  // Works on the text alone and never looks at the disk, so it also serves for files that are
  // gone. Ownership checks compare these strings, so both sides must pass through here.
  return fs::path(os::ToHostPath(path)).lexically_normal().string();
}

// Whether the path lies strictly below the folder (both lexically normal).
bool IsBelow(const std::string& path, std::string folder) {
  if (folder.empty()) return false;
  // The added slash keeps siblings apart: "/p/Game2/x" is not below "/p/Game", since it does not
  // start with "/p/Game/". The folder itself is not below itself either.
  if (folder.back() != '/') folder += '/';
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
}

// A package name as one file-name part: letters, digits, '-', '_' stay,
// every other byte of its UTF-8 form becomes %XX.
std::u16string FileNamePart(std::u16string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // "Qel Puzzle" becomes "Qel%20Puzzle": the space is byte 0x20, giving the digits 2 and 0. Dots
  // and slashes are encoded too, so a name such as ".." cannot lead out of the parent folder, and
  // because '%' is itself encoded, two different names never share a result.
  for (unsigned char c : Utf16ToUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return Utf8ToUtf16(out);
}

os::RegHandle RootHandle(os::RegRoot root) {
  return root == os::RegRoot::kCurrentUser ? os::RegHandle::CurrentUser()
                                           : os::RegHandle::LocalMachine();
}

std::u16string RecordKey(std::u16string_view name) {
  return std::u16string(kAppsKey) + u"\\" + std::u16string(name);
}

bool ProcessAlive(uint32_t pid) {
  // To kill, 0 means the caller's own process group and a negative number another group, so both
  // are ruled out before the cast to a signed pid.
  if (pid == 0 || pid > INT32_MAX) return false;
  // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
  // belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// ---- Registry helpers ------------------------------------------------------

bool DeleteTree(const os::RegHandle& parent, std::u16string_view path) {
  os::RegHandle key;
  if (os::RegOpenKey(parent, path, os::kKeyAllAccess, &key) != os::kRegOk) return false;
  std::u16string sub;
  // Asks for index 0 each time because deleting a subkey moves the next one up. Giving up at the
  // first subkey that won't go is what keeps this loop from running forever.
  while (os::RegEnumKey(key, 0, &sub, 260) == os::kRegOk) {
    if (!DeleteTree(key, sub)) return false;
  }
  return os::RegDeleteKey(parent, path) == os::kRegOk;
}

// Gives the empty string for a missing value, another type or a failed read, so callers can't tell
// these from a stored empty string.
std::u16string ReadString(const os::RegHandle& key, std::u16string_view name) {
  uint32_t type = 0, size = 0;
  if (os::RegQueryValue(key, name, &type, nullptr, &size) != os::kRegOk || type != os::kRegSz ||
      size < 2) {
    return {};
  }
  // The size is in bytes and two bytes make one unit: 8 bytes give 4 units, and if the last is a
  // terminator the text ends up 3 long.
  std::u16string text(size / 2, u'\0');
  if (os::RegQueryValue(key, name, &type, text.data(), &size) != os::kRegOk) return {};
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

// A missing value, or one of another type, reads as 0.
uint32_t ReadDword(const os::RegHandle& key, std::u16string_view name) {
  uint32_t type = 0, value = 0, size = sizeof value;
  if (os::RegQueryValue(key, name, &type, &value, &size) != os::kRegOk || type != os::kRegDword) {
    return 0;
  }
  return value;
}

bool WriteList(const os::RegHandle& record, const char16_t* list_name,
               const std::vector<std::u16string>& items) {
  os::RegHandle list;
  if (os::RegCreateKey(record, list_name, os::kKeyAllAccess, &list, nullptr) != os::kRegOk) {
    return false;
  }
  // Items are stored under the names "0", "1", "2" and so on without gaps, which ReadList relies
  // on to find the end. The function does not clear older items; WriteRecord removes the whole
  // record beforehand.
  for (size_t i = 0; i < items.size(); ++i) {
    if (os::RegSetString(list, Number(i), items[i]) != os::kRegOk) return false;
  }
  return true;
}

std::vector<std::u16string> ReadList(const os::RegHandle& record, const char16_t* list_name) {
  std::vector<std::u16string> items;
  os::RegHandle list;
  if (os::RegOpenKey(record, list_name, os::kKeyRead, &list) != os::kRegOk) return items;
  // Stops at the first number that is absent, so an item after a gap would not be read. An item
  // that exists but isn't a string still takes its place in the list, as an empty text.
  for (size_t i = 0;; ++i) {
    uint32_t type = 0;
    if (os::RegQueryValue(list, Number(i), &type, nullptr, nullptr) != os::kRegOk) break;
    items.push_back(ReadString(list, Number(i)));
  }
  return items;
}

// A value as the record keeps it: the key path, a line feed, the name (key
// paths never hold control characters).
std::u16string ValueText(const RegistryEntry& v) { return KeyPathText(v.root, v.key) + u"\n" + v.name; }

bool ParseValueText(const std::u16string& text, RegistryEntry* v) {
  // Splits at the first line feed. As the key path can't contain one, a value name that does still
  // comes back whole, and an empty name is valid too.
  const size_t lf = text.find(u'\n');
  if (lf == std::u16string::npos) return false;
  v->name = text.substr(lf + 1);
  return ParseKeyPath(std::u16string_view(text).substr(0, lf), &v->root, &v->key);
}

// Opens the key, creating what is missing level by level so that every key
// made here can be listed (and removed again when it is left empty).
bool CreateKeyPath(os::RegRoot root, const std::u16string& key, std::vector<std::u16string>* made,
                   os::RegHandle* out) {
  size_t end = 0;
  for (;;) {
    // For the key "A\B\C" the passes handle "A", "A\B" and "A\B\C"; on the last one find returns
    // npos, and substr then takes the whole key. Each pass reopens out, so it ends on the full
    // key.
    end = key.find(u'\\', end + 1);
    const std::u16string part = key.substr(0, end);
    uint32_t disposition = 0;
    if (os::RegCreateKey(RootHandle(root), part, os::kKeyAllAccess, out, &disposition) !=
        os::kRegOk) {
      return false;
    }
    // Only keys that were not there before are listed, outermost first. The list is filled as the
    // levels are made, so after a failure halfway the caller can still remove the ones that
    // succeeded.
    if (disposition == os::kRegCreatedNewKey) made->push_back(KeyPathText(root, part));
    if (end == std::u16string::npos) return true;
  }
}

// ---- The setup library -------------------------------------------------------

// The device's installer is not aware of the screen's density, and a setup
// library runs in its process: it measures the screen at 96 pixels per inch.
// The library's own copy of the device services learns that when it is
// attached, from the environment of that moment only, so the programs it
// starts later keep their own awareness.
void* LoadDensityUnaware(const std::string& host_path) {
  const char* before = std::getenv(os::kDensityAwareVariable);
  // Copied because the setenv below may invalidate the pointer getenv returned. An unset variable
  // is kept apart from an empty one, so that it can be unset again afterwards.
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv(os::kDensityAwareVariable, "no", 1);
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of an installation, and
  // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  void* handle = ::dlopen(host_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (kept) {
    ::setenv(os::kDensityAwareVariable, kept->c_str(), 1);
  } else {
    ::unsetenv(os::kDensityAwareVariable);
  }
  return handle;
}

// Owns one loaded setup library and its four entry points, which are present all together or not
// at all. The hook methods call through the pointers unchecked, so they may be used only while
// loaded() is true.
class SetupLibrary {
 public:
  SetupLibrary() = default;
  // Not copyable, since two owners would each close the same handle.
  SetupLibrary(const SetupLibrary&) = delete;
  SetupLibrary& operator=(const SetupLibrary&) = delete;
  ~SetupLibrary() {
    if (handle_) ::dlclose(handle_);  // loaded with RTLD_NODELETE: it stays mapped
  }

  bool Load(const std::u16string& path, std::string* error) {
    std::string host = os::ToHostPath(path);
    if (host.find('/') == std::string::npos) host = "./" + host;  // never a search
    // Whatever the library leaves running must keep its code, so it is never
    // unmapped again.
    handle_ = LoadDensityUnaware(host);
    if (!handle_) {
      // dlerror may return null, and building a string from that is undefined, hence the fallback
      // text.
      const char* why = ::dlerror();
      SetError(error, host + ": " + (why ? why : "cannot be loaded"));
      return false;
    }
    install_init_ = reinterpret_cast<InstallInitFunction>(::dlsym(handle_, kInstallInitName));
    install_exit_ = reinterpret_cast<InstallExitFunction>(::dlsym(handle_, kInstallExitName));
    uninstall_init_ =
        reinterpret_cast<UninstallInitFunction>(::dlsym(handle_, kUninstallInitName));
    uninstall_exit_ =
        reinterpret_cast<UninstallExitFunction>(::dlsym(handle_, kUninstallExitName));
    if (!install_init_ || !install_exit_ || !uninstall_init_ || !uninstall_exit_) {
      SetError(error, host + ": not a setup library (it lacks one of the four entry points)");
      ::dlclose(handle_);
      // Leaves the object as if nothing had been loaded, so loaded() is false and the destructor
      // does not close the handle a second time.
      handle_ = nullptr;
      return false;
    }
    return true;
  }

  bool loaded() const { return handle_ != nullptr; }

  // The entry points take C types: flags travel as 1 or 0, and the folder pointer is only valid
  // for the length of the call.
  int32_t InstallInit(InstallerWindow w, bool first, bool previous, const std::u16string& folder) {
    return install_init_(w, first ? 1 : 0, previous ? 1 : 0, folder.c_str());
  }
  int32_t InstallExit(InstallerWindow w, const std::u16string& folder) {
    return install_exit_(w, folder.c_str(), 0, 0, 0, 0, 0);
  }
  int32_t UninstallInit(InstallerWindow w, const std::u16string& folder) {
    return uninstall_init_(w, folder.c_str());
  }
  int32_t UninstallExit(InstallerWindow w) { return uninstall_exit_(w); }

 private:
  void* handle_ = nullptr;
  InstallInitFunction install_init_ = nullptr;
  InstallExitFunction install_exit_ = nullptr;
  UninstallInitFunction uninstall_init_ = nullptr;
  UninstallExitFunction uninstall_exit_ = nullptr;
};

// ---- Installing and removing ------------------------------------------------

// The files below the package folder, as paths relative to it ('/'
// separated, sorted), and the folders among them. False for a link or
// anything else that is neither a file nor a folder.
bool ListPackage(const std::u16string& package_folder, const PackageManifest& manifest,
                 std::vector<std::u16string>* files, std::vector<std::u16string>* folders,
                 std::string* error) {
  const fs::path root = os::ToHostPath(package_folder);
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) {
    SetError(error, root.string() + ": " + ec.message());
    return false;
  }
  // A failed increment turns the iterator into the end one, so the loop finishes normally with the
  // error still in ec; the check after the loop catches it.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // Looks at the entry itself instead of what a link points to, so a link is rejected below even
    // when it leads to a regular file.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    const std::u16string relative =
        os::FromHostPath(it->path().lexically_relative(root).generic_string());
    if (fs::is_directory(status)) {
      folders->push_back(relative);
    } else if (fs::is_regular_file(status)) {
      // The manifest and the setup library serve the installation and aren't copied to the program
      // folder. Only these exact relative paths are left out, so a file of the same name in a
      // subfolder is installed.
      if (relative == kManifestName || relative == manifest.setup_library) continue;
      files->push_back(relative);
    } else {
      SetError(error, it->path().string() + ": neither a file nor a folder; not installed");
      return false;
    }
  }
  if (ec) {
    SetError(error, root.string() + ": " + ec.message());
    return false;
  }
  std::sort(files->begin(), files->end());
  // Sorting puts a folder before what is in it ("a" before "a/b"), so InstallPackage can create
  // the folders in this order.
  std::sort(folders->begin(), folders->end());
  return true;
}

// Every installed package but the one of that name.
std::vector<InstalledPackage> OtherPackages(std::u16string_view name) {
  std::vector<InstalledPackage> others;
  for (const std::u16string& other : ListInstalledPackages()) {
    InstalledPackage package;
    // Names are compared without regard to ASCII case, so a package isn't taken for a stranger to
    // itself over its spelling. Records that can't be read are left out.
    if (!EqualsAsciiNoCase(other, name) && FindInstalledPackage(other, &package)) {
      others.push_back(std::move(package));
    }
  }
  return others;
}

// Key and name are both compared without ASCII case; the data of the value plays no part.
bool SameValue(const RegistryEntry& a, const RegistryEntry& b) {
  return SameKey(a.root, a.key, b.root, b.key) && EqualsAsciiNoCase(a.name, b.name);
}

// The package among `packages` that lists the file (compared as normal paths), or null.
const InstalledPackage* FileOwner(const std::vector<InstalledPackage>& packages,
                                  const std::string& file) {
  // The result points into the vector passed in and lives no longer than it does.
  for (const InstalledPackage& package : packages) {
    for (const std::u16string& f : package.files) {
      if (NormalPath(f) == file) return &package;
    }
  }
  return nullptr;
}

const InstalledPackage* ValueOwner(const std::vector<InstalledPackage>& packages,
                                   const RegistryEntry& value) {
  for (const InstalledPackage& package : packages) {
    for (const RegistryEntry& v : package.values) {
      if (SameValue(v, value)) return &package;
    }
  }
  return nullptr;
}

// Removes what a record lists: files, values, the keys and folders it made
// (when they are empty), innermost first. Failures leave things behind. Only
// what is the package's own goes: a file inside its program folder that no
// other package lists, a folder at, below or (made for it) above the program
// folder, a value or key outside the installer's records that no other
// package lists.
void RemoveInstalled(const InstalledPackage& package) {
  // Since other packages are found by name, this works equally on a finished record and on a
  // half-filled package whose installation just failed.
  const std::vector<InstalledPackage> others = OtherPackages(package.name);
  const std::string folder = NormalPath(package.folder);
  for (const std::u16string& file : package.files) {
    const std::string path = NormalPath(file);
    // The check is on the normalized path: a recorded "/p/Game/../x" becomes "/p/x", lies outside
    // "/p/Game" and is left alone.
    if (!IsBelow(path, folder) || FileOwner(others, path)) continue;
    os::DeleteFile(os::FromHostPath(path));
  }
  for (const RegistryEntry& v : package.values) {
    if (IsInstallerRecordKey(v.root, v.key) || ValueOwner(others, v)) continue;
    os::RegHandle key;
    if (os::RegOpenKey(RootHandle(v.root), v.key, os::kKeyAllAccess, &key) == os::kRegOk) {
      os::RegDeleteValue(key, v.name);
    }
  }
  // Keys were listed outermost first, so going backwards empties a parent of its subkeys before
  // its own turn comes. The values have to go before this loop, or their keys would not count as
  // empty.
  for (auto k = package.keys.rbegin(); k != package.keys.rend(); ++k) {
    os::RegRoot root;
    std::u16string path;
    if (!ParseKeyPath(*k, &root, &path) || IsInstallerRecordKey(root, path)) continue;
    os::RegHandle key;
    // Starting at 1 makes a key count as in use unless the query really reports zero for both.
    uint32_t subkeys = 1, values = 1;
    if (os::RegOpenKey(RootHandle(root), path, os::kKeyRead, &key) == os::kRegOk &&
        os::RegQueryInfoKey(key, &subkeys, &values) == os::kRegOk && subkeys == 0 && values == 0) {
      os::RegDeleteKey(RootHandle(root), path);
    }
  }
  for (auto f = package.folders.rbegin(); f != package.folders.rend(); ++f) {
    const std::string path = NormalPath(*f);
    // For the program folder "/p/q/Game" this lets through "/p/q/Game" itself, "/p/q/Game/data"
    // and "/p/q", but not "/p/other".
    if (path != folder && !IsBelow(path, folder) && !IsBelow(folder, path)) continue;
    os::RemoveDirectory(os::FromHostPath(path));
  }
}

// Why the package cannot be installed into the folder without replacing
// what is not its own (empty when it can): a file another package lists, a
// file there already that its own installed version does not list, a value
// another package lists.
std::string Trespass(const std::u16string& folder, const std::vector<std::u16string>& files,
                     const PackageManifest& manifest, const InstalledPackage* previous) {
  // Only reads, so it can run before anything is changed; the first conflict found is the one
  // reported.
  const std::vector<InstalledPackage> others = OtherPackages(manifest.name);
  for (const std::u16string& file : files) {
    const std::string target = NormalPath(Join(folder, file));
    if (const InstalledPackage* owner = FileOwner(others, target)) {
      return target + ": a file of the package \"" + Utf16ToUtf8(owner->name) + "\"; not replaced";
    }
    std::error_code ec;
    // Does not follow links, so even a link to nothing counts as something already there and is
    // not written through.
    const fs::file_status status = fs::symlink_status(target, ec);
    // A folder in a file's place is left to the copy, which fails on it.
    if (fs::exists(status) && !fs::is_directory(status) &&
        !(previous && FileOwner({*previous}, target))) {
      return target + ": there already and no package's own; not replaced";
    }
  }
  for (const RegistryEntry& v : manifest.values) {
    if (const InstalledPackage* owner = ValueOwner(others, v)) {
      return Utf16ToUtf8(KeyPathText(v.root, v.key)) + " value \"" + Utf16ToUtf8(v.name) +
             "\": a value of the package \"" + Utf16ToUtf8(owner->name) + "\"; not replaced";
    }
  }
  return {};
}

bool WriteRecord(const InstalledPackage& package) {
  const std::u16string path = RecordKey(package.name);
  // An old record must go first, because the lists are numbered: with 5 old files and 3 new ones,
  // items "3" and "4" would otherwise survive and still be read as files of the package.
  DeleteTree(os::RegHandle::LocalMachine(), path);
  os::RegHandle record;
  if (os::RegCreateKey(os::RegHandle::LocalMachine(), path, os::kKeyAllAccess, &record, nullptr) !=
      os::kRegOk) {
    return false;
  }
  std::vector<std::u16string> values;
  for (const RegistryEntry& v : package.values) values.push_back(ValueText(v));
  // Stops at the first write that fails, leaving a partial record; InstallPackage then calls
  // ForgetPackage to clear it.
  return os::RegSetDword(record, kInstalled, 1) == os::kRegOk &&
         os::RegSetString(record, kInstallDir, package.folder) == os::kRegOk &&
         os::RegSetString(record, kSetupLibrary, package.setup_library) == os::kRegOk &&
         WriteList(record, kFiles, package.files) && WriteList(record, kFolders, package.folders) &&
         WriteList(record, kKeys, package.keys) && WriteList(record, kValues, values);
}

// Where the setup library of a package is kept for its uninstallation.
std::u16string KeptLibraryFolder(std::u16string_view name) {
  // The copy lives apart from the program folder and from the package folder, which may no longer
  // be there when the package is uninstalled. Empty when the system names no application data
  // folder.
  const std::u16string app_data = os::GetSpecialFolder(os::kFolderAppData, true);
  if (app_data.empty()) return {};
  return Join(Join(app_data, u"AppMgr"), FileNamePart(name));
}

void ForgetPackage(const InstalledPackage& package) {
  DeleteTree(os::RegHandle::LocalMachine(), RecordKey(package.name));
  const std::u16string kept = KeptLibraryFolder(package.name);
  // Deletes the library only from the folder kept for this package; a record that names a file
  // elsewhere loses just the record.
  if (!package.setup_library.empty() && IsBelow(NormalPath(package.setup_library), NormalPath(kept))) {
    os::DeleteFile(package.setup_library);
    os::RemoveDirectory(kept);
  }
}

// The uninstallation of a recorded package, hooks included.
Status Uninstall(const InstalledPackage& package, InstallerWindow window, std::string* error) {
  os::RegHandle record;
  if (os::RegOpenKey(os::RegHandle::LocalMachine(), RecordKey(package.name), os::kKeyAllAccess,
                     &record) != os::kRegOk) {
    return Status::kNotInstalled;
  }
  const uint32_t busy = ReadDword(record, kBusy);
  // A process id left by an uninstallation that died no longer matches a live process, so it
  // doesn't block a new attempt. A second call from within this process, say from a hook, does get
  // kBusy.
  if (busy != 0 && ProcessAlive(busy)) {
    SetError(error, Utf16ToUtf8(package.name) + ": its uninstallation is under way already");
    return Status::kBusy;
  }
  os::RegSetDword(record, kBusy, static_cast<uint32_t>(::getpid()));

  SetupLibrary setup;
  if (!package.setup_library.empty()) {
    std::string why;
    // A kept library that is missing or broken does not stop the removal; it goes on without the
    // hooks.
    if (!setup.Load(package.setup_library, &why)) {
      std::fprintf(stderr, "qel-install: %s; uninstalling without it\n", why.c_str());
    }
  }
  if (setup.loaded() && setup.UninstallInit(window, package.folder) != kUninstallInitContinue) {
    // The package stays installed after a cancel, so the mark must be taken back; otherwise later
    // attempts would be told it is busy while this process lives. After a successful removal the
    // mark disappears with the record.
    os::RegDeleteValue(record, kBusy);
    SetError(error, Utf16ToUtf8(package.name) + ": the setup library cancelled the uninstallation");
    return Status::kCancelled;
  }
  RemoveInstalled(package);
  ForgetPackage(package);
  // ForgetPackage may already have deleted the library's file, but the code is still mapped, so
  // the last hook can run when everything else is gone.
  if (setup.loaded()) setup.UninstallExit(window);
  return Status::kOk;
}

}  // namespace

const char* StatusText(Status status) {
  switch (status) {
    case Status::kOk: return "done";
    case Status::kBadPackage: return "not a usable package";
    case Status::kCancelled: return "cancelled by the package's setup";
    case Status::kRemovedAgain: return "removed again by the package's setup";
    case Status::kNotInstalled: return "not installed";
    case Status::kBusy: return "being uninstalled already";
    case Status::kFailed: return "failed";
    case Status::kRefused: return "refused: it would replace what is not its own";
  }
  // Reached only for a number that is none of the enumerators. The switch has no default, so
  // compilers can warn when a new status is not handled.
  return "failed";
}

bool FindInstalledPackage(const std::u16string& name, InstalledPackage* package) {
  // Checked before the name is made part of a key path.
  if (!IsValidPackageName(name)) return false;
  os::RegHandle record;
  if (os::RegOpenKey(os::RegHandle::LocalMachine(), RecordKey(name), os::kKeyRead, &record) !=
      os::kRegOk) {
    return false;
  }
  InstalledPackage out;
  out.name = name;
  out.folder = ReadString(record, kInstallDir);
  out.setup_library = ReadString(record, kSetupLibrary);
  out.files = ReadList(record, kFiles);
  out.folders = ReadList(record, kFolders);
  out.keys = ReadList(record, kKeys);
  for (const std::u16string& text : ReadList(record, kValues)) {
    RegistryEntry v;
    // Entries that can't be parsed are dropped, and so are neither removed nor counted as owned.
    if (ParseValueText(text, &v)) out.values.push_back(std::move(v));
  }
  *package = std::move(out);
  return true;
}

std::vector<std::u16string> ListInstalledPackages() {
  std::vector<std::u16string> names;
  os::RegHandle apps;
  if (os::RegOpenKey(os::RegHandle::LocalMachine(), kAppsKey, os::kKeyRead, &apps) != os::kRegOk) {
    return names;
  }
  std::u16string name;
  // Nothing is deleted here, so the index moves on, unlike in DeleteTree. The names come back as
  // they are; FindInstalledPackage does the validation.
  for (uint32_t i = 0; os::RegEnumKey(apps, i, &name, 260) == os::kRegOk; ++i) names.push_back(name);
  return names;
}

void RegisterInstaller(const std::u16string& program_path) {
  os::RegHandle apps;
  if (os::RegCreateKey(os::RegHandle::LocalMachine(), kAppsKey, os::kKeyAllAccess, &apps,
                       nullptr) == os::kRegOk) {
    os::RegSetString(apps, kInstallerValue, program_path);
  }
}

Status InstallPackage(const std::u16string& package_folder, const std::u16string& program_folder,
                      InstallerWindow window, std::string* error) {
  PackageManifest manifest;
  if (!LoadManifest(package_folder, &manifest, error)) return Status::kBadPackage;
  std::vector<std::u16string> files, package_folders;
  if (!ListPackage(package_folder, manifest, &files, &package_folders, error)) {
    return Status::kBadPackage;
  }
  const std::u16string folder = AbsoluteFolder(program_folder);
  // The argument is tested as well as the result, because an empty path might be made absolute as
  // the current folder instead of failing.
  if (program_folder.empty() || folder.empty()) {
    SetError(error, "no program folder to install into");
    return Status::kFailed;
  }

  InstalledPackage previous;
  const bool installed = FindInstalledPackage(manifest.name, &previous);
  // Must come before the setup library is loaded, as loading already runs its code. The files of
  // the package's own earlier version are no obstacle.
  if (const std::string why = Trespass(folder, files, manifest, installed ? &previous : nullptr);
      !why.empty()) {
    SetError(error, why);
    return Status::kRefused;
  }

  SetupLibrary setup;
  const std::u16string setup_path =
      manifest.setup_library.empty() ? u"" : Join(AbsoluteFolder(package_folder), manifest.setup_library);
  if (!setup_path.empty() && !setup.Load(setup_path, error)) return Status::kBadPackage;
  // Nothing has been changed yet, so a cancel needs no undoing. The earlier version is still in
  // place during this call, and the hook is told whether there is one.
  if (setup.loaded() && setup.InstallInit(window, true, installed, folder) != kInstallInitContinue) {
    SetError(error, Utf16ToUtf8(manifest.name) + ": the setup library cancelled the installation");
    return Status::kCancelled;
  }
  if (installed) {
    // Runs the hooks of the earlier version's own kept library, which may cancel; the new version
    // is then not installed. kNotInstalled is accepted because the record may have vanished since
    // it was read, for instance through the hook just called.
    const Status status = Uninstall(previous, window, error);
    if (status != Status::kOk && status != Status::kNotInstalled) return status;
  }

  InstalledPackage package;
  package.name = manifest.name;
  package.folder = folder;
  // Undoes exactly what package lists so far. Each step below therefore adds its item only once it
  // has succeeded, and anything that was there before is never listed.
  auto fail = [&](const std::string& what) {
    RemoveInstalled(package);
    SetError(error, what);
    return Status::kFailed;
  };

  // The program folder and whatever is missing above it.
  std::vector<std::u16string> missing;
  // With "/a" present and the folder "/a/b/c", this collects "/a/b/c" and then "/a/b"; the loop
  // after it goes backwards and makes "/a/b" first. A root path is its own parent, hence the
  // break.
  for (fs::path p = os::ToHostPath(folder); !p.empty() && !fs::exists(p); p = p.parent_path()) {
    missing.push_back(os::FromHostPath(p.string()));
    if (p == p.parent_path()) break;
  }
  for (auto m = missing.rbegin(); m != missing.rend(); ++m) {
    if (!os::CreateDirectory(*m)) return fail(Utf16ToUtf8(*m) + ": cannot be made");
    package.folders.push_back(*m);
  }
  for (const std::u16string& sub : package_folders) {
    const std::u16string target = Join(folder, sub);
    const uint32_t attributes = os::GetFileAttributes(target);
    // A folder that exists already is used but not listed, so uninstalling does not remove it.
    if (attributes != os::kInvalidAttributes && (attributes & os::kAttrDirectory)) continue;
    if (!os::CreateDirectory(target)) return fail(Utf16ToUtf8(target) + ": cannot be made");
    package.folders.push_back(target);
  }
  const std::u16string source_root = AbsoluteFolder(package_folder);
  for (const std::u16string& file : files) {
    const std::u16string target = Join(folder, file);
    if (!os::CopyFile(Join(source_root, file), target, true)) {
      return fail(Utf16ToUtf8(target) + ": cannot be written");
    }
    package.files.push_back(target);
  }
  for (const RegistryEntry& entry : manifest.values) {
    RegistryEntry written = entry;
    os::RegHandle key;
    // Passes the package's own key list, so levels made before a failure are undone too.
    if (!CreateKeyPath(entry.root, entry.key, &package.keys, &key)) {
      return fail(Utf16ToUtf8(KeyPathText(entry.root, entry.key)) + ": cannot be made");
    }
    int32_t status;
    if (entry.type == os::kRegDword) {
      status = os::RegSetDword(key, entry.name, entry.dword);
    } else {
      // Text may refer to the install folder, which is known only now; the copy keeps the
      // manifest's entry unchanged.
      written.text = ExpandInstallDir(entry.text, folder);
      status = os::RegSetString(key, entry.name, written.text);
    }
    if (status != os::kRegOk) {
      return fail(Utf16ToUtf8(KeyPathText(entry.root, entry.key)) + ": the value cannot be written");
    }
    package.values.push_back(std::move(written));
  }
  if (setup.loaded()) {
    const std::u16string kept_folder = KeptLibraryFolder(manifest.name);
    std::error_code ec;
    // An empty folder name is not caught until the condition below, which turns it into a failure
    // along with a failed copy.
    fs::create_directories(os::ToHostPath(kept_folder), ec);
    package.setup_library = Join(kept_folder, manifest.setup_library);
    if (kept_folder.empty() || ec || !os::CopyFile(setup_path, package.setup_library, false)) {
      package.setup_library.clear();
      return fail(Utf16ToUtf8(kept_folder) + ": the setup library cannot be kept");
    }
  }
  if (!WriteRecord(package)) {
    // Clears the partial record and the kept library; fail then removes the files, values, keys
    // and folders.
    ForgetPackage(package);
    return fail(Utf16ToUtf8(manifest.name) + ": the installation cannot be recorded");
  }

  // The record is complete before this hook runs. If the library asks for removal, it is done
  // directly from package, without calling the uninstall hooks.
  if (setup.loaded() && setup.InstallExit(window, folder) == kInstallExitUninstall) {
    RemoveInstalled(package);
    ForgetPackage(package);
    SetError(error, Utf16ToUtf8(manifest.name) + ": the setup library had the installation removed again");
    return Status::kRemovedAgain;
  }
  return Status::kOk;
}

Status UninstallPackage(const std::u16string& name, InstallerWindow window, std::string* error) {
  InstalledPackage package;
  if (!FindInstalledPackage(name, &package)) {
    SetError(error, Utf16ToUtf8(name) + ": not installed");
    return Status::kNotInstalled;
  }
  return Uninstall(package, window, error);
}

}  // namespace qel::installer
