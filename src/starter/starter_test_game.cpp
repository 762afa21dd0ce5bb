// A stand-in for the game in the launcher's tests: writes its arguments, one
// a line, to "args.txt" beside itself and ends with the number in
// "exit_code.txt" there (0 when it is missing).
#include <fstream>
#include <string>

#include "base/utf.h"
#include "platform/os/files.h"

int main(int argc, char** argv) {
  const std::string self = qel::Utf16ToUtf8(qel::os::GetProgramPath());
  const std::string folder = self.substr(0, self.find_last_of('/') + 1);
  {
    std::ofstream out(folder + "args.txt");
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  int code = 0;
  std::ifstream(folder + "exit_code.txt") >> code;
  return code;
}
