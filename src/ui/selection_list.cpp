/*
 * Keeps the focus and the held item, and writes their states through the screen's ItemState. A
 * press is taken only with a focus and nothing held; a release clears `pressed` before it reports
 * the choice. MenuScreen turns key codes into these calls and then asks for a redraw.
 */
#include "ui/selection_list.h"

#include "app/app_host.h"

namespace qel {

// Index -1 and items without a state word are skipped, so callers can pass an empty focus
// unchecked.
void SelectionList::SetState(int32_t index, int32_t state) {
  if (index < 0) return;
  if (int32_t* word = ItemState(index)) *word = state;
}

void SelectionList::MoveFocus(int32_t index) {
  if (index == focus) return;
  const int32_t old = focus;
  focus = index;
  if (index == -1) return;
  SetState(old, 0);
  SetState(index, 1);
}

void SelectionList::FocusPrevious() {
  if (pressed != -1) return;
  const int32_t count = ItemCount();
  // With no items this gives -1, which MoveFocus stores without touching a state.
  MoveFocus(focus <= 0 ? count - 1 : focus - 1);
}

void SelectionList::FocusNext() {
  if (pressed != -1) return;
  const int32_t count = ItemCount();
  if (count <= 0) {
    focus = -1;
    return;
  }
  // From no focus, -1 + 1 = 0 picks the first item.
  MoveFocus(focus + 1 >= count ? 0 : focus + 1);
}

void SelectionList::PressFocused() {
  // Repeated key-downs while the item is held stop here.
  if (pressed != -1 || focus == -1) return;
  SetState(focus, 2);
  pressed = focus;
}

void SelectionList::ReleasePressed() {
  if (pressed == -1) return;
  pressed = -1;
  SetState(focus, 1);
  // Nothing may follow this call, since it can destroy the list.
  OnItemSelected(focus);
}

void SelectionList::ReleaseAt(int32_t index) {
  if (pressed == -1) return;
  SetState(focus, 1);
  const bool chosen = index == pressed;
  // Cleared before the action runs: it may switch away and end this screen.
  pressed = -1;
  if (chosen) OnItemSelected(index);
}

void SelectionList::FocusAt(int32_t index) {
  // Compared unsigned, so -1 is refused with the indices past the end.
  if (index == focus || static_cast<uint32_t>(index) >= static_cast<uint32_t>(ItemCount())) {
    return;
  }
  SetState(focus, 0);
  SetState(index, 1);
  focus = index;
}

// States 0, 2, 1 become 0, 2, 0 with the focus on item 1.
void SelectionList::ResetFocus() {
  focus = -1;
  const int32_t count = ItemCount();
  for (int32_t i = 0; i < count; ++i) {
    int32_t* word = ItemState(i);
    if (!word || *word == 0) continue;
    if (focus == -1) {
      focus = i;
    } else {
      *word = 0;
    }
  }
  if (focus == -1 && count > 0) {
    SetState(0, 1);
    focus = 0;
  }
}

void MenuScreen::OnKeyDown(SelectionList& list, AppHost* host, int32_t key) {
  switch (key) {
    case kKeyEnter:
    case kKeySpace:
      list.PressFocused();
      break;
    case kKeyUp:
      list.FocusPrevious();
      break;
    case kKeyDown:
      list.FocusNext();
      break;
    default:
      break;
  }
  if (host) host->InvalidateAll();
}

void MenuScreen::OnKeyUp(SelectionList& list, AppHost* host, int32_t key) {
  if (key == kKeyEnter || key == kKeySpace) list.ReleasePressed();
  // Uses the `host` parameter alone, as the release may have ended `list`.
  if (host) host->InvalidateAll();
}

}  // namespace qel
