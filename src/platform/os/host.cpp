/*
 * Supplies the device services with descriptor input and output, per-user folders, file locks and
 * temporary files, built on POSIX calls. Folder lookups build on one another: an absolute
 * environment value wins, then a fallback is derived, and the device's runtime folder lies below
 * the general one. Failures come back as false, -1 or an empty string, and errno is consulted
 * right after the call that set it.
 */
#include "platform/os/host.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/utf.h"

namespace qel::os::host {

// write may take fewer bytes than asked: if 4 of 10 go out, the loop continues with the other 6. A
// size of 0 succeeds without a call, and after a failure part of the data may already be written.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = Retry([&] { return ::write(fd, p, size); });
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string* out, bool* missing) {
  if (missing) *missing = false;
  // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer. The type is
  // then checked on the descriptor, so it concerns the very file that was opened.
  const int fd = Retry([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
  if (fd < 0) {
    if (missing) *missing = errno == ENOENT;
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return false;
  }
  out->clear();
  out->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = Retry([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // The file can grow after fstat, so the limit is enforced again while reading: with a limit of
    // 10 and 8 bytes held, 4 more are refused. `*out` then keeps the part already read.
    if (out->size() + static_cast<size_t>(n) > limit) {
      ::close(fd);
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string AbsoluteEnv(const char* name) {
  const char* value = ::getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  // getpwuid_r answers 0 with a null `found` when the user has no entry, so both are tested. The
  // strings lie in `buffer`, and the return copies the path out of it.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string XdgFolder(const char* variable, const char* fallback) {
  std::string folder = AbsoluteEnv(variable);
  if (!folder.empty()) return folder;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/" + fallback;
}

bool MakeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Parents come first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" and then
  // this call makes "c". A cut at 0 means that the parent is the root, which ends the recursion.
  const size_t cut = path.find_last_of('/');
  if (cut != std::string::npos && cut > 0) {
    if (!MakeFolders(path.substr(0, cut), mode)) return false;
  }
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Another program may make the folder between the stat and the mkdir; that counts as success as
  // long as it is a folder.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A folder that is ours alone: a real folder (not a link), owned by us, and
// neither group nor others may write into it.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 022) == 0;
}

}  // namespace

std::string RuntimeFolder() {
  std::string folder = AbsoluteEnv("XDG_RUNTIME_DIR");
  if (!folder.empty()) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return MakeFolders(folder, 0700) ? folder : std::string();
  }
  const char* tmp = ::getenv("TMPDIR");
  std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  // The user id in the name keeps the folders of several users apart in a shared temporary folder.
  folder = base + "/qelpuzzle-runtime-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else may have made it first to catch our sockets: refuse it then.
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string DeviceRuntimeFolder() {
  const std::string runtime = RuntimeFolder();
  if (runtime.empty()) return {};
  const std::string folder = runtime + "/QelPuzzle";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Ours but open to others (made by hand, say): close it rather than refuse it.
  struct stat st;
  // chmod follows links, so lstat must first show a real folder of this user. Mode 0775, for
  // example, has the group write bit (0775 & 022 is 020) and becomes 0700.
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      (st.st_mode & 022) != 0) {
    ::chmod(folder.c_str(), 0700);
  }
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string FileNamePart(std::u16string_view text, bool fold_case) {
  std::u16string folded(text);
  if (fold_case) {
    for (char16_t& c : folded) c = AsciiLower(c);
  }
  const std::string utf8 = Utf16ToUtf8(folded);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // '%' is not plain and becomes "%25", so an escape cannot be confused with literal text. A
    // leading dot is escaped too: ".." gives "%2E.", never the parent folder.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int LockFile(const std::string& path, bool exclusive, bool wait, bool* busy) {
  if (busy) *busy = false;
  const int fd = Retry([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
  if (fd < 0) return -1;
  const int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  if (Retry([&] { return ::flock(fd, op); }) != 0) {
    // errno is read before close, which could replace it.
    if (busy) *busy = errno == EWOULDBLOCK;
    ::close(fd);
    return -1;
  }
  return fd;
}

int CreateTemporaryBeside(const std::string& path, std::string* temp) {
  // The unique ending must not push a name that is already near the longest
  // a folder holds past it: the name's own part is shortened (never inside
  // a UTF-8 character) to leave room.
  constexpr size_t kLongestName = 255;
  constexpr std::string_view kEnding = ".XXXXXX";
  // npos + 1 wraps round to 0, so a bare name starts at its first character.
  const size_t start = path.find_last_of('/') + 1;  // 0 without a folder
  size_t end = path.size();
  // The ending takes 7 of the 255 bytes, leaving 248: a name of 250 bytes is cut to 248, or a
  // little less when that would split a character.
  if (end - start + kEnding.size() > kLongestName) {
    end = start + kLongestName - kEnding.size();
    while (end > start && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
  }
  // mkostemp opens with O_CREAT | O_EXCL and tries another name when one is taken.
  return Retry([&] {
    *temp = path.substr(0, end) + std::string(kEnding);
    // mkostemp writes the chosen name over the X's, so the template is built afresh for each try.
    return ::mkostemp(temp->data(), O_CLOEXEC);
  });
}

void SyncParentFolder(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  // "a.dat" gives ".", "/a.dat" gives "/" and "/x/a.dat" gives "/x". Failures below are not
  // reported to the caller.
  const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace qel::os::host
