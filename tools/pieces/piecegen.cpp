// piecegen: writes "light_map.tbl", cuts piece-mask files, checks them and
// draws pictures of cuts (see piecegen_command.h).
#include <iostream>

#include "pieces/piecegen_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qel::pieces::RunPiecegen(args, std::cout, std::cerr);
}
