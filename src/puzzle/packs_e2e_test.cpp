// The places a picture pack comes from, as the player meets them: a ".pak"
// in the program folder and a pack that its own package installed
// elsewhere and listed in the registry. Each is found by the Puzzle
// program, turned to in the carousel and opened to its game screen, on the
// headless kit of the 240x320 build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "game/game_state.h"
#include "game/pack.h"
#include "platform/os/files.h"
#include "platform/os/registry.h"
#include "storage/dir_file_system.h"
#include "storage/pack_file_system.h"
#include "testing/child_process.h"
#include "testing/play_scripts.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

const fs::path kBuiltFolder = fs::path(QEL_PROGRAM_DIR) / "240x320";
constexpr uint32_t kMainMenuScreenId = 1;
constexpr uint32_t kGameScreenId = 5;
constexpr char16_t kPacksKey[] = u"Software\\Qel Software\\Qel Puzzle\\Packs";

// The id the game files a pack's progress and games under.
std::u16string PackId(const fs::path& pak) {
  RefPtr<PackFileSystem> archive = PackFileSystem::Create(os::FromHostPath(pak.string()));
  if (!archive) return u"";
  auto pack = MakeRef<Pack>(archive);
  return pack->LoadIndex(u"", u"index.txt") ? pack->id : u"";
}

// How many pack files the registry lists.
uint32_t RegisteredPacks() {
  os::RegHandle key;
  uint32_t values = 0;
  if (os::RegOpenKey(os::RegHandle::LocalMachine(), kPacksKey, os::kKeyRead, &key) != os::kRegOk ||
      os::RegQueryInfoKey(key, nullptr, &values) != os::kRegOk) {
    return 0;
  }
  return values;
}

class PackPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBuiltFolder / "Puzzle")) << "the build puts Puzzle into " << kBuiltFolder;
    // The build's extra pack is the one we place; the program folder starts without it.
    for (const fs::path& entry : fs::directory_iterator(kBuiltFolder)) {
      if (entry.extension() == ".pak") paks_.push_back(entry);
    }
    ASSERT_FALSE(paks_.empty()) << "the build ships an extra pack";
    pak_ = paks_.front();
    id_ = PackId(pak_);
    ASSERT_FALSE(id_.empty()) << pak_;
    ASSERT_NE(id_, u"main");
    folder_ = user_.root().path() / "program";
    fs::copy(kBuiltFolder, folder_, fs::copy_options::recursive);
    for (const fs::path& pak : paks_) fs::remove(folder_ / pak.filename());
  }

  // Runs the program with the script and reads the state it saved.
  ::testing::AssertionResult Play(const std::string& name, const std::string& text, GameState& state) {
    const fs::path script = user_.root().Write(name, text);
    const testing::ChildRun run = testing::RunChild(
        (folder_ / "Puzzle").string(), {"--headless", "--script=" + script.string(), "--screen=240x320"});
    if (run.code != 0) return ::testing::AssertionFailure() << "exit " << run.code << ": " << run.err;
    RefPtr<DirFileSystem> data = CreateFolderFileSystem(
        os::FromHostPath((user_.root().path() / "data" / "QelPuzzle").string()));
    if (!ReadStateFile(state, *data, kStateFileName)) {
      return ::testing::AssertionFailure() << "no state.dat";
    }
    return ::testing::AssertionSuccess();
  }
  // The first picture of the pack after "main" in the carousel, up to its
  // game screen; End saves the game.
  ::testing::AssertionResult OpenSecondPack(GameState& state) {
    return Play("second.txt", testing::ToFirstPictureScript(1), state);
  }

  void ExpectGameOfThePack(const GameState& state) {
    EXPECT_EQ(state.screenId, kGameScreenId) << "the game screen was showing";
    EXPECT_EQ(Utf16ToUtf8(state.packId), Utf16ToUtf8(id_));
    EXPECT_EQ(state.pictureIndex, 0u);
    ASSERT_GE(state.screenBlob.size(), 4u);
    EXPECT_EQ(state.screenBlob[0] | state.screenBlob[1] | state.screenBlob[2] | state.screenBlob[3], 0)
        << "a pack picture, not an own one";
  }

  int Installer(const std::vector<std::string>& args) {
    return testing::RunChild(QEL_INSTALL, args).code;
  }

  testing::IsolatedUser user_;
  std::vector<fs::path> paks_;
  fs::path pak_;
  std::u16string id_;
  fs::path folder_;
};

TEST_F(PackPlacesTest, APakInTheProgramFolderIsPlayed) {
  fs::copy_file(pak_, folder_ / pak_.filename());
  EXPECT_EQ(RegisteredPacks(), 0u) << "found without the registry";
  GameState state;
  ASSERT_TRUE(OpenSecondPack(state));
  ExpectGameOfThePack(state);
}

TEST_F(PackPlacesTest, APackInstalledElsewhereAndListedInTheRegistryIsPlayed) {
  // The pack's own package, installed into a folder of its own (not the
  // program folder, where the game would find it without the registry).
  testing::TempDir package;
  fs::copy_file(pak_, package.path() / "pictures.pak");
  package.Write("package.txt",
                "name=Picture Pack\n"
                "value=HKLM\\Software\\Qel Software\\Qel Puzzle\\Packs|Picture Pack|"
                "sz:%InstallDir%/pictures.pak\n");
  const fs::path installed = user_.root().path() / "Pictures";
  ASSERT_EQ(Installer({"install", package.path().string(), installed.string()}), 0);
  ASSERT_TRUE(fs::exists(installed / "pictures.pak"));
  ASSERT_EQ(RegisteredPacks(), 1u);
  for (const fs::path& entry : fs::directory_iterator(folder_)) {
    ASSERT_NE(entry.extension(), ".pak") << "the program folder holds no pack of its own";
  }

  GameState state;
  ASSERT_TRUE(OpenSecondPack(state));
  ExpectGameOfThePack(state);

  // Uninstalled, the pack is gone from the registry, and the saved game of
  // it no longer comes back: the next start falls back to the main menu.
  ASSERT_EQ(Installer({"uninstall", "Picture Pack"}), 0);
  EXPECT_EQ(RegisteredPacks(), 0u);
  EXPECT_FALSE(fs::exists(installed / "pictures.pak"));
  GameState after;
  ASSERT_TRUE(Play("again.txt", "wait 3500\nkey End\n", after));
  EXPECT_EQ(after.screenId, kMainMenuScreenId) << "no game of a pack that is not installed";
}

}  // namespace
}  // namespace qel
