// The field kinds everything the game saves is made of, laid one after
// another little-endian with no gaps: u32, point (x, y), string (a u32 count
// of UTF-16 units, then the units), bytes (a u32 length, then the bytes) and
// u32 vector (a u32 count, then the values). Each kind has three sides:
// appending to a growing byte vector, writing to a Stream, and reading from a
// block in memory with a cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "storage/stream.h"

namespace qel {

// Appending: the vector grows by exactly the field's size.
void AppendU32(std::vector<uint8_t>& out, uint32_t value);
void AppendPoint(std::vector<uint8_t>& out, Point point);
void AppendString(std::vector<uint8_t>& out, std::u16string_view text);
// The same for a zero-terminated text; a null text is the empty string.
void AppendCountedString(std::vector<uint8_t>& out, const char16_t* text);
void AppendBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes);

// Writing: one Write per piece; each answers the count its last Write reported.
uint32_t WriteString(Stream& stream, std::u16string_view text);
uint32_t WriteBytes(Stream& stream, const std::vector<uint8_t>& bytes);
uint32_t WriteU32Vector(Stream& stream, const std::vector<uint32_t>& values);

// Reading at a cursor into bytes. A read that finds too few bytes answers
// false and leaves its out value alone; ReadU32 and ReadPoint then leave the
// cursor too, while ReadString and ReadBytes have already stepped past their
// count, so that the fields read after them start behind it.
bool ReadU32(const std::vector<uint8_t>& bytes, uint32_t& cursor, uint32_t& out);
bool ReadPoint(const std::vector<uint8_t>& bytes, uint32_t& cursor, Point& out);
bool ReadString(const std::vector<uint8_t>& bytes, uint32_t& cursor, std::u16string& out);
bool ReadBytes(const std::vector<uint8_t>& bytes, uint32_t& cursor, std::vector<uint8_t>& out);

// A whole file or blob held in memory with its read cursor. data is the
// vector being read: the reader's own bytes, or a blob inside another record
// (whose owner keeps it alive).
struct ByteReader {
  ByteReader() = default;
  ByteReader(const ByteReader& other);
  ByteReader& operator=(const ByteReader& other);
  ByteReader(ByteReader&& other) noexcept;
  ByteReader& operator=(ByteReader&& other) noexcept;

  std::vector<uint8_t> bytes;
  const std::vector<uint8_t>* data = &bytes;
  uint32_t cursor = 0;

  bool ReadU32(uint32_t& out) { return qel::ReadU32(*data, cursor, out); }
  bool ReadPoint(Point& out) { return qel::ReadPoint(*data, cursor, out); }
  bool ReadString(std::u16string& out) { return qel::ReadString(*data, cursor, out); }
  bool ReadBytes(std::vector<uint8_t>& out) { return qel::ReadBytes(*data, cursor, out); }
};

// Reads a count (a missing count keeps the vector's size), resizes the vector
// to it (new elements 0xFFFFFFFF, old ones kept) and reads the elements; an
// element that cannot be read keeps its value. The count is bounded by the
// bytes that remain, so a damaged file cannot ask for gigabytes. False when
// the count or an element was missing: the record is damaged, though what was
// there has been read.
bool ReadU32Vector(ByteReader& reader, std::vector<uint32_t>& out);

// Sizes the reader's own bytes to the stream's size, fills them with one
// Read, points data at them with the cursor at 0, and releases the stream.
// A stream larger than `limit` bytes is damage, not data: it is not read, the
// bytes stay empty and the answer is false.
bool ReadWholeStream(ByteReader& out, RefPtr<Stream> stream, uint32_t limit);

}  // namespace qel
