// Another program of the device for the setup library's tests.
//
// Started under the name Parlance: writes its arguments, one a line, to
// "parlance.args" in its own folder and ends.
// Otherwise:  rigger_test_child obey|ignore READY
//   listens as the game's window ("Qel Puzzle_class"), writes READY once it
//   does, logs every posted message to READY.log; "obey" ends with 0 at the
//   close command, "ignore" keeps running (30 s at most).
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/utf.h"
#include "platform/os/files.h"
#include "platform/os/window_link.h"

using namespace qel;

int main(int argc, char** argv) {
  const std::string self = Utf16ToUtf8(os::GetProgramPath());
  const size_t cut = self.find_last_of('/');
  if (self.substr(cut + 1) == "Parlance") {
    std::ofstream out(self.substr(0, cut + 1) + "parlance.args.tmp");
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    out.close();
    // Whole or not at all: the test reads it as soon as it appears.
    std::rename((self.substr(0, cut + 1) + "parlance.args.tmp").c_str(),
                (self.substr(0, cut + 1) + "parlance.args").c_str());
    return 0;
  }
  if (argc != 3) return 100;
  const bool obey = std::string(argv[1]) == "obey";
  auto link = os::WindowLink::Listen(u"Qel Puzzle_class");
  if (!link) return 3;
  std::ofstream log(std::string(argv[2]) + ".log");
  std::ofstream(argv[2]) << "ready\n";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    pollfd p = {link->PollFd(), POLLIN, 0};
    ::poll(&p, 1, 100);
    for (const os::RemoteRequest& r : link->TakeRequests()) {
      if (r.kind != os::RemoteRequest::Kind::kPostMessage) continue;
      log << "post " << r.message << " " << r.wparam << " " << r.lparam << "\n";
      log.flush();
      if (obey && r.message == os::kWmCommand && r.wparam == 0xE141) return 0;
    }
  }
  return 4;
}
