// The backend with a real window (SDL2): the emulated screen scaled by a
// whole factor, the left mouse button as the stylus, keys mapped to the
// device's virtual keys, an idle wait that blocks in the window system.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace qel::kit {

// Why no window can be shown here, or empty when one can. Without a display
// (DISPLAY, WAYLAND_DISPLAY) SDL would fall back to a driver that shows
// nothing, and the program would wait for input nobody can give; a video
// driver chosen by name (SDL_VIDEODRIVER) is used as chosen.
std::string NoWindowReason();

class SdlBackend final : public Backend {
 public:
  // `scale`: window pixels per screen pixel; 0 picks the largest whole
  // factor that fits the desktop.
  explicit SdlBackend(int32_t scale);
  ~SdlBackend() override;

  bool OpenWindow(const std::u16string& caption, Size screen, std::string& error) override;
  void CloseWindow() override;
  void Show(const uint16_t* pixels) override;
  void Minimise() override;
  void BringToFront() override;
  void WatchFd(int fd) override;
  void Wait(int64_t timeout_ms, std::vector<Event>& events) override;
  void ShowError(const std::u16string& text) override;

  SDL_Window* window() const { return window_; }
  int32_t scale() const { return scale_; }
  // What the window shows, as 0xAARRGGBB pixels of the window's size.
  bool ReadWindow(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

 private:
  void Translate(const SDL_Event& event, std::vector<Event>& events);
  // Draws the kept frame to the window again.
  void Redraw();
  bool MakeTexture();
  int32_t ToScreen(int32_t window_coordinate) const;
  void StopWatcher();

  int32_t requested_scale_;
  int32_t scale_ = 1;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Size screen_;
  std::vector<uint16_t> shown_;
  uint32_t wake_event_ = 0;

  // A helper thread turns a readable link descriptor into an SDL event, so
  // the one wait in SDL covers both.
  std::thread watcher_;
  std::mutex mutex_;
  std::condition_variable rearm_;
  bool armed_ = true;
  bool stop_ = false;
  int stop_pipe_[2] = {-1, -1};
};

}  // namespace qel::kit
