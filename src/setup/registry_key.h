// The setup library's registry key wrapper and the recursive key deletion
// its hooks use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/registry.h"

namespace qel {

class RegistryKey {
 public:
  // With `create` the key is created or opened (`created` when it was new),
  // else only opened; a key that cannot be had leaves the handle closed.
  // `flush_on_close`: a newly created key is flushed when it is closed.
  RegistryKey(const os::RegHandle& root, std::u16string_view path, bool create,
              bool flush_on_close, uint32_t access);
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Flushes a newly created key when asked to, closes it and resets the fields.
  void Close();

  bool IsOpen() const { return handle_.IsOpen(); }
  const os::RegHandle& handle() const { return handle_; }
  bool created() const { return created_; }

  // True with the name of subkey 0 when the key has a subkey; otherwise the
  // name is emptied and the answer is false.
  bool FirstSubKey(std::u16string* name);

  // The DWORD value `name`, or `fallback` when it is missing or no DWORD;
  // with `write_fallback` a missing value is created with the fallback.
  uint32_t ReadDword(std::u16string_view name, uint32_t fallback, bool write_fallback);

 private:
  os::RegHandle handle_;  // closed when the key could not be opened
  uint32_t disposition_ = 0;
  uint32_t index_ = 0;
  std::u16string name_;
  bool flushOnClose_ = false;
  bool created_ = false;
};

// Deletes the key `path` below `root` with everything below it, subkeys
// first. False when the key cannot be opened or a part of it cannot be
// deleted (what could be deleted is gone).
bool DeleteKeyTree(const os::RegHandle& root, std::u16string_view path);

}  // namespace qel
