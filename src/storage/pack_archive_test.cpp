/*
 * Builds ZIP images in memory, with the ZIP writer or from hand-written headers, and checks what
 * PackArchive indexes and what its entry streams deliver. A Block owns the bytes and loads them,
 * since the archive only borrows its memory; OpenEntry then binds a stream and ReadAll drains it.
 * The hand-written records can state sizes and CRCs that do not match their data, which is how the
 * damaged cases are made. Tests that count inflate states depend on when streams are destroyed, so
 * their inner scopes matter.
 */
#include "storage/pack_archive.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/endian.h"
#include "zip/zip_writer.h"

namespace qel {
namespace {

using zip::Method;
using zip::ZipWriter;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A local header written by hand, for archives no proper writer would make.
void AppendLocalHeader(std::vector<uint8_t>& out, std::string_view name, uint16_t method,
                       uint32_t crc, uint32_t compressed_size, uint32_t size,
                       std::string_view data, std::string_view extra = {}) {
  // Fields not stored below stay 0, among them the flags at offset 6, so no record claims
  // encryption or a data descriptor.
  uint8_t h[30] = {};
  StoreLE32(h, 0x04034B50);
  StoreLE16(h + 4, 20);
  StoreLE16(h + 8, method);
  StoreLE32(h + 14, crc);
  // Both sizes are written as given and never compared with data.size(), so a test can state more
  // data than it appends.
  StoreLE32(h + 18, compressed_size);
  StoreLE32(h + 22, size);
  // The name and extra lengths are the real ones; a test that needs them to reach past the end
  // cuts the finished record instead.
  StoreLE16(h + 26, static_cast<uint16_t>(name.size()));
  StoreLE16(h + 28, static_cast<uint16_t>(extra.size()));
  out.insert(out.end(), h, h + 30);
  // The format fixes this order: the data starts at 30 + name length + extra length from the
  // header.
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), data.begin(), data.end());
}

// Appends just the four-byte signature of a central directory record. Its fields can be left out
// because indexing uses local headers alone.
void AppendCentralRecord(std::vector<uint8_t>& out) {
  uint8_t sig[4];
  StoreLE32(sig, 0x02014B50);
  out.insert(out.end(), sig, sig + 4);
}

// An archive in memory, kept alive beside the PackArchive that reads it.
struct Block {
  // The vector is moved into the member before LoadBlock takes its address, so the archive points
  // at storage this Block owns. A copied Block would share an archive that still reads the first
  // one's bytes.
  explicit Block(std::vector<uint8_t> data) : bytes(std::move(data)) {
    archive = MakeRef<PackArchive>();
    archive->LoadBlock(bytes.data(), bytes.size());
  }
  // Declared before archive and therefore destroyed after it. A stream opened on the archive must
  // not be read once the Block is gone, because its reference keeps the archive but not these
  // bytes.
  std::vector<uint8_t> bytes;
  RefPtr<PackArchive> archive;
};

// Stops at the first Read that returns 0, which means either the end of the entry or damaged data;
// callers compare the length to tell them apart. piece must be above 0, or nothing is read.
std::string ReadAll(Stream& stream, uint32_t piece) {
  std::string out;
  std::vector<char> buffer(piece);
  while (uint32_t got = stream.Read(buffer.data(), piece)) out.append(buffer.data(), got);
  return out;
}

// Null when the entry does not open, so a test can assert on the pointer. The stream holds its own
// reference to the archive.
RefPtr<PackEntryStream> OpenEntry(const RefPtr<PackArchive>& archive, std::u16string_view name) {
  auto stream = MakeRef<PackEntryStream>();
  if (!stream->Open(archive, name)) return nullptr;
  return stream;
}

// Each ".." removes one component already written: "a/b/c/../../d" loses "c", then "b", and ends
// as "a/d". With nothing to remove, only the separator after it remains, so "../x" gives "/x". A
// single "." is an ordinary character and stays.
TEST(NormalisePackNameTest, SeparatorsAndDotDot) {
  struct Case {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"Menu/noise.bmp", u"Menu/noise.bmp"},
      {u"Menu\\noise.bmp", u"Menu/noise.bmp"},
      {u"Menu//noise.bmp", u"Menu/noise.bmp"},
      {u"Menu\\/\\noise.bmp", u"Menu/noise.bmp"},
      {u"/Menu/noise.bmp", u"/Menu/noise.bmp"},
      {u"\\\\Menu", u"/Menu"},
      {u"Menu/sub/../noise.bmp", u"Menu/noise.bmp"},
      {u"a/b/c/../../d", u"a/d"},
      {u"./Menu/./a.jpg", u"./Menu/./a.jpg"},
      {u"../x", u"/x"},
      {u"..", u""},
      {u"MENU/Noise.BMP", u"MENU/Noise.BMP"},
  };
  for (const Case& c : cases) {
    // Starts non-empty to show that the result replaces the old content instead of being appended
    // to it.
    std::u16string out = u"stale";
    ASSERT_TRUE(NormalisePackName(c.in, out));
    EXPECT_EQ(out, c.out);
  }
}

TEST(NormalisePackNameTest, LongNamesFailInsteadOfOverflowing) {
  std::u16string out;
  EXPECT_TRUE(NormalisePackName(std::u16string(127, u'a'), out));
  EXPECT_FALSE(NormalisePackName(std::u16string(128, u'a'), out));
  // The trailing separator is kept and counts as a unit, which makes 128.
  EXPECT_FALSE(NormalisePackName(std::u16string(127, u'a') + u"/", out));
  // What ".." takes back makes room again.
  EXPECT_TRUE(NormalisePackName(u"x/" + std::u16string(120, u'a') + u"/../" +
                                    std::u16string(100, u'b'),
                                out));
  // The input has 2 + 120 + 4 + 100 = 226 units, but the limit applies to the output: it reaches
  // 122 before the ".." and ends at 102.
  EXPECT_EQ(out, u"x/" + std::u16string(100, u'b'));
}

TEST(PackArchiveTest, FoldersAreSkippedAndNamesMatchExactly) {
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("Menu/noise.bmp", std::string("BMnoise"), Method::kDeflated));
  ASSERT_TRUE(writer.Add("Menu/custom.jpg", std::string("jpegdata"), Method::kStored));
  std::vector<uint8_t> bytes;
  // The folder record takes 30 + 5 = 35 bytes and comes first, so the two files are found only if
  // the walk steps over it. It also shifts the writer's records by 35 bytes, which would upset any
  // offsets stored in a central directory.
  AppendLocalHeader(bytes, "Menu/", 0, 0, 0, 0, "");
  std::vector<uint8_t> rest = writer.Finish();
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  Block block(bytes);

  EXPECT_EQ(block.archive->entry_count(), 2u);
  EXPECT_FALSE(block.archive->Find(u"Menu/"));
  EXPECT_FALSE(block.archive->Find(u"Menu"));
  // All five spellings normalise to the key "Menu/noise.bmp"; the last one drops "x" through its
  // "..".
  for (std::u16string name : {u"Menu/noise.bmp", u"Menu\\noise.bmp", u"Menu//noise.bmp",
                              u"Menu\\/noise.bmp", u"Menu/x/../noise.bmp"}) {
    EXPECT_TRUE(block.archive->Find(name)) << std::string(name.begin(), name.end());
  }
  // Normalising keeps case and a leading separator, so neither of these equals the stored key.
  EXPECT_FALSE(block.archive->Find(u"menu/noise.bmp"));
  EXPECT_FALSE(block.archive->Find(u"/Menu/noise.bmp"));
  ASSERT_TRUE(block.archive->Find(u"Menu/custom.jpg"));
  // found() refers to the latest successful lookup, here "Menu/custom.jpg" with the 8 bytes of
  // "jpegdata".
  EXPECT_EQ(block.archive->found()->size, 8u);
  EXPECT_EQ(block.archive->found()->method, 0u);
}

TEST(PackArchiveTest, EmptyEntryIsNotFoundAndNonZipHasNoEntries) {
  std::vector<uint8_t> bytes;
  // The CRC field of 0 is what keeps this record out of the index. The same record with a CRC of 1
  // is indexed, as EmptyEntryMapsToNull shows.
  AppendLocalHeader(bytes, "empty.txt", 0, 0, 0, 0, "");
  AppendCentralRecord(bytes);
  Block empty_entry(bytes);
  EXPECT_FALSE(empty_entry.archive->Find(u"empty.txt"));
  EXPECT_EQ(empty_entry.archive->entry_count(), 0u);

  Block not_zip(Bytes("GIF89a and then whatever"));
  EXPECT_EQ(not_zip.archive->entry_count(), 0u);
}

TEST(PackArchiveTest, HighNameBytesAreFoundAsLatin1Units) {
  std::vector<uint8_t> bytes;
  // The byte 0xE9 becomes the unit U+00E9 directly. Decoding the name as UTF-8 would fail here,
  // since that byte cannot stand alone before a dot.
  AppendLocalHeader(bytes, "caf\xE9.jpg", 0, 1, 3, 3, "abc");
  AppendCentralRecord(bytes);
  Block block(bytes);
  EXPECT_TRUE(block.archive->Find(u"caf\u00E9.jpg"));
}

TEST(PackArchiveTest, LaterEntryOfTheSameNameWins) {
  std::vector<uint8_t> bytes;
  AppendLocalHeader(bytes, "a.txt", 0, 1, 5, 5, "first");
  AppendLocalHeader(bytes, "a.txt", 0, 1, 6, 6, "second");
  AppendCentralRecord(bytes);
  Block block(bytes);
  // Both records have the same key, so the second replaces the first entry instead of adding one.
  EXPECT_EQ(block.archive->entry_count(), 1u);
  auto stream = OpenEntry(block.archive, u"a.txt");
  ASSERT_TRUE(stream);
  EXPECT_EQ(ReadAll(*stream, 64), "second");
}

TEST(PackEntryStreamTest, StoredEntryReadsInPiecesAndTells) {
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("ten.bin", std::string("0123456789"), Method::kStored));
  Block block(writer.Finish());
  auto stream = OpenEntry(block.archive, u"ten.bin");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), 10u);
  char buffer[100];
  EXPECT_EQ(stream->Read(buffer, 4), 4u);
  EXPECT_EQ(stream->Tell(), 4u);
  // Asking for 100 bytes with 6 left gives a short read of 6, not a failure.
  EXPECT_EQ(stream->Read(buffer, 100), 6u);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(stream->Read(buffer, 1), 0u);
  EXPECT_EQ(stream->Tell(), 10u);
  EXPECT_EQ(stream->Write("x", 1), 0u);
  EXPECT_FALSE(stream->Seek(0, 0));
}

TEST(PackEntryStreamTest, MissingNameOrArchiveDoesNotOpen) {
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("a.txt", std::string("a"), Method::kStored));
  Block block(writer.Finish());
  PackEntryStream stream;
  EXPECT_FALSE(stream.Open(block.archive, u"b.txt"));
  EXPECT_FALSE(stream.Open(nullptr, u"a.txt"));
  // Neither failed Open bound the reader, so the stream behaves as an empty one.
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_EQ(stream.Map(), nullptr);
}

// Text that deflates well but not trivially, several 16 KiB input chunks long.
std::string Sample(size_t size, uint32_t seed) {
  // The standard fixes this generator's sequence for a given seed, so a test can call Sample again
  // with the same arguments to get the expected text.
  std::mt19937 random(seed);
  std::string out;
  const char* words[] = {"piece ", "edge ", "corner ", "sky ", "blue ", "tab ", "blank\r\n"};
  while (out.size() < size) {
    if (random() % 3 == 0) {
      // About one step in three adds a raw byte from the low eight bits, which limits how far the
      // text compresses.
      out.push_back(static_cast<char>(random()));
    } else {
      out += words[random() % 7];
    }
  }
  // The last word can run past the requested size, so the excess is cut off.
  out.resize(size);
  return out;
}

TEST(PackEntryStreamTest, DeflatedEntryReadInAnyPiecesEqualsMap) {
  // Noise makes the compressed data span several 16 KiB input chunks.
  std::string data = Sample(200000, 7);
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("big.txt", data, Method::kDeflated));
  Block block(writer.Finish());
  ASSERT_TRUE(block.archive->Find(u"big.txt"));
  // Guards the test itself: with 49152 compressed bytes or fewer, the inflater's input would be
  // refilled too seldom to prove much.
  ASSERT_GT(block.archive->found()->compressed_size, 3 * kInflateChunkBytes);

  auto mapped = OpenEntry(block.archive, u"big.txt");
  ASSERT_TRUE(mapped);
  const uint8_t* map = mapped->Map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(map), data.size()), data);
  // A second Map must return the same buffer, because the entry has already been read to its end.
  EXPECT_EQ(mapped->Map(), map);

  // The sizes cover single bytes, both sides of the 16384-byte input chunk, and a request larger
  // than the whole entry of 200000 bytes.
  for (uint32_t piece : {1u, 7u, 16384u, 16385u, 1u << 20}) {
    SCOPED_TRACE(piece);
    auto stream = OpenEntry(block.archive, u"big.txt");
    ASSERT_TRUE(stream);
    char byte;
    if (piece == 1) {
      ASSERT_EQ(stream->Read(&byte, 1), 1u);
      EXPECT_EQ(stream->Tell(), 1u);
      EXPECT_EQ(byte, data[0]);
      // The first byte was taken by the separate Read, so it is put back in front of what the rest
      // of the stream delivers.
      EXPECT_EQ(data[0] + ReadAll(*stream, piece), data);
    } else {
      EXPECT_EQ(ReadAll(*stream, piece), data);
    }
    EXPECT_EQ(stream->Tell(), data.size());
  }
}

TEST(PackEntryStreamTest, EmptyEntryMapsToNull) {
  // A stored entry whose stated size is 0 but whose CRC is not.
  std::vector<uint8_t> bytes;
  // The CRC of 1 gets the record indexed in spite of its size of 0, so opening succeeds and only
  // Map has nothing to give.
  AppendLocalHeader(bytes, "zero", 0, 1, 0, 0, "");
  AppendCentralRecord(bytes);
  Block block(bytes);
  auto stream = OpenEntry(block.archive, u"zero");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), 0u);
  EXPECT_EQ(stream->Map(), nullptr);
}

TEST(PackArchiveTest, InflateStatesArePooled) {
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("a.txt", Sample(1000, 1), Method::kDeflated));
  ASSERT_TRUE(writer.Add("b.txt", std::string("stored"), Method::kStored));
  Block block(writer.Finish());
  // Round one creates an inflate state and returns it when the stream dies; round two takes that
  // state again. The pool is therefore empty while a stream is open and holds one state, not two,
  // afterwards.
  for (int round = 0; round < 2; ++round) {
    auto stream = OpenEntry(block.archive, u"a.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(block.archive->pooled_inflate_states(), 0u);
  }
  EXPECT_EQ(block.archive->pooled_inflate_states(), 1u);
  {
    // Two deflated entries open together need a state each, so a second one is made. The stored
    // entry takes none, and the pool ends with 2.
    auto one = OpenEntry(block.archive, u"a.txt");
    auto two = OpenEntry(block.archive, u"a.txt");
    auto stored = OpenEntry(block.archive, u"b.txt");
    ASSERT_TRUE(one && two && stored);
    EXPECT_EQ(ReadAll(*one, 100), ReadAll(*two, 33));
  }
  EXPECT_EQ(block.archive->pooled_inflate_states(), 2u);
}

TEST(PackArchiveTest, OpenEntriesKeepTheArchiveAlive) {
  std::vector<uint8_t> bytes;
  {
    ZipWriter writer;
    ASSERT_TRUE(writer.Add("a.txt", Sample(5000, 3), Method::kDeflated));
    bytes = writer.Finish();
  }
  // Declared after bytes, so it is destroyed first; the archive it keeps alive still points into
  // that vector.
  RefPtr<PackEntryStream> stream;
  {
    auto archive = MakeRef<PackArchive>();
    archive->LoadBlock(bytes.data(), bytes.size());
    stream = OpenEntry(archive, u"a.txt");
    ASSERT_TRUE(stream);
  }
  EXPECT_EQ(ReadAll(*stream, 999), Sample(5000, 3));
}

// ---- Damaged archives: everything stays inside the file and the buffers.

TEST(PackArchiveTest, ZeroCrcFileStillStepsPastItsData) {
  std::vector<uint8_t> bytes;
  // The data itself starts with a local header signature. The walk must step over all 8 bytes by
  // the stated size, or it would take them for another record.
  AppendLocalHeader(bytes, "crc-zero.bin", 0, 0, 8, 8, "PK\x03\x04junk");
  AppendLocalHeader(bytes, "after.txt", 0, 1, 5, 5, "after");
  AppendCentralRecord(bytes);
  Block block(bytes);
  EXPECT_FALSE(block.archive->Find(u"crc-zero.bin"));
  auto stream = OpenEntry(block.archive, u"after.txt");
  ASSERT_TRUE(stream);
  EXPECT_EQ(ReadAll(*stream, 10), "after");
}

TEST(PackArchiveTest, TruncatedRecordsEndTheWalk) {
  std::vector<uint8_t> good;
  // An intact record of 30 + 8 + 4 = 42 bytes precedes each damaged tail, showing that what was
  // indexed before the damage stays usable.
  AppendLocalHeader(good, "good.txt", 0, 1, 4, 4, "good");
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> t;
    AppendLocalHeader(t, "short.txt", 0, 1, 4, 4, "");
    // Leaves 20 of the 30 fixed header bytes.
    t.resize(20);
    cases.push_back({"header cut short", t});
  }
  {
    std::vector<uint8_t> t;
    AppendLocalHeader(t, "name-past-end", 0, 1, 0, 0, "");
    // Leaves the header and 4 of the 13 name bytes.
    t.resize(34);
    cases.push_back({"name past the end", t});
  }
  {
    std::vector<uint8_t> t;
    AppendLocalHeader(t, "x", 0, 1, 0, 0, "", std::string(100, 'e'));
    // The whole record is 30 + 1 + 100 = 131 bytes; 29 bytes of the extra field remain.
    t.resize(60);
    cases.push_back({"extra field past the end", t});
  }
  {
    std::vector<uint8_t> t;
    // Behind the good record this data starts at offset 42 + 30 + 13 = 85. Adding 0xFFFFFFF0 in 32
    // bits would wrap to 69, which looks inside the 88-byte file, so the end has to be checked
    // without wrapping.
    AppendLocalHeader(t, "data-past-end", 8, 1, 0xFFFFFFF0u, 100, "abc");
    cases.push_back({"data past the end", t});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    // Exactly sized, so that any read past the end trips the sanitizer.
    bytes.shrink_to_fit();
    Block block(bytes);
    EXPECT_EQ(block.archive->entry_count(), 1u);
    EXPECT_TRUE(block.archive->Find(u"good.txt"));
  }
}

TEST(PackArchiveTest, StoredSizeIsClampedToItsData) {
  std::vector<uint8_t> bytes;
  AppendLocalHeader(bytes, "liar.bin", 0, 1, 4, 1000000, "abcd");
  bytes.shrink_to_fit();
  Block block(bytes);
  auto stream = OpenEntry(block.archive, u"liar.bin");
  ASSERT_TRUE(stream);
  // A stored entry cannot deliver more than its 4 bytes of data, so the stated 1000000 is reduced
  // to that.
  EXPECT_EQ(stream->Size(), 4u);
  EXPECT_EQ(ReadAll(*stream, 100), "abcd");
}

TEST(PackArchiveTest, DeflatedSizeIsBoundedByWhatItsDataCanExpandTo) {
  std::vector<uint8_t> deflated = zip::RawDeflate(Bytes("hello"));
  std::vector<uint8_t> bytes;
  AppendLocalHeader(bytes, "bomb.txt", 8, 1, static_cast<uint32_t>(deflated.size()), 0xFFFFFFFFu,
                    std::string(deflated.begin(), deflated.end()));
  Block block(bytes);
  ASSERT_TRUE(block.archive->Find(u"bomb.txt"));
  // Deflate expands by at most about 1032 to 1, so the stated size is cut to that multiple; 7
  // compressed bytes, for example, would allow 7224. This bounds the buffer Map allocates.
  EXPECT_EQ(block.archive->found()->size, deflated.size() * 1032);
  auto stream = OpenEntry(block.archive, u"bomb.txt");
  ASSERT_TRUE(stream);
  // The data ends long before the stated size: the reads end too.
  const uint8_t* map = stream->Map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(map), 5), "hello");
  for (uint32_t i = 5; i < stream->Size(); ++i) ASSERT_EQ(map[i], 0) << i;
  char byte;
  EXPECT_EQ(stream->Read(&byte, 1), 0u);
}

TEST(PackEntryStreamTest, DamagedDeflateDataEndsTheReadsAndMapIsZeroed) {
  std::string data = Sample(100000, 11);
  std::vector<uint8_t> deflated = zip::RawDeflate(Bytes(data));
  struct Case {
    const char* what;
    std::vector<uint8_t> compressed;
    bool intact_prefix;  // what arrives is the start of the data
  };
  std::vector<uint8_t> garbage = deflated;
  // Changes every seventh byte from the middle on. Altered codes can still decode to wrong bytes
  // before an error shows, so this case makes no claim about the content delivered.
  for (size_t i = garbage.size() / 2; i < garbage.size(); i += 7) garbage[i] ^= 0x5A;
  std::vector<uint8_t> invalid = {0xFF, 0xFF, 0xFF, 0xFF};  // reserved block type
  // A valid beginning that simply stops, so everything inflated from it is correct.
  std::vector<uint8_t> cut(deflated.begin(), deflated.begin() + deflated.size() / 3);
  for (const Case& c : {Case{"damaged half way", garbage, false},
                        Case{"invalid block", invalid, true}, Case{"cut short", cut, true}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes;
    AppendLocalHeader(bytes, "d.txt", 8, 1, static_cast<uint32_t>(c.compressed.size()),
                      static_cast<uint32_t>(data.size()),
                      std::string(c.compressed.begin(), c.compressed.end()));
    AppendCentralRecord(bytes);
    Block block(bytes);
    auto reader = OpenEntry(block.archive, u"d.txt");
    ASSERT_TRUE(reader);
    std::string got = ReadAll(*reader, 4096);  // must end
    EXPECT_LT(got.size(), data.size());
    if (c.intact_prefix) {
      EXPECT_EQ(got, data.substr(0, got.size()));
    }

    // A fresh stream is needed, as the first one has already used up its readable data.
    auto mapped = OpenEntry(block.archive, u"d.txt");
    const uint8_t* map = mapped->Map();
    ASSERT_NE(map, nullptr);
    if (c.intact_prefix) {
      // After Map, Tell gives the number of bytes inflated before the failure; the rest of the
      // buffer must still be zero.
      size_t delivered = mapped->Tell();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(map), delivered),
                data.substr(0, delivered));
      for (size_t i = delivered; i < mapped->Size(); ++i) ASSERT_EQ(map[i], 0) << i;
    }
  }
}

TEST(PackArchiveTest, NamePoolOverflowStopsIndexingSafely) {
  std::vector<uint8_t> bytes;
  // 300 names of 200 bytes need more than the 32768 units of the pool.
  for (int i = 0; i < 300; ++i) {
    // The number in front keeps the names distinct after padding, so none replaces another in the
    // index.
    std::string name = std::to_string(i);
    name.resize(200, 'n');
    AppendLocalHeader(bytes, name, 0, 1, 1, 1, "x");
  }
  AppendCentralRecord(bytes);
  Block block(bytes);
  // Each name takes 200 units and a terminator. 163 names use 32763 units, and the 5 left cannot
  // hold another.
  EXPECT_EQ(block.archive->entry_count(), 32768u / 201);
}

}  // namespace
}  // namespace qel
