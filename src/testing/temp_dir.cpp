/*
 * Gives a test its own scratch folder, environment overrides and small file readers. IsolatedUser
 * joins the first two: it makes one folder, then a subfolder for each per-user directory, and
 * points the matching variable at it. Cleanup rests on destructors, so overrides of the same
 * variable must end in reverse order.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qel::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qeltest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::filesystem::path TempDir::WriteSparse(const std::string& relative, const std::string& bytes,
                                           uint64_t size) const {
  const std::filesystem::path file = Write(relative, bytes);
  // A size below bytes.size() cuts the file instead: 10 bytes resized to 4 keep the first 4.
  std::filesystem::resize_file(file, size);
  return file;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied before setenv, which may invalidate getenv's pointer; old_ stays empty only if the
  // variable was unset.
  if (const char* old = getenv(name)) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {
std::string Sub(const TempDir& root, const char* name) {
  const auto dir = root.path() / name;
  std::filesystem::create_directories(dir);
  return dir.string();
}
}  // namespace

// root_ is declared first, so it exists for these initialisers and is removed after the variables
// are restored.
IsolatedUser::IsolatedUser()
    : data_("XDG_DATA_HOME", Sub(root_, "data").c_str()),
      config_("XDG_CONFIG_HOME", Sub(root_, "config").c_str()),
      runtime_("XDG_RUNTIME_DIR", Sub(root_, "runtime").c_str()),
      documents_("XDG_DOCUMENTS_DIR", Sub(root_, "documents").c_str()),
      home_("HOME", Sub(root_, "home").c_str()),
      registry_("QELPUZZLE_REGISTRY", (root_.path() / "config" / "registry").string().c_str()) {}

std::set<std::string> FileNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // A failed open or increment ends the loop, keeping the names gathered so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace qel::testing
