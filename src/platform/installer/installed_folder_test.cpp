// The game's package as the build makes it (build/package) is what the
// device's installer receives: the game, its launcher, the language selector,
// the setup library, every archive, every language file and the extra pack.
// Installed on an English device of each screen size it leaves exactly the
// program folder the build makes for that screen, byte for byte, with the one
// language file the selector keeps; and the launcher in that folder starts
// the installed game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"
#include "platform/installer/package.h"
#include "platform/os/named_mutex.h"
#include "platform/os/process.h"
#include "platform/os/window_link.h"
#include "testing/child_process.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"

namespace qel::installer {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

#if defined(QEL_PROGRAM_DIR) && defined(QEL_RESOURCE_DIR) && defined(QEL_PACKAGE_DIR)
#define QEL_HAVE_PACKAGE 1

const fs::path kPrograms = QEL_PROGRAM_DIR;
const fs::path kResources = QEL_RESOURCE_DIR;
const fs::path kPackage = QEL_PACKAGE_DIR;

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::directory_iterator(folder)) {
    files[e.path().filename().string()] = ReadFile(e.path());
  }
  return files;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += name + " ";
  return names;
}

// Both hold the same files with the same bytes.
void ExpectSameFiles(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected) {
  ASSERT_EQ(actual.size(), expected.size()) << "there are " << Names(actual);
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    ASSERT_NE(found, actual.end()) << name << " is missing; there are " << Names(actual);
    EXPECT_TRUE(found->second == bytes) << name << " differs";
  }
}

bool IsLanguageVariant(const std::string& name) {
  return name.rfind("QelPuzzle.txt.", 0) == 0;
}

// Installs the build's package as the device's installer does, on the device
// the file describes, the player answering the language selector with
// `answer`; waits until the selector has kept one language file.
void InstallBuiltPackage(const fs::path& device_file, const char* answer, const fs::path& program) {
  testing::ScopedEnv device("QELPUZZLE_DEVICE", device_file.c_str());
  testing::ScopedEnv no_screen("QELPUZZLE_SCREEN", nullptr);
  testing::ScopedEnv chosen(dialog::kAnswerVariable, answer);
  os::Process install = os::Process::Start(
      Utf8ToUtf16(QEL_INSTALL),
      {u"install", Utf8ToUtf16(kPackage.string()), Utf8ToUtf16(program.string())});
  ASSERT_TRUE(install.IsOpen());
  ASSERT_EQ(install.Wait(120000), os::WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(install.ExitCode(&code));
  ASSERT_EQ(code, 0);

  // The selector runs on after the installer.
  bool done = false;
  for (int i = 0; i < 3000 && !done; ++i) {
    bool variants = false;
    for (const auto& e : fs::directory_iterator(program)) {
      variants = variants || IsLanguageVariant(e.path().filename().string());
    }
    uint32_t error = 0;
    done = !variants && os::NamedMutex::Create(u"Parlance", &error).IsOwner();
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(done) << "the language selector did not finish";
}

#endif

TEST(GamePackage, HoldsTheGameWithEveryArchiveAndLanguage) {
#ifndef QEL_HAVE_PACKAGE
  GTEST_SKIP() << "the build's package is not known here";
#else
  PackageManifest manifest;
  std::string error;
  ASSERT_TRUE(LoadManifest(Utf8ToUtf16(kPackage.string()), &manifest, &error)) << error;
  EXPECT_EQ(manifest.name, u"Qel Puzzle");
  EXPECT_EQ(manifest.setup_library, u"librigger.so");
  EXPECT_TRUE(manifest.values.empty());

  // Every archive the build writes, and everything of a program folder but
  // its archives: the programs, the language files, the extra pack.
  std::map<std::string, std::string> expected;
  for (const auto& [name, bytes] : Contents(kResources)) {
    if (fs::path(name).extension() == ".dat") expected[name] = bytes;
  }
  ASSERT_EQ(expected.size(), 9u);
  for (const auto& [name, bytes] : Contents(kPrograms / "240x320")) {
    if (fs::path(name).extension() != ".dat") expected[name] = bytes;
  }
  for (const char* name : {"Puzzle", "Starter", "Parlance", "QelPuzzle.txt", "QelPuzzle.txt.de",
                           "Patterns.pak"}) {
    EXPECT_EQ(expected.count(name), 1u) << name << " is not in the program folder";
  }
  expected["librigger.so"] = ReadFile(QEL_RIGGER);
  std::map<std::string, std::string> package = Contents(kPackage);
  ASSERT_EQ(package.count("package.txt"), 1u);
  package.erase("package.txt");
  ExpectSameFiles(package, expected);
#endif
}

class InstalledFolder : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledFolder, IsTheProgramFolderOfTheBuild) {
#ifndef QEL_HAVE_PACKAGE
  GTEST_SKIP() << "the build's package is not known here";
#else
  const std::string screen = GetParam();
  const fs::path built = kPrograms / screen;
  ASSERT_TRUE(fs::exists(built / "Starter"));

  testing::IsolatedUser user;
  testing::TempDir target;
  const fs::path program = target.path() / "Qel Puzzle";
  ASSERT_NO_FATAL_FAILURE(InstallBuiltPackage(
      user.root().Write("device.txt", "screen=" + screen + "\nlanguage=en_US\n"), "ok", program));

  std::map<std::string, std::string> expected = Contents(built);
  for (auto it = expected.begin(); it != expected.end();) {
    it = IsLanguageVariant(it->first) ? expected.erase(it) : std::next(it);
  }
  ExpectSameFiles(Contents(program), expected);
#endif
}

// A VGA device at 192 pixels per inch: the setup library measures 240x320
// and counts it as 480x640, and the installed game fills all 480x640 pixels.
TEST(InstalledGame, RunsOnTheWholeScreenOfADenseDevice) {
#ifndef QEL_HAVE_PACKAGE
  GTEST_SKIP() << "the build's package is not known here";
#else
  testing::IsolatedUser user;
  testing::TempDir target;
  const fs::path program = target.path() / "Qel Puzzle";
  const fs::path device = user.root().Write("vga.txt", "screen=480x640\nppi=192\nlanguage=en_US\n");
  ASSERT_NO_FATAL_FAILURE(InstallBuiltPackage(device, "ok", program));
  EXPECT_TRUE(fs::exists(program / "Game_480x640.dat"));
  EXPECT_FALSE(fs::exists(program / "Game_240x320.dat"));

  testing::ScopedEnv on_device("QELPUZZLE_DEVICE", device.c_str());
  testing::ScopedEnv no_screen("QELPUZZLE_SCREEN", nullptr);
  const fs::path frames = user.root().path() / "frames";
  const testing::ChildRun run = testing::RunChild(
      (program / "Puzzle").string(),
      {"--headless", "--script=" + user.root().Write("run.txt", "wait 500\n").string(),
       "--frames=" + frames.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const kit::RgbImage first = testing::ReadScreenshot((frames / "frame-000001.png").string());
  EXPECT_EQ(first.width, 480);
  EXPECT_EQ(first.height, 640);
#endif
}

INSTANTIATE_TEST_SUITE_P(Screens, InstalledFolder,
                         ::testing::Values("240x240", "240x320", "240x400", "320x320", "480x640",
                                           "480x800"));

TEST(InstalledGame, StarterStartsItInTheChosenLanguage) {
#ifndef QEL_HAVE_PACKAGE
  GTEST_SKIP() << "the build's package is not known here";
#else
  testing::IsolatedUser user;
  testing::TempDir target;
  const fs::path program = target.path() / "Qel Puzzle";
  ASSERT_NO_FATAL_FAILURE(InstallBuiltPackage(
      user.root().Write("device.txt", "screen=480x640\nlanguage=en_US\n"), "ok:German", program));
  EXPECT_TRUE(ReadFile(program / "QelPuzzle.txt") == ReadFile(kPackage / "QelPuzzle.txt.de"));

  // The launcher takes no arguments: the game opens its window (on SDL's
  // dummy driver here), and is closed as the player closes it.
  testing::ScopedEnv device("QELPUZZLE_DEVICE",
                            user.root().Write("device.txt", "screen=480x640\n").c_str());
  testing::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  os::Process starter = os::Process::Start(Utf8ToUtf16((program / "Starter").string()), {});
  ASSERT_TRUE(starter.IsOpen());
  std::unique_ptr<os::RemoteWindow> game;
  for (int i = 0; i < 3000 && !game; ++i) {
    game = os::RemoteWindow::Find(u"Qel Puzzle_class");
    if (!game) {
      ASSERT_EQ(starter.Wait(10), os::WaitResult::kTimeout) << "the launcher ended early";
    }
  }
  ASSERT_TRUE(game) << "the game's window did not open";
  // The window is the installed game's.
  os::Process puzzle = game->OpenProcess();
  ASSERT_TRUE(puzzle.IsOpen());
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(puzzle.Id()) + "/exe", ec),
            fs::canonical(program / "Puzzle"));
  ASSERT_TRUE(game->PostMessage(os::kWmClose, 0, 0));
  ASSERT_EQ(starter.Wait(60000), os::WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(starter.ExitCode(&code));
  EXPECT_EQ(code, 0);
#endif
}

}  // namespace
}  // namespace qel::installer
