// The shell's picture chooser: a blocking dialog in which the player picks a
// picture file of their own. The game closes its display around it.
//
// Three ways, tried in this order:
// 1. A scripted answer, for tests and scripted runs: when the environment
//    holds QELPUZZLE_CHOOSER_ANSWER, its value is the answer ("cancel", or
//    nothing, for a chooser the player closed; anything else is the chosen
//    path) and no dialog is shown.
// 2. The desktop's file dialog with previews, zenity, when it is installed
//    and there is a display. It is started with an argument vector, never
//    through a shell, so nothing in the title or the folder can change what
//    runs. Its "Cancel" is an answer; a dialog that cannot start or fails
//    (no display it can open, say) hands over to the plain dialog.
// 3. The plain dialog on the terminal the game was started from: it lists
//    the pictures of the start folder and reads a number or a path. Without
//    a terminal nothing is chosen.
//
// Paths are device paths (UTF-16; '\' or '/' both separate folders).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qel::shell {

// The environment variable of the scripted answer, and its word for "nothing chosen".
inline constexpr const char* kChooserAnswerVariable = "QELPUZZLE_CHOOSER_ANSWER";
inline constexpr const char* kChooserCancelAnswer = "cancel";
// The desktop dialog's program, looked up along $PATH.
inline constexpr char16_t kDesktopChooser[] = u"zenity";
// The patterns offered when the caller names none.
inline constexpr char16_t kDefaultPicturePatterns[] = u"*.jpg;*.jpeg;*.bmp;*.gif";
inline constexpr char16_t kPictureFilterName[] = u"Image Files";

// What a dialog offers: a description and its name patterns ("*.jpg"),
// matched without regard to case, as on the device.
struct FileFilter {
  std::u16string description;
  std::vector<std::u16string> patterns;
};

// "*.jpg;*.png" as its patterns; empty pieces are dropped.
std::vector<std::u16string> SplitPatterns(std::u16string_view list);
// `name` matches the pattern ('*' any run, '?' one unit; ASCII letters
// without regard to case).
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

// The chooser with previews, falling back on the plain dialog. `patterns`
// is a ';'-separated list, null for the default one. Empty: nothing chosen.
std::u16string ShowPictureDialog(const char16_t* patterns, const std::u16string& title,
                                 const std::u16string& folder);
// The plain dialog alone, on the terminal. Empty: nothing chosen.
std::u16string ShowPlainOpenDialog(const FileFilter& filter, const std::u16string& title,
                                   const std::u16string& folder);

// ---- The parts, for tests ----

// The scripted answer: false when the variable is not set.
bool ScriptedAnswer(std::u16string* path);

enum class DialogOutcome { kChosen, kCancelled, kUnavailable };

// The arguments the desktop dialog is started with (after its name).
std::vector<std::u16string> DesktopDialogArguments(const FileFilter& filter,
                                                   const std::u16string& title,
                                                   const std::u16string& folder);
// Runs the desktop dialog and waits for it. kChosen with the path it printed;
// kCancelled when the player closed it; kUnavailable when it is missing,
// there is no display, or it failed in any other way.
DialogOutcome RunDesktopDialog(const FileFilter& filter, const std::u16string& title,
                               const std::u16string& folder, std::u16string* path);
// The plain dialog over two streams: the choices are written to `out`, the
// answer read from `in`. A number picks a listed picture, a path names one
// (relative to the folder unless it starts with '/'); an empty line or the
// end of the input chooses nothing; a name that is no file is asked again.
std::u16string RunPlainDialog(std::FILE* in, std::FILE* out, const FileFilter& filter,
                              const std::u16string& title, const std::u16string& folder);
// The whole chain after the scripted answer: the desktop dialog, then the
// plain one over the two streams (null streams: nothing chosen).
std::u16string ChooseWithDialogs(const FileFilter& filter, const std::u16string& title,
                                 const std::u16string& folder, std::FILE* plain_in,
                                 std::FILE* plain_out);

}  // namespace qel::shell
