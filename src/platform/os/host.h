// Small helpers over the host system, shared by the device services in this
// folder only (never included outside platform/os).
#pragma once

#include <errno.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::os::host {

// Repeats a system call that was interrupted by a signal.
template <typename F>
auto Retry(F call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Writes all bytes (false on any failure).
bool WriteAll(int fd, const void* data, size_t size);

// Reads a whole small file (at most `limit` bytes). False when it cannot be read
// or is larger; `*missing` (may be null) tells whether it did not exist.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* out, bool* missing);

// An environment variable that holds an absolute path, or "".
std::string AbsoluteEnv(const char* name);

// $HOME, else the user's home folder from the password database, or "".
std::string HomeFolder();

// $<variable> when it is absolute, else $HOME/<fallback>; "" without a home.
std::string XdgFolder(const char* variable, const char* fallback);

// Creates a folder and its missing parents (new ones with `mode`). True when the
// folder exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode);

// $XDG_RUNTIME_DIR (created when missing), else a private folder of the user
// below the temporary folder, checked to be the user's own and closed to
// others. "" when neither can be had.
std::string RuntimeFolder();

// The folder below the runtime folder where the programs of the device keep
// their locks and sockets (created, private); "" when unavailable.
std::string DeviceRuntimeFolder();

// A text turned into one safe file-name part: ASCII letters, digits, '-', '_'
// and '.' (not leading) stay, every other byte of its UTF-8 form becomes %XX.
// With `fold_case`, ASCII letters are lowered first.
std::string FileNamePart(std::u16string_view text, bool fold_case);

// Opens (creating it) a lock file and takes an flock on it. `exclusive` and
// `wait` choose the kind; answers the descriptor (close to unlock) or -1.
// `*busy` (may be null) is set when a non-waiting lock was held by another.
int LockFile(const std::string& path, bool exclusive, bool wait, bool* busy);

// Creates the temporary file of an atomic replacement of `path`: a new, empty
// file in the same folder, named `path` + "." + a unique ending (the name
// shortened first where that would pass the longest a folder holds). It is made
// exclusively (O_CREAT | O_EXCL), so it is never a file that was there before
// and never reached through a link planted under its name; and since the name
// is new every time, a stale one left by a crash is no obstacle. Answers the
// descriptor (with the name in `*temp`), or -1 with errno set.
int CreateTemporaryBeside(const std::string& path, std::string* temp);

// fsyncs the folder that holds `path`, so a rename inside it is durable.
void SyncParentFolder(const std::string& path);

}  // namespace qel::os::host
