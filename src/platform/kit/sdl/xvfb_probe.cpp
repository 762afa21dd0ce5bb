// Drives the kit's real window through an X server and reads back what it
// shows. Run under a virtual X server (xvfb-run kit_xvfb_probe): it starts
// itself as the game ("app"), finds the window by its title, clicks and types
// into it through the server, checks the pixels after each step, and checks
// what the game received. Exit code 0 when everything held.
// The kit's header comes before Xlib's, whose macros (None, Bool, ...) would
// otherwise reach it.
#include "platform/kit/kit.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using qel::kit::DisplayConfig;
using qel::kit::FrameworkBase;
using qel::kit::FrameworkDisplay;
using qel::kit::StartupRecord;
using qel::kit::SurfaceInfo;

constexpr int kScale = 2;
constexpr char kTitle[] = "Kit Probe";
constexpr uint16_t kGreen = 0x07E0, kBlue = 0x001F, kRed = 0xF800;

// ---- the game side

class ProbeApp final : public FrameworkBase {
 public:
  int32_t OnDisplayConfig(DisplayConfig& config) override {
    config.caption = u"Kit Probe";
    return 0;
  }
  int32_t RenderFrame(FrameworkDisplay& display, uint32_t) override {
    SurfaceInfo info;
    if (uint16_t* p = display.backBuffer.Lock(info)) {
      for (int32_t i = 0; i < info.bufferWidth * info.bufferHeight; ++i) p[i] = background_;
      if (mark_x_ >= 0) {
        for (int32_t y = mark_y_; y < mark_y_ + 8 && y < info.bufferHeight; ++y) {
          for (int32_t x = mark_x_; x < mark_x_ + 8 && x < info.bufferWidth; ++x) {
            p[y * info.bufferWidth + x] = kRed;
          }
        }
      }
    }
    display.backBuffer.Unlock();
    return 0;
  }
  void OnPenDown(int32_t x, int32_t y) override {
    std::printf("pen down %d %d\n", x, y);
    std::fflush(stdout);
    mark_x_ = x;
    mark_y_ = y;
  }
  void OnKeyDown(int32_t key) override {
    std::printf("key down %d\n", key);
    std::fflush(stdout);
    if (key == 'A') background_ = kBlue;
    if (key == qel::kit::VK_ESCAPE) RequestExit();
  }

 private:
  uint16_t background_ = kGreen;
  int32_t mark_x_ = -1, mark_y_ = -1;
};

FrameworkBase* CreateProbe(StartupRecord&) { return new ProbeApp; }

// ---- the driver side

// The driver looks at windows that the game's process creates and destroys
// meanwhile; a request about a window that is gone (or not mapped yet) is an
// expected answer here, not a reason for Xlib's default handler to end the
// probe.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Window FindWindow(Display* display, Window root) {
  Window parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      XWindowAttributes attributes;
      if (std::strcmp(name, kTitle) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable) {
        found = children[i];
      }
      XFree(name);
    }
    if (!found) found = FindWindow(display, children[i]);
  }
  if (children) XFree(children);
  return found;
}

unsigned long PixelAt(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFFul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// The server shows RGB565 widened to 8 bits per channel, and renderers round
// that differently: a channel may be off by a few steps.
bool Near(unsigned long got, unsigned long want) {
  for (int shift : {0, 8, 16}) {
    const long a = static_cast<long>((got >> shift) & 0xFF);
    const long b = static_cast<long>((want >> shift) & 0xFF);
    if (a - b > 4 || b - a > 4) return false;
  }
  return true;
}

// Waits up to 5 s for the window pixel to show `want`.
bool Expect(Display* display, Window window, int x, int y, unsigned long want, const char* what) {
  unsigned long got = 0;
  for (int i = 0; i < 500; ++i) {
    got = PixelAt(display, window, x, y);
    if (Near(got, want)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "probe: %s: pixel (%d, %d) is %06lx, not %06lx\n", what, x, y, got, want);
  return false;
}

void SendMouse(Display* display, Window window, int type, int x, int y) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  if (type == MotionNotify) {
    e.xmotion.type = MotionNotify;
    e.xmotion.display = display;
    e.xmotion.window = window;
    e.xmotion.root = DefaultRootWindow(display);
    e.xmotion.x = x;
    e.xmotion.y = y;
    e.xmotion.same_screen = True;
    XSendEvent(display, window, True, PointerMotionMask, &e);
  } else {
    e.xbutton.type = type;
    e.xbutton.display = display;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button1;
    e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    e.xbutton.same_screen = True;
    XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  XFlush(display);
}

void SendKey(Display* display, Window window, KeySym sym, Time time) {
  for (int type : {KeyPress, KeyRelease}) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xkey.type = type;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.time = time + (type == KeyRelease ? 20 : 0);
    e.xkey.keycode = XKeysymToKeycode(display, sym);
    e.xkey.same_screen = True;
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }
  XFlush(display);
}

// Top-level windows mapped since the display was opened, from the root's
// substructure events: the game's window must appear once, not flash up and
// be replaced.
int TopLevelMaps(Display* display) {
  XSync(display, False);
  int maps = 0;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display)) ++maps;
  }
  return maps;
}

int Drive(const char* self) {
  // Opened before the game starts, so that no window it makes goes unseen.
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "probe: cannot open the X display\n");
    return 1;
  }
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  XSetErrorHandler(IgnoreXError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Sanitizer builds: the window system's own libraries (D-Bus, the GL
    // driver) keep allocations until exit; the kit's code is checked for
    // leaks by the tests that run in-process.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    const std::string scale = "--scale=" + std::to_string(kScale);
    execl(self, self, "app", "--screen=240x320", scale.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  auto fail = [child, &out](const char* what) {
    std::fprintf(stderr, "probe: %s\n", what);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::string received;
    char buffer[1024];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
    std::fprintf(stderr, "probe: the game had received:\n%s", received.c_str());
    return 1;
  };

  Window window = 0;
  XWindowAttributes attributes{};
  // Only a mapped window is taken: focus can only be given to a viewable one.
  for (int i = 0; i < 1000 && !window; ++i) {
    window = FindWindow(display, DefaultRootWindow(display));
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!window || !XGetWindowAttributes(display, window, &attributes)) {
    return fail("the window never appeared");
  }
  if (attributes.width != 240 * kScale || attributes.height != 320 * kScale) {
    std::fprintf(stderr, "probe: window is %dx%d\n", attributes.width, attributes.height);
    return fail("the window is not the scaled screen");
  }

  // Keys go to the focused window. The window system drops a click that comes
  // right after a focus change, so the focus is given before the first frame
  // is awaited, and the click waits a little more.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XFlush(display);
  bool ok = Expect(display, window, 5, 5, 0x00FF00, "first frame");
  ok = ok && Expect(display, window, 479, 639, 0x00FF00, "first frame, far corner");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Screen pixel (50, 60) is window pixels (100..101, 120..121).
  SendMouse(display, window, MotionNotify, 101, 121);
  SendMouse(display, window, ButtonPress, 101, 121);
  SendMouse(display, window, ButtonRelease, 101, 121);
  ok = ok && Expect(display, window, 100, 120, 0xFF0000, "mark at the pen point");
  ok = ok && Expect(display, window, 99, 119, 0x00FF00, "nothing left of the mark");
  ok = ok && Expect(display, window, 115, 135, 0xFF0000, "the mark's far corner");
  SendKey(display, window, XK_a, 1000);
  ok = ok && Expect(display, window, 5, 5, 0x0000FF, "background after the key");
  SendKey(display, window, XK_Escape, 2000);
  const int maps = TopLevelMaps(display);
  XCloseDisplay(display);
  if (!ok) return fail("the window did not show what the game drew");
  if (maps != 1) {
    std::fprintf(stderr, "probe: %d windows were shown, not one\n", maps);
    return fail("the game's window was shown more than once");
  }

  std::string received;
  char buffer[1024];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "probe: the game ended with status %d\n", status);
    return 1;
  }
  const char* expected = "pen down 50 60\nkey down 65\nkey down 27\n";
  if (received != expected) {
    std::fprintf(stderr, "probe: the game received:\n%s", received.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "app") == 0) return qel::kit::RunApplication(argc, argv, &CreateProbe);
  alarm(60);  // never hang a test run
  return Drive(argv[0]);
}
