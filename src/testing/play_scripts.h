// Scripts of the headless kit that end-to-end tests share.
#pragma once

#include <string>

namespace qel::testing {

// From the start to the game screen of a pack's first picture: past the
// intro, New Game, `turns` to the right in the carousel (0 stays on "main"),
// the pack, its first picture, past the preview; then End, which saves the
// game and ends the program.
inline std::string ToFirstPictureScript(int turns) {
  std::string script = "wait 3500\nkey Return\nwait 1500\n";
  for (int i = 0; i < turns; ++i) script += "key Right\nwait 1500\n";
  script += "key Return\nwait 1500\nkey Return\nwait 2000\nkey Return\nwait 1500\nkey End\n";
  return script;
}

}  // namespace qel::testing
