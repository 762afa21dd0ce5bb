// The command line of piecegen, as a function so that tests can run it.
//   piecegen lightmap OUT
//   piecegen cut --size WxH --grid CxR [--seed N] [--flags N] [--zoom] OUT
//   piecegen verify FILE [--picture WxH]
//   piecegen preview --size WxH --grid CxR [--seed N] [--zoom] [--gap N] OUT.png
// With --zoom the size given is the picture's, twice the mask size.
// docs/cut-6x4.png is
//   piecegen preview --size 720x480 --grid 6x4 --seed 1 --zoom --gap 10 docs/cut-6x4.png
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qel::pieces {

int RunPiecegen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qel::pieces
