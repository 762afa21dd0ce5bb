/*
 * Checks the launcher at two levels. FakeSystem and FakeWindow write to one log, so a single
 * string shows the order of create, show, wait and close in RunProgram, and a map-backed attribute
 * query plays the device's folders for IsOnStorageCard and StarterMain. StarterProgramTest then
 * copies the built launcher and a small game into a folder, runs them as real processes and reads
 * back the exit code and the arguments the game wrote down.
 */
#include "starter/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/utf.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Records what it was asked and plays a program that ends with `exit_code`.
class FakeSystem final : public ProcessSystem {
 public:
  bool Create(const ProcessStart& s) override {
    start = s;
    log += "create;";
    return startable;
  }
  int32_t WaitForExit() override {
    log += "wait;";
    return exit_code;
  }
  void Close() override { log += "close;"; }

  bool startable = true;
  int32_t exit_code = 0;
  ProcessStart start;
  std::string log;
};

class FakeWindow final : public ProgramWindow {
 public:
  // Writes into the log of a FakeSystem, which must outlive the window; sharing it is what shows
  // the two objects' calls in order.
  explicit FakeWindow(std::string* log) : log_(log) {}
  bool Exists() const override { return exists; }
  void Show(int32_t command) override { *log_ += "show " + std::to_string(command) + ";"; }
  bool exists = true;

 private:
  std::string* log_;
};

TEST(RunProgram, BuildsTheStartFromItsFlags) {
  struct Case {
    const char* what;
    std::optional<std::u16string> parameters;
    bool quote, keep_name, card;
    std::optional<std::u16string> application;
    std::u16string command_line;
    uint32_t flags;
  };
  const std::u16string path = u"/Storage Card/Games/Puzzle";
  // "quoted alone" sets keep_name as well and still expects the quoted path, because quoting wins;
  // "kept name" expects no application and the parameters as the whole command line.
  const Case cases[] = {
      {"plain", std::nullopt, false, false, false, path, u"", 0},
      {"parameters", u"-PagingOff", false, false, true, path, u"-PagingOff", kStorageCardFlag},
      {"quoted", u"-a b", true, false, false, std::nullopt, u"\"" + path + u"\" -a b", 0},
      {"quoted alone", std::nullopt, true, true, false, std::nullopt, u"\"" + path + u"\"", 0},
      {"kept name", u"-x", false, true, false, std::nullopt, u"-x", 0},
  };
  for (const Case& c : cases) {
    FakeSystem system;
    EXPECT_EQ(RunProgram(system, path, c.parameters, c.quote, c.keep_name, true, false, nullptr, c.card),
              0)
        << c.what;
    EXPECT_EQ(system.start.application, c.application) << c.what;
    EXPECT_EQ(system.start.command_line, c.command_line) << c.what;
    EXPECT_EQ(system.start.flags, c.flags) << c.what;
  }
}

TEST(RunProgram, StartFailureWaitingAndTheWindow) {
  FakeSystem failing;
  failing.startable = false;
  // A refused start leaves nothing to wait for or close, hence the lone create in the log.
  EXPECT_EQ(RunProgram(failing, u"/x", std::nullopt, false, false, true, false, nullptr, false), -1);
  EXPECT_EQ(failing.log, "create;");

  FakeSystem detached;
  detached.exit_code = 7;
  // The exit code of 7 must not show: without waiting the answer is 0, and Close follows at once.
  EXPECT_EQ(RunProgram(detached, u"/x", std::nullopt, false, false, false, false, nullptr, false), 0);
  EXPECT_EQ(detached.log, "create;close;");

  FakeSystem waited;
  waited.exit_code = 7;
  FakeWindow window(&waited.log);
  EXPECT_EQ(RunProgram(waited, u"/x", std::nullopt, false, false, true, true, &window, false), 7);
  EXPECT_EQ(waited.log, "create;show 6;wait;show 13;close;");

  FakeSystem no_flag;
  FakeWindow ignored(&no_flag.log);
  // A window is given but window_flag is false, so neither Show may come.
  RunProgram(no_flag, u"/x", std::nullopt, false, false, true, false, &ignored, false);
  EXPECT_EQ(no_flag.log, "create;wait;close;");

  FakeSystem gone;
  FakeWindow missing(&gone.log);
  missing.exists = false;
  // Here the flag is set but the window does not exist, before or after the wait.
  RunProgram(gone, u"/x", std::nullopt, false, false, true, true, &missing, false);
  EXPECT_EQ(gone.log, "create;wait;close;");
}

// The lambda holds its own copy of the map, so the query outlives the argument. A path has to
// match a key exactly, which also checks where IsOnStorageCard cuts it.
AttributeQuery Attributes(std::map<std::u16string, uint32_t> known) {
  return [known](std::u16string_view path) {
    const auto it = known.find(std::u16string(path));
    return it == known.end() ? os::kInvalidAttributes : it->second;
  };
}

constexpr uint32_t kCard = os::kAttrDirectory | os::kAttrTemporary;

TEST(IsOnStorageCard, LooksAtTheFirstFolder) {
  const AttributeQuery device = Attributes({{u"\\Storage Card", kCard},
                                            {u"/media", kCard},
                                            {u"\\Program Files", os::kAttrDirectory},
                                            {u"\\Odd", os::kAttrTemporary}});
  EXPECT_TRUE(IsOnStorageCard(u"\\Storage Card\\Games\\Puzzle", device));
  EXPECT_TRUE(IsOnStorageCard(u"/media/Games/Puzzle", device));
  EXPECT_FALSE(IsOnStorageCard(u"\\Program Files\\Qel\\Puzzle", device));
  EXPECT_FALSE(IsOnStorageCard(u"\\Odd\\Puzzle", device));      // a file, not a folder
  EXPECT_FALSE(IsOnStorageCard(u"\\Unknown\\Puzzle", device));  // the query fails
  EXPECT_FALSE(IsOnStorageCard(u"\\Puzzle", device));           // no second separator
  EXPECT_FALSE(IsOnStorageCard(u"Puzzle", device));
}

TEST(StarterMain, StartsTheGameBesideItAndReportsHowItEnded) {
  const AttributeQuery device =
      Attributes({{u"\\Storage Card", kCard}, {u"\\Program Files", os::kAttrDirectory}});

  FakeSystem card;
  EXPECT_EQ(StarterMain(u"\\Storage Card\\Games\\Starter", card, device), 0);
  EXPECT_EQ(card.start.application, u"\\Storage Card\\Games\\Puzzle");
  EXPECT_EQ(card.start.command_line, u"-PagingOff");
  EXPECT_EQ(card.start.flags, kStorageCardFlag);
  EXPECT_EQ(card.log, "create;wait;close;");

  FakeSystem memory;
  EXPECT_EQ(StarterMain(u"\\Program Files\\Qel Puzzle\\Starter", memory, device), 0);
  EXPECT_EQ(memory.start.application, u"\\Program Files\\Qel Puzzle\\Puzzle");
  EXPECT_EQ(memory.start.command_line, u"");
  EXPECT_EQ(memory.start.flags, 0u);

  FakeSystem failed;
  failed.exit_code = 1;
  EXPECT_EQ(StarterMain(u"/games/Starter", failed, device), kExitGameFailed);
  FakeSystem crashed;
  // -1 is also what RunProgram answers for a failed start; the launcher reports both with the same
  // 2.
  crashed.exit_code = -1;
  EXPECT_EQ(StarterMain(u"/games/Starter", crashed, device), kExitGameFailed);
  FakeSystem missing;
  missing.startable = false;
  EXPECT_EQ(StarterMain(u"/games/Starter", missing, device), kExitGameFailed);

  FakeSystem bare;
  StarterMain(u"Starter", bare, device);  // no folder at all: the name is kept whole
  EXPECT_EQ(bare.start.application, u"StarterPuzzle");
}

TEST(SplitCommandLine, BlanksPartAndQuotesGroup) {
  EXPECT_EQ(SplitCommandLine(u"-a \"b c\"  d"), (std::vector<std::u16string>{u"-a", u"b c", u"d"}));
  // An empty pair of quotes still counts as a word.
  EXPECT_EQ(SplitCommandLine(u"\"\" x"), (std::vector<std::u16string>{u"", u"x"}));
  EXPECT_TRUE(SplitCommandLine(u"   ").empty());
}

// The launcher itself with a stand-in game in its folder.
class StarterProgramTest : public ::testing::Test {
 protected:
  // Answers the launcher's exit code, not the game's. game_exit_code reaches the game through
  // exit_code.txt and is ignored when with_game is false.
  int32_t Run(const fs::path& folder, int game_exit_code, bool with_game = true) {
    fs::create_directories(folder);
    // The launcher looks for the game beside its own path, so a copy has to run from this folder;
    // overwriting lets one test run twice in the same folder.
    fs::copy_file(QEL_STARTER, folder / "Starter", fs::copy_options::overwrite_existing);
    if (with_game) {
      fs::copy_file(QEL_STARTER_TEST_GAME, folder / "Puzzle", fs::copy_options::overwrite_existing);
      // The temporary stream is destroyed at the end of the statement, so the number is written
      // out before the launcher starts.
      std::ofstream(folder / "exit_code.txt") << game_exit_code;
    }
    os::Process p = os::Process::Start(Utf8ToUtf16((folder / "Starter").string()), {});
    EXPECT_TRUE(p.IsOpen());
    // The limit makes a launcher that hangs fail this check.
    EXPECT_EQ(p.Wait(60000), os::WaitResult::kExited);
    int32_t code = -1;
    EXPECT_TRUE(p.ExitCode(&code));
    return code;
  }
  static std::string Args(const fs::path& folder) {
    return testing::ReadFile(folder / "args.txt");
  }
  static bool CardFolder(const fs::path& folder) {
    // Asks the same question of the same attributes as the launcher, so the expectation follows
    // the machine.
    return IsOnStorageCard(Utf8ToUtf16((folder / "Puzzle").string()),
                           [](std::u16string_view p) { return os::GetFileAttributes(p); });
  }
  testing::TempDir dir_;
};

TEST_F(StarterProgramTest, RunsTheGameAndPassesItsEnd) {
  const fs::path folder = dir_.path() / "Qel Puzzle";
  EXPECT_EQ(Run(folder, 0), 0);
  // Whether the temporary folder's top is a volume of its own depends on the machine.
  EXPECT_EQ(Args(folder), CardFolder(folder) ? "-PagingOff\n" : "");
  EXPECT_EQ(Run(folder, 1), kExitGameFailed);
  // No game in this folder, so the start itself fails.
  EXPECT_EQ(Run(dir_.path() / "empty", 0, false), kExitGameFailed);
}

TEST_F(StarterProgramTest, OnAVolumeOfItsOwnTheGameGetsPagingOff) {
  // /dev is a volume of its own on Linux, and /dev/shm is writable.
  if ((os::GetFileAttributes(u"/dev") & (os::kAttrDirectory | os::kAttrTemporary)) !=
          (os::kAttrDirectory | os::kAttrTemporary) ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable folder below a volume top";
  }
  // Lies outside dir_, borrowing only its name, so the test has to remove it itself.
  const fs::path folder = fs::path("/dev/shm") / dir_.path().filename();
  // The game's path has /dev as its first folder, so that is what IsOnStorageCard asks about, not
  // /dev/shm.
  EXPECT_EQ(Run(folder, 0), 0);
  EXPECT_EQ(Args(folder), "-PagingOff\n");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qel
