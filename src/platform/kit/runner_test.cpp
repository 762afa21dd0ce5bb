/*
 * Runs the kit's whole start-up, loop and exit against a scripted fake backend and a fake clock,
 * then compares what the application object saw with an exact list. A test fills the trace with
 * failure codes and hooks, queues events at given milliseconds, and calls Run; the factory builds
 * a RecordingApp that writes its callbacks into that trace. The kit deletes the application before
 * RunFramework returns, so results are read from the trace and the backend, which outlive it.
 * Hooks and script must be in place before Run. A script without an end event relies on the
 * backend ending the run when the script is used up.
 */
#include "platform/kit/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/kit/fake_backend.h"
#include "platform/os/device_profile.h"
#include "platform/os/window_link.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace qel::kit {
namespace {

using Type = Event::Type;
// Start-up compares callback results with zero, so any other value counts as failure; the cast
// makes this one negative.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

// What one run did, kept outside the application object so it can be read
// after the kit has deleted it.
struct Trace {
  // Entries are plain text in call order, so a test can compare a whole run with one list.
  std::vector<std::string> log;
  // Results handed back by the start-up callbacks. Zero lets start-up go on; the failure test sets
  // one of them at a time through a member pointer.
  int32_t fail_config = 0, fail_display_config = 0, fail_start = 0, fail_prepare = 0,
          fail_init = 0;
  // Copied into the framework configuration at start-up. A hook may still change the live
  // configuration later, since the runner reads it at each deactivation.
  bool suspend_on_deactivate = true;
  // With bit 0 set the runner still calls RenderFrame but does not show the back buffer
  // afterwards.
  uint32_t flags = 0;
  // Turning this off only keeps frame steps out of the log; on_render runs all the same.
  bool log_renders = true;
  bool create_null = false;
  std::function<void(FrameworkBase&, FrameworkDisplay&)> on_init;
  // The result goes back to the runner: zero leaves the message to default handling, which ends
  // the loop on WM_CLOSE or the exit command. With no hook set the answer is zero.
  std::function<int32_t(FrameworkBase&, uint32_t, uintptr_t, intptr_t)> on_message;
  std::function<void(FrameworkBase&, FrameworkDisplay&)> on_render;
  std::function<void(FrameworkBase&, int32_t, int32_t)> on_pen_down;
  // Runs inside the destructor before "~" is logged, while the base part of the object is still
  // whole and can be asked for its window.
  std::function<void(FrameworkBase&)> on_destroy;
};

// The factory is a plain function that receives only the startup record, so it finds its trace
// here. It must point at a live Trace before RunFramework is called; tests with one trace per case
// point it anew each time.
Trace* g_trace = nullptr;

// Logs each callback first and runs the matching hook after it, so entries a hook adds follow the
// callback's own. It keeps a reference to the trace, which therefore has to outlive it.
class RecordingApp final : public FrameworkBase {
 public:
  explicit RecordingApp(Trace& trace) : t_(trace) {}
  ~RecordingApp() override {
    if (t_.on_destroy) t_.on_destroy(*this);
    Log("~");
  }

  int32_t OnFrameworkConfig(FrameworkConfig& config) override {
    Log("FrameworkConfig");
    config.suspendOnDeactivate = t_.suspend_on_deactivate;
    config.flags = t_.flags;
    return t_.fail_config;
  }
  int32_t OnDisplayConfig(DisplayConfig& config) override {
    Log("DisplayConfig");
    // The runner appends "_class" to the caption to name the window class, so the test of other
    // programs has to look for "Test Game_class".
    config.caption = u"Test Game";
    config.orientation = 4;
    return t_.fail_display_config;
  }
  int32_t OnStart() override {
    // The window must exist before OnStart. If that order changed, the different entry would break
    // the exact lists of the start-up tests.
    Log(GetWindow() ? "Start" : "Start without window");
    return t_.fail_start;
  }
  int32_t OnSuspend() override {
    Log("Suspend");
    return 0;
  }
  int32_t OnResume() override {
    Log("Resume");
    return 0;
  }
  int32_t OnPrepareDisplay() override {
    Log("PrepareDisplay");
    return t_.fail_prepare;
  }
  int32_t InitDisplay(FrameworkDisplay& display) override {
    // Likewise, the display must already be open when it is handed over for the first time.
    Log(display.IsOpen() ? "InitDisplay" : "InitDisplay closed");
    if (t_.on_init) t_.on_init(*this, display);
    return t_.fail_init;
  }
  int32_t RenderFrame(FrameworkDisplay& display, uint32_t elapsed) override {
    // The number is the milliseconds since the previous frame step, and 0 for the first one.
    if (t_.log_renders) Log("Render " + std::to_string(elapsed));
    if (t_.on_render) t_.on_render(*this, display);
    return 0;
  }
  void Shutdown() override { Log("Shutdown"); }
  void OnKeyDown(int32_t key) override { Log("KeyDown " + std::to_string(key)); }
  void OnKeyUp(int32_t key) override { Log("KeyUp " + std::to_string(key)); }
  void OnPenDown(int32_t x, int32_t y) override {
    Log("PenDown " + std::to_string(x) + " " + std::to_string(y));
    if (t_.on_pen_down) t_.on_pen_down(*this, x, y);
  }
  void OnPenMove(int32_t x, int32_t y) override {
    Log("PenMove " + std::to_string(x) + " " + std::to_string(y));
  }
  void OnPenUp(int32_t x, int32_t y) override {
    Log("PenUp " + std::to_string(x) + " " + std::to_string(y));
  }
  void OnDoubleTap(int32_t x, int32_t y) override {
    Log("DoubleTap " + std::to_string(x) + " " + std::to_string(y));
  }
  int32_t OnWindowMessage(Window* window, uint32_t message, uintptr_t wparam,
                          intptr_t lparam) override {
    // An extra entry rather than a failed check: it shows up as a mismatch in the tests that
    // compare the full call list.
    if (window != GetWindow()) Log("message for a stranger");
    // Timer ticks get their own word so they can be counted apart from posted messages. The rest
    // appear as decimal numbers: WM_PAINT is 15, WM_CLOSE 16 and WM_COMMAND 273.
    Log(message == WM_TIMER ? "Timer " + std::to_string(wparam)
                            : "Msg " + std::to_string(message) + " " + std::to_string(wparam));
    return t_.on_message ? t_.on_message(*this, message, wparam, lparam) : 0;
  }
  void OnDisplayRebuilt() override { Log("Rebuilt"); }

 private:
  void Log(std::string entry) { t_.log.push_back(std::move(entry)); }
  Trace& t_;
};

FrameworkBase* CreateRecordingApp(StartupRecord& record) {
  if (g_trace->create_null) {
    // With no application object the runner returns this code unchanged, before any callback or
    // window.
    record.resultCode = -1;
    return nullptr;
  }
  // Ownership passes to the runner, which deletes the object on both the failed and the normal way
  // out.
  return new RecordingApp(*g_trace);
}

// Gives each test a 240 by 320 screen, a fresh trace and a fresh backend. At that width the
// double-tap reach is 240 / 30 = 8 pixels.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    g_trace = &trace_;
    os::DeviceProfile profile;
    profile.screen_width = 240;
    profile.screen_height = 320;
    // Start-up reads the installed profile for the window and display size, so a test wanting
    // another screen must replace it before Run.
    os::SetDeviceProfile(profile);
  }
  ~RunnerTest() override { g_trace = nullptr; }

  int Run() { return RunFramework(&CreateRecordingApp, {"game"}, backend_); }

  // The log without frame steps.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const std::string& entry : trace_.log) {
      // rfind with position 0 can match only at the start, which makes it a prefix test that does
      // not scan the whole entry.
      if (entry.rfind("Render", 0) != 0) out.push_back(entry);
    }
    return out;
  }
  // Matches by prefix, so "Timer" counts the ticks of every timer id, and "PenDown" counts
  // pen-downs at any position.
  int Count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(trace_.log.begin(), trace_.log.end(), [&](const std::string& e) {
      return e.rfind(prefix, 0) == 0;
    }));
  }
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : trace_.log) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }

  testing::IsolatedUser user_;             // window links live in the user's runtime folder
  // The start lies 256 ms before the 32-bit counter returns to zero. Runs longer than that check
  // that the runner compares ticks by their difference and not by their size.
  testing::FakeClock clock_{0xFFFFFF00u};  // wraps during the tests
  Trace trace_;
  FakeBackend backend_;
};

TEST_F(RunnerTest, StartsInOrderAndEndsWithShutdownThenDestructor) {
  trace_.log_renders = false;
  trace_.on_destroy = [this](FrameworkBase& app) {
    // Timers die with the object, so the window must still be there.
    EXPECT_NE(app.GetWindow(), nullptr);
    // The runner deletes the application first and closes the window after it; the check after Run
    // sees the window closed.
    EXPECT_TRUE(backend_.window_open);
  };
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"FrameworkConfig", "DisplayConfig", "Start",
                                               "PrepareDisplay", "InitDisplay", "Shutdown", "~"}));
  EXPECT_EQ(backend_.caption, u"Test Game");
  EXPECT_EQ(backend_.screen, (Size{240, 320}));
  EXPECT_FALSE(backend_.window_open);
}

TEST_F(RunnerTest, FailedStartUpCallbackEndsWithoutShutdown) {
  struct Case {
    // Names the one result in Trace that this case turns into a failure; the others stay zero.
    int32_t Trace::*field;
    std::vector<std::string> expected;
    // Both configuration callbacks come before the window is opened, so a failure there must leave
    // the backend untouched.
    bool window_opened;
  } cases[] = {
      {&Trace::fail_config, {"FrameworkConfig", "~"}, false},
      {&Trace::fail_display_config, {"FrameworkConfig", "DisplayConfig", "~"}, false},
      {&Trace::fail_start, {"FrameworkConfig", "DisplayConfig", "Start", "~"}, true},
      {&Trace::fail_prepare,
       {"FrameworkConfig", "DisplayConfig", "Start", "PrepareDisplay", "~"}, true},
      {&Trace::fail_init,
       {"FrameworkConfig", "DisplayConfig", "Start", "PrepareDisplay", "InitDisplay", "~"}, true},
  };
  for (const Case& c : cases) {
    Trace trace;
    trace.*c.field = kFail;
    // Each case has its own trace and backend, so log entries and window state cannot carry over
    // from the case before.
    g_trace = &trace;
    FakeBackend backend;
    EXPECT_EQ(RunFramework(&CreateRecordingApp, {"game"}, backend), kExitFailed);
    // The lists hold no "Shutdown": it is called only after a start-up that succeeded. The
    // destructor still runs in every case.
    EXPECT_EQ(trace.log, c.expected);
    // The window is closed again by now, so its state cannot tell whether it was ever opened. The
    // caption the backend was given can.
    EXPECT_EQ(!backend.caption.empty(), c.window_opened);
    EXPECT_FALSE(backend.window_open);
  }
}

TEST_F(RunnerTest, NullFactoryExitsWithTheResultCode) {
  trace_.create_null = true;
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(trace_.log.empty());
  EXPECT_TRUE(backend_.caption.empty());
}

TEST_F(RunnerTest, NoWindowEndsTheStartUp) {
  backend_.fail_open = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), kExitFailed);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot open the window: no window for this test"), std::string::npos);
  // "Start" is missing because OnStart follows the opening of the window, while "~" is there
  // because the application already existed.
  EXPECT_EQ(trace_.log, (std::vector<std::string>{"FrameworkConfig", "DisplayConfig", "~"}));
}

TEST_F(RunnerTest, ErrorTextIsShownAtExitAndPrinted) {
  trace_.fail_init = kFail;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) {
    // The runner copies the text before it deletes the application, then prints it and shows it
    // after the window has closed.
    app.SetErrorText(u"Not enough memory");
    app.RequestExit();
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Run(), kExitFailed);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Application error: Not enough memory"), std::string::npos) << err;
  EXPECT_EQ(backend_.error_shown, u"Not enough memory");
}

TEST_F(RunnerTest, ErrorTextHoldsAtMost255UnitsAndNoHalfCharacter) {
  // Built directly, without a runner, since only the text storage is under test.
  RecordingApp app(trace_);
  app.SetErrorText(std::u16string(300, u'x'));
  EXPECT_EQ(app.ErrorText().size(), 255u);
  // A pair whose high half would be the 255th unit goes whole.
  std::u16string text(254, u'x');
  // This character takes two UTF-16 units, which makes 256. Cutting at 255 would keep only its
  // first half, so the text must shrink to 254.
  text += u"\U0001F600";
  app.SetErrorText(text);
  EXPECT_EQ(app.ErrorText(), std::u16string(254, u'x'));
}

TEST_F(RunnerTest, MessagesArriveInOrderAndWmCloseEndsTheLoop) {
  trace_.log_renders = false;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) {
    app.GetWindow()->PostMessage(1000, 1, 0);
    app.GetWindow()->PostMessage(1001, 2, 0);
  };
  trace_.on_message = [](FrameworkBase& app, uint32_t message, uintptr_t wparam, intptr_t) {
    // Delivery takes only the messages queued when the turn began, here 1000 and 1001. This one
    // waits for the next turn, yet the loop comes back at once because a waiting message makes the
    // timeout 0.
    if (message == 1001) app.GetWindow()->PostMessage(1002, 3, 0);
    return 0;
  };
  backend_.At(20, FakeBackend::Simple(Type::kClose));
  backend_.At(30, FakeBackend::Key(Type::kKeyDown, 'A'));  // never seen: the window is gone
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"FrameworkConfig", "DisplayConfig", "Start",
                                               "PrepareDisplay", "InitDisplay", "Msg 1000 1",
                                               "Msg 1001 2", "Msg 1002 3", "Msg 16 0", "Shutdown",
                                               "~"}));
}

TEST_F(RunnerTest, HandledCloseKeepsRunningAndAppExitCommandEnds) {
  trace_.log_renders = false;
  trace_.on_message = [](FrameworkBase&, uint32_t message, uintptr_t, intptr_t) {
    // A nonzero answer to WM_CLOSE keeps the runner from its default handling, so the loop goes
    // on. The exit command gets 0 and does end it.
    return message == WM_CLOSE ? 1 : 0;
  };
  backend_.At(10, FakeBackend::Simple(Type::kClose));
  backend_.CallAt(20, [this] { trace_.log.push_back("still running"); });
  backend_.CallAt(30, [this] {
    // The way the setup library asks a running game to end.
    trace_.log.push_back("post exit");
  });
  trace_.on_pen_down = [](FrameworkBase& app, int32_t, int32_t) {
    // Posted while events are handled, so it is delivered later in the same turn, after the
    // pen-down and before the script reaches 50 ms.
    app.GetWindow()->PostMessage(WM_COMMAND, kCommandAppExit, 0);
  };
  backend_.At(40, FakeBackend::Pen(Type::kPenDown, 1, 1));
  backend_.CallAt(50, [this] { trace_.log.push_back("too late"); });
  EXPECT_EQ(Run(), kExitOk);
  const std::vector<std::string> calls = Calls();
  // The first five entries are the start-up callbacks, which other tests cover.
  const std::vector<std::string> tail(calls.begin() + 5, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Msg 16 0", "still running", "post exit",
                                            "PenDown 1 1", "Msg 273 57665", "Shutdown", "~"}));
}

TEST_F(RunnerTest, RequestExitStopsDeliveryAtOnce) {
  trace_.log_renders = false;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) {
    app.GetWindow()->PostMessage(1000, 0, 0);
    app.GetWindow()->PostMessage(1001, 0, 0);
    app.GetWindow()->SetTimer(2, 10);
  };
  trace_.on_message = [](FrameworkBase& app, uint32_t message, uintptr_t, intptr_t) {
    // The runner checks for the end before it takes each message, so 1001 stays in the queue and
    // the timer due at 10 ms is never reached.
    if (message == 1000) app.RequestExit();
    return 0;
  };
  // A backstop: if the exit request were ignored, the run would still end here and the counts
  // below would show the extra deliveries.
  backend_.At(50, FakeBackend::Simple(Type::kEndRun));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(Count("Msg 1001"), 0);
  EXPECT_EQ(Count("Timer"), 0);
  EXPECT_EQ(Calls().back(), "~");
}

TEST_F(RunnerTest, WmPaintOnExposeAndAfterARebuild) {
  trace_.log_renders = false;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) {
    app.GetWindow()->PostMessage(WM_PAINT, 0, 0);
    app.GetWindow()->PostMessage(1000, 0, 0);
    app.GetWindow()->PostMessage(WM_PAINT, 0, 0);  // merged with the one still waiting
  };
  backend_.At(10, FakeBackend::Simple(Type::kExpose));
  backend_.At(20, FakeBackend::Simple(Type::kDisplayRebuilt));
  EXPECT_EQ(Run(), kExitOk);
  const std::vector<std::string> calls = Calls();
  // The merged paint keeps the first one's place, ahead of 1000. The second "Msg 15 0" answers the
  // expose at 10 ms, the third follows the rebuild at 20 ms.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 5, calls.end()),
            (std::vector<std::string>{"Msg 15 0", "Msg 1000 0", "Msg 15 0", "Rebuilt",
                                      "Msg 15 0", "Shutdown", "~"}));
}

// ---- window timers

class WindowTimerTest : public RunnerTest {
 protected:
  // Taken before the run, so Since gives script time. The unsigned difference stays right across
  // the wrap: from 0xFFFFFF00 to 0x0000002C is 300 ms.
  WindowTimerTest() { start_ = clock_.TickCount(); }
  std::string Since() { return std::to_string(clock_.TickCount() - start_); }
  uint32_t start_;
};

TEST_F(WindowTimerTest, TicksAtTheIntervalEachFollowedByAFrameStep) {
  std::vector<std::string> ticks;
  std::vector<size_t> tick_positions;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) {
    EXPECT_EQ(app.GetWindow()->SetTimer(2, 30), 2u);
  };
  trace_.on_message = [&, this](FrameworkBase&, uint32_t message, uintptr_t wparam, intptr_t) {
    if (message == WM_TIMER) {
      ticks.push_back(std::to_string(wparam) + "@" + Since());
      // The tick is already in the log when this hook runs, so the current size is the index of
      // whatever is logged next.
      tick_positions.push_back(trace_.log.size());
    }
    return 1;
  };
  backend_.At(100, FakeBackend::Simple(Type::kEndRun));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(ticks, (std::vector<std::string>{"2@30", "2@60", "2@90"}));
  for (size_t at : tick_positions) {
    ASSERT_LT(at, trace_.log.size());
    // The first frame ran at 0 ms and the tick at 30 ms brings the next, so the elapsed time
    // equals the interval on every tick.
    EXPECT_EQ(trace_.log[at], "Render 30");  // the extra step comes right after the tick
  }
}

TEST_F(WindowTimerTest, AStallGivesOneTickNotABurst) {
  std::vector<std::string> ticks;
  trace_.log_renders = false;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) { app.GetWindow()->SetTimer(2, 30); };
  trace_.on_message = [&, this](FrameworkBase&, uint32_t message, uintptr_t, intptr_t) {
    if (message == WM_TIMER) ticks.push_back(Since());
    return 1;
  };
  // After the tick at 30 the timer is due at 60, but the clock jumps from 35 to 235. One late tick
  // is delivered; the next due time, 90, has passed as well, so the timer restarts from now: 235 +
  // 30 = 265, then 295.
  backend_.CallAt(35, [this] { clock_.Advance(200); });  // something held the thread
  backend_.At(300, FakeBackend::Simple(Type::kEndRun));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(ticks, (std::vector<std::string>{"30", "235", "265", "295"}));
}

TEST_F(WindowTimerTest, KilledOrResetTimersNeverDeliverAStaleTick) {
  // Timers 2, 3 and 4 fall due in the same turn. The first tick of 2 kills
  // itself, kills 3 and sets 4 anew: neither 3 nor the old 4 may tick then.
  std::vector<std::string> ticks;
  trace_.log_renders = false;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) {
    Window* w = app.GetWindow();
    w->SetTimer(2, 30);
    w->SetTimer(3, 30);
    w->SetTimer(4, 30);
  };
  trace_.on_message = [&, this](FrameworkBase& app, uint32_t message, uintptr_t id, intptr_t) {
    if (message != WM_TIMER) return 0;
    ticks.push_back(std::to_string(id) + "@" + Since());
    if (id == 2) {
      // The runner moves a timer's due time on before it calls back and does not touch the slot
      // afterwards, so a callback may remove the very timer that is ticking.
      EXPECT_TRUE(app.GetWindow()->KillTimer(2));
      EXPECT_TRUE(app.GetWindow()->KillTimer(3));
      // The runner has already listed 4 as due, but setting it anew changes its generation, so the
      // listed tick is skipped. The new one falls due at 30 + 50 = 80.
      app.GetWindow()->SetTimer(4, 50);
    }
    return 1;
  };
  backend_.At(100, FakeBackend::Simple(Type::kEndRun));
  EXPECT_EQ(Run(), kExitOk);
  // Equal lateness is ordered by id, so 2 always ticks before 3 and 4 and this result does not
  // vary.
  EXPECT_EQ(ticks, (std::vector<std::string>{"2@30", "4@80"}));
}

TEST_F(WindowTimerTest, ShortIntervalsAreRaisedToTheSystemMinimum) {
  std::vector<std::string> ticks;
  trace_.log_renders = false;
  // An interval of 0 would be due again at once and keep the loop busy; it is raised to 10 ms,
  // hence ticks at 10 and 20 before the end at 25.
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) { app.GetWindow()->SetTimer(7, 0); };
  trace_.on_message = [&, this](FrameworkBase&, uint32_t message, uintptr_t, intptr_t) {
    if (message == WM_TIMER) ticks.push_back(Since());
    return 1;
  };
  backend_.At(25, FakeBackend::Simple(Type::kEndRun));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(ticks, (std::vector<std::string>{"10", "20"}));
}

// ---- frame pacing

TEST_F(RunnerTest, AtMostSixtyFrameStepsASecond) {
  std::vector<uint32_t> steps;
  trace_.log_renders = false;
  trace_.on_render = [&](FrameworkBase&, FrameworkDisplay&) { steps.push_back(os::GetTickCount()); };
  backend_.At(0, FakeBackend::Pen(Type::kPenDown, 5, 5));
  // An event every millisecond keeps the loop active, so only the minimum spacing holds frame
  // steps back. At 17 ms apart, 59 of them fit into 0 to 1000 ms.
  for (uint32_t ms = 1; ms <= 1000; ++ms) backend_.At(ms, FakeBackend::Pen(Type::kPenMove, 5, 5));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_LE(steps.size(), 60u);
  EXPECT_GE(steps.size(), 55u);  // and it does keep up while input flows
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i] - steps[i - 1], kFrameIntervalMs);
}

TEST_F(RunnerTest, IdleLoopWaitsWithoutADeadline) {
  trace_.log_renders = false;
  int steps = 0;
  trace_.on_render = [&](FrameworkBase&, FrameworkDisplay&) { ++steps; };
  // Gives the script a far end without sending the application an event, so nothing marks the loop
  // as active.
  backend_.CallAt(60'000, [] {});
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(steps, 1);  // the first frame, then nothing
  // First a look, then one wait without limit that lasts the whole minute.
  ASSERT_GE(backend_.timeouts.size(), 2u);
  EXPECT_EQ(backend_.timeouts[0], 0);
  // With no timer, no queued message and no activity there is nothing to wake for, and -1 asks the
  // backend to wait without limit.
  EXPECT_EQ(backend_.timeouts[1], -1);
  EXPECT_LE(backend_.timeouts.size(), 3u);
}

TEST_F(RunnerTest, ElapsedTimeGoesToEachFrameStep) {
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) { app.GetWindow()->SetTimer(2, 40); };
  trace_.on_message = [](FrameworkBase&, uint32_t, uintptr_t, intptr_t) { return 1; };
  backend_.At(100, FakeBackend::Simple(Type::kEndRun));
  Run();
  // Ticks at 40 and 80 fit before the end at 100. The first step has no predecessor, so its
  // elapsed time is 0.
  EXPECT_EQ(Matching("Render"), (std::vector<std::string>{"Render 0", "Render 40", "Render 40"}));
}

// ---- run states

TEST_F(RunnerTest, DeactivationSuspendsAndMinimisesAndDropsInput) {
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay&) { app.GetWindow()->SetTimer(2, 20); };
  trace_.on_message = [](FrameworkBase&, uint32_t m, uintptr_t, intptr_t) { return m == WM_TIMER; };
  // If the calls below never ran, the value would stay -1 and the check for 0 would fail.
  int32_t renders_while_suspended = -1;
  backend_.At(10, FakeBackend::Simple(Type::kDeactivate));
  backend_.CallAt(11, [&] { renders_while_suspended = Count("Render"); });
  backend_.At(20, FakeBackend::Pen(Type::kPenDown, 3, 4));
  backend_.At(25, FakeBackend::Key(Type::kKeyDown, VK_RETURN));
  // Turns the count taken at 11 ms into a difference. The ticks at 20, 40 and 60 lie between the
  // two calls and must not cause a frame step while suspended.
  backend_.CallAt(79, [&] { renders_while_suspended = Count("Render") - renders_while_suspended; });
  backend_.At(80, FakeBackend::Simple(Type::kActivate));
  backend_.At(90, FakeBackend::Pen(Type::kPenDown, 5, 6));
  backend_.At(91, FakeBackend::Simple(Type::kEndRun));
  trace_.log_renders = true;
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(backend_.minimise_count, 1);
  EXPECT_EQ(renders_while_suspended, 0);
  EXPECT_EQ(Count("PenDown 3 4"), 0);
  EXPECT_EQ(Count("KeyDown"), 0);
  // Ticks keep arriving; on resume the window is drawn anew and input flows.
  EXPECT_GT(Count("Timer"), 2);
  const std::vector<std::string> calls = Calls();
  auto resume = std::find(calls.begin(), calls.end(), "Resume");
  ASSERT_NE(resume, calls.end());
  EXPECT_EQ(std::count(calls.begin(), resume, "Suspend"), 1);
  // At 80 ms the timer is due as well, but queued messages are delivered before timers, so the
  // paint comes first.
  EXPECT_EQ(*(resume + 1), "Msg 15 0");
  EXPECT_EQ(Count("PenDown 5 6"), 1);
}

TEST_F(RunnerTest, SuspendFlagIsReadAtEachDeactivation) {
  trace_.log_renders = false;
  // The game turns suspension off on a pen-down (a tap on the task bar).
  trace_.on_pen_down = [](FrameworkBase& app, int32_t, int32_t) {
    app.frameworkConfig.suspendOnDeactivate = false;
  };
  backend_.At(10, FakeBackend::Pen(Type::kPenDown, 1, 300));
  backend_.At(20, FakeBackend::Simple(Type::kDeactivate));
  backend_.At(30, FakeBackend::Pen(Type::kPenUp, 1, 300));  // inactive: dropped
  backend_.At(40, FakeBackend::Simple(Type::kActivate));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(backend_.minimise_count, 0);
  EXPECT_EQ(Count("Suspend"), 0);
  // Activation calls OnResume from the merely inactive state too, so a game can see a resume that
  // had no suspend before it.
  EXPECT_EQ(Count("Resume"), 1);
  EXPECT_EQ(Count("PenUp"), 0);
}

TEST_F(RunnerTest, KeysHeldAtDeactivationStartAfreshAfterwards) {
  trace_.log_renders = false;
  trace_.suspend_on_deactivate = false;
  backend_.At(5, FakeBackend::Key(Type::kKeyDown, VK_F1));
  backend_.At(10, FakeBackend::Simple(Type::kDeactivate));
  backend_.At(15, FakeBackend::Key(Type::kKeyUp, VK_F1));
  backend_.At(20, FakeBackend::Simple(Type::kActivate));
  backend_.At(25, FakeBackend::Key(Type::kKeyUp, VK_F1));  // its down was never seen here
  backend_.At(30, FakeBackend::Key(Type::kKeyDown, VK_F1));
  backend_.At(35, FakeBackend::Key(Type::kKeyUp, VK_F1));
  EXPECT_EQ(Run(), kExitOk);
  // The first key-down has no key-up: deactivation clears the held keys, the release at 15 ms
  // arrives while inactive, and the one at 25 ms finds no held key. The press at 30 ms counts as
  // new.
  EXPECT_EQ(Matching("Key"), (std::vector<std::string>{"KeyDown 112", "KeyDown 112", "KeyUp 112"}));
}

// ---- input

TEST_F(RunnerTest, KeysComeWithoutRepeat) {
  trace_.log_renders = false;
  backend_.At(5, FakeBackend::Key(Type::kKeyDown, VK_LEFT));
  backend_.At(6, FakeBackend::Key(Type::kKeyDown, VK_LEFT));
  backend_.At(7, FakeBackend::Key(Type::kKeyDown, VK_LEFT));
  backend_.At(8, FakeBackend::Key(Type::kKeyUp, VK_LEFT));
  // Released without having been pressed, so it is dropped. Otherwise it would run a soft key's
  // action for a press the game never saw.
  backend_.At(9, FakeBackend::Key(Type::kKeyUp, VK_RIGHT));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(Matching("Key"), (std::vector<std::string>{"KeyDown 37", "KeyUp 37"}));
}

TEST_F(RunnerTest, PenMovesOnlyWhileDownAndIsNotClamped) {
  trace_.log_renders = false;
  backend_.At(5, FakeBackend::Pen(Type::kPenMove, 1, 1));
  backend_.At(6, FakeBackend::Pen(Type::kPenUp, 1, 1));
  backend_.At(7, FakeBackend::Pen(Type::kPenDown, 10, 10));
  // Left of and below the 240 by 320 screen; a drag that leaves the window reaches the game with
  // its true position.
  backend_.At(8, FakeBackend::Pen(Type::kPenMove, -7, 500));
  backend_.At(9, FakeBackend::Pen(Type::kPenUp, -7, 500));
  backend_.At(10, FakeBackend::Pen(Type::kPenMove, 2, 2));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(Matching("Pen"),
            (std::vector<std::string>{"PenDown 10 10", "PenMove -7 500", "PenUp -7 500"}));
}

TEST_F(RunnerTest, DoubleTapIsDetectedByTimeAndDistance) {
  // At 240 pixels wide a double tap lies within 8 pixels and 500 ms.
  struct Case {
    uint32_t second_at;
    // Each axis is checked on its own. The offset 8, -8 passes although it is more than 11 pixels
    // along the diagonal, while 9 on one axis alone fails.
    int32_t dx, dy;
    bool double_tap;
  } cases[] = {
      {200, 0, 0, true},   {500, 0, 0, true},    {501, 0, 0, false},
      {200, 8, -8, true},  {200, 9, 0, false},   {200, 0, -9, false},
  };
  for (const Case& c : cases) {
    Trace trace;
    trace.log_renders = false;
    g_trace = &trace;
    FakeBackend backend;
    const uint32_t t0 = 1000;
    backend.At(t0, FakeBackend::Pen(Type::kPenDown, 100, 100));
    backend.At(t0 + 30, FakeBackend::Pen(Type::kPenUp, 100, 100));
    backend.At(t0 + c.second_at, FakeBackend::Pen(Type::kPenDown, 100 + c.dx, 100 + c.dy));
    backend.At(t0 + c.second_at + 30, FakeBackend::Pen(Type::kPenUp, 100 + c.dx, 100 + c.dy));
    RunFramework(&CreateRecordingApp, {"game"}, backend);
    const std::string second =
        "PenDown " + std::to_string(100 + c.dx) + " " + std::to_string(100 + c.dy);
    const std::string tap = "DoubleTap " + std::to_string(100 + c.dx) + " " + std::to_string(100 + c.dy);
    std::vector<std::string> expected{"PenDown 100 100", "PenUp 100 100", second};
    // The double tap comes in addition to the second pen-down and right after it, not in its
    // place.
    if (c.double_tap) expected.push_back(tap);
    expected.push_back("PenUp " + std::to_string(100 + c.dx) + " " + std::to_string(100 + c.dy));
    std::vector<std::string> pen;
    for (const std::string& e : trace.log) {
      if (e.rfind("Pen", 0) == 0 || e.rfind("Double", 0) == 0) pen.push_back(e);
    }
    EXPECT_EQ(pen, expected) << "second tap after " << c.second_at << " ms, offset " << c.dx
                             << "," << c.dy;
  }
}

TEST_F(RunnerTest, ThirdTapAndTapsAfterADragAreNoDoubleTaps) {
  trace_.log_renders = false;
  // The tap at 200 completes a double tap and uses up the first one, so the tap at 300 only starts
  // a new pair.
  for (uint32_t t : {100u, 200u, 300u}) {
    backend_.At(t, FakeBackend::Pen(Type::kPenDown, 50, 50));
    backend_.At(t + 20, FakeBackend::Pen(Type::kPenUp, 50, 50));
  }
  // A drag away and back is no tap, so the next tap is a first one.
  backend_.At(2000, FakeBackend::Pen(Type::kPenDown, 50, 50));
  // 40 pixels is beyond the reach of 8, which cancels the waiting tap for good; moving back does
  // not restore it. Without that, the pen-down at 2100 would pair with the one at 2000, 100 ms
  // earlier at the same spot.
  backend_.At(2010, FakeBackend::Pen(Type::kPenMove, 90, 50));
  backend_.At(2020, FakeBackend::Pen(Type::kPenMove, 50, 50));
  backend_.At(2030, FakeBackend::Pen(Type::kPenUp, 50, 50));
  backend_.At(2100, FakeBackend::Pen(Type::kPenDown, 50, 50));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(Count("DoubleTap"), 1);
  EXPECT_EQ(Count("PenDown"), 5);
}

// ---- the back buffer

TEST_F(RunnerTest, BackBufferPersistsIsPresentedAndCaptured) {
  os::DeviceProfile profile;
  profile.screen_width = 480;
  profile.screen_height = 640;
  os::SetDeviceProfile(profile);
  trace_.log_renders = false;
  int frame = 0;
  uint16_t seen_later = 0;
  std::vector<uint16_t> captured;
  trace_.on_init = [](FrameworkBase& app, FrameworkDisplay& display) {
    EXPECT_EQ(display.GetWidth(), 480);
    EXPECT_EQ(display.GetHeight(), 640);
    app.GetWindow()->SetTimer(2, 30);
  };
  trace_.on_message = [](FrameworkBase&, uint32_t, uintptr_t, intptr_t) { return 1; };
  trace_.on_render = [&](FrameworkBase& app, FrameworkDisplay& display) {
    SurfaceInfo info;
    uint16_t* pixels = display.backBuffer.Lock(info);
    // A failure here leaves only this lambda, before the frame counter moves, so the checks after
    // Run fail as well.
    ASSERT_NE(pixels, nullptr);
    // The pitch is in bytes: 480 pixels of 2 bytes each.
    EXPECT_EQ(info.pitch, 960);
    EXPECT_EQ(info.bufferWidth, 480);
    EXPECT_EQ(info.bufferHeight, 640);
    if (frame == 0) {
      // The last pixel of the buffer, index 307199 of 307200, so a wrong size or row length would
      // miss it.
      pixels[639 * 480 + 479] = 0xF81F;  // only in the first frame
    } else {
      seen_later = pixels[639 * 480 + 479];
      // The runner shows a frame only after RenderFrame returns, so this returns the first frame
      // while the second is being drawn. Both hold the same pixels, which is why it can be
      // compared with the last one shown.
      captured = app.GetWindow()->Capture();
    }
    display.backBuffer.Unlock();
    ++frame;
  };
  backend_.At(50, FakeBackend::Simple(Type::kEndRun));
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(frame, 2);
  EXPECT_EQ(seen_later, 0xF81F);
  EXPECT_EQ(backend_.show_count, 2);
  ASSERT_EQ(backend_.shown.size(), 480u * 640u);
  EXPECT_EQ(backend_.shown.back(), 0xF81F);
  EXPECT_EQ(captured, backend_.shown);  // the capture is the frame shown before
}

TEST_F(RunnerTest, FlagBitZeroLeavesPresentationToTheGame) {
  trace_.flags = 1;
  trace_.log_renders = false;
  trace_.on_render = [](FrameworkBase& app, FrameworkDisplay&) {
    // The game's own canvas shows a part of its frame.
    std::vector<uint16_t> frame(240 * 320, 0x07E0);
    // The rectangle reaches past the right and bottom edges of the 240 by 320 screen, so only
    // columns from 230 and rows from 310 can change. The pitch of 480 is 240 pixels of 2 bytes.
    app.GetWindow()->ShowPixels(frame.data(), 480, Rect{230, 310, 300, 400});
  };
  backend_.CallAt(50, [] {});
  EXPECT_EQ(Run(), kExitOk);
  EXPECT_EQ(backend_.show_count, 1);  // only the canvas's own
  EXPECT_EQ(backend_.shown[0], 0);
  // The pixel just left of the rectangle's first column; the next check is the first one inside
  // it.
  EXPECT_EQ(backend_.shown[229 + 310 * 240], 0);
  EXPECT_EQ(backend_.shown[230 + 310 * 240], 0x07E0);
  EXPECT_EQ(backend_.shown.back(), 0x07E0);
}

TEST_F(RunnerTest, ClosedDisplayYieldsNoPixelsAndReopeningRebuilds) {
  // Points at the display the runner owns, so it may be used only from hooks during the run.
  FrameworkDisplay* shown_display = nullptr;
  std::vector<bool> locked;
  trace_.on_init = [&](FrameworkBase&, FrameworkDisplay& display) { shown_display = &display; };
  trace_.on_render = [&](FrameworkBase&, FrameworkDisplay& display) {
    SurfaceInfo info;
    locked.push_back(display.backBuffer.Lock(info) != nullptr);
    EXPECT_EQ(info.bufferWidth, 240);  // described even when closed
    display.backBuffer.Unlock();
  };
  trace_.on_pen_down = [&](FrameworkBase&, int32_t x, int32_t) {
    if (x == 1) shown_display->Close();
    if (x == 2) {
      EXPECT_EQ(shown_display->Open(), 0);
    }
  };
  backend_.At(100, FakeBackend::Pen(Type::kPenDown, 1, 0));
  // 100 rows below the first touch, so that two pen-downs 100 ms apart are no double tap. A
  // "DoubleTap" entry would stand between this pen-down and "Rebuilt" and fail the neighbour check
  // below.
  backend_.At(200, FakeBackend::Pen(Type::kPenDown, 2, 100));
  EXPECT_EQ(Run(), kExitOk);
  // First frame, the closed one, then the rebuilt display's WM_PAINT frame.
  EXPECT_EQ(locked, (std::vector<bool>{true, false, true}));
  // The frame step while the display is closed still calls RenderFrame, but nothing is shown.
  EXPECT_EQ(backend_.show_count, 2);
  const std::vector<std::string> calls = Calls();
  auto rebuilt = std::find(calls.begin(), calls.end(), "Rebuilt");
  ASSERT_NE(rebuilt, calls.end());
  EXPECT_EQ(*(rebuilt - 1), "PenDown 2 100");
  EXPECT_EQ(*(rebuilt + 1), "Msg 15 0");
}

// ---- other programs

TEST_F(RunnerTest, RequestsOfOtherProgramsReachTheWindow) {
  trace_.log_renders = false;
  bool found = false;
  backend_.CallAt(10, [&] {
    // As the second start and the setup library do.
    std::unique_ptr<os::RemoteWindow> remote = os::RemoteWindow::Find(u"Test Game_class");
    found = remote != nullptr;
    // Leaves the flag false, and the assertion after the run reports it.
    if (!remote) return;
    EXPECT_TRUE(remote->BringToFront());
    EXPECT_TRUE(remote->PostMessage(os::kWmCommand, kCommandAppExit, 0));
  });
  // The link hands requests over on a thread of its own; give it turns.
  for (uint32_t t = 20; t < 2000; t += 10) {
    // The clock is fake, but the link's thread needs real time, so each turn sleeps for a real
    // millisecond. There are up to 198 turns, and the run ends as soon as the exit command
    // arrives.
    backend_.CallAt(t, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
  }
  EXPECT_EQ(Run(), kExitOk);
  ASSERT_TRUE(found);
  EXPECT_EQ(backend_.bring_to_front_count, 1);
  const std::vector<std::string> calls = Calls();
  // If the command never came, the script would simply run out and the exit code would still be
  // kExitOk. The message entry right before "Shutdown" shows that the request ended the loop.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"Msg 273 57665", "Shutdown", "~"}));
}

}  // namespace
}  // namespace qel::kit
