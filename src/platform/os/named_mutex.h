// Named mutexes of the device, the way programs tell that they are running
// already. The name is held for as long as the first creator's handle lives
// (across processes, through a locked file in the user's runtime folder); a
// later creator gets a handle too, with the answer kErrorAlreadyExists. A
// holder that dies releases the name at once.
#pragma once

#include <cstdint>
#include <string_view>

namespace qel::os {

// The device's last-error answers of mutex creation.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorAlreadyExists = 183;

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(NamedMutex&& other) noexcept;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates (or, when it exists, opens) the mutex `name`. `last_error` gets
  // kErrorSuccess when this handle now holds the name, kErrorAlreadyExists when
  // another handle (in any process, this one included) holds it. Without a
  // handle (IsValid false) it gets kErrorInvalidHandle for an empty name, else
  // kErrorAccessDenied (the runtime folder is not usable).
  static NamedMutex Create(std::u16string_view name, uint32_t* last_error);

  bool IsValid() const { return fd_ >= 0; }
  // True when this handle holds the name (it was the first).
  bool IsOwner() const { return owner_; }
  void Close();

 private:
  int fd_ = -1;
  bool owner_ = false;
};

}  // namespace qel::os
