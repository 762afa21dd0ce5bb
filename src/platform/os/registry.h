// The device registry: two roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) of
// keys holding typed values (REG_SZ, REG_DWORD; other types are kept as bytes).
//
// One text file holds the registry of the whole device, shared by every
// program: $QELPUZZLE_REGISTRY, else $XDG_CONFIG_HOME/QelPuzzle/registry (or
// ~/.config/QelPuzzle/registry). Every change is written at once, under a file
// lock, to a temporary file that replaces the old one atomically; every read
// sees the file's current content, also when another process changed it. Key
// paths (parts separated by '\') and value names compare without regard to
// ASCII case; each keeps the spelling it was created with. Values and subkeys
// are enumerated in the order they were created.
//
// Key names are at most 255 characters, value names at most 16383, and keys
// nest at most 512 levels below their root, as on the device; a longer or
// deeper path is an invalid parameter.
//
// A damaged registry file is reported once on stderr: its damaged lines (a
// key nested too deep among them) are skipped and the rest is read, or, when
// it is no registry file at all, it is read as empty. The first change after
// that keeps the damaged file beside the new one ("registry.damaged", then
// "registry.damaged.1", ...), so nothing is lost.
//
// The calls answer the device's status codes (kRegOk = 0 on success) so that
// callers can follow the device's rules step by step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::os {

// Status codes.
inline constexpr int32_t kRegOk = 0;
inline constexpr int32_t kRegNotFound = 2;         // no such key or value
inline constexpr int32_t kRegAccessDenied = 5;     // the handle lacks the access, or the key has subkeys
inline constexpr int32_t kRegInvalidHandle = 6;    // a closed handle
inline constexpr int32_t kRegInvalidParameter = 87;
inline constexpr int32_t kRegMoreData = 234;       // the buffer is too small; the size needed is reported
inline constexpr int32_t kRegNoMoreItems = 259;    // enumeration index past the end
inline constexpr int32_t kRegKeyDeleted = 1018;    // the open key was deleted meanwhile
inline constexpr int32_t kRegIoFailed = 1016;      // the registry file could not be written

// Value types.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;      // UTF-16 text with its terminating NUL
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;   // 4 bytes, little-endian

// Access rights of an open key.
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr uint32_t kKeyRead = 0x20019;       // query + enumerate
inline constexpr uint32_t kKeyWrite = 0x20006;      // set + create subkeys
inline constexpr uint32_t kKeyAllAccess = 0xF003F;

// Dispositions of RegCreateKey.
inline constexpr uint32_t kRegCreatedNewKey = 1;
inline constexpr uint32_t kRegOpenedExistingKey = 2;

enum class RegRoot : uint8_t { kLocalMachine = 0, kCurrentUser = 1 };

// An open key, or none. A small value: copying it copies the open key (both
// copies stay usable); it holds no system resource, so closing is optional.
class RegHandle {
 public:
  RegHandle() = default;
  // The predefined root keys; always open with full access.
  static RegHandle LocalMachine();
  static RegHandle CurrentUser();

  bool IsOpen() const { return open_; }
  RegRoot root() const { return root_; }
  // The key's path below its root as it was asked for ("" for a root key).
  const std::u16string& path() const { return path_; }
  uint32_t access() const { return access_; }
  void Close() { *this = RegHandle(); }

 private:
  friend struct RegistryAccess;
  RegRoot root_ = RegRoot::kLocalMachine;
  std::u16string path_;
  uint32_t access_ = 0;
  bool open_ = false;
};

// Opens the existing key `subkey` below `parent` (an empty subkey opens the
// parent again) with the given access. kRegNotFound when it does not exist.
int32_t RegOpenKey(const RegHandle& parent, std::u16string_view subkey, uint32_t access,
                   RegHandle* out);

// Opens `subkey` below `parent`, creating it and any missing keys on the way.
// `disposition` (may be null) receives kRegCreatedNewKey or kRegOpenedExistingKey.
// A new key needs kKeyCreateSubKey on a parent that is not a root key.
int32_t RegCreateKey(const RegHandle& parent, std::u16string_view subkey, uint32_t access,
                     RegHandle* out, uint32_t* disposition);

// Closes the key (the handle becomes closed). kRegInvalidHandle when it was not open.
int32_t RegCloseKey(RegHandle* key);

// Reads a value ("" is the key's default value). `type` and `size` may be
// null; `data` may be null to ask for type and size alone. With `data`, *size
// gives its capacity in bytes: kRegMoreData (and *size = the size needed)
// when it is too small. Needs kKeyQueryValue.
int32_t RegQueryValue(const RegHandle& key, std::u16string_view name, uint32_t* type,
                      void* data, uint32_t* size);

// Creates or replaces a value with `size` bytes of `data` (REG_SZ data includes
// its terminating NUL; REG_DWORD is 4 bytes). Needs kKeySetValue.
int32_t RegSetValue(const RegHandle& key, std::u16string_view name, uint32_t type,
                    const void* data, uint32_t size);

// Convenience forms of RegSetValue for the two common types.
int32_t RegSetString(const RegHandle& key, std::u16string_view name, std::u16string_view text);
int32_t RegSetDword(const RegHandle& key, std::u16string_view name, uint32_t value);

// Deletes a value. kRegNotFound when it does not exist. Needs kKeySetValue.
int32_t RegDeleteValue(const RegHandle& key, std::u16string_view name);

// The value at `index` (0 up, in creation order). `name` receives its name;
// `name_capacity` is the caller's buffer in characters including the NUL, and a
// name that does not fit answers kRegMoreData. `type`, `data`, `size` work as
// in RegQueryValue and may be null. kRegNoMoreItems past the last value.
// Needs kKeyQueryValue.
int32_t RegEnumValue(const RegHandle& key, uint32_t index, std::u16string* name,
                     uint32_t name_capacity, uint32_t* type, void* data, uint32_t* size);

// The name of the subkey at `index` (0 up, in creation order), with the same
// name-capacity rule. kRegNoMoreItems past the last one. Needs kKeyEnumerateSubKeys.
int32_t RegEnumKey(const RegHandle& key, uint32_t index, std::u16string* name,
                   uint32_t name_capacity);

// Numbers of subkeys and values of an open key (either pointer may be null).
int32_t RegQueryInfoKey(const RegHandle& key, uint32_t* subkeys, uint32_t* values);

// Deletes the key `subkey` below `parent` with all its values. A key that still
// has subkeys is not deleted (kRegAccessDenied); neither is a root key.
int32_t RegDeleteKey(const RegHandle& parent, std::u16string_view subkey);

// Makes sure the key's changes are on the storage medium. Changes are written
// as they happen, so this only answers whether the key is still there.
int32_t RegFlushKey(const RegHandle& key);

// The registry file in use for this process right now (host path, UTF-8).
std::string RegistryFilePath();

}  // namespace qel::os
