/*
 * Shows the emulated screen in an SDL window and turns SDL's input into the kit's events. Show
 * copies each frame into shown_, uploads it to the texture and has Redraw present it, so an expose
 * or a lost device is answered from the copy without asking the game. Wait blocks in SDL and
 * passes what arrives through Translate. WatchFd starts a thread that polls a descriptor and
 * pushes wake_event_ into the same SDL queue, with armed_ and stop_ shared under mutex_.
 * OpenWindow must come before WatchFd, and CloseWindow joins the thread before it destroys the
 * window.
 */
#include "platform/kit/sdl/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/utf.h"
#include "platform/kit/window.h"

namespace qel::kit {
namespace {

// Room left for the title bar when the scale is chosen to fit the desktop.
constexpr int kDecorationHeight = 48;

// Letters and digits map to their upper-case ASCII codes, so SDLK_q gives 'A' + 16 = 81. A key
// without a counterpart gives -1, which Translate drops.
int32_t VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_F1:
      return VK_F1;
    case SDLK_F2:
      return VK_F2;
    case SDLK_END:
    case SDLK_F4:
      return VK_F4;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    default:
      return -1;
  }
}

// An empty value counts as unset.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Asked only before an error box: a dummy or offscreen driver rules the box out even when DISPLAY
// is set, since a box that waits for a click would stall an unattended run.
bool HasWindowSystem() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    return false;
  }
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

}  // namespace

std::string NoWindowReason() {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER")) return {};
  return "no display to show a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
         "run it with --headless --script=FILE, or choose a video driver with SDL_VIDEODRIVER";
}

SdlBackend::SdlBackend(int32_t scale) : requested_scale_(scale) {}

// The window and the watcher thread go first: the thread pushes SDL events, so it must have ended
// before SDL shuts down.
SdlBackend::~SdlBackend() {
  CloseWindow();
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

bool SdlBackend::OpenWindow(const std::u16string& caption, Size screen, std::string& error) {
  // Whole-factor scaling with square pixels: the emulated screen stays sharp.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // SDL reads this hint while the video subsystem starts, so it has to be set before the init
  // below.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!video_) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = SDL_GetError();
      return false;
    }
    // Remembers the one subsystem reference held, so opening again takes no second one and the
    // destructor gives it back once.
    video_ = true;
  }
  wake_event_ = SDL_RegisterEvents(1);
  screen_ = screen;
  // A black frame. Its size also fixes how much Show copies: 240 x 320 is 76800 pixels, 153600
  // bytes.
  shown_.assign(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height), 0);

  scale_ = requested_scale_;
  if (scale_ <= 0) {
    SDL_Rect usable{0, 0, screen.width, screen.height};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    // The tighter axis decides: a usable area of 1920 x 1040 and a 240 x 320 screen give min(1920
    // / 240 = 8, 992 / 320 = 3) = 3. When the bounds are unknown the area is zero and the outer
    // max yields 1.
    scale_ = std::max(1, std::min(usable.w / std::max(screen.width, 1),
                                  (usable.h - kDecorationHeight) / std::max(screen.height, 1)));
  }
  // Hidden until the renderer is made: a renderer that needs another kind of
  // window has SDL replace it, and a shown window would flash up and vanish.
  window_ = SDL_CreateWindow(Utf16ToUtf8(caption).c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, screen.width * scale_, screen.height * scale_,
                             SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr || !MakeTexture()) {
    // Copied before CloseWindow, whose own SDL calls could replace the error text.
    error = SDL_GetError();
    CloseWindow();
    return false;
  }
  SDL_ShowWindow(window_);
  Redraw();
  return true;
}

// Used at opening and after a device loss. The new texture is filled from shown_ at once, because
// a fresh one has no defined contents. The pitch is in bytes, two for each RGB565 pixel.
bool SdlBackend::MakeTexture() {
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                               screen_.width, screen_.height);
  if (texture_ == nullptr) return false;
  SDL_UpdateTexture(texture_, nullptr, shown_.data(), screen_.width * 2);
  return true;
}

// Can be called repeatedly, as the pointers are cleared. The order matters: destroying a renderer
// also frees its textures, so the texture must go first.
void SdlBackend::CloseWindow() {
  StopWatcher();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

// `pixels` must hold width x height pixels with no padding between rows, for no pitch is passed.
void SdlBackend::Show(const uint16_t* pixels) {
  std::memcpy(shown_.data(), pixels, shown_.size() * 2);
  if (texture_) SDL_UpdateTexture(texture_, nullptr, shown_.data(), screen_.width * 2);
  Redraw();
}

void SdlBackend::Redraw() {
  if (!renderer_ || !texture_) return;
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

// Draws the frame again and reads it before presenting, because the back buffer's contents are
// undefined after a present. The size is the renderer's output, not the emulated screen's.
bool SdlBackend::ReadWindow(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  if (!renderer_ || !texture_) return false;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  const bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                       width * 4) == 0;
  SDL_RenderPresent(renderer_);
  return ok;
}

void SdlBackend::Minimise() {
  if (window_) SDL_MinimizeWindow(window_);
}

void SdlBackend::BringToFront() {
  if (!window_) return;
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

// With a scale of 3, 5 gives 1, -1 gives -1 and -4 gives -(6 / 3) = -2. Plain division would turn
// -1 into 0, a pixel on the screen. Nothing is clamped, so a drag can report points outside the
// screen.
int32_t SdlBackend::ToScreen(int32_t v) const {
  // Rounds towards minus infinity, so the pixel left of the window is -1.
  return v >= 0 ? v / scale_ : -((-v + scale_ - 1) / scale_);
}

void SdlBackend::Translate(const SDL_Event& e, std::vector<Event>& events) {
  Event out;
  switch (e.type) {
    case SDL_QUIT:
      out.type = Event::Type::kClose;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT) return;
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? Event::Type::kPenDown : Event::Type::kPenUp;
      out.x = ToScreen(e.button.x);
      out.y = ToScreen(e.button.y);
      break;
    case SDL_MOUSEMOTION:
      // Motion without the left button is hovering, which a stylus on glass cannot report.
      if ((e.motion.state & SDL_BUTTON_LMASK) == 0) return;
      out.type = Event::Type::kPenMove;
      out.x = ToScreen(e.motion.x);
      out.y = ToScreen(e.motion.y);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) return;  // the device's keys do not repeat
      const int32_t key = VirtualKey(e.key.keysym.sym);
      if (key < 0) return;
      out.type = e.type == SDL_KEYDOWN ? Event::Type::kKeyDown : Event::Type::kKeyUp;
      out.key = key;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.type = Event::Type::kActivate;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.type = Event::Type::kDeactivate;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          // The old frame is back at once; the event then makes the runner post WM_PAINT to the
          // game.
          Redraw();
          out.type = Event::Type::kExpose;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          out.type = Event::Type::kClose;
          break;
        default:
          return;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      Redraw();
      out.type = Event::Type::kDisplayRebuilt;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures went with the device: make ours again from the kept frame.
      MakeTexture();
      Redraw();
      out.type = Event::Type::kDisplayRebuilt;
      break;
    default:
      // The number is handed out at run time, so it cannot be a case label.
      if (e.type != wake_event_ || wake_event_ == 0) return;
      out.type = Event::Type::kWake;
      break;
  }
  events.push_back(out);
}

// A negative timeout waits without limit, zero only polls. The first event ends the wait and the
// rest of the queue is drained without blocking, so one call delivers the whole batch in order.
void SdlBackend::Wait(int64_t timeout_ms, std::vector<Event>& events) {
  // The runner has taken the requests of the last wake by now, so the thread may poll again.
  // Without this handshake a descriptor that is still readable would flood the queue with wakes.
  if (watcher_.joinable()) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    rearm_.notify_one();
  }
  SDL_Event e;
  int got;
  if (timeout_ms < 0) {
    got = SDL_WaitEvent(&e);
  } else if (timeout_ms == 0) {
    got = SDL_PollEvent(&e);
  } else {
    got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<int64_t>(timeout_ms, INT_MAX)));
  }
  if (!got) return;
  Translate(e, events);
  while (SDL_PollEvent(&e)) Translate(e, events);
}

void SdlBackend::WatchFd(int fd) {
  if (watcher_.joinable() || fd < 0 || wake_event_ == 0) return;
  // The thread's poll has no timeout and a condition variable cannot interrupt it; a byte in this
  // pipe can.
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  stop_ = false;
  armed_ = true;
  const uint32_t wake = wake_event_;
  watcher_ = std::thread([this, fd, wake] {
    for (;;) {
      {
        // Each arming allows one poll. The lock is released before polling, or Wait and
        // StopWatcher would block on it.
        std::unique_lock<std::mutex> lock(mutex_);
        rearm_.wait(lock, [this] { return armed_ || stop_; });
        if (stop_) return;
        armed_ = false;
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // the link is gone
      if (fds[0].revents & POLLIN) {
        SDL_Event event;
        SDL_zero(event);
        event.type = wake;
        SDL_PushEvent(&event);
      }
    }
  });
}

// The thread may be sleeping in either of two places: stop_ with the notify ends the wait for
// rearming, the byte ends the poll. The pipe is closed only after the join, since the thread still
// polls it until then.
void SdlBackend::StopWatcher() {
  if (watcher_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      rearm_.notify_one();
    }
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(stop_pipe_[1], &byte, 1);
    watcher_.join();
  }
  for (int& fd : stop_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void SdlBackend::ShowError(const std::u16string& text) {
  if (!HasWindowSystem()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Application error", Utf16ToUtf8(text).c_str(),
                           nullptr);
}

}  // namespace qel::kit
