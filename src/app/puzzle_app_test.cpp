/*
 * Google Test cases drive PuzzleApp and the single-instance check against fakes and compare what
 * those recorded. Handlers are either called straight on an app that has a display but no window,
 * or reached through a whole program run whose fake backend delivers events at set times. Screens
 * and transitions write their input into string logs, and the controller factory is scripted
 * beforehand to refuse, fail or run code while InitDisplay is at work. Setting a screen already
 * logs its size, so tests that check input clear the log first. Many tests read PuzzleApp's fields
 * directly, so renaming or re-timing those fields shows up here.
 */
#include "app/puzzle_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/display_suspend_guard.h"
#include "platform/os/named_mutex.h"
#include "platform/os/system.h"
#include "platform/os/window_link.h"

namespace qel {
namespace {

using testing::AppRun;
using testing::FakeClock;
using testing::FakeController;
using testing::FakeControllerFactory;
using testing::RecordingScreen;
using testing::RecordingTransition;
using testing::ScopedDevice;
using Log = std::vector<std::string>;

// The application object outside the kit: no window, a display of its own.
struct DirectApp {
  // The display is opened before the app exists, and InitDisplay is what makes the controller.
  // Passing init as false therefore gives an app with neither controller nor text renderer, for
  // tests of the time before start-up or of a start that fails.
  explicit DirectApp(Size screen = Size{240, 320}, bool init = true)
      : device(screen), display(screen.width, screen.height) {
    display.Open();
    app = std::make_unique<PuzzleApp>(&factory);
    if (init) {
      EXPECT_EQ(app->InitDisplay(display), 0);
    }
  }
  // Dereferences the factory's latest controller, so it may be called only once InitDisplay has
  // made one.
  FakeController& controller() { return *factory.last; }

  // The order of these members matters. They are destroyed from the last to the first, so the app
  // goes while the factory it points to and the display it was initialised with still exist.
  FakeClock clock;
  testing::IsolatedUser user;
  ScopedDevice device;
  FakeControllerFactory factory;
  kit::FrameworkDisplay display;
  std::unique_ptr<PuzzleApp> app;
};

// ---- Keys ----------------------------------------------------------------------

TEST(PuzzleAppKeys, DispatchTable) {
  struct Case {
    const char* name;
    int overlay;  // 0 none, 1 drops input, 2 lets it through
    bool down;
    int32_t key;
    // An empty log means the key must not reach the screen at all.
    Log screen_sees;
    bool saves_and_quits;
  };
  // Keys 134 and 24 are swallowed in both directions, even without a transition. Key 115 acts on
  // the press alone, and it acts even under a transition that drops input, so its check must come
  // before the transition is asked.
  const Case cases[] = {
      {"plain key", 0, true, 13, {"key 13"}, false},
      {"plain key up", 0, false, 13, {"keyup 13"}, false},
      {"shell key 134", 0, true, 134, {}, false},
      {"shell key 24", 0, true, 24, {}, false},
      {"shell key 134 up", 0, false, 134, {}, false},
      {"shell key 24 up", 0, false, 24, {}, false},
      {"End", 0, true, 115, {}, true},
      {"End up", 0, false, 115, {}, false},
      {"End under a transition", 1, true, 115, {}, true},
      {"dropped by the transition", 1, true, 13, {}, false},
      {"dropped up by the transition", 1, false, 13, {}, false},
      {"let through by the transition", 2, true, 37, {"key 37"}, false},
      {"let through up by the transition", 2, false, 37, {"keyup 37"}, false},
  };
  // Each row gets a fresh app, because the save count and the exit request would otherwise carry
  // over into the next row.
  for (const Case& c : cases) {
    DirectApp run;
    auto screen = MakeRef<RecordingScreen>();
    run.app->SetScreen(screen);
    screen->log.clear();
    // The flag tells the transition to let input through: kind 2 passes true and kind 1 passes
    // false.
    if (c.overlay) run.app->SetOverlay(MakeRef<RecordingTransition>(c.overlay == 2));
    if (c.down) {
      run.app->OnKeyDown(c.key);
    } else {
      run.app->OnKeyUp(c.key);
    }
    EXPECT_EQ(screen->log, c.screen_sees) << c.name;
    EXPECT_EQ(run.controller().save_count, c.saves_and_quits ? 1 : 0) << c.name;
    EXPECT_EQ(run.app->ExitRequested(), c.saves_and_quits) << c.name;
  }
}

TEST(PuzzleAppKeys, IgnoredWhileNoControllerExists) {
  // Without a controller even key 115 does nothing: there is no game to save, and the app must not
  // ask to exit either.
  DirectApp run(Size{240, 320}, /*init=*/false);
  auto screen = MakeRef<RecordingScreen>();
  run.app->SetScreen(screen);
  screen->log.clear();
  run.app->OnKeyDown(13);
  run.app->OnKeyUp(13);
  run.app->OnKeyDown(115);
  EXPECT_TRUE(screen->log.empty());
  EXPECT_FALSE(run.app->ExitRequested());
}

// ---- Pen -----------------------------------------------------------------------

TEST(PuzzleAppPen, BottomBandTurnsSuspensionOffUntilPenUp) {
  // This test needs the full run because the band is measured from the bottom of a real framework
  // window, which DirectApp lacks.
  AppRun run(Size{240, 320});
  run.Run([](PuzzleApp& app) {
    auto screen = MakeRef<RecordingScreen>();
    app.SetScreen(screen);
    screen->log.clear();
    // The window's bottom is 320: 290 is outside the band, 291 inside.
    app.OnPenDown(10, 290);
    EXPECT_TRUE(app.frameworkConfig.suspendOnDeactivate);
    EXPECT_FALSE(app.bottomTapPending);
    app.OnPenUp(10, 290);

    app.OnPenDown(10, 291);
    // The distance to the bottom decides: 320 - 290 = 30 is still outside, 320 - 291 = 29 is
    // inside. The band is thus the area less than 30 pixels above the bottom edge.
    EXPECT_FALSE(app.frameworkConfig.suspendOnDeactivate);
    EXPECT_TRUE(app.bottomTapPending);
    // The transition swallows the pen-up, the band still ends.
    app.SetOverlay(MakeRef<RecordingTransition>(false));
    app.OnPenUp(10, 291);
    EXPECT_TRUE(app.frameworkConfig.suspendOnDeactivate);
    EXPECT_FALSE(app.bottomTapPending);
    // There is no "up 10 291" because the transition dropped it, yet the flags were reset. Ending
    // the band must therefore not depend on whether the pen-up is passed on, or suspension would
    // stay off.
    EXPECT_EQ(screen->log, (Log{"down 10 290", "up 10 290", "down 10 291"}));

    // A bottom tap that activated another window ends when the game is back.
    app.OnPenDown(10, 300);
    EXPECT_FALSE(app.frameworkConfig.suspendOnDeactivate);
    app.OnResume();
    EXPECT_TRUE(app.frameworkConfig.suspendOnDeactivate);
    EXPECT_FALSE(app.bottomTapPending);
  });
}

TEST(PuzzleAppPen, DispatchTable) {
  struct Case {
    const char* name;
    bool half;
    int overlay;  // 0 none, 1 drops input, 2 lets it through
    int32_t x, y;
    Log screen_sees;
  };
  // On the half surface, coordinates are divided by two and rounded toward zero: 301 becomes 150,
  // 7 becomes 3 and -3 becomes -1. An arithmetic right shift would turn -3 into -2 and fail the
  // negative row.
  const Case cases[] = {
      {"full size", false, 0, 301, 7, {"down 301 7", "move 301 7", "up 301 7", "double 301 7"}},
      {"half size", true, 0, 301, 7, {"down 150 3", "move 150 3", "up 150 3", "double 150 3"}},
      {"half size, negative", true, 0, -3, -3,
       {"down -1 -1", "move -1 -1", "up -1 -1", "double -1 -1"}},
      {"dropped by the transition", false, 1, 5, 5, {}},
      {"let through by the transition", true, 2, 9, 9,
       {"down 4 4", "move 4 4", "up 4 4", "double 4 4"}},
  };
  for (const Case& c : cases) {
    // The device is 480 wide because a narrower one refuses the half surface, and the halved rows
    // would then see unscaled coordinates.
    DirectApp run(Size{480, 640});
    auto screen = MakeRef<RecordingScreen>();
    run.app->SelectRenderSurface(c.half ? 0 : 1);
    run.app->SetScreen(screen);
    screen->log.clear();
    if (c.overlay) run.app->SetOverlay(MakeRef<RecordingTransition>(c.overlay == 2));
    run.app->OnPenDown(c.x, c.y);
    run.app->OnPenMove(c.x, c.y);
    run.app->OnPenUp(c.x, c.y);
    run.app->OnDoubleTap(c.x, c.y);
    EXPECT_EQ(screen->log, c.screen_sees) << c.name;
  }
}

TEST(PuzzleAppPen, ReachesTheScreenWithoutController) {
  // Unlike keys, pen input does not wait for a controller; the screen alone is enough.
  DirectApp run(Size{240, 320}, /*init=*/false);
  auto screen = MakeRef<RecordingScreen>();
  run.app->SetScreen(screen);
  screen->log.clear();
  run.app->OnPenDown(3, 4);
  EXPECT_EQ(screen->log, (Log{"down 3 4"}));
  // And without a screen nothing happens at all.
  run.app->SetScreen(nullptr);
  run.app->OnPenDown(3, 4);
}

// ---- Window messages -------------------------------------------------------------

void CountTick(void* argument) { ++*static_cast<int*>(argument); }

// A callback that drops the only reference to its own timer.
RefPtr<Timer> g_self_releasing;
// The assignment runs the timer's destructor in the middle of its own callback, which kills the
// window timer and removes the id from the registry. Whoever dispatches the tick must hold a
// reference of its own if it touches the timer afterwards.
void ReleaseSelf(void*) { g_self_releasing = nullptr; }

TEST(PuzzleAppMessages, WindowMessageTable) {
  AppRun run(Size{240, 320});
  run.Run([](PuzzleApp& app) {
    kit::Window* window = app.GetWindow();
    kit::Window stranger(Size{240, 320});
    int ticks = 0;
    RefPtr<Timer> counting = app.CreateTimer(1000, &CountTick, &ticks);
    RefPtr<Timer> silent = app.CreateTimer(1000, nullptr, nullptr);
    ASSERT_TRUE(counting && silent);
    // The registry hands out ids from 2 up, so the first two timers get 2 and 3. The messages
    // below rely on these numbers.
    EXPECT_EQ(counting->id, 2u);
    EXPECT_EQ(silent->id, 3u);

    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_TIMER, 2, 0), 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_TIMER, 3, 0), 1);  // no callback: handled
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_TIMER, 4, 0), 0);  // no such timer
    // The low 32 bits of this value are 2, the id of the counting timer. Cutting the parameter to
    // 32 bits before the lookup would make it tick, so the whole value has to be compared.
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_TIMER, uintptr_t{1} << 33 | 2, 0), 0);
    // The id alone is not enough: a message for another window is left unhandled even when its
    // number matches a running timer.
    EXPECT_EQ(app.OnWindowMessage(&stranger, kit::WM_TIMER, 2, 0), 0);
    EXPECT_EQ(ticks, 1);

    // A stopped timer's id is free again, and its late ticks go unhandled.
    counting = nullptr;
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_TIMER, 2, 0), 0);
    g_self_releasing = app.CreateTimer(1000, &ReleaseSelf, nullptr);
    // Id 3 is still in use here, but the registry looks for the smallest gap: it expects 2, meets
    // 3 first and stops, so 2 is given out again.
    EXPECT_EQ(g_self_releasing->id, 2u);
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_TIMER, 2, 0), 1);
    EXPECT_EQ(g_self_releasing, nullptr);

    // WM_PAINT marks everything dirty once a screen is set, and is left to
    // the kit's own handling as well.
    app.frameClean = true;
    // Starting from a clean frame and an empty dirty rectangle makes any marking by WM_PAINT
    // visible. The first message comes before a screen is set and must leave the frame clean.
    app.dirtyRect = Rect::EmptyDirty();
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_PAINT, 0, 0), 0);
    EXPECT_TRUE(app.frameClean);
    app.SetScreen(MakeRef<RecordingScreen>());
    EXPECT_EQ(app.OnWindowMessage(&stranger, kit::WM_PAINT, 0, 0), 0);
    EXPECT_TRUE(app.frameClean);
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(app.frameClean);
    EXPECT_EQ(app.dirtyRect, (Rect{0, 0, 240, 320}));
    EXPECT_EQ(app.OnWindowMessage(window, kit::WM_CLOSE, 0, 0), 0);
  });
}

TEST(PuzzleAppMessages, TimersTickThroughTheKit) {
  AppRun run(Size{240, 320});
  RefPtr<Timer> timer;
  int ticks = 0;
  // The release at 100 falls between the tick at 90 and the one due at 120. The count is checked
  // again after the run, so a timer that went on ticking after its last reference was dropped
  // would be noticed.
  run.backend.CallAt(100, [&] {
    EXPECT_EQ(ticks, 3);  // at 30, 60 and 90
    timer = nullptr;
  });
  run.Run([&](PuzzleApp& app) {
    timer = app.CreateTimer(30, &CountTick, &ticks);
    EXPECT_NE(timer, nullptr);
  });
  EXPECT_EQ(ticks, 3);
}

TEST(PuzzleAppMessages, RebuiltDisplayIsDrawnWhole) {
  AppRun run(Size{240, 320});
  auto screen = MakeRef<RecordingScreen>();
  run.backend.At(10, kit::FakeBackend::Simple(kit::Event::Type::kDisplayRebuilt));
  run.backend.CallAt(40, [&] { EXPECT_EQ(screen->clips, (std::vector<Rect>{{0, 0, 240, 320}})); });
  run.Run([&](PuzzleApp& app) {
    app.SetScreen(screen);
    // With the frame marked clean and the earlier clips forgotten, only the rebuilt display at 10
    // gives a reason to draw. The check at 40 then expects exactly one clip, covering the whole
    // screen.
    app.frameClean = true;
    screen->clips.clear();
  });
}

// ---- Render surface ----------------------------------------------------------------

TEST(PuzzleAppSurface, HalfSurfaceOnlyFrom480) {
  {
    DirectApp run(Size{240, 320});
    auto screen = MakeRef<RecordingScreen>();
    run.app->SetScreen(screen);
    // Asking for the half surface at 240 wide is ignored without an error: the surface stays the
    // same object, no bitmap is made and the screen hears of no new size.
    Surface* before = run.app->renderSurface.get();
    run.app->SelectRenderSurface(0);
    EXPECT_EQ(run.app->renderSurface.get(), before);
    EXPECT_EQ(run.app->halfBitmap, nullptr);
    EXPECT_EQ(screen->log, (Log{"size 240x320"}));  // only from SetScreen
  }
  {
    DirectApp run(Size{480, 640});
    auto screen = MakeRef<RecordingScreen>();
    run.app->SetScreen(screen);
    run.app->SelectRenderSurface(0);
    EXPECT_EQ(run.app->GetRenderSize(), (Size{240, 320}));
    ASSERT_NE(run.app->halfBitmap, nullptr);
    EXPECT_EQ(run.app->halfBitmap->Format(), PixelFormat::kRgb565);
    // The plain pointer is kept to show that going back to the half surface reuses the bitmap.
    // This works because the app holds on to it while the full surface is selected.
    Bitmap* half = run.app->halfBitmap.get();
    run.app->SelectRenderSurface(2);
    EXPECT_EQ(run.app->renderSurface, run.app->fullSurface);
    run.app->SelectRenderSurface(0);
    EXPECT_EQ(run.app->halfBitmap.get(), half);  // made once
    run.app->SelectRenderSurface(1);
    // The screen is told its size once by SetScreen and once for each of the four switches. Values
    // 2 and 1 both lead to the full surface.
    EXPECT_EQ(screen->log,
              (Log{"size 480x640", "size 240x320", "size 480x640", "size 240x320", "size 480x640"}));
  }
}

// ---- Display suspension ------------------------------------------------------------

TEST(PuzzleAppSuspend, NestedSuspensionClosesAndReopensOnce) {
  DirectApp run;
  PuzzleApp& app = *run.app;
  app.SuspendDisplay();
  EXPECT_FALSE(run.display.IsOpen());
  EXPECT_FALSE(app.frameworkConfig.suspendOnDeactivate);
  app.SuspendDisplay();
  EXPECT_EQ(app.displaySuspendCount, 2);
  app.ResumeDisplay();
  EXPECT_FALSE(run.display.IsOpen());
  EXPECT_FALSE(app.frameworkConfig.suspendOnDeactivate);
  app.ResumeDisplay();
  EXPECT_TRUE(run.display.IsOpen());
  EXPECT_TRUE(app.frameworkConfig.suspendOnDeactivate);
  // One resume too many must leave the count at 0. At -1, the next suspend would only bring it
  // back to 0 and the nesting would be off by one.
  app.ResumeDisplay();
  EXPECT_EQ(app.displaySuspendCount, 0);
  // A stray resume does not close anything either.
  EXPECT_TRUE(run.display.IsOpen());
}

TEST(PuzzleAppSuspend, GuardResumesOnlyWhenLeftByAnException) {
  DirectApp run;
  PuzzleApp& app = *run.app;
  {
    app.SuspendDisplay();
    // The guard does not suspend anything itself; it is placed after a suspension that has already
    // been counted. Here the code resumes on its own, so a guard that also resumed on a normal
    // exit would do it twice.
    DisplaySuspendGuard guard(&app);
    app.ResumeDisplay();
  }
  EXPECT_EQ(app.displaySuspendCount, 0);
  app.SuspendDisplay();
  app.SuspendDisplay();
  {
    DisplaySuspendGuard guard(&app);
  }
  EXPECT_EQ(app.displaySuspendCount, 2);  // left normally: the caller resumes
  app.ResumeDisplay();
  try {
    DisplaySuspendGuard guard(&app);
    // One suspension is still open at this point. Unwinding destroys the guard, which takes the
    // count from 1 to 0 and so reopens the display.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(app.displaySuspendCount, 0);
  EXPECT_TRUE(run.display.IsOpen());
}

// ---- Vibration -----------------------------------------------------------------------

TEST(PuzzleAppVibrate, ThirtyMillisecondsWhenTheOptionIsOn) {
  DirectApp run;
  // Taking the events also empties the list, so what is read after the call belongs to Vibrate
  // alone. The empty list expected further down depends on this too.
  os::TakeLedEvents();
  const uint32_t start = os::GetTickCount();
  run.app->Vibrate();
  const std::vector<os::LedEvent> events = os::TakeLedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].state, 1);
  EXPECT_EQ(events[1].state, 0);
  EXPECT_EQ(events[0].led_index, static_cast<uint32_t>(FindVibratorLed()));
  // The exact comparison is possible because the DirectApp carries a fake clock, on which the
  // sleep advances the tick count by just the time asked for.
  EXPECT_EQ(events[1].tick - events[0].tick, 30u);
  EXPECT_EQ(os::GetTickCount() - start, 30u);
  EXPECT_EQ(run.factory.vibration_queries, 1);

  run.factory.vibration = false;
  run.app->Vibrate();
  EXPECT_TRUE(os::TakeLedEvents().empty());
  EXPECT_EQ(os::GetTickCount() - start, 30u);  // no sleep either
}

// ---- Start-up and shutdown -------------------------------------------------------------

TEST(PuzzleAppStart, ConfigurationRecords) {
  // Both configuration records are filled in without InitDisplay having run, so these handlers may
  // not rely on a controller or a render surface.
  DirectApp run(Size{240, 320}, /*init=*/false);
  kit::FrameworkConfig config;
  EXPECT_EQ(run.app->OnFrameworkConfig(config), 0);
  EXPECT_TRUE(config.suspendOnDeactivate);
  EXPECT_EQ(config.flags & 1u, 0u);
  kit::DisplayConfig display;
  EXPECT_EQ(run.app->OnDisplayConfig(display), 0);
  EXPECT_EQ(display.iconId, 203);
  EXPECT_EQ(display.orientation, 4);
  EXPECT_EQ(display.caption, u"Qel Puzzle");
}

TEST(PuzzleAppStart, InitDisplayMakesEachPartOnce) {
  DirectApp run(Size{240, 320});
  EXPECT_EQ(run.factory.created, 1);
  EXPECT_EQ(run.factory.started, 1);
  EXPECT_EQ(run.factory.error_preset, u"Error");
  EXPECT_EQ(run.app->GetRenderSize(), (Size{240, 320}));
  GdiTextRenderer* renderer = run.app->GetTextRenderer();
  ASSERT_NE(renderer, nullptr);
  // A second InitDisplay succeeds but makes nothing new: the renderer keeps its address and the
  // factory is not asked for another controller.
  EXPECT_EQ(run.app->InitDisplay(run.display), 0);
  EXPECT_EQ(run.app->GetTextRenderer(), renderer);
  EXPECT_EQ(run.factory.created, 1);
}

TEST(PuzzleAppStart, ControllerStartsWithTheHostAndFullSurface) {
  DirectApp run(Size{480, 800}, /*init=*/false);
  Size seen;
  // This runs inside InitDisplay, while the controller starts. The full surface must be in place
  // by then, or selecting it and asking for its size would not give 480 by 800.
  run.factory.on_start = [&](FakeController&, AppHost& host) {
    host.SelectRenderSurface(2);
    seen = host.GetRenderSize();
    host.SetScreen(MakeRef<RecordingScreen>());
  };
  EXPECT_EQ(run.app->InitDisplay(run.display), 0);
  EXPECT_EQ(seen, (Size{480, 800}));
  EXPECT_NE(run.app->screen, nullptr);
}

TEST(PuzzleAppStart, FailedStartEndsWithItsMessage) {
  struct Case {
    bool refuse_create;
    const char16_t* error;
    const char16_t* shown;
  };
  // The error text holds "Error" before the controller starts, so a controller that fails without
  // a message of its own still shows something. In the last row no controller is made at all, and
  // the same text applies.
  const Case cases[] = {
      {false, u"Can not load light map", u"Can not load light map"},
      {false, u"", u"Error"},  // the controller left the preset
      {true, u"", u"Error"},
  };
  for (const Case& c : cases) {
    DirectApp run(Size{240, 320}, /*init=*/false);
    run.factory.refuse_create = c.refuse_create;
    run.factory.start_result = false;
    run.factory.start_error = c.error;
    EXPECT_EQ(run.app->InitDisplay(run.display), kResultFail);
    EXPECT_EQ(run.app->ErrorText(), c.shown);
    EXPECT_TRUE(run.app->ExitRequested());
  }
}

TEST(PuzzleAppStart, QuitAndQuitWithMessage) {
  DirectApp run;
  run.app->Quit();
  EXPECT_TRUE(run.app->ExitRequested());
  EXPECT_TRUE(run.app->ErrorText().empty());
  DirectApp other;
  other.app->QuitWithMessage(u"Not enough memory");
  EXPECT_TRUE(other.app->ExitRequested());
  EXPECT_EQ(other.app->ErrorText(), u"Not enough memory");
}

TEST(PuzzleAppStart, RunSavesAtTheEndKeyAndAtShutdownThenDeletesTheController) {
  AppRun run(Size{240, 320});
  Log order;
  run.factory.on_start = [&](FakeController& controller, AppHost& host) {
    host.SetScreen(MakeRef<RecordingScreen>());
    // The count is read while the controller is being destroyed, so the entry shows how many saves
    // came before its end. It must be written before the run returns, or the log would still be
    // empty when it is checked.
    controller.on_destroy = [&order, &controller] {
      order.push_back("destroyed after " + std::to_string(controller.save_count) + " saves");
    };
  };
  run.backend.At(50, kit::FakeBackend::Key(kit::Event::Type::kKeyDown, 115));
  const int code = run.Run([](PuzzleApp& app) { EXPECT_EQ(app.controller->HasGame(), false); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run.backend.caption, u"Qel Puzzle");
  // The End key saves, the shutdown saves again; the controller goes last.
  EXPECT_EQ(order, (Log{"destroyed after 2 saves"}));
}

// The last save as the program ends decides: a failed one is the kit's
// "Application error" box and a failure code, a later one that works takes
// it back, and a message set before stays.
TEST(PuzzleAppStart, AFailedSaveAtTheEndIsTheExitsError) {
  struct Case {
    const char* what;
    // The answers are used up in order, so {false, true} means that the End key's save fails and
    // the shutdown's works. The second clears the first one's error, which gives code 0 and no
    // box.
    std::vector<bool> saves;       // what each save answers, End key then shutdown
    const char16_t* quit_message;  // QuitWithMessage before the End key, or null
    int code;
    const char16_t* shown;
  };
  const Case cases[] = {
      {"both fail", {false, false}, nullptr, 1, u"The game can not be saved"},
      {"only the shutdown's fails", {true, false}, nullptr, 1, u"The game can not be saved"},
      {"the shutdown's works", {false, true}, nullptr, 0, u""},
      {"both work", {true, true}, nullptr, 0, u""},
      {"an earlier message stays", {false, false}, u"Invalid game pack", 1, u"Invalid game pack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppRun run(Size{240, 320});
    run.factory.on_start = [&](FakeController& controller, AppHost& host) {
      host.SetScreen(MakeRef<RecordingScreen>());
      controller.save_results = c.saves;
    };
    const int code = run.Run([&](PuzzleApp& app) {
      if (c.quit_message) app.QuitWithMessage(c.quit_message);
      app.OnKeyDown(115);
    });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(run.backend.error_shown, c.shown);
  }
}

// ---- Single instance -----------------------------------------------------------------------

class FakeRemoteWindow : public os::RemoteWindow {
 public:
  // With false, this plays a window that is found but can not be brought to the front, which the
  // check must tell apart from finding no window.
  explicit FakeRemoteWindow(bool answers) : answers_(answers) {}
  bool BringToFront() override { return answers_; }
  bool PostMessage(uint32_t, uint64_t, int64_t) override { return false; }
  bool SendCopyData(uint64_t, const std::vector<uint8_t>&) override { return false; }
  os::Process OpenProcess() override { return os::Process(); }

 private:
  bool answers_;
};

// Answers the mutex with the errors of `errors` in turn (the last one
// repeats); `window`: 0 none, 1 found and answers, 2 found but refuses.
class FakeInstanceSystem : public InstanceSystem {
 public:
  FakeInstanceSystem(std::vector<int64_t> errors, int window)
      : errors_(std::move(errors)), window_(window) {}
  bool CreateMutex(const std::u16string& name, uint32_t* last_error) override {
    names.push_back(name);
    // The index is the number of earlier attempts, held at the last entry: {183, 183, 0} answers
    // 183 twice and then 0 for good. The list must not be empty, since its size minus one would
    // wrap around.
    const int64_t e = errors_[std::min(creates++, errors_.size() - 1)];
    *last_error = static_cast<uint32_t>(e < 0 ? -e : e);
    if (e < 0) return false;  // no handle
    // A handle is counted even when the error says the name already exists. The caller thus has to
    // close it before trying again, or the count at the end comes out too high.
    ++open;
    return true;
  }
  void CloseMutex() override { --open; }
  std::unique_ptr<os::RemoteWindow> FindWindow(const std::u16string& window_class) override {
    EXPECT_EQ(window_class, u"Qel Puzzle_class");
    ++finds;
    if (window_ == 0) return nullptr;
    return std::make_unique<FakeRemoteWindow>(window_ == 1);
  }
  void Sleep(uint32_t ms) override { slept.push_back(ms); }

  size_t creates = 0;
  int open = 0;
  int finds = 0;
  std::vector<uint32_t> slept;
  std::vector<std::u16string> names;

 private:
  std::vector<int64_t> errors_;
  int window_;
};

TEST(SingleInstance, AttemptTable) {
  struct Case {
    const char* name;
    std::vector<int64_t> errors;
    int window;
    int32_t result;
    size_t attempts;
    size_t sleeps;
    int held;  // handles still open at the end
  };
  // A missing window costs a sleep after each of the 25 attempts, while a window that refuses is
  // retried at once. Both end with result 0, as for a first instance, but with no handle held. In
  // the last row two attempts meet the other instance and sleep, and the third gets the name and
  // keeps it.
  const Case cases[] = {
      {"first instance", {0}, 0, 0, 1, 0, 1},
      {"no handle, invalid", {-6}, 0, kResultInvalidArg, 1, 0, 0},
      {"no handle, other error", {-5}, 0, kResultFail, 1, 0, 0},
      {"other instance answers", {183}, 1, 1, 1, 0, 0},
      {"other instance has no window yet", {183}, 0, 0, 25, 25, 0},
      {"other window refuses", {183}, 2, 0, 25, 0, 0},
      {"other instance ends meanwhile", {183, 183, 0}, 0, 0, 3, 2, 1},
  };
  for (const Case& c : cases) {
    FakeInstanceSystem system(c.errors, c.window);
    EXPECT_EQ(CheckSingleInstance(system), c.result) << c.name;
    EXPECT_EQ(system.creates, c.attempts) << c.name;
    EXPECT_EQ(system.slept.size(), c.sleeps) << c.name;
    for (uint32_t ms : system.slept) EXPECT_EQ(ms, 100u) << c.name;
    EXPECT_EQ(system.open, c.held) << c.name;
    EXPECT_EQ(system.names.front(), u"Qel Puzzle_class") << c.name;
  }
}

TEST(SingleInstance, RunningInstanceIsBroughtToTheFront) {
  testing::IsolatedUser user;
  FakeClock clock;
  uint32_t error = 0;
  // This mutex and the listening link together play the running instance, so both must stay alive
  // until CreateApp has returned.
  os::NamedMutex first = os::NamedMutex::Create(u"Qel Puzzle_class", &error);
  ASSERT_TRUE(first.IsValid());
  std::unique_ptr<os::WindowLink> link = os::WindowLink::Listen(u"Qel Puzzle_class");
  ASSERT_NE(link, nullptr);

  kit::StartupRecord record;
  // A null app with result code -1 is how the second start reports that it gave way to the running
  // instance.
  EXPECT_EQ(CreateApp(record), nullptr);
  EXPECT_EQ(record.resultCode, -1);
  const std::vector<os::RemoteRequest> requests = link->TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, os::RemoteRequest::Kind::kBringToFront);
}

TEST(SingleInstance, FirstInstanceHoldsTheName) {
  testing::IsolatedUser user;
  // The check must leave the mutex open after it returns, as the name is what later starts find.
  // Closing it on success would let the second Create below succeed without an error.
  EXPECT_EQ(CheckSingleInstance(), 0);
  uint32_t error = 0;
  os::NamedMutex second = os::NamedMutex::Create(u"Qel Puzzle_class", &error);
  EXPECT_EQ(error, os::kErrorAlreadyExists);
}

}  // namespace
}  // namespace qel
