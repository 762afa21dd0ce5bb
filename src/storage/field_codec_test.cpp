/*
 * Pins down the byte layout and the failure rules of the saved fields, first for single fields and
 * then for a whole PictureResult record. Fields are appended to a byte vector or written to a
 * MemoryStream, and the bytes are compared with literals or read back at a cursor. The cursor
 * carries state from one read to the next, so its place after a failed read is checked as closely
 * as the value. The ByteReader tests add which vector a reader looks at after a copy, a move or a
 * refused stream.
 */
#include "storage/field_codec.h"

#include <gtest/gtest.h>

#include "storage/picture_result.h"
#include "storage/test_streams.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FieldCodecTest, AppendedFieldsAreLittleEndianWithoutGaps) {
  struct Case {
    const char* what;
    Bytes got;
    Bytes want;
  };
  // Starts every row from an empty vector, so a stray byte before or after the field shows in the
  // comparison.
  auto make = [](auto append) {
    Bytes out;
    append(out);
    return out;
  };
  const char16_t abc[] = u"abc";
  const Case cases[] = {
      {"u32", make([](Bytes& b) { AppendU32(b, 0x00010005); }), {0x05, 0x00, 0x01, 0x00}},
      {"point", make([](Bytes& b) { AppendPoint(b, Point{-1, 258}); }),
       {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00}},
      {"string", make([](Bytes& b) { AppendString(b, u"abc"); }),
       {0x03, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}},
      {"empty string", make([](Bytes& b) { AppendString(b, u""); }), {0, 0, 0, 0}},
      {"counted string", make([&](Bytes& b) { AppendCountedString(b, abc); }),
       {0x03, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}},
      {"null counted string", make([](Bytes& b) { AppendCountedString(b, nullptr); }),
       {0, 0, 0, 0}},
      {"non-ASCII unit", make([](Bytes& b) { AppendString(b, u"\u20AC"); }),
       {1, 0, 0, 0, 0xAC, 0x20}},
      {"bytes", make([](Bytes& b) { AppendBytes(b, {7, 8}); }), {2, 0, 0, 0, 7, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FieldCodecTest, StreamWritersIssueOneWritePerPiece) {
  auto stream = MakeRef<testing::MemoryStream>();
  EXPECT_EQ(WriteString(*stream, u"ab"), 4u);
  EXPECT_EQ(WriteString(*stream, u""), 0u);  // the units are written even when there are none
  EXPECT_EQ(WriteBytes(*stream, {9}), 1u);
  // With no bytes to follow, the length is the last Write and its 4 is the answer. An empty string
  // differs: it still issues a Write of 0 bytes and answers 0.
  EXPECT_EQ(WriteBytes(*stream, {}), 4u);
  EXPECT_EQ(WriteU32Vector(*stream, {1, 0xFFFFFFFF}), 4u);
  // By call: "ab" gives 4, 4; the empty string 4, 0; {9} gives 4, 1; the empty bytes a single 4;
  // the vector 4 for its count and 4 for each of its two values.
  EXPECT_EQ(stream->writes(), (std::vector<uint32_t>{4, 4, 4, 0, 4, 1, 4, 4, 4, 4}));
  // The expected bytes come from the appending side, so the two ways of producing a field cannot
  // drift apart. The vector is spelled out as a count and its values.
  Bytes want;
  AppendString(want, u"ab");
  AppendString(want, u"");
  AppendBytes(want, {9});
  AppendBytes(want, {});
  AppendU32(want, 2);
  AppendU32(want, 1);
  AppendU32(want, 0xFFFFFFFF);
  EXPECT_EQ(stream->bytes(), want);
}

TEST(FieldCodecTest, ReadsBackWhatWasAppended) {
  Bytes bytes;
  AppendU32(bytes, 0xDEADBEEF);
  AppendPoint(bytes, Point{-7, 9});
  AppendString(bytes, u"Qel");
  AppendBytes(bytes, {1, 2, 3});
  uint32_t cursor = 0;
  uint32_t word = 0;
  Point point;
  std::u16string text;
  Bytes blob;
  ASSERT_TRUE(ReadU32(bytes, cursor, word));
  ASSERT_TRUE(ReadPoint(bytes, cursor, point));
  ASSERT_TRUE(ReadString(bytes, cursor, text));
  ASSERT_TRUE(ReadBytes(bytes, cursor, blob));
  EXPECT_EQ(word, 0xDEADBEEF);
  EXPECT_EQ(point, (Point{-7, 9}));
  EXPECT_EQ(text, u"Qel");
  EXPECT_EQ(blob, (Bytes{1, 2, 3}));
  // The fields take 4 + 8 + (4 + 3 x 2) + (4 + 3) = 29 bytes, and the cursor must land exactly
  // there for the next read to fail.
  EXPECT_EQ(cursor, bytes.size());
  EXPECT_FALSE(ReadU32(bytes, cursor, word));
}

TEST(FieldCodecTest, ShortReadsFailWithoutTouchingTheirOutput) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t cursor_after;
  };
  const Case strings[] = {
      {"count only partly there", {2, 0, 0}, 0},
      {"units short", {2, 0, 0, 0, 0x41, 0}, 4},
      // 2 x 0x80000001 wraps to 2 in 32 bits; it must not read as one unit.
      {"count whose byte size wraps", {0x01, 0, 0, 0x80, 0x41, 0}, 4},
      {"count of 4 billion", {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0}, 4},
  };
  for (const Case& c : strings) {
    uint32_t cursor = 0;
    std::u16string text = u"kept";
    EXPECT_FALSE(ReadString(c.bytes, cursor, text)) << c.what;
    EXPECT_EQ(text, u"kept") << c.what;
    EXPECT_EQ(cursor, c.cursor_after) << c.what;
  }
  // This cursor is shared by the three failing reads below. It must still be 0 when ReadBytes
  // starts, or the final 4 would not come out.
  Bytes three = {1, 2, 3};
  uint32_t cursor = 0;
  uint32_t word = 77;
  EXPECT_FALSE(ReadU32(three, cursor, word));
  EXPECT_EQ(word, 77u);
  EXPECT_EQ(cursor, 0u);
  Point point{5, 6};
  // Seven bytes hold all of x but only three bytes of y; the point must not come back half
  // replaced.
  Bytes seven(7, 0);
  EXPECT_FALSE(ReadPoint(seven, cursor, point));
  EXPECT_EQ(point, (Point{5, 6}));
  Bytes blob = {42};
  Bytes long_blob = {5, 0, 0, 0, 1, 2};
  EXPECT_FALSE(ReadBytes(long_blob, cursor, blob));
  EXPECT_EQ(blob, Bytes{42});
  EXPECT_EQ(cursor, 4u);
  // A cursor already past the end reads nothing.
  cursor = 100;
  EXPECT_FALSE(ReadU32(three, cursor, word));
}

TEST(FieldCodecTest, U32VectorCountsAreBoundedByTheBytes) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    bool whole;  // the record was all there
  };
  // The bound is the bytes left after the count, divided by 4. In the first row 4 bytes remain, so
  // a count of 2 is cut to one element, which is read, and the answer is still false. The row with
  // 4 billion is cut to one in the same way.
  const Case cases[] = {
      {"element missing", {2, 0, 0, 0, 7, 0, 0, 0}, {}, {7}, false},
      {"count missing keeps the size", {1, 2}, {5, 6}, {5, 6}, false},
      {"shorter count drops elements", {1, 0, 0, 0, 9, 0, 0, 0}, {5, 6}, {9}, true},
      {"count of 4 billion asks for nothing", {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}, {}, {3}, false},
      {"exact", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, {8, 8, 8}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    ByteReader reader;
    // Filling bytes is enough, because data points at the reader's own vector by default.
    reader.bytes = c.bytes;
    std::vector<uint32_t> values = c.before;
    EXPECT_EQ(ReadU32Vector(reader, values), c.whole) << c.what;
    EXPECT_EQ(values, c.after) << c.what;
  }
}

TEST(FieldCodecTest, ReadWholeStreamTakesTheStreamWhole) {
  ByteReader reader;
  // A leftover position, to show that loading a stream sets the cursor back to 0.
  reader.cursor = 9;
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  // The limit of 8 below equals the size, so the bound is inclusive.
  auto stream = MakeRef<testing::MemoryStream>(std::string_view("\x01\x00\x00\x00rest", 8));
  EXPECT_TRUE(ReadWholeStream(reader, stream, 8));
  EXPECT_EQ(reader.bytes.size(), 8u);
  EXPECT_EQ(reader.data, &reader.bytes);
  EXPECT_EQ(reader.cursor, 0u);
  uint32_t word = 0;
  EXPECT_TRUE(reader.ReadU32(word));
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(stream->RefCount(), 1) << "the reader let go of the stream";

  // A copied or moved reader reads its own bytes, not the original's.
  ByteReader copy = reader;
  EXPECT_EQ(copy.data, &copy.bytes);
  ByteReader moved = std::move(copy);
  EXPECT_EQ(moved.data, &moved.bytes);
  // The 4 comes from the ReadU32 above and has travelled through both the copy and the move.
  EXPECT_EQ(moved.cursor, 4u);

  // One byte past the bound is damage: nothing is read.
  EXPECT_FALSE(ReadWholeStream(moved, stream, 7));
  EXPECT_TRUE(moved.bytes.empty());
  EXPECT_EQ(moved.cursor, 0u);
}

TEST(PictureResultTest, RecordFormRoundTrips) {
  PictureResult result;
  result.timeMs = 1000;
  result.pieceCount = 48;
  result.newRecord = 1;
  Bytes bytes;
  AppendPictureResult(result, bytes);
  // Seven words: the tag, timeMs (1000 is 0x3E8), a reserved zero, pieceCount (48 is 0x30),
  // newRecord, and two zero words for the mode and the count of the empty path.
  EXPECT_EQ(bytes, (Bytes{0x30, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x30, 0,
                          0,    0, 1, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,    0}));
  PictureResult back;
  // An empty path in the record is a value like any other and has to replace what was there.
  back.path = u"stale";
  uint32_t cursor = 0;
  EXPECT_TRUE(ReadPictureResult(back, bytes, cursor));
  EXPECT_EQ(back.timeMs, 1000u);
  EXPECT_EQ(back.pieceCount, 48u);
  EXPECT_EQ(back.newRecord, 1u);
  EXPECT_EQ(back.mode, 0u);
  EXPECT_EQ(back.path, u"");
  EXPECT_EQ(cursor, bytes.size());

  PictureResult custom;
  custom.mode = 1;
  custom.path = u"\\My Documents\\cat.jpg";
  Bytes custom_bytes;
  AppendPictureResult(custom, custom_bytes);
  PictureResult custom_back;
  cursor = 0;
  ReadPictureResult(custom_back, custom_bytes, cursor);
  EXPECT_EQ(custom_back.mode, 1u);
  EXPECT_EQ(custom_back.path, custom.path);
}

TEST(PictureResultTest, ShortRecordKeepsTheFieldsItCannotRead) {
  PictureResult full;
  full.timeMs = 5;
  full.pieceCount = 6;
  full.path = u"x";
  Bytes bytes;
  AppendPictureResult(full, bytes);
  // Reading stops being possible at offset 12, where pieceCount has only 2 of its 4 bytes. The
  // cursor stays there, so the later fields find too little as well and keep their values, yet the
  // record is still answered with true.
  bytes.resize(14);  // tag, timeMs, reserved and half of pieceCount
  PictureResult back;
  back.pieceCount = 99;
  back.path = u"kept";
  uint32_t cursor = 0;
  EXPECT_TRUE(ReadPictureResult(back, bytes, cursor));
  EXPECT_EQ(back.timeMs, 5u);
  EXPECT_EQ(back.pieceCount, 99u);
  EXPECT_EQ(back.path, u"kept");
  EXPECT_EQ(cursor, 12u);
}

}  // namespace
}  // namespace qel
