// The small dialog windows of the device that the companions need: a
// full-screen list to pick one entry from (the language selector's), and the
// message box (the setup library's).
//
// The list dialog fills the emulated screen: the window's caption bar on top
// (its caption, and an "ok" box at the right), the dialog's title strip below
// it, then the list. Up and Down move the selection, a tap selects a row, a
// drag scrolls a list longer than the screen; Return, a double tap on a row
// or a tap on the "ok" box close it with kIdOk, Escape with kIdCancel.
// Closing the window instead (its close button, the End of a headless script)
// is a close by the system: no command.
//
// A scripted answer stands in for the player where there is nobody to ask
// (tests, installs on machines without a display). It comes from the option
// --choose=ANSWER among the program's arguments, else from the environment
// variable QELPUZZLE_DIALOG_ANSWER, and is
//   COMMAND[:ITEM]
// with COMMAND one of ok, cancel, done (the menu bar's Done) or close (closed
// by the system), in any case, and ITEM the entry to leave selected: its
// position from 0, or its text exactly as shown. Without ITEM the preselected
// entry stays. While a scripted answer is set no dialog window opens at all,
// message boxes included: those are answered OK. An answer that cannot be
// used (unknown command, no such item) is reported on stderr and counts as a
// close by the system, so a mistaken script never picks for the player.
//
// Without a scripted answer the dialog is a window of the game kit: a real
// one (SDL), or headless with --headless / --script=FILE (see
// platform/kit/headless/script.h), so a script can drive the dialog itself.
// Its window is reached by other programs under the class WindowClassOf(caption).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::kit {
class Backend;
}

namespace qel::dialog {

// Commands that close a dialog.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdDone = 0xE790;  // the menu bar's Done

inline constexpr const char* kAnswerVariable = "QELPUZZLE_DIALOG_ANSWER";
inline constexpr const char* kAnswerOption = "--choose=";

struct ListDialog {
  std::u16string caption;             // the window's caption ("Language")
  std::u16string title;               // painted in the title strip ("Qel Puzzle")
  std::vector<std::u16string> items;  // the rows, top to bottom
  int32_t selection = -1;             // preselected and scrolled into view; -1 none
};

struct ListDialogAnswer {
  bool closed = false;     // closed by the system: `command` means nothing
  int32_t command = 0;     // kIdOk, kIdCancel or kIdDone
  int32_t selection = -1;  // the selected row when it closed, -1 none
};

// The scripted answer of --choose= in `args` or of the environment; none
// when neither is set.
std::optional<std::string> ScriptedAnswer(const std::vector<std::string>& args);

// Reads a scripted answer (see above) for this dialog. False for an unusable one.
bool ParseAnswer(std::string_view text, const ListDialog& dialog, ListDialogAnswer* answer);

// Runs the dialog until it closes: the scripted answer when there is one,
// else the kit's window with the kit options in `args` (program name first).
ListDialogAnswer RunListDialog(const ListDialog& dialog, const std::vector<std::string>& args);

// The window on a given backend (tests): no scripted answer is consulted.
ListDialogAnswer RunListDialogOn(const ListDialog& dialog, kit::Backend& backend);

// The class under which the dialog's window can be found (platform/os/window_link.h).
std::u16string WindowClassOf(std::u16string_view caption);

// ---- Message box ---------------------------------------------------------

inline constexpr uint32_t kMbOk = 0x00;
inline constexpr uint32_t kMbIconInformation = 0x40;

// Shows a message with an OK button and answers kIdOk once it is closed.
// `owner` is the window it belongs to (may be null). The message is always
// written to stderr as "caption: text"; a window opens only when a display is
// there and no scripted answer is set.
int32_t MessageBox(void* owner, std::u16string_view text, std::u16string_view caption,
                   uint32_t flags);

struct ShownMessage {
  std::u16string caption;
  std::u16string text;
  uint32_t flags = 0;
};

// Every message box of this process since the last call, oldest first (tests).
std::vector<ShownMessage> TakeShownMessages();

}  // namespace qel::dialog
