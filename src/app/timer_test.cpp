/*
 * Checks that timer ids are handed out, reused and freed correctly, first on the registry alone,
 * then with timers on a window, and last in a whole kit run. Dispatch stands in for the
 * application's message routing: it looks an id up in the registry and calls the timer found.
 * Releasing the last reference to a timer must both stop the window timer and free the id, even
 * from within the timer's own callback.
 */
#include "app/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/kit/fake_backend.h"
#include "platform/kit/kit.h"
#include "platform/kit/runner.h"
#include "platform/kit/window.h"
#include "platform/os/device_profile.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

void Count(void* argument) { ++*static_cast<int*>(argument); }

// The application object's routing of WM_TIMER: the timer is not touched
// after its callback returns.
bool Dispatch(TimerRegistry& registry, uint32_t id) {
  Timer* timer = registry.Find(id);
  if (timer == nullptr) return false;
  if (timer->callback) timer->callback(timer->argument);
  return true;
}

TEST(TimerRegistryTest, GivesTheSmallestFreeIdFromTwo) {
  struct Case {
    std::vector<uint32_t> taken;
    uint32_t next;
  } cases[] = {
      {{}, 2}, {{2, 3, 5}, 4}, {{2, 3, 4}, 5}, {{3, 4}, 2}, {{2, 4}, 3},
  };
  for (const Case& c : cases) {
    auto registry = MakeRef<TimerRegistry>();
    // Fill ids 2.. in order and drop the ones the case leaves free.
    const uint32_t top = c.taken.empty() ? 1 : c.taken.back();
    // Null entries are enough, as the registry stores the pointers without using them. For {3, 4}
    // the ids 2, 3 and 4 are filled, 2 is dropped, and 2 must come next.
    for (uint32_t id = 2; id <= top; ++id) EXPECT_EQ(registry->Add(nullptr), id);
    for (uint32_t id = 2; id <= top; ++id) {
      if (std::find(c.taken.begin(), c.taken.end(), id) == c.taken.end()) registry->Remove(id);
    }
    EXPECT_EQ(registry->Add(nullptr), c.next);
  }
}

class TimerTest : public ::testing::Test {
 protected:
  testing::FakeClock clock_;
  // Timers keep a plain pointer to this window. Those made in a test body are locals, so they are
  // gone before the fixture's members are destroyed.
  kit::Window window_{Size{240, 320}};
  RefPtr<TimerRegistry> registry_ = MakeRef<TimerRegistry>();
};

TEST_F(TimerTest, ReleasingTheLastReferenceStopsTheTimerAndFreesItsId) {
  int ticks = 0;
  auto first = MakeRef<Timer>(&Count, &ticks, &window_, registry_);
  auto second = MakeRef<Timer>(&Count, &ticks, &window_, registry_);
  ASSERT_TRUE(first->Start(30));
  ASSERT_TRUE(second->Start(30));
  EXPECT_EQ(first->id, 2u);
  EXPECT_EQ(second->id, 3u);
  EXPECT_TRUE(window_.IsTimerSet(2));
  EXPECT_TRUE(Dispatch(*registry_, 2));
  EXPECT_EQ(ticks, 1);

  first = nullptr;
  EXPECT_FALSE(window_.IsTimerSet(2));
  EXPECT_FALSE(Dispatch(*registry_, 2));  // a tick still queued is not handled
  EXPECT_EQ(ticks, 1);
  auto third = MakeRef<Timer>(&Count, &ticks, &window_, registry_);
  ASSERT_TRUE(third->Start(50));
  // The second timer still holds 3, so the id freed by the first is the one reused.
  EXPECT_EQ(third->id, 2u);
}

TEST_F(TimerTest, RestartingKeepsTheId) {
  auto timer = MakeRef<Timer>(nullptr, nullptr, &window_, registry_);
  ASSERT_TRUE(timer->Start(30));
  ASSERT_TRUE(timer->Start(60));
  EXPECT_EQ(timer->id, 2u);
  timer = nullptr;
  // The destructor removes a single id. Had the restart registered the timer again under 3, one of
  // the two entries would remain and point at a deleted timer.
  EXPECT_EQ(registry_->Find(2), nullptr);
  EXPECT_EQ(registry_->Find(3), nullptr);
}

TEST_F(TimerTest, NullCallbackStillHandlesItsTicks) {
  auto timer = MakeRef<Timer>(nullptr, nullptr, &window_, registry_);
  ASSERT_TRUE(timer->Start(30));
  EXPECT_TRUE(Dispatch(*registry_, timer->id));
}

TEST_F(TimerTest, ARefusedTimerGivesItsIdBack) {
  // Start takes an id before it finds the window missing, so the refused timer holds 2 until its
  // destructor returns it.
  auto timer = MakeRef<Timer>(&Count, nullptr, nullptr, registry_);  // no window to tick on
  EXPECT_FALSE(timer->Start(30));
  timer = nullptr;
  EXPECT_EQ(registry_->Add(nullptr), 2u);
}

// A whole run: a counted timer ticks on the kit's window until its callback
// releases it, after which no tick arrives.
struct Owner {
  RefPtr<Timer> timer;
  int ticks = 0;
  static void Tick(void* self) {
    auto* owner = static_cast<Owner*>(self);
    // Assigning null destroys the timer that is calling this function; the owner is a separate
    // object and stays valid.
    if (++owner->ticks == 3) owner->timer = nullptr;  // releases the caller
  }
};

// The factory function receives nothing but the start-up record, so the owner reaches the
// application through this global.
Owner* g_owner = nullptr;

class TimerApp final : public kit::FrameworkBase {
 public:
  int32_t InitDisplay(kit::FrameworkDisplay&) override {
    g_owner->timer = MakeRef<Timer>(&Owner::Tick, g_owner, GetWindow(), timers_);
    return g_owner->timer->Start(30) ? 0 : 1;
  }
  int32_t OnWindowMessage(kit::Window*, uint32_t message, uintptr_t wparam, intptr_t) override {
    if (message != kit::WM_TIMER) return 0;
    return Dispatch(*timers_, static_cast<uint32_t>(wparam)) ? 1 : 0;
  }

 private:
  RefPtr<TimerRegistry> timers_ = MakeRef<TimerRegistry>();
};

kit::FrameworkBase* CreateTimerApp(kit::StartupRecord&) { return new TimerApp; }

TEST(TimerRunTest, ACallbackMayReleaseItsOwnTimer) {
  testing::IsolatedUser user;
  testing::FakeClock clock;
  Owner owner;
  g_owner = &owner;
  kit::FakeBackend backend;
  // A step far beyond the third tick at 90 ms gives a timer that wrongly kept running time to
  // raise the count above 3.
  backend.CallAt(1000, [] {});
  EXPECT_EQ(kit::RunFramework(&CreateTimerApp, {"game"}, backend), kit::kExitOk);
  EXPECT_EQ(owner.ticks, 3);
  EXPECT_EQ(owner.timer, nullptr);
  g_owner = nullptr;
}

}  // namespace
}  // namespace qel
