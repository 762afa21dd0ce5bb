/*
 * Builds archives in memory with the writer and checks them byte by byte at fixed ZIP offsets, so
 * a wrong header field shows up even where a tolerant ZIP tool would accept it. Little-endian
 * readers pull fields out of the finished bytes, and zlib serves as an independent check on the
 * CRC and the deflated data. The remaining tests cover repeatable output, refused entries and the
 * limit on the name pool. One refusal needs data whose CRC-32 is 0, which a helper constructs by
 * solving for four extra bytes.
 */
#include "zip/zip_writer.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace qel::zip {
namespace {

// Little-endian, with no range check: at + 1 must lie inside b. Bytes 50 4B read as 0x4B50.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Inflate(const uint8_t* data, size_t size, size_t expected) {
  std::string out(expected, '\0');
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KiB window; a positive value would make zlib
  // expect a header that RawDeflate leaves out.
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One call is enough because out already has the full expected size. A stream that is cut short
  // or inflates to more than that does not reach Z_STREAM_END, so the caller compares against the
  // failure text.
  int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string("<inflate failed>");
}

// Four bytes appended to prefix that bring its CRC-32 to 0. The CRC is affine
// over GF(2) in the appended bits, so 32 trial CRCs and an elimination solve it.
std::string WithZeroCrc(std::string prefix) {
  auto crc_with = [&](uint32_t tail) {
    std::string s = prefix;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(tail >> (8 * i)));
    return Crc32(Bytes(s));
  };
  // XOR with this cancels the part of the CRC that comes from the prefix, leaving only what a tail
  // bit changes.
  const uint32_t base = crc_with(0);
  // A basis of the tail bits' effects, one per leading CRC bit.
  std::array<uint32_t, 32> effect{};
  // bits[col] is the set of tail bits whose combined effect is effect[col]; the two must be
  // updated together.
  std::array<uint32_t, 32> bits{};
  for (int bit = 0; bit < 32; ++bit) {
    uint32_t e = crc_with(1u << bit) ^ base;
    uint32_t b = 1u << bit;
    // Going from high to low keeps col as the highest set bit of effect[col]. If a slot is taken,
    // XOR clears that bit and the rest moves on to a lower column.
    for (int col = 31; col >= 0 && e; --col) {
      if (!((e >> col) & 1)) continue;
      if (!effect[col]) {
        effect[col] = e;
        bits[col] = b;
        break;
      }
      e ^= effect[col];
      b ^= bits[col];
    }
  }
  uint32_t want = base;  // the CRC bits to flip to reach 0
  uint32_t tail = 0;
  for (int col = 31; col >= 0; --col) {
    if ((want >> col) & 1) {
      // effect[col] has no bits above col, so columns already cleared stay clear.
      want ^= effect[col];
      tail ^= bits[col];
    }
  }
  // Same byte order as crc_with, lowest byte first; otherwise the solved tail would not give 0.
  for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<char>(tail >> (8 * i)));
  return prefix;
}

TEST(ZipWriterTest, LocalHeadersCarryRealCrcAndSizesWithoutDataDescriptors) {
  const std::string text(3000, 'a');
  const std::string jpeg = "\xFF\xD8 not really a picture \xFF\xD9";
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("Menu/help.txt", text, Method::kDeflated)) << writer.error();
  ASSERT_TRUE(writer.Add("Menu/a.jpg", jpeg, Method::kStored)) << writer.error();
  const std::vector<uint8_t> zip = writer.Finish();

  size_t at = 0;
  // Listed in the order of the Add calls, since the loop walks the archive from front to back.
  struct Expect {
    std::string name;
    const std::string* data;
    uint32_t method;
  } expected[] = {{"Menu/help.txt", &text, 8}, {"Menu/a.jpg", &jpeg, 0}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(Le32(zip, at), 0x04034B50u);
    EXPECT_EQ(Le16(zip, at + 6) & 0x8, 0u) << "bit 3 would mean a data descriptor";
    EXPECT_EQ(Le16(zip, at + 8), e.method);
    EXPECT_EQ(Le32(zip, at + 14), Crc32(Bytes(*e.data)));
    // Checks against zlib too, so an error in Crc32 cannot agree with itself.
    EXPECT_EQ(Le32(zip, at + 14), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(
                                                                     e.data->data()),
                                                                 e.data->size())));
    const uint32_t compressed = Le32(zip, at + 18);
    EXPECT_EQ(Le32(zip, at + 22), e.data->size());
    const uint32_t n = Le16(zip, at + 26), m = Le16(zip, at + 28);
    EXPECT_EQ(std::string(zip.begin() + at + 30, zip.begin() + at + 30 + n), e.name);
    const uint8_t* data = zip.data() + at + 30 + n + m;
    if (e.method == 0) {
      EXPECT_EQ(compressed, e.data->size());
      EXPECT_EQ(std::memcmp(data, e.data->data(), compressed), 0);
    } else {
      EXPECT_LT(compressed, e.data->size());
      EXPECT_EQ(Inflate(data, compressed, e.data->size()), *e.data);
    }
    // Steps over the 30-byte fixed header, name, extra field and data. For Menu/a.jpg that is 30 +
    // 10 + m + 26.
    at += 30 + n + m + compressed;
  }
  // The central directory follows the last entry, then its end record
  // counting both entries and pointing back at the directory.
  EXPECT_EQ(Le32(zip, at), 0x02014B50u);
  // The end record is 22 bytes when it carries no archive comment, so it can be found from the
  // back.
  const size_t end = zip.size() - 22;
  EXPECT_EQ(Le32(zip, end), 0x06054B50u);
  EXPECT_EQ(Le16(zip, end + 10), 2u);
  EXPECT_EQ(Le32(zip, end + 16), at);
  EXPECT_EQ(Le32(zip, end + 12), end - at);
}

TEST(ZipWriterTest, SameEntriesGiveSameBytes) {
  auto build = [] {
    ZipWriter writer;
    writer.Add("a.txt", std::string("hello"), Method::kDeflated);
    writer.Add("b.bin", std::string("world"), Method::kStored);
    return writer.Finish();
  };
  EXPECT_EQ(build(), build());
}

TEST(ZipWriterTest, RefusesWhatTheReaderCouldNotFind) {
  const std::string zero_crc = WithZeroCrc("padding me");
  ASSERT_EQ(Crc32(Bytes(zero_crc)), 0u);
  // Each case breaks one rule. empty.txt is refused through the CRC rule, as the CRC-32 of no
  // bytes is 0, and twice.txt only because the writer below already holds that name.
  struct Case {
    std::string name;
    std::string data;
  } cases[] = {
      {"", "x"},
      {"/Menu/a.bmp", "x"},
      {"Menu\\a.bmp", "x"},
      {"Menu/", "x"},
      {"Menu//a.bmp", "x"},
      {"Menu/../a.bmp", "x"},
      {"caf\xE9.jpg", "x"},
      {std::string(128, 'n'), "x"},
      {"empty.txt", ""},
      {"zero.txt", zero_crc},
      {"twice.txt", "x"},
  };
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("twice.txt", std::string("y"), Method::kStored));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(writer.Add(c.name, c.data, Method::kStored));
    EXPECT_FALSE(writer.error().empty());
  }
  // Only the first twice.txt counts, so refusals added nothing. The 127-byte name then shows that
  // the writer still works and that the limit is inclusive.
  EXPECT_EQ(writer.entry_count(), 1u);
  EXPECT_TRUE(writer.Add(std::string(127, 'n'), std::string("x"), Method::kStored));
}

TEST(ZipWriterTest, NamePoolIsBounded) {
  ZipWriter writer;
  // 256 names of 127 bytes and a terminator fill the 32768 units exactly.
  for (int i = 0; i < 256; ++i) {
    // The number in front keeps the names distinct after padding, so none is refused as a repeat.
    std::string name = std::to_string(i);
    name.resize(127, 'x');
    ASSERT_TRUE(writer.Add(name, std::string("x"), Method::kStored)) << writer.error();
  }
  // Short and new, so only the full pool can refuse it: it needs 9 more units.
  EXPECT_FALSE(writer.Add("one.more", std::string("x"), Method::kStored));
}

}  // namespace
}  // namespace qel::zip
