/*
 * Turns the text of an input script into a flat list of events, waits and screenshots. LoadScript
 * reads the whole file and hands it to ParseScript, which cuts it into rows and gives each row to
 * a fresh LineParser; all of these append to the same step list, so file order becomes playback
 * order. Compound commands are expanded here into plain steps. The first bad line stops the parse,
 * and the steps of earlier lines stay in the script.
 */
#include "platform/kit/headless/script.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>

#include "platform/kit/window.h"

namespace qel::kit {
namespace {

// Longer waits are surely typing errors; a day of virtual time is plenty.
constexpr int64_t kMaxWaitMs = 86'400'000;
// Small enough that the casts to int32_t lose nothing and that a coordinate difference times the
// step count stays far inside int64_t.
constexpr int64_t kMaxCoordinate = 1'000'000;
constexpr int64_t kMaxDragSteps = 10'000;
// Drags expand into many steps; a script may not grow without bound.
constexpr size_t kMaxSteps = 1'000'000;

std::string Lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, hence the cast through unsigned
  // char for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The words are views into the caller's line, not copies, so the line must outlive them; the
// screenshot command also relies on this to find its offset.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Trailing blanks leave i equal to start, so no empty word is ever stored and a blank line
    // gives an empty list.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool ParseInt(std::string_view word, int64_t low, int64_t high, int64_t& value) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  // The whole word must be a number: "10ms" stops at the 'm' and fails because ptr is short of
  // end. A value outside low..high fails too but has already been stored, so callers use it only
  // on true.
  return ec == std::errc() && ptr == end && value >= low && value <= high;
}

// Lives for one row and keeps references to the script name and the shared step list, which must
// outlast it. Each step it adds carries the row's line number.
class LineParser {
 public:
  LineParser(const std::string& name, int line, std::vector<ScriptStep>& steps)
      : name_(name), line_(line), steps_(steps) {}

  bool Parse(std::string_view text, std::string& error);

 private:
  bool Fail(std::string& error, const std::string& what) {
    error = name_ + ":" + std::to_string(line_) + ": " + what;
    return false;
  }
  void AddEvent(Event::Type type, int32_t x = 0, int32_t y = 0, int32_t key = 0) {
    ScriptStep step;
    step.kind = ScriptStep::Kind::kEvent;
    step.event.type = type;
    step.event.x = x;
    step.event.y = y;
    step.event.key = key;
    step.line = line_;
    steps_.push_back(std::move(step));
  }
  void AddWait(uint32_t ms) {
    ScriptStep step;
    step.kind = ScriptStep::Kind::kWait;
    step.wait_ms = ms;
    step.line = line_;
    steps_.push_back(std::move(step));
  }
  // Reads `count` integer arguments starting at word 1.
  bool Ints(const std::vector<std::string_view>& words, size_t first, size_t count,
            int64_t low, int64_t high, int64_t* out) {
    // The caller checks the word count first, as the index is not checked here.
    for (size_t i = 0; i < count; ++i) {
      if (!ParseInt(words[first + i], low, high, out[i])) return false;
    }
    return true;
  }

  const std::string& name_;
  int line_;
  std::vector<ScriptStep>& steps_;
};

bool LineParser::Parse(std::string_view text, std::string& error) {
  const std::vector<std::string_view> words = Words(text);
  // Only the first word can start a comment: "tap 1 2 # x" has four arguments and is rejected.
  if (words.empty() || words[0][0] == '#') return true;
  const std::string command = Lower(words[0]);
  const size_t args = words.size() - 1;

  if (command == "down" || command == "move" || command == "up" || command == "tap") {
    int64_t xy[2];
    // The count is tested before Ints runs, so short-circuiting keeps it from reading past the
    // last word.
    if (args != 2 || !Ints(words, 1, 2, -kMaxCoordinate, kMaxCoordinate, xy)) {
      return Fail(error, "'" + command + "' needs X Y");
    }
    const auto x = static_cast<int32_t>(xy[0]);
    const auto y = static_cast<int32_t>(xy[1]);
    if (command == "down") {
      AddEvent(Event::Type::kPenDown, x, y);
    } else if (command == "move") {
      AddEvent(Event::Type::kPenMove, x, y);
    } else if (command == "up") {
      AddEvent(Event::Type::kPenUp, x, y);
    } else {
      AddEvent(Event::Type::kPenDown, x, y);
      AddWait(kScriptPressMs);
      AddEvent(Event::Type::kPenUp, x, y);
    }
    return true;
  }
  if (command == "drag") {
    int64_t v[4];
    int64_t steps = 10;
    int64_t ms = 200;
    if (args < 4 || args > 6 || !Ints(words, 1, 4, -kMaxCoordinate, kMaxCoordinate, v) ||
        (args >= 5 && !ParseInt(words[5], 1, kMaxDragSteps, steps)) ||
        (args == 6 && !ParseInt(words[6], 0, kMaxWaitMs, ms))) {
      return Fail(error, "'drag' needs X1 Y1 X2 Y2 [STEPS (1-10000) [MS]]");
    }
    AddEvent(Event::Type::kPenDown, static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]));
    // Each wait is the difference of two rounded-down running totals, so no remainder is lost: 100
    // ms over 3 steps gives 33, 66 - 33 = 33 and 100 - 66 = 34.
    for (int64_t i = 1; i <= steps; ++i) {
      // The waits add up to exactly MS.
      AddWait(static_cast<uint32_t>(ms * i / steps - ms * (i - 1) / steps));
      // Positions are computed from the start point rather than summed, so rounding does not build
      // up and the last move, with i == steps, lands exactly on X2 Y2. Division truncates toward
      // zero: going from 0 to -5 in 3 steps gives -1, -3, -5.
      AddEvent(Event::Type::kPenMove, static_cast<int32_t>(v[0] + (v[2] - v[0]) * i / steps),
               static_cast<int32_t>(v[1] + (v[3] - v[1]) * i / steps));
    }
    AddEvent(Event::Type::kPenUp, static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3]));
    return true;
  }
  if (command == "key" || command == "keydown" || command == "keyup") {
    if (args != 1) return Fail(error, "'" + command + "' needs a key name");
    const int32_t key = KeyFromName(words[1]);
    // Checked before any step is added, so an unknown name leaves no half key press behind.
    if (key < 0) return Fail(error, "unknown key '" + std::string(words[1]) + "'");
    // The two exclusions let one branch serve three commands: "key" passes all three tests, while
    // "keydown" and "keyup" each add a single event and no wait.
    if (command != "keyup") AddEvent(Event::Type::kKeyDown, 0, 0, key);
    if (command == "key") AddWait(kScriptPressMs);
    if (command != "keydown") AddEvent(Event::Type::kKeyUp, 0, 0, key);
    return true;
  }
  if (command == "wait") {
    int64_t ms;
    if (args != 1 || !ParseInt(words[1], 0, kMaxWaitMs, ms)) {
      return Fail(error, "'wait' needs a time in ms (0-86400000)");
    }
    AddWait(static_cast<uint32_t>(ms));
    return true;
  }
  if (command == "screenshot") {
    // The name is the rest of the line, so it may hold blanks.
    const size_t at = static_cast<size_t>(words[0].data() - text.data()) + words[0].size();
    // words[0] points into text, so the pointer difference gives the offset just past the command.
    // Only the outer blanks are trimmed: " out/a shot.png  " becomes "out/a shot.png", and a '#'
    // stays part of the name.
    std::string_view path = text.substr(at);
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.front()))) path.remove_prefix(1);
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.remove_suffix(1);
    if (path.empty()) return Fail(error, "'screenshot' needs a file name");
    ScriptStep step;
    step.kind = ScriptStep::Kind::kScreenshot;
    step.path = std::string(path);
    step.line = line_;
    steps_.push_back(std::move(step));
    return true;
  }
  if (command == "activate" || command == "deactivate" || command == "quit") {
    if (args != 0) return Fail(error, "'" + command + "' takes no arguments");
    AddEvent(command == "activate"     ? Event::Type::kActivate
             : command == "deactivate" ? Event::Type::kDeactivate
                                       : Event::Type::kClose);
    return true;
  }
  return Fail(error, "unknown command '" + std::string(words[0]) + "'");
}

}  // namespace

int32_t KeyFromName(std::string_view name) {
  const std::string key = Lower(name);
  // Single characters are settled here and never reach the table. Letters give their upper-case
  // code, so both "a" and "A" answer 65; digits are their own code.
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= '0' && c <= '9') return c;
    return -1;
  }
  static const struct {
    const char* name;
    int32_t code;
  } kNames[] = {
      {"return", VK_RETURN}, {"enter", VK_RETURN}, {"space", VK_SPACE}, {"left", VK_LEFT},
      {"up", VK_UP},         {"right", VK_RIGHT},  {"down", VK_DOWN},   {"f1", VK_F1},
      {"f2", VK_F2},         {"end", VK_F4},       {"f4", VK_F4},       {"escape", VK_ESCAPE},
      {"esc", VK_ESCAPE},
  };
  for (const auto& entry : kNames) {
    if (key == entry.name) return entry.code;
  }
  // The prefix is matched after lower-casing, so "CODE:134" also answers 134. A number outside
  // 1-254 falls through to -1.
  if (key.rfind("code:", 0) == 0) {
    int64_t code;
    if (ParseInt(std::string_view(key).substr(5), 1, 254, code)) return static_cast<int32_t>(code);
  }
  return -1;
}

bool ParseScript(std::string_view text, const std::string& name, Script& script,
                 std::string& error) {
  script.name = name;
  script.steps.clear();
  int line = 0;
  size_t pos = 0;
  // With <= an empty text still counts as one blank row, and so does the end of a text that closes
  // with a newline. The last row sets pos to size + 1, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view row = text.substr(pos, end - pos);
    // Drops the carriage return of a CRLF line ending.
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    ++line;
    LineParser parser(name, line, script.steps);
    if (!parser.Parse(row, error)) return false;
    // Checked after each row, so the list can pass the limit by at most one row's steps; the
    // longest drag adds 1 + 2 * 10000 + 1 = 20002.
    if (script.steps.size() > kMaxSteps) {
      error = name + ":" + std::to_string(line) + ": the script is too long (over " +
              std::to_string(kMaxSteps) + " steps)";
      return false;
    }
    pos = end + 1;
  }
  return true;
}

bool LoadScript(const std::string& path, Script& script, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot read the script: " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose, which may change it.
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    error = path + ": cannot read the script: " + std::strerror(reason);
    return false;
  }
  return ParseScript(text, path, script, error);
}

}  // namespace qel::kit
