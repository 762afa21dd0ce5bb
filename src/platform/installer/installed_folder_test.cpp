// The installer and the game's setup library leave on each device exactly
// the program folder the build makes for that screen: the game's package of
// the build (every archive, every language file, the extra pack) installed on
// an English device of each screen size holds what build/program/WxH holds,
// byte for byte, with the language selector beside it and the one language
// file it keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"
#include "platform/os/named_mutex.h"
#include "platform/os/process.h"
#include "testing/child_process.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"

namespace qel::installer {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::directory_iterator(folder)) {
    files[e.path().filename().string()] = ReadFile(e.path());
  }
  return files;
}

bool IsLanguageVariant(const std::string& name) {
  return name.rfind("QelPuzzle.txt.", 0) == 0;
}

#if defined(QEL_PROGRAM_DIR) && defined(QEL_RESOURCE_DIR)

// The game's package: the build's nine archives and the game with its
// language files, extra pack and credits (taken from a program folder,
// which has them all), the selector and the setup library.
void MakeGamePackage(const fs::path& package, const fs::path& built) {
  for (const auto& e : fs::directory_iterator(QEL_RESOURCE_DIR)) {
    if (e.path().extension() == ".dat") fs::copy_file(e.path(), package / e.path().filename());
  }
  for (const auto& e : fs::directory_iterator(built)) {
    if (e.path().extension() != ".dat") fs::copy_file(e.path(), package / e.path().filename());
  }
  fs::copy_file(QEL_PARLANCE, package / "Parlance");
  fs::copy_file(QEL_RIGGER, package / "librigger.so");
  std::ofstream(package / "package.txt") << "name=Qel Puzzle\nsetup=librigger.so\n";
}

// Installs the package on the device the file describes (the selector takes
// its preselection) and waits until the selector has kept one language file
// and ended.
void InstallOnDevice(const fs::path& package, const fs::path& device_file, const fs::path& program) {
  testing::ScopedEnv device("QELPUZZLE_DEVICE", device_file.c_str());
  testing::ScopedEnv no_screen("QELPUZZLE_SCREEN", nullptr);
  testing::ScopedEnv answer(dialog::kAnswerVariable, "ok");
  os::Process install = os::Process::Start(
      Utf8ToUtf16(QEL_INSTALL),
      {u"install", Utf8ToUtf16(package.string()), Utf8ToUtf16(program.string())});
  ASSERT_TRUE(install.IsOpen());
  ASSERT_EQ(install.Wait(120000), os::WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(install.ExitCode(&code));
  ASSERT_EQ(code, 0);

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

class InstalledFolder : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledFolder, IsTheProgramFolderOfTheBuild) {
#if !defined(QEL_PROGRAM_DIR) || !defined(QEL_RESOURCE_DIR)
  GTEST_SKIP() << "the build's program folders are not known here";
#else
  const std::string screen = GetParam();
  const fs::path built = fs::path(QEL_PROGRAM_DIR) / screen;
  ASSERT_TRUE(fs::exists(built / "Puzzle"));

  testing::IsolatedUser user;
  testing::TempDir package, target;
  MakeGamePackage(package.path(), built);
  const fs::path program = target.path() / "Qel Puzzle";
  ASSERT_NO_FATAL_FAILURE(InstallOnDevice(
      package.path(), user.root().Write("device.txt", "screen=" + screen + "\nlanguage=en_US\n"),
      program));

  std::map<std::string, std::string> expected = Contents(built);
  for (auto it = expected.begin(); it != expected.end();) {
    it = IsLanguageVariant(it->first) ? expected.erase(it) : std::next(it);
  }
  expected["Parlance"] = ReadFile(QEL_PARLANCE);
  const std::map<std::string, std::string> installed = Contents(program);
  std::string names;
  for (const auto& [name, bytes] : installed) names += name + " ";
  ASSERT_EQ(installed.size(), expected.size()) << names;
  for (const auto& [name, bytes] : expected) {
    const auto found = installed.find(name);
    ASSERT_NE(found, installed.end()) << name << " is missing; there are " << names;
    EXPECT_TRUE(found->second == bytes) << name << " differs";
  }
#endif
}

// A VGA device at 192 pixels per inch: the setup library measures 240x320
// and counts it as 480x640, and the installed game fills all 480x640 pixels.
TEST(InstalledGame, RunsOnTheWholeScreenOfADenseDevice) {
#if !defined(QEL_PROGRAM_DIR) || !defined(QEL_RESOURCE_DIR)
  GTEST_SKIP() << "the build's program folders are not known here";
#else
  testing::IsolatedUser user;
  testing::TempDir package, target;
  MakeGamePackage(package.path(), fs::path(QEL_PROGRAM_DIR) / "480x640");
  const fs::path program = target.path() / "Qel Puzzle";
  const fs::path device = user.root().Write("vga.txt", "screen=480x640\nppi=192\nlanguage=en_US\n");
  ASSERT_NO_FATAL_FAILURE(InstallOnDevice(package.path(), device, program));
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

}  // namespace
}  // namespace qel::installer
