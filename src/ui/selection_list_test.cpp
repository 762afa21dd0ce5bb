#include "ui/selection_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/fake_host.h"

namespace qel {
namespace {

// A menu whose items are plain state words; item `stateless` has none.
class TestMenu : public SelectionList {
 public:
  explicit TestMenu(std::vector<int32_t> states, int32_t stateless = -1)
      : states(std::move(states)), stateless(stateless) {}

  int32_t* ItemState(int32_t index) override {
    if (index < 0 || index >= ItemCount() || index == stateless) return nullptr;
    return &states[index];
  }
  int32_t ItemCount() override { return static_cast<int32_t>(states.size()); }
  void OnItemSelected(int32_t index) override { chosen.push_back(index); }

  // "states | focus pressed | chosen"
  std::string Describe() const {
    std::ostringstream s;
    for (int32_t v : states) s << v;
    s << " | " << focus << " " << pressed << " |";
    for (int32_t c : chosen) s << " " << c;
    return s.str();
  }

  std::vector<int32_t> states;
  int32_t stateless;
  std::vector<int32_t> chosen;
};

// U up, D down, P press, R key release, A<n> pen-up over n, F<n> pen-down on
// n, Z reset; numbers may be negative.
void RunScript(TestMenu& menu, const std::string& script) {
  std::istringstream in(script);
  std::string op;
  while (in >> op) {
    const int32_t n = op.size() > 1 ? std::stoi(op.substr(1)) : 0;
    switch (op[0]) {
      case 'U': menu.FocusPrevious(); break;
      case 'D': menu.FocusNext(); break;
      case 'P': menu.PressFocused(); break;
      case 'R': menu.ReleasePressed(); break;
      case 'A': menu.ReleaseAt(n); break;
      case 'F': menu.FocusAt(n); break;
      case 'Z': menu.ResetFocus(); break;
      default: FAIL() << op;
    }
  }
}

TEST(SelectionList, OperationTable) {
  struct Case {
    std::vector<int32_t> states;
    int32_t focus;
    const char* script;
    const char* expected;
    int32_t stateless = -1;
  };
  const Case cases[] = {
      // Up and Down wrap around.
      {{1, 0, 0}, 0, "U", "001 | 2 -1 |"},
      {{0, 0, 1}, 2, "D", "100 | 0 -1 |"},
      {{0, 0, 0}, -1, "D", "100 | 0 -1 |"},
      {{0, 0, 0}, -1, "U", "001 | 2 -1 |"},
      {{0, 1, 0}, 1, "D D D D", "001 | 2 -1 |"},
      // A press freezes the focus until the release chooses.
      {{0, 1, 0}, 1, "P", "020 | 1 1 |"},
      {{0, 1, 0}, 1, "P U D", "020 | 1 1 |"},
      // Only the keys are frozen: a pen-down elsewhere still moves the focus.
      {{0, 1, 0}, 1, "P F0", "100 | 0 1 |"},
      {{0, 1, 0}, 1, "P R", "010 | 1 -1 | 1"},
      {{0, 1, 0}, 1, "P P R R", "010 | 1 -1 | 1"},
      {{0, 0, 0}, -1, "P R", "000 | -1 -1 |"},
      // The pen: down on an item focuses and presses it, up over it chooses.
      {{1, 0, 0}, 0, "F2 P A2", "001 | 2 -1 | 2"},
      {{1, 0, 0}, 0, "F2 P A0", "001 | 2 -1 |"},
      {{1, 0, 0}, 0, "F2 P A-1", "001 | 2 -1 |"},
      {{1, 0, 0}, 0, "A0", "100 | 0 -1 |"},
      {{1, 0, 0}, 0, "F-1 F3 F0", "100 | 0 -1 |"},
      {{0, 0, 0}, -1, "F1", "010 | 1 -1 |"},
      // Reset: the first non-zero state wins, later ones are cleared.
      {{0, 2, 1}, 0, "Z", "020 | 1 -1 |"},
      {{0, 0, 0}, 2, "Z", "100 | 0 -1 |"},
      {{}, 3, "Z", " | -1 -1 |"},
      // No items.
      {{}, -1, "D", " | -1 -1 |"},
      {{}, -1, "U P R", " | -1 -1 |"},
      // An item without a state word still takes the focus.
      {{1, 0, 0}, 0, "D", "000 | 1 -1 |", 1},
      {{1, 0, 0}, 0, "D P R", "000 | 1 -1 | 1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TestMenu menu(c.states, c.stateless);
    menu.focus = c.focus;
    RunScript(menu, c.script);
    EXPECT_EQ(menu.Describe(), c.expected);
  }
}

TEST(SelectionList, StartsWithNothingFocusedOrPressed) {
  TestMenu menu({0, 0});
  EXPECT_EQ(menu.focus, -1);
  EXPECT_EQ(menu.pressed, -1);
}

// A menu whose choice replaces the screen and so ends the menu itself.
class SelfEndingMenu : public TestMenu {
 public:
  SelfEndingMenu() : TestMenu({1, 0}) {}
  void OnItemSelected(int32_t) override { delete this; }
};

TEST(SelectionList, TheChoiceMayEndTheMenu) {
  // Under the address sanitizer a write after the action would show here.
  auto* by_pen = new SelfEndingMenu;
  by_pen->FocusAt(1);
  by_pen->PressFocused();
  by_pen->ReleaseAt(1);
  auto* by_key = new SelfEndingMenu;
  by_key->ResetFocus();
  by_key->PressFocused();
  by_key->ReleasePressed();
}

TEST(MenuScreen, KeyTable) {
  struct Case {
    const char* keys;  // d<key> down, u<key> up
    const char* expected;
    int32_t redraws;
  };
  const Case cases[] = {
      {"d40", "010 | 1 -1 |", 1},
      {"d38", "001 | 2 -1 |", 1},
      {"d13", "200 | 0 0 |", 1},
      {"d13 u13", "100 | 0 -1 | 0", 2},
      {"d32 u32", "100 | 0 -1 | 0", 2},
      {"d32 u13", "100 | 0 -1 | 0", 2},
      {"d13 d40 u13", "100 | 0 -1 | 0", 3},
      {"d37 d39 u40 u38", "100 | 0 -1 |", 4},  // other keys only redraw
      {"u13", "100 | 0 -1 |", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    testing::FakeHost host;
    TestMenu menu({1, 0, 0});
    menu.focus = 0;
    std::istringstream in(c.keys);
    std::string key;
    while (in >> key) {
      const int32_t code = std::stoi(key.substr(1));
      if (key[0] == 'd') {
        MenuScreen::OnKeyDown(menu, &host, code);
      } else {
        MenuScreen::OnKeyUp(menu, &host, code);
      }
    }
    EXPECT_EQ(menu.Describe(), c.expected);
    EXPECT_EQ(host.invalidate_all_count, c.redraws);
  }
}

}  // namespace
}  // namespace qel
