/*
 * Checks saving and loading of the state and progress files on a real temporary folder, then the
 * in-memory rules for best times, playable pictures, pack lookup and return states. The file tests
 * place or fetch raw bytes with Put and File and call the functions under test through folder_, so
 * both sides see the same directory. Populate, PopulatedRecord and ExpectSameState describe one
 * sample state and have to change together whenever the record form does. Each test starts with a
 * fresh folder, but steps within a test often build on files left by earlier steps, so their order
 * matters.
 */
#include "game/game_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/pack.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"
#include "storage/test_streams.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes built by hand, independent of the writers under test.
struct Builder {
  // The calls return the builder by reference, so a chain ending in .bytes names a member of the
  // temporary. The tests copy it into a Bytes value; a reference to it would dangle after the full
  // expression.
  Bytes bytes;
  Builder& U32(uint32_t v) {
    // Lowest byte first: 0x00010005 becomes 05 00 01 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Builder& Str(std::u16string_view s) {
    // The count is in UTF-16 units, not bytes: "main" gives a count of 4 and then 8 bytes, 12 in
    // all.
    U32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return *this;
  }
  Builder& Blob(const Bytes& b) {
    // Here the length is in bytes, so three bytes of data take 4 + 3 = 7.
    U32(static_cast<uint32_t>(b.size()));
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// Apart from blinking, each field gets a value different from its default, so a field that is lost
// or skipped shows up in a comparison. The progress record is set although the record form leaves
// it out, which lets tests show that it does not leak into the state file. Progress is appended,
// not replaced, so a second call on the same state would give two records.
void Populate(GameState& s) {
  s.screenId = 5;
  s.packId = u"main";
  s.pictureIndex = 3;
  s.screenBlob = {0xAA, 0xBB, 0xCC};
  s.introCounter = 7;
  s.customPicturePath = u"/home/p/cat.jpg";
  s.selectedItem = u"custom";
  s.followUpHelpShown = 1;
  s.vibration = 0;
  s.blinking = 1;
  s.progress.push_back({u"main", u"", {1000, kNoTime}});
}

// The record form of Populate's state for a version, field by field.
Bytes PopulatedRecord(uint32_t version) {
  // The values are repeated here by hand and must match Populate. The fields added by later
  // versions go at the end, so an older record is a plain prefix of a newer one.
  Builder b;
  b.U32(5).Str(u"main").U32(3).Blob({0xAA, 0xBB, 0xCC});
  if (version >= 0x00010003) b.U32(7);
  if (version >= 0x00010004) b.Str(u"/home/p/cat.jpg").Str(u"custom");
  if (version >= 0x00010005) b.U32(1).U32(0).U32(1);
  return b.bytes;
}

// Compares the ten fields of the record form and leaves progress out, because that never travels
// with it. A field added to the record form has to be added here too, or its loss would go
// unnoticed by the tests that rely on this helper. A mismatch does not stop the remaining
// comparisons.
void ExpectSameState(const GameState& a, const GameState& b) {
  EXPECT_EQ(a.screenId, b.screenId);
  EXPECT_EQ(a.packId, b.packId);
  EXPECT_EQ(a.pictureIndex, b.pictureIndex);
  EXPECT_EQ(a.screenBlob, b.screenBlob);
  EXPECT_EQ(a.introCounter, b.introCounter);
  EXPECT_EQ(a.customPicturePath, b.customPicturePath);
  EXPECT_EQ(a.selectedItem, b.selectedItem);
  EXPECT_EQ(a.followUpHelpShown, b.followUpHelpShown);
  EXPECT_EQ(a.vibration, b.vibration);
  EXPECT_EQ(a.blinking, b.blinking);
}

class StateFilesTest : public ::testing::Test {
 protected:
  // folder_ is built from the path of dir_, so dir_ has to stay declared before it: members are
  // initialised in declaration order, whatever the initialiser list says.
  StateFilesTest() : folder_(CreateFolderFileSystem(os::FromHostPath(dir_.path().string()))) {}

  // A file that cannot be opened comes back as no bytes, the same as an empty one; whether a file
  // is there at all is a question for Exists.
  Bytes File(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Put(const std::string& name, const Bytes& bytes) const {
    // The string is built from a range and not from a C string, so zero bytes inside the data
    // survive.
    dir_.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

  testing::TempDir dir_;
  RefPtr<DirFileSystem> folder_;
};

TEST_F(StateFilesTest, DefaultStateIsFortyFourBytes) {
  ASSERT_TRUE(WriteStateFile(GameState(), *folder_, kStateFileName));
  // The sum is 4 + 4 + 16 + 12 + 4 + 4 = 44: empty strings and an empty blob still cost their
  // four-byte count.
  const Bytes expected = {
      0x05, 0x00, 0x01, 0x00,  // version
      0x01, 0x00, 0x00, 0x00,  // screen id: the main menu
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // pack id, picture, blob, intro counter
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,              // two paths, follow-up help
      0x01, 0x00, 0x00, 0x00,  // vibration
      0x01, 0x00, 0x00, 0x00,  // blinking
  };
  EXPECT_EQ(File("state.dat"), expected);
  // The temporary file was renamed over the final name, so nothing may remain under it.
  EXPECT_FALSE(Exists("state.dat.new"));
}

TEST_F(StateFilesTest, PopulatedStateByteForByteAndBack) {
  GameState written;
  Populate(written);
  ASSERT_TRUE(WriteStateFile(written, *folder_, kStateFileName));
  // The version word belongs to the file and not to the record form, so it is put in front
  // separately.
  Bytes expected = Builder().U32(0x00010005).bytes;
  const Bytes record = PopulatedRecord(0x00010005);
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(File("state.dat"), expected);

  GameState read;
  ASSERT_TRUE(ReadStateFile(read, *folder_, kStateFileName));
  ExpectSameState(read, written);
  EXPECT_TRUE(read.progress.empty()) << "the progress has its own file";
}

TEST_F(StateFilesTest, VersionTable) {
  const GameState defaults;
  GameState full;
  Populate(full);
  struct Case {
    uint32_t version;
    bool read;
  } cases[] = {{0x00010001, false}, {0x00010002, true}, {0x00010003, true},
               {0x00010004, true},  {0x00010005, true}, {0x00010006, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Bytes bytes = Builder().U32(c.version).bytes;
    // The refused versions still get a complete, well-formed body (0x00010001 borrows the newest
    // layout, 0x00010006 falls into it as well), so the version word alone can be the reason for
    // the refusal.
    const Bytes record = PopulatedRecord(c.version < 0x00010002 ? 0x00010005 : c.version);
    bytes.insert(bytes.end(), record.begin(), record.end());
    Put("state.dat", bytes);
    GameState read;
    EXPECT_EQ(ReadStateFile(read, *folder_, kStateFileName), c.read);
    if (!c.read) {
      // A refused file must leave the state exactly as constructed, not partly filled.
      ExpectSameState(read, defaults);
      continue;
    }
    EXPECT_EQ(read.screenId, full.screenId);
    EXPECT_EQ(read.packId, full.packId);
    EXPECT_EQ(read.pictureIndex, full.pictureIndex);
    EXPECT_EQ(read.screenBlob, full.screenBlob);
    // Fields the version does not have keep the default of the fresh state: a 0x00010002 file
    // gives introCounter 0, while 0x00010003 and later give the stored 7.
    EXPECT_EQ(read.introCounter, c.version >= 0x00010003 ? 7u : 0u);
    EXPECT_EQ(read.selectedItem, c.version >= 0x00010004 ? u"custom" : u"");
    EXPECT_EQ(read.vibration, c.version >= 0x00010005 ? 0u : 1u) << "older files keep the options on";
  }
}

TEST_F(StateFilesTest, MissingAndTooShortFilesLeaveTheState) {
  GameState state;
  // The state starts with values other than the defaults, so a failed read that reset it would be
  // caught as well as one that filled it.
  Populate(state);
  EXPECT_FALSE(ReadStateFile(state, *folder_, kStateFileName));
  // Three of the four bytes of a valid version word: one byte short of being read at all.
  Put("state.dat", {0x05, 0x00, 0x01});
  EXPECT_FALSE(ReadStateFile(state, *folder_, kStateFileName));
  GameState expected;
  Populate(expected);
  ExpectSameState(state, expected);
}

// Cut anywhere, the file reads without harm: every field that lies wholly
// before the cut comes back, and at a field boundary every later one keeps
// its default.
TEST_F(StateFilesTest, FileCutAtEveryOffset) {
  Bytes whole = Builder().U32(0x00010005).bytes;
  const Bytes record = PopulatedRecord(0x00010005);
  whole.insert(whole.end(), record.begin(), record.end());
  // Where each field ends, and how to compare it.
  GameState full;
  Populate(full);
  const GameState defaults;
  // One row per field in file order. end is the offset just behind the field, so the field is
  // whole when end <= cut.
  struct Field {
    size_t end;
    std::function<bool(const GameState&, const GameState&)> same;
  };
  // The version word takes the first four bytes; the fields follow from there.
  size_t at = 4;
  std::vector<Field> fields;
  auto add = [&](size_t size, auto same) {
    at += size;
    // The size is added first, so the stored offset is the end and not the start. With the sizes
    // below, the ends are 8, 20, 24, 31, 35, 69, 85, 89, 93 and 97.
    fields.push_back({at, same});
  };
  add(4, [](auto& a, auto& b) { return a.screenId == b.screenId; });
  // Strings are sized as the four-byte count plus two bytes per unit: 4 + 4 * 2 here, and 4 + 15 *
  // 2 for the picture path below. A changed sample value in Populate needs a changed size here.
  add(4 + 8, [](auto& a, auto& b) { return a.packId == b.packId; });
  add(4, [](auto& a, auto& b) { return a.pictureIndex == b.pictureIndex; });
  add(4 + 3, [](auto& a, auto& b) { return a.screenBlob == b.screenBlob; });
  add(4, [](auto& a, auto& b) { return a.introCounter == b.introCounter; });
  add(4 + 30, [](auto& a, auto& b) { return a.customPicturePath == b.customPicturePath; });
  add(4 + 12, [](auto& a, auto& b) { return a.selectedItem == b.selectedItem; });
  add(4, [](auto& a, auto& b) { return a.followUpHelpShown == b.followUpHelpShown; });
  add(4, [](auto& a, auto& b) { return a.vibration == b.vibration; });
  add(4, [](auto& a, auto& b) { return a.blinking == b.blinking; });
  // Guards the table itself: if a field or sample value changes without its row, the offsets no
  // longer add up to the 97 bytes of the file and the cuts below would be judged wrongly.
  ASSERT_EQ(at, whole.size());

  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Put("state.dat", Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)));
    GameState read;
    // The version word is all that is needed for a true answer. A file cut later is still reported
    // as read, with whatever fields it held.
    ASSERT_EQ(ReadStateFile(read, *folder_, kStateFileName), cut >= 4);
    // True once the cut is known to lie exactly between two fields. Right behind the version word
    // that holds from the start, so all fields must be defaults. Inside a field it stays false and
    // later fields are not judged, because the reader goes on after a field it could not read and
    // may take the leftover bytes for the next one.
    bool boundary = cut == 4;
    for (const Field& f : fields) {
      if (f.end <= cut) {
        EXPECT_TRUE(f.same(read, full));
      } else if (boundary) {
        EXPECT_TRUE(f.same(read, defaults));
      }
      // For a cut at 24 this turns true at pictureIndex, and the blob and everything after it must
      // then be defaults. For a cut at 26, inside the blob's length, no end matches and only the
      // first three fields are checked.
      if (f.end == cut) boundary = true;
    }
  }
}

TEST_F(StateFilesTest, ProgressByteForByteAndBack) {
  GameState state;
  // The second record covers two edge cases: a pack with no times at all, and a reservedText that
  // is not empty and must come back unchanged.
  state.progress = {{u"main", u"", {1000, kNoTime, 42}}, {u"zoo", u"kept", {}}};
  ASSERT_TRUE(WriteProgressFile(state, *folder_, kProgressFileName));
  const Bytes expected = Builder()
                             .U32(0x00010001)
                             .U32(2)
                             .Str(u"main").Str(u"").U32(3).U32(1000).U32(kNoTime).U32(42)
                             .Str(u"zoo").Str(u"kept").U32(0)
                             .bytes;
  EXPECT_EQ(File("progress.dat"), expected);

  GameState read;
  ASSERT_TRUE(ReadProgressFile(read, *folder_, kProgressFileName));
  EXPECT_EQ(read.progress, state.progress);
}

TEST_F(StateFilesTest, ProgressOfAnotherVersionIsIgnored) {
  // The version is one that the state file accepts but the progress file does not, and the rest is
  // sound, so nothing but the version can cause the refusal.
  Put("progress.dat", Builder().U32(0x00010002).U32(1).Str(u"main").Str(u"").U32(1).U32(5).bytes);
  GameState read;
  EXPECT_FALSE(ReadProgressFile(read, *folder_, kProgressFileName));
  EXPECT_TRUE(read.progress.empty());
  // With no progress taken over, the player is back to the first picture only.
  EXPECT_EQ(PlayableCount(read, u"main", 12), 1u);
}

TEST_F(StateFilesTest, DamagedCountsAskForNoMoreThanTheFileHolds) {
  // Four billion records and four billion times announced in a few bytes.
  Put("progress.dat",
      Builder().U32(0x00010001).U32(0xFFFFFFFF).Str(u"a").Str(u"").U32(0xFFFFFFFF).U32(9).bytes);
  GameState read;
  ASSERT_TRUE(ReadProgressFile(read, *folder_, kProgressFileName));
  // The 18 bytes are 6 for "a", 4 for the empty text, 4 for the count of times and 4 for one time.
  // At 12 bytes or more per record, 18 / 12 allows one.
  ASSERT_EQ(read.progress.size(), 1u) << "18 bytes behind the count hold one record";
  EXPECT_EQ(read.progress[0].packId, u"a");
  // After the count of times only 4 bytes remain, enough for a single time, whatever the count
  // says.
  ASSERT_EQ(read.progress[0].times.size(), 1u);
  EXPECT_EQ(read.progress[0].times[0], 9u);
}

TEST_F(StateFilesTest, FailedWriteKeepsTheOldFile) {
  GameState populated;
  Populate(populated);
  ASSERT_TRUE(WriteStateFile(populated, *folder_, kStateFileName));
  const Bytes before = File("state.dat");

  // A device that takes only part of the bytes.
  class ShortWrites : public DirFileSystem {
   public:
    using DirFileSystem::DirFileSystem;
    // The base class does the real opening, so the temporary file does appear on disk; only the
    // writing behind it falls short.
    RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest& request) override {
      DirFileSystem::Open(out, request);
      // A failed open stays null. Wrapping it would turn the failure into a stream that looks
      // usable.
      if (out) out = MakeRef<Short>(out);
      return out;
    }
    class Short : public testing::MemoryStream {
     public:
      explicit Short(RefPtr<Stream> file) : file_(std::move(file)) {}
      uint32_t Write(const void* buffer, uint32_t count) override {
        // Half of the bytes really reach the file and the smaller number is returned, so a
        // four-byte field reports 2. The writer can notice the failure only by comparing this
        // result with the count it asked for.
        return file_->Write(buffer, count / 2);
      }
      RefPtr<Stream> file_;
    };
  };
  // Opened on the same root as folder_, so the failed writes threaten the very file saved above.
  auto shorted = MakeRef<ShortWrites>(folder_->root());
  EXPECT_FALSE(WriteStateFile(GameState(), *shorted, kStateFileName));
  EXPECT_FALSE(WriteProgressFile(populated, *shorted, kProgressFileName));
  EXPECT_EQ(File("state.dat"), before);
  EXPECT_FALSE(Exists("state.dat.new"));
  // No progress file existed before, so a failed first write must not leave a partial one behind.
  EXPECT_FALSE(Exists("progress.dat"));
  EXPECT_FALSE(Exists("progress.dat.new"));

  // A name that cannot be opened for writing: a folder stands in its way.
  std::filesystem::create_directory(dir_.path() / "state.dat.new");
  // The old file must also survive when the temporary file cannot even be opened, not just when
  // writing to it fails.
  EXPECT_FALSE(WriteStateFile(GameState(), *folder_, kStateFileName));
  EXPECT_EQ(File("state.dat"), before);
}

// Every damage a reader can meet: the file is kept beside it, byte for
// byte, before the next write could replace it, and stderr says where.
TEST_F(StateFilesTest, DamagedFilesAreKeptBesideThem) {
  const Bytes progress = Builder().U32(0x00010001).U32(1).Str(u"main").Str(u"").U32(2).U32(7).U32(9).bytes;
  Bytes flipped = progress;
  // The word 0x00010001 becomes 0x00010101 while the records stay intact, so good data behind a
  // bad header must be kept as well.
  flipped[1] ^= 0x01;  // one bit of the version word
  Bytes state = Builder().U32(0x00010005).bytes;
  const Bytes record = PopulatedRecord(0x00010005);
  state.insert(state.end(), record.begin(), record.end());
  struct Case {
    const char* what;
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"progress of another version", "progress.dat", Builder().U32(0x00010002).U32(0).bytes},
      {"progress with a flipped bit in its header", "progress.dat", flipped},
      {"progress cut inside its version word", "progress.dat", {0x01, 0x00}},
      {"progress cut inside its records", "progress.dat", Bytes(progress.begin(), progress.end() - 2)},
      {"progress announcing more records than it holds", "progress.dat",
       Builder().U32(0x00010001).U32(40).Str(u"main").Str(u"").U32(0).bytes},
      {"state of another version", "state.dat", Builder().U32(0x00010006).bytes},
      {"empty state", "state.dat", {}},
      {"state cut inside its record", "state.dat", Bytes(state.begin(), state.end() - 3)},
  };
  // Each case runs twice: first with no kept file, where the damaged one becomes "<name>.damaged",
  // then with that name already taken, where it must become "<name>.damaged.1".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = std::string(c.name) + ".damaged";
    for (const std::string& previous : {std::string(), kept}) {
      // A second damaged file finds the first one kept and takes the next number.
      std::filesystem::remove(dir_.path() / kept);
      // Both names are cleared so that leftovers of the previous round cannot push the file to a
      // higher number.
      std::filesystem::remove(dir_.path() / (kept + ".1"));
      if (!previous.empty()) Put(previous, {1, 2, 3});
      Put(c.name, c.bytes);
      GameState read;
      ::testing::internal::CaptureStderr();
      // The answers are not compared here because they differ by damage: a state cut inside its
      // record still reads as true, another version as false. What the cases share is that the
      // file is kept.
      if (std::string(c.name) == "state.dat") {
        ReadStateFile(read, *folder_, kStateFileName);
      } else {
        ReadProgressFile(read, *folder_, kProgressFileName);
      }
      const std::string said = ::testing::internal::GetCapturedStderr();
      const std::string where = previous.empty() ? kept : kept + ".1";
      EXPECT_EQ(File(where), c.bytes);
      EXPECT_NE(said.find(where), std::string::npos) << said;
      if (!previous.empty()) {
        EXPECT_EQ(File(previous), (Bytes{1, 2, 3})) << "never over another file";
      }
      // The file was moved, not copied: its old name is free again.
      EXPECT_FALSE(Exists(c.name));
    }
  }

  // A sound file stays where it is, and the kept one survives the next write.
  Put("progress.dat", progress);
  GameState read;
  ASSERT_TRUE(ReadProgressFile(read, *folder_, kProgressFileName));
  EXPECT_TRUE(Exists("progress.dat"));
  // The last progress case left both "progress.dat.damaged" and "progress.dat.damaged.1" behind,
  // so ".2" is the name a wrongly rejected file would have taken.
  EXPECT_FALSE(Exists("progress.dat.damaged.2"));
  ASSERT_TRUE(WriteProgressFile(read, *folder_, kProgressFileName));
  EXPECT_TRUE(Exists("progress.dat.damaged.1"));
}

// Sizes are asked in 64 bits: a 5 GiB file is not taken for 1 GiB, and one
// past the bound is damage, kept and never read.
TEST_F(StateFilesTest, OversizeFilesAreDamageNotData) {
  const Bytes progress = Builder().U32(0x00010001).U32(1).Str(u"main").Str(u"").U32(1).U32(7).bytes;
  Bytes state = Builder().U32(0x00010005).bytes;
  const Bytes record = PopulatedRecord(0x00010005);
  state.insert(state.end(), record.begin(), record.end());
  // One byte past the limit of 16777216 tests the bound itself; 5 GiB does not fit in 32 bits and
  // would shrink to 1 GiB if the size were narrowed.
  for (uint64_t size : {uint64_t{kMaxSavedFileBytes} + 1, uint64_t{5} << 30}) {
    SCOPED_TRACE(size);
    // The contents at the front are a valid file, so size is the only thing that can make it
    // damage.
    dir_.WriteSparse("progress.dat", std::string(progress.begin(), progress.end()), size);
    dir_.WriteSparse("state.dat", std::string(state.begin(), state.end()), size);
    GameState read;
    EXPECT_FALSE(ReadProgressFile(read, *folder_, kProgressFileName));
    EXPECT_FALSE(ReadStateFile(read, *folder_, kStateFileName));
    EXPECT_TRUE(read.progress.empty());
    EXPECT_TRUE(read.packId.empty());
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "progress.dat.damaged"), size);
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "state.dat.damaged"), size);
    // Removed so that the next size finds the plain ".damaged" name free and is not given a
    // number.
    std::filesystem::remove(dir_.path() / "progress.dat.damaged");
    std::filesystem::remove(dir_.path() / "state.dat.damaged");
  }
  // The largest file allowed is still read.
  dir_.WriteSparse("progress.dat", std::string(progress.begin(), progress.end()), kMaxSavedFileBytes);
  GameState read;
  // At exactly 16777216 bytes the file passes. Its one announced record is read from the front,
  // and the long tail behind it does not turn the answer to false.
  ASSERT_TRUE(ReadProgressFile(read, *folder_, kProgressFileName));
  ASSERT_EQ(read.progress.size(), 1u);
  EXPECT_EQ(read.progress[0].times, std::vector<uint32_t>{7});
}

// A folder that cannot be written: its place is taken by a plain file, so
// the system refuses every file in it (root is refused too).
TEST_F(StateFilesTest, AFailedWriteNamesTheFileAndTheSystemsReason) {
  dir_.Write("data", "a file where the folder should be");
  auto unwritable = CreateFolderFileSystem(os::FromHostPath((dir_.path() / "data").string()));
  GameState populated;
  Populate(populated);
  for (bool progress : {false, true}) {
    ::testing::internal::CaptureStderr();
    const bool written = progress ? WriteProgressFile(populated, *unwritable, kProgressFileName)
                                  : WriteStateFile(populated, *unwritable, kStateFileName);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    // The message must name the file the player knows, not the temporary one that was being opened
    // when the system refused.
    const std::string file = (dir_.path() / "data" / (progress ? "progress.dat" : "state.dat")).string();
    EXPECT_NE(said.find(file + ": cannot be written (Not a directory)"), std::string::npos) << said;
  }
  EXPECT_EQ(testing::ReadFile(dir_.path() / "data"), "a file where the folder should be");
}

TEST_F(StateFilesTest, ALinkWhereTheFilesAreWrittenIsNeverWrittenThrough) {
  // A link planted under the temporary name or the file's own, pointing at a
  // file of the player's that must stay as it is; and a stale temporary a
  // crash left behind, which must not stand in the way.
  const std::filesystem::path victim = dir_.path() / "victim";
  struct Case {
    const char* name;
    bool link;
  } const cases[] = {
      {"state.dat.new", true}, {"progress.dat.new", true}, {"state.dat", true},
      {"progress.dat", true},  {"state.dat.new", false},
  };
  GameState populated;
  Populate(populated);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the two final files, which the previous round wrote; create_symlink
    // would fail on a name that exists. When the name is a link, remove takes away the link and
    // not its target.
    std::filesystem::remove(dir_.path() / "state.dat");
    std::filesystem::remove(dir_.path() / "progress.dat");
    // Written afresh each round, so damage done in one case cannot hide or cause a failure in the
    // next.
    Put("victim", {1, 2, 3});
    const std::filesystem::path planted = dir_.path() / c.name;
    if (c.link) {
      std::filesystem::create_symlink(victim, planted);
    } else {
      Put(c.name, {9, 9});
    }
    // Both files are written in each case although only one name is planted, so the other one also
    // serves as an undisturbed write.
    EXPECT_TRUE(WriteStateFile(populated, *folder_, kStateFileName));
    EXPECT_TRUE(WriteProgressFile(populated, *folder_, kProgressFileName));
    EXPECT_EQ(File("victim"), (Bytes{1, 2, 3}));
    // is_symlink looks at the name itself and not at its target, which shows that the rename put a
    // plain file in place of the link.
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.path() / "state.dat"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.path() / "progress.dat"));
    GameState state;
    ASSERT_TRUE(ReadStateFile(state, *folder_, kStateFileName));
    ExpectSameState(state, populated);
    // Reads into the same state: the two files fill separate parts of it, and the single record is
    // the one from Populate.
    ASSERT_TRUE(ReadProgressFile(state, *folder_, kProgressFileName));
    EXPECT_EQ(state.progress.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "state.dat.new"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.path() / "state.dat.new"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.path() / "progress.dat.new"));
  }
}

TEST_F(StateFilesTest, StateWrittenAnywhereButAFolderIsRefused) {
  // A file system that cannot rename (here: in memory) has no safe way to
  // replace a file, so nothing is claimed to be written.
  class Memory : public FileSystem {
   public:
    // Each call hands out a new stream whatever the request is, so opening succeeds and the
    // refusal has to come from a later step.
    RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest&) override {
      out = MakeRef<testing::MemoryStream>();
      return out;
    }
    bool Exists(const std::u16string&) override { return false; }
    bool Delete(const std::u16string&) override { return ++deletes, true; }
    bool UnsupportedOp1(const std::u16string&, const std::u16string&) override { return false; }
    bool UnsupportedOp2(const std::u16string&, const std::u16string&, bool) override { return false; }
    void Enumerate(const std::u16string&, PathList&) override {}
    int deletes = 0;
  };
  auto memory = MakeRef<Memory>();
  EXPECT_FALSE(WriteStateFile(GameState(), *memory, kStateFileName));
  EXPECT_EQ(memory->deletes, 1) << "the temporary file is removed";
}

TEST(GameStateTest, RecordResultTable) {
  struct Case {
    const char* what;
    std::vector<ProgressRecord> before;
    uint32_t picture;
    uint32_t time;
    bool record;
    std::vector<uint32_t> after;
  } cases[] = {
      {"first solve of a pack without record", {}, 0, 500, true, {500}},
      {"picture 3 behind two times", {{u"p", u"", {10, 20}}}, 3, 30, true, {10, 20, kNoTime, 30}},
      {"equal time", {{u"p", u"", {10, 20}}}, 1, 20, false, {10, 20}},
      {"worse time", {{u"p", u"", {10, 20}}}, 1, 21, false, {10, 20}},
      {"better time", {{u"p", u"", {10, 20}}}, 1, 19, true, {10, 19}},
      {"first solve of an unsolved picture", {{u"p", u"", {10, kNoTime}}}, 1, 99, true, {10, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameState state;
    state.progress = c.before;
    // A second pack stands by to show that a result for "p" neither lands in another pack's record
    // nor disturbs it.
    state.progress.push_back({u"other", u"", {1}});
    state.SetPicture(u"p", c.picture);
    // Preset to the opposite of the expected answer, so the test fails if RecordResult leaves the
    // flag unset.
    bool record = !c.record;
    state.RecordResult(c.time, record);
    EXPECT_EQ(record, c.record);
    ASSERT_NE(state.FindProgress(u"p"), nullptr);
    EXPECT_EQ(state.FindProgress(u"p")->times, c.after);
    EXPECT_EQ(state.FindProgress(u"other")->times, std::vector<uint32_t>{1});
  }
}

TEST(GameStateTest, PlayableCount) {
  GameState state;
  EXPECT_EQ(PlayableCount(state, u"p", 12), 1u) << "no record: the first picture";
  state.progress.push_back({u"p", u"", {10, 20, kNoTime, 30}});
  // The count follows the length of the list, not the number of solved pictures: four entries, the
  // unsolved one included, plus one make 5. A pack of three pictures then caps it at 3.
  EXPECT_EQ(PlayableCount(state, u"p", 12), 5u);
  EXPECT_EQ(PlayableCount(state, u"p", 3), 3u);
  EXPECT_EQ(PlayableCount(state, u"P", 12), 1u) << "ids compare exactly";
}

TEST(GameStateTest, FindCurrentPackComparesExactly) {
  std::vector<RefPtr<Pack>> packs;
  // "Zoo" comes before "zoo", so a lookup that ignored case would stop at the wrong pack.
  for (const char16_t* id : {u"main", u"Zoo", u"zoo"}) {
    packs.push_back(MakeRef<Pack>(nullptr));
    packs.back()->id = id;
  }
  GameState state;
  state.packId = u"zoo";
  EXPECT_EQ(state.FindCurrentPack(packs), packs[2]);
  state.packId = u"none";
  EXPECT_EQ(state.FindCurrentPack(packs), nullptr);
}

TEST(GameStateTest, ReturnStateRecord) {
  GameState snapshot;
  snapshot.screenId = 4;
  snapshot.packId = u"main";
  snapshot.pictureIndex = 2;
  snapshot.screenBlob = {1, 2};
  // One byte in front makes sure that the record is appended and not written over what the screen
  // has already saved.
  Bytes saved = {0xEE};  // the screen's own state in front
  AppendReturnState(&snapshot, saved);
  Bytes expected = {0xEE};
  const Bytes tail = Builder()
                         .U32(0x00010005).U32(4).Str(u"main").U32(2).Blob({1, 2})
                         .U32(0).Str(u"").Str(u"").U32(0).U32(1).U32(1)
                         .bytes;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(saved, expected);

  // Reading starts behind the screen's own byte. The record takes 54 bytes, so the cursor must end
  // at 55, where anything appended later would begin.
  size_t cursor = 1;
  RefPtr<GameState> back = ReadReturnState(saved, cursor);
  ASSERT_TRUE(back);
  ExpectSameState(*back, snapshot);
  EXPECT_EQ(cursor, saved.size());

  AppendReturnState(nullptr, saved);
  EXPECT_EQ(saved, expected) << "no return state, nothing appended";
  // Only two bytes remain from here, less than a version word, so there is no state to return.
  cursor = saved.size() - 2;
  EXPECT_FALSE(ReadReturnState(saved, cursor));
}

}  // namespace
}  // namespace qel
