// The language selector program: one instance at a time, then the language
// dialog over the installation folder.
//
// Command line: the installation folder (ending with '/' or '\'), the one
// argument the setup library passes. Arguments starting with "--" are the
// device's and the dialog's options (--screen=, --device=, --headless,
// --script=, --choose=, see platform/dialog/list_dialog.h) and are no part of
// the folder; the remaining words together, joined by blanks, are the folder,
// so a path with blanks typed by hand without quotes still names it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "langsel/language_dialog.h"

namespace qel {

// The program's name: its named mutex.
inline constexpr char16_t kParlanceName[] = u"Parlance";
// Tries to reach a running instance's window, 100 ms apart when it is not found.
inline constexpr int32_t kInstanceTries = 25;
inline constexpr uint32_t kInstanceRetryMs = 100;

// The folder part of the program's arguments (program name first).
std::u16string CommandLineOf(const std::vector<std::string>& args);

// The whole program; answers its exit code. `show` runs the dialog.
int32_t ParlanceMain(const std::vector<std::string>& args,
                     const LanguageDialog::DialogRunner& show);

}  // namespace qel
