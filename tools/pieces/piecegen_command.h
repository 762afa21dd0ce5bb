// The command line of piecegen, as a function so that tests can run it.
//   piecegen lightmap OUT
//   piecegen cut --size WxH --grid CxR [--seed N] [--flags N] [--zoom] OUT
//   piecegen verify FILE [--picture WxH]
//   piecegen preview --size WxH --grid CxR [--seed N] [--zoom] [--gap N] OUT.png
// With --zoom the size given is the picture's, twice the mask size. The
// preview paints each piece a flat colour; the documentation's picture over a
// photograph comes from cutphoto (cut_photo.cpp).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qel::pieces {

int RunPiecegen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qel::pieces
