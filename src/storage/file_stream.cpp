#include "storage/file_stream.h"

#include <algorithm>

namespace qel {

FileStream::~FileStream() {
  mapping_ = os::FileMapping();
  file_.Close();
}

bool FileStream::Open(const std::u16string& path, uint32_t creation, uint32_t access) {
  mode_ = access & 3;
  // The host shares files freely; the device's share mode (only the kinds of
  // access this stream asked for) has nothing to map onto here.
  switch (creation) {
    case kCreateAlways:
    case kCreateNew:
    case kOpenAlways:
    case kOpenExisting:
      break;
    default:
      return false;
  }
  file_ = os::File::Open(path, creation, mode_);
  return file_.IsOpen();
}

uint32_t FileStream::Read(void* buffer, uint32_t count) {
  if (!file_.IsOpen() || !(mode_ & kAccessRead)) return 0;
  return file_.Read(buffer, count);
}

uint32_t FileStream::Write(const void* buffer, uint32_t count) {
  if (!file_.IsOpen() || !(mode_ & kAccessWrite)) return 0;
  return file_.Write(buffer, count);
}

uint32_t FileStream::Size() {
  if (cached_size_ == 0 && file_.IsOpen()) cached_size_ = file_.Size();
  return static_cast<uint32_t>(std::min<uint64_t>(cached_size_, UINT32_MAX));
}

bool FileStream::Seek(int32_t offset, uint32_t origin) {
  if (!file_.IsOpen() || origin > 2) return false;
  static_assert(os::kSeekBegin == 0 && os::kSeekCurrent == 1 && os::kSeekEnd == 2);
  return file_.Seek(offset, origin);
}

uint32_t FileStream::Tell() {
  if (!file_.IsOpen()) return 0;
  return static_cast<uint32_t>(file_.Tell());
}

const uint8_t* FileStream::Map() {
  if (!mapping_.IsMapped() && file_.IsOpen()) {
    os::FileMapping mapping = os::FileMapping::MapWhole(file_);
    // Callers read Size() bytes from the view: a file cut shorter since its
    // size was asked is refused rather than read past its end.
    if (mapping.IsMapped() && mapping.size() >= Size()) mapping_ = std::move(mapping);
  }
  return mapping_.data();
}

}  // namespace qel
