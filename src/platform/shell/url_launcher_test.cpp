/*
 * Runs the launcher against small shell scripts that stand in for the browser and the desktop's
 * opener and record what they were given. The fixture points PATH at its own bin folder, so a
 * lookup there finds just what a test put in it. A test creates its programs, sets the browser
 * variable, starts an address, waits for the process to end and then reads the record.
 */
#include "platform/shell/url_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace qel::shell {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// An address with everything a shell would act on.
constexpr char16_t kTrickyUrl[] =
    u"https://example.test/ext/puzzle/?os=win&lang=en; touch pwned $(id) `id` 'q\" |x";
// Must spell the same address as the wide constant, since the scripts' records are compared as
// bytes.
constexpr char kTrickyUrl8[] =
    "https://example.test/ext/puzzle/?os=win&lang=en; touch pwned $(id) `id` 'q\" |x";

class UrlLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "bin");
    // Only our stand-ins are found along the path.
    path_.emplace("PATH", (dir.path() / "bin").c_str());
  }

  // A program that writes its argument count and arguments, one a line, to
  // `<name>.out` beside the folder's root.
  std::filesystem::path MakeProgram(const std::string& relative, const std::string& name) {
    const std::filesystem::path out = dir.path() / (name + ".out");
    // printf repeats its format for each argument, so the count comes first and every argument
    // gets its own line: one address gives "1", then the address. An address split in two would
    // give "2".
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out.string() + "'\n";
    const std::filesystem::path program = dir.Write(relative, script);
    ::chmod(program.c_str(), 0755);
    return program;
  }

  void SetBrowser(const char* value) {
    browser_.reset();
    browser_.emplace(kBrowserVariable, value);
  }

  // What the program called `name` was given, after it ended.
  std::string Output(const std::string& name) {
    // A script that ran leaves at least its count line, so the tests read an empty result as
    // "never started".
    return testing::ReadFile(dir.path() / (name + ".out"));
  }

  // The record is complete only once the script has ended, so this comes before Output. A failed
  // assertion here leaves just this helper, not the test.
  static void WaitFor(os::Process& process) {
    ASSERT_TRUE(process.IsOpen());
    ASSERT_EQ(process.Wait(20000), os::WaitResult::kExited);
  }

  // Declared first so that it is destroyed last, after both environment overrides.
  TempDir dir;
  std::optional<ScopedEnv> path_;
  std::optional<ScopedEnv> browser_;
};

TEST_F(UrlLauncherTest, TheBrowserGetsTheAddressAsItsOneArgument) {
  const auto browser = MakeProgram("browser", "browser");
  MakeProgram("bin/xdg-open", "opener");
  SetBrowser(browser.c_str());
  os::Process process = StartUrlProcess(kTrickyUrl);
  WaitFor(process);
  EXPECT_EQ(Output("browser"), std::string("1\n") + kTrickyUrl8 + "\n");
  EXPECT_EQ(Output("opener"), "");  // the second try was not needed
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST_F(UrlLauncherTest, ABrowserNameIsLookedUpAlongThePath) {
  MakeProgram("bin/my-browser", "browser");
  SetBrowser("my-browser");
  os::Process process = StartUrlProcess(u"https://example.test/a");
  WaitFor(process);
  EXPECT_EQ(Output("browser"), "1\nhttps://example.test/a\n");
}

TEST_F(UrlLauncherTest, WithoutAUsableBrowserTheOpenerTakesTheAddress) {
  MakeProgram("bin/xdg-open", "opener");
  // Unset and empty skip the first try; the other two fail to start, one by lookup, one by path.
  for (const char* browser : {static_cast<const char*>(nullptr), "", "no-such-browser",
                              "/nowhere/browser"}) {
    SCOPED_TRACE(browser ? browser : "(unset)");
    // Otherwise the previous round's record could pass for this one's.
    std::filesystem::remove(dir.path() / "opener.out");
    SetBrowser(browser);
    os::Process process = StartUrlProcess(kTrickyUrl);
    WaitFor(process);
    EXPECT_EQ(Output("opener"), std::string("1\n") + kTrickyUrl8 + "\n");
  }
}

// The bin folder stays empty, so the opener is not found either.
TEST_F(UrlLauncherTest, NothingToStartIsAFailure) {
  SetBrowser("no-such-browser");
  EXPECT_FALSE(StartUrlProcess(u"https://example.test/").IsOpen());
  EXPECT_FALSE(OpenUrl(u"https://example.test/"));
}

TEST_F(UrlLauncherTest, AnAddressThatReadsAsAnOptionIsRefused) {
  const auto browser = MakeProgram("browser", "browser");
  MakeProgram("bin/xdg-open", "opener");
  SetBrowser(browser.c_str());
  EXPECT_FALSE(OpenUrl(u"--help"));
  EXPECT_FALSE(OpenUrl(u""));
  EXPECT_EQ(Output("browser"), "");
  EXPECT_EQ(Output("opener"), "");
}

TEST_F(UrlLauncherTest, EveryOpenStartsTheBrowserAgain) {
  const auto browser = MakeProgram("browser", "browser");
  SetBrowser(browser.c_str());
  for (int i = 0; i < 2; ++i) {
    std::filesystem::remove(dir.path() / "browser.out");
    os::Process process = StartUrlProcess(u"https://example.test/again");
    WaitFor(process);
    EXPECT_EQ(Output("browser"), "1\nhttps://example.test/again\n");
  }
}

}  // namespace
}  // namespace qel::shell
