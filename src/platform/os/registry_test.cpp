/*
 * Checks the registry calls of registry.h against a real file that belongs to one test at a time.
 * The fixture points the environment at a temporary user folder and clears the published device
 * values, so a test starts from no registry file. Tests change the registry through the calls, or
 * put their own text in its place, and then look at the status codes, the file's text and what was
 * said on stderr. An open key remembers where it is, not what it holds, so a handle opened before
 * the file was swapped goes on to read the new content. A few tests go below the calls to the
 * parser and its tree, and the last one sets other processes writing to the same file.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/endian.h"
#include "platform/os/device_profile.h"
#include "platform/os/process.h"
#include "platform/os/registry_text.h"
#include "testing/temp_dir.h"

namespace qel::os {
namespace {

// Widens char by char, so it is right for ASCII alone; a UTF-8 sequence would come out as one
// wrong unit per byte.
std::u16string FromAscii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Root handles hold no system resource and nothing from the file, so the tests can share them
// although each test has a registry of its own.
const RegHandle kLm = RegHandle::LocalMachine();
const RegHandle kCu = RegHandle::CurrentUser();

// The member user_ is built before the constructor's body and destroyed after the destructor's
// body, so both calls of SetDeviceProfile run while the temporary user is in place.
class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    DeviceProfile profile;
    profile.pixels_per_inch = 0;  // no device-published values unless a test asks
    SetDeviceProfile(profile);
  }
  // The profile outlives the fixture object, so the default is put back here; otherwise the values
  // of one test would show up in the next.
  ~RegistryTest() override { SetDeviceProfile(DeviceProfile()); }

  // Asks for the path at each call, because a test may change the environment. A file that cannot
  // be opened gives an empty string, and binary mode keeps the bytes exact for comparisons.
  std::string FileText() const {
    std::ifstream in(RegistryFilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the file the way every program of the device does: a new file
  // renamed over the old one.
  void WriteFileText(const std::string& text) const {
    const std::string temp = RegistryFilePath() + ".test";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the rename below. A named stream would still be open then, perhaps
    // with text in its buffer.
    std::ofstream(temp, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(temp, RegistryFilePath());
  }

  // Checks with EXPECT because the ASSERT macros return without a value and do not compile in a
  // function that returns one. After a failure the test therefore goes on with whatever handle it
  // got.
  static RegHandle Create(const RegHandle& parent, std::u16string_view path, uint32_t access,
                          uint32_t* disposition = nullptr) {
    RegHandle key;
    EXPECT_EQ(RegCreateKey(parent, path, access, &key, disposition), kRegOk);
    return key;
  }

  // Asks for type and size first, then reads into a buffer of just that size. A missing value and
  // one of another type both give "?", so a comparison fails with a visible text instead of an
  // empty one.
  static std::u16string String(const RegHandle& key, std::u16string_view name) {
    uint32_t type = 0, size = 0;
    if (RegQueryValue(key, name, &type, nullptr, &size) != kRegOk || type != kRegSz) return u"?";
    std::vector<uint8_t> data(size);
    EXPECT_EQ(RegQueryValue(key, name, &type, data.data(), &size), kRegOk);
    std::u16string text;
    // Adding to i rather than subtracting from size keeps a size of 0 or 1 from wrapping around.
    // With the 12 bytes of "AD730" it visits i = 0 to 10; an odd last byte is left out.
    for (size_t i = 0; i + 2 <= size; i += 2) {
      // Drops NUL units wherever they stand, so the terminator does not end up in the result.
      if (const char16_t c = LoadLE16(&data[i])) text += c;
    }
    return text;
  }

  // The size goes in as the capacity, 4 bytes, so a longer value answers kRegMoreData and fails
  // the first check. The type check catches a value of 4 bytes or less that is no dword.
  static uint32_t Dword(const RegHandle& key, std::u16string_view name) {
    uint32_t type = 0, size = 4, value = 0;
    EXPECT_EQ(RegQueryValue(key, name, &type, &value, &size), kRegOk);
    EXPECT_EQ(type, kRegDword);
    return value;
  }

  testing::IsolatedUser user_;
};

TEST_F(RegistryTest, TheFileFollowsTheEnvironment) {
  EXPECT_EQ(RegistryFilePath(), (user_.root().path() / "config" / "registry").string());
  // Takes the override away until the end of the test. The second path differs from the first
  // within one process, so it is worked out at each call and not remembered.
  testing::ScopedEnv no_override("QELPUZZLE_REGISTRY", nullptr);
  EXPECT_EQ(RegistryFilePath(), (user_.root().path() / "config" / "QelPuzzle" / "registry").string());
}

TEST_F(RegistryTest, CreateReportsNewOrExisting) {
  uint32_t disposition = 0;
  RegHandle key = Create(kLm, u"Software\\Qel Software\\Qel Puzzle\\Packs", kKeyAllAccess, &disposition);
  EXPECT_EQ(disposition, kRegCreatedNewKey);
  EXPECT_EQ(key.path(), u"Software\\Qel Software\\Qel Puzzle\\Packs");
  // Differs from the first path in case and in the separator at its end, which adds no part: the
  // same four keys are meant, so nothing is created.
  Create(kLm, u"software\\QEL SOFTWARE\\Qel Puzzle\\packs\\", kKeyRead, &disposition);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  // The spelling of creation stays.
  RegHandle company;
  ASSERT_EQ(RegOpenKey(kLm, u"SOFTWARE\\qel software", kKeyRead, &company), kRegOk);
  std::u16string name;
  ASSERT_EQ(RegEnumKey(company, 0, &name, 260), kRegOk);
  EXPECT_EQ(name, u"Qel Puzzle");
}

TEST_F(RegistryTest, OpenFailsForAMissingKey) {
  RegHandle key;
  EXPECT_EQ(RegOpenKey(kLm, u"Software\\Qel Software\\Qel Puzzle\\Packs", kKeyRead, &key), kRegNotFound);
  EXPECT_FALSE(key.IsOpen());
  std::u16string name;
  // The handle that the failed open left closed is refused before any lookup, hence
  // kRegInvalidHandle and not kRegNotFound.
  EXPECT_EQ(RegEnumValue(key, 0, &name, 260, nullptr, nullptr, nullptr), kRegInvalidHandle);
}

TEST_F(RegistryTest, StringsAndDwordsRoundTripThroughTheFile) {
  RegHandle key = Create(kCu, u"Software\\Qel Software\\Qel Puzzle", kKeyAllAccess);
  // Quotes, a backslash, a line break and non-ASCII letters are what could break a line of the
  // text file if they were written as they are.
  ASSERT_EQ(RegSetString(key, u"Name", u"AD716 \"quoted\" \\ \u00e9\u4e2d\n"), kRegOk);
  ASSERT_EQ(RegSetDword(key, u"Count", 0xFFFFFFFFu), kRegOk);
  const uint8_t odd[] = {1, 2, 3};
  ASSERT_EQ(RegSetValue(key, u"Odd", kRegSz, odd, 3), kRegOk);  // not a clean string: kept as bytes
  ASSERT_EQ(RegSetString(key, u"", u"default"), kRegOk);

  // Another process's view: nothing cached, everything read from the file.
  WriteFileText(FileText());

  EXPECT_EQ(String(key, u"name"), u"AD716 \"quoted\" \\ \u00e9\u4e2d\n");
  EXPECT_EQ(Dword(key, u"COUNT"), 0xFFFFFFFFu);
  EXPECT_EQ(String(key, u""), u"default");
  uint32_t type = 0, size = 0;
  uint8_t back[3] = {};
  size = 3;
  ASSERT_EQ(RegQueryValue(key, u"Odd", &type, back, &size), kRegOk);
  // The type comes back as REG_SZ although three bytes are no whole number of UTF-16 units: the
  // type is kept apart from the form in which the data is stored.
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(odd, odd + 3));
}

TEST_F(RegistryTest, QueryGivesTypeAndSizeThenDataIntoABufferBigEnough) {
  RegHandle key = Create(kLm, u"Platform", kKeyAllAccess);
  ASSERT_EQ(RegSetString(key, u"Name", u"AD730"), kRegOk);
  uint32_t type = 0, size = 0;
  ASSERT_EQ(RegQueryValue(key, u"Name", &type, nullptr, &size), kRegOk);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 12u);  // five units and the NUL
  char16_t small[2];
  // Two units are 4 bytes, less than the 12 needed, so the call fails and overwrites size with 12.
  // A caller can allocate that much and ask again.
  size = sizeof small;
  EXPECT_EQ(RegQueryValue(key, u"Name", &type, small, &size), kRegMoreData);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(RegQueryValue(key, u"Missing", &type, nullptr, &size), kRegNotFound);
}

TEST_F(RegistryTest, AWriteThroughAKeyOpenedForReadingFails) {
  Create(kLm, u"Software\\Qel Software", kKeyAllAccess);
  RegHandle reader;
  ASSERT_EQ(RegOpenKey(kLm, u"Software\\Qel Software", kKeyRead, &reader), kRegOk);
  // kKeyRead is 0x20019 and lacks the bit 0x0002 of kKeySetValue. The rights belong to the handle,
  // so the writer opened next on the same key succeeds.
  EXPECT_EQ(RegSetDword(reader, u"ReinstallQelPuzzle", 1), kRegAccessDenied);
  RegHandle writer = Create(kLm, u"Software\\Qel Software", kKeyAllAccess);
  ASSERT_EQ(RegSetDword(writer, u"ReinstallQelPuzzle", 1), kRegOk);
  EXPECT_EQ(RegDeleteValue(reader, u"ReinstallQelPuzzle"), kRegAccessDenied);
  // The reader was opened before this value existed and still sees it, since each read goes to the
  // file.
  EXPECT_EQ(Dword(reader, u"ReinstallQelPuzzle"), 1u);
  EXPECT_EQ(RegDeleteValue(writer, u"reinstallqelpuzzle"), kRegOk);
  EXPECT_EQ(RegDeleteValue(writer, u"ReinstallQelPuzzle"), kRegNotFound);
  // A new subkey below a read-only key is refused too.
  RegHandle sub;
  EXPECT_EQ(RegCreateKey(reader, u"Sub", kKeyAllAccess, &sub, nullptr), kRegAccessDenied);
  RegHandle write_only;
  ASSERT_EQ(RegOpenKey(kLm, u"Software\\Qel Software", kKeyWrite, &write_only), kRegOk);
  uint32_t size = 0;
  // kKeyWrite, 0x20006, lacks the query bit 0x0001. No value "x" exists either, so this answer
  // also shows that access is checked before the name is looked up.
  EXPECT_EQ(RegQueryValue(write_only, u"x", nullptr, nullptr, &size), kRegAccessDenied);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrderAndStopsAtLongNames) {
  RegHandle key = Create(kLm, u"Software\\Qel Software\\Qel Puzzle\\Packs", kKeyAllAccess);
  // 260 characters need a capacity of 261 with the NUL, so a buffer of 260 is one too small. The
  // value created after it shows that a long name does not end the list.
  const std::u16string long_name(260, u'x');
  for (const std::u16string& name : {std::u16string(u"zoo"), std::u16string(u"animals"), long_name,
                                     std::u16string(u"after")}) {
    ASSERT_EQ(RegSetDword(key, name, 1), kRegOk);
  }
  std::u16string name;
  ASSERT_EQ(RegEnumValue(key, 0, &name, 260, nullptr, nullptr, nullptr), kRegOk);
  EXPECT_EQ(name, u"zoo");
  ASSERT_EQ(RegEnumValue(key, 1, &name, 260, nullptr, nullptr, nullptr), kRegOk);
  EXPECT_EQ(name, u"animals");
  EXPECT_EQ(RegEnumValue(key, 2, &name, 260, nullptr, nullptr, nullptr), kRegMoreData);
  EXPECT_EQ(RegEnumValue(key, 2, &name, 261, nullptr, nullptr, nullptr), kRegOk);
  // Four values take the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(RegEnumValue(key, 4, &name, 260, nullptr, nullptr, nullptr), kRegNoMoreItems);
  // Replacing a value keeps its place; deleting one moves the later ones up.
  ASSERT_EQ(RegSetDword(key, u"ZOO", 2), kRegOk);
  ASSERT_EQ(RegDeleteValue(key, u"animals"), kRegOk);
  ASSERT_EQ(RegEnumValue(key, 0, &name, 260, nullptr, nullptr, nullptr), kRegOk);
  EXPECT_EQ(name, u"zoo");
  // With "animals" gone the order is "zoo", the long name, "after": what stood at index 3 is now
  // at 2. Code that deletes while it enumerates must allow for this shift.
  ASSERT_EQ(RegEnumValue(key, 2, &name, 260, nullptr, nullptr, nullptr), kRegOk);
  EXPECT_EQ(name, u"after");
  // Both start at 9, a count that cannot be right here, so a call that left them untouched would
  // be noticed.
  uint32_t subkeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKey(key, &subkeys, &values), kRegOk);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 3u);
}

TEST_F(RegistryTest, DeletingAKeyNeedsItsSubkeysGoneFirst) {
  // Creates the whole chain in one call; the handles and deletions below rely on the keys made on
  // the way.
  Create(kCu, u"Software\\Maker\\Shared\\Modules", kKeyAllAccess);
  RegHandle shared = Create(kCu, u"Software\\Maker\\Shared", kKeyAllAccess);
  EXPECT_EQ(RegDeleteKey(kCu, u"Software\\Maker\\Shared"), kRegAccessDenied);
  EXPECT_EQ(RegDeleteKey(shared, u"modules"), kRegOk);  // relative to an open key
  EXPECT_EQ(RegDeleteKey(shared, u"modules"), kRegNotFound);
  EXPECT_EQ(RegDeleteKey(kCu, u"Software\\Maker\\Shared"), kRegOk);
  // The handle to the deleted key is dead now.
  EXPECT_EQ(RegSetDword(shared, u"x", 1), kRegKeyDeleted);
  // A flush has nothing left to write, but it still looks the key up and so reports the deletion.
  EXPECT_EQ(RegFlushKey(shared), kRegKeyDeleted);
  // An empty subkey means the parent itself, here the root.
  EXPECT_EQ(RegDeleteKey(kCu, u""), kRegAccessDenied);  // a root stays
  std::u16string name;
  RegHandle maker;
  ASSERT_EQ(RegOpenKey(kCu, u"Software\\Maker", kKeyRead, &maker), kRegOk);
  // Deleting "Shared" took it out of its parent's list and left "Maker" in place, now without
  // subkeys.
  EXPECT_EQ(RegEnumKey(maker, 0, &name, 260), kRegNoMoreItems);
}

TEST_F(RegistryTest, TheRootsAreSeparate) {
  // The same path under both roots, with different values, so a mix-up of the roots would show in
  // either of the two reads.
  RegHandle lm = Create(kLm, u"Software\\Same", kKeyAllAccess);
  RegHandle cu = Create(kCu, u"Software\\Same", kKeyAllAccess);
  ASSERT_EQ(RegSetDword(lm, u"v", 1), kRegOk);
  ASSERT_EQ(RegSetDword(cu, u"v", 2), kRegOk);
  EXPECT_EQ(Dword(lm, u"v"), 1u);
  EXPECT_EQ(Dword(cu, u"v"), 2u);
}

TEST_F(RegistryTest, AChangeByAnotherProgramIsSeen) {
  RegHandle key = Create(kCu, u"Software\\Seen", kKeyAllAccess);
  ASSERT_EQ(RegSetDword(key, u"v", 1), kRegOk);
  std::string text = FileText();
  const size_t at = text.find("dword 1");
  ASSERT_NE(at, std::string::npos);
  // "dword 1" is 7 characters long and occurs here as the data of the one value in the file. The
  // edit goes around the registry calls, and the handle opened earlier must still see it.
  text.replace(at, 7, "dword 7");
  WriteFileText(text);
  EXPECT_EQ(Dword(key, u"v"), 7u);
}

TEST_F(RegistryTest, ADamagedLineIsSkippedAndTheDamagedFileKeptBesideTheNewOne) {
  const std::string damaged =
      "QelPuzzle registry 1\nkey \"HKEY_CURRENT_USER\\\\Software\"\nvalue \"a\" dword x\n"
      "value \"b\" dword 2\nkey \"HKEY_CURRENT_USER\\\\Software\\\\Apps\"\nvalue \"c\" sz \"kept\"\n";
  WriteFileText(damaged);
  ::testing::internal::CaptureStderr();
  RegHandle key;
  ASSERT_EQ(RegOpenKey(kCu, u"Software", kKeyRead, &key), kRegOk);
  EXPECT_EQ(RegQueryValue(key, u"a", nullptr, nullptr, nullptr), kRegNotFound);
  EXPECT_EQ(Dword(key, u"b"), 2u);
  ASSERT_EQ(RegOpenKey(kCu, u"Software\\Apps", kKeyRead, &key), kRegOk);
  EXPECT_EQ(String(key, u"c"), u"kept");
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("damaged (line 3)"), std::string::npos) << reported;
  // The first and the last match are the same one, so the word occurs once, although several calls
  // have read the file by now. The check before it rules out that both searches found nothing.
  EXPECT_EQ(reported.find("damaged"), reported.rfind("damaged"));  // once only

  ::testing::internal::CaptureStderr();
  // The first change since the damage. The opens and queries above do not write, so the damaged
  // file is set aside here and not earlier.
  RegHandle fresh = Create(kCu, u"Software\\Fresh", kKeyAllAccess);
  ::testing::internal::GetCapturedStderr();
  std::ifstream kept(RegistryFilePath() + ".damaged");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
  EXPECT_NE(FileText().find("Fresh"), std::string::npos);
  EXPECT_NE(FileText().find("kept"), std::string::npos);  // the rest was not lost with it
  EXPECT_EQ(RegOpenKey(kCu, u"Software\\Fresh", kKeyRead, &key), kRegOk);
}

TEST_F(RegistryTest, ARefusedWriteIsToldWithTheFileAndTheReasonAndChangesNothing) {
  // A volume with no room left: the process may write no file past 4 KiB,
  // which binds root too.
  RegHandle key = Create(kCu, u"Software\\Kept", kKeyAllAccess);
  ASSERT_EQ(RegSetDword(key, u"a", 1), kRegOk);
  // Taken before the limit is set, to compare byte for byte after the failed write.
  const std::string before = FileText();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write that passes the limit fails
  // with EFBIG instead, which is the "File too large" expected below.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowers the soft limit alone. The hard limit stays, so the process may raise the soft one again
  // without special rights.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStderr();
  // 8192 characters take more than 4096 bytes in the file, so the new file cannot be completed.
  const int32_t status = RegSetString(key, u"big", std::u16string(8192, u'x'));
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  // The checks wait until the limit and the signal handler are restored, so that a failure can be
  // reported in full and later tests are not affected.
  EXPECT_EQ(status, kRegIoFailed);
  EXPECT_NE(said.find("registry: " + RegistryFilePath() + " cannot be written (File too large)"),
            std::string::npos)
      << said;
  // The new content goes to a temporary file first, so a write that breaks off never touches the
  // registry itself.
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(RegQueryValue(key, u"big", nullptr, nullptr, nullptr), kRegNotFound);
  EXPECT_EQ(Dword(key, u"a"), 1u);
}

TEST_F(RegistryTest, AFileLargerThanAnyRegistryIsNotRead) {
  // Its size is asked in 64 bits and checked before a byte is read.
  const std::string head = "QelPuzzle registry 1\nkey \"HKEY_CURRENT_USER\\Big\"\n";
  WriteFileText(head);
  // 5 GiB is 0x140000000; cut to 32 bits it would look like 1 GiB. The operand has to be 64 bits
  // wide before the shift, as 5 << 30 does not fit an int. The added part reads as zeros.
  std::filesystem::resize_file(RegistryFilePath(), uint64_t{5} << 30);
  ::testing::internal::CaptureStderr();
  RegHandle key;
  EXPECT_EQ(RegOpenKey(kCu, u"Big", kKeyRead, &key), kRegNotFound);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
}

TEST_F(RegistryTest, AFileWithoutItsHeaderReadsAsEmpty) {
  // The key line is well formed, so kRegNotFound below comes from the missing header and not from
  // the line itself.
  WriteFileText("not a registry\nkey \"HKEY_CURRENT_USER\\\\x\"\n");
  ::testing::internal::CaptureStderr();
  RegHandle key;
  EXPECT_EQ(RegOpenKey(kCu, u"x", kKeyRead, &key), kRegNotFound);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("reading it as empty"), std::string::npos);
}

TEST_F(RegistryTest, EveryKindOfDamagedLineIsSkippedAlone) {
  // Each case is one damaged line in the middle of a file whose other lines
  // hold key "x" with value "a" before it and key "y" with value "z" after it.
  const char* const bad[] = {
      "key \"HKEY_ELSEWHERE\\\\x\"",                // no such root
      "key \"HKEY_CURRENT_USER\\\\x",               // unterminated text
      "value \"b\" dword 4294967296",
      "value \"b\" hex 3 \"abc\"",
      "value \"b\" sz \"\\q\"",
      "value \"b\" sz \"\xff\"",
      "value \"b\" other 1",
      "key \"HKEY_CURRENT_USER\\\\x\" extra",
      "something else",
  };
  for (const char* line : bad) {
    WriteFileText(std::string("QelPuzzle registry 1\nkey \"HKEY_CURRENT_USER\\\\x\"\nvalue \"a\" dword 1\n") +
                  line + "\nkey \"HKEY_CURRENT_USER\\\\y\"\nvalue \"z\" dword 9\n");
    ::testing::internal::CaptureStderr();
    RegHandle key;
    ASSERT_EQ(RegOpenKey(kCu, u"x", kKeyRead, &key), kRegOk) << line;
    EXPECT_EQ(Dword(key, u"a"), 1u) << line;
    EXPECT_EQ(RegQueryValue(key, u"b", nullptr, nullptr, nullptr), kRegNotFound) << line;
    ASSERT_EQ(RegOpenKey(kCu, u"y", kKeyRead, &key), kRegOk) << line;
    EXPECT_EQ(Dword(key, u"z"), 9u) << line;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged (line 4)"), std::string::npos)
        << line;
  }
}

TEST_F(RegistryTest, TheValuesOfADamagedKeyLineGoNowhereElse) {
  // Were the bad key line simply ignored, value "a" would fall to "x", the key before it. The
  // value is dropped with its key, and both lines, 3 and 4, are reported.
  WriteFileText(
      "QelPuzzle registry 1\nkey \"HKEY_CURRENT_USER\\\\x\"\nkey \"HKEY_ELSEWHERE\\\\y\"\n"
      "value \"a\" dword 1\n");
  ::testing::internal::CaptureStderr();
  RegHandle key;
  ASSERT_EQ(RegOpenKey(kCu, u"x", kKeyRead, &key), kRegOk);
  EXPECT_EQ(RegQueryValue(key, u"a", nullptr, nullptr, nullptr), kRegNotFound);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged (lines 3, 4)"), std::string::npos);
  // Nor do values before any key.
  WriteFileText("QelPuzzle registry 1\nvalue \"a\" dword 1\nkey \"HKEY_CURRENT_USER\\\\x\"\n");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(RegOpenKey(kCu, u"x", kKeyRead, &key), kRegOk);
  EXPECT_EQ(RegQueryValue(key, u"a", nullptr, nullptr, nullptr), kRegNotFound);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged (line 2)"), std::string::npos);
}

// A path of `depth` keys "k" below a root.
std::u16string DeepPath(size_t depth) {
  std::u16string path;
  for (size_t i = 0; i < depth; ++i) path += i ? u"\\k" : u"k";
  return path;
}

TEST_F(RegistryTest, AKeyNestedFarTooDeepIsSkippedAndTheRestStillWorks) {
  std::string deep = "key \"HKEY_LOCAL_MACHINE";
  // Each step adds two backslashes and a "k" to the file, because a separator is escaped inside
  // quoted text. That makes 100000 levels where 512 are allowed.
  for (int i = 0; i < 100000; ++i) deep += "\\\\k";
  WriteFileText("QelPuzzle registry 1\nkey \"HKEY_LOCAL_MACHINE\\\\Software\"\nvalue \"a\" dword 1\n" +
                deep + "\"\nvalue \"lost\" dword 2\n");
  ::testing::internal::CaptureStderr();
  RegHandle key;
  ASSERT_EQ(RegOpenKey(kLm, u"Software", kKeyAllAccess, &key), kRegOk);
  EXPECT_EQ(Dword(key, u"a"), 1u);
  // Not even the first level exists: a key line that goes too deep is dropped whole, not cut at
  // the limit.
  EXPECT_EQ(RegOpenKey(kLm, u"k", kKeyRead, &key), kRegNotFound);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged (lines 4, 5)"), std::string::npos);
  // The programs go on using it: a change is written, the deep key is gone.
  ::testing::internal::CaptureStderr();
  // Opened again because the lookup of "k" was given this same handle to fill.
  ASSERT_EQ(RegOpenKey(kLm, u"Software", kKeyAllAccess, &key), kRegOk);
  EXPECT_EQ(RegSetDword(key, u"b", 3), kRegOk);
  ::testing::internal::GetCapturedStderr();
  // Looks for two nested "k" keys in their escaped form; the rewritten file is made from what was
  // read, without the skipped lines.
  EXPECT_EQ(FileText().find("\\\\k\\\\k"), std::string::npos);
  EXPECT_NE(FileText().find("\"b\" dword 3"), std::string::npos);
}

TEST_F(RegistryTest, KeysNestAsDeepAsTheDeviceAllowsAndNoDeeper) {
  RegHandle key;
  EXPECT_EQ(RegCreateKey(kCu, DeepPath(regtext::kMaxKeyDepth + 1), kKeyAllAccess, &key, nullptr),
            kRegInvalidParameter);
  RegHandle deepest = Create(kCu, DeepPath(regtext::kMaxKeyDepth), kKeyAllAccess);
  EXPECT_EQ(RegSetDword(deepest, u"v", 7), kRegOk);
  // Half of 512 is 256. One level more than that below this handle is 256 + 257 = 513 from the
  // root, one too many, though the relative path alone is well within the limit.
  RegHandle half = Create(kCu, DeepPath(regtext::kMaxKeyDepth / 2), kKeyAllAccess);
  // Counted from the root, not from the parent handle.
  EXPECT_EQ(RegCreateKey(half, DeepPath(regtext::kMaxKeyDepth / 2 + 1), kKeyAllAccess, &key,
                         nullptr),
            kRegInvalidParameter);
  // Opening checks the depth as well, so the answer is an invalid parameter and not a missing key.
  EXPECT_EQ(RegOpenKey(half, DeepPath(regtext::kMaxKeyDepth / 2 + 1), kKeyRead, &key),
            kRegInvalidParameter);
  // Written to the file and read back by another reader of it.
  regtext::Tree tree;
  std::vector<size_t> bad_lines;
  ASSERT_TRUE(regtext::Parse(FileText(), &tree, &bad_lines));
  EXPECT_TRUE(bad_lines.empty());
  std::vector<std::u16string> parts;
  ASSERT_TRUE(regtext::SplitPath(DeepPath(regtext::kMaxKeyDepth), &parts));
  // Index 1 is the current-user root, matching the value of RegRoot::kCurrentUser. The walk must
  // reach level 512, where the value was set.
  ASSERT_NE(regtext::Walk(&tree.roots[1], parts), nullptr);
  EXPECT_EQ(regtext::Walk(&tree.roots[1], parts)->values.size(), 1u);
}

TEST(RegistryTextTest, ATreeFarDeeperThanAFileCanHoldIsDestroyedWithoutRecursing) {
  regtext::Tree tree;
  regtext::Key* key = &tree.roots[0];
  // If each key destroyed its subkeys by recursion, a million levels would need a million nested
  // calls and overrun the stack.
  for (int i = 0; i < 1000000; ++i) {
    key->subkeys.push_back(std::make_unique<regtext::Key>());
    // The raw pointer stays valid because the key lives on the heap, owned by its parent's list.
    key = key->subkeys.back().get();
  }
  tree.Clear();
  EXPECT_TRUE(tree.roots[0].subkeys.empty());
}

TEST_F(RegistryTest, ALinkBesideTheFileIsNeverWrittenThrough) {
  const std::string victim = RegistryFilePath() + ".victim";
  std::ofstream(victim) << "victim";
  Create(kCu, u"Software", kKeyAllAccess);  // makes the folder
  // Names a temporary could be guessed to have, and the file itself (whose
  // target then reads as a damaged registry).
  for (const char* suffix : {".new", ".tmp", ".XXXXXX", ""}) {
    const std::string planted = RegistryFilePath() + suffix;
    // A link cannot be created where a name is already taken, and the registry itself exists when
    // the empty suffix has its turn.
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim, planted);
    ::testing::internal::CaptureStderr();
    RegHandle key = Create(kCu, u"Software", kKeyAllAccess);
    // With the empty suffix the read follows the link, finds no header and starts from an empty
    // registry; the write then has to replace the link, not fill its target.
    EXPECT_EQ(RegSetDword(key, u"v", 1), kRegOk) << suffix;
    EXPECT_EQ(Dword(key, u"v"), 1u);
    ::testing::internal::GetCapturedStderr();
  }
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim");
  // Renaming over a link replaces the link itself, so a regular file now stands there.
  EXPECT_FALSE(std::filesystem::is_symlink(RegistryFilePath()));
}

TEST_F(RegistryTest, TheDeviceProfilePublishesItsValues) {
  DeviceProfile profile;
  profile.pixels_per_inch = 192;
  DeviceRegistryValue platform;
  platform.key = u"Platform";
  platform.name = u"Name";
  platform.text = u"AD716";
  // Entries of this list appear below the local-machine root and are read with the ordinary calls,
  // like the display value made from pixels_per_inch.
  profile.registry.push_back(platform);
  SetDeviceProfile(profile);
  RegHandle gpe;
  ASSERT_EQ(RegOpenKey(kLm, u"Drivers\\Display\\GPE", kKeyRead, &gpe), kRegOk);
  EXPECT_EQ(Dword(gpe, u"LogicalPixelsX"), 192u);
  RegHandle key;
  ASSERT_EQ(RegOpenKey(kLm, u"Platform", kKeyRead, &key), kRegOk);
  EXPECT_EQ(String(key, u"Name"), u"AD716");
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 40;
  // The count passed as text must agree with kEach, and the letter starts the value names of that
  // process, so the three writers never use the same name.
  Process a = Process::Start(u"" QEL_OS_TEST_CHILD, {u"registry", u"40", u"a"});
  Process b = Process::Start(u"" QEL_OS_TEST_CHILD, {u"registry", u"40", u"b"});
  ASSERT_TRUE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  // This process writes at the same time.
  RegHandle key = Create(kCu, u"Contention", kKeyAllAccess);
  for (int i = 0; i < kEach; ++i) {
    ASSERT_EQ(RegSetDword(key, u"c" + FromAscii(std::to_string(i)), static_cast<uint32_t>(i)), kRegOk);
  }
  int32_t code = -1;
  // Both children must have ended before anything is counted, as they may still be writing when
  // the loop above is done.
  ASSERT_EQ(a.Wait(60000), WaitResult::kExited);
  ASSERT_TRUE(a.ExitCode(&code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(b.Wait(60000), WaitResult::kExited);
  ASSERT_TRUE(b.ExitCode(&code));
  EXPECT_EQ(code, 0);
  uint32_t values = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, &values), kRegOk);
  // Three writers with 40 names each give 120. If two of them read the same old file and each
  // wrote back its own version, one value would be lost and the count would fall short.
  EXPECT_EQ(values, 3u * kEach);
  for (int i = 0; i < kEach; ++i) {
    const std::u16string n = FromAscii(std::to_string(i));
    EXPECT_EQ(Dword(key, u"a" + n), static_cast<uint32_t>(i));
    EXPECT_EQ(Dword(key, u"b" + n), static_cast<uint32_t>(i));
  }
}

}  // namespace
}  // namespace qel::os
