// A Stream over a file of the device.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/files.h"
#include "storage/stream.h"

namespace qel {

class FileStream : public Stream {
 public:
  FileStream() = default;
  // Unmaps the view, then closes the file.
  ~FileStream() override;

  // Opens path with a creation code (1 create always, 2 create new, 4 open
  // always, 8 open existing; any other code is refused) and access bits (1
  // read, 2 write). Called once per stream.
  bool Open(const std::u16string& path, uint32_t creation, uint32_t access);

  // 0 without a file or without read access.
  uint32_t Read(void* buffer, uint32_t count) override;
  // 0 without a file or without write access.
  uint32_t Write(const void* buffer, uint32_t count) override;
  // Asked of the file once and cached; an empty file is asked again at every
  // call. The cache never grows with the stream's own writes. A file of 4 GiB
  // or more answers 0xFFFFFFFF, never the low 32 bits of its size, so every
  // bound a reader checks sees it as too large.
  uint32_t Size() override;
  // False without a file, for an origin other than 0, 1, 2, and when the
  // system refuses the new position (before the start).
  bool Seek(int32_t offset, uint32_t origin) override;
  uint32_t Tell() override;
  // The whole file as one read-only view of at least Size() bytes, made at
  // the first call and kept until the stream goes; null when the system
  // refuses it (an empty file, a stream without read access).
  const uint8_t* Map() override;

 private:
  uint32_t mode_ = 0;         // access bits of the open request
  uint64_t cached_size_ = 0;  // 0: not asked yet
  os::File file_;
  os::FileMapping mapping_;   // declared after file_: destroyed first
};

}  // namespace qel
