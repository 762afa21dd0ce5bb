#include "platform/os/named_mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/os/host.h"

namespace qel::os {

NamedMutex::~NamedMutex() { Close(); }

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : fd_(other.fd_), owner_(other.owner_) {
  other.fd_ = -1;
  other.owner_ = false;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    owner_ = other.owner_;
    other.fd_ = -1;
    other.owner_ = false;
  }
  return *this;
}

NamedMutex NamedMutex::Create(std::u16string_view name, uint32_t* last_error) {
  NamedMutex mutex;
  uint32_t error = kErrorSuccess;
  const std::string folder = name.empty() ? std::string() : host::DeviceRuntimeFolder();
  if (name.empty()) {
    error = kErrorInvalidHandle;
  } else if (folder.empty()) {
    error = kErrorAccessDenied;
  } else {
    // Mutex names are case-sensitive on the device, so the name is kept as it is.
    const std::string path = folder + "/mutex-" + host::FileNamePart(name, false) + ".lock";
    bool busy = false;
    const int fd = host::LockFile(path, true, false, &busy);
    if (fd >= 0) {
      mutex.fd_ = fd;
      mutex.owner_ = true;
    } else if (busy) {
      // Another holder: the caller still gets a handle, as on the device.
      mutex.fd_ = host::Retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
      error = mutex.fd_ >= 0 ? kErrorAlreadyExists : kErrorAccessDenied;
    } else {
      error = kErrorAccessDenied;
    }
  }
  if (last_error) *last_error = error;
  return mutex;
}

void NamedMutex::Close() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
  fd_ = -1;
  owner_ = false;
}

}  // namespace qel::os
