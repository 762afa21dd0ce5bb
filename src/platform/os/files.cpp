#include "platform/os/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/utf.h"
#include "platform/os/host.h"

namespace qel::os {

// ---- Paths ---------------------------------------------------------------

std::string ToHostPath(std::u16string_view device_path) {
  std::string host = Utf16ToUtf8(device_path);
  // Replacing single bytes after the conversion is sound because UTF-8 uses only bytes of 0x80 and
  // above inside a multi-byte character.
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

std::u16string FromHostPath(std::string_view host_path) { return Utf8ToUtf16(host_path); }

// ---- File ----------------------------------------------------------------

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), access_(other.access_) {
  // The source gives up the descriptor; otherwise both destructors would close the same number.
  other.fd_ = -1;
  other.access_ = 0;
}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-assignment would close the very file it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    access_ = other.access_;
    other.fd_ = -1;
    other.access_ = 0;
  }
  return *this;
}

File File::Open(std::u16string_view path, uint32_t creation, uint32_t access) {
  File file;
  // Unknown access bits are dropped, not refused; a request is turned down only when neither read
  // nor write remains.
  access &= kAccessRead | kAccessWrite;
  // O_NOCTTY keeps a terminal device from becoming the program's controlling terminal during the
  // moment it is open, before the file type check closes it again.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (access) {
    case kAccessRead: flags |= O_RDONLY; break;
    case kAccessWrite: flags |= O_WRONLY; break;
    case kAccessRead | kAccessWrite: flags |= O_RDWR; break;
    default: return file;
  }
  switch (creation) {
    case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;  // a pipe or folder ignores or refuses it
    // With O_EXCL the existence check and the creation are one step, so two programs cannot both
    // create the file.
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kOpenExisting: break;
    default: return file;
  }
  const std::string host = ToHostPath(path);
  if (host.empty()) return file;
  const int fd = host::Retry([&] { return ::open(host.c_str(), flags, 0666); });
  if (fd < 0) return file;
  // Only plain files are files on the device: a folder, a pipe or a device node
  // never opens (a pipe would block the game's one thread).
  struct stat st;
  // The check looks at the open descriptor, not at the path again, so it judges exactly the file
  // that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return file;
  }
  // The non-blocking flag only guarded the open itself.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Set only after every check has passed. The earlier returns hand back a File whose descriptor
  // is still -1, so its destructor has nothing to close.
  file.fd_ = fd;
  file.access_ = access;
  return file;
}

uint32_t File::Read(void* buffer, uint32_t count) {
  if (fd_ < 0 || !(access_ & kAccessRead) || (count > 0 && !buffer)) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // One read() may deliver less than asked, so the loop goes on until the count is met, the file
  // ends or an error occurs. Asking for 16 bytes of a 10-byte file gets 10, then 0, and answers
  // 10. An error after some bytes still answers those bytes.
  while (done < count) {
    const ssize_t n = host::Retry([&] { return ::read(fd_, p + done, count - done); });
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t File::Write(const void* buffer, uint32_t count) {
  if (fd_ < 0 || !(access_ & kAccessWrite) || (count > 0 && !buffer)) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  // A partial write is continued from where it stopped. On an error the bytes already written are
  // counted, so a caller must compare the answer with `count` to detect failure.
  while (done < count) {
    const ssize_t n = host::Retry([&] { return ::write(fd_, p + done, count - done); });
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// A position past the end is accepted; the file grows only when something is written there.
bool File::Seek(int64_t offset, uint32_t origin) {
  if (fd_ < 0) return false;
  int whence;
  switch (origin) {
    case kSeekBegin: whence = SEEK_SET; break;
    case kSeekCurrent: whence = SEEK_CUR; break;
    case kSeekEnd: whence = SEEK_END; break;
    default: return false;
  }
  // lseek refuses a position before the start and leaves the old one.
  return ::lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

uint64_t File::Tell() const {
  if (fd_ < 0) return 0;
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool File::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool File::Truncate(uint64_t size) {
  // A size above INT64_MAX would turn negative in off_t, so it is refused before the cast. The
  // current position is not moved, even when it ends up past the new end.
  return fd_ >= 0 && (access_ & kAccessWrite) && size <= static_cast<uint64_t>(INT64_MAX) &&
         ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number makes a second Close harmless; the system may already have given the
  // same number to another file.
  fd_ = -1;
  access_ = 0;
}

// ---- FileMapping ---------------------------------------------------------

FileMapping::~FileMapping() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

FileMapping::FileMapping(FileMapping&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    // The old view has to be unmapped before its address is overwritten, since nothing else
    // remembers it.
    if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

FileMapping FileMapping::MapWhole(const File& file) {
  FileMapping mapping;
  if (file.fd_ < 0 || !(file.access_ & kAccessRead)) return mapping;
  const uint64_t size = file.Size();
  // mmap refuses a length of 0. The upper limit matters where size_t is narrower than the 64-bit
  // file size.
  if (size == 0 || size > static_cast<uint64_t>(SIZE_MAX)) return mapping;
  void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, file.fd_, 0);
  if (p == MAP_FAILED) return mapping;
  mapping.data_ = static_cast<const uint8_t*>(p);
  mapping.size_ = size;
  return mapping;
}

// ---- Search --------------------------------------------------------------

namespace {

// Splits a device path at its last separator: folder (with no trailing
// separator; "/" for the root, "" for none) and last part.
void SplitLast(std::u16string_view path, std::u16string* folder, std::u16string* name) {
  // "\Storage Card\*.pak" splits into "\Storage Card" and "*.pak". For "/a.pak" the cut is at 0
  // and one character is kept, so the folder is "/" and not the empty string, which
  // FileFind::First takes as the current folder.
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string_view::npos) {
    folder->clear();
    *name = std::u16string(path);
    return;
  }
  *folder = std::u16string(path.substr(0, cut == 0 ? 1 : cut));
  *name = std::u16string(path.substr(cut + 1));
}

// Wildcard match like the device's: '*' any run, '?' one unit, letters without
// regard to ASCII case, and a trailing ".*" also matching a name without a dot
// part ("*.*" is everything).
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0;
  // The place of the latest '*' and the first name unit it has not yet swallowed. On a mismatch
  // the match resumes behind that star with one more unit given to it. With "*.pak" and "a.b.pak"
  // the first dot fits, 'p' against 'b' fails, and the star grows until it covers "a.b". Earlier
  // stars never need another try.
  size_t star_p = std::u16string_view::npos, star_n = 0;
  while (n < name.size()) {
    // The test against '*' matters because host names may contain a star, which would otherwise
    // use up the pattern's wildcard as an ordinary letter.
    if (p < pattern.size() && (pattern[p] == u'?' ||
                               (pattern[p] != u'*' && AsciiLower(pattern[p]) == AsciiLower(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star_p = p++;
      star_n = n;
    } else if (star_p != std::u16string_view::npos) {
      p = star_p + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up here. "readme.*" still finds "readme", because only a dot and stars are
  // left; "readme." does not, as at least one star must follow the dot.
  if (p < pattern.size() && pattern[p] == u'.') {
    size_t q = p + 1;
    while (q < pattern.size() && pattern[q] == u'*') ++q;
    if (q == pattern.size() && q > p + 1) return true;
  }
  return p == pattern.size();
}

bool IsMountTop(const std::string& host, const struct stat& st) {
  struct stat parent;
  // The parent of the resolved folder: for a symbolic link, ".." leads to the parent of its
  // target, which agrees with `st` coming from stat(). A differing device number then means that
  // another file system begins here.
  const std::string up = host + (host.back() == '/' ? ".." : "/..");
  if (::stat(up.c_str(), &parent) != 0) return false;
  if (parent.st_dev == st.st_dev && parent.st_ino == st.st_ino) return false;  // the root itself
  return parent.st_dev != st.st_dev;
}

uint32_t AttributesOf(const std::string& host, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    return kAttrDirectory | (IsMountTop(host, st) ? kAttrTemporary : 0);
  }
  // access() asks the system instead of reading the mode bits, so a file on a volume mounted
  // read-only also counts as read-only.
  return ::access(host.c_str(), W_OK) == 0 ? kAttrNormal : kAttrReadOnly;
}

}  // namespace

bool FileFind::First(std::u16string_view pattern, FindData* out) {
  Close();
  std::u16string folder, name_pattern;
  SplitLast(pattern, &folder, &name_pattern);
  // An empty last part means that the pattern ended in a separator, as in "\Game\", and names no
  // entry to look for.
  if (name_pattern.empty() || name_pattern == u"." || name_pattern == u"..") return false;
  const std::string host_folder = folder.empty() ? std::string(".") : ToHostPath(folder);
  DIR* dir = ::opendir(host_folder.c_str());
  if (!dir) return false;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    const std::u16string name = Utf8ToUtf16(raw);
    if (!WildcardMatch(name_pattern, name)) continue;
    // The name as the folder lists it is used here, not the converted one, so finding the entry
    // does not depend on a round trip through UTF-16.
    const std::string full = host_folder + (host_folder.back() == '/' ? "" : "/") + raw;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link is nothing to open
    FindData data;
    data.name = name;
    data.attributes = AttributesOf(full, st);
    data.size = S_ISDIR(st.st_mode) || st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    matches_.push_back(std::move(data));
  }
  ::closedir(dir);
  // readdir promises no order. Names compare by UTF-16 unit, so "B" comes before "a" although
  // matching ignores case.
  std::sort(matches_.begin(), matches_.end(),
            [](const FindData& a, const FindData& b) { return a.name < b.name; });
  return Next(out);
}

// Walks the list that First built, so entries created or deleted since then do not show. A null
// `out` skips an entry.
bool FileFind::Next(FindData* out) {
  if (next_ >= matches_.size()) return false;
  if (out) *out = matches_[next_];
  ++next_;
  return true;
}

void FileFind::Close() {
  matches_.clear();
  next_ = 0;
}

// ---- Attributes and folder operations ------------------------------------

uint32_t GetFileAttributes(std::u16string_view path) {
  const std::string host = ToHostPath(path);
  struct stat st;
  // stat() follows links, so a link whose target is gone counts as missing, here and in
  // PathExists.
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return kInvalidAttributes;
  return AttributesOf(host, st);
}

bool PathExists(std::u16string_view path) { return GetFileAttributes(path) != kInvalidAttributes; }

bool DeleteFile(std::u16string_view path) {
  const std::string host = ToHostPath(path);
  struct stat st;
  if (host.empty() || ::lstat(host.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;  // as the system says of a folder, so a caller can tell why
    return false;
  }
  return ::unlink(host.c_str()) == 0;
}

namespace {

// Copies `from` into a new temporary file beside `to` and answers its host
// path (empty on failure; nothing is left behind then).
std::string CopyToTemporary(const std::string& from, const std::string& to) {
  const int in = host::Retry([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC); });
  if (in < 0) return {};
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return {};
  }
  std::string temp;
  const int out = host::CreateTemporaryBeside(to, &temp);
  if (out < 0) {
    ::close(in);
    return {};
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = host::Retry([&] { return ::read(in, buffer, sizeof buffer); });
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!host::WriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
  ok = (::close(out) == 0) && ok;
  ::close(in);
  if (!ok) {
    ::unlink(temp.c_str());
    return {};
  }
  return temp;
}

}  // namespace

bool MoveFile(std::u16string_view from, std::u16string_view to) {
  const std::string src = ToHostPath(from);
  const std::string dst = ToHostPath(to);
  if (src.empty() || dst.empty()) return false;
  // The flag makes the check for an existing destination and the rename a single step.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Saved at once, because the calls below overwrite errno.
  const int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename: a hard link never replaces.
    struct stat st;
    if (::lstat(src.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
      if (::link(src.c_str(), dst.c_str()) != 0) return false;
      ::unlink(src.c_str());
      return true;
    }
    // Folders cannot be hard-linked, and a plain rename() would replace an empty folder, so the
    // destination is looked up first.
    if (::lstat(dst.c_str(), &st) == 0) return false;
    return ::rename(src.c_str(), dst.c_str()) == 0;
  }
  if (error != EXDEV) return false;
  // Another volume: copy, then delete the original (files only, as the device).
  const std::string temp = CopyToTemporary(src, dst);
  if (temp.empty()) return false;
  // link() fails when the destination exists. The original is deleted only once the new name
  // stands, so every failure up to here leaves it untouched.
  if (::link(temp.c_str(), dst.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  ::unlink(temp.c_str());
  ::unlink(src.c_str());
  return true;
}

bool ReplaceFile(std::u16string_view from, std::u16string_view to) {
  const std::string src = ToHostPath(from);
  const std::string dst = ToHostPath(to);
  if (src.empty() || dst.empty()) return false;
  // O_NOFOLLOW refuses a symbolic link: the sync would reach the link's target, while the rename
  // would move only the link.
  const int fd = host::Retry([&] { return ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); });
  if (fd < 0) return false;
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return false;
  // rename() replaces the destination atomically; it refuses a folder there
  // and another volume (EXDEV) by itself.
  if (::rename(src.c_str(), dst.c_str()) != 0) return false;
  // The folder's entry too, so the new name survives a crash.
  std::string folder = dst.substr(0, dst.find_last_of('/') + 1);
  // A bare name such as "save.dat" has no slash; npos + 1 wraps to 0, the prefix is empty and the
  // current folder is meant.
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to sync the folder is not reported, since the replacement has already happened.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

int WriteFileAtomically(std::u16string_view path, const void* data, uint64_t size, uint32_t mode) {
  const std::string host = ToHostPath(path);
  if (host.empty() || host.back() == '/') return EINVAL;
  if (size > SIZE_MAX) return EFBIG;
  std::string temp;
  const int fd = host::CreateTemporaryBeside(host, &temp);
  if (fd < 0) return errno;
  errno = 0;
  bool ok = host::WriteAll(fd, data, static_cast<size_t>(size)) && ::fchmod(fd, mode & 07777) == 0 &&
            ::fsync(fd) == 0;
  int error = ok ? 0 : (errno ? errno : EIO);  // a write that stops short without a reason
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // rename() replaces a link at `host` itself rather than writing through it.
  if (ok && ::rename(temp.c_str(), host.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return error;
  }
  host::SyncParentFolder(host);
  return 0;
}

bool CopyFile(std::u16string_view from, std::u16string_view to, bool fail_if_exists) {
  const std::string src = ToHostPath(from);
  const std::string dst = ToHostPath(to);
  if (src.empty() || dst.empty()) return false;
  struct stat st;
  // This check only spares a useless copy. A file that appears during the copying is still caught
  // by link() below.
  if (fail_if_exists && ::lstat(dst.c_str(), &st) == 0) return false;
  const std::string temp = CopyToTemporary(src, dst);
  if (temp.empty()) return false;
  bool ok;
  if (fail_if_exists) {
    ok = ::link(temp.c_str(), dst.c_str()) == 0;
    ::unlink(temp.c_str());
  } else {
    // Replaces an existing file in one step; when the destination is a symbolic link, the link is
    // replaced and not its target.
    ok = ::rename(temp.c_str(), dst.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
  }
  return ok;
}

bool CreateDirectory(std::u16string_view path) {
  const std::string host = ToHostPath(path);
  return !host.empty() && ::mkdir(host.c_str(), 0777) == 0;
}

bool RemoveDirectory(std::u16string_view path) {
  const std::string host = ToHostPath(path);
  return !host.empty() && ::rmdir(host.c_str()) == 0;
}

namespace {

// Far more than anyone keeps by hand; past it the file is left where it is.
constexpr int kMaxDamagedCopies = 1000;

}  // namespace

bool KeepDamagedFile(std::u16string_view path) {
  const std::string host = ToHostPath(path);
  if (host.empty()) return false;
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const std::string keep = host + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
    // Never over another file: a copy kept before stays.
    if (MoveFile(path, FromHostPath(keep))) {
      std::fprintf(stderr, "%s cannot be read; it is kept as %s\n", host.c_str(), keep.c_str());
      return true;
    }
    const int error = errno;
    if (error == ENOENT) return false;  // gone meanwhile: nothing to keep
    if (error != EEXIST) {
      std::fprintf(stderr, "%s cannot be read, and cannot be kept as %s (%s)\n", host.c_str(),
                   keep.c_str(), std::strerror(error));
      return false;
    }
  }
  std::fprintf(stderr, "%s cannot be read; %d damaged copies are kept already\n", host.c_str(),
               kMaxDamagedCopies);
  return false;
}

std::string LastErrorText() {
  // A failure the system gave no reason for (a write that took nothing).
  return errno == 0 ? std::string("no reason given") : std::string(std::strerror(errno));
}

void LogFileProblem(std::u16string_view path, std::string_view what) {
  std::fprintf(stderr, "%s: %.*s\n", ToHostPath(path).c_str(), static_cast<int>(what.size()),
               what.data());
}

// ---- Folders -------------------------------------------------------------

std::u16string GetProgramPath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts long results without notice, so an answer that fills the
  // buffer may be incomplete and is refused.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return FromHostPath(buffer);
}

std::u16string GetProgramFolder() {
  std::u16string path = GetProgramPath();
  const size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return {};
  // Keeps the separator, so a file name can be appended directly: "/opt/qel/Puzzle" becomes
  // "/opt/qel/".
  path.resize(cut + 1);
  return path;
}

std::string DocumentsFolderOfUserDirs(std::string_view text, std::string_view home) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line.substr(at, kKey.size()) != kKey) continue;
    std::string value(line.substr(at + kKey.size()));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME", 0) == 0) value = std::string(home) + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

namespace {

// The documents folder named in the user's XDG user-dirs file, if any.
std::string DocumentsFromUserDirs(const std::string& config, const std::string& home) {
  constexpr size_t kMaxUserDirsFile = 1u << 20;  // a dozen short lines in practice
  std::string text;
  if (!host::ReadSmallFile(config + "/user-dirs.dirs", kMaxUserDirsFile, &text, nullptr)) return {};
  return DocumentsFolderOfUserDirs(text, home);
}

std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::u16string GetSpecialFolder(int32_t folder_id, bool create) {
  std::string folder;
  // Without `create` the path is returned even if no folder exists there yet.
  bool may_create = create;
  if (folder_id == kFolderAppData) {
    folder = host::XdgFolder("XDG_DATA_HOME", ".local/share");
  } else if (folder_id == kFolderPersonal) {
    const std::string home = host::HomeFolder();
    folder = host::AbsoluteEnv("XDG_DOCUMENTS_DIR");
    if (folder.empty()) {
      folder = DocumentsFromUserDirs(host::XdgFolder("XDG_CONFIG_HOME", ".config"), home);
    }
    if (folder.empty()) {
      folder = home;
      may_create = false;  // the home folder is never made by us
    }
  } else {
    return {};
  }
  if (folder.empty()) return {};
  folder = TrimSlashes(folder);
  if (may_create && !host::MakeFolders(folder, 0700)) return {};
  return FromHostPath(folder);
}

std::u16string GetConfigFolder() {
  const std::string folder = host::XdgFolder("XDG_CONFIG_HOME", ".config");
  return folder.empty() ? std::u16string() : FromHostPath(TrimSlashes(folder));
}

std::u16string GetRuntimeFolder() {
  const std::string folder = host::RuntimeFolder();
  return folder.empty() ? std::u16string() : FromHostPath(folder);
}

}  // namespace qel::os
