#include "storage/field_codec.h"

#include "base/endian.h"

namespace qel {
namespace {

// What is left behind the cursor; a cursor past the end leaves nothing.
uint64_t Remaining(const std::vector<uint8_t>& bytes, uint32_t cursor) {
  // Without the comparison, a cursor past the end would make the unsigned subtraction wrap to a
  // huge remainder and let each size check pass.
  return cursor < bytes.size() ? bytes.size() - cursor : 0;
}

}  // namespace

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t b[4];
  StoreLE32(b, value);
  out.insert(out.end(), b, b + 4);
}

void AppendPoint(std::vector<uint8_t>& out, Point point) {
  // The casts keep the bit pattern: x = -1 is stored as FF FF FF FF, and ReadPoint casts it back
  // to -1.
  AppendU32(out, static_cast<uint32_t>(point.x));
  AppendU32(out, static_cast<uint32_t>(point.y));
}

void AppendString(std::vector<uint8_t>& out, std::u16string_view text) {
  AppendU32(out, static_cast<uint32_t>(text.size()));
  // Taken before the vector grows, so it marks where the units start; "abc" adds 4 bytes of count
  // and 6 of units.
  size_t at = out.size();
  out.resize(at + 2 * text.size());
  for (char16_t unit : text) {
    StoreLE16(&out[at], unit);
    at += 2;
  }
}

void AppendCountedString(std::vector<uint8_t>& out, const char16_t* text) {
  AppendString(out, text ? std::u16string_view(text) : std::u16string_view());
}

void AppendBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  AppendU32(out, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

uint32_t WriteString(Stream& stream, std::u16string_view text) {
  uint8_t count[4];
  StoreLE32(count, static_cast<uint32_t>(text.size()));
  stream.Write(count, 4);
  std::vector<uint8_t> units(2 * text.size());
  for (size_t i = 0; i < text.size(); ++i) StoreLE16(&units[2 * i], text[i]);
  // An empty text still issues this Write with 0 bytes, so the answer is then 0, where WriteBytes
  // answers 4 for an empty vector.
  return stream.Write(units.data(), static_cast<uint32_t>(units.size()));
}

uint32_t WriteBytes(Stream& stream, const std::vector<uint8_t>& bytes) {
  uint8_t length[4];
  StoreLE32(length, static_cast<uint32_t>(bytes.size()));
  uint32_t written = stream.Write(length, 4);
  if (!bytes.empty()) written = stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return written;
}

uint32_t WriteU32Vector(Stream& stream, const std::vector<uint32_t>& values) {
  uint8_t word[4];
  StoreLE32(word, static_cast<uint32_t>(values.size()));
  uint32_t written = stream.Write(word, 4);
  for (uint32_t value : values) {
    StoreLE32(word, value);
    written = stream.Write(word, 4);
  }
  return written;
}

bool ReadU32(const std::vector<uint8_t>& bytes, uint32_t& cursor, uint32_t& out) {
  if (Remaining(bytes, cursor) < 4) return false;
  out = LoadLE32(&bytes[cursor]);
  cursor += 4;
  return true;
}

bool ReadPoint(const std::vector<uint8_t>& bytes, uint32_t& cursor, Point& out) {
  // Both coordinates are checked together, so a point is never left half read.
  if (Remaining(bytes, cursor) < 8) return false;
  out.x = static_cast<int32_t>(LoadLE32(&bytes[cursor]));
  out.y = static_cast<int32_t>(LoadLE32(&bytes[cursor + 4]));
  cursor += 8;
  return true;
}

bool ReadString(const std::vector<uint8_t>& bytes, uint32_t& cursor, std::u16string& out) {
  uint32_t count = 0;
  if (!ReadU32(bytes, cursor, count)) return false;
  // 2 * count in 64 bits: a count above 2^31 must not wrap into a small size.
  uint64_t needed = 2 * static_cast<uint64_t>(count);
  if (Remaining(bytes, cursor) < needed) return false;
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = LoadLE16(&bytes[cursor + 2 * i]);
  cursor += static_cast<uint32_t>(needed);
  return true;
}

bool ReadBytes(const std::vector<uint8_t>& bytes, uint32_t& cursor, std::vector<uint8_t>& out) {
  uint32_t length = 0;
  if (!ReadU32(bytes, cursor, length)) return false;
  if (Remaining(bytes, cursor) < length) return false;
  out.assign(bytes.begin() + cursor, bytes.begin() + cursor + length);
  cursor += length;
  return true;
}

// A reader over its own bytes must point at the new object's vector; copying the pointer as it is
// would tie the copy to the other reader's lifetime. A pointer to a foreign blob is kept.
ByteReader::ByteReader(const ByteReader& other)
    : bytes(other.bytes),
      data(other.data == &other.bytes ? &bytes : other.data),
      cursor(other.cursor) {}

ByteReader& ByteReader::operator=(const ByteReader& other) {
  if (this != &other) {
    bytes = other.bytes;
    data = other.data == &other.bytes ? &bytes : other.data;
    cursor = other.cursor;
  }
  return *this;
}

ByteReader::ByteReader(ByteReader&& other) noexcept
    : bytes(std::move(other.bytes)),
      data(other.data == &other.bytes ? &bytes : other.data),
      cursor(other.cursor) {
  // The source goes back to its own bytes at cursor 0, even if it was reading a foreign blob.
  other.data = &other.bytes;
  other.cursor = 0;
}

ByteReader& ByteReader::operator=(ByteReader&& other) noexcept {
  if (this != &other) {
    bool own = other.data == &other.bytes;
    bytes = std::move(other.bytes);
    data = own ? &bytes : other.data;
    cursor = other.cursor;
    other.data = &other.bytes;
    other.cursor = 0;
  }
  return *this;
}

bool ReadU32Vector(ByteReader& reader, std::vector<uint32_t>& out) {
  uint32_t count = static_cast<uint32_t>(out.size());
  bool whole = reader.ReadU32(count);
  if (whole) {
    // A count the remaining bytes cannot hold is damage: what is there is read.
    uint64_t room = Remaining(*reader.data, reader.cursor) / 4;
    if (count > room) {
      count = static_cast<uint32_t>(room);
      whole = false;
    }
  }
  out.resize(count, 0xFFFFFFFFu);
  for (uint32_t& value : out) whole = reader.ReadU32(value) && whole;
  return whole;
}

bool ReadWholeStream(ByteReader& out, RefPtr<Stream> stream, uint32_t limit) {
  out.bytes.clear();
  out.data = &out.bytes;
  out.cursor = 0;
  if (!stream) return true;
  const uint32_t size = stream->Size();
  if (size > limit) return false;
  out.bytes.resize(size);
  // The count read is not compared: a short read leaves zeros behind it.
  if (size != 0) stream->Read(out.bytes.data(), size);
  return true;
}

}  // namespace qel
