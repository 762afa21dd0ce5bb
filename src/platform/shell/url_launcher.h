// The shell's URL launcher: opens a web address in the user's browser and
// carries on at once. The game neither waits for the browser nor looks at
// what it does.
//
// Two tries, as the device's shell makes them: first the browser itself, the
// program named by $BROWSER (a program name or path, looked up along $PATH);
// when that is unset or cannot be started, the desktop's opener "xdg-open",
// which starts whatever program is registered for the address. Either is
// started with an argument vector whose one argument is the address, never
// through a shell, so nothing in the address can change what runs. An
// address that could be read as an option (a leading '-') is refused.
#pragma once

#include <string_view>

#include "platform/os/process.h"

namespace qel::shell {

// The program of the first try: the environment's $BROWSER.
inline constexpr const char* kBrowserVariable = "BROWSER";
// The program of the second try.
inline constexpr char16_t kUrlOpener[] = u"xdg-open";

// Starts the program for the address and hands back its process (closed when
// neither try could start one). The caller may wait for it or let it go: a
// process that is never waited for is reaped in the background.
os::Process StartUrlProcess(std::u16string_view url);

// Opens the address; true when a program was started for it.
bool OpenUrl(std::u16string_view url);

}  // namespace qel::shell
