/*
 * Wraps one registry key handle and tracks whether the key may have changed, so that Close can
 * flush before releasing it. Open resets the change flag and the enumeration position. Reading can
 * also write, because GetString stores the default for a missing value.
 */
#include "storage/reg_key.h"

#include <string_view>
#include <vector>

namespace qel {
namespace {
constexpr uint32_t kValueNameCapacity = 260;  // characters, the terminator included
}  // namespace

RegKey::RegKey(const os::RegHandle& root, const std::u16string& subkey, bool create,
               bool flush_on_close, uint32_t access) {
  Open(root, subkey, create, flush_on_close, access);
}

RegKey::~RegKey() { Close(); }

bool RegKey::Open(const os::RegHandle& root, const std::u16string& subkey, bool create,
                  bool flush_on_close, uint32_t access) {
  if (key_.IsOpen()) Close();
  flush_on_close_ = flush_on_close;
  modified_ = false;
  enumeration_index_ = 0;
  if (!create) return os::RegOpenKey(root, subkey, access, &key_) == os::kRegOk;
  uint32_t disposition = 0;
  if (os::RegCreateKey(root, subkey, access, &key_, &disposition) != os::kRegOk) return false;
  disposition_ = disposition;
  // A newly created key is itself a change, so it is flushed even if no value is written.
  if (disposition == os::kRegCreatedNewKey) modified_ = true;
  return true;
}

bool RegKey::Close() {
  // Must come before the close, as flushing needs the open handle.
  if (flush_on_close_ && modified_ && key_.IsOpen()) os::RegFlushKey(key_);
  if (key_.IsOpen()) os::RegCloseKey(&key_);
  key_ = os::RegHandle();
  disposition_ = 0;
  enumeration_index_ = 0;
  return true;
}

bool RegKey::SetString(const char16_t* name, const char16_t* text) {
  if (!name || !text) return false;
  modified_ = true;
  const std::u16string_view value(text);
  // The registry counts bytes, terminator included: "abc" gives (3 + 1) * 2 = 8.
  const uint32_t bytes = static_cast<uint32_t>((value.size() + 1) * 2);
  return os::RegSetValue(key_, name, os::kRegSz, text, bytes) == os::kRegOk;
}

std::u16string RegKey::GetString(const char16_t* name, const char16_t* default_text) {
  if (!name) return std::u16string();
  uint32_t type = 0;
  uint32_t size = 0;
  // With no buffer, this query yields only the type and the size in bytes.
  if (os::RegQueryValue(key_, name, &type, nullptr, &size) == os::kRegOk) {
    if (type != os::kRegSz) return default_text ? std::u16string(default_text) : std::u16string();
    // One unit more than the value holds, NUL, so an unterminated value ends too.
    std::vector<char16_t> buffer(size / 2 + 2, u'\0');
    uint32_t capacity = size;
    if (os::RegQueryValue(key_, name, &type, buffer.data(), &capacity) == os::kRegOk) {
      return std::u16string(buffer.data());
    }
  }
  if (!default_text) return std::u16string();
  // Goes through SetString, so it also marks the key modified; a failed write still returns the
  // default.
  SetString(name, default_text);
  return std::u16string(default_text);
}

bool RegKey::FirstValueName(std::u16string& name) {
  enumeration_index_ = 0;
  return ValueNameAt(name);
}

bool RegKey::NextValueName(std::u16string& name) {
  // Advances before reading, so FirstValueName has to come first or index 0 is skipped.
  ++enumeration_index_;
  return ValueNameAt(name);
}

bool RegKey::ValueNameAt(std::u16string& name) {
  return os::RegEnumValue(key_, enumeration_index_, &name, kValueNameCapacity, nullptr, nullptr,
                          nullptr) == os::kRegOk;
}

}  // namespace qel
