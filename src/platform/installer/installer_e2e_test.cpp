// The whole installation of the game on an emulated device: the installer
// program, the game's setup library and the language selector, as a user's
// device runs them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"
#include "platform/installer/installer.h"
#include "platform/os/named_mutex.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "testing/temp_dir.h"

namespace qel::installer {
namespace {

namespace fs = std::filesystem;
using testing::FileNames;
using testing::ReadFile;
using os::RegHandle;

const char* const kArchives[] = {"Game_240x240.dat", "Game_240x320.dat", "Game_240x400.dat",
                                 "Game_320x320.dat", "Game_480x640.dat", "Game_480x800.dat",
                                 "GameNormal.dat",   "GameWide.dat",     "GameRoot.dat"};

bool KeyExists(std::u16string_view key) {
  RegHandle h;
  return os::RegOpenKey(RegHandle::LocalMachine(), key, os::kKeyRead, &h) == os::kRegOk;
}

uint32_t PackCount() {
  RegHandle packs;
  uint32_t values = 0;
  if (os::RegOpenKey(RegHandle::LocalMachine(), u"Software\\Qel Software\\Qel Puzzle\\Packs",
                     os::kKeyRead, &packs) != os::kRegOk ||
      os::RegQueryInfoKey(packs, nullptr, &values) != os::kRegOk) {
    return 0;
  }
  return values;
}

class InstallationTest : public ::testing::Test {
 protected:
  InstallationTest() {
    // The game's package, laid out as the program folder of every screen.
    const fs::path p = game_.path();
    game_.Write("Puzzle", "the game");
    fs::copy_file(QEL_PARLANCE, p / "Parlance");
    fs::copy_file(QEL_RIGGER, p / "librigger.so");
    for (const char* archive : kArchives) game_.Write(archive, std::string("PK ") + archive);
    game_.Write("QelPuzzle.txt", "en|en\n");
    game_.Write("QelPuzzle.txt.de", "en|de\nNew Game|Neues Spiel\n");
    game_.Write("QelPuzzle.txt.fr", "en|fr\nNew Game|Nouvelle partie\n");
    game_.Write("package.txt", "name=Qel Puzzle\nsetup=librigger.so\n");

    Pack(nature_, "Nature Pack", "nature.pak");
    Pack(odd_, "A&B \"Cities\" <2>", "cities.pak");
  }
  void Pack(const testing::TempDir& dir, const std::string& name, const std::string& file) {
    dir.Write(file, "PK pack");
    dir.Write("package.txt", "name=" + name +
                                 "\nvalue=HKLM\\Software\\Qel Software\\Qel Puzzle\\Packs|" + name +
                                 "|sz:%InstallDir%/" + file + "\n");
  }

  int32_t Run(std::vector<std::u16string> args) {
    os::Process p = os::Process::Start(Utf8ToUtf16(QEL_INSTALL), args);
    EXPECT_TRUE(p.IsOpen());
    EXPECT_EQ(p.Wait(120000), os::WaitResult::kExited);
    int32_t code = -1;
    EXPECT_TRUE(p.ExitCode(&code));
    return code;
  }
  // The installer with what it writes on stderr kept in `errors_`.
  int32_t RunKeepingErrors(std::vector<std::u16string> args) {
    const fs::path file = user_.root().path() / "stderr.txt";
    args.insert(args.begin(), {u"-c", u"exec \"$0\" \"$@\" 2>\"$QEL_TEST_STDERR\"",
                               Utf8ToUtf16(QEL_INSTALL)});
    testing::ScopedEnv to("QEL_TEST_STDERR", file.c_str());
    os::Process p = os::Process::Start(u"/bin/sh", args);
    EXPECT_TRUE(p.IsOpen());
    EXPECT_EQ(p.Wait(120000), os::WaitResult::kExited);
    int32_t code = -1;
    EXPECT_TRUE(p.ExitCode(&code));
    errors_ = ReadFile(file);
    return code;
  }
  int32_t Install(const testing::TempDir& package, const fs::path& folder) {
    return Run({u"install", Utf8ToUtf16(package.path().string()), Utf8ToUtf16(folder.string())});
  }
  // The language selector runs on its own after the installer has ended: wait
  // until it has left one language file and ended (its mutex is free again).
  bool WaitForLanguage() {
    bool chosen = false;
    for (int i = 0; i < 3000; ++i) {
      chosen = chosen || (!fs::exists(program_ / "QelPuzzle.txt.de") &&
                          !fs::exists(program_ / "QelPuzzle.txt.fr") &&
                          fs::exists(program_ / "QelPuzzle.txt"));
      uint32_t error = 0;
      if (chosen && os::NamedMutex::Create(u"Parlance", &error).IsOwner()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string errors_;
  testing::IsolatedUser user_;
  testing::TempDir game_, nature_, odd_, target_;
  fs::path program_ = target_.path() / "Qel Puzzle";
  fs::path packs_ = target_.path() / "Packs";
  testing::ScopedEnv device_{"QELPUZZLE_DEVICE",
                             user_.root().Write("device.txt", "screen=240x320\nlanguage=de_DE\n").c_str()};
  testing::ScopedEnv screen_{"QELPUZZLE_SCREEN", nullptr};
  // Nobody sits at the device: the selector takes its preselection, the device's language.
  testing::ScopedEnv answer_{dialog::kAnswerVariable, "ok"};
};

TEST_F(InstallationTest, InstallsForTheScreenAndTheLanguageAndUninstallsThePacks) {
  ASSERT_EQ(Install(game_, program_), 0);
  ASSERT_TRUE(WaitForLanguage());
  EXPECT_EQ(FileNames(program_), (std::set<std::string>{"Puzzle", "Parlance", "Game_240x320.dat",
                                                    "GameNormal.dat", "GameRoot.dat",
                                                    "QelPuzzle.txt"}));
  EXPECT_EQ(ReadFile(program_ / "QelPuzzle.txt"), "en|de\nNew Game|Neues Spiel\n");
  EXPECT_EQ(ReadFile(program_ / "GameRoot.dat"), "PK GameRoot.dat");
  EXPECT_TRUE(KeyExists(u"Software\\Apps\\Qel Puzzle"));
  EXPECT_TRUE(KeyExists(u"Software\\Qel Software\\Shared\\Fonts"));
  RegHandle chosen;
  EXPECT_EQ(os::RegOpenKey(RegHandle::CurrentUser(), u"Software\\WTL\\QelLanguage", os::kKeyRead,
                           &chosen),
            os::kRegOk);

  ASSERT_EQ(Install(nature_, packs_), 0);
  ASSERT_EQ(Install(odd_, packs_), 0);
  EXPECT_EQ(PackCount(), 2u);
  EXPECT_EQ(FileNames(packs_), (std::set<std::string>{"nature.pak", "cities.pak"}));

  // A reinstallation of the game keeps the packs.
  ASSERT_EQ(Install(game_, program_), 0);
  ASSERT_TRUE(WaitForLanguage());
  EXPECT_EQ(PackCount(), 2u);
  EXPECT_EQ(FileNames(packs_).size(), 2u);
  EXPECT_TRUE(KeyExists(u"Software\\Apps\\Nature Pack"));

  // A plain uninstallation takes them along, each through its own package.
  ASSERT_EQ(Run({u"uninstall", u"Qel Puzzle"}), 0);
  EXPECT_EQ(PackCount(), 0u);
  EXPECT_EQ(FileNames(packs_), std::set<std::string>{});  // the folder was there before the second pack
  EXPECT_FALSE(fs::exists(program_));
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\Nature Pack"));
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\A&B \"Cities\" <2>"));
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\Qel Puzzle"));
  // Nothing else of the maker is installed: its shared keys are gone too.
  EXPECT_FALSE(KeyExists(u"Software\\Qel Software\\Shared"));
  EXPECT_FALSE(KeyExists(u"Software\\Qel Games"));
}

TEST_F(InstallationTest, APackCannotTakeOverTheGamesFiles) {
  ASSERT_EQ(Install(game_, program_), 0);
  ASSERT_TRUE(WaitForLanguage());
  testing::TempDir hostile;
  hostile.Write("Puzzle", "not the game");
  hostile.Write("GameRoot.dat", "not the game's archive");
  hostile.Write("package.txt", "name=Evil Pack\n"
                               "value=HKLM\\Software\\Qel Software\\Qel Puzzle\\Packs|Evil Pack|sz:x\n");
  EXPECT_EQ(RunKeepingErrors({u"install", Utf8ToUtf16(hostile.path().string()),
                              Utf8ToUtf16(program_.string())}),
            1);
  EXPECT_NE(errors_.find("GameRoot.dat"), std::string::npos) << errors_;
  EXPECT_NE(errors_.find("not replaced"), std::string::npos) << errors_;
  EXPECT_EQ(ReadFile(program_ / "Puzzle"), "the game");
  EXPECT_EQ(ReadFile(program_ / "GameRoot.dat"), "PK GameRoot.dat");
  EXPECT_EQ(PackCount(), 0u);
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\Evil Pack"));

  ASSERT_EQ(Run({u"uninstall", u"Qel Puzzle"}), 0);
  EXPECT_FALSE(fs::exists(program_));
}

TEST_F(InstallationTest, APackValueWithoutPackageIsPassedOver) {
  ASSERT_EQ(Install(game_, program_), 0);
  ASSERT_TRUE(WaitForLanguage());
  // Listed first, with no package behind it.
  RegHandle packs;
  ASSERT_EQ(os::RegCreateKey(RegHandle::LocalMachine(), u"Software\\Qel Software\\Qel Puzzle\\Packs",
                             os::kKeyAllAccess, &packs, nullptr),
            os::kRegOk);
  os::RegSetString(packs, u"Ghost", u"/nowhere/ghost.pak");
  ASSERT_EQ(Install(nature_, packs_), 0);
  ASSERT_EQ(Install(odd_, packs_), 0);
  EXPECT_EQ(PackCount(), 3u);

  // The game goes; the packs behind the stray value go with it.
  EXPECT_EQ(RunKeepingErrors({u"uninstall", u"Qel Puzzle"}), 0);
  EXPECT_NE(errors_.find("Ghost"), std::string::npos) << errors_;
  EXPECT_FALSE(fs::exists(program_));
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\Nature Pack"));
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\A&B \"Cities\" <2>"));
  EXPECT_EQ(FileNames(packs_), std::set<std::string>{});
  EXPECT_EQ(PackCount(), 1u);  // only the stray value stays
}

TEST_F(InstallationTest, AScreenWithoutLayoutIsRefusedBeforeAnythingIsCopied) {
  // At 144 pixels per inch the setup library measures the 320 rows as 213,
  // which it scales back to 319: no layout for a 240x319 screen.
  testing::ScopedEnv device("QELPUZZLE_DEVICE",
                            user_.root().Write("dense.txt", "screen=240x320\nppi=144\n").c_str());
  EXPECT_EQ(Install(game_, program_), 1);
  EXPECT_FALSE(fs::exists(program_));
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\Qel Puzzle"));
}

TEST_F(InstallationTest, AVgaDeviceKeepsTheWideArchives) {
  // The setup library measures a 240x320 screen at 192 pixels per inch.
  testing::ScopedEnv device("QELPUZZLE_DEVICE",
                            user_.root().Write("vga.txt", "screen=480x640\nppi=192\n").c_str());
  testing::ScopedEnv answer(dialog::kAnswerVariable, "ok:French");
  ASSERT_EQ(Install(game_, program_), 0);
  ASSERT_TRUE(WaitForLanguage());
  EXPECT_EQ(FileNames(program_), (std::set<std::string>{"Puzzle", "Parlance", "Game_480x640.dat",
                                                    "GameWide.dat", "GameRoot.dat",
                                                    "QelPuzzle.txt"}));
  EXPECT_EQ(ReadFile(program_ / "QelPuzzle.txt"), "en|fr\nNew Game|Nouvelle partie\n");
}

TEST_F(InstallationTest, WithoutADisplayNobodyChoosesAndTheLanguageIsChosenLater) {
  testing::ScopedEnv answer(dialog::kAnswerVariable, nullptr);
  testing::ScopedEnv display("DISPLAY", nullptr);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  testing::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ASSERT_EQ(Install(game_, program_), 0);
  // The selector could show nothing and ended: every language file is still
  // there, and the game reads the plain (English) one.
  EXPECT_TRUE(fs::exists(program_ / "QelPuzzle.txt.de"));
  EXPECT_TRUE(fs::exists(program_ / "QelPuzzle.txt.fr"));

  // Later, the selector started by hand on the program folder chooses.
  os::Process later = os::Process::Start(
      Utf8ToUtf16((program_ / "Parlance").string()),
      {Utf8ToUtf16(program_.string() + "/"), u"--choose=ok:French"});
  ASSERT_TRUE(later.IsOpen());
  ASSERT_EQ(later.Wait(60000), os::WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(later.ExitCode(&code));
  EXPECT_EQ(code, dialog::kIdOk);
  ASSERT_TRUE(WaitForLanguage());
  EXPECT_EQ(ReadFile(program_ / "QelPuzzle.txt"), "en|fr\nNew Game|Nouvelle partie\n");
}

TEST_F(InstallationTest, ARegistryWithAFarTooDeepKeyAndADamagedLineStillServesEveryProgram) {
  // The installer, the setup library and the language selector all read it.
  std::string deep = "key \"HKEY_LOCAL_MACHINE";
  for (int i = 0; i < 100000; ++i) deep += "\\\\k";
  std::string text =
      "QelPuzzle registry 1\nkey \"HKEY_CURRENT_USER\\\\Software\\\\Other\"\nvalue \"kept\" dword 7\n" +
      deep + "\"\nvalue \"a\" dword x\n";
  const fs::path registry = os::RegistryFilePath();
  fs::create_directories(registry.parent_path());
  user_.root().Write("registry.in", text);
  fs::rename(user_.root().path() / "registry.in", registry);

  ASSERT_EQ(Install(game_, program_), 0);
  ASSERT_TRUE(WaitForLanguage());
  EXPECT_TRUE(KeyExists(u"Software\\Apps\\Qel Puzzle"));
  EXPECT_FALSE(KeyExists(u"k"));
  RegHandle other;
  ASSERT_EQ(os::RegOpenKey(RegHandle::CurrentUser(), u"Software\\Other", os::kKeyRead, &other),
            os::kRegOk);
  uint32_t type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(os::RegQueryValue(other, u"kept", &type, &value, &size), os::kRegOk);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(ReadFile(registry.string() + ".damaged"), text);  // kept as it was
  ASSERT_EQ(Run({u"uninstall", u"Qel Puzzle"}), 0);
  EXPECT_FALSE(KeyExists(u"Software\\Apps\\Qel Puzzle"));
}

}  // namespace
}  // namespace qel::installer
