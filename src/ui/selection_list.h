// The focus-and-press model of the menu screens: a second base of each menu
// screen that keeps which item has the keyboard focus and which one is held
// down, and writes each item's visual state (0 normal, 1 focused, 2 pressed;
// normally the state of the item's Button) through the screen.
//
// Focus moves freely while nothing is pressed; a press freezes it until the
// release, which either chooses the item or, for a pen-up off the pressed
// item, only cancels.
#pragma once

#include <cstdint>

namespace qel {

class AppHost;

class SelectionList {
 public:
  virtual ~SelectionList() = default;

  // The item's state word, or null for an item without one.
  virtual int32_t* ItemState(int32_t index) = 0;
  virtual int32_t ItemCount() = 0;
  // The menu's action for a chosen item. It may switch screens and so end
  // the screen's life: the list touches nothing of itself afterwards.
  virtual void OnItemSelected(int32_t index) = 0;

  // Keys: the item before, from the first (or none) to the last.
  void FocusPrevious();
  // The next item, from the last to the first; none without items.
  void FocusNext();
  // The focused item is held down.
  void PressFocused();
  // Key release: the pressed item is chosen.
  void ReleasePressed();
  // Pen-up over the item `index` (-1 for none): chooses it when it is the
  // pressed one, else only cancels the press.
  void ReleaseAt(int32_t index);
  // Pen-down on the item `index`: it takes the focus.
  void FocusAt(int32_t index);
  // The first item with a non-zero state keeps it and takes the focus, later
  // ones go back to 0; with none, the first item is focused.
  void ResetFocus();

  int32_t focus = -1;    // the focused item, -1 none
  int32_t pressed = -1;  // the item held down, -1 none

 private:
  void SetState(int32_t index, int32_t state);
  // Moves the focus; the states change only when it lands on an item.
  void MoveFocus(int32_t index);
};

// The key handling the main menu and the in-game menu share: Enter and Space
// press (and on release choose) the focused item, Up and Down move the focus
// with wrap-around, and every key redraws the screen.
struct MenuScreen {
  static constexpr int32_t kKeyEnter = 13;
  static constexpr int32_t kKeySpace = 32;
  static constexpr int32_t kKeyUp = 38;
  static constexpr int32_t kKeyDown = 40;

  static void OnKeyDown(SelectionList& list, AppHost* host, int32_t key);
  static void OnKeyUp(SelectionList& list, AppHost* host, int32_t key);
};

}  // namespace qel
