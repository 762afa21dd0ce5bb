/*
 * Runs the storage layer against real files in temporary folders: folder and native file systems,
 * file streams, zip archives, and the set that searches several file systems in order. Small
 * helpers open, read and build things, so that a test can compare plain strings and pointers.
 * Archives are written to disk with ZipWriter first and only then opened or mounted. Streams are
 * held by counted references, and a file stream closes its file when the last one goes, so the
 * blocks inside some tests decide how long a file stays open. The folder tests set up an
 * IsolatedUser before they ask for any folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/utf.h"
#include "storage/archive_set.h"
#include "storage/dir_file_system.h"
#include "storage/file_stream.h"
#include "storage/folders.h"
#include "storage/pack_file_system.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace qel {
namespace {

using zip::Method;
using zip::ZipWriter;

std::u16string Device(const std::filesystem::path& path) { return Utf8ToUtf16(path.string()); }

// Reads until a Read answers 0. A stream without read access therefore gives an empty string, just
// as an empty file does. Contents longer than the 4096-byte buffer take several reads, which also
// tests that a stream carries on where it stopped.
std::string ReadAll(Stream& stream) {
  std::string out;
  char buffer[4096];
  while (uint32_t got = stream.Read(buffer, sizeof buffer)) out.append(buffer, got);
  return out;
}

// Success is judged by the pointer alone: a refused open has to leave it null, which is what the
// callers test.
RefPtr<Stream> Open(FileSystem& fs, const std::u16string& name, uint32_t creation,
                    uint32_t access) {
  RefPtr<Stream> out;
  fs.Open(out, FileOpenRequest(name, creation, access));
  return out;
}

// The marker keeps a name that cannot be opened apart from a file that is merely empty.
std::string ReadName(FileSystem& fs, const std::u16string& name) {
  RefPtr<Stream> stream;
  if (!OpenForReading(fs, stream, name)) return "<missing>";
  return ReadAll(*stream);
}

// Goes to the disk through the standard library, so what a stream wrote is not checked by the code
// under test. A file that cannot be opened also gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DirFileSystemTest, FolderRootGetsOneSeparator) {
  struct Case {
    std::u16string folder;
    std::u16string root;
  } cases[] = {{u"\\Storage Card\\Game", u"\\Storage Card\\Game\\"},
               {u"\\Storage Card\\Game\\", u"\\Storage Card\\Game\\"},
               {u"\\Storage Card\\Game/", u"\\Storage Card\\Game/"}};
  // Either kind of slash at the end counts as a separator, and one is added only when neither is
  // there. The native file system has an empty root, which is why it takes whole paths.
  for (const Case& c : cases) EXPECT_EQ(CreateFolderFileSystem(c.folder)->root(), c.root);
  EXPECT_EQ(CreateNativeFileSystem()->root(), u"");
}

TEST(DirFileSystemTest, NativeNamesAreWholePathsAndFoldersExist) {
  testing::TempDir dir;
  dir.Write("sub/file.txt", "x");
  auto native = CreateNativeFileSystem();
  EXPECT_TRUE(native->Exists(Device(dir.path() / "sub")));
  EXPECT_TRUE(native->Exists(Device(dir.path() / "sub" / "file.txt")));
  EXPECT_FALSE(native->Exists(Device(dir.path() / "none")));
  EXPECT_EQ(ReadName(*native, Device(dir.path() / "sub" / "file.txt")), "x");
}

TEST(DirFileSystemTest, CreationCodesAndAccessBits) {
  testing::TempDir dir;
  auto fs = CreateFolderFileSystem(Device(dir.path()));
  EXPECT_FALSE(Open(*fs, u"state.dat", kOpenExisting, kAccessRead));
  {
    // The file made in this block is the one the checks below work on, so their order matters: its
    // ten bytes are read back, kept by an open-always and at last truncated.
    auto created = Open(*fs, u"state.dat", kCreateAlways, kAccessWrite);
    ASSERT_TRUE(created);
    char byte;
    EXPECT_EQ(created->Read(&byte, 1), 0u) << "no read access";
    EXPECT_EQ(created->Write("0123456789", 10), 10u);
  }
  // Refused because the file exists by now; create new never takes over an existing file.
  EXPECT_FALSE(Open(*fs, u"state.dat", kCreateNew, kAccessWrite));
  // The codes are single values (1, 2, 4, 8), not bits to be combined, so 3 does not mean create
  // always plus create new.
  EXPECT_FALSE(Open(*fs, u"state.dat", 3, kAccessRead)) << "not a creation code";
  {
    auto reading = Open(*fs, u"state.dat", kOpenExisting, kAccessRead);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->Write("x", 1), 0u) << "no write access";
    EXPECT_EQ(ReadAll(*reading), "0123456789");
  }
  {
    // Create always truncates; open always keeps.
    auto again = Open(*fs, u"state.dat", kOpenAlways, kAccessRead | kAccessWrite);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Size(), 10u);
    // The stream above is still open here, so this also shows that one stream can truncate a file
    // another one holds.
    auto truncated = Open(*fs, u"state.dat", kCreateAlways, kAccessWrite);
    ASSERT_TRUE(truncated);
  }
  EXPECT_EQ(Slurp(dir.path() / "state.dat"), "");
  EXPECT_TRUE(Open(*fs, u"new.dat", kOpenAlways, kAccessWrite));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "new.dat"));
  EXPECT_TRUE(fs->Delete(u"new.dat"));
  // The first call removed the file, and deleting a name that is not there answers false.
  EXPECT_FALSE(fs->Delete(u"new.dat"));
  EXPECT_FALSE(fs->UnsupportedOp1(u"state.dat", u"x"));
  EXPECT_FALSE(fs->UnsupportedOp2(u"state.dat", u"x", true));
}

TEST(FileStreamTest, SizeSeekTellAndMap) {
  testing::TempDir dir;
  dir.Write("ten.bin", "0123456789");
  dir.Write("empty.bin", "");
  auto fs = CreateFolderFileSystem(Device(dir.path()));

  auto empty = Open(*fs, u"empty.bin", kOpenExisting, kAccessRead);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Size(), 0u);
  // Asked twice on purpose: a cached 0 means "not asked yet", so an empty file takes the path to
  // the system again and must give the same answer.
  EXPECT_EQ(empty->Size(), 0u);
  EXPECT_EQ(empty->Map(), nullptr);

  auto ten = Open(*fs, u"ten.bin", kOpenExisting, kAccessRead);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->Size(), 10u);
  EXPECT_FALSE(ten->Seek(0, 3));
  // Four back from the end of ten bytes is 6; two on from there is 8.
  EXPECT_TRUE(ten->Seek(-4, 2));
  EXPECT_EQ(ten->Tell(), 6u);
  EXPECT_TRUE(ten->Seek(2, 1));
  EXPECT_EQ(ten->Tell(), 8u);
  // A position before the start is refused, and the position stays.
  EXPECT_FALSE(ten->Seek(-1, 0));
  // From 8, twenty back would be -12. The refused seeks must leave the position at 8, since the
  // read below counts on it.
  EXPECT_FALSE(ten->Seek(-20, 1));
  EXPECT_EQ(ten->Tell(), 8u);
  char two[2];
  // Only bytes 8 and 9 are left, so a request for five answers 2.
  EXPECT_EQ(ten->Read(two, 5), 2u);
  EXPECT_EQ(std::string(two, 2), "89");

  // The view begins at the start of the file although the stream's position is now at its end; a
  // second call must return the same pointer.
  const uint8_t* view = ten->Map();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 10), "0123456789");
  EXPECT_EQ(ten->Map(), view);

  // The size is asked once: the stream's own growth does not show.
  auto growing = Open(*fs, u"grow.bin", kCreateAlways, kAccessRead | kAccessWrite);
  ASSERT_TRUE(growing);
  growing->Write("abc", 3);
  EXPECT_EQ(growing->Size(), 3u);
  growing->Write("def", 3);
  // The file has six bytes by now, but the 3 asked after the first write is cached and stays for
  // the life of the stream.
  EXPECT_EQ(growing->Size(), 3u);
}

TEST(FileStreamTest, SizesPast32BitsAreNeverCutToTheirLowBits) {
  testing::TempDir dir;
  auto fs = CreateFolderFileSystem(Device(dir.path()));
  struct Case {
    uint64_t size;
    uint32_t answered;
  } cases[] = {
      {(uint64_t{1} << 32) - 1, 0xFFFFFFFFu},
      {uint64_t{1} << 32, 0xFFFFFFFFu},    // not 0
      {uint64_t{5} << 30, 0xFFFFFFFFu},    // not 1 GiB
  };
  // The first size fits exactly and answers the same value as the larger ones, so 0xFFFFFFFF means
  // "this or more". 5 GiB is 4 GiB + 1 GiB, and a plain cut to 32 bits would report 1 GiB.
  for (const Case& c : cases) {
    dir.WriteSparse("big.bin", "", c.size);
    // A new stream is needed for each size, because a stream keeps the first nonzero size it saw.
    auto big = Open(*fs, u"big.bin", kOpenExisting, kAccessRead);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->Size(), c.answered) << c.size;
  }
}

TEST(DirFileSystemTest, EnumerateListsFullPaths) {
  testing::TempDir dir;
  dir.Write("b.pak", "b");
  dir.Write("a.pak", "a");
  dir.Write("c.txt", "c");
  std::filesystem::create_directories(dir.path() / "d.pak");
  const std::u16string root = Device(dir.path()) + u"\\";
  auto fs = CreateFolderFileSystem(root);
  PathList list;
  fs->Enumerate(u"*.pak", list);
  std::vector<std::u16string> names(list.begin(), list.end());
  // The folder d.pak matches the pattern and is listed like a file, while c.txt is left out. The
  // names are expected in alphabetical order although b.pak was written first. Each begins with
  // the root exactly as it was given, back slash included.
  EXPECT_EQ(names, (std::vector<std::u16string>{root + u"a.pak", root + u"b.pak", root + u"d.pak"}));

  PathList none;
  fs->Enumerate(u"*.none", none);
  EXPECT_TRUE(none.empty());
}

// Entries of every shape the reader cares about: tiny, around the 16 KiB
// input chunk, larger than a deflate window, incompressible.
std::vector<std::pair<std::string, std::string>> RoundTripEntries() {
  // The fixed seed gives the same contents on every run. Both lambdas draw from this one
  // generator, so adding or moving an entry changes the data of those after it.
  std::mt19937 random(42);
  auto noise = [&](size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random());
    return s;
  };
  auto text = [&](size_t n) {
    std::string s;
    while (s.size() < n) s += "tab and blank " + std::to_string(random() % 1000) + "\r\n";
    // The loop adds whole lines and overshoots; the cut brings the text to exactly n bytes, which
    // the sizes around 16384 depend on.
    s.resize(n);
    return s;
  };
  return {
      {"a", "1"},
      {"Menu/noise.bmp", text(16383)},
      {"Menu/cells.bmp", text(16384)},
      {"Menu/frame.jpg", noise(16385)},
      {"main/01.msk", text(300000)},
      {"main/cover.jpg", noise(100000)},
      {"index.txt", std::string("\xFF\xFE", 2) + text(5000)},
  };
}

TEST(PackFileSystemTest, WrittenArchivesReadBackByteIdentical) {
  testing::TempDir dir;
  const auto entries = RoundTripEntries();
  for (Method method : {Method::kStored, Method::kDeflated}) {
    SCOPED_TRACE(static_cast<int>(method));
    ZipWriter writer;
    for (const auto& [name, data] : entries) ASSERT_TRUE(writer.Add(name, data, method));
    // Both methods use the same file name. The file system and streams of one round are gone
    // before the next round writes the file again.
    const auto path = dir.path() / "round.pak";
    ASSERT_TRUE(writer.WriteFile(path));
    auto pack = PackFileSystem::Create(Device(path));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->archive()->entry_count(), entries.size());
    for (const auto& [name, data] : entries) {
      std::u16string wide = Utf8ToUtf16(name);
      EXPECT_TRUE(pack->Exists(wide)) << name;
      // Compared inside EXPECT_TRUE so that a mismatch names the entry instead of printing up to
      // 300000 bytes.
      EXPECT_TRUE(ReadName(*pack, wide) == data) << name;
      // Creation code and access bits do not matter to an archive.
      auto mapped = Open(*pack, wide, kCreateAlways, kAccessWrite);
      ASSERT_TRUE(mapped);
      // Has to stop the test on a mismatch, because the next check reads data.size() bytes
      // straight from the mapped view.
      ASSERT_EQ(mapped->Size(), data.size());
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(mapped->Map()), data.size()) == data)
          << name;
      EXPECT_EQ(mapped->Write("x", 1), 0u);
    }
    EXPECT_FALSE(pack->Exists(u"missing"));
    EXPECT_FALSE(Open(*pack, u"missing", kOpenExisting, kAccessRead));
    EXPECT_FALSE(pack->Delete(u"a"));
    PathList list;
    // An archive lists nothing even for a pattern that matches everything; its entries are reached
    // by name only.
    pack->Enumerate(u"*", list);
    EXPECT_TRUE(list.empty());
  }
}

TEST(PackFileSystemTest, FilesThatCannotBeMappedGiveNoFileSystem) {
  testing::TempDir dir;
  dir.Write("empty.pak", "");
  dir.Write("text.pak", "not an archive at all");
  EXPECT_FALSE(PackFileSystem::Create(Device(dir.path() / "missing.pak")));
  EXPECT_FALSE(PackFileSystem::Create(Device(dir.path() / "empty.pak")));
  // Mapping is what decides: this file can be mapped, so it gives a file system, merely one
  // without entries. The empty file above cannot be mapped and gives null.
  auto text = PackFileSystem::Create(Device(dir.path() / "text.pak"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->archive()->entry_count(), 0u);
}

TEST(PackArchiveTest, UnmappedArchiveMapsAgainForItsFirstEntry) {
  testing::TempDir dir;
  ZipWriter writer;
  ASSERT_TRUE(writer.Add("a.txt", std::string(5000, 'q'), Method::kDeflated));
  const auto path = dir.path() / "lazy.pak";
  ASSERT_TRUE(writer.WriteFile(path));

  auto archive = MakeRef<PackArchive>();
  // Passing false leaves the archive indexed but not mapped, so the open below has to map the file
  // itself. The 5000 bytes then take more than one read of the helper's buffer.
  ASSERT_TRUE(archive->Load(Device(path), false));
  PackEntryStream stream;
  ASSERT_TRUE(stream.Open(archive, u"a.txt"));
  EXPECT_EQ(ReadAll(stream), std::string(5000, 'q'));

  // A file that changed since it was indexed is not read by the old index.
  auto stale = MakeRef<PackArchive>();
  // The index must be built before the file is replaced. Opening then meets an 8-byte file that no
  // longer fits the index, and has to refuse instead of following old offsets.
  ASSERT_TRUE(stale->Load(Device(path), false));
  dir.Write("lazy.pak", "PK\x03\x04 cut");
  PackEntryStream refused;
  EXPECT_FALSE(refused.Open(stale, u"a.txt"));
}

// Writes a deflated archive into the test's folder and opens it. Tests that only need the file on
// disk ignore the result.
RefPtr<PackFileSystem> PackWith(const testing::TempDir& dir, const std::string& file,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
  ZipWriter writer;
  for (const auto& [name, data] : entries) writer.Add(name, data, Method::kDeflated);
  writer.WriteFile(dir.path() / file);
  return PackFileSystem::Create(Device(dir.path() / file));
}

TEST(ArchiveSetTest, MembersAnswerInMountOrder) {
  testing::TempDir dir;
  auto first = PackWith(dir, "1.dat", {{"Menu/noise.bmp", "first"}});
  auto second = PackWith(dir, "2.dat", {{"Menu/noise.bmp", "second"}, {"only2", "two"}});
  ASSERT_TRUE(first && second);
  ArchiveSet set;
  set.Add(first);
  // A null member is skipped, so the result of a failed Create can be handed over directly; the
  // count below stays at 2.
  set.Add(nullptr);
  set.Add(second);
  EXPECT_EQ(set.members().size(), 2u);
  // Both archives hold this name and the one added first wins. A name the first lacks, such as
  // only2, falls through to the second.
  EXPECT_EQ(ReadName(set, u"Menu/noise.bmp"), "first");
  EXPECT_EQ(ReadName(set, u"only2"), "two");
  EXPECT_TRUE(set.Exists(u"only2"));
  EXPECT_FALSE(set.Exists(u"nowhere"));
  EXPECT_FALSE(Open(set, u"nowhere", kOpenExisting, kAccessRead));
  // Both members are archives and neither can delete, so the set has no one to pass the request
  // to.
  EXPECT_FALSE(set.Delete(u"Menu/noise.bmp"));
  EXPECT_FALSE(set.UnsupportedOp1(u"a", u"b"));
  EXPECT_FALSE(set.UnsupportedOp2(u"a", u"b", false));
}

TEST(ArchiveSetTest, DeleteAndEnumeratePassThroughToFolders) {
  testing::TempDir dir;
  dir.Write("x.pak", "x");
  const std::u16string root = Device(dir.path()) + u"/";
  ArchiveSet set;
  // The archive comes first and holds the same name, yet it neither lists nor deletes. Both
  // requests must get past it to the folder, whose full path is the one listed and whose file
  // disappears.
  set.Add(PackWith(dir, "p.dat", {{"x.pak", "in the pack"}}));
  set.Add(CreateFolderFileSystem(root));
  PathList list;
  set.Enumerate(u"x.*", list);
  std::vector<std::u16string> names(list.begin(), list.end());
  EXPECT_EQ(names, std::vector<std::u16string>{root + u"x.pak"});
  EXPECT_TRUE(set.Delete(u"x.pak"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.pak"));
}

TEST(MountLayoutArchivesTest, MountsThePresentArchivesInTheirOrder) {
  testing::TempDir dir;
  // Written in an order unlike the mount order, to show the order is the names'.
  PackWith(dir, "GameRoot.dat", {{"repository.txt", "root"}, {"Menu/noise.bmp", "root"}});
  PackWith(dir, "GameNormal.dat", {{"Menu/noise.bmp", "normal"}, {"Menu/left.jpg", "normal"}});
  PackWith(dir, "Game_240x320.dat", {{"Menu/left.jpg", "qvga"}});
  dir.Write("GameWide.dat", "");  // exists, but cannot be mapped
  dir.Write("Game_480x640.dat.bak", "ignored");
  auto native = CreateNativeFileSystem();
  // Only the folder part of this path matters; no file called Puzzle is created here.
  auto set = MountLayoutArchives(*native, Device(dir.path() / "Puzzle"));
  ASSERT_TRUE(set);
  // Five files are present and three are mounted: GameWide.dat cannot be mapped, and the name
  // ending in .bak is not one of the archives looked for.
  EXPECT_EQ(set->members().size(), 3u);
  // Each name shows one step of the order: Game_240x320.dat hides GameNormal.dat, GameNormal.dat
  // hides GameRoot.dat, and repository.txt is found only in the last.
  EXPECT_EQ(ReadName(*set, u"Menu/left.jpg"), "qvga");
  EXPECT_EQ(ReadName(*set, u"Menu/noise.bmp"), "normal");
  EXPECT_EQ(ReadName(*set, u"repository.txt"), "root");
}

TEST(MountLayoutArchivesTest, EmptyFolderGivesAnEmptySetAndNoFolderGivesNull) {
  testing::TempDir dir;
  auto native = CreateNativeFileSystem();
  // The last separator is a back slash here, while the host's path before it has its own; the
  // folder must still be found.
  auto set = MountLayoutArchives(*native, Device(dir.path()) + u"\\Puzzle.exe");
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->members().empty());
  EXPECT_FALSE(Open(*set, u"repository.txt", kOpenExisting, kAccessRead));
  // A name without a separator has no folder part, which gives null. That differs from a folder
  // without archives, which gives a set that is empty but usable.
  EXPECT_FALSE(MountLayoutArchives(*native, u"Puzzle"));
  EXPECT_FALSE(MountLayoutArchives(*native, u""));
  // The running program's own folder holds no archives either.
  EXPECT_TRUE(MountLayoutArchives(*native));
}

TEST(FoldersTest, UserDataFolderIsMadeBelowApplicationData) {
  // Must stand before the first folder call, so that the folders asked for lie below its temporary
  // root and not in the real user's home.
  testing::IsolatedUser user;
  const auto data = user.root().path() / "data";
  const std::u16string folder = GetUserDataFolder();
  EXPECT_EQ(folder, Device(data) + u"\\QelPuzzle\\");
  EXPECT_TRUE(std::filesystem::is_directory(data / "QelPuzzle"));
  // The second call finds the folder already made and has to answer the same path instead of
  // failing.
  EXPECT_EQ(GetUserDataFolder(), folder) << "an existing folder is kept";
  // The path already ends with a separator, so it serves as a root as it is, and state.dat lands
  // inside the folder.
  auto fs = CreateFolderFileSystem(folder);
  auto stream = Open(*fs, u"state.dat", kCreateAlways, kAccessWrite);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Write("s", 1), 1u);
  EXPECT_TRUE(std::filesystem::exists(data / "QelPuzzle" / "state.dat"));
}

TEST(FoldersTest, DocumentsFolderIsReturnedAsTheDeviceNamesIt) {
  testing::IsolatedUser user;
  // No separator is added at the end, unlike the user data folder, so a caller that appends a name
  // has to supply one.
  EXPECT_EQ(GetDocumentsFolder(), Device(user.root().path() / "documents"));
}

}  // namespace
}  // namespace qel
