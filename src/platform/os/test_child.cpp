// A second program for the device-services tests: what another process of
// the device does to the shared registry, the named mutexes and window links.
//
//   exit N                    ends with exit code N
//   sleep MS                  sleeps, then ends with 0
//   args FILE A B ...         writes its arguments to FILE, one a line
//   registry COUNT PREFIX     sets COUNT values PREFIX0.. below HKCU "Contention"
//   mutex NAME MS [READY]     creates the named mutex, holds it MS ms; exit code
//                             = the last-error answer (0 or 183), also written
//                             to READY once the mutex is created
//   listen CLASS READY        listens on the window class, writes READY when it
//                             does, logs requests to READY.log; ends at WM_CLOSE
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/utf.h"
#include "platform/os/named_mutex.h"
#include "platform/os/registry.h"
#include "platform/os/window_link.h"

using namespace qel;

namespace {

int Listen(const std::string& window_class, const std::string& ready) {
  auto link = os::WindowLink::Listen(Utf8ToUtf16(window_class));
  if (!link) return 3;
  std::ofstream(ready) << "ready\n";
  std::ofstream log(ready + ".log");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd p = {link->PollFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    for (const os::RemoteRequest& r : link->TakeRequests()) {
      switch (r.kind) {
        case os::RemoteRequest::Kind::kBringToFront: log << "front\n"; break;
        case os::RemoteRequest::Kind::kPostMessage:
          log << "post " << r.message << " " << r.wparam << " " << r.lparam << "\n";
          break;
        case os::RemoteRequest::Kind::kCopyData:
          log << "copy " << r.wparam << " " << std::string(r.data.begin(), r.data.end()) << "\n";
          break;
      }
      log.flush();
      if (r.kind == os::RemoteRequest::Kind::kPostMessage && r.message == os::kWmClose) return 0;
    }
  }
  return 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string command = argv[1];
  if (command == "exit" && argc == 3) return std::atoi(argv[2]);
  if (command == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (command == "args" && argc >= 3) {
    std::ofstream out(argv[2]);
    for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    return 0;
  }
  if (command == "registry" && argc == 4) {
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
      os::RegHandle key;
      if (os::RegCreateKey(os::RegHandle::CurrentUser(), u"Contention", os::kKeyAllAccess, &key,
                           nullptr) != os::kRegOk) {
        return 1;
      }
      const std::u16string name = Utf8ToUtf16(std::string(argv[3]) + std::to_string(i));
      if (os::RegSetDword(key, name, static_cast<uint32_t>(i)) != os::kRegOk) return 2;
    }
    return 0;
  }
  if (command == "mutex" && (argc == 4 || argc == 5)) {
    uint32_t error = 0;
    os::NamedMutex mutex = os::NamedMutex::Create(Utf8ToUtf16(argv[2]), &error);
    if (argc == 5) std::ofstream(argv[4]) << error << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    return mutex.IsValid() ? static_cast<int>(error) : 99;
  }
  if (command == "listen" && argc == 4) return Listen(argv[2], argv[3]);
  return 100;
}
