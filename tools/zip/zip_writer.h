// Writes ZIP archives that the game's own reader takes: every local header
// carries the real CRC-32 and both sizes (no data descriptors), entries are
// stored (method 0) or raw-deflated (method 8), and a central directory with
// its end record follows the last entry, so other ZIP tools read them too.
// Times are fixed, so the same entries always give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel::zip {

enum class Method : uint16_t { kStored = 0, kDeflated = 8 };

// What the reader needs of names: ASCII, '/' between parts, no leading
// slash, at most 127 bytes, and all names together (one terminator each)
// within 32768 units.
inline constexpr size_t kMaxNameBytes = 127;
inline constexpr size_t kNamePoolUnits = 32768;

class ZipWriter {
 public:
  ZipWriter() = default;

  // Adds one entry, or answers false with the reason in error() and adds
  // nothing: a name the reader could not find (empty, not printable ASCII, a
  // back slash, a leading slash, "..", too long, a repeat, or over the name
  // pool), an entry whose CRC-32 is 0 (the reader skips those; change a
  // padding byte), or data of 4 GiB or more.
  bool Add(std::string_view name, std::span<const uint8_t> data, Method method);
  bool Add(std::string_view name, std::string_view data, Method method);

  // The archive as it stands: the entries, the central directory and its end.
  std::vector<uint8_t> Finish() const;

  // Finish, written to a temporary file beside path and renamed over it, so
  // an old archive is replaced whole or not at all.
  bool WriteFile(const std::filesystem::path& path) const;

  size_t entry_count() const { return entries_.size(); }
  const std::string& error() const { return error_; }

 private:
  struct Entry {
    std::string name;
    uint32_t offset;  // of the local header
    uint32_t crc;
    uint32_t compressed_size;
    uint32_t size;
    uint16_t method;
  };

  std::vector<uint8_t> body_;  // local headers and data so far
  std::vector<Entry> entries_;
  size_t name_pool_used_ = 0;
  std::string error_;
};

// CRC-32 as ZIP stores it.
uint32_t Crc32(std::span<const uint8_t> data);

// Raw deflate (no zlib header, no check value) at the best compression.
std::vector<uint8_t> RawDeflate(std::span<const uint8_t> data);

}  // namespace qel::zip
