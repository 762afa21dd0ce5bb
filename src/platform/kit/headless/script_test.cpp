/*
 * Checks the script parser by rendering its steps back to short text and comparing whole lists, so
 * the order, waits and coordinates of expanded commands are all covered. Further tests look up key
 * names, match complete error messages, hit the step limit and load files from a temporary folder.
 */
#include "platform/kit/headless/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/window.h"
#include "testing/temp_dir.h"

namespace qel::kit {
namespace {

using Type = Event::Type;

// One step as a short text, so expectations read like the script.
std::string Show(const ScriptStep& step) {
  // Waits and screenshots return at once; only events go on to the second switch.
  switch (step.kind) {
    case ScriptStep::Kind::kWait:
      return "wait " + std::to_string(step.wait_ms);
    case ScriptStep::Kind::kScreenshot:
      return "shot " + step.path;
    case ScriptStep::Kind::kEvent:
      break;
  }
  const Event& e = step.event;
  // Built for every event but shown only for pen events, so the coordinates of key and focus
  // events are not checked.
  const std::string xy = " " + std::to_string(e.x) + " " + std::to_string(e.y);
  switch (e.type) {
    case Type::kPenDown: return "down" + xy;
    case Type::kPenMove: return "move" + xy;
    case Type::kPenUp: return "up" + xy;
    case Type::kKeyDown: return "keydown " + std::to_string(e.key);
    case Type::kKeyUp: return "keyup " + std::to_string(e.key);
    case Type::kActivate: return "activate";
    case Type::kDeactivate: return "deactivate";
    case Type::kClose: return "quit";
    // An event type the parser is not expected to produce shows as "?" and so fails the
    // comparison.
    default: return "?";
  }
}

std::vector<std::string> Parse(const std::string& text) {
  Script script;
  std::string error;
  // EXPECT_TRUE does not stop the test, so after a failed parse the steps gathered so far are
  // still returned and compared.
  EXPECT_TRUE(ParseScript(text, "s.txt", script, error)) << error;
  std::vector<std::string> out;
  for (const ScriptStep& step : script.steps) out.push_back(Show(step));
  return out;
}

// Also covers what surrounds the commands: indentation, a CRLF ending, upper-case commands, a file
// name holding a blank, and a last line without a newline. Tap and key each become three steps
// with a 50 ms wait in the middle.
TEST(ScriptTest, CommandsBecomeTimedSteps) {
  EXPECT_EQ(Parse("# a comment\n"
                  "\n"
                  "  down 1 2\r\n"
                  "MOVE -3 400\n"
                  "up 5 6\n"
                  "tap 7 8\n"
                  "wait 120\n"
                  "key Return\n"
                  "keydown f1\n"
                  "keyup F1\n"
                  "screenshot out/a shot.png  \n"
                  "deactivate\n"
                  "activate\n"
                  "quit"),
            (std::vector<std::string>{"down 1 2", "move -3 400", "up 5 6", "down 7 8", "wait 50",
                                      "up 7 8", "wait 120", "keydown 13", "wait 50", "keyup 13",
                                      "keydown 112", "keyup 112", "shot out/a shot.png",
                                      "deactivate", "activate", "quit"}));
}

// The uneven numbers are deliberate: 100 ms does not divide by 3, so the last wait takes the spare
// millisecond, and the negative Y shows truncation toward zero (-10 / 3 gives -3).
TEST(ScriptTest, DragMovesEvenlyAndItsWaitsAddUp) {
  EXPECT_EQ(Parse("drag 0 0 10 -5 3 100"),
            (std::vector<std::string>{"down 0 0", "wait 33", "move 3 -1", "wait 33", "move 6 -3",
                                      "wait 34", "move 10 -5", "up 10 -5"}));
  // Defaults: ten moves over 200 ms.
  const std::vector<std::string> steps = Parse("drag 0 0 100 0");
  // One pen down, ten pairs of wait and move, one pen up: 1 + 20 + 1 = 22. Index 20 is therefore
  // the last move, which must reach the end point. ASSERT guards the indexing that follows.
  ASSERT_EQ(steps.size(), 22u);
  EXPECT_EQ(steps[1], "wait 20");
  EXPECT_EQ(steps[20], "move 100 0");
}

// The cases reach each way through the lookup: table names in mixed case, single letters and
// digits, and code:N just outside both ends of its range. The empty name and "!" have to answer -1
// as well.
TEST(ScriptTest, KeyNames) {
  struct {
    const char* name;
    int32_t code;
  } cases[] = {
      {"Return", VK_RETURN}, {"enter", VK_RETURN}, {"Space", VK_SPACE}, {"Left", VK_LEFT},
      {"UP", VK_UP},         {"Right", VK_RIGHT},  {"Down", VK_DOWN},   {"F1", VK_F1},
      {"F2", VK_F2},         {"End", VK_F4},       {"F4", VK_F4},       {"Escape", VK_ESCAPE},
      {"esc", VK_ESCAPE},    {"a", 'A'},           {"Z", 'Z'},          {"0", '0'},
      {"9", '9'},            {"code:134", 134},    {"code:0", -1},      {"code:255", -1},
      {"F3", -1},            {"Tab", -1},          {"", -1},            {"!", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyFromName(c.name), c.code) << c.name;
}

TEST(ScriptTest, BadLinesNameTheirLine) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"tap 1 2\nfly 3 4", "s.txt:2: unknown command 'fly'"},
      {"tap 1", "s.txt:1: 'tap' needs X Y"},
      {"down 1 2 3", "s.txt:1: 'down' needs X Y"},
      {"move 1 y", "s.txt:1: 'move' needs X Y"},
      {"\n\nkey Tab", "s.txt:3: unknown key 'Tab'"},
      {"key", "s.txt:1: 'key' needs a key name"},
      {"wait -1", "s.txt:1: 'wait' needs a time in ms (0-86400000)"},
      {"wait 10ms", "s.txt:1: 'wait' needs a time in ms (0-86400000)"},
      {"wait 99999999999", "s.txt:1: 'wait' needs a time in ms (0-86400000)"},
      {"drag 1 2 3", "s.txt:1: 'drag' needs X1 Y1 X2 Y2 [STEPS (1-10000) [MS]]"},
      {"drag 1 2 3 4 0", "s.txt:1: 'drag' needs X1 Y1 X2 Y2 [STEPS (1-10000) [MS]]"},
      {"screenshot   ", "s.txt:1: 'screenshot' needs a file name"},
      {"quit now", "s.txt:1: 'quit' takes no arguments"},
  };
  for (const auto& c : cases) {
    // A fresh script and error for each case keep an earlier message from satisfying a later
    // check.
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, "s.txt", script, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ScriptTest, AScriptCannotGrowWithoutBound) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "drag 0 0 1 1 10000\n";  // 20002 steps a line
  Script script;
  std::string error;
  EXPECT_FALSE(ParseScript(text, "s.txt", script, error));
  // 49 lines give 980098 steps, still under the limit, and the 50th brings 1000100, so parsing
  // stops there and the last ten lines are never read.
  EXPECT_EQ(error, "s.txt:50: the script is too long (over 1000000 steps)");
}

TEST(ScriptTest, UnreadableScriptSaysSo) {
  testing::TempDir dir;
  Script script;
  std::string error;
  const std::string missing = (dir.path() / "missing.txt").string();
  EXPECT_FALSE(LoadScript(missing, script, error));
  // Only the start is compared, because the rest is the system's own error text.
  EXPECT_EQ(error.rfind(missing + ": cannot read the script", 0), 0u) << error;
  // Opening a folder may succeed and then fail on the first read, so this accepts the wording that
  // both failure paths share.
  EXPECT_FALSE(LoadScript(dir.path().string(), script, error));  // a folder
  EXPECT_NE(error.find("cannot read the script"), std::string::npos) << error;

  const std::string good = dir.Write("ok.txt", "tap 1 1\n").string();
  EXPECT_TRUE(LoadScript(good, script, error)) << error;
  // A tap becomes down, wait and up.
  EXPECT_EQ(script.steps.size(), 3u);
}

}  // namespace
}  // namespace qel::kit
