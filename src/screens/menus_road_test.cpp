// The menus in the Puzzle program itself, on the headless kit, from a copy
// of the 240x320 program folder with a user-data folder of its own: the road
// to a game (past the intro, New Game, the carousel turned and back, the
// pack zoomed into its grid, then the End key and a second start that comes
// back to the grid); the options and the help from the main menu; and a
// picture of the player's own through the chooser and the difficulty choice
// into a game. Screenshots of every step are PNG files in the test's folder
// (and in QEL_SCREENSHOT_DIR when it is set).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "game/game_state.h"
#include "platform/kit/headless/png_io.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/shell/file_chooser.h"
#include "storage/dir_file_system.h"
#include "storage/field_codec.h"
#include "testing/image_fixtures.h"
#include "testing/screenshots.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using testing::Differing;

class MenusRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QEL_PROGRAM_DIR
    GTEST_SKIP() << "the build's program folders are not known here";
#else
    const fs::path built = fs::path(QEL_PROGRAM_DIR) / "240x320";
    ASSERT_TRUE(fs::exists(built / "Puzzle")) << "the build puts Puzzle into " << built;
    folder = user.root().path() / "program";
    fs::copy(built, folder, fs::copy_options::recursive);
    if (const char* dir = std::getenv("QEL_SCREENSHOT_DIR")) keep = dir;
#endif
  }

  // Runs the program on the script; its exit code.
  int32_t Play(const std::string& script) {
    const fs::path file = user.root().Write("script.txt", script);
    os::Process process = os::Process::Start(
        Utf8ToUtf16((folder / "Puzzle").string()),
        {u"--headless", Utf8ToUtf16("--script=" + file.string()), u"--screen=240x320"});
    if (!process.IsOpen()) return -1;
    if (process.Wait(120000) != os::WaitResult::kExited) {
      process.Terminate(99);
      return -1;
    }
    int32_t code = -1;
    process.ExitCode(&code);
    return code;
  }

  std::string Shot(const std::string& name) const {
    return (user.root().path() / (name + ".png")).string();
  }

  kit::RgbImage Read(const std::string& name) {
    kit::RgbImage image = testing::ReadScreenshot(Shot(name));
    if (!keep.empty()) {
      std::error_code ignored;
      fs::copy_file(Shot(name), fs::path(keep) / ("road-" + name + ".png"),
                    fs::copy_options::overwrite_existing, ignored);
    }
    return image;
  }

  // The mean of the three channels over the frame, 0..255.
  static double Brightness(const kit::RgbImage& a) {
    double sum = 0;
    for (uint8_t c : a.rgb) sum += c;
    return a.rgb.empty() ? 0 : sum / double(a.rgb.size());
  }

  // What the last run left in "state.dat"; fails the test when it cannot be read.
  void ReadSaved(GameState& state) {
    RefPtr<DirFileSystem> data = CreateFolderFileSystem(
        os::FromHostPath((user.root().path() / "data" / "QelPuzzle").string()));
    EXPECT_TRUE(data && ReadStateFile(state, *data, kStateFileName));
  }

  testing::IsolatedUser user;
  fs::path folder;
  std::string keep;
};

TEST_F(MenusRoadTest, FromTheIntroToThePictureGridAndBackAfterARestart) {
  const std::string script =
      "wait 3000\n"
      "screenshot " + Shot("1-main-menu") + "\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("2-carousel") + "\n"
      "key Right\n"
      "wait 250\n"
      "screenshot " + Shot("3-carousel-turning") + "\n"
      "wait 750\n"
      "screenshot " + Shot("4-carousel-next") + "\n"
      "key Left\n"
      "wait 1000\n"
      "screenshot " + Shot("5-carousel-back") + "\n"
      "key Return\n"
      "wait 400\n"
      "screenshot " + Shot("6-pack-zoom") + "\n"
      "wait 1500\n"
      "screenshot " + Shot("7-picture-grid") + "\n"
      "keydown End\n";
  ASSERT_EQ(Play(script), 0);

  const kit::RgbImage menu = Read("1-main-menu");
  const kit::RgbImage carousel = Read("2-carousel");
  const kit::RgbImage turning = Read("3-carousel-turning");
  const kit::RgbImage next = Read("4-carousel-next");
  const kit::RgbImage back = Read("5-carousel-back");
  const kit::RgbImage zoom = Read("6-pack-zoom");
  const kit::RgbImage grid = Read("7-picture-grid");
  EXPECT_EQ(menu.width, 240);
  EXPECT_GT(Differing(menu, carousel), 0.5) << "New Game opens the carousel";
  EXPECT_GT(Differing(carousel, turning), 0.05) << "the ring turns";
  EXPECT_GT(Differing(turning, next), 0.05);
  EXPECT_GT(Differing(carousel, next), 0.05) << "another item in the centre";
  EXPECT_LT(Differing(carousel, back), 0.01) << "and back to the first one";
  EXPECT_LT(Brightness(zoom), Brightness(carousel)) << "the carousel darkens behind the zoom";
  EXPECT_GT(Differing(carousel, grid), 0.5) << "the picture grid";
  EXPECT_GT(Brightness(grid), 10.0);

  // The End key saved the grid: its id and its own record, the pack first.
  GameState state;
  ReadSaved(state);
  EXPECT_EQ(state.screenId, 3u);
  std::u16string pack;
  uint32_t cursor = 0;
  ASSERT_TRUE(ReadString(state.screenBlob, cursor, pack));
  EXPECT_FALSE(pack.empty());
  EXPECT_EQ(state.selectedItem, pack);

  // A second start comes back to the grid on the same picture; from there the
  // first picture opens its preview, and any key starts the game.
  ASSERT_EQ(Play("wait 3500\nscreenshot " + Shot("8-restored") + "\n"
                 "key Return\n"
                 "wait 2000\n"
                 "screenshot " + Shot("9-preview") + "\n"
                 "key Return\n"
                 "wait 1500\n"
                 "screenshot " + Shot("10-game") + "\n"
                 "keydown End\n"),
            0);
  EXPECT_LT(Differing(grid, Read("8-restored")), 0.02);
  const kit::RgbImage preview = Read("9-preview");
  const kit::RgbImage game = Read("10-game");
  EXPECT_GT(Differing(grid, preview), 0.5) << "the picture's preview";
  EXPECT_GT(Differing(preview, game), 0.2) << "the board with its scattered pieces";
  GameState playing;
  ReadSaved(playing);
  EXPECT_EQ(playing.screenId, 5u) << "the End key saved the game in progress";
}

TEST_F(MenusRoadTest, OptionsChangedWithTheKeysAndTheHelpTurnedToItsNextTopic) {
  // Options is the second item; its first row, Blinking, has the focus, and
  // Return toggles it on key up. The left soft key is OK.
  const std::string script =
      "wait 3000\n"
      "screenshot " + Shot("o1-main-menu") + "\n"
      "key Down\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("o2-options") + "\n"
      "key Return\n"
      "wait 300\n"
      "screenshot " + Shot("o3-blinking-off") + "\n"
      "key F1\n"
      "wait 1500\n"
      "screenshot " + Shot("o4-main-menu-again") + "\n"
      "key Down\n"
      "key Down\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("o5-help") + "\n"
      "key Right\n"
      "wait 1500\n"
      "screenshot " + Shot("o6-help-next-topic") + "\n"
      "keydown End\n";
  ASSERT_EQ(Play(script), 0);

  const kit::RgbImage menu = Read("o1-main-menu");
  const kit::RgbImage options = Read("o2-options");
  const kit::RgbImage toggled = Read("o3-blinking-off");
  const kit::RgbImage again = Read("o4-main-menu-again");
  const kit::RgbImage help = Read("o5-help");
  const kit::RgbImage next = Read("o6-help-next-topic");
  EXPECT_GT(Differing(menu, options), 0.3) << "the options screen";
  EXPECT_GT(Differing(options, toggled), 0.0) << "the Blinking box changed";
  EXPECT_LT(Differing(options, toggled), 0.1) << "and nothing else";
  EXPECT_GT(Differing(toggled, again), 0.3) << "OK went back to the main menu";
  EXPECT_GT(Differing(again, help), 0.3) << "the help screen";
  EXPECT_GT(Differing(help, next), 0.05) << "another topic";

  // OK wrote the working copies: Blinking off, Vibration untouched; the End
  // key saved the help screen.
  GameState state;
  ReadSaved(state);
  EXPECT_EQ(state.blinking, 0u);
  EXPECT_EQ(state.vibration, 1u);
  EXPECT_EQ(state.screenId, 9u);
}

TEST_F(MenusRoadTest, APictureOfThePlayersOwnChosenCutAndPlayed) {
  // A 640x480 picture of the player's; the chooser is answered by the
  // environment, as a scripted run does.
  const std::vector<uint8_t> jpeg = testing::EncodeJpeg(
      640, 480, [](int32_t x, int32_t y) {
        return testing::Rgb{uint8_t(x * 255 / 639), uint8_t(y * 255 / 479), uint8_t(96)};
      });
  const fs::path picture = user.root().Write(
      "mine.jpg", std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
  testing::ScopedEnv chooser(shell::kChooserAnswerVariable, picture.c_str());
  // The carousel's item before the internet one, two to the left of the
  // first pack, is the player's own picture.
  const std::string script =
      "wait 3000\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("c1-carousel") + "\n"
      "key Left\n"
      "wait 1000\n"
      "key Left\n"
      "wait 1000\n"
      "screenshot " + Shot("c2-own-picture-item") + "\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("c3-own-picture") + "\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("c4-difficulty") + "\n"
      "key Return\n"
      "wait 2000\n"
      "screenshot " + Shot("c5-preview") + "\n"
      "key Return\n"
      "wait 1500\n"
      "screenshot " + Shot("c6-game") + "\n"
      "keydown End\n";
  ASSERT_EQ(Play(script), 0);

  const kit::RgbImage item = Read("c2-own-picture-item");
  const kit::RgbImage own = Read("c3-own-picture");
  const kit::RgbImage difficulty = Read("c4-difficulty");
  const kit::RgbImage game = Read("c6-game");
  EXPECT_GT(Differing(Read("c1-carousel"), item), 0.05) << "the carousel turned";
  EXPECT_GT(Differing(item, own), 0.3) << "the picture is shown";
  EXPECT_GT(Differing(own, difficulty), 0.3) << "the difficulty choice";
  EXPECT_GT(Differing(difficulty, game), 0.3);

  // The End key saved a custom game (mode 1) on that picture.
  GameState state;
  ReadSaved(state);
  EXPECT_EQ(state.screenId, 5u);
  uint32_t cursor = 0;
  uint32_t mode = 0;
  std::u16string path;
  ASSERT_TRUE(ReadU32(state.screenBlob, cursor, mode));
  EXPECT_EQ(mode, 1u);
  ASSERT_TRUE(ReadString(state.screenBlob, cursor, path));
  EXPECT_EQ(path, os::FromHostPath(picture.string()));
  EXPECT_EQ(state.customPicturePath, path);
}

}  // namespace
}  // namespace qel
