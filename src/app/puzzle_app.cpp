#include "app/puzzle_app.h"

#include <new>
#include <utility>

#include "app/device_info.h"
#include "gfx/translator.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/named_mutex.h"
#include "platform/os/window_link.h"
#include "storage/layout_table.h"

namespace qel {
namespace {

constexpr int32_t kIconId = 203;
constexpr int32_t kOrientationPortrait = 4;
constexpr int32_t kInstanceAttempts = 25;
constexpr uint32_t kInstanceRetryMs = 100;
constexpr uint32_t kVibrationMs = 30;
constexpr char16_t kLanguageFileName[] = u"\\QelPuzzle.txt";
constexpr char16_t kDefaultError[] = u"Error";
constexpr uint32_t kStringCannotSave = 158;

ControllerFactory* g_controller_factory = nullptr;

// The folder of the program: the text before its last separator, or nothing.
std::u16string ProgramFolder() {
  const std::u16string path = os::GetProgramPath();
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

}  // namespace

void SetControllerFactory(ControllerFactory* factory) { g_controller_factory = factory; }
ControllerFactory* GetControllerFactory() { return g_controller_factory; }

// ---- Construction -----------------------------------------------------------

PuzzleApp::PuzzleApp(ControllerFactory* factory)
    : fullSurface(MakeRef<MemorySurface>(nullptr, 0, 0)),
      timers(MakeRef<TimerRegistry>()),
      factory_(factory) {
  // A missing or unreadable language file leaves the built-in English texts.
  Translator::LoadLanguageFile(ProgramFolder() + kLanguageFileName);
  // The layout table reports its load failure in the player's language.
  SetLayoutStringLookup(&Translator::LoadString);
  usesWindowCanvas = IsSmallScreen() && IsFamily5Device() && GetOsClass() == 5;
  renderSurface = fullSurface;
}

PuzzleApp::~PuzzleApp() {
  // The controller goes first: it releases the screens it holds while
  // everything they may reach back to still exists.
  controller.reset();
  rotationBuffer = std::vector<uint8_t>();
  timers = nullptr;
  overlay = nullptr;
  screen = nullptr;
  fullSurface = nullptr;
  halfSurface = nullptr;
  halfBitmap = nullptr;
  renderSurface = nullptr;
  textRenderer = nullptr;
  // A start-up that failed in InitDisplay gets no Shutdown: the canvas goes
  // here then, while the window still exists.
  canvas.reset();
}

// ---- Framework callbacks ----------------------------------------------------

int32_t PuzzleApp::OnFrameworkConfig(kit::FrameworkConfig& config) {
  config.suspendOnDeactivate = true;
  // The canvas presents every frame itself.
  if (usesWindowCanvas) config.flags |= 1u;
  return 0;
}

int32_t PuzzleApp::OnDisplayConfig(kit::DisplayConfig& config) {
  config.iconId = kIconId;
  config.orientation = kOrientationPortrait;
  config.caption = kAppCaption;
  return 0;
}

int32_t PuzzleApp::OnResume() {
  if (bottomTapPending) {
    frameworkConfig.suspendOnDeactivate = true;
    bottomTapPending = false;
  }
  return 0;
}

int32_t PuzzleApp::InitDisplay(kit::FrameworkDisplay& display) {
  display_ = &display;
  // Each is made only once: a second call must not pull the renderer or the
  // canvas from under the screens and the font factory that use them.
  if (!textRenderer) textRenderer = MakeRef<GdiTextRenderer>(GetWindow());
  if (usesWindowCanvas && !canvas) {
    canvas = std::make_unique<WindowCanvas>(GetWindow(), display.GetWidth(), display.GetHeight());
  }
  const bool was_current = renderSurface == fullSurface;
  fullSurface = MakeRef<MemorySurface>(nullptr, display.GetWidth(), display.GetHeight());
  fullSurface->ResetClip();
  if (was_current) renderSurface = fullSurface;

  if (!controller) {
    controller = factory_ ? factory_->CreateController() : nullptr;
    std::u16string error = kDefaultError;
    if (!controller || !factory_->StartController(*controller, *this, error)) {
      SetErrorText(error);
      RequestExit();
      return kResultFail;
    }
  }
  return 0;
}

void PuzzleApp::SaveAtExit() {
  if (!controller) return;
  // The last save decides: the kit shows the text in its "Application error"
  // box and the program ends with a failure code. A later save that works
  // takes the message back.
  if (!controller->SaveStateFile()) {
    // A message set before (a start that failed, QuitWithMessage) stays.
    if (ErrorText().empty()) {
      SetErrorText(Translator::LoadString(kStringCannotSave));
      saveFailed = true;
    }
  } else if (saveFailed) {
    SetErrorText(u"");
    saveFailed = false;
  }
}

void PuzzleApp::Shutdown() {
  SaveAtExit();
  canvas.reset();
}

bool PuzzleApp::InputPasses() const { return !overlay || overlay->PassInput(); }

void PuzzleApp::OnKeyDown(int32_t key) {
  if (key == kKeyIgnoredA || key == kKeyIgnoredB || !controller) return;
  if (key == kKeyEnd) {
    // Whatever runs on screen, the End key leaves with the game saved.
    SaveAtExit();
    RequestExit();
    return;
  }
  if (!InputPasses()) return;
  // Held while it runs: the key may switch screens.
  if (RefPtr<Screen> current = screen) current->OnKeyDown(key);
}

void PuzzleApp::OnKeyUp(int32_t key) {
  if (key == kKeyEnd || key == kKeyIgnoredA || key == kKeyIgnoredB || !controller) return;
  if (!InputPasses()) return;
  if (RefPtr<Screen> current = screen) current->OnKeyUp(key);
}

void PuzzleApp::OnPenDown(int32_t x, int32_t y) {
  if (kit::Window* window = GetWindow(); window && y > window->GetRect().bottom - kBottomBand) {
    // The shell's bar: should the tap activate another window, the game
    // stays as it is instead of suspending and minimising.
    frameworkConfig.suspendOnDeactivate = false;
    bottomTapPending = true;
  }
  DispatchPen(Pen::kDown, x, y);
}

void PuzzleApp::OnPenUp(int32_t x, int32_t y) {
  if (bottomTapPending) {
    frameworkConfig.suspendOnDeactivate = true;
    bottomTapPending = false;
  }
  DispatchPen(Pen::kUp, x, y);
}

void PuzzleApp::OnDoubleTap(int32_t x, int32_t y) { DispatchPen(Pen::kDoubleTap, x, y); }

void PuzzleApp::OnPenMove(int32_t x, int32_t y) { DispatchPen(Pen::kMove, x, y); }

void PuzzleApp::DispatchPen(Pen pen, int32_t x, int32_t y) {
  if (!InputPasses()) return;
  RefPtr<Screen> current = screen;
  if (!current) return;
  if (halfSurface && renderSurface == halfSurface) {
    // Towards zero, as the device divides.
    x /= 2;
    y /= 2;
  }
  switch (pen) {
    case Pen::kDown:
      current->OnPenDown(x, y);
      break;
    case Pen::kMove:
      current->OnPenMove(x, y);
      break;
    case Pen::kUp:
      current->OnPenUp(x, y);
      break;
    case Pen::kDoubleTap:
      current->OnDoubleTap(x, y);
      break;
  }
}

int32_t PuzzleApp::OnWindowMessage(kit::Window* window, uint32_t message, uintptr_t wparam,
                                   intptr_t lparam) {
  if (window != GetWindow()) return 0;
  if (message == kit::WM_TIMER) {
    if (wparam > UINT32_MAX) return 0;
    Timer* timer = timers->Find(static_cast<uint32_t>(wparam));
    if (!timer) return 0;
    // The callback may release its own timer: nothing of it is read after.
    const TimerCallback callback = timer->callback;
    void* argument = timer->argument;
    if (callback) callback(argument);
    return 1;
  }
  if (message == kit::WM_PAINT && screen) InvalidateAll();
  return 0;
}

void PuzzleApp::OnDisplayRebuilt() {
  if (kit::Window* window = GetWindow()) window->PostMessage(kit::WM_PAINT, 0, 0);
}

// ---- Host -------------------------------------------------------------------

void PuzzleApp::SetScreen(RefPtr<Screen> next) {
  screen = std::move(next);
  if (RefPtr<Screen> current = screen) current->SetViewSize(GetRenderSize());
}

RefPtr<Timer> PuzzleApp::CreateTimer(uint32_t interval_ms, TimerCallback callback,
                                     void* argument) {
  RefPtr<Timer> timer = MakeRef<Timer>(callback, argument, GetWindow(), timers);
  // A refused timer goes at once: its destructor frees the id it took.
  if (!timer->Start(interval_ms)) return nullptr;
  return timer;
}

void PuzzleApp::SelectRenderSurface(int32_t full) {
  if (full != 0) {
    renderSurface = fullSurface;
  } else {
    if (fullSurface->Width() < 480) return;
    if (!halfSurface) {
      RefPtr<Bitmap> bitmap =
          NewBitmap(Size{fullSurface->Width() / 2, fullSurface->Height() / 2}, PixelFormat::kRgb565);
      // Without the memory for it the game stays at full resolution.
      if (!bitmap) return;
      halfBitmap = bitmap;
      halfSurface = halfBitmap->CreateSurface();
      if (!halfSurface) return;
    }
    renderSurface = halfSurface;
  }
  if (RefPtr<Screen> current = screen) current->SetViewSize(GetRenderSize());
}

void PuzzleApp::QuitWithMessage(const std::u16string& text) {
  SetErrorText(text);
  RequestExit();
}

void PuzzleApp::Vibrate() {
  if (!controller || !factory_ || !factory_->VibrationOn(*controller)) return;
  VibratorOn();
  os::Sleep(kVibrationMs);
  VibratorOff();
}

void PuzzleApp::SuspendDisplay() {
  if (++displaySuspendCount == 1) {
    frameworkConfig.suspendOnDeactivate = false;
    if (display_) display_->Close();
  }
}

void PuzzleApp::ResumeDisplay() {
  if (displaySuspendCount == 1) {
    frameworkConfig.suspendOnDeactivate = true;
    if (display_) display_->Open();
  }
  if (displaySuspendCount > 0) --displaySuspendCount;
}

Size PuzzleApp::GetRenderSize() {
  return renderSurface ? Size{renderSurface->Width(), renderSurface->Height()} : Size{};
}

// ---- Start-up -----------------------------------------------------------------

namespace {

os::NamedMutex& InstanceMutex() {
  // Held for the life of the process: it is what tells a second start.
  static os::NamedMutex mutex;
  return mutex;
}

}  // namespace

bool InstanceSystem::CreateMutex(const std::u16string& name, uint32_t* last_error) {
  InstanceMutex() = os::NamedMutex::Create(name, last_error);
  return InstanceMutex().IsValid();
}

void InstanceSystem::CloseMutex() { InstanceMutex().Close(); }

std::unique_ptr<os::RemoteWindow> InstanceSystem::FindWindow(const std::u16string& window_class) {
  return os::RemoteWindow::Find(window_class);
}

void InstanceSystem::Sleep(uint32_t ms) { os::Sleep(ms); }

int32_t CheckSingleInstance(InstanceSystem& system) {
  const std::u16string name = kAppWindowClass;
  for (int32_t attempt = 0; attempt < kInstanceAttempts; ++attempt) {
    uint32_t error = 0;
    if (!system.CreateMutex(name, &error)) {
      return error == os::kErrorInvalidHandle ? kResultInvalidArg : kResultFail;
    }
    if (error != os::kErrorAlreadyExists) return 0;
    system.CloseMutex();
    std::unique_ptr<os::RemoteWindow> window = system.FindWindow(name);
    if (!window) {
      // The first instance is still starting: its window comes soon.
      system.Sleep(kInstanceRetryMs);
      continue;
    }
    if (window->BringToFront()) return 1;
  }
  // No answer in time: start after all rather than not at all.
  return 0;
}

int32_t CheckSingleInstance() {
  InstanceSystem system;
  return CheckSingleInstance(system);
}

kit::FrameworkBase* CreateApp(kit::StartupRecord& record) {
  if (CheckSingleInstance() != 0) {
    record.resultCode = -1;
    return nullptr;
  }
  return new (std::nothrow) PuzzleApp(GetControllerFactory());
}

}  // namespace qel
