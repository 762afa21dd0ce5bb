/*
 * Replaces a file by writing a temporary one in the same directory, syncing it and renaming it
 * over the target, and reads whole files back. Failures go through one helper that builds the
 * message and returns false.
 */
#include "pieces/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace qel::pieces {

namespace {

// Takes the error code as an argument because callers clean up first, and close or unlink may
// overwrite errno.
bool Fail(std::string* error, const std::string& what, const std::filesystem::path& path, int code) {
  if (error) *error = what + " " + path.string() + ": " + std::strerror(code);
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
  std::filesystem::path temp = path;
  temp += ".tmp-XXXXXX";
  std::string name = temp.string();
  const int fd = mkstemp(name.data());
  if (fd < 0) return Fail(error, "cannot create", temp, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a write may also be partial, so the loop resumes at the
    // bytes done so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      close(fd);
      unlink(name.c_str());
      return Fail(error, "cannot write", name, code);
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp makes the file private; the generated files are ordinary data.
  fchmod(fd, 0644);
  if (fsync(fd) != 0 || close(fd) != 0) {
    const int code = errno;
    unlink(name.c_str());
    return Fail(error, "cannot write", name, code);
  }
  // Renaming comes after the sync, so the target name never refers to unflushed contents.
  if (rename(name.c_str(), path.c_str()) != 0) {
    const int code = errno;
    unlink(name.c_str());
    return Fail(error, "cannot replace", path, code);
  }
  return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open", path, errno ? errno : ENOENT);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(error, "cannot read", path, EIO);
  return true;
}

}  // namespace qel::pieces
