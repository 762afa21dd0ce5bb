/*
 * Drives GameController from outside: tests call its public operations, then compare its ids, its
 * kept screens, the fake host and the user-data files with what is expected. World joins these
 * parts. The controller asks the fake factory for screens, and the screens, transitions and
 * factory append lines to one shared Log, so the order of calls can be checked as a list of
 * strings. Tests usually begin with ShowIntro, because a restore or a game start is a switch away
 * from a screen already showing. The groups go from plain switching through saving and restoring
 * to the flow of a game.
 */
#include "game/game_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/controller_test_support.h"
#include "platform/os/files.h"
#include "storage/dir_file_system.h"
#include "storage/folders.h"
#include "testing/fake_clock.h"
#include "testing/fake_host.h"
#include "testing/image_fixtures.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

using testing::Bytes;
using testing::FakeScreen;
using testing::Fields;
using testing::Log;
using testing::LoggedTransition;
using Lines = std::vector<std::string>;

// The last request the factory was given.
std::string LastMake(const Log& log) {
  // Walks backwards, so the newest request is met first and lines logged by screens are passed
  // over. With a start position of 0, rfind can match only at the front of the line, so
  // "a.MakeExitTransition(b)" does not count as a factory request.
  for (auto it = log.lines.rbegin(); it != log.lines.rend(); ++it) {
    if (it->rfind("Make", 0) == 0) return *it;
  }
  return "";
}

using testing::MaskHeader;

// A controller on a fake host and fake screens, with the pack "main" of
// three pictures in memory and the user-data folder in a temporary place.
struct World {
  // The log is handed to the screens here, so it has to be declared before them. The body runs
  // after all members exist, so the isolated user is already in place when GetUserDataFolder is
  // asked, and files written through userDataFileSystem turn up under UserFile.
  World() : screens(log), controller(&screens) {
    controller.host = &host;
    controller.userDataFileSystem = CreateFolderFileSystem(GetUserDataFolder());
    controller.nativeFileSystem = CreateNativeFileSystem();
    files = MakeRef<testing::MemoryFileSystem>();
    // The pack reads from the same memory file system that the World keeps in files. Deleting or
    // adding a file there later changes what the controller finds, which the failure cases of
    // StartPicture and the damaged mask rely on.
    pack = testing::ThreePicturePack(files);
    controller.packs.push_back(pack);
    controller.gameState.SetPicture(u"main", 0);
  }

  // The first screen, switched in as the intro is.
  RefPtr<FakeScreen> ShowIntro() {
    RefPtr<FakeScreen> intro = MakeRef<FakeScreen>(log, "intro");
    // The intro goes in with kScreenKeep, so a screenId set beforehand, as if read from disk,
    // survives the switch and is still there for RestoreState.
    controller.SwitchScreen(intro, kScreenKeep, true);
    return intro;
  }
  // The cast is unchecked, so it holds only while a FakeScreen is current. With realGameMenu set
  // the current screen can be a GameMenuScreen; a test must then compare pointers and not call
  // Current or CurrentName.
  FakeScreen* Current() const { return static_cast<FakeScreen*>(controller.currentScreen.get()); }
  std::string CurrentName() const { return Current() ? Current()->name : "none"; }
  std::filesystem::path UserFile(const char* name) const {
    return user.root().path() / "data" / "QelPuzzle" / name;
  }

  // Members are built from top to bottom and destroyed from bottom to top. The controller comes
  // last because it holds raw pointers to host and screens; as the last member it goes first,
  // while both still exist. Keep it last when adding members.
  testing::FakeClock clock;
  testing::IsolatedUser user;
  testing::FakeHost host;
  Log log;
  testing::FakeScreens screens;
  RefPtr<testing::MemoryFileSystem> files;
  RefPtr<Pack> pack;
  GameController controller;
};

// ---- Switching ------------------------------------------------------------------

TEST(SwitchTest, CallOrderAndIds) {
  World w;
  RefPtr<FakeScreen> a = MakeRef<FakeScreen>(w.log, "a");
  RefPtr<FakeScreen> b = MakeRef<FakeScreen>(w.log, "b");
  // The last two arguments are the period passed to each step and the number of steps until the
  // transition is done. TransitionSteppedByItsPeriodAndRemovedWhenDone shows this: with 40 and 2
  // it logs "t.Step(40)" twice and is then removed.
  a->exit = MakeRef<LoggedTransition>(w.log, "fade", 40, 3);
  w.controller.gameState.screenId = 7;
  w.controller.SwitchScreen(a, kScreenSelectImage, false);
  EXPECT_EQ(w.controller.gameState.screenId, 3u);
  EXPECT_EQ(w.controller.previousScreenId, 7u);

  // Marks the end of the log and the repaint count, so that the checks below see the second switch
  // alone and not the one that brought in a.
  const size_t from = w.log.lines.size();
  const int32_t invalidated = w.host.invalidate_all_count;
  w.controller.SwitchScreen(b, kScreenHelp, true);
  // The outgoing screen is deactivated before it is asked for a transition to the new one, and the
  // new screen gets its size before it is activated. The expected list is exact, so an extra call
  // or a changed order fails here.
  EXPECT_EQ(w.log.Since(from),
            (Lines{"a.Activate(false)", "a.MakeExitTransition(b)", "b.SetViewSize", "b.Activate(true)"}));
  EXPECT_EQ(w.controller.gameState.screenId, 9u);
  EXPECT_EQ(w.controller.previousScreenId, 3u);
  // Ids and screens shift together: 3 moves from screenId to previousScreenId just as a moves from
  // current to previous screen. ReturnToPreviousScreen needs the pair to match.
  EXPECT_EQ(w.controller.previousScreen, a);
  EXPECT_EQ(w.host.screen(), b);
  EXPECT_EQ(w.host.overlay(), a->exit);
  EXPECT_EQ(w.host.RunningTimers().size(), 1u);
  EXPECT_EQ(w.host.invalidate_all_count, invalidated + 1);

  // Id 0 keeps both ids.
  w.controller.SwitchScreen(a, kScreenKeep, false);
  EXPECT_EQ(w.controller.gameState.screenId, 9u);
  EXPECT_EQ(w.controller.previousScreenId, 3u);
}

// The switch asks for a transition, yet there is no outgoing screen that could supply one. So no
// overlay appears and no timer starts, and the id loaded before the switch stays 5 with 0 as the
// previous one.
TEST(SwitchTest, TheFirstSwitchInstallsNoOverlay) {
  World w;
  w.controller.gameState.screenId = 5;  // as "state.dat" gave it
  RefPtr<FakeScreen> intro = w.ShowIntro();
  EXPECT_EQ(w.host.screen(), intro);
  EXPECT_EQ(w.host.overlay(), nullptr);
  EXPECT_TRUE(w.host.RunningTimers().empty());
  EXPECT_EQ(w.controller.gameState.screenId, 5u);
  EXPECT_EQ(w.controller.previousScreenId, 0u);
}

TEST(SwitchTest, ReturnToPreviousScreenToggles) {
  World w;
  RefPtr<FakeScreen> a = MakeRef<FakeScreen>(w.log, "a");
  RefPtr<FakeScreen> b = MakeRef<FakeScreen>(w.log, "b");
  w.controller.ReturnToPreviousScreen();  // nothing before: nothing happens
  EXPECT_EQ(w.controller.currentScreen, nullptr);
  w.controller.SwitchScreen(a, kScreenOptions, true);
  w.controller.SwitchScreen(b, kScreenHelp, true);
  // Going back is itself a switch that records the screen being left. The ids go from 9 with 8
  // behind it to 8 with 9 behind it, so a second return leads forward to b again and does not go
  // further back.
  w.controller.ReturnToPreviousScreen();
  EXPECT_EQ(w.CurrentName(), "a");
  EXPECT_EQ(w.controller.gameState.screenId, 8u);
  EXPECT_EQ(w.controller.previousScreenId, 9u);
  w.controller.ReturnToPreviousScreen();
  EXPECT_EQ(w.CurrentName(), "b");
  EXPECT_EQ(w.controller.gameState.screenId, 9u);
  EXPECT_EQ(w.controller.previousScreenId, 8u);
}

TEST(SwitchTest, TransitionSteppedByItsPeriodAndRemovedWhenDone) {
  World w;
  RefPtr<FakeScreen> a = MakeRef<FakeScreen>(w.log, "a");
  a->exit = MakeRef<LoggedTransition>(w.log, "t", 40, 2);
  w.controller.SwitchScreen(a, kScreenMainMenu, false);
  w.controller.SwitchScreen(MakeRef<FakeScreen>(w.log, "b"), kScreenOptions, true);
  ASSERT_EQ(w.host.RunningTimers().size(), 1u);
  const uint32_t timer = w.host.RunningTimers()[0];

  const size_t from = w.log.lines.size();
  const int32_t invalidated = w.host.invalidate_all_count;
  // The step length comes from the transition's period and not from the time elapsed: 500 on the
  // clock still gives Step(40). A delayed tick therefore lengthens the effect and does not skip
  // part of it.
  w.clock.Advance(500);  // a late tick still steps one period
  ASSERT_TRUE(w.host.FireTimer(timer));
  EXPECT_EQ(w.host.overlay(), a->exit) << "still running";
  // The second of two steps finishes the transition. Overlay, controller.transition and timer have
  // to go together, since a timer left behind would keep firing with nothing to step.
  ASSERT_TRUE(w.host.FireTimer(timer));
  EXPECT_EQ(w.log.Since(from), (Lines{"t.Step(40)", "t.Step(40)"}));
  EXPECT_EQ(w.host.overlay(), nullptr);
  EXPECT_EQ(w.controller.transition, nullptr);
  EXPECT_TRUE(w.host.RunningTimers().empty());
  // One repaint per tick, the last one included; that one is needed to clear the finished overlay
  // from the view.
  EXPECT_EQ(w.host.invalidate_all_count, invalidated + 2);
}

TEST(SwitchTest, ASwitchWithoutTransitionKeepsTheRunningOne) {
  World w;
  RefPtr<FakeScreen> a = MakeRef<FakeScreen>(w.log, "a");
  a->exit = MakeRef<LoggedTransition>(w.log, "t", 40, 5);
  w.controller.SwitchScreen(a, kScreenMainMenu, false);
  w.controller.SwitchScreen(MakeRef<FakeScreen>(w.log, "b"), kScreenOptions, true);
  RefPtr<FakeScreen> c = MakeRef<FakeScreen>(w.log, "c");
  // With false as the third argument the controller does not touch the running transition, though
  // the screen below it changes from b to c. Restoring a game depends on this: the preview's
  // switch may start an effect, and the game's switch that follows must leave it running.
  w.controller.SwitchScreen(c, kScreenHelp, false);
  EXPECT_EQ(w.host.overlay(), a->exit);
  EXPECT_EQ(w.host.screen(), c) << "the overlay now draws over the new screen";
  // A switch with transition from a screen that offers none ends it.
  w.controller.SwitchScreen(MakeRef<FakeScreen>(w.log, "d"), kScreenHelp, true);
  EXPECT_EQ(w.host.overlay(), nullptr);
  EXPECT_TRUE(w.host.RunningTimers().empty());
}

TEST(SwitchTest, NoOverlayWithoutItsTimer) {
  World w;
  // The host refuses to start a timer, so SetTransition has to undo or withhold the overlay,
  // leaving both host and controller without one.
  w.host.set_refuse_timers(true);
  w.controller.SetTransition(MakeRef<LoggedTransition>(w.log, "t", 40, 5));
  EXPECT_EQ(w.host.overlay(), nullptr) << "an overlay nobody steps would never end";
  EXPECT_EQ(w.controller.transition, nullptr);
}

TEST(SwitchTest, ClearPreviousScreenFreesIt) {
  World w;
  bool destroyed = false;
  {
    // The inner scope drops the test's own reference to a. After the switch to b the controller's
    // previousScreen keeps it alive, so the flag turns true exactly when ClearPreviousScreen lets
    // go.
    RefPtr<FakeScreen> a = MakeRef<FakeScreen>(w.log, "a");
    a->destroyed = &destroyed;
    w.controller.SwitchScreen(a, kScreenMainMenu, false);
  }
  w.controller.SwitchScreen(MakeRef<FakeScreen>(w.log, "b"), kScreenOptions, false);
  EXPECT_FALSE(destroyed);
  w.controller.ClearPreviousScreen();
  EXPECT_TRUE(destroyed);
}

// ---- Capturing and saving ---------------------------------------------------------

TEST(SaveTest, CaptureTakesTheGameUnderItsMenusButNotUnderOptionsOrHelp) {
  World w;
  w.ShowIntro();
  ASSERT_TRUE(w.controller.StartPicture(nullptr, nullptr));
  // Game and menu get different bytes, so the blob in the snapshot tells which of the two screens
  // was asked to save itself.
  w.screens.made["game"]->saved = {0x01, 0x02};
  w.controller.gameState.pictureIndex = 0;
  ASSERT_TRUE(w.controller.ShowGameMenu(nullptr, w.controller.keptGameScreen));
  w.screens.made["gamemenu"]->saved = {0x0A};

  GameState snapshot;
  // These two values show what CaptureState overwrites: the blob 0xFF must be replaced by the
  // screen's bytes, while introCounter must come through untouched.
  snapshot.introCounter = 9;
  snapshot.screenBlob = {0xFF};
  w.controller.CaptureState(snapshot);
  // The menu is current, but the snapshot describes what lies beneath it: id 4, the preview, with
  // the game's bytes. A restore can then rebuild the game without needing the menu.
  EXPECT_EQ(snapshot.screenId, 4u);
  EXPECT_EQ(snapshot.packId, u"main");
  EXPECT_EQ(snapshot.screenBlob, (Bytes{0x01, 0x02}));
  EXPECT_EQ(snapshot.introCounter, 9u) << "only the screen's fields are taken";

  // Options is a screen that can be restored by itself, so it is captured under its own id 8 with
  // its own bytes, and the game's blob is replaced.
  ASSERT_TRUE(w.controller.ShowOptions(nullptr));
  w.screens.made["options"]->saved = {0x08};
  w.controller.CaptureState(snapshot);
  EXPECT_EQ(snapshot.screenId, 8u);
  EXPECT_EQ(snapshot.screenBlob, (Bytes{0x08}));
}

TEST(SaveTest, AStateSavedUnderTheMenuHoldsTheGameAndRestoresItsPreview) {
  // The game screen writes its mode (0, a pack picture) and then its board.
  const Bytes game_state = Fields().U32(0).U32(77).bytes;
  // Declared outside the block because it is the one thing that passes from the first run to the
  // second. The first World, with its controller and screens, is gone before the next one is
  // built.
  GameState saved;
  {
    World w;
    w.screens.realGameMenu = true;
    w.ShowIntro();
    ASSERT_TRUE(w.controller.StartPicture(nullptr, nullptr));
    w.screens.made["game"]->saved = game_state;
    ASSERT_TRUE(w.controller.ShowGameMenu(nullptr, w.controller.keptGameScreen));
    ASSERT_NE(w.screens.gameMenu, nullptr);
    // A real menu is current here, so the pointers are compared directly; CurrentName would cast
    // it to a FakeScreen.
    ASSERT_EQ(w.controller.currentScreen.get(), w.screens.gameMenu.get());
    w.controller.CaptureState(saved);
    EXPECT_EQ(saved.screenId, 4u);
    EXPECT_EQ(saved.screenBlob, game_state);

    // Options from the menu: the snapshot it hands over is the same.
    w.screens.gameMenu->OnItemSelected(GameMenuScreen::kOptions);
    ASSERT_EQ(w.CurrentName(), "options");
    ASSERT_NE(w.screens.returnState, nullptr);
    EXPECT_EQ(w.screens.returnState->screenId, 4u);
    EXPECT_EQ(w.screens.returnState->screenBlob, game_state);
  }
  // The next run restores the game behind its preview; no menu is made.
  World w;
  w.screens.realGameMenu = true;
  w.ShowIntro();
  w.controller.gameState.screenId = saved.screenId;
  w.controller.gameState.screenBlob = saved.screenBlob;
  const size_t from = w.log.lines.size();
  w.controller.RestoreState(nullptr);
  EXPECT_EQ(w.CurrentName(), "preview");
  EXPECT_EQ(w.controller.gameState.screenId, 4u);
  // The controller reads the mode from the blob itself and leaves the rest to the game screen.
  // From the bytes of 0 and 77 the screen therefore gets only those of 77.
  EXPECT_EQ(w.screens.made["game"]->loaded, (Fields().U32(77).bytes));
  const std::vector<std::string> since = w.log.Since(from);
  EXPECT_EQ(std::find(since.begin(), since.end(), "MakeGameMenu"), since.end());
}

TEST(SaveTest, NothingIsWrittenWhileTheIntroRuns) {
  World w;
  w.ShowIntro();
  // While the intro shows, the saved state has not been restored yet. A save at this point would
  // replace the file with something other than the player's last screen, so SaveStateFile leaves
  // the disk alone until RestoreState has run.
  w.controller.SaveStateFile();
  EXPECT_FALSE(std::filesystem::exists(w.UserFile("state.dat")));

  w.controller.RestoreState(nullptr);  // the intro hands over: the main menu
  w.screens.made["menu"]->saved = {0x42};
  w.controller.SaveStateFile();
  ASSERT_TRUE(std::filesystem::exists(w.UserFile("state.dat")));
  // Saving captures into the controller's own gameState before it writes, so the blob can be
  // checked in memory as well as in the file read back below.
  EXPECT_EQ(w.controller.gameState.screenBlob, (Bytes{0x42}));
  GameState read;
  ASSERT_TRUE(ReadStateFile(read, *w.controller.userDataFileSystem, kStateFileName));
  EXPECT_EQ(read.screenId, 1u);
  EXPECT_EQ(read.screenBlob, (Bytes{0x42}));

  // A screen id of 0 is never saved, and a save never nests.
  std::filesystem::remove(w.UserFile("state.dat"));
  w.controller.gameState.screenId = 0;
  w.controller.SaveStateFile();
  EXPECT_FALSE(std::filesystem::exists(w.UserFile("state.dat")));
  w.controller.gameState.screenId = 1;
  int saves = 0;
  // The screen calls SaveStateFile again from inside its own save. The inner call has to return
  // before asking the screen for its state; otherwise this callback would call itself without end.
  // A count of 1 shows that it did.
  w.screens.made["menu"]->onSave = [&] {
    ++saves;
    w.controller.SaveStateFile();
  };
  w.controller.SaveStateFile();
  EXPECT_EQ(saves, 1);
}

// ---- Restoring -----------------------------------------------------------------------

struct RestoreCase {
  const char* what;
  // The id and blob below are put into gameState as if read from "state.dat". The screenId further
  // down is what the restore leaves behind, and it differs from id where the restore falls back:
  // id 12 ends as 1, the main menu.
  uint32_t id;
  Bytes blob;
  Lines calls;          // what the factory was asked, in order
  std::string current;  // the screen shown afterwards
  uint32_t screenId;
  std::string loaded;   // "kind@cursor" of the LoadState call, or "" for none
  bool hasGame = false;
  // Runs on the fresh World before the intro is shown, to make the factory refuse or fail a
  // screen, set a difficulty result or change the pack id.
  std::function<void(World&)> setUp = nullptr;
};

TEST(RestoreTest, RebuildTable) {
  // The result part of a saved overview, up to the point where the overview's own state begins.
  // OverviewIsPreparedAtOnceFromItsResult spells out the same bytes and checks the time, piece
  // count and record flag read from them.
  const Bytes picture_result = Fields().U32(48).U32(61000).U32(0).U32(48).U32(1).U32(0).Str(u"").bytes;
  // The cursor in loaded is the byte offset at which the screen takes over the blob. Str writes a
  // 4-byte count and 2 bytes per character, U32 writes 4 bytes: "zoo" ends at 4 + 3 * 2 = 10,
  // hence "packs@10", and the grid's "main" with two numbers at 12 + 8 = 20. When nothing is left
  // after the controller's fields, LoadState is not called. Ids 7 to 10 have no such fields and
  // start at 0. Rows that cannot be rebuilt end in the main menu, or in a message kept under its
  // id.
  std::vector<RestoreCase> cases = {
      {"id 0", 0, {}, {"MakeMainMenu"}, "menu", 1, ""},
      {"id 1, the message screen too", 1, {1, 2, 3}, {"MakeMainMenu"}, "menu", 1, ""},
      {"an unknown id", 12, {}, {"MakeMainMenu"}, "menu", 1, ""},
      {"carousel", 2, Fields().Str(u"zoo").bytes, {"MakeSelectPack(zoo)"}, "packs", 2, ""},
      {"carousel with its state", 2, Fields().Str(u"zoo").U32(5).bytes, {"MakeSelectPack(zoo)"},
       "packs", 2, "packs@10"},
      {"carousel without its item", 2, {0x01}, {"MakeMainMenu"}, "menu", 1, ""},
      {"grid, exactly its three fields", 3, Fields().Str(u"main").U32(99).U32(2).bytes,
       {"MakeSelectImage(main, 2)"}, "grid", 3, ""},
      {"grid with its state", 3, Fields().Str(u"main").U32(99).U32(2).U32(7).bytes,
       {"MakeSelectImage(main, 2)"}, "grid", 3, "grid@20"},
      {"grid of a pack gone", 3, Fields().Str(u"gone").U32(0).U32(0).bytes,
       {"MakeMainMenu"}, "menu", 1, ""},
      {"preview of a pack picture", 4, Fields().U32(0).U32(77).bytes, {"MakeGame"}, "preview", 4,
       "game@4", true},
      {"game of a pack picture", 5, Fields().U32(0).U32(77).bytes, {"MakeGame"}, "game", 5,
       "game@4", true},
      {"game of an unknown mode", 5, Fields().U32(2).bytes, {"MakeMainMenu"}, "menu", 1, ""},
      {"game whose board cannot be read", 5, Fields().U32(0).bytes, {"MakeGame", "MakeMainMenu"},
       "menu", 1, "game@4", false, [](World& w) { w.screens.loadFails.insert("game"); }},
      {"game of a pack no longer installed", 5, Fields().U32(0).bytes, {"MakeMainMenu"}, "menu", 1,
       "", false, [](World& w) { w.controller.gameState.packId = u"gone"; }},
      {"game whose screens cannot be made", 5, Fields().U32(0).bytes, {"MakeGame", "MakeMainMenu"},
       "menu", 1, "", false, [](World& w) { w.screens.refuse.insert("game"); }},
      {"custom game of a picture gone", 5,
       Fields().U32(1).Str(u"/nowhere/p.jpg").Str(u"main").Str(u"p0.msk").bytes, {"MakeMainMenu"},
       "menu", 1, ""},
      {"overview", 6, Fields().Raw(picture_result).U32(3).bytes, {"MakeOverview"}, "overview", 6,
       "overview@28"},
      {"pack completed", 7, {9, 9}, {"MakeCongratulation"}, "summary", 7, "summary@0"},
      {"options", 8, {8}, {"MakeOptions"}, "options", 8, "options@0"},
      {"help", 9, {9}, {"MakeHelp(-)"}, "help", 9, "help@0"},
      {"custom picture", 10, {10}, {"MakeCustomPicture(-)"}, "custom", 10, "custom@0"},
      {"difficulty", 11, Fields().Str(u"/p.jpg").U32(5).bytes,
       {"MakeDifficulty(/p.jpg)", "InitDifficulty"}, "difficulty", 11, "",
       false, [](World& w) { w.screens.difficulty.result = 6; }},
      {"difficulty of a picture too small", 11, Fields().Str(u"/p.jpg").bytes,
       {"MakeDifficulty(/p.jpg)", "MakeMessage(Warning, The image too small)"}, "message", 1, "",
       false, [](World& w) { w.screens.difficulty.result = 1; }},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own World, so refusals, log lines and a game left by one row cannot reach
    // the next.
    World w;
    if (c.setUp) c.setUp(w);
    w.ShowIntro();
    w.controller.gameState.screenId = c.id;
    w.controller.gameState.screenBlob = c.blob;
    const size_t from = w.log.lines.size();
    // Taken after the intro's switch, so that only repaints made by the restore are counted.
    const int32_t invalidated = w.host.invalidate_all_count;
    w.controller.RestoreState(nullptr);

    Lines calls;
    std::string loaded;
    for (const std::string& line : w.log.Since(from)) {
      // InitDifficulty is named separately because it lacks the "Make" prefix but belongs to the
      // expected order of calls. Other lines, such as activations, are left out of the comparison.
      if (line.rfind("Make", 0) == 0 || line == "InitDifficulty") calls.push_back(line);
      const size_t at = line.find(".LoadState@");
      // Cuts ".LoadState" out and keeps the "@", which stands 10 characters after the dot:
      // "packs.LoadState@10" becomes "packs@10".
      if (at != std::string::npos) loaded = line.substr(0, at) + line.substr(at + 10);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(w.CurrentName(), c.current);
    EXPECT_EQ(w.host.screen().get(), w.controller.currentScreen.get());
    EXPECT_EQ(w.controller.gameState.screenId, c.screenId);
    EXPECT_EQ(loaded, c.loaded);
    EXPECT_EQ(w.controller.HasGame(), c.hasGame);
    // These flags are checked in every row, the failing ones included. A restore that gave up with
    // saveBlocked still set would stop later saves, and one that left invalidateAfterSwitch off
    // would stop later switches from repainting.
    EXPECT_FALSE(w.controller.saveBlocked);
    EXPECT_TRUE(w.controller.invalidateAfterSwitch);
    // Restoring a game makes two switches, to the preview and then to the game, yet the view is
    // repainted once, after the final screen is in place.
    EXPECT_EQ(w.host.invalidate_all_count, invalidated + 1) << "one repaint at the end";
  }
}

TEST(RestoreTest, TheRestoredGameComesBackBehindItsPreview) {
  World w;
  w.ShowIntro();
  w.controller.gameState.screenId = 5;
  w.controller.gameState.screenBlob = Fields().U32(0).U32(77).bytes;
  w.controller.RestoreState(nullptr);
  EXPECT_EQ(w.screens.made["game"]->loaded, (Fields().U32(77).bytes));
  // The game is reached by way of its preview, so the preview with id 4 is the previous screen and
  // ReturnToPreviousScreen has somewhere to go.
  EXPECT_EQ(w.controller.previousScreen, w.controller.keptPreviewScreen);
  EXPECT_EQ(w.controller.previousScreenId, 4u);
  // The preview's switch came out of the intro with its transition; the
  // game's own switch kept it.
  EXPECT_EQ(w.screens.gameRequest.colourA, 0x112233u);
}

TEST(RestoreTest, OverviewIsPreparedAtOnceFromItsResult) {
  World w;
  w.ShowIntro();
  w.controller.gameState.screenId = 6;
  w.controller.gameState.screenBlob = Fields().U32(48).U32(61000).U32(0).U32(48).U32(1).U32(0).Str(u"").bytes;
  w.controller.RestoreState(nullptr);
  EXPECT_EQ(w.screens.overviewResult.timeMs, 61000u);
  EXPECT_EQ(w.screens.overviewResult.pieceCount, 48u);
  EXPECT_EQ(w.screens.overviewResult.newRecord, 1u);
  EXPECT_EQ(w.screens.overviewText, u"text of p0");
  EXPECT_NE(w.screens.overviewPicture, nullptr) << "the picture is loaded from the pack";
  // PrepareFinish in the log shows that a restored overview is brought to its finished layout by
  // the controller and does not wait for further steps.
  EXPECT_NE(std::find(w.log.lines.begin(), w.log.lines.end(), "overview.PrepareFinish"),
            w.log.lines.end());
}

TEST(RestoreTest, WithoutAMainMenuTheProgramEnds) {
  World w;
  // The main menu is what a failed restore falls back to. When even that is refused there is no
  // screen left to show, so the controller quits with a message.
  w.screens.refuse.insert("menu");
  w.ShowIntro();
  w.controller.RestoreState(nullptr);
  EXPECT_EQ(w.host.quit_message, u"Can not create main menu");
}

TEST(RestoreTest, AReturnStateOutlivesTheScreenThatHandsItOver) {
  World w;
  w.ShowIntro();
  ASSERT_TRUE(w.controller.ShowOptions(nullptr));
  // The options screen holds the only reference and lets go of it as soon
  // as it is deactivated, inside the restore's first switch.
  RefPtr<GameState> snapshot = MakeRef<GameState>();
  snapshot->screenId = 3;
  snapshot->screenBlob = Fields().Str(u"main").U32(0).U32(1).U32(5).bytes;
  // The raw pointer is taken before the reference is moved away, so from here the options screen's
  // callback owns the snapshot alone. RestoreState has to take a reference of its own before it
  // switches, or it would go on reading the blob after the snapshot is freed.
  GameState* handed = snapshot.get();
  // The shared_ptr lets the callback be copied, as std::function requires, while all copies refer
  // to the same reference. It also lets a lambda that is not mutable clear it.
  auto held = std::make_shared<RefPtr<GameState>>(std::move(snapshot));
  w.screens.made["options"]->onDeactivate = [held] { *held = nullptr; };
  w.controller.RestoreState(handed);
  EXPECT_EQ(w.CurrentName(), "grid");
  EXPECT_EQ(w.screens.made["grid"]->loaded, (Fields().U32(5).bytes));
}

// ---- Game flow -------------------------------------------------------------------------

TEST(FlowTest, StartPictureFailsWithoutHoldingAGame) {
  struct Case {
    const char* what;
    std::function<void(World&)> breakIt;
  } cases[] = {
      {"no current pack", [](World& w) { w.controller.gameState.packId = u"gone"; }},
      {"index past the pictures", [](World& w) { w.controller.gameState.pictureIndex = 3; }},
      {"picture missing", [](World& w) { w.files->Delete(u"p0.jpg"); }},
      {"mask missing", [](World& w) { w.files->Delete(u"p0.msk"); }},
      {"screens refused", [](World& w) { w.screens.refuse.insert("game"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.ShowIntro();
    // The change comes after the intro is up, and each case stops StartPicture at a different
    // stage: finding the pack, checking the index (pictures are 0 to 2, so 3 is out), reading the
    // picture, reading the mask, making the screens.
    c.breakIt(w);
    EXPECT_FALSE(w.controller.StartPicture(nullptr, nullptr));
    EXPECT_FALSE(w.controller.HasGame());
    // A failed start must leave neither half of the game and preview pair behind, and must not
    // switch, so the intro is still current.
    EXPECT_EQ(w.controller.keptPreviewScreen, nullptr);
    EXPECT_EQ(w.CurrentName(), "intro");
  }
}

TEST(FlowTest, StartPackPictureShowsThePreviewOfTheGame) {
  World w;
  w.ShowIntro();
  // A separate small bitmap whose identity is checked below: the screen picture has to reach the
  // factory as the same object, apart from the 32 by 24 picture loaded from the pack.
  RefPtr<Bitmap> screen_picture = MakeRef<Bitmap>(Size{4, 4}, PixelFormat::kRgb565);
  ASSERT_TRUE(w.controller.StartPackPicture(u"main", 2, nullptr, screen_picture));
  EXPECT_EQ(w.controller.gameState.pictureIndex, 2u);
  EXPECT_EQ(w.CurrentName(), "preview");
  EXPECT_EQ(w.controller.gameState.screenId, 4u);
  EXPECT_TRUE(w.controller.HasGame());
  ASSERT_NE(w.screens.gameRequest.picture, nullptr);
  EXPECT_EQ(w.screens.gameRequest.picture->GetSize(), (Size{32, 24}));
  EXPECT_EQ(w.screens.gameRequest.screenPicture, screen_picture);
  EXPECT_FALSE(w.screens.gameRequest.custom);
  // A start with an unknown pack fails without harming the game already held; ShowGame on the next
  // line still finds it.
  EXPECT_FALSE(w.controller.StartPackPicture(u"other", 0, nullptr, nullptr));
  EXPECT_TRUE(w.controller.ShowGame());
  EXPECT_EQ(w.CurrentName(), "game");
  EXPECT_TRUE(w.controller.CloseGame());
  EXPECT_FALSE(w.controller.HasGame());
  // Closing lets go of both kept screens, so neither the game nor its preview can be shown any
  // more and both calls answer false.
  EXPECT_FALSE(w.controller.ShowGame());
  EXPECT_FALSE(w.controller.ShowPreview());
}

TEST(FlowTest, FinishedPicturesRecordTheirBestTime) {
  struct Case {
    const char* what;
    // An empty list means the pack has no progress record at all, so the first solve also checks
    // that the record is created.
    std::vector<uint32_t> before;  // times of the pack before; none: no record
    uint32_t mode;
    uint32_t time;
    uint32_t newRecord;
    std::vector<uint32_t> after;
  } cases[] = {
      {"first solve", {}, 0, 900, 1, {900}},
      {"better", {1000}, 0, 900, 1, {900}},
      {"equal", {900}, 0, 900, 0, {900}},
      {"worse", {800}, 0, 900, 0, {800}},
      {"custom picture", {800}, 1, 100, 0, {800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.ShowIntro();
    if (!c.before.empty()) w.controller.gameState.progress.push_back({u"main", u"", c.before});
    ASSERT_TRUE(w.controller.StartPicture(nullptr, nullptr));
    w.controller.ShowGame();
    PictureResult result;
    result.timeMs = c.time;
    result.pieceCount = 12;
    result.mode = c.mode;
    // Set to the opposite of what is expected, so the check passes only if the controller
    // overwrites the field.
    result.newRecord = 1 - c.newRecord;  // the controller decides
    EXPECT_TRUE(w.controller.OnPictureFinished(result, nullptr));
    EXPECT_EQ(w.screens.overviewResult.newRecord, c.newRecord);
    EXPECT_FALSE(w.controller.HasGame());
    EXPECT_EQ(w.CurrentName(), "overview");
    // HasGame is already false here, but the game screen itself lives on as the previous screen,
    // because its exit effect still needs it.
    EXPECT_EQ(w.controller.previousScreen, w.screens.made["game"]) << "the game leaves through its effect";
    ASSERT_NE(w.controller.gameState.FindProgress(u"main"), nullptr);
    EXPECT_EQ(w.controller.gameState.FindProgress(u"main")->times, c.after);
    GameState written;
    // The progress file is written for pack pictures even when the time is equal or worse, and not
    // at all for a custom one, so whether it can be read depends on the mode and not on newRecord.
    EXPECT_EQ(ReadProgressFile(written, *w.controller.userDataFileSystem, kProgressFileName),
              c.mode == 0);
  }
}

// A user-data folder that refuses every file: a plain file stands where it
// should be (root is refused too). The player is told at once, the times stay
// in memory, and the end of the program tries again.
TEST(FlowTest, AFailedProgressWriteIsToldAndTriedAgainAtTheEnd) {
  World w;
  w.ShowIntro();
  // Leaves the intro behind, since SaveStateFile writes nothing while it runs and the saves at the
  // end of this test would then prove nothing.
  w.controller.RestoreState(nullptr);
  // The working file system is kept so that it can be put back later, to show that the second
  // attempt writes the time held in memory.
  const RefPtr<FileSystem> writable = w.controller.userDataFileSystem;
  const std::filesystem::path blocked = w.user.root().Write("blocked", "not a folder");
  w.controller.userDataFileSystem = CreateFolderFileSystem(Utf8ToUtf16(blocked.string()));
  ASSERT_TRUE(w.controller.StartPicture(nullptr, nullptr));
  w.controller.ShowGame();
  PictureResult result;
  result.timeMs = 900;
  result.pieceCount = 12;

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(w.controller.OnPictureFinished(result, nullptr));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(blocked.string() + "/progress.dat: cannot be written (Not a directory)"),
            std::string::npos) << said;
  EXPECT_EQ(LastMake(w.log), "MakeMessage(Warning, The game can not be saved)");
  EXPECT_EQ(w.CurrentName(), "message");
  EXPECT_EQ(w.controller.previousScreen, w.screens.made["game"]) << "the game leaves through its effect";
  EXPECT_FALSE(w.controller.HasGame());
  ASSERT_NE(w.controller.gameState.FindProgress(u"main"), nullptr);
  EXPECT_EQ(w.controller.gameState.FindProgress(u"main")->times, std::vector<uint32_t>{900});

  // OK goes on to the overview, laid out at once.
  ASSERT_NE(w.screens.firstAction, nullptr);
  EXPECT_EQ(w.screens.firstAction->Invoke(0, 0), 1);
  EXPECT_EQ(w.CurrentName(), "overview");
  // The result has to be carried by the message's action, with the record flag the controller
  // worked out, because the overview is made only after OK.
  EXPECT_EQ(w.screens.overviewResult.timeMs, 900u);
  EXPECT_EQ(w.screens.overviewResult.newRecord, 1u);
  EXPECT_NE(std::find(w.log.lines.begin(), w.log.lines.end(), "overview.PrepareFinish"),
            w.log.lines.end());

  // The end of the program: still refused, so the caller hears of it.
  ::testing::internal::CaptureStderr();
  // Both files are attempted though the first one fails, as the two messages below show, and the
  // failure is returned to the caller.
  EXPECT_FALSE(w.controller.SaveStateFile());
  const std::string at_end = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(at_end.find("progress.dat: cannot be written"), std::string::npos) << at_end;
  EXPECT_NE(at_end.find("state.dat: cannot be written"), std::string::npos) << at_end;

  // The folder is back: the end writes both, the time included.
  w.controller.userDataFileSystem = writable;
  EXPECT_TRUE(w.controller.SaveStateFile());
  // Read into a new GameState, so the 900 found here comes from the file and not from the
  // controller's memory.
  GameState read;
  ASSERT_TRUE(ReadProgressFile(read, *writable, kProgressFileName));
  ASSERT_NE(read.FindProgress(u"main"), nullptr);
  EXPECT_EQ(read.FindProgress(u"main")->times, std::vector<uint32_t>{900});
  EXPECT_TRUE(std::filesystem::exists(w.UserFile("state.dat")));
  // Once written, the progress is not written again at the end.
  std::filesystem::remove(w.UserFile("progress.dat"));
  EXPECT_TRUE(w.controller.SaveStateFile());
  EXPECT_FALSE(std::filesystem::exists(w.UserFile("progress.dat")));
}

TEST(FlowTest, NextPictureThenThePackSummary) {
  World w;
  w.ShowIntro();
  // Four times for a pack of three pictures. The sum is 1000 + 500 = 1500: kNoTime marks an
  // unsolved picture and is skipped, and the 7 at index 3 lies past the last picture and is not
  // counted.
  w.controller.gameState.progress.push_back({u"main", u"", {1000, kNoTime, 500, 7}});
  w.controller.gameState.pictureIndex = 1;
  w.controller.NextPicture();
  EXPECT_EQ(w.controller.gameState.pictureIndex, 2u);
  EXPECT_EQ(w.CurrentName(), "preview");
  w.controller.DropGame();
  // The index goes from 2 to 3, which equals the number of pictures, so there is nothing left to
  // start and the pack summary is shown.
  w.controller.NextPicture();
  EXPECT_EQ(w.controller.gameState.pictureIndex, 3u) << "kept past the last picture";
  EXPECT_EQ(w.CurrentName(), "summary");
  EXPECT_EQ(w.controller.gameState.screenId, 7u);
  EXPECT_EQ(w.screens.summary.packName, u"Main");
  EXPECT_EQ(w.screens.summary.pictureCount, 3u);
  EXPECT_EQ(w.screens.summary.totalPieces, 12u + 24u + 36u);
  EXPECT_EQ(w.screens.summary.totalTimeMs, 1500u) << "unsolved pictures add nothing";

  w.controller.gameState.packId = u"gone";
  w.controller.NextPicture();
  // Without its pack there is neither a next picture nor a summary to show, so the controller ends
  // the program with this message.
  EXPECT_EQ(w.host.quit_message, u"Invalid game pack");
}

TEST(FlowTest, CustomPicturesThroughTheDifficultyScreen) {
  World w;
  w.ShowIntro();
  const std::filesystem::path picture = w.user.root().path() / "wide.jpg";
  {
    const Bytes jpeg = testing::EncodeJpeg(60, 40, testing::Rgb{0, 0, 200});
    w.user.root().Write("wide.jpg", std::string(jpeg.begin(), jpeg.end()));
  }
  const std::u16string path = os::FromHostPath(picture.string());
  w.controller.gameState.selectedItem = u"custom";

  // Problems are warnings whose OK leads back to the carousel.
  RefPtr<GameState> return_state = MakeRef<GameState>();
  for (int32_t problem = 0; problem < 4; ++problem) {
    // Results 0 to 3 are problems and pick the warning text in this order. In the same way a
    // restored difficulty screen with result 1 reports "The image too small".
    w.screens.difficulty.result = problem;
    const size_t from = w.log.lines.size();
    // True means that a screen was shown, here a warning, and not that a game has begun.
    EXPECT_TRUE(w.controller.BeginCustomGame(path, Size{0, 0}, return_state));
    const std::string texts[] = {"The image not found", "The image too small",
                                 "The image has bad aspect", "The mask not found"};
    EXPECT_EQ(w.log.Since(from)[1], "MakeMessage(Warning, " + texts[problem] + ")");
  }
  ASSERT_TRUE(w.screens.firstAction);
  // Puts a game in progress before the OK of the last warning is invoked, so that the check below
  // can show the carousel ending it.
  w.controller.StartPicture(nullptr, nullptr);
  ASSERT_TRUE(w.controller.HasGame());
  w.screens.firstAction->Invoke(0, 0);
  EXPECT_EQ(LastMake(w.log), "MakeSelectPack(custom)") << "the last selected item";
  // The very object given to BeginCustomGame arrives at the carousel, so the way back to the
  // earlier screen survives the detour through the warning.
  EXPECT_EQ(w.screens.returnState, return_state);
  EXPECT_FALSE(w.controller.HasGame()) << "the carousel ends a game in progress";

  // One choice starts at once, cut by the mask's size.
  w.screens.difficulty = DifficultyChoice{DifficultyChoice::kSingleChoice, u"main", u"p1.msk"};
  EXPECT_TRUE(w.controller.BeginCustomGame(path, Size{0, 0}, nullptr));
  EXPECT_EQ(w.CurrentName(), "preview");
  EXPECT_TRUE(w.screens.gameRequest.custom);
  EXPECT_EQ(w.screens.gameRequest.picturePath, path);
  EXPECT_EQ(w.screens.gameRequest.maskPath, u"p1.msk");
  EXPECT_EQ(w.screens.gameRequest.colourA, 0xFFFFFFu);
  ASSERT_NE(w.screens.gameRequest.picture, nullptr);
  // The file is 60 by 40, but the game receives 32 by 24: the picture is fitted to the mask before
  // it reaches the factory.
  EXPECT_EQ(w.screens.gameRequest.picture->GetSize(), (Size{32, 24}));
  // A custom game takes on the pack that its mask comes from, so gameState names the place where
  // the mask can be found again.
  EXPECT_EQ(w.controller.gameState.packId, u"main");
  EXPECT_EQ(w.controller.gameState.pictureIndex, 0u) << "a custom game records no pack picture";

  // Several choices: the difficulty screen.
  w.screens.difficulty = DifficultyChoice{6, u"", u""};
  EXPECT_TRUE(w.controller.BeginCustomGame(path, Size{60, 40}, nullptr));
  EXPECT_EQ(w.CurrentName(), "difficulty");
  EXPECT_EQ(w.controller.gameState.screenId, 11u);
  // A mask that is not there, or whose header is damaged, starts nothing.
  EXPECT_FALSE(w.controller.StartCustomGame(u"main", u"none.msk", path));
  // A mask header with 0 as its first value. The file exists, so this reaches the check of its
  // contents, while "none.msk" fails earlier, when it is looked up.
  w.files->Add(u"bad.msk", MaskHeader(0, 24, 12));
  EXPECT_FALSE(w.controller.StartCustomGame(u"main", u"bad.msk", path));
  EXPECT_FALSE(w.controller.HasGame());
}

TEST(FlowTest, ShowOperations) {
  World w;
  w.ShowIntro();
  // The in-game menu answers true even when it cannot be shown.
  w.screens.refuse.insert("gamemenu");
  // The answer says nothing about success here: the menu was refused and the intro is still
  // current. Callers have to look at the current screen instead.
  EXPECT_TRUE(w.controller.ShowGameMenu(nullptr, nullptr));
  EXPECT_EQ(w.CurrentName(), "intro");
  w.screens.refuse.clear();
  EXPECT_TRUE(w.controller.ShowGameMenu(nullptr, nullptr));
  // The menu has no id of its own. The id recorded is that of what lies beneath it: 6 when no game
  // screen is passed, 4 when one is.
  EXPECT_EQ(w.controller.gameState.screenId, 6u) << "over a finished picture";
  ASSERT_TRUE(w.controller.StartPicture(nullptr, nullptr));
  EXPECT_TRUE(w.controller.ShowGameMenu(nullptr, w.controller.keptGameScreen));
  EXPECT_EQ(w.controller.gameState.screenId, 4u) << "over a game in progress";

  // The follow-up help is remembered only once it could be shown.
  w.screens.refuse.insert("help");
  EXPECT_FALSE(w.controller.ShowHelpThenContinue(1, u"", 0));
  // If the number were stored before the screen is made, a refused help screen would count as seen
  // and would not be offered again.
  EXPECT_EQ(w.controller.gameState.followUpHelpShown, 0u);
  w.screens.refuse.clear();
  EXPECT_TRUE(w.controller.ShowHelpThenContinue(1, u"", 0));
  EXPECT_EQ(w.controller.gameState.followUpHelpShown, 1u);

  // The custom picture screen cuts in without a transition.
  FakeScreen* before = w.Current();
  // The current screen now has a transition to offer, so the missing overlay below shows that the
  // switch did not ask for one, and not that none was available.
  before->exit = MakeRef<LoggedTransition>(w.log, "t", 40, 5);
  EXPECT_TRUE(w.controller.BrowseCustomPicture(nullptr));
  EXPECT_EQ(w.log.lines.back(), "custom.Activate(true)");
  EXPECT_EQ(w.host.overlay(), nullptr);
  w.screens.refuse.insert("custom");
  const int32_t invalidated = w.host.invalidate_all_count;
  EXPECT_FALSE(w.controller.ShowCustomPictureScreen(nullptr, nullptr, false));
  // Even the failed attempt repaints once, so the view is drawn again although no screen has
  // changed.
  EXPECT_EQ(w.host.invalidate_all_count, invalidated + 1);

  // The carousel drops the game and opens on the remembered item.
  w.controller.SetSelectedItem(u"zoo");
  ASSERT_TRUE(w.controller.StartPicture(nullptr, nullptr));
  EXPECT_TRUE(w.controller.ShowSelectPack(nullptr, nullptr));
  // With no item given, the carousel opens on the one set by SetSelectedItem. An item passed by
  // the caller, as in the second call below, is used directly.
  EXPECT_EQ(LastMake(w.log), "MakeSelectPack(zoo)");
  EXPECT_FALSE(w.controller.HasGame());
  EXPECT_TRUE(w.controller.ShowSelectPack(u"main", nullptr));
  EXPECT_FALSE(w.controller.ShowSelectImage(u"gone", 0, 0, nullptr));

  w.controller.Quit();
  // Quit reaches the host exactly once; the screens and operations before it in this test must not
  // have asked the host to quit.
  EXPECT_EQ(w.host.quit_count, 1);
}

}  // namespace
}  // namespace qel
