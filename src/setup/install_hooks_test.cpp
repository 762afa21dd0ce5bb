/*
 * Runs the setup hooks against an emulated device: a test sets a device profile, fills a temporary
 * folder, calls a hook, then checks the return code, the messages shown, the files left and the
 * registry. The hooks read process-wide state, so the fixture resets the profile, the message
 * record and the kept Smartphone answer before each test. Where another program is involved, a
 * small child program takes the place of the selector or the running game and leaves a file that
 * tells what it received. Starting a child does not wait for it, so those tests wait for its file
 * before going on.
 */
#include "setup/install_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"
#include "platform/os/device_profile.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "setup/shared_keys.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using os::RegHandle;

// Nine names: six screen-size archives, the two class archives, and GameRoot.dat, which no row of
// kSupportedScreens names and which therefore has to survive on every supported screen.
const char16_t* const kArchives[] = {u"Game_240x240.dat", u"Game_240x320.dat", u"Game_240x400.dat",
                                     u"Game_320x320.dat", u"Game_480x640.dat", u"Game_480x800.dat",
                                     u"GameNormal.dat",   u"GameWide.dat",     u"GameRoot.dat"};

// Waits (a real process runs meanwhile) until the file appears.
bool WaitForFile(const fs::path& file) {
  // At most 2000 rounds of 10 ms, so a child that never writes its file fails the test after some
  // 20 seconds instead of hanging it.
  for (int i = 0; i < 2000 && !fs::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(file);
}

// Members are constructed before the constructor body runs, so user_ is already in place when
// Device sets the first profile. The default is a supported 240x320 Pocket PC; tests that need
// another device call Device again.
class InstallHooksTest : public ::testing::Test {
 protected:
  InstallHooksTest() {
    // Discards messages left from before, because tests compare the exact number shown.
    dialog::TakeShownMessages();
    ForgetSmartphoneAnswer();
    Device(240, 320, 96);
  }
  // Drops the answer again, so that a Smartphone seen by one test does not reach code that runs
  // later in the process.
  ~InstallHooksTest() override { ForgetSmartphoneAnswer(); }

  // Replaces the whole profile. A `ppi` of 0 gives a device without the display key.
  void Device(int32_t width, int32_t height, int32_t ppi, const char16_t* platform = u"PocketPC") {
    os::DeviceProfile profile;
    profile.screen_width = width;
    profile.screen_height = height;
    profile.pixels_per_inch = ppi;
    profile.platform_type = platform;
    os::SetDeviceProfile(profile);
  }
  std::u16string Folder() const { return Utf8ToUtf16(folder_.path().string()); }
  // The tests look at which names remain, so two bytes of content are enough.
  void PutArchives() {
    for (const char16_t* name : kArchives) folder_.Write(Utf16ToUtf8(name), "PK");
  }
  std::set<std::string> Names() const { return testing::FileNames(folder_.path()); }
  // Opens the key without creating it: a missing key or value counts as not set, and asking leaves
  // no trace. `size` goes in as the room available in `value`.
  static bool ReinstallFlagSet() {
    RegHandle key;
    uint32_t value = 0, size = 4, type = 0;
    return os::RegOpenKey(RegHandle::LocalMachine(), kCompanyKey, os::kKeyRead, &key) == os::kRegOk &&
           os::RegQueryValue(key, kReinstallValue, &type, &value, &size) == os::kRegOk && value == 1;
  }

  testing::IsolatedUser user_;
  testing::ScopedEnv windowless_{dialog::kAnswerVariable, "ok"};
  testing::TempDir folder_;
};

TEST_F(InstallHooksTest, PhysicalScreenFollowsThePixelsPerInch) {
  struct Case {
    int32_t width, height, ppi;
    ScreenSize expected;
  };
  // Expected sides are the metric times ppi / 96: 240 at 192 gives 480, and 240 at 144 gives 360.
  // The last size is in no supported row; measuring does not depend on support.
  const Case cases[] = {
      {240, 320, 96, {240, 320}},
      {240, 320, 192, {480, 640}},  // a VGA device reporting quarter-size metrics
      {320, 240, 96, {240, 320}},   // landscape
      {480, 800, 96, {480, 800}},
      {240, 240, 144, {360, 360}},
  };
  for (const Case& c : cases) {
    Device(c.width, c.height, c.ppi);
    const ScreenSize s = PhysicalScreenSize();
    EXPECT_EQ(s.short_side, c.expected.short_side) << c.width << "x" << c.height << "@" << c.ppi;
    EXPECT_EQ(s.long_side, c.expected.long_side) << c.width << "x" << c.height << "@" << c.ppi;
  }
}

TEST_F(InstallHooksTest, AVgaDeviceMeasuredAsTheInstallerDoesIsStill480x640) {
  // Outside the installer the test measures the physical screen; inside it,
  // the library measures a quarter of it and scales it back.
  Device(480, 640, 192);
  // Stays in force until the test ends, so the plain metric and PhysicalScreenSize are both
  // measured under it.
  os::ScopedDensityUnaware as_in_the_installer;
  EXPECT_EQ(os::GetSystemMetrics(os::kSmCxScreen), 240);
  const ScreenSize s = PhysicalScreenSize();
  EXPECT_EQ(s.short_side, 480);
  EXPECT_EQ(s.long_side, 640);
}

TEST_F(InstallHooksTest, DisplayDpiDefaultsAndIsWrittenWhenTheValueIsMissing) {
  Device(240, 320, 0);  // the device publishes no display key
  EXPECT_EQ(GetDisplayDpi(), 96);
  RegHandle probe;
  EXPECT_NE(os::RegOpenKey(RegHandle::LocalMachine(), u"Drivers\\Display", os::kKeyRead, &probe),
            os::kRegOk);  // nothing is created

  RegHandle gpe;
  // Creates the key without its value, the one state in which GetDisplayDpi writes the default.
  ASSERT_EQ(os::RegCreateKey(RegHandle::LocalMachine(), u"Drivers\\Display\\GPE", os::kKeyAllAccess,
                             &gpe, nullptr),
            os::kRegOk);
  EXPECT_EQ(GetDisplayDpi(), 96);
  uint32_t value = 0, size = 4, type = 0;
  ASSERT_EQ(os::RegQueryValue(gpe, u"LogicalPixelsX", &type, &value, &size), os::kRegOk);
  EXPECT_EQ(type, os::kRegDword);
  EXPECT_EQ(value, 96u);
  // A number other than 96 shows that the stored value is read, not the default.
  os::RegSetDword(gpe, u"LogicalPixelsX", 131);
  EXPECT_EQ(GetDisplayDpi(), 131);
}

TEST_F(InstallHooksTest, InitRefusesSmartphonesOnceAskedAndKeepsTheAnswer) {
  Device(240, 320, 96, u"SmartPhone");
  EXPECT_EQ(InstallInit(nullptr, true, false, Folder()), 1);
  const auto shown = dialog::TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, u"Qel Puzzle Setup");
  EXPECT_EQ(shown[0].text,
            u"This version is for Pocket PC devices only.\nPlease install Qel Puzzle for Smartphone.");
  EXPECT_EQ(shown[0].flags & dialog::kMbIconInformation, dialog::kMbIconInformation);
  Device(240, 320, 96);
  EXPECT_EQ(InstallInit(nullptr, true, false, Folder()), 1);  // asked on the first call only
}

TEST_F(InstallHooksTest, InitRefusesScreensWithoutLayout) {
  // Both sides occur in kSupportedScreens, but no row pairs 480 with 480.
  Device(480, 480, 96);
  EXPECT_EQ(InstallInit(nullptr, true, false, Folder()), 1);
  const auto shown = dialog::TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"The resolution of the device (480x480) is not supported.");
}

// The flag is not cleared between the calls, so the combination that sets it has to come last.
TEST_F(InstallHooksTest, InitMarksAReinstallationOnlyOnTheFirstCallOverAnInstalledGame) {
  EXPECT_EQ(InstallInit(nullptr, true, false, Folder()), 0);
  EXPECT_FALSE(ReinstallFlagSet());
  EXPECT_EQ(InstallInit(nullptr, false, true, Folder()), 0);
  EXPECT_FALSE(ReinstallFlagSet());
  EXPECT_EQ(InstallInit(nullptr, true, true, Folder()), 0);
  EXPECT_TRUE(ReinstallFlagSet());
  EXPECT_TRUE(dialog::TakeShownMessages().empty());
}

TEST_F(InstallHooksTest, ExitKeepsTheArchivesOfTheScreen) {
  struct Case {
    int32_t width, height, ppi;
    std::set<std::string> kept;
  };
  // The class archive that goes is the row's `further`: 240x320 loses GameWide.dat and keeps
  // GameNormal.dat. At 192 ppi the same metrics count as 480x640, which turns this round. 400x240
  // is matched as 240x400.
  const Case cases[] = {
      {240, 240, 96, {"Game_240x240.dat", "GameNormal.dat", "GameRoot.dat"}},
      {240, 320, 96, {"Game_240x320.dat", "GameNormal.dat", "GameRoot.dat"}},
      {400, 240, 96, {"Game_240x400.dat", "GameNormal.dat", "GameRoot.dat"}},
      {320, 320, 96, {"Game_320x320.dat", "GameNormal.dat", "GameRoot.dat"}},
      {480, 640, 96, {"Game_480x640.dat", "GameWide.dat", "GameRoot.dat"}},
      {240, 320, 192, {"Game_480x640.dat", "GameWide.dat", "GameRoot.dat"}},
      {480, 800, 96, {"Game_480x800.dat", "GameWide.dat", "GameRoot.dat"}},
  };
  for (const Case& c : cases) {
    Device(c.width, c.height, c.ppi);
    // Every round needs the full set again, since the previous InstallExit deleted part of it.
    PutArchives();
    folder_.Write("QelPuzzle.txt", "en|en\n");
    EXPECT_EQ(InstallExit(nullptr, Folder()), 0);  // no closing separator: one is added
    std::set<std::string> expected = c.kept;
    expected.insert("QelPuzzle.txt");
    EXPECT_EQ(Names(), expected) << c.width << "x" << c.height << "@" << c.ppi;
    for (const auto& e : fs::directory_iterator(folder_.path())) fs::remove(e.path());
  }
  EXPECT_TRUE(dialog::TakeShownMessages().empty());
}

TEST_F(InstallHooksTest, ExitOnARefusedScreenStartsTheSelectorAndAsksForRemoval) {
  Device(480, 480, 96);
  PutArchives();
  fs::copy_file(QEL_RIGGER_TEST_CHILD, folder_.path() / "Parlance");
  // The folder already ends in a separator here, and the arguments checked below show that no
  // second one is added.
  EXPECT_EQ(InstallExit(nullptr, Folder() + u"/"), 1);
  const auto shown = dialog::TakeShownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"The screen of the device (480x480) is not supported.");
  // The selector was started all the same; it leaves its arguments behind,
  // which is the one name that may be new.
  ASSERT_TRUE(WaitForFile(folder_.path() / "parlance.args"));
  std::set<std::string> names = Names();
  names.erase("parlance.args");
  // The nine archives and the selector itself.
  EXPECT_EQ(names.size(), 10u);  // nothing deleted
  EXPECT_EQ(ReadFile(folder_.path() / "parlance.args"), folder_.path().string() + "/\n");
}

TEST_F(InstallHooksTest, TheSelectorGetsTheFolderAsOneArgument) {
  // Spaces, a semicolon and a tilde would split or change the argument if the path passed through
  // a shell.
  const fs::path spaced = folder_.path() / "Qel Puzzle; rm -rf ~";
  fs::create_directories(spaced);
  fs::copy_file(QEL_RIGGER_TEST_CHILD, spaced / "Parlance");
  StartLanguageSelector(Utf8ToUtf16(spaced.string()));
  ASSERT_TRUE(WaitForFile(spaced / "parlance.args"));
  EXPECT_EQ(ReadFile(spaced / "parlance.args"), spaced.string() + "/\n");
  StartLanguageSelector(Utf8ToUtf16((folder_.path() / "missing").string()));  // ignored
}

TEST_F(InstallHooksTest, ExitCreatesTheSharedKeys) {
  EXPECT_EQ(InstallExit(nullptr, Folder()), 0);
  for (const SharedKey& shared : kCreatedSharedKeys) {
    RegHandle key;
    EXPECT_EQ(os::RegOpenKey(RootOf(shared.root), shared.path, os::kKeyRead, &key), os::kRegOk)
        << Utf16ToUtf8(shared.path);
  }
}

class RunningGameTest : public InstallHooksTest {
 protected:
  // Returns once the child has written its ready file, so a close request cannot arrive before the
  // child is up. `mode` decides whether it obeys the request or ignores it.
  os::Process StartGame(const char* mode) {
    ready_ = (user_.root().path() / "ready").string();
    os::Process game = os::Process::Start(Utf8ToUtf16(QEL_RIGGER_TEST_CHILD),
                                          {Utf8ToUtf16(mode), Utf8ToUtf16(ready_)});
    EXPECT_TRUE(game.IsOpen());
    EXPECT_TRUE(WaitForFile(ready_));
    return game;
  }
  std::string Log() const { return ReadFile(ready_ + ".log"); }
  // Set by StartGame; Log is meaningful only after that.
  std::string ready_;
};

TEST_F(RunningGameTest, NoGameNothingToDo) { EXPECT_TRUE(CloseRunningGameWithin(50)); }

TEST_F(RunningGameTest, AGameThatClosesIsNotTerminated) {
  os::Process game = StartGame("obey");
  EXPECT_TRUE(CloseRunningGame());
  ASSERT_EQ(game.Wait(10000), os::WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(game.ExitCode(&code));
  EXPECT_EQ(code, 0);
  // 273 is WM_COMMAND (0x0111) and 57665 is kCloseCommand (0xE141). A single line means the
  // request was posted once.
  EXPECT_EQ(Log(), "post 273 57665 0\n");
}

TEST_F(RunningGameTest, AGameThatStaysIsTerminated) {
  os::Process game = StartGame("ignore");
  // A short wait instead of kCloseWaitMs, since this child sits out the whole of it.
  EXPECT_TRUE(CloseRunningGameWithin(300));
  ASSERT_EQ(game.Wait(10000), os::WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(game.ExitCode(&code));
  EXPECT_EQ(code, 128 + 9);  // ended by the kill, not by itself
  // The game was asked to close before it was ended.
  EXPECT_EQ(Log(), "post 273 57665 0\n");
}

TEST(FormatSize, FillsBothNumbers) {
  EXPECT_EQ(FormatSize(u"(%dx%d)", {480, 480}), u"(480x480)");
  // With both numbers used up, a third placeholder stays as it is.
  EXPECT_EQ(FormatSize(u"%d %d %d", {1, 2}), u"1 2 %d");
}

}  // namespace
}  // namespace qel
