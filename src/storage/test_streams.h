// A Stream over bytes in memory, for tests of the readers and writers that
// take streams. Every Write is recorded, so tests can see how a writer splits
// its output; the mapping can be refused to test that path.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "storage/stream.h"

namespace qel::testing {

class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint32_t Read(void* buffer, uint32_t count) override {
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, bytes_.size() - position_));
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  uint32_t Write(const void* buffer, uint32_t count) override {
    writes_.push_back(count);
    const auto* p = static_cast<const uint8_t*>(buffer);
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::copy(p, p + count, bytes_.begin() + position_);
    position_ += count;
    return count;
  }
  uint32_t Size() override { return static_cast<uint32_t>(bytes_.size()); }
  bool Seek(int32_t offset, uint32_t origin) override {
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(position_) : int64_t(bytes_.size());
    if (origin > 2 || base + offset < 0) return false;
    position_ = static_cast<size_t>(base + offset);
    return true;
  }
  uint32_t Tell() override { return static_cast<uint32_t>(position_); }
  const uint8_t* Map() override {
    if (refuse_map_ || bytes_.empty()) return nullptr;
    return bytes_.data();
  }

  void RefuseMap() { refuse_map_ = true; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // The count of every Write, in order.
  const std::vector<uint32_t>& writes() const { return writes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  std::vector<uint32_t> writes_;
  bool refuse_map_ = false;
};

}  // namespace qel::testing
