/*
 * Exercises the device file services on the real host file system, mostly inside a temporary
 * folder that a fixture owns. Files are planted through the fixture or plain host calls, the
 * services get the same places as back-slashed device paths, and content is read back with a plain
 * stream, so reading does not lean on the code under test. The groups without the fixture check
 * path conversion, the program's own path and the special folders that environment variables
 * select. Steps within a test depend on their order, since later checks build on the files that
 * earlier ones left.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <string>

#include "base/utf.h"
#include "testing/temp_dir.h"

namespace qel::os {
namespace {

// gtest builds a new fixture object for each test, so short names such as "f" or "state.dat" can
// recur in several tests without meeting each other's files.
class FilesTest : public ::testing::Test {
 protected:
  // A device path below the test's folder, written with back slashes the way
  // the game writes them.
  std::u16string Device(const std::string& relative) const {
    // Joined in host form first and turned afterwards, so the temporary folder's own part gets
    // back slashes too: "/tmp/t/f" becomes "\tmp\t\f". A back slash already in `relative`, as in
    // "a\\b", passes through and separates two levels.
    std::u16string path = FromHostPath(dir_.path().string() + "/" + relative);
    for (char16_t& c : path) {
      if (c == u'/') c = u'\\';
    }
    return path;
  }
  // Nothing is converted here, so `relative` has to use '/': to the host a back slash is an
  // ordinary character of a name.
  std::string Host(const std::string& relative) const { return dir_.path().string() + "/" + relative; }
  // A missing file reads as "" just like an empty one, so comparing with "" does not prove that
  // the file exists.
  std::string Content(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
};

TEST(DevicePaths, BackSlashesBecomeSlashesAndTextBecomesUtf8) {
  EXPECT_EQ(ToHostPath(u"\\Storage Card\\Game/a.pak"), "/Storage Card/Game/a.pak");
  // U+00E9 is one UTF-16 unit but the two bytes C3 A9 in UTF-8, so the lengths of the two forms
  // differ.
  EXPECT_EQ(ToHostPath(u"\\Fotos\\\u00e9t\u00e9.jpg"), "/Fotos/\xc3\xa9t\xc3\xa9.jpg");
  // The way back keeps '/', so a back-slashed path sent through both conversions comes out with
  // forward slashes.
  EXPECT_EQ(FromHostPath("/a/\xc3\xa9"), u"/a/\u00e9");
}

TEST_F(FilesTest, CreationCodesFollowTheDevice) {
  const std::u16string name = Device("state.dat");
  EXPECT_FALSE(File::Open(name, kOpenExisting, kAccessRead).IsOpen());  // missing
  // The returned File is a temporary that closes at the end of the statement. What it leaves
  // behind is the existing file that the next two checks need.
  EXPECT_TRUE(File::Open(name, kCreateAlways, kAccessWrite).IsOpen());  // created
  EXPECT_FALSE(File::Open(name, kCreateNew, kAccessWrite).IsOpen());    // exists now
  EXPECT_TRUE(File::Open(name, kOpenExisting, kAccessRead).IsOpen());
  EXPECT_TRUE(File::Open(Device("other.dat"), kOpenAlways, kAccessWrite).IsOpen());
  EXPECT_TRUE(PathExists(Device("other.dat")));
  // 3 equals kCreateAlways | kCreateNew, which shows that creation codes are single values and
  // cannot be combined like the access bits.
  EXPECT_FALSE(File::Open(name, 3, kAccessRead).IsOpen());   // no such code
  EXPECT_FALSE(File::Open(name, 0, kAccessRead).IsOpen());
  EXPECT_FALSE(File::Open(name, kOpenExisting, 0).IsOpen());  // no access asked
}

TEST_F(FilesTest, CreateAlwaysTruncatesAndOpenAlwaysKeeps) {
  dir_.Write("f", "0123456789");
  {
    File f = File::Open(Device("f"), kOpenAlways, kAccessRead | kAccessWrite);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Size(), 10u);
  }
  {
    File f = File::Open(Device("f"), kCreateAlways, kAccessWrite);
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Size(), 0u);
  }
  EXPECT_EQ(Content("f"), "");
  dir_.Write("g", "content");
  // Opened for reading only, yet the content goes: the truncation follows from the creation code,
  // not from the access bits.
  EXPECT_TRUE(File::Open(Device("g"), kCreateAlways, kAccessRead).IsOpen());
  EXPECT_EQ(Content("g"), "");
}

TEST_F(FilesTest, FoldersAndPipesNeverOpenAsFiles) {
  ASSERT_EQ(::mkdir(Host("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Host("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(File::Open(Device("folder"), kOpenExisting, kAccessRead).IsOpen());
  // The pipe has no writer, and a plain blocking open for reading would wait for one. A regression
  // here would therefore hang the test instead of failing it.
  EXPECT_FALSE(File::Open(Device("pipe"), kOpenExisting, kAccessRead).IsOpen());  // must not block
}

TEST_F(FilesTest, ReadAndWriteNeedTheirAccessBit) {
  File w = File::Open(Device("f"), kCreateAlways, kAccessWrite);
  char buffer[4] = {};
  EXPECT_EQ(w.Read(buffer, 4), 0u);
  EXPECT_EQ(w.Write("abcd", 4), 4u);
  w.Close();
  File r = File::Open(Device("f"), kOpenExisting, kAccessRead);
  EXPECT_EQ(r.Write("x", 1), 0u);
  // The refused write has not moved the position, so this read starts at 0 and gets all four
  // bytes.
  EXPECT_EQ(r.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(r.Read(buffer, 4), 0u);  // at the end
  EXPECT_EQ(Content("f"), "abcd");
}

TEST_F(FilesTest, SeekAndTell) {
  dir_.Write("ten", "0123456789");
  File f = File::Open(Device("ten"), kOpenExisting, kAccessRead);
  // In a file of 10 bytes, 4 back from the end is position 6, and 2 further on is 8. The refused
  // seeks below must leave it at 8.
  EXPECT_TRUE(f.Seek(-4, kSeekEnd));
  EXPECT_EQ(f.Tell(), 6u);
  EXPECT_TRUE(f.Seek(2, kSeekCurrent));
  EXPECT_EQ(f.Tell(), 8u);
  EXPECT_FALSE(f.Seek(0, 3));          // no such origin
  EXPECT_FALSE(f.Seek(-1, kSeekBegin));  // before the start: refused, position kept
  EXPECT_EQ(f.Tell(), 8u);
  char c = 0;
  // Each byte of the file is its own position as a digit, so reading '8' proves where the
  // descriptor really stands, independently of Tell.
  EXPECT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, '8');
  File closed;
  EXPECT_FALSE(closed.Seek(0, kSeekBegin));
  EXPECT_EQ(closed.Tell(), 0u);
  EXPECT_EQ(closed.Size(), 0u);
}

TEST_F(FilesTest, MappingShowsTheWholeFileAndOutlivesIt) {
  dir_.Write("data", "mapped bytes");
  // Declared outside the block so that it outlives `f`. The File's destructor has closed the
  // descriptor before the bytes are looked at.
  FileMapping mapping;
  {
    File f = File::Open(Device("data"), kOpenExisting, kAccessRead);
    mapping = FileMapping::MapWhole(f);
  }
  ASSERT_TRUE(mapping.IsMapped());
  // The length is passed explicitly because a mapping has no terminating zero to stop at.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.data()), mapping.size()), "mapped bytes");
}

TEST_F(FilesTest, MappingFailsForEmptyAndWriteOnlyFiles) {
  dir_.Write("empty", "");
  dir_.Write("full", "x");
  File empty = File::Open(Device("empty"), kOpenExisting, kAccessRead);
  EXPECT_FALSE(FileMapping::MapWhole(empty).IsMapped());
  File write_only = File::Open(Device("full"), kOpenExisting, kAccessWrite);
  EXPECT_FALSE(FileMapping::MapWhole(write_only).IsMapped());
  EXPECT_FALSE(FileMapping::MapWhole(File()).IsMapped());
}

TEST_F(FilesTest, FindMatchesWildcardsWithoutRegardToCase) {
  dir_.Write("a.pak", "1");
  dir_.Write("B.PAK", "22");
  dir_.Write("c.pak.txt", "");
  dir_.Write("QelPuzzle.txt", "");
  dir_.Write("QelPuzzle.txt.de", "");
  ASSERT_EQ(::mkdir(Host("d.pak").c_str(), 0755), 0);
  // The expected names stand in code-unit order: 'B' (0x42) sorts before 'a' (0x61), and
  // "QelPuzzle.txt" before the longer name it begins. A pattern must cover the whole name, which
  // is why "*.pak" leaves out "c.pak.txt".
  struct Case {
    const char* pattern;
    std::vector<std::u16string> names;
  } cases[] = {
      {"*.pak", {u"B.PAK", u"a.pak", u"d.pak"}},
      {"?.Pak", {u"B.PAK", u"a.pak", u"d.pak"}},
      {"qelpuzzle.txt*", {u"QelPuzzle.txt", u"QelPuzzle.txt.de"}},
      {"QELPUZZLE.TXT", {u"QelPuzzle.txt"}},  // no wildcard: the one name
      {"*.*", {u"B.PAK", u"QelPuzzle.txt", u"QelPuzzle.txt.de", u"a.pak", u"c.pak.txt", u"d.pak"}},
      {"*.zip", {}},
  };
  for (const Case& c : cases) {
    FileFind find;
    FindData data;
    std::vector<std::u16string> found;
    // First delivers the first match itself and Next only the later ones. For "*.zip" First fails
    // at once, the body never runs and `found` stays empty as expected.
    for (bool more = find.First(Device(c.pattern), &data); more; more = find.Next(&data)) {
      found.push_back(data.name);
    }
    EXPECT_EQ(found, c.names) << c.pattern;
  }
  FileFind find;
  FindData data;
  // The size tells which file was found: "B.PAK" holds the 2 bytes "22", while "a.pak" holds 1.
  ASSERT_TRUE(find.First(Device("b.pak"), &data));
  EXPECT_EQ(data.size, 2u);
  EXPECT_EQ(data.attributes, kAttrNormal);
  // First on a FileFind already in use starts a new search; no Close is needed in between.
  ASSERT_TRUE(find.First(Device("d.*"), &data));
  EXPECT_EQ(data.attributes, kAttrDirectory);
  EXPECT_FALSE(find.First(Device("missing\\*"), &data));
}

TEST_F(FilesTest, FindWithoutWildcardFindsAFolder) {
  ASSERT_EQ(::mkdir(Host("Windows").c_str(), 0755), 0);
  FileFind find;
  FindData data;
  // A pattern that names a folder finds the folder itself, not what is in it, so there is one
  // match and Next has nothing left.
  ASSERT_TRUE(find.First(Device("Windows"), &data));
  EXPECT_EQ(data.name, u"Windows");
  EXPECT_TRUE(data.attributes & kAttrDirectory);
  EXPECT_FALSE(find.Next(&data));
}

TEST_F(FilesTest, AttributesTellFoldersFilesAndVolumes) {
  dir_.Write("file", "x");
  EXPECT_EQ(GetFileAttributes(Device("file")), kAttrNormal);
  // An empty relative part leaves a trailing separator, so this asks for the fixture's own folder.
  // The exact comparison also rules out the volume bit.
  EXPECT_EQ(GetFileAttributes(Device("")), kAttrDirectory);  // a plain folder
  EXPECT_EQ(GetFileAttributes(Device("missing")), kInvalidAttributes);
  // /proc is a volume of its own, the way a storage card shows on the device;
  // the root of everything is not.
  EXPECT_EQ(GetFileAttributes(u"\\proc"), kAttrDirectory | kAttrTemporary);
  EXPECT_EQ(GetFileAttributes(u"/") & kAttrTemporary, 0u);
  ASSERT_EQ(::chmod(Host("file").c_str(), 0444), 0);
  // Root may write to a file whatever its permission bits say, so mode 0444 makes the file
  // read-only for other users alone.
  if (::geteuid() != 0) {
    EXPECT_EQ(GetFileAttributes(Device("file")), kAttrReadOnly);
  }
}

TEST_F(FilesTest, DeleteTakesFilesOnly) {
  dir_.Write("file", "x");
  ASSERT_EQ(::mkdir(Host("folder").c_str(), 0755), 0);
  EXPECT_TRUE(DeleteFile(Device("file")));
  // Deleting a file that is already gone counts as a failure, not as success.
  EXPECT_FALSE(DeleteFile(Device("file")));
  EXPECT_FALSE(DeleteFile(Device("folder")));
  EXPECT_TRUE(PathExists(Device("folder")));
}

TEST_F(FilesTest, MoveNeverReplaces) {
  dir_.Write("QelPuzzle.txt", "english");
  dir_.Write("QelPuzzle.txt.de", "deutsch");
  EXPECT_FALSE(MoveFile(Device("QelPuzzle.txt.de"), Device("QelPuzzle.txt")));
  EXPECT_EQ(Content("QelPuzzle.txt"), "english");
  // MoveFile refuses an existing destination, so switching the text file takes two steps: delete
  // the old one, then move the new one in.
  ASSERT_TRUE(DeleteFile(Device("QelPuzzle.txt")));
  EXPECT_TRUE(MoveFile(Device("QelPuzzle.txt.de"), Device("QelPuzzle.txt")));
  EXPECT_EQ(Content("QelPuzzle.txt"), "deutsch");
  EXPECT_FALSE(PathExists(Device("QelPuzzle.txt.de")));
  EXPECT_FALSE(MoveFile(Device("missing"), Device("elsewhere")));
}

TEST_F(FilesTest, ADamagedFileIsKeptUnderTheNextFreeName) {
  // The plain name and number 1 are taken beforehand, so the first free name is ".damaged.2".
  // Their contents are checked afterwards to show that neither was overwritten.
  dir_.Write("progress.dat.damaged", "first");
  dir_.Write("progress.dat.damaged.1", "second");
  dir_.Write("progress.dat", "third");
  EXPECT_TRUE(KeepDamagedFile(Device("progress.dat")));
  EXPECT_EQ(Content("progress.dat.damaged"), "first");
  EXPECT_EQ(Content("progress.dat.damaged.1"), "second");
  EXPECT_EQ(Content("progress.dat.damaged.2"), "third");
  EXPECT_FALSE(PathExists(Device("progress.dat")));
  // Nothing there: nothing kept, nothing made.
  EXPECT_FALSE(KeepDamagedFile(Device("progress.dat")));
  // 3 is the next number a second keep would have used.
  EXPECT_FALSE(PathExists(Device("progress.dat.damaged.3")));
}

TEST_F(FilesTest, ReplaceRenamesOverTheOldFile) {
  dir_.Write("state.dat", "old");
  dir_.Write("state.dat.new", "new");
  EXPECT_TRUE(ReplaceFile(Device("state.dat.new"), Device("state.dat")));
  EXPECT_EQ(Content("state.dat"), "new");
  EXPECT_FALSE(PathExists(Device("state.dat.new")));
  // Without an old file it is a plain rename.
  dir_.Write("fresh.new", "first");
  EXPECT_TRUE(ReplaceFile(Device("fresh.new"), Device("fresh")));
  EXPECT_EQ(Content("fresh"), "first");
  // A missing source, a folder as source or as destination change nothing.
  EXPECT_FALSE(ReplaceFile(Device("missing"), Device("state.dat")));
  ASSERT_TRUE(CreateDirectory(Device("folder")));
  EXPECT_FALSE(ReplaceFile(Device("folder"), Device("state.dat")));
  dir_.Write("state.dat.new", "newer");
  // Both files are compared after this refusal, because a failed replacement must leave the source
  // in place as well as the destination.
  EXPECT_FALSE(ReplaceFile(Device("state.dat.new"), Device("folder")));
  EXPECT_EQ(Content("state.dat"), "new");
  EXPECT_EQ(Content("state.dat.new"), "newer");
}

TEST_F(FilesTest, AtomicWriteReplacesTheFileAndNeverWritesThroughALink) {
  std::ofstream(Host("victim")) << "victim";
  // Where every temporary name of other writers went: none is taken here.
  for (const char* planted : {"a.dat.new", "a.dat.tmp", "a.dat.XXXXXX"}) {
    // A write through one of these links would land in "victim", whose content is checked further
    // down.
    ASSERT_EQ(::symlink(Host("victim").c_str(), Host(planted).c_str()), 0);
  }
  ASSERT_EQ(WriteFileAtomically(Device("a.dat"), "one", 3), 0);
  EXPECT_EQ(Content("a.dat"), "one");
  // A link at the file itself is replaced, not followed.
  ASSERT_EQ(::symlink(Host("victim").c_str(), Host("b.dat").c_str()), 0);
  ASSERT_EQ(WriteFileAtomically(Device("b.dat"), "two", 3, 0600), 0);
  EXPECT_EQ(Content("b.dat"), "two");
  EXPECT_EQ(Content("victim"), "victim");
  struct stat st;
  // lstat looks at the entry itself. stat would follow a link left at "b.dat" and report the
  // regular file behind it, so the check would pass wrongly.
  ASSERT_EQ(::lstat(Host("b.dat").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FindData found;
  FileFind find;
  int entries = 0;
  for (bool more = find.First(Device("*"), &found); more; more = find.Next(&found)) ++entries;
  // The six are "victim", the three planted links, "a.dat" and "b.dat".
  EXPECT_EQ(entries, 6) << "no temporary is left behind";
}

TEST_F(FilesTest, AFailedAtomicWriteTellsWhyAndLeavesNothing) {
  ASSERT_TRUE(CreateDirectory(Device("folder")));
  EXPECT_EQ(WriteFileAtomically(Device("folder"), "x", 1), EISDIR);
  // The temporary file belongs in the same folder as its target, so a missing folder already fails
  // with ENOENT.
  EXPECT_EQ(WriteFileAtomically(Device("missing\\a.dat"), "x", 1), ENOENT);
  FindData found;
  FileFind find;
  ASSERT_TRUE(find.First(Device("*"), &found));
  EXPECT_EQ(found.name, u"folder");
  EXPECT_FALSE(find.Next(&found)) << "no temporary is left behind";
}

TEST_F(FilesTest, CopyKeepsOrReplacesTheDestination) {
  dir_.Write("from", "new");
  dir_.Write("to", "old");
  EXPECT_FALSE(CopyFile(Device("from"), Device("to"), true));
  EXPECT_EQ(Content("to"), "old");
  EXPECT_TRUE(CopyFile(Device("from"), Device("to"), false));
  EXPECT_EQ(Content("to"), "new");
  // `fail_if_exists` does not get in the way when the destination is missing.
  EXPECT_TRUE(CopyFile(Device("from"), Device("fresh"), true));
  EXPECT_EQ(Content("fresh"), "new");
}

TEST_F(FilesTest, FoldersAreMadeOneLevelAtATime) {
  EXPECT_FALSE(CreateDirectory(Device("a\\b")));  // the parent is missing
  EXPECT_TRUE(CreateDirectory(Device("a")));
  EXPECT_FALSE(CreateDirectory(Device("a")));     // exists
  EXPECT_TRUE(CreateDirectory(Device("a\\b")));
  // "a" still holds "b", so the folders have to be removed from the inside out.
  EXPECT_FALSE(RemoveDirectory(Device("a")));     // not empty
  EXPECT_TRUE(RemoveDirectory(Device("a\\b")));
  EXPECT_TRUE(RemoveDirectory(Device("a")));
}

TEST(ProgramFolder, IsTheFolderOfThisTest) {
  const std::u16string path = GetProgramPath();
  const std::u16string folder = GetProgramFolder();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(0, folder.size()), folder);
  EXPECT_EQ(folder.back(), u'/');
  // This is the file name of the test program itself; running it under another name fails the
  // check.
  EXPECT_EQ(path.substr(folder.size()), u"os_tests");
}

TEST(SpecialFolders, FollowTheXdgVariables) {
  testing::IsolatedUser user;
  const std::string root = user.root().path().string();
  {
    // The value ends in a slash and its two last levels do not exist. The answer must drop the
    // slash, and the folders may appear only once `create` is true.
    testing::ScopedEnv data("XDG_DATA_HOME", (root + "/fresh/data/").c_str());
    EXPECT_EQ(GetSpecialFolder(kFolderAppData, false), FromHostPath(root + "/fresh/data"));
    EXPECT_FALSE(PathExists(FromHostPath(root + "/fresh")));
    EXPECT_EQ(GetSpecialFolder(kFolderAppData, true), FromHostPath(root + "/fresh/data"));
    EXPECT_TRUE(GetFileAttributes(FromHostPath(root + "/fresh/data")) & kAttrDirectory);
  }
  {
    testing::ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetSpecialFolder(kFolderAppData, false), FromHostPath(root + "/home/.local/share"));
  }
  EXPECT_EQ(GetSpecialFolder(kFolderPersonal, true), FromHostPath(root + "/documents"));
  {
    testing::ScopedEnv docs("XDG_DOCUMENTS_DIR", nullptr);
    // This has to run before the user-dirs file is written below: without the variable and without
    // that file, the answer falls back to $HOME.
    EXPECT_EQ(GetSpecialFolder(kFolderPersonal, false), FromHostPath(root + "/home"));
    std::ofstream(root + "/config/user-dirs.dirs") << "# made by xdg-user-dirs\n"
                                                   << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(GetSpecialFolder(kFolderPersonal, false), FromHostPath(root + "/home/Dokumente"));
  }
  // 7 is neither of the two known ids, so the answer is empty even with `create`.
  EXPECT_EQ(GetSpecialFolder(7, true), u"");
  EXPECT_EQ(GetConfigFolder(), FromHostPath(root + "/config"));
  EXPECT_EQ(GetRuntimeFolder(), FromHostPath(root + "/runtime"));
}

}  // namespace
}  // namespace qel::os
