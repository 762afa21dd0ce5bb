/*
 * Reads and writes whole files as byte vectors; both functions return false on failure and leave
 * the message to Fail.
 */
#include "pieces/file_output.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/os/files.h"

namespace qel::pieces {

namespace {

// The result is false in every case, so a caller can report and return in one expression; a null
// error just drops the text.
bool Fail(std::string* error, const std::string& what, const std::filesystem::path& path, int code) {
  if (error) *error = what + " " + path.string() + ": " + std::strerror(code);
  return false;
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
  // The generated files are ordinary data, readable by all.
  const int code =
      os::WriteFileAtomically(os::FromHostPath(path.string()), bytes.data(), bytes.size(), 0644);
  return code == 0 || Fail(error, "cannot write", path, code);
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // A failed open need not set errno; ENOENT stands in, since code 0 would read as success.
  if (!in) return Fail(error, "cannot open", path, errno ? errno : ENOENT);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(error, "cannot read", path, EIO);
  return true;
}

}  // namespace qel::pieces
