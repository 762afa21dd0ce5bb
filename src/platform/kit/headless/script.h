// Input scripts of the headless kit (--headless --script=FILE).
//
// One command per line; words are separated by blanks. A line whose first
// word starts with '#' is a comment; blank lines are ignored. Coordinates are
// pixels of the emulated screen (the back buffer), may be negative or beyond
// the screen, and times are milliseconds of the virtual clock, which moves
// only by `wait` and by the commands that say so below. The run is therefore
// the same every time.
//
//   down X Y                  pen down
//   move X Y                  pen move (the kit passes it on while the pen is down)
//   up X Y                    pen up
//   tap X Y                   down, 50 ms, up
//   drag X1 Y1 X2 Y2 [N [MS]] down at X1 Y1, N moves (default 10) evenly to
//                             X2 Y2 over MS ms (default 200), up at X2 Y2
//   key NAME                  key down, 50 ms, key up
//   keydown NAME / keyup NAME
//   wait MS                   lets MS ms pass: timers tick, frames are drawn
//   screenshot FILE           what the window shows now, as a PNG (folders are
//                             made; a relative name is taken from the current
//                             folder). Frames are drawn at most every 17 ms, so
//                             wait a little after input before a screenshot.
//   activate / deactivate     another window takes or gives back the focus
//   quit                      closes the window (as the window's close button)
//
// Key names, in any case: Return (Enter), Space, Left, Up, Right, Down, F1 and
// F2 (the soft keys), End and F4 (both the End key), Escape (Esc), a letter
// A-Z, a digit 0-9, or code:N for the virtual-key code N (1-254).
//
// The script ends with an implicit quit. An unreadable script, an unknown
// command, a malformed line or a screenshot that cannot be written ends the
// run with a message naming the line, and exit code 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/backend.h"

namespace qel::kit {

struct ScriptStep {
  enum class Kind { kEvent, kWait, kScreenshot };
  Kind kind = Kind::kEvent;
  Event event;           // kEvent (kPenDown .. kKeyUp, kActivate, kDeactivate, kClose)
  uint32_t wait_ms = 0;  // kWait
  std::string path;      // kScreenshot
  int line = 0;          // where it came from, for messages
};

struct Script {
  std::string name;  // the file, for messages
  std::vector<ScriptStep> steps;
};

inline constexpr uint32_t kScriptPressMs = 50;  // tap and key: time between down and up

// Parses a whole script; on failure answers false with "NAME:LINE: what".
bool ParseScript(std::string_view text, const std::string& name, Script& script,
                 std::string& error);
// Reads and parses a script file.
bool LoadScript(const std::string& path, Script& script, std::string& error);

// The virtual-key code of a key name, or -1.
int32_t KeyFromName(std::string_view name);

}  // namespace qel::kit
