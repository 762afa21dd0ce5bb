/*
 * Wraps one registry key so that it is closed on every path, and deletes whole key trees with that
 * wrapper. A failed open leaves the handle closed, and the reading methods then give their
 * fallback or an empty name.
 */
#include "setup/registry_key.h"

namespace qel {
namespace {

// Key names are at most 255 units; with its NUL this always fits.
constexpr uint32_t kNameCapacity = 260;

}  // namespace

RegistryKey::RegistryKey(const os::RegHandle& root, std::u16string_view path, bool create,
                         bool flush_on_close, uint32_t access)
    : flushOnClose_(flush_on_close) {
  if (create) {
    if (os::RegCreateKey(root, path, access, &handle_, &disposition_) != os::kRegOk) {
      handle_.Close();
      return;
    }
    created_ = disposition_ == os::kRegCreatedNewKey;
  } else if (os::RegOpenKey(root, path, access, &handle_) != os::kRegOk) {
    handle_.Close();
  }
}

void RegistryKey::Close() {
  if (handle_.IsOpen()) {
    // A key that already existed is not flushed, even with flush_on_close.
    if (flushOnClose_ && created_) os::RegFlushKey(handle_);
    os::RegCloseKey(&handle_);
  }
  handle_.Close();
  disposition_ = 0;
  index_ = 0;
  name_.clear();
  created_ = false;
}

bool RegistryKey::FirstSubKey(std::u16string* name) {
  index_ = 0;
  if (handle_.IsOpen() && os::RegEnumKey(handle_, index_, &name_, kNameCapacity) == os::kRegOk) {
    *name = name_;
    return true;
  }
  name->clear();
  return false;
}

uint32_t RegistryKey::ReadDword(std::u16string_view name, uint32_t fallback, bool write_fallback) {
  if (!handle_.IsOpen()) return fallback;
  uint32_t type = 0, value = 0, size = sizeof value;
  const int32_t status = os::RegQueryValue(handle_, name, &type, &value, &size);
  if (status == os::kRegOk && type == os::kRegDword && size == sizeof value) return value;
  // Only a missing value is written; one of another type stays as it is.
  if (status == os::kRegNotFound && write_fallback) os::RegSetDword(handle_, name, fallback);
  return fallback;
}

bool DeleteKeyTree(const os::RegHandle& root, std::u16string_view path) {
  RegistryKey key(root, path, false, false, os::kKeyAllAccess);
  if (!key.IsOpen()) return false;
  std::u16string sub;
  // Subkey 0 is asked for again each time because deletion moves the next one up; a rising index
  // would skip keys. A failed deletion must end the loop, or the same subkey would come back
  // forever.
  while (key.FirstSubKey(&sub)) {
    if (!DeleteKeyTree(key.handle(), sub)) {
      key.Close();
      return false;
    }
  }
  key.Close();
  return os::RegDeleteKey(root, path) == os::kRegOk;
}

}  // namespace qel
