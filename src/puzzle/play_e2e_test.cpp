// The Puzzle program played through its screens from a program folder of the
// 240x320 build, on the headless kit, with its own user-data folder: a game
// left with the End key comes back as it was on the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/board.h"
#include "game/board_state.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "gfx/image_source.h"
#include "gfx/light_map.h"
#include "platform/os/files.h"
#include "storage/archive_set.h"
#include "storage/dir_file_system.h"
#include "storage/field_codec.h"
#include "storage/layout_table.h"
#include "storage/stream.h"
#include "testing/child_process.h"
#include "testing/play_scripts.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

const fs::path kBuiltFolder = fs::path(QEL_PROGRAM_DIR) / "240x320";
constexpr uint32_t kGameScreenId = 5;

using Outcome = testing::ChildRun;

// Runs the program in `folder` with the arguments; its exit code and stderr.
Outcome RunPuzzle(const fs::path& folder, const std::vector<std::string>& args) {
  return testing::RunChild((folder / "Puzzle").string(), args);
}

// What the game screen keeps of a picture from a pack: the board, the view
// and the clock.
struct SavedGame {
  uint32_t mode = 0;
  std::vector<uint8_t> boardBytes; // the board's own record, as written
  std::vector<uint32_t> groups;    // per piece
  std::vector<Point> positions;    // per piece
  std::vector<uint32_t> loose;
  std::vector<uint32_t> fixed;
  Point scroll;
  uint32_t elapsed = 0;
};

::testing::AssertionResult ParseGame(const std::vector<uint8_t> &blob,
                                     SavedGame &game) {
  uint32_t at = 0;
  if (!ReadU32(blob, at, game.mode))
    return ::testing::AssertionFailure() << "no mode word";
  if (game.mode != 0)
    return ::testing::AssertionFailure()
           << "mode " << game.mode << ", not a pack picture";
  const uint32_t board_start = at;
  uint32_t version = 0;
  uint32_t count = 0;
  uint32_t peek = at;
  if (!ReadU32(blob, peek, version) || !ReadU32(blob, peek, count)) {
    return ::testing::AssertionFailure() << "no board header";
  }
  BoardState board;
  if (!board.Read(blob, at, count))
    return ::testing::AssertionFailure() << "board record unreadable";
  if (!board.MembershipsConsistent())
    return ::testing::AssertionFailure() << "board memberships broken";
  game.boardBytes.assign(blob.begin() + board_start, blob.begin() + at);
  for (const BoardState::Record &r : board.pieces) {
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

constexpr uint32_t kOverviewScreenId = 6;
const Size kScreen{240, 320};

// The game's own board for the first picture of the built-in pack, cut and
// shaded as the program does, in the state a saved game left it: the drags
// of a script that finishes the picture are worked out on it.
struct Table {
  RefPtr<LightMap> light;
  std::unique_ptr<Board> board;
  int32_t border = 0;
  bool halfSize = false;
};

::testing::AssertionResult SetUpTable(const fs::path &folder,
                                      const SavedGame &game, Table &table) {
  RefPtr<DirFileSystem> native = CreateNativeFileSystem();
  RefPtr<FileSystem> resources = MountLayoutArchives(
      *native, os::FromHostPath((folder / "Puzzle").string()));
  if (!resources)
    return ::testing::AssertionFailure() << "no resource archives";
  RefPtr<Stream> repository;
  OpenForReading(*resources, repository, u"repository.txt");
  LayoutTable layout;
  std::u16string error;
  if (!repository || !layout.Load(repository.get(), kScreen, error)) {
    return ::testing::AssertionFailure() << "no layout table";
  }
  table.light = MakeRef<LightMap>();
  RefPtr<Stream> light;
  OpenForReading(*resources, light, u"light_map.tbl");
  if (!light || !table.light->Load(light))
    return ::testing::AssertionFailure() << "no light map";
  RefPtr<Pack> pack = LoadMainPack(resources);
  if (!pack || pack->pictures.empty())
    return ::testing::AssertionFailure() << "no built-in pack";
  const PictureRecord &record = pack->pictures[0];
  RefPtr<Bitmap> picture =
      record.width != 0 && record.height != 0
          ? LoadJpegLetterboxed(pack->archive.get(), record.picturePath,
                                Size{record.width, record.height}, 0x808080)
          : LoadImageFile(pack->archive.get(), record.picturePath, kLoadRgb565);
  RefPtr<Stream> masks;
  OpenForReading(*pack->archive, masks, record.maskPath);
  if (!picture || !masks)
    return ::testing::AssertionFailure() << "first picture unreadable";
  table.board = std::make_unique<Board>(table.light.get());
  Board &board = *table.board;
  board.snapDistance = layout.GetInt("gp_auto_merge");
  if (!board.Start(picture, masks))
    return ::testing::AssertionFailure() << "masks rejected";
  uint32_t at = 0;
  if (!board.LoadState(game.boardBytes, at))
    return ::testing::AssertionFailure() << "saved board rejected";
  table.halfSize = layout.GetInt("wide_screen") != 0 && board.zoom == 0 &&
                   (board.maskFlags & MaskFile::kFlagFullResolution) == 0;
  table.border = layout.GetInt("gp_border") >> (table.halfSize ? 1 : 0);
  return ::testing::AssertionSuccess();
}

// A script that drags every loose group onto its place, each from a point
// the group covers, keeping pen and group away from the edges that scroll
// the view and from the menu button; the model board makes the same joins
// the game does, so the next drag starts from where the group then lies.
::testing::AssertionResult PlanFinish(Table &table, Point scroll,
                                      std::string &script) {
  Board &board = *table.board;
  if (table.halfSize)
    return ::testing::AssertionFailure() << "half-size view not planned for";
  const Point centre{std::max(0, (kScreen.width - board.width) / 2),
                     std::max(0, (kScreen.height - board.height) / 2)};
  const int32_t scale = board.zoom ? 2 : 1;
  const int32_t edge = table.border + 2;
  const bool wide = board.width > kScreen.width;
  const bool tall = board.height > kScreen.height;
  // A pen on the board side of the scrolling edges, off the menu button.
  const auto safe = [&](Point s) {
    const Point b{s.x - centre.x, s.y - centre.y};
    if (s.x < 0 || s.y < 0 || s.x >= kScreen.width || s.y >= kScreen.height)
      return false;
    if (s.x < 64 && s.y >= kScreen.height - 64)
      return false;
    if (wide && (b.x < edge || b.x > kScreen.width - edge))
      return false;
    if (tall && (b.y < edge || b.y > kScreen.height - edge))
      return false;
    return true;
  };
  // The views the arrow keys reach when held: the board's ends.
  std::vector<Point> views{scroll};
  for (int32_t vx : {0, wide ? kScreen.width - board.width : 0}) {
    for (int32_t vy : {0, tall ? kScreen.height - board.height : 0})
      views.push_back(Point{vx, vy});
  }
  std::ostringstream out;
  out << "wait 3500\n";
  for (int guard = 0; !board.looseGroups.empty(); ++guard) {
    if (guard > 2000)
      return ::testing::AssertionFailure() << "the planned drags do not finish";
    // The topmost group not yet on its place that can be taken somewhere
    // no other group lies over.
    bool found = false;
    Point grab;
    Point view;
    Point target;
    Point home;
    Piece *taken = nullptr;
    for (auto it = board.looseGroups.rbegin();
         it != board.looseGroups.rend() && !found; ++it) {
      Piece &leader = **it;
      const int32_t index = static_cast<int32_t>(board.IndexOf(&leader));
      home = Point{leader.home.left * scale, leader.home.top * scale};
      if (leader.x == home.x && leader.y == home.y)
        continue;
      taken = &leader;
      const Size size = board.GroupSize(leader);
      const Point mid{leader.x + size.width / 2, leader.y + size.height / 2};
      // Straight home when one view shows both ends of the drag, else half way
      // there, which some view always shows.
      for (int attempt = 0; attempt < 8 && !found; ++attempt) {
        const int32_t part = 1 << attempt;
        target = Point{leader.x + (home.x - leader.x) / part,
                       leader.y + (home.y - leader.y) / part};
        const Point delta{target.x - leader.x, target.y - leader.y};
        for (const Point &v : views) {
          const Point origin{v.x + centre.x, v.y + centre.y};
          int64_t best = 0;
          for (int32_t y = leader.y; y < leader.y + size.height; ++y) {
            for (int32_t x = leader.x; x < leader.x + size.width; ++x) {
              const Point from{x + origin.x, y + origin.y};
              if (!safe(from) ||
                  !safe(Point{from.x + delta.x, from.y + delta.y}))
                continue;
              Point offset;
              if (board.HitTest(Point{x, y}, &offset) != index)
                continue;
              const int64_t d = int64_t{x - mid.x} * (x - mid.x) +
                                int64_t{y - mid.y} * (y - mid.y);
              if (!found || d < best) {
                found = true;
                best = d;
                grab = Point{x, y};
                view = v;
              }
            }
          }
          if (found)
            break;
        }
      }
    }
    if (!found)
      return ::testing::AssertionFailure()
             << "no group left that a drag can take";
    Piece &leader = *taken;
    const int32_t index = static_cast<int32_t>(board.IndexOf(&leader));
    if (view.x != scroll.x) {
      const char *key = view.x == 0 ? "Left" : "Right";
      out << "keydown " << key << "\nwait 1500\nkeyup " << key
          << "\nwait 200\n";
    }
    if (view.y != scroll.y) {
      const char *key = view.y == 0 ? "Up" : "Down";
      out << "keydown " << key << "\nwait 1500\nkeyup " << key
          << "\nwait 200\n";
    }
    scroll = view;
    const Point origin{scroll.x + centre.x, scroll.y + centre.y};
    const Point from{grab.x + origin.x, grab.y + origin.y};
    const Point delta{target.x - leader.x, target.y - leader.y};
    const int32_t steps =
        std::max(4, (std::abs(delta.x) + std::abs(delta.y)) / 6);
    // The pause keeps the next pen down from counting as a double tap.
    out << "drag " << from.x << ' ' << from.y << ' ' << from.x + delta.x << ' '
        << from.y + delta.y << ' ' << steps << ' ' << steps * 20
        << "\nwait 400\n";
    board.BringToFront(index);
    board.MoveGroup(index, target.x, target.y);
    int32_t group = index;
    while (board.JoinDropped(group)) {
    }
  }
  out << "wait 3000\nkey End\n";
  script = out.str();
  return ::testing::AssertionSuccess();
}

class PlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBuiltFolder / "Puzzle"))
        << "the build puts Puzzle into " << kBuiltFolder;
    folder_ = user_.root().path() / "program";
    fs::copy(kBuiltFolder, folder_, fs::copy_options::recursive);
  }

  fs::path Script(const std::string &name, const std::string &text) {
    return user_.root().Write(name, text);
  }
  Outcome Play(const fs::path &script) {
    return RunPuzzle(folder_, {"--headless", "--script=" + script.string(),
                               "--screen=240x320"});
  }
  fs::path DataFolder() const {
    return user_.root().path() / "data" / "QelPuzzle";
  }
  bool ReadState(GameState &state) const {
    RefPtr<DirFileSystem> data =
        CreateFolderFileSystem(os::FromHostPath(DataFolder().string()));
    return ReadStateFile(state, *data, kStateFileName);
  }

  // Past the intro, New Game, the first pack, its first picture, past the
  // preview: the game screen, then the End key.
  void StartFirstPicture(SavedGame &game) {
    const Outcome run = Play(Script("start.txt", testing::ToFirstPictureScript(0)));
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
  EXPECT_EQ(after.screenId, kGameScreenId)
      << "the next start goes back to the game";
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
  EXPECT_GE(second.elapsed, first.elapsed)
      << "the clock goes on from where it stood";
}

// Every piece dragged onto its place: the picture is done, its time goes
// into the pack's best times and the overview of the picture is showing.
TEST_F(PlayTest, PlaysAPictureToTheEnd) {
  SavedGame game;
  ASSERT_NO_FATAL_FAILURE(StartFirstPicture(game));
  Table table;
  ASSERT_TRUE(SetUpTable(folder_, game, table));
  ASSERT_GT(table.board->pieces.size(), 1u);
  ASSERT_EQ(table.board->looseGroups.size(), table.board->pieces.size())
      << "a fresh scatter";
  std::string script;
  ASSERT_TRUE(PlanFinish(table, game.scroll, script));

  const Outcome run = Play(Script("finish.txt", script));
  ASSERT_EQ(run.code, 0) << run.err;
  GameState state;
  ASSERT_TRUE(ReadState(state));
  EXPECT_EQ(state.screenId, kOverviewScreenId)
      << "the picture's overview follows the last join";
  ASSERT_TRUE(fs::exists(DataFolder() / "progress.dat"));
  RefPtr<DirFileSystem> data =
      CreateFolderFileSystem(os::FromHostPath(DataFolder().string()));
  GameState progress;
  ASSERT_TRUE(ReadProgressFile(progress, *data, kProgressFileName));
  ASSERT_EQ(progress.progress.size(), 1u);
  const ProgressRecord &record = progress.progress[0];
  ASSERT_FALSE(record.times.empty());
  EXPECT_NE(record.times[0], kNoTime) << "picture 0 has a time";
  EXPECT_GT(record.times[0], 0u);
}

// The same on a device that refuses the time: a folder stands where the
// progress file's temporary copy goes. The player sees the warning instead of
// the overview, the end tries again, and the program ends with the reason
// and a failure code.
TEST_F(PlayTest, ATimeThatCannotBeSavedIsToldAndFailsTheExit) {
  SavedGame game;
  ASSERT_NO_FATAL_FAILURE(StartFirstPicture(game));
  Table table;
  ASSERT_TRUE(SetUpTable(folder_, game, table));
  std::string script;
  ASSERT_TRUE(PlanFinish(table, game.scroll, script));
  fs::create_directory(DataFolder() / "progress.dat.new");

  const Outcome run = Play(Script("finish.txt", script));
  EXPECT_EQ(run.code, 1) << run.err;
  const std::string refused = (DataFolder() / "progress.dat").string() + ": cannot be written (Is a directory)";
  const size_t first = run.err.find(refused);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_NE(run.err.find(refused, first + 1), std::string::npos) << "tried again at the end: " << run.err;
  EXPECT_NE(run.err.find("Application error: The game can not be saved"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(DataFolder() / "progress.dat"));
  GameState state;
  ASSERT_TRUE(ReadState(state)) << "state.dat itself could be written";
  EXPECT_EQ(state.screenId, 1u) << "the warning, saved as the main menu, was showing";
}

} // namespace
} // namespace qel
