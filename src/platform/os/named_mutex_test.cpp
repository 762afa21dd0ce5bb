/*
 * Checks who holds a mutex name, within one process and across several, and what creation answers
 * when it fails. Each test works under an isolated user, so its lock files stay apart from those
 * of a running game. The tests across processes start a helper program that creates the mutex and
 * reports the error code it got.
 */
#include "platform/os/named_mutex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/os/files.h"
#include "platform/os/process.h"
#include "testing/temp_dir.h"

namespace qel::os {
namespace {

TEST(NamedMutex, TheSecondCreatorHearsThatItExists) {
  testing::IsolatedUser user;
  uint32_t error = 1;
  NamedMutex first = NamedMutex::Create(u"Qel Puzzle_class", &error);
  ASSERT_TRUE(first.IsValid());
  EXPECT_TRUE(first.IsOwner());
  EXPECT_EQ(error, kErrorSuccess);
  NamedMutex second = NamedMutex::Create(u"Qel Puzzle_class", &error);
  EXPECT_TRUE(second.IsValid());  // a handle, as on the device
  EXPECT_FALSE(second.IsOwner());
  EXPECT_EQ(error, kErrorAlreadyExists);
  // Names are case-sensitive.
  NamedMutex other = NamedMutex::Create(u"qel puzzle_class", &error);
  EXPECT_EQ(error, kErrorSuccess);
  first.Close();
  // second is still open, but its handle never took the lock, so closing first is enough to free
  // the name.
  NamedMutex third = NamedMutex::Create(u"Qel Puzzle_class", &error);
  EXPECT_EQ(error, kErrorSuccess);
}

TEST(NamedMutex, IsSeenAcrossProcessesAndFreedWhenTheHolderEnds) {
  testing::IsolatedUser user;
  uint32_t error = 1;
  {
    NamedMutex held = NamedMutex::Create(u"Parlance", &error);
    ASSERT_EQ(error, kErrorSuccess);
    Process p = Process::Start(u"" QEL_OS_TEST_CHILD, {u"mutex", u"Parlance", u"0"});
    ASSERT_EQ(p.Wait(10000), WaitResult::kExited);
    int32_t code = 0;
    ASSERT_TRUE(p.ExitCode(&code));
    EXPECT_EQ(code, static_cast<int32_t>(kErrorAlreadyExists));
  }
  const std::string ready = (user.root().path() / "ready").string();
  Process holder = Process::Start(u"" QEL_OS_TEST_CHILD,
                                  {u"mutex", u"Parlance", u"30000", FromHostPath(ready)});
  ASSERT_TRUE(holder.IsOpen());
  std::string answer;
  // Polls for the holder's answer at most 1000 times with waits of 10 ms, about 10 seconds,
  // because the mutex must be held before it is probed.
  for (int i = 0; i < 1000 && answer.empty(); ++i) {
    holder.Wait(10);
    std::ifstream in(ready);
    std::getline(in, answer);
  }
  ASSERT_EQ(answer, "0");
  NamedMutex probe = NamedMutex::Create(u"Parlance", &error);
  EXPECT_EQ(error, kErrorAlreadyExists);
  // The kill leaves the holder no chance to clean up; the system closes its descriptors and so
  // drops the lock.
  ASSERT_TRUE(holder.Terminate(-1));
  ASSERT_EQ(holder.Wait(10000), WaitResult::kExited);
  NamedMutex after = NamedMutex::Create(u"Parlance", &error);
  EXPECT_EQ(error, kErrorSuccess);
}

TEST(NamedMutex, FailuresGiveNoHandle) {
  testing::IsolatedUser user;
  uint32_t error = 0;
  EXPECT_FALSE(NamedMutex::Create(u"", &error).IsValid());
  EXPECT_EQ(error, kErrorInvalidHandle);
  // A runtime folder that cannot be made.
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/proc/no-such-folder");
  // The variable is set, so no fallback to the temporary folder takes place.
  EXPECT_FALSE(NamedMutex::Create(u"x", &error).IsValid());
  EXPECT_EQ(error, kErrorAccessDenied);
}

}  // namespace
}  // namespace qel::os
