/*
 * Decides whether an installation may begin and adjusts the device once it is done. InstallInit
 * and InstallExit drive the rest, and both return 0 on success and 1 when the device is refused.
 * Each measures the screen afresh with PhysicalScreenSize, which scales the system metrics by the
 * dpi from the registry, and looks the result up in kSupportedScreens. The one thing remembered
 * between calls is the smartphone answer.
 */
#include "setup/install_hooks.h"

#include <algorithm>
#include <atomic>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/system.h"
#include "platform/os/window_link.h"
#include "setup/registry_key.h"
#include "setup/shared_keys.h"

namespace qel {
namespace {

constexpr int32_t kDefaultDpi = 96;
constexpr uint32_t kPlatformTypeCapacity = 32;

// -1 not asked yet, 0 no, 1 yes.
std::atomic<int> g_smartphone{-1};

bool EndsWithSeparator(const std::u16string& s) {
  return !s.empty() && (s.back() == u'\\' || s.back() == u'/');
}

// An empty folder becomes "/", the root, so callers have to handle that case themselves.
std::u16string WithSeparator(std::u16string folder) {
  if (!EndsWithSeparator(folder)) folder += u'/';
  return folder;
}

}  // namespace

// Copies everything except the first two "%d": with 240x320, "(%dx%d)" becomes "(240x320)". A
// third "%d" stays as text, and so does a "%" at the very end.
std::u16string FormatSize(std::u16string_view format, ScreenSize size) {
  std::u16string out;
  const int32_t numbers[] = {size.short_side, size.long_side};
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd' && next < 2) {
      out += Utf8ToUtf16(std::to_string(numbers[next++]));
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void ShowSetupMessage(void* window, const std::u16string& text) {
  dialog::MessageBox(window, text, kSetupCaption, dialog::kMbOk | dialog::kMbIconInformation);
}

bool IsSmartphone() {
  int answer = g_smartphone.load();
  if (answer < 0) {
    std::u16string type;
    // A failed query counts as no, and that answer is kept as well.
    answer = os::SystemParametersInfoText(os::kSpiGetPlatformType, kPlatformTypeCapacity, &type) &&
                     EqualsAsciiNoCase(type, u"Smartphone")
                 ? 1
                 : 0;
    g_smartphone.store(answer);
  }
  return answer == 1;
}

void ForgetSmartphoneAnswer() { g_smartphone.store(-1); }

bool CloseRunningGameWithin(uint32_t wait_ms) {
  std::unique_ptr<os::RemoteWindow> window = os::RemoteWindow::Find(kGameWindowClass);
  if (!window) return true;
  // The process is held through the window's own pid descriptor, so the end
  // below can only reach the game.
  os::Process game = window->OpenProcess();
  // Posted only after the process is held, because a window that has closed can no longer lead to
  // its process.
  window->PostMessage(os::kWmCommand, kCloseCommand, 0);
  if (game.IsOpen() && game.Wait(wait_ms) == os::WaitResult::kTimeout) game.Terminate(-1);
  game.Close();
  return true;
}

bool CloseRunningGame() { return CloseRunningGameWithin(kCloseWaitMs); }

int32_t GetDisplayDpi() {
  RegistryKey display(os::RegHandle::LocalMachine(), u"Drivers\\Display", false, false,
                      os::kKeyRead);
  if (!display.IsOpen()) return kDefaultDpi;
  // Write access is needed because ReadDword stores the default when the value is missing.
  RegistryKey gpe(display.handle(), u"GPE", false, false, os::kKeyRead | os::kKeyWrite);
  if (!gpe.IsOpen()) return kDefaultDpi;
  return static_cast<int32_t>(gpe.ReadDword(u"LogicalPixelsX", kDefaultDpi, true));
}

ScreenSize PhysicalScreenSize() {
  const int64_t dpi = GetDisplayDpi();
  // Multiplying first keeps the fraction: 240 at 131 dpi is 31440 / 96 = 327, while 131 / 96 alone
  // would round down to 1.
  const int64_t w = int64_t{os::GetSystemMetrics(os::kSmCxScreen)} * dpi / kDefaultDpi;
  const int64_t h = int64_t{os::GetSystemMetrics(os::kSmCyScreen)} * dpi / kDefaultDpi;
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Sorting the sides makes orientation irrelevant: 320x240 gives 240x320.
  return ScreenSize{clamp(std::min(w, h)), clamp(std::max(w, h))};
}

// Both sides must match exactly. The result points into the static table, which lets InstallExit
// compare addresses.
const SupportedScreen* FindSupportedScreen(ScreenSize size) {
  for (const SupportedScreen& screen : kSupportedScreens) {
    if (screen.short_side == size.short_side && screen.long_side == size.long_side) return &screen;
  }
  return nullptr;
}

void SetReinstallFlag() {
  RegistryKey key(os::RegHandle::LocalMachine(), kCompanyKey, true, false, os::kKeyAllAccess);
  if (!key.IsOpen()) return;
  os::RegSetDword(key.handle(), kReinstallValue, 1);
  // Flushed here because flush_on_close is off, and it would cover only a newly created key
  // anyway.
  os::RegFlushKey(key.handle());
}

void StartLanguageSelector(const std::u16string& folder) {
  std::u16string with_separator = folder;
  // An empty folder stays empty, since a separator would turn it into the root.
  if (!folder.empty()) with_separator = WithSeparator(folder);
  // The folder is one argument: nothing in it can change what runs.
  os::StartDetached(with_separator + kLanguageSelector, {with_separator});
}

void DeleteInstalledFile(const std::u16string& folder, std::u16string_view name) {
  os::DeleteFile(folder + std::u16string(name));
}

void CreateSharedKeys() {
  for (const SharedKey& shared : kCreatedSharedKeys) {
    // The destructor closes the key at the end of each pass and flushes it if it was new.
    RegistryKey key(RootOf(shared.root), shared.path, true, true, os::kKeyAllAccess);
  }
}

// The smartphone check comes first, so a refused smartphone keeps its game running. The reinstall
// flag comes last, so a refused screen never sets it.
int32_t InstallInit(void* window, bool first_call, bool previously_installed,
                    const std::u16string& folder) {
  if (IsSmartphone()) {
    ShowSetupMessage(window, u"This version is for Pocket PC devices only.\n"
                             u"Please install Qel Puzzle for Smartphone.");
    return 1;
  }
  CloseRunningGame();
  const ScreenSize size = PhysicalScreenSize();
  if (FindSupportedScreen(size)) {
    if (first_call && previously_installed) SetReinstallFlag();
    return 0;
  }
  ShowSetupMessage(window, FormatSize(u"The resolution of the device (%dx%d) is not supported.", size));
  return 1;
}

// The shared keys and the selector come before the screen check, so they happen even when the
// result is 1.
int32_t InstallExit(void* window, const std::u16string& folder) {
  CreateSharedKeys();
  StartLanguageSelector(folder);
  const std::u16string f = WithSeparator(folder);
  const ScreenSize size = PhysicalScreenSize();
  const SupportedScreen* screen = FindSupportedScreen(size);
  if (!screen) {
    // Refused although Install_Init accepted it: the display changed meanwhile.
    ShowSetupMessage(window, FormatSize(u"The screen of the device (%dx%d) is not supported.", size));
    return 1;
  }
  // Without a folder the names would land on the root of the device.
  if (folder.empty()) return 0;
  // On 240x320 this removes GameWide.dat and the loop removes the five other screen archives,
  // leaving Game_240x320.dat and GameNormal.dat.
  DeleteInstalledFile(f, screen->further);
  for (const SupportedScreen& other : kSupportedScreens) {
    if (&other != screen) DeleteInstalledFile(f, other.archive);
  }
  return 0;
}

}  // namespace qel
