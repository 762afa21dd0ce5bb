/*
 * Runs the language selector on a folder with three language files and checks its exit code and
 * which files remain. Some tests call ParlanceMain in this process, with a lambda as the dialog
 * and the test holding the mutex to play the running instance. Others start the built program and
 * steer it through the environment or a script. The remaining files matter as much as the code,
 * since 2 stands both for Cancel and for a closed window.
 */
#include "langsel/parlance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/utf.h"
#include "platform/os/device_profile.h"
#include "platform/os/named_mutex.h"
#include "platform/os/process.h"
#include "platform/os/window_link.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineOf, TheFolderIsEverythingButTheOptions) {
  EXPECT_EQ(CommandLineOf({"Parlance", "/games/Qel Puzzle/", "--screen=240x320"}),
            u"/games/Qel Puzzle/");
  // The program name is skipped, options drop out wherever they stand, and the remaining words are
  // joined by one blank, so an unquoted path with a blank is whole again.
  EXPECT_EQ(CommandLineOf({"Parlance", "--headless", "/games/Qel", "Puzzle/"}), u"/games/Qel Puzzle/");
  EXPECT_EQ(CommandLineOf({"Parlance"}), u"");
}

class ParlanceTest : public ::testing::Test {
 protected:
  ParlanceTest() {
    folder_.Write("QelPuzzle.txt", "en|en\n");
    folder_.Write("QelPuzzle.txt.de", "en|de\n");
    folder_.Write("QelPuzzle.txt.ru", "en|ru\n");
    os::DeviceProfile profile;
    // 0x0407 AND 0x3FF is 7, and OR 0x400 gives 0x0407 again, which is German: the file ending in
    // .de is the preselected one when ParlanceMain runs in this process.
    profile.ui_language_id = 0x0407;
    os::SetDeviceProfile(profile);
  }
  std::string Folder() const { return folder_.path().string() + "/"; }
  std::set<std::string> Names() const { return testing::FileNames(folder_.path()); }
  std::string Read(const std::string& name) const {
    return testing::ReadFile(folder_.path() / name);
  }
  const std::set<std::string> kAll = {"QelPuzzle.txt", "QelPuzzle.txt.de", "QelPuzzle.txt.ru"};

  testing::IsolatedUser user_;
  testing::TempDir folder_;
};

TEST_F(ParlanceTest, ASecondStartHandsItsFolderToTheRunningOne) {
  uint32_t error = 0;
  // Holding the mutex under the program's name makes ParlanceMain's own Create report
  // kErrorAlreadyExists, which sends it down the path of a second instance.
  os::NamedMutex first = os::NamedMutex::Create(kParlanceName, &error);
  ASSERT_TRUE(first.IsOwner());
  auto link = os::WindowLink::Listen(dialog::WindowClassOf(u"Language"));
  ASSERT_TRUE(link);
  bool shown = false;
  const int32_t code = ParlanceMain({"Parlance", Folder()}, [&](const dialog::ListDialog&) {
    shown = true;
    return dialog::ListDialogAnswer{true, 0, -1};
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(Names(), kAll);

  const std::vector<os::RemoteRequest> requests = link->TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, os::RemoteRequest::Kind::kCopyData);
  const std::u16string folder = Utf8ToUtf16(Folder());
  // Two bytes per unit, low byte first, with the closing NUL sent along.
  ASSERT_EQ(requests[0].data.size(), (folder.size() + 1) * 2);
  std::u16string sent;
  for (size_t i = 0; i + 1 < requests[0].data.size(); i += 2) {
    sent += static_cast<char16_t>(requests[0].data[i] | (requests[0].data[i + 1] << 8));
  }
  EXPECT_EQ(sent, folder + u'\0');
  EXPECT_EQ(requests[1].kind, os::RemoteRequest::Kind::kBringToFront);
}

TEST_F(ParlanceTest, ASecondStartThatFindsNoWindowRunsAfterAll) {
  testing::FakeClock clock;
  uint32_t error = 0;
  os::NamedMutex first = os::NamedMutex::Create(kParlanceName, &error);
  ASSERT_TRUE(first.IsOwner());
  const uint32_t start = clock.TickCount();
  bool shown = false;
  const int32_t code = ParlanceMain({"Parlance", Folder()}, [&](const dialog::ListDialog& d) {
    shown = true;
    return dialog::ListDialogAnswer{false, dialog::kIdOk, d.selection};
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(code, dialog::kIdOk);
  // 25 tries fail and each sleeps 100 ms, the last one too, so 2500 ms pass on the fake clock
  // before the dialog runs after all.
  EXPECT_EQ(clock.TickCount() - start, kInstanceTries * kInstanceRetryMs);
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|de\n");
}

// The program itself, as the setup library starts it.
class ParlanceProgramTest : public ParlanceTest {
 protected:
  int32_t Run(std::vector<std::u16string> args) {
    os::Process p = os::Process::Start(Utf8ToUtf16(QEL_PARLANCE), args);
    // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and so does not
    // compile in a function that answers one.
    EXPECT_TRUE(p.IsOpen());
    EXPECT_EQ(p.Wait(60000), os::WaitResult::kExited);
    int32_t code = -1;
    EXPECT_TRUE(p.ExitCode(&code));
    return code;
  }
  std::u16string DeviceFile(const std::string& lines) {
    // Written below user_ and not into folder_, where the file would turn up in Names().
    return Utf8ToUtf16(user_.root().Write("device.txt", lines).string());
  }
};

TEST_F(ParlanceProgramTest, AScriptedAnswerChoosesWithoutAWindow) {
  testing::ScopedEnv answer(dialog::kAnswerVariable, "ok:Russian");
  EXPECT_EQ(Run({Utf8ToUtf16(Folder())}), dialog::kIdOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|ru\n");
}

TEST_F(ParlanceProgramTest, AnUnusableAnswerLeavesEveryFile) {
  testing::ScopedEnv answer(dialog::kAnswerVariable, "ok:Klingon");
  // No entry is called Klingon, so nothing is chosen. Cancel would answer 2 as well but leave a
  // single file; finding all three tells the two apart.
  EXPECT_EQ(Run({Utf8ToUtf16(Folder())}), 2);
  EXPECT_EQ(Names(), kAll);
}

TEST_F(ParlanceProgramTest, TheDialogWindowCanBeDrivenByAHeadlessScript) {
  testing::ScopedEnv answer(dialog::kAnswerVariable, nullptr);
  const std::string script = user_.root().Write("choose.txt", "wait 100\nkey Down\nkey Return\n").string();
  // The device is German, so German is preselected and Down moves to Russian.
  EXPECT_EQ(Run({Utf8ToUtf16(Folder()), u"--script=" + Utf8ToUtf16(script),
                 u"--device=" + DeviceFile("screen=240x320\nlanguage=de_DE\n")}),
            dialog::kIdOk);
  EXPECT_EQ(Names(), (std::set<std::string>{"QelPuzzle.txt"}));
  EXPECT_EQ(Read("QelPuzzle.txt"), "en|ru\n");
}

TEST_F(ParlanceProgramTest, AScriptThatClosesTheWindowChangesNothing) {
  testing::ScopedEnv answer(dialog::kAnswerVariable, nullptr);
  const std::string script = user_.root().Write("close.txt", "wait 100\nquit\n").string();
  EXPECT_EQ(Run({Utf8ToUtf16(Folder()), u"--script=" + Utf8ToUtf16(script)}), 2);
  EXPECT_EQ(Names(), kAll);
}

TEST_F(ParlanceProgramTest, WithoutADisplayItEndsAtOnceAndLeavesEveryFile) {
  // With no X11 or Wayland display and no SDL driver named by the environment, the dialog has
  // nowhere to open its window.
  testing::ScopedEnv answer(dialog::kAnswerVariable, nullptr);
  testing::ScopedEnv display("DISPLAY", nullptr);
  testing::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  testing::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // As the setup library starts it: nobody chose, so the game keeps reading
  // the plain (English) file and the choice can still be made later.
  EXPECT_EQ(Run({Utf8ToUtf16(Folder())}), LanguageDialog::kExitSystemClose);
  EXPECT_EQ(Names(), kAll);
}

}  // namespace
}  // namespace qel
