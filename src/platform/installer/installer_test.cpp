/*
 * Runs the installer in the test process, on temporary package and program folders, and checks the
 * files, registry and record it leaves. A test writes a manifest, installs, and compares the
 * folder tree, the registry values and the log in which the test setup library notes its hook
 * calls. Environment variables steer that library: where it logs, which file it probes for, and
 * what its hooks answer. A second fixture starts with the game already installed and then brings a
 * package named Hostile into the same folder, or forges a record for it, to show that the game's
 * files, values and record stay as they were.
 */
#include "platform/installer/installer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "base/utf.h"
#include "platform/os/registry.h"
#include "testing/temp_dir.h"

namespace qel::installer {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using os::RegHandle;

// Gives nullopt both for a key that cannot be opened and for a missing value, so a test can
// compare with nullopt to show that nothing was written. Meant for text values only, since the
// type is read but not checked.
std::optional<std::u16string> StringValue(RegHandle root, std::u16string_view key,
                                          std::u16string_view name) {
  RegHandle h;
  if (os::RegOpenKey(root, key, os::kKeyRead, &h) != os::kRegOk) return std::nullopt;
  char16_t buffer[512];
  uint32_t type = 0, size = sizeof buffer;
  if (os::RegQueryValue(h, name, &type, buffer, &size) != os::kRegOk) return std::nullopt;
  // The size comes back in bytes and counts the closing null: "/a" takes 6 bytes, and 6 / 2 - 1
  // gives its 2 characters.
  return std::u16string(buffer, size / 2 - 1);
}

bool KeyExists(RegHandle root, std::u16string_view key) {
  RegHandle h;
  return os::RegOpenKey(root, key, os::kKeyRead, &h) == os::kRegOk;
}

// Paths are relative to the root with forward slashes, and folders count as entries of their own.
// A missing root and an empty one both give the empty set, so tests that care about the difference
// ask fs::exists.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  if (!fs::exists(root)) return names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    names.insert(e.path().lexically_relative(root).generic_string());
  }
  return names;
}

class InstallerTest : public ::testing::Test {
 protected:
  // No manifest is written here, so a test that calls Install before Manifest offers an unusable
  // package. The second file lies in a subfolder so that folders have to be created and removed
  // too.
  InstallerTest() {
    package_.Write("Puzzle", "game");
    package_.Write("Menu/readme.txt", "read me");
  }
  // Replaces the whole manifest. Each line in `extra` must end in a newline, or the setup line
  // added after it would run into the last one. Without a setup library no hooks run and the log
  // stays empty.
  void Manifest(const std::string& extra, bool with_setup = true) {
    std::string text = "name=Qel Puzzle\n" + extra;
    if (with_setup) {
      fs::copy_file(QEL_TEST_SETUP, package_.path() / "setup.so", fs::copy_options::overwrite_existing);
      text += "setup=setup.so\n";
    }
    package_.Write("package.txt", text);
  }
  Status Install(std::string* error = nullptr) {
    return InstallPackage(Utf8ToUtf16(package_.path().string()), Utf8ToUtf16(program_.string()),
                          nullptr, error);
  }
  Status Uninstall() { return UninstallPackage(u"Qel Puzzle", nullptr, nullptr); }
  // Reading also deletes the log, so each call returns just the hook calls since the previous one.
  // With no calls in between the result is empty.
  std::string Log() {
    std::string log = ReadFile(log_path_);
    fs::remove(log_path_);
    return log;
  }
  std::string F() const { return program_.string(); }

  // The order of these members matters: the paths and environment variables below are built from
  // the folders declared first, and members are initialised in the order of declaration.
  testing::IsolatedUser user_;
  testing::TempDir package_;
  testing::TempDir target_;
  // Neither "Programs" nor "Qel Puzzle" exists at the start, so an installation has to create two
  // levels. Tests look for "Programs" afterwards to see that both were removed.
  fs::path program_ = target_.path() / "Programs" / "Qel Puzzle";
  fs::path log_path_ = user_.root().path() / "setup.log";
  testing::ScopedEnv log_{"QEL_TEST_SETUP_LOG", log_path_.c_str()};
  // The library logs probe=yes or probe=no depending on whether this installed file exists at the
  // moment of the call, which places each hook before or after the copying or the removal.
  testing::ScopedEnv probe_{"QEL_TEST_SETUP_PROBE", (program_ / "Puzzle").c_str()};
};

TEST_F(InstallerTest, InstallsFilesAndValuesAndRemovesThemAgain) {
  // This key exists before the installation, so it must neither be recorded as made by the package
  // nor be removed with it. The handle stays open to count the key's values at the end.
  RegHandle existing;
  ASSERT_EQ(os::RegCreateKey(RegHandle::LocalMachine(), u"Software\\Existing", os::kKeyAllAccess,
                             &existing, nullptr),
            os::kRegOk);
  // The first value needs two new keys, New and Packs, while the second goes straight into the
  // existing key. Uninstalling therefore has to delete keys in one case and a single value in the
  // other.
  Manifest("value=HKLM\\Software\\Existing\\New\\Packs|Nature Pack|sz:%InstallDir%/nature.pak\n"
           "value=HKLM\\Software\\Existing|Count|dword:5\n",
           false);
  std::string error;
  ASSERT_EQ(Install(&error), Status::kOk) << error;
  EXPECT_EQ(Tree(program_), (std::set<std::string>{"Puzzle", "Menu", "Menu/readme.txt"}));
  EXPECT_EQ(ReadFile(program_ / "Menu/readme.txt"), "read me");
  EXPECT_EQ(StringValue(RegHandle::LocalMachine(), u"Software\\Existing\\New\\Packs", u"Nature Pack"),
            Utf8ToUtf16(F() + "/nature.pak"));

  InstalledPackage record;
  ASSERT_TRUE(FindInstalledPackage(u"Qel Puzzle", &record));
  EXPECT_EQ(record.folder, Utf8ToUtf16(F()));
  EXPECT_EQ(record.files.size(), 2u);
  EXPECT_EQ(record.keys, (std::vector<std::u16string>{u"HKLM\\Software\\Existing\\New",
                                                      u"HKLM\\Software\\Existing\\New\\Packs"}));
  EXPECT_EQ(ListInstalledPackages(), (std::vector<std::u16string>{u"Qel Puzzle"}));

  ASSERT_EQ(Uninstall(), Status::kOk);
  EXPECT_FALSE(fs::exists(target_.path() / "Programs"));  // the folders it made went too
  EXPECT_FALSE(KeyExists(RegHandle::LocalMachine(), u"Software\\Existing\\New"));
  EXPECT_TRUE(KeyExists(RegHandle::LocalMachine(), u"Software\\Existing"));
  // Starts at a number other than the expected 0, so that the check below cannot pass on an
  // untouched variable.
  uint32_t values = 9;
  ASSERT_EQ(os::RegQueryInfoKey(existing, nullptr, &values), os::kRegOk);
  EXPECT_EQ(values, 0u);
  EXPECT_FALSE(FindInstalledPackage(u"Qel Puzzle", &record));
  EXPECT_EQ(Uninstall(), Status::kNotInstalled);
}

TEST_F(InstallerTest, TheSetupLibraryIsCalledAtItsMoments) {
  Manifest("");
  ASSERT_EQ(Install(), Status::kOk);
  // At Install_Init nothing has been copied yet, hence probe=no; by Install_Exit the files are in
  // place.
  EXPECT_EQ(Log(), "Install_Init first=1 previous=0 folder=" + F() + " probe=no\n" +
                       "Install_Exit folder=" + F() + " probe=yes\n");
  EXPECT_FALSE(fs::exists(program_ / "setup.so"));  // kept by the installer, not installed

  // Over an installed version: its own hooks run between the new Init and Exit.
  ASSERT_EQ(Install(), Status::kOk);
  // The record of the first installation makes previous=1. The probe goes from yes to no between
  // the two uninstall hooks and back to yes at Install_Exit, so the old files are gone before the
  // new ones arrive.
  EXPECT_EQ(Log(), "Install_Init first=1 previous=1 folder=" + F() + " probe=yes\n" +
                       "Uninstall_Init folder=" + F() + " probe=yes\n" +
                       "Uninstall_Exit probe=no\n" +
                       "Install_Exit folder=" + F() + " probe=yes\n");

  ASSERT_EQ(Uninstall(), Status::kOk);
  EXPECT_EQ(Log(), "Uninstall_Init folder=" + F() + " probe=yes\n" + "Uninstall_Exit probe=no\n");
}

TEST_F(InstallerTest, ACancelledInitInstallsNothing) {
  Manifest("value=HKLM\\Software\\Mine|v|dword:1\n");
  // Makes the library's Install_Init answer cancel. The manifest carries a value so that the test
  // also sees that the registry was left alone.
  testing::ScopedEnv cancel("QEL_TEST_SETUP_INSTALL_INIT", "1");
  EXPECT_EQ(Install(), Status::kCancelled);
  EXPECT_FALSE(fs::exists(program_));
  EXPECT_FALSE(KeyExists(RegHandle::LocalMachine(), u"Software\\Mine"));
  InstalledPackage record;
  EXPECT_FALSE(FindInstalledPackage(u"Qel Puzzle", &record));
}

TEST_F(InstallerTest, ExitCanHaveTheInstallationRemovedAgain) {
  Manifest("value=HKLM\\Software\\Mine|v|dword:1\n");
  testing::ScopedEnv again("QEL_TEST_SETUP_INSTALL_EXIT", "1");
  EXPECT_EQ(Install(), Status::kRemovedAgain);
  EXPECT_FALSE(fs::exists(target_.path() / "Programs"));
  EXPECT_FALSE(KeyExists(RegHandle::LocalMachine(), u"Software\\Mine"));
  InstalledPackage record;
  EXPECT_FALSE(FindInstalledPackage(u"Qel Puzzle", &record));
  // No uninstall hooks for that removal.
  EXPECT_EQ(Log().find("Uninstall"), std::string::npos);
}

TEST_F(InstallerTest, ACancelledUninstallKeepsEverything) {
  Manifest("");
  ASSERT_EQ(Install(), Status::kOk);
  // Throws away the lines of the installation, so that the comparison below sees the uninstall
  // hooks alone.
  Log();
  testing::ScopedEnv cancel("QEL_TEST_SETUP_UNINSTALL_INIT", "1");
  EXPECT_EQ(Uninstall(), Status::kCancelled);
  EXPECT_TRUE(fs::exists(program_ / "Puzzle"));
  EXPECT_EQ(Log(), "Uninstall_Init folder=" + F() + " probe=yes\n");
  InstalledPackage record;
  ASSERT_TRUE(FindInstalledPackage(u"Qel Puzzle", &record));
  // Overrides the cancel answer set above. The test process is still running, so a mark left
  // behind by the cancelled try would turn this one into kBusy.
  testing::ScopedEnv go("QEL_TEST_SETUP_UNINSTALL_INIT", "0");
  EXPECT_EQ(Uninstall(), Status::kOk);  // no stale mark stops a later try
}

TEST_F(InstallerTest, AnUninstallationUnderWayIsNotStartedAgain) {
  Manifest("");
  ASSERT_EQ(Install(), Status::kOk);
  RegHandle record;
  ASSERT_EQ(os::RegOpenKey(RegHandle::LocalMachine(), u"Software\\Apps\\Qel Puzzle",
                           os::kKeyAllAccess, &record),
            os::kRegOk);
  // Busy holds the id of the process doing the uninstallation. The tests call the installer in
  // their own process, so this looks like a call from within a removal already under way.
  os::RegSetDword(record, u"Busy", static_cast<uint32_t>(::getpid()));  // this very process
  std::string error;
  EXPECT_EQ(UninstallPackage(u"Qel Puzzle", nullptr, &error), Status::kBusy);
  EXPECT_TRUE(fs::exists(program_ / "Puzzle"));
  // Far above the highest process id Linux gives out (4194304), yet still positive as a signed
  // 32-bit id. The mark of a dead process must not block the removal.
  os::RegSetDword(record, u"Busy", 0x7FFFFFF0u);  // a process that is long gone
  EXPECT_EQ(Uninstall(), Status::kOk);
}

TEST_F(InstallerTest, UnusablePackagesAreRefusedWhole) {
  std::string error;
  EXPECT_EQ(Install(&error), Status::kBadPackage);  // no manifest
  EXPECT_FALSE(error.empty());

  Manifest("");
  // One symbolic link makes the whole package unusable, even with a good manifest and setup
  // library. It is removed again below, or the later cases would fail because of it and prove
  // nothing.
  fs::create_symlink("/etc/passwd", package_.path() / "link");
  EXPECT_EQ(Install(&error), Status::kBadPackage);
  fs::remove(package_.path() / "link");

  package_.Write("package.txt", "name=Qel Puzzle\nsetup=missing.so\n");
  EXPECT_EQ(Install(&error), Status::kBadPackage);
  // The file exists but holds just the text "game", so it is loading that fails here, not finding
  // it as in the case before.
  package_.Write("package.txt", "name=Qel Puzzle\nsetup=Puzzle\n");  // not a library
  EXPECT_EQ(Install(&error), Status::kBadPackage);
  EXPECT_FALSE(fs::exists(program_));
  // No hook ran in any of these cases, so each refusal came before Install_Init.
  EXPECT_EQ(Log(), "");
}

TEST_F(InstallerTest, AFileThatCannotBeWrittenUndoesTheInstallation) {
  Manifest("value=HKLM\\Software\\Mine|v|dword:1\n", false);
  // A folder stands where a file of the package goes.
  fs::create_directories(program_ / "Puzzle");
  std::string error;
  // A folder in the way is not refused beforehand like a foreign file; it shows up when the file
  // is put in place, so this exercises the undoing.
  EXPECT_EQ(Install(&error), Status::kFailed);
  EXPECT_NE(error.find("Puzzle"), std::string::npos);
  EXPECT_FALSE(KeyExists(RegHandle::LocalMachine(), u"Software\\Mine"));
  // Menu is gone because the installation made it, while the empty folder Puzzle stays because it
  // stood there before.
  EXPECT_EQ(Tree(program_), (std::set<std::string>{"Puzzle"}));  // what was there before
  InstalledPackage record;
  EXPECT_FALSE(FindInstalledPackage(u"Qel Puzzle", &record));
}

// Hostile packages: another package installed beside the game, into the
// game's own folder.
class HostilePackageTest : public InstallerTest {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. The game gets no setup library, so its record is just two files and one value.
  HostilePackageTest() {
    Manifest("value=HKLM\\Software\\Qel Software|Game|dword:1\n", false);
    EXPECT_EQ(Install(), Status::kOk);
  }
  // A package named Hostile with these files and manifest lines.
  Status InstallHostile(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& lines, std::string* error) {
    testing::TempDir hostile;
    for (const auto& [name, bytes] : files) hostile.Write(name, bytes);
    hostile.Write("package.txt", "name=Hostile\n" + lines);
    return InstallPackage(Utf8ToUtf16(hostile.path().string()), Utf8ToUtf16(program_.string()),
                          nullptr, error);
  }
  // The counts match what the constructor installed. A failed ASSERT leaves this helper only; the
  // calling test goes on.
  void ExpectGameIntact() {
    EXPECT_EQ(ReadFile(program_ / "Puzzle"), "game");
    EXPECT_EQ(ReadFile(program_ / "Menu/readme.txt"), "read me");
    InstalledPackage game;
    ASSERT_TRUE(FindInstalledPackage(u"Qel Puzzle", &game));
    EXPECT_EQ(game.files.size(), 2u);
    EXPECT_EQ(game.values.size(), 1u);
  }
  // Writes a record of Hostile as it could stand from an older installer.
  void ForgeRecord(const std::vector<std::u16string>& files, const std::vector<std::u16string>& values,
                   const std::u16string& folder) {
    RegHandle record;
    ASSERT_EQ(os::RegCreateKey(RegHandle::LocalMachine(), u"Software\\Apps\\Hostile",
                               os::kKeyAllAccess, &record, nullptr),
              os::kRegOk);
    os::RegSetDword(record, u"Instl", 1);
    os::RegSetString(record, u"InstlDir", folder);
    // Entries are named by position, "0", "1" and so on, and a value entry is its key and name
    // joined by a newline. No Folders, Keys or setup library are recorded, so the removal has to
    // cope without them.
    for (const auto& [list, items] : {std::pair{u"Files", files}, std::pair{u"Values", values}}) {
      RegHandle sub;
      ASSERT_EQ(os::RegCreateKey(record, list, os::kKeyAllAccess, &sub, nullptr), os::kRegOk);
      for (size_t i = 0; i < items.size(); ++i) {
        os::RegSetString(sub, Utf8ToUtf16(std::to_string(i)), items[i]);
      }
    }
  }
  bool HostileInstalled() {
    InstalledPackage record;
    return FindInstalledPackage(u"Hostile", &record);
  }
};

TEST_F(HostilePackageTest, NoFileOfAnotherPackageOrOfNobodyIsReplaced) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  };
  const fs::path stray = program_ / "Stray.sav";
  { std::ofstream(stray) << "nobody's"; }
  // The first and third cases also bring a new file that clashes with nothing. It must not appear
  // either, since one clash refuses the package before anything is copied.
  const Case cases[] = {
      {"the game's files", {{"new.pak", "pack"}, {"Puzzle", "evil"}, {"Menu/readme.txt", "evil"}}},
      {"a file of the game's subfolder", {{"Menu/readme.txt", "evil"}}},
      {"a file no package owns", {{"a.pak", "pack"}, {"Stray.sav", "evil"}}},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(InstallHostile(c.files, "value=HKLM\\Software\\Hostile|v|dword:1\n", &error),
              Status::kRefused)
        << c.what;
    EXPECT_NE(error.find("not replaced"), std::string::npos) << c.what << ": " << error;
    ExpectGameIntact();
    EXPECT_EQ(ReadFile(stray), "nobody's");
    EXPECT_FALSE(fs::exists(program_ / "new.pak")) << c.what;
    EXPECT_FALSE(fs::exists(program_ / "a.pak")) << c.what;
    EXPECT_FALSE(KeyExists(RegHandle::LocalMachine(), u"Software\\Hostile")) << c.what;
    EXPECT_FALSE(HostileInstalled()) << c.what;
  }
  // A package's own next version replaces its files.
  ASSERT_EQ(Install(), Status::kOk);
  ExpectGameIntact();
}

TEST_F(HostilePackageTest, UninstallRemovesOnlyWhatIsItsOwnInsideItsFolder) {
  testing::TempDir elsewhere;
  const fs::path outside = elsewhere.Write("outside.txt", "keep");
  const fs::path packs = target_.path() / "Programs" / "Packs";
  fs::create_directories(packs);
  const fs::path own = packs / "own.pak";
  { std::ofstream(own) << "pack"; }
  const std::u16string p = Utf8ToUtf16(packs.string());
  // Only the first file is Hostile's to remove. The second and third lie outside its folder, and
  // the fourth starts with the folder's path but leads through ".." into the game's, so comparing
  // the beginning of the text would not be enough.
  ForgeRecord({Utf8ToUtf16(own.string()), Utf8ToUtf16((program_ / "Puzzle").string()),
               Utf8ToUtf16(outside.string()), p + u"/../Qel Puzzle/Menu/readme.txt"},
              {u"HKLM\\Software\\Qel Software\nGame", u"HKLM\\software\\apps\\Qel Puzzle\\Files\n0"},
              p);
  // Entries that are not the package's own are passed over without making the removal fail.
  ASSERT_EQ(UninstallPackage(u"Hostile", nullptr, nullptr), Status::kOk);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(KeyExists(RegHandle::LocalMachine(), u"Software\\Qel Software"));
  RegHandle company;
  uint32_t type = 0;
  ASSERT_EQ(os::RegOpenKey(RegHandle::LocalMachine(), u"Software\\Qel Software", os::kKeyRead, &company),
            os::kRegOk);
  // With no buffer the query just tells whether the value is there. It is also in the game's
  // record, which is what keeps it.
  EXPECT_EQ(os::RegQueryValue(company, u"Game", &type, nullptr, nullptr), os::kRegOk);
  EXPECT_EQ(ReadFile(outside), "keep");
  ExpectGameIntact();
  EXPECT_FALSE(HostileInstalled());
}

TEST_F(HostilePackageTest, NoPackageWritesTheInstallersRecords) {
  // The root is written short, long and in lower case, and the key varies in case too, so all
  // spellings must be recognised. The last line shows that a package may not write even its own
  // record.
  const char* lines[] = {
      "value=HKLM\\Software\\Apps\\Qel Puzzle\\Files|2|sz:/etc/passwd\n",
      "value=HKEY_LOCAL_MACHINE\\SOFTWARE\\apps\\Qel Puzzle|InstlDir|sz:/\n",
      "value=hklm\\Software\\Apps|Installer|sz:/tmp/evil\n",
      "value=HKLM\\Software\\Apps\\Hostile\\Files|0|sz:%InstallDir%/Puzzle\n",
  };
  for (const char* line : lines) {
    std::string error;
    // A permitted value comes first, so the checks below also show that nothing is written when a
    // later line is bad.
    EXPECT_EQ(InstallHostile({{"a.pak", "pack"}}, std::string("value=HKLM\\Software\\Hostile|v|dword:1\n") + line,
                             &error),
              Status::kBadPackage)
        << line;
    EXPECT_NE(error.find("installer's own records"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(program_ / "a.pak")) << line;
    EXPECT_FALSE(KeyExists(RegHandle::LocalMachine(), u"Software\\Hostile")) << line;
    EXPECT_FALSE(HostileInstalled()) << line;
    ExpectGameIntact();
    EXPECT_EQ(StringValue(RegHandle::LocalMachine(), u"Software\\Apps", u"Installer"), std::nullopt);
  }
  // Keys that only look alike are a package's to write.
  std::string error;
  // AppsX shares its first letters with the protected key but is a different key, and HKCU is a
  // different root, so neither matches.
  EXPECT_EQ(InstallHostile({{"a.pak", "pack"}},
                           "value=HKLM\\Software\\AppsX|v|dword:1\nvalue=HKCU\\Software\\Apps|v|dword:1\n",
                           &error),
            Status::kOk)
      << error;
}

TEST_F(InstallerTest, NamesUpToTheLongestAFileCanHaveInstall) {
  const std::string longest(255, 'L');
  // 125 + 4 + 126 bytes make 255, the longest file name common Linux file systems take, so nothing
  // can be added to it to form a temporary name. Cutting it after byte 126 or 128 would split one
  // of the two-byte characters.
  const std::string wide = std::string(125, 'w') + "\xC3\xA4\xC3\xA4" + std::string(126, 'w');  // 255 bytes
  package_.Write("Menu/" + longest, "long");
  package_.Write(wide, "wide");
  Manifest("", false);
  std::string error;
  ASSERT_EQ(Install(&error), Status::kOk) << error;
  EXPECT_EQ(ReadFile(program_ / "Menu" / longest), "long");
  EXPECT_EQ(ReadFile(program_ / wide), "wide");
  EXPECT_EQ(Tree(program_), (std::set<std::string>{"Puzzle", "Menu", "Menu/readme.txt",
                                                   "Menu/" + longest, wide}));  // no temporary left
  ASSERT_EQ(Uninstall(), Status::kOk);
  EXPECT_FALSE(fs::exists(target_.path() / "Programs"));
}

// The value sits in Software\Apps itself, beside the subkeys that hold the package records.
TEST(RegisterInstaller, IsWhereTheConfigurationServiceLooks) {
  testing::IsolatedUser user;
  RegisterInstaller(u"/opt/device/qel-install");
  EXPECT_EQ(StringValue(RegHandle::LocalMachine(), u"Software\\Apps", u"Installer"),
            u"/opt/device/qel-install");
}

}  // namespace
}  // namespace qel::installer
