#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/utf.h"
#include "platform/dialog/list_dialog.h"

namespace qel::dialog {
namespace {

std::mutex g_shown_lock;
std::vector<ShownMessage> g_shown;

bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int32_t MessageBox(void* owner, std::u16string_view text, std::u16string_view caption,
                   uint32_t flags) {
  {
    std::lock_guard<std::mutex> hold(g_shown_lock);
    g_shown.push_back(ShownMessage{std::u16string(caption), std::u16string(text), flags});
  }
  const std::string caption8 = Utf16ToUtf8(caption);
  const std::string text8 = Utf16ToUtf8(text);
  std::fprintf(stderr, "%s: %s\n", caption8.c_str(), text8.c_str());
  // A scripted run answers every box itself; nobody would be there to close it.
  if (std::getenv(kAnswerVariable) == nullptr && HaveDisplay()) {
    // The window system's box has one icon kind for all that the device shows
    // with OK alone. It blocks until the player closes it; when it cannot be
    // shown, the stderr line stays the only trace.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption8.c_str(), text8.c_str(), nullptr);
  }
  return kIdOk;
}

std::vector<ShownMessage> TakeShownMessages() {
  std::lock_guard<std::mutex> hold(g_shown_lock);
  std::vector<ShownMessage> out;
  out.swap(g_shown);
  return out;
}

}  // namespace qel::dialog
