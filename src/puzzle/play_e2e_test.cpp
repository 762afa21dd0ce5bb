// The Puzzle program played through its screens from a program folder of the
// 240x320 build, on the headless kit, with its own user-data folder: a game
// left with the End key comes back as it was on the next start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/board_state.h"
#include "game/game_state.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"
#include "storage/field_codec.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

const fs::path kBuiltFolder = fs::path(QEL_PROGRAM_DIR) / "240x320";
constexpr uint32_t kGameScreenId = 5;

struct Outcome {
  int code = -1;
  std::string err;
};

// Runs the program in `folder` with the arguments; its exit code and stderr.
Outcome RunPuzzle(const fs::path& folder, std::vector<std::string> args) {
  Outcome run;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return run;
  const std::string program = (folder / "Puzzle").string();
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, size_t(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// What the game screen keeps of a picture from a pack: the board, the view
// and the clock.
struct SavedGame {
  uint32_t mode = 0;
  std::vector<uint8_t> boardBytes;  // the board's own record, as written
  std::vector<uint32_t> groups;     // per piece
  std::vector<Point> positions;     // per piece
  std::vector<uint32_t> loose;
  std::vector<uint32_t> fixed;
  Point scroll;
  uint32_t elapsed = 0;
};

::testing::AssertionResult ParseGame(const std::vector<uint8_t>& blob, SavedGame& game) {
  uint32_t at = 0;
  if (!ReadU32(blob, at, game.mode)) return ::testing::AssertionFailure() << "no mode word";
  if (game.mode != 0) return ::testing::AssertionFailure() << "mode " << game.mode << ", not a pack picture";
  const uint32_t board_start = at;
  uint32_t version = 0;
  uint32_t count = 0;
  uint32_t peek = at;
  if (!ReadU32(blob, peek, version) || !ReadU32(blob, peek, count)) {
    return ::testing::AssertionFailure() << "no board header";
  }
  BoardState board;
  if (!board.Read(blob, at, count)) return ::testing::AssertionFailure() << "board record unreadable";
  if (!board.MembershipsConsistent()) return ::testing::AssertionFailure() << "board memberships broken";
  game.boardBytes.assign(blob.begin() + board_start, blob.begin() + at);
  for (const BoardState::Record& r : board.pieces) {
    game.groups.push_back(r.group);
    game.positions.push_back(r.position);
  }
  game.loose = board.loose;
  game.fixed = board.fixed;
  if (!ReadPoint(blob, at, game.scroll) || !ReadU32(blob, at, game.elapsed)) {
    return ::testing::AssertionFailure() << "no view or clock after the board";
  }
  return ::testing::AssertionSuccess();
}

class PlayTest : public ::testing::Test {
 protected:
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
  fs::path DataFolder() const { return user_.root().path() / "data" / "QelPuzzle"; }
  bool ReadState(GameState& state) const {
    RefPtr<DirFileSystem> data = CreateFolderFileSystem(os::FromHostPath(DataFolder().string()));
    return ReadStateFile(state, *data, kStateFileName);
  }

  // Past the intro, New Game, the first pack, its first picture, past the
  // preview: the game screen, then the End key.
  void StartFirstPicture(SavedGame& game) {
    const Outcome run = Play(Script("start.txt",
                                    "wait 3500\n"
                                    "key Return\n"
                                    "wait 1500\n"
                                    "key Return\n"
                                    "wait 1500\n"
                                    "key Return\n"
                                    "wait 2000\n"
                                    "key Return\n"
                                    "wait 1500\n"
                                    "key End\n"));
    ASSERT_EQ(run.code, 0) << run.err;
    GameState state;
    ASSERT_TRUE(ReadState(state)) << "the End key writes state.dat";
    ASSERT_EQ(state.screenId, kGameScreenId) << "the game screen was showing";
    ASSERT_TRUE(ParseGame(state.screenBlob, game));
  }

  testing::IsolatedUser user_;
  fs::path folder_;
};

TEST_F(PlayTest, SavedGameComesBack) {
  SavedGame first;
  ASSERT_NO_FATAL_FAILURE(StartFirstPicture(first));
  ASSERT_FALSE(first.positions.empty());
  GameState before;
  ASSERT_TRUE(ReadState(before));

  const Outcome run = Play(Script("again.txt", "wait 3500\nkey End\n"));
  ASSERT_EQ(run.code, 0) << run.err;
  GameState after;
  ASSERT_TRUE(ReadState(after));
  EXPECT_EQ(after.screenId, kGameScreenId) << "the next start goes back to the game";
  EXPECT_EQ(after.packId, before.packId);
  EXPECT_EQ(after.pictureIndex, before.pictureIndex);
  SavedGame second;
  ASSERT_TRUE(ParseGame(after.screenBlob, second));
  EXPECT_EQ(second.positions, first.positions);
  EXPECT_EQ(second.groups, first.groups);
  EXPECT_EQ(second.loose, first.loose);
  EXPECT_EQ(second.fixed, first.fixed);
  EXPECT_EQ(second.boardBytes, first.boardBytes);
  EXPECT_EQ(second.scroll, first.scroll);
  EXPECT_GE(second.elapsed, first.elapsed) << "the clock goes on from where it stood";
}

}  // namespace
}  // namespace qel
