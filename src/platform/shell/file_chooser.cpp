/*
 * Asks the player for a picture by the first means that works: an answer set in the environment, a
 * desktop dialog run as a child process, or a numbered list on the terminal. ShowPictureDialog
 * goes through them in that order. An empty path stands for a cancelled choice, while
 * DialogOutcome keeps "cancelled" apart from "unavailable", because only the latter may lead on to
 * the plain dialog. The callers' side uses UTF-16; text becomes UTF-8 or a host path where it
 * meets the file system, the child process or the terminal.
 */
#include "platform/shell/file_chooser.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/utf.h"
#include "platform/os/files.h"

extern char** environ;

namespace qel::shell {
namespace {

// What the desktop dialog may print: a path, far below this.
constexpr size_t kMaxDialogOutput = 1 << 16;
// The longest answer line the plain dialog reads.
constexpr size_t kMaxAnswer = 4096;

// zenity's exit code when the player closes the dialog.
constexpr int kDialogCancelled = 1;

// A variable that is set but empty counts as no display.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = ::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The desktop's patterns are matched with case: each ASCII letter becomes a
// bracket of both cases, so "*.jpg" also finds "HOLIDAY.JPG".
std::u16string CaseFreePattern(std::u16string_view pattern) {
  std::u16string out;
  for (char16_t c : pattern) {
    const char16_t lower = AsciiLower(c);
    // For anything but an ASCII letter both forms equal the character itself, so it is copied
    // without brackets.
    const char16_t upper = lower >= u'a' && lower <= u'z' ? static_cast<char16_t>(lower - 32) : c;
    if (lower != upper) {
      out += u'[';
      out += lower;
      out += upper;
      out += u']';
    } else {
      out += c;
    }
  }
  return out;
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link does not.
bool IsPlainFile(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string JoinHost(const std::string& folder, const std::string& name) {
  // A bare name is then taken relative to the current directory, in keeping with ListPictures,
  // which reads "." for an empty folder.
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The pictures of the folder that match the filter, sorted by name.
std::vector<std::string> ListPictures(const std::string& host_folder, const FileFilter& filter) {
  std::vector<std::string> names;
  // The error code keeps the directory calls from throwing. A folder that cannot be read gives an
  // empty list, and an error midway ends the list with what was found so far.
  std::error_code error;
  std::filesystem::directory_iterator it(host_folder.empty() ? "." : host_folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsPlainFile(JoinHost(host_folder, name))) continue;
    const std::u16string wide = Utf8ToUtf16(name);
    for (const std::u16string& pattern : filter.patterns) {
      if (MatchesPattern(pattern, wide)) {
        names.push_back(name);
        // One match is enough; without this a name that fits two patterns would be listed twice.
        break;
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One line of the input without its line end; false at the end of the input.
bool ReadLine(std::FILE* in, std::string* line) {
  line->clear();
  int c;
  // Tells an empty line, which returns true, from the end of the input, which returns false.
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    // The excess of an overlong line is read and dropped, so that it does not turn up as the next
    // answer.
    if (line->size() < kMaxAnswer) line->push_back(static_cast<char>(c));
  }
  while (!line->empty() && (line->back() == '\r' || line->back() == ' ')) line->pop_back();
  return any;
}

bool AllDigits(const std::string& text) {
  // At most nine digits, so the number fits even a 32-bit unsigned long. A longer run of digits is
  // treated as a file name.
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Empty pieces are left out: "*.jpg;;*.png" gives two patterns. Spaces around a pattern stay part
// of it.
std::vector<std::u16string> SplitPatterns(std::u16string_view list) {
  std::vector<std::u16string> patterns;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) end = list.size();
    if (end > start) patterns.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return patterns;
}

// The pattern must cover the whole name, and letters match without regard to ASCII case. A star
// also matches nothing at all, so "*.jpg" accepts ".jpg".
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
  // Greedy match with one remembered star: linear, no recursion.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::u16string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last star takes in one more character and matching resumes behind it.
      // With "*a.b" and "aa.b" the first try fails at the second "a"; the star then takes the
      // first "a", and the rest fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// True means that the question is settled, even by a cancel, which leaves the path empty; the
// caller must then show no dialog. False means only that the variable is not set.
bool ScriptedAnswer(std::u16string* path) {
  const char* value = ::getenv(kChooserAnswerVariable);
  if (!value) return false;
  if (!*value || std::strcmp(value, kChooserCancelAnswer) == 0) {
    path->clear();
  } else {
    *path = os::FromHostPath(value);
  }
  return true;
}

// The program's own name is not included; RunDesktopDialog puts it in front.
std::vector<std::u16string> DesktopDialogArguments(const FileFilter& filter,
                                                   const std::u16string& title,
                                                   const std::u16string& folder) {
  std::vector<std::u16string> args{u"--file-selection", u"--title=" + title};
  if (!folder.empty()) {
    // The trailing separator makes the dialog open the folder itself.
    std::u16string start = os::FromHostPath(os::ToHostPath(folder));
    if (start.back() != u'/') start += u'/';
    args.push_back(u"--filename=" + start);
  }
  if (!filter.patterns.empty()) {
    // The dialog takes the label, a bar and then the patterns: the description "Pictures" with
    // "*.bmp" gives "Pictures | *.[bB][mM][pP]".
    std::u16string offered = filter.description + u" |";
    for (const std::u16string& pattern : filter.patterns) offered += u" " + CaseFreePattern(pattern);
    args.push_back(u"--file-filter=" + offered);
  }
  return args;
}

// Sets the path only for kChosen; any other outcome leaves it empty.
DialogOutcome RunDesktopDialog(const FileFilter& filter, const std::u16string& title,
                               const std::u16string& folder, std::u16string* path) {
  path->clear();
  if (!HasDisplay()) return DialogOutcome::kUnavailable;

  std::vector<std::string> args{Utf16ToUtf8(kDesktopChooser)};
  for (const std::u16string& arg : DesktopDialogArguments(filter, title, folder)) {
    args.push_back(Utf16ToUtf8(arg));
  }
  // The pointers lead into the strings of args, so they are gathered only once that list is
  // complete. Adding to it later could move the strings and leave the pointers dangling.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps the two pipe ends themselves out of the child. The copy made on its
  // standard output does not inherit the flag and so stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return DialogOutcome::kUnavailable;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  // The toolkit's warnings are of no use to the player.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return DialogOutcome::kUnavailable;
  }

  std::string output;
  char buffer[4096];
  // Reads until the child's end of the pipe closes. This relies on the parent having closed its
  // own write end just before, or the read would never report the end.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Goes on reading beyond the limit but throws the data away; if it stopped, the child could
    // block on a full pipe and never exit.
    if (output.size() < kMaxDialogOutput) output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  // Waits again when a signal interrupts, so that the child is collected and its exit code is
  // known.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return DialogOutcome::kUnavailable;
  }
  if (!WIFEXITED(status)) return DialogOutcome::kUnavailable;
  if (WEXITSTATUS(status) == kDialogCancelled) return DialogOutcome::kCancelled;
  // Other codes, such as a shell-style 127 for a program that could not be run, count as
  // unavailable, so the player still gets the plain dialog.
  if (WEXITSTATUS(status) != 0) return DialogOutcome::kUnavailable;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (output.empty()) return DialogOutcome::kCancelled;
  *path = os::FromHostPath(output);
  return DialogOutcome::kChosen;
}

// Prints the matching pictures once, then asks until it gets an existing file or a cancel. Without
// both streams it returns an empty path at once.
std::u16string RunPlainDialog(std::FILE* in, std::FILE* out, const FileFilter& filter,
                              const std::u16string& title, const std::u16string& folder) {
  if (!in || !out) return {};
  const std::string host_folder = os::ToHostPath(folder);
  const std::vector<std::string> names = ListPictures(host_folder, filter);
  std::string patterns;
  for (const std::u16string& pattern : filter.patterns) {
    patterns += (patterns.empty() ? "" : " ") + Utf16ToUtf8(pattern);
  }
  std::fprintf(out, "\n%s\n%s (%s) in %s:\n", Utf16ToUtf8(title).c_str(),
               Utf16ToUtf8(filter.description).c_str(), patterns.c_str(),
               host_folder.empty() ? "." : host_folder.c_str());
  for (size_t i = 0; i < names.size(); ++i) std::fprintf(out, "%4zu  %s\n", i + 1, names[i].c_str());
  if (names.empty()) std::fprintf(out, "      (none)\n");
  for (;;) {
    std::fprintf(out, "Number or path of the picture (empty: cancel): ");
    std::fflush(out);
    std::string answer;
    // The end of the input counts as a cancel; otherwise a closed terminal would make the loop ask
    // forever.
    if (!ReadLine(in, &answer) || answer.empty()) {
      std::fprintf(out, "\n");
      return {};
    }
    std::string chosen;
    // Digits are taken as a place in the list, counted from 1. A file whose name is a short number
    // can still be reached as "./7". Zero or a number past the end leaves the choice empty, and
    // the question comes again.
    if (AllDigits(answer)) {
      const unsigned long number = std::strtoul(answer.c_str(), nullptr, 10);
      if (number >= 1 && number <= names.size()) chosen = JoinHost(host_folder, names[number - 1]);
    } else {
      // A relative answer starts from the folder shown, not from the current directory.
      chosen = answer.front() == '/' ? answer : JoinHost(host_folder, answer);
    }
    if (!chosen.empty() && IsPlainFile(chosen)) return os::FromHostPath(chosen);
    std::fprintf(out, "No such picture: %s\n", answer.c_str());
  }
}

// A cancel in the desktop dialog is final: the player is not asked a second time on the terminal.
std::u16string ChooseWithDialogs(const FileFilter& filter, const std::u16string& title,
                                 const std::u16string& folder, std::FILE* plain_in,
                                 std::FILE* plain_out) {
  std::u16string path;
  switch (RunDesktopDialog(filter, title, folder, &path)) {
    case DialogOutcome::kChosen:
      return path;
    case DialogOutcome::kCancelled:
      return {};
    case DialogOutcome::kUnavailable:
      break;
  }
  return RunPlainDialog(plain_in, plain_out, filter, title, folder);
}

namespace {

// The terminal itself, not whatever the standard streams were pointed at;
// both ends stay null without one.
struct Terminal {
  // `in` is declared before `out` and so is set first, which lets the second open depend on it.
  // The "e" in the mode keeps both handles from passing to a started program.
  Terminal() : in(std::fopen("/dev/tty", "re")), out(in ? std::fopen("/dev/tty", "we") : nullptr) {}
  ~Terminal() {
    if (out) std::fclose(out);
    if (in) std::fclose(in);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  std::FILE* in;
  std::FILE* out;
};

}  // namespace

// Goes straight to the terminal, without looking at the scripted answer or trying the desktop
// dialog.
std::u16string ShowPlainOpenDialog(const FileFilter& filter, const std::u16string& title,
                                   const std::u16string& folder) {
  Terminal terminal;
  return RunPlainDialog(terminal.in, terminal.out, filter, title, folder);
}

std::u16string ShowPictureDialog(const char16_t* patterns, const std::u16string& title,
                                 const std::u16string& folder) {
  std::u16string path;
  // Comes before anything is opened or started, so a scripted run needs neither a display nor a
  // terminal.
  if (ScriptedAnswer(&path)) return path;
  // A null list means the default patterns; an empty one yields no patterns, and then the plain
  // dialog lists no files.
  const FileFilter filter{kPictureFilterName,
                          SplitPatterns(patterns ? patterns : kDefaultPicturePatterns)};
  Terminal terminal;
  return ChooseWithDialogs(filter, title, folder, terminal.in, terminal.out);
}

}  // namespace qel::shell
