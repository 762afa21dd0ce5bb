/*
 * Runs real child processes through Start, Wait, ExitCode and Terminate and checks what each call
 * answers before, during and after the child's life. A helper program serves as the child, its
 * first argument choosing whether it exits with a code, writes its arguments to a file or sleeps.
 * Files in a temporary folder carry back what the child saw.
 */
#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/os/files.h"
#include "testing/temp_dir.h"

namespace qel::os {
namespace {

// The u prefix carries over to the adjacent narrow literal from the macro, so the joined path is
// UTF-16.
const std::u16string kChild = u"" QEL_OS_TEST_CHILD;

TEST(Process, ReportsTheExitCode) {
  // 0 and 255 are the ends of the 8-bit exit status.
  for (int expected : {0, 1, 2, 255}) {
    Process p = Process::Start(kChild, {u"exit", FromHostPath(std::to_string(expected))});
    ASSERT_TRUE(p.IsOpen());
    // A value outside the expected codes, so a call that leaves it unwritten cannot pass.
    int32_t code = -7;
    EXPECT_FALSE(p.ExitCode(&code));  // not waited for yet
    ASSERT_EQ(p.Wait(kWaitInfinite), WaitResult::kExited);
    ASSERT_TRUE(p.ExitCode(&code));
    EXPECT_EQ(code, expected);
    EXPECT_EQ(p.Wait(0), WaitResult::kExited);  // waiting again is harmless
  }
}

TEST(Process, ArgumentsArriveUntouchedWithoutAShell) {
  testing::TempDir dir;
  const std::string out = (dir.path() / "args").string();
  const std::vector<std::u16string> args = {u"args", FromHostPath(out), u"two words",
                                            u"$(touch pwned)", u"a;b|c", u"\u00e9", u""};
  Process p = Process::Start(kChild, args);
  ASSERT_TRUE(p.IsOpen());
  ASSERT_EQ(p.Wait(10000), WaitResult::kExited);
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  // The mode and the output path are not echoed. The other five arguments take a line each, so the
  // empty one leaves a bare newline.
  EXPECT_EQ(got, "two words\n$(touch pwned)\na;b|c\n\xc3\xa9\n\n");
}

TEST(Process, AProgramThatCannotStartFailsAtOnce) {
  testing::TempDir dir;
  dir.Write("not-executable", "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(Process::Start(FromHostPath((dir.path() / "missing").string()), {}).IsOpen());
  EXPECT_FALSE(Process::Start(FromHostPath((dir.path() / "not-executable").string()), {}).IsOpen());
  EXPECT_FALSE(Process::Start(u"", {}).IsOpen());
  EXPECT_FALSE(StartDetached(FromHostPath((dir.path() / "missing").string()), {}));
}

TEST(Process, SearchesThePathOnlyWhenAsked) {
  EXPECT_FALSE(Process::Start(u"true", {}).IsOpen());
  Process p = Process::Start(u"true", {}, true);
  ASSERT_TRUE(p.IsOpen());
  ASSERT_EQ(p.Wait(10000), WaitResult::kExited);
  int32_t code = -1;
  ASSERT_TRUE(p.ExitCode(&code));
  EXPECT_EQ(code, 0);
}

TEST(Process, WaitTimesOutAndTerminateEndsIt) {
  Process p = Process::Start(kChild, {u"sleep", u"30000"});
  ASSERT_TRUE(p.IsOpen());
  EXPECT_EQ(p.Wait(0), WaitResult::kTimeout);
  EXPECT_EQ(p.Wait(50), WaitResult::kTimeout);
  int32_t code = 0;
  EXPECT_FALSE(p.ExitCode(&code));
  ASSERT_TRUE(p.Terminate(-1));
  ASSERT_EQ(p.Wait(10000), WaitResult::kExited);
  ASSERT_TRUE(p.ExitCode(&code));
  // -1 lies outside the 8-bit status range, so it can only come from the Terminate call.
  EXPECT_EQ(code, -1);
  EXPECT_FALSE(p.Terminate(-1));  // gone already
}

TEST(Process, AClosedHandleAnswersFailure) {
  Process p;
  EXPECT_EQ(p.Wait(0), WaitResult::kFailed);
  EXPECT_FALSE(p.Terminate(1));
  int32_t code;
  EXPECT_FALSE(p.ExitCode(&code));
}

TEST(Process, StartDetachedRuns) {
  testing::TempDir dir;
  const std::string out = (dir.path() / "ran").string();
  ASSERT_TRUE(StartDetached(kChild, {u"args", FromHostPath(out), u"yes"}));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string got;
  // With no handle to wait on, the file is polled; it may still be absent or half written.
  while (got != "yes\n" && std::chrono::steady_clock::now() < give_up) {
    std::ifstream in(out);
    got.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(got, "yes\n");
}

}  // namespace
}  // namespace qel::os
