// The Puzzle program as the player starts it: from a program folder of the
// 240x320 build, on the headless kit, with its own user-data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/kit/headless/png_io.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"
#include "testing/child_process.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Each test runs the built Puzzle as a child process and judges it from outside, by its exit code,
// its stderr, the screenshots its script takes and the files it leaves. The fixture copies the
// built folder next to a private data folder, so a test may delete resources or plant broken files
// without touching the build. Scripts drive the run, and several runs within one test share the
// same copy and saved data, which is how state carried from one start to the next is tested.
const fs::path kBuiltFolder = fs::path(QEL_PROGRAM_DIR) / "240x320";

using Outcome = testing::ChildRun;

// Runs the program in `folder` with the arguments; its exit code and stderr.
Outcome RunPuzzle(const fs::path& folder, const std::vector<std::string>& args) {
  return testing::RunChild((folder / "Puzzle").string(), args);
}

kit::RgbImage Screenshot(const fs::path& path) { return testing::ReadScreenshot(path.string()); }

using testing::Differing;

// The share of pixels that are not black.
double Lit(const kit::RgbImage& a) {
  // Adds 1 for each non-zero pixel. At 240x320 there are 76800 pixels, so a share above 0.5 needs
  // more than 38400 of them lit.
  size_t n = 0;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) n += a.At(x, y) != 0;
  }
  return a.width ? double(n) / (double(a.width) * a.height) : 0.0;
}

class PuzzleProgramTest : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body, so no test runs against a missing
  // program.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBuiltFolder / "Puzzle")) << "the build puts Puzzle into " << kBuiltFolder;
    folder_ = user_.root().path() / "program";
    fs::copy(kBuiltFolder, folder_, fs::copy_options::recursive);
  }

  fs::path Script(const std::string& name, const std::string& text) {
    return user_.root().Write(name, text);
  }
  Outcome Play(const fs::path& script) {
    return RunPuzzle(folder_, {"--headless", "--script=" + script.string(), "--screen=240x320"});
  }
  fs::path StateFile() const { return user_.root().path() / "data" / "QelPuzzle" / "state.dat"; }
  // Reads through the game's own loader, so a true result means the file is valid to the game and
  // not merely present.
  bool ReadState(GameState& state) const {
    RefPtr<DirFileSystem> data = CreateFolderFileSystem(os::FromHostPath(StateFile().parent_path().string()));
    return ReadStateFile(state, *data, kStateFileName);
  }
  // The script and the test both take the path from here, so a later run with the same name
  // overwrites the earlier picture.
  std::string Shot(const std::string& name) const { return (user_.root().path() / name).string(); }

  // gtest builds a new fixture for each test, so saved data never passes from one test to another.
  testing::IsolatedUser user_;
  fs::path folder_;
};

TEST_F(PuzzleProgramTest, IntroThenMainMenuThenEndSaves) {
  // The waits add up: the second picture is taken 4000 after the start, and End is pressed only
  // once the menu is up.
  const fs::path script = Script("run.txt",
                                 "wait 1000\n"
                                 "screenshot " + Shot("intro.png") + "\n"
                                 "wait 3000\n"
                                 "screenshot " + Shot("menu.png") + "\n"
                                 "keydown End\n");
  const Outcome run = Play(script);
  ASSERT_EQ(run.code, 0) << run.err;

  // Both pictures are loaded before the second run, which writes to the same two paths.
  const kit::RgbImage intro = Screenshot(Shot("intro.png"));
  const kit::RgbImage menu = Screenshot(Shot("menu.png"));
  EXPECT_EQ(intro.width, 240);
  EXPECT_EQ(intro.height, 320);
  EXPECT_GT(Lit(intro), 0.5) << "the intro picture at full brightness";
  EXPECT_GT(Lit(menu), 0.5) << "the main menu, faded in";
  EXPECT_GT(Differing(intro, menu), 0.5);

  GameState state;
  ASSERT_TRUE(ReadState(state)) << "the End key writes state.dat";
  EXPECT_EQ(state.screenId, 1u);
  EXPECT_EQ(state.introCounter, 1u);

  // The next start shows the next intro picture and counts on; one ended
  // during its intro leaves state.dat as it was.
  ASSERT_EQ(Play(script).code, 0);
  ASSERT_TRUE(ReadState(state));
  EXPECT_EQ(state.introCounter, 2u);
  const kit::RgbImage second = Screenshot(Shot("intro.png"));
  // ReadState has just succeeded, so the file exists and the comparison cannot pass on two empty
  // strings.
  std::ifstream before_in(StateFile(), std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(before_in), {}};
  ASSERT_EQ(Play(Script("short.txt", "wait 500\nkeydown End\n")).code, 0);
  std::ifstream after_in(StateFile(), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after_in), {}), before);
  EXPECT_GT(Lit(second), 0.5);
}

TEST_F(PuzzleProgramTest, AStartWithoutResourcesShowsWhy) {
  // Only files directly in the folder are visited. The executable stays, so it can still start and
  // report the failure.
  for (const fs::path& entry : fs::directory_iterator(folder_)) {
    if (entry.extension() == ".dat") fs::remove(entry);
  }
  const Outcome run = Play(Script("run.txt", "wait 100\n"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("Application error: Can not load game state"), std::string::npos) << run.err;
  // A failed start must not leave a state file behind.
  EXPECT_FALSE(fs::exists(StateFile()));
}

TEST_F(PuzzleProgramTest, AnUnwritableDataFolderEndsWithTheReasonAndAFailureCode) {
  // A plain file where the data folder should be: every write in it is
  // refused (root is refused too).
  const fs::path data = StateFile().parent_path();
  user_.root().Write("data/QelPuzzle", "not a folder");
  // The wait has to outlast the intro, because End during the intro writes no state and the
  // refused save would never be tried.
  const Outcome run = Play(Script("run.txt", "wait 4000\nkeydown End\n"));
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find((data / "state.dat").string() + ": cannot be written (Not a directory)"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Application error: The game can not be saved"), std::string::npos) << run.err;
  // The obstructing file must survive: the program may not replace it to make room for its folder.
  EXPECT_EQ(testing::ReadFile(data), "not a folder");
}

TEST_F(PuzzleProgramTest, ADamagedProgressFileIsKeptBesideTheNewOne) {
  const fs::path progress = StateFile().parent_path() / "progress.dat";
  // Another version word: unreadable to this game, but the player's.
  const std::string damaged("\x02\x00\x01\x00\x01\x00\x00\x00", 8);
  // The text contains zero bytes, hence the explicit length of 8; without it the string would end
  // at the first zero and hold one byte.
  user_.root().Write("data/QelPuzzle/progress.dat", damaged);
  const Outcome run = Play(Script("run.txt", "wait 4000\nkeydown End\n"));
  // Unreadable progress is no reason to fail: the run still ends normally, with the old bytes kept
  // unchanged under the new name.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(testing::ReadFile(progress.string() + ".damaged"), damaged);
  EXPECT_NE(run.err.find(progress.string() + " cannot be read; it is kept as " + progress.string() +
                         ".damaged"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace qel
