// The start-up against resource archives made here, in a program folder of
// its own: each case takes one thing away or damages it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/endian.h"
#include "game/controller_test_support.h"
#include "game/game_controller.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"
#include "storage/folders.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace qel {
namespace {

using testing::Bytes;
using Entries = std::map<std::string, Bytes>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Starts with the byte order mark FF FE and stores each unit low byte first, so u"A" becomes FF FE
// 41 00. Units are copied as they come, without a terminator.
Bytes Utf16(std::u16string_view text) {
  Bytes bytes = {0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// Only the first four bytes have a meaning: the version, least significant byte first, so
// 0x00010001 is stored as 01 00 01 00. The size must be at least 4, since the version is written
// over bytes that already exist.
Bytes LightMapFile(uint32_t version, size_t size) {
  Bytes bytes(size, 0x20);
  StoreLE32(bytes.data(), version);
  return bytes;
}

// What a program folder's archives hold for the start-up, complete.
Entries Resources() {
  Entries e;
  e["repository.txt"] = Text(
      "type\tkey\t240x240\t240x320\r\n"
      "string\tintro1\tIntro/one.jpg\tIntro/one.jpg\r\n");
  e["Intro/one.jpg"] = testing::EncodeJpeg(240, 320, testing::Rgb{30, 90, 200});
  e["Menu/noise.bmp"] =
      testing::EncodeBmp(16, 16, 24, [](int32_t x, int32_t y) { return testing::Rgb{uint8_t(x * 9), uint8_t(y * 9), 7}; });
  e["light_map.tbl"] = LightMapFile(0x00010001, 24588);
  // The files lake.jpg and lake.msk have no entries in the archive, and the start succeeds all the
  // same, so these tests do not prove that a listed picture can be opened.
  e["index.txt"] = Utf16(
      u"*name*\tMain pack\tcover.jpg\tOur pictures\tmain\r\n"
      u"*level*\tLake\tlake.jpg\tlake.msk\tlake_t.jpg\tlake\r\n");
  e["overview_en.txt"] = Utf16(u"[lake]\r\nA lake at dawn.");
  return e;
}

// Puts a controller into a temporary program folder without starting it, so that a test can first
// write the archives it wants and then call Start().
struct StartWorld {
  StartWorld() : screens(log), controller(&screens) {
    folder = user.root().path() / "program";
    std::filesystem::create_directories(folder);
    // The path names the program itself, and no file of that name is created. Only the folder part
    // has to exist, because the archives are looked for there.
    controller.SetProgramPath(os::FromHostPath((folder / "Puzzle").string()));
  }
  // A failed ASSERT leaves just this method and not the test that called it, so the test goes on
  // with the failure recorded.
  void WriteArchive(const std::string& name, const Entries& entries) {
    zip::ZipWriter writer;
    for (const auto& [entry, bytes] : entries) {
      ASSERT_TRUE(writer.Add(entry, bytes, zip::Method::kDeflated)) << writer.error();
    }
    ASSERT_TRUE(writer.WriteFile(folder / name));
  }
  // Fills error beforehand, so a test can tell a message written by Start() from text that was
  // left alone.
  bool Start() {
    error = u"Error";
    return controller.Start(&host, error);
  }

  testing::FakeClock clock;
  testing::IsolatedUser user;
  std::filesystem::path folder;
  testing::FakeHost host;
  testing::Log log;
  testing::FakeScreens screens;
  // Members are built from top to bottom: log before screens, which takes it, and screens before
  // controller, which points to it. Destruction runs the other way.
  GameController controller;
  std::u16string error;
};

TEST(StartTest, WithEverythingInPlace) {
  StartWorld w;
  w.WriteArchive("GameRoot.dat", Resources());
  // A further pack beside the program joins after "main".
  Entries extra;
  extra["index.txt"] = Utf16(u"*name*\tZoo\tzoo.jpg\tAnimals\tzoo\r\n*level*\tA\ta.jpg\ta.msk\r\n");
  w.WriteArchive("zoo.pak", extra);

  ASSERT_TRUE(w.Start()) << Utf16ToUtf8(w.error);
  EXPECT_EQ(w.error, u"Error") << "the preset stays";
  ASSERT_EQ(w.controller.packs.size(), 2u);
  EXPECT_EQ(w.controller.packs[0]->id, u"main");
  EXPECT_EQ(w.controller.packs[0]->pictures[0].text, u"A lake at dawn.");
  EXPECT_EQ(w.controller.packs[1]->id, u"zoo");
  EXPECT_EQ(w.controller.layout.GetString("intro1"), u"Intro/one.jpg");
  EXPECT_EQ(w.host.surface_choices, std::vector<int32_t>{2});
  EXPECT_EQ(w.host.screen(), w.screens.made["intro"]);
  EXPECT_EQ(w.controller.gameState.introCounter, 1u);
  // Start() ends with saving still blocked, which is why the SaveStateFile() below writes nothing.
  EXPECT_TRUE(w.controller.saveBlocked);
  ASSERT_TRUE(w.controller.GetFontFactory());
  EXPECT_EQ(w.controller.GetFontFactory()->renderer(), w.host.GetTextRenderer());
  ASSERT_TRUE(w.controller.lightMap);
  ASSERT_TRUE(w.controller.GetScratchBitmap());
  EXPECT_EQ(w.controller.GetScratchBitmap()->GetSize(), (Size{1550, 1500}));
  EXPECT_TRUE(w.controller.LoadCellsImage() == nullptr) << "no cells image in these archives";

  // Ending the program now, during the intro, leaves no "state.dat".
  w.controller.SaveStateFile();
  EXPECT_FALSE(std::filesystem::exists(w.user.root().path() / "data/QelPuzzle/state.dat"));
}

// Each case with an archive takes the complete Resources() and changes one entry, so the message
// names the step that stopped the start. The font factory and the light map are loaded with the
// intro already on the screen, and their failures leave it there; the earlier failures leave the
// host without a screen.
TEST(StartTest, FailureTable) {
  struct Case {
    const char* what;
    std::function<void(Entries&)> change;  // null: no archive at all
    const char16_t* error;
    bool introShown;
  } cases[] = {
      {"no resource archive", nullptr, u"Can not load game state", false},
      {"no index of the pack", [](Entries& e) { e.erase("index.txt"); }, u"Can not load game state",
       false},
      {"an index without a picture",
       [](Entries& e) { e["index.txt"] = Utf16(u"*name*\tMain\tc.jpg\tT\tmain\r\n"); },
       u"Can not load game state", false},
      {"no layout table: no intro is named", [](Entries& e) { e.erase("repository.txt"); },
       u"Can not run intro", false},
      {"a layout table without this screen",
       [](Entries& e) { e["repository.txt"] = Text("type\tkey\t480x640\r\nstring\tintro1\tx\r\n"); },
       u"The repository can not be loaded", false},
      {"no first intro",
       [](Entries& e) {
         // This table has the 240x320 column and loads; only the name intro1 is missing, so the
         // intro step reports the failure and not the repository.
         e["repository.txt"] = Text("type\tkey\t240x320\r\nstring\tintro2\tIntro/one.jpg\r\n");
       },
       u"Can not run intro", false},
      {"an intro picture missing", [](Entries& e) { e.erase("Intro/one.jpg"); }, u"Can not run intro",
       false},
      {"no noise image", [](Entries& e) { e.erase("Menu/noise.bmp"); }, u"Can not load font factory",
       true},
      {"no light map", [](Entries& e) { e.erase("light_map.tbl"); }, u"Can not load light map", true},
      {"a light map one byte short",
       [](Entries& e) { e["light_map.tbl"] = LightMapFile(0x00010001, 24587); },
       u"Can not load light map", true},
      {"a light map of another version",
       [](Entries& e) { e["light_map.tbl"] = LightMapFile(0x00010002, 24588); },
       u"Can not load light map", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWorld w;
    if (c.change) {
      Entries entries = Resources();
      c.change(entries);
      w.WriteArchive("GameRoot.dat", entries);
    }
    EXPECT_FALSE(w.Start());
    EXPECT_EQ(w.error, c.error);
    EXPECT_EQ(w.host.screen() != nullptr, c.introShown);
  }
}

TEST(StartTest, AProgramPathWithoutAFolderHasNoFileSystem) {
  StartWorld w;
  // Replaces the path set by the constructor. Without a separator there is no folder to open, and
  // this is what gets reported, although no archive exists either.
  w.controller.SetProgramPath(u"Puzzle");
  EXPECT_FALSE(w.Start());
  EXPECT_EQ(w.error, u"Can not init file system");
}

TEST(StartTest, SavedStateOfAForeignVersionLeavesTheDefaults) {
  StartWorld w;
  w.WriteArchive("GameRoot.dat", Resources());
  const std::filesystem::path data = w.user.root().path() / "data/QelPuzzle";
  std::filesystem::create_directories(data);
  // Version 0x00010006 is not accepted, so nothing behind it may reach the game state: the screen
  // id is still 1 afterwards.
  const Bytes foreign = testing::Fields().U32(0x00010006).U32(5).Str(u"main").U32(0).U32(0).bytes;
  w.user.root().Write("data/QelPuzzle/state.dat", std::string(foreign.begin(), foreign.end()));
  // The progress file carries a version of its own and is read although state.dat was refused.
  // After the version come one record, its pack main, an empty text and one time, 900.
  const Bytes progress = testing::Fields().U32(0x00010001).U32(1).Str(u"main").Str(u"").U32(1).U32(900).bytes;
  w.user.root().Write("data/QelPuzzle/progress.dat", std::string(progress.begin(), progress.end()));

  ASSERT_TRUE(w.Start());
  EXPECT_EQ(w.controller.gameState.screenId, 1u);
  ASSERT_EQ(w.controller.gameState.progress.size(), 1u);
  EXPECT_EQ(w.controller.gameState.progress[0].times, std::vector<uint32_t>{900});
  // The intro leads to the main menu.
  w.controller.RestoreState(nullptr);
  EXPECT_EQ(w.controller.currentScreen, w.screens.made["menu"]);
}

}  // namespace
}  // namespace qel
