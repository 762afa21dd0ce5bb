/*
 * Builds a ZIP archive in memory. Add checks an entry, appends its local header, name and data to
 * body_ and keeps its offset, sizes and CRC in entries_. Finish copies body_ and writes the
 * central directory from those entries, so the two must always describe the same data. A refused
 * entry changes nothing but error_, because the checks come before the first append.
 */
#include "zip/zip_writer.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/os/files.h"

namespace qel::zip {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndOfCentralSignature = 0x06054B50;
constexpr uint16_t kVersionNeeded = 20;   // 2.0: deflate
constexpr uint16_t kVersionMadeBy = 20;   // 2.0, MS-DOS attributes
// 1980-01-01 00:00, the first time ZIP can express: every build gives the same bytes.
constexpr uint16_t kDosTime = 0;
// Years since 1980 sit above bit 9, the month above bit 5 and the day below; month and day count
// from 1, so the value is 33, not 0.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first gives little-endian order: 0x04034B50 is written as 50 4B 03 04.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Returns the reason a name is refused, or an empty string. The empty name must be caught first,
// as front() and back() need a character.
std::string CheckName(std::string_view name) {
  if (name.empty()) return "empty name";
  if (name.size() > kMaxNameBytes) return "name longer than 127 bytes";
  if (name.front() == '/') return "name with a leading slash";
  if (name.back() == '/') return "folder entry";
  for (char c : name) {
    if (c == '\\') return "name with a back slash";
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
      return "name not printable ASCII";
    }
  }
  // Two dots are refused anywhere, so "a..b" fails as well as "../b".
  if (name.find("..") != std::string_view::npos) return "name with \"..\"";
  if (name.find("//") != std::string_view::npos) return "name with an empty part";
  return {};
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths in uInt: feed large blocks in pieces.
  size_t at = 0;
  while (at < data.size()) {
    // 1 GiB fits a 32-bit uInt; a block of 2.5 GiB takes three rounds.
    size_t piece = std::min<size_t>(data.size() - at, 1u << 30);
    crc = crc32(crc, data.data() + at, static_cast<uInt>(piece));
    at += piece;
  }
  return static_cast<uint32_t>(crc);
}

// An empty result means failure, which is unambiguous because even empty input deflates to a few
// bytes. The negative window size gives a bare deflate stream without the zlib header and trailer,
// as ZIP entries require.
std::vector<uint8_t> RawDeflate(std::span<const uint8_t> data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  // Sized for the worst case, so that one Z_FINISH call can complete the stream; anything but
  // Z_STREAM_END counts as failure.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  return out;
}

bool ZipWriter::Add(std::string_view name, std::string_view data, Method method) {
  return Add(name, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), method);
}

bool ZipWriter::Add(std::string_view name, std::span<const uint8_t> data, Method method) {
  error_.clear();
  if (std::string why = CheckName(name); !why.empty()) {
    error_ = std::string(name) + ": " + why;
    return false;
  }
  for (const Entry& entry : entries_) {
    if (entry.name == name) {
      error_ = std::string(name) + ": added twice";
      return false;
    }
  }
  // Each name uses its length plus one unit: names of 5 and 7 bytes take 14.
  if (name_pool_used_ + name.size() + 1 > kNamePoolUnits) {
    error_ = std::string(name) + ": the names exceed the reader's name pool";
    return false;
  }
  if (data.size() > std::numeric_limits<uint32_t>::max()) {
    error_ = std::string(name) + ": 4 GiB or more";
    return false;
  }
  // Taken over the uncompressed data, as ZIP requires for both methods. Empty data has CRC 0 and
  // is therefore refused just below.
  const uint32_t crc = Crc32(data);
  if (crc == 0) {
    error_ = std::string(name) + ": CRC-32 is 0, which the reader skips; change a padding byte";
    return false;
  }
  std::vector<uint8_t> deflated;
  std::span<const uint8_t> stored = data;
  if (method == Method::kDeflated) {
    deflated = RawDeflate(data);
    if (deflated.empty()) {
      error_ = std::string(name) + ": deflate failed";
      return false;
    }
    // The deflated form is kept even when it is larger than the input.
    stored = deflated;
  }
  // 30 is the fixed part of a local header; a 10-byte name with 100 stored bytes adds 140.
  const uint64_t end = body_.size() + 30 + name.size() + stored.size();
  if (end > std::numeric_limits<uint32_t>::max()) {
    error_ = std::string(name) + ": the archive would exceed 4 GiB";
    return false;
  }

  // The offset is the size of body_ before the header goes in, so this must come before the first
  // Put32.
  Entry entry{std::string(name), static_cast<uint32_t>(body_.size()), crc,
              static_cast<uint32_t>(stored.size()), static_cast<uint32_t>(data.size()),
              static_cast<uint16_t>(method)};
  Put32(body_, kLocalHeaderSignature);
  Put16(body_, kVersionNeeded);
  Put16(body_, 0);  // flags: no data descriptor, no encryption
  Put16(body_, entry.method);
  Put16(body_, kDosTime);
  Put16(body_, kDosDate);
  Put32(body_, entry.crc);
  Put32(body_, entry.compressed_size);
  Put32(body_, entry.size);
  Put16(body_, static_cast<uint32_t>(name.size()));
  Put16(body_, 0);  // no extra field
  body_.insert(body_.end(), name.begin(), name.end());
  body_.insert(body_.end(), stored.begin(), stored.end());
  name_pool_used_ += name.size() + 1;
  entries_.push_back(std::move(entry));
  return true;
}

std::vector<uint8_t> ZipWriter::Finish() const {
  std::vector<uint8_t> out = body_;
  // The directory begins right after the last entry's data.
  const uint32_t directory_offset = static_cast<uint32_t>(out.size());
  for (const Entry& entry : entries_) {
    Put32(out, kCentralHeaderSignature);
    Put16(out, kVersionMadeBy);
    Put16(out, kVersionNeeded);
    Put16(out, 0);
    Put16(out, entry.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, entry.crc);
    Put32(out, entry.compressed_size);
    Put32(out, entry.size);
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, 0);  // extra
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, entry.offset);
    out.insert(out.end(), entry.name.begin(), entry.name.end());
  }
  // Measured before the end record is appended, since that record is not part of the directory.
  const uint32_t directory_size = static_cast<uint32_t>(out.size()) - directory_offset;
  Put32(out, kEndOfCentralSignature);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // disk of the directory
  // The count goes in twice, for this disk and for the whole archive, which are the same with a
  // single disk.
  Put16(out, static_cast<uint32_t>(entries_.size()));
  Put16(out, static_cast<uint32_t>(entries_.size()));
  Put32(out, directory_size);
  Put32(out, directory_offset);
  Put16(out, 0);  // comment
  return out;
}

// Reports only success or failure; error_ is left untouched.
bool ZipWriter::WriteFile(const std::filesystem::path& path) const {
  const std::vector<uint8_t> bytes = Finish();
  return os::WriteFileAtomically(os::FromHostPath(path.string()), bytes.data(), bytes.size()) == 0;
}

}  // namespace qel::zip
