// One open registry key: opened or created, string values read and written,
// value names enumerated, and closed again, flushed when it was changed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/registry.h"

namespace qel {

class RegKey {
 public:
  // Starts closed, then opens with the same arguments; whether a key is held
  // tells the result.
  RegKey(const os::RegHandle& root, const std::u16string& subkey, bool create,
         bool flush_on_close, uint32_t access);
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  virtual ~RegKey();

  // Closes a key held before. Without create the key must exist; with create
  // it is made when missing, and a new key counts as modified.
  bool Open(const os::RegHandle& root, const std::u16string& subkey, bool create,
            bool flush_on_close, uint32_t access);
  // Flushes a modified key when asked to at open; always true.
  bool Close();

  // False for a null name or text; otherwise writes a REG_SZ value with its
  // terminating NUL.
  bool SetString(const char16_t* name, const char16_t* text);
  // The REG_SZ value of that name up to its first NUL. A value of another
  // type gives the default (nothing written); a missing one writes the
  // default into the key and gives it. A null default gives the empty string.
  std::u16string GetString(const char16_t* name, const char16_t* default_text);

  // Value names in the system's index order; false past the last, and at a
  // name of 260 characters or more.
  bool FirstValueName(std::u16string& name);
  bool NextValueName(std::u16string& name);

  bool is_open() const { return key_.IsOpen(); }
  bool modified() const { return modified_; }

 private:
  bool ValueNameAt(std::u16string& name);

  os::RegHandle key_;
  uint32_t disposition_ = 0;       // from creation, else 0
  uint32_t enumeration_index_ = 0;
  bool flush_on_close_ = true;
  bool modified_ = false;
};

}  // namespace qel
