// Runs a whole program as a child process, the way the end-to-end tests
// start the game and the kit's demo: an argument vector (no shell), stderr
// collected, the exit code waited for.
#pragma once

#include <string>
#include <vector>

namespace qel::testing {

struct ChildRun {
  int code = -1;    // the exit code; -1 when it could not start or ended on a signal
  std::string err;  // what it wrote to stderr
};

ChildRun RunChild(const std::string& program, const std::vector<std::string>& args);

}  // namespace qel::testing
