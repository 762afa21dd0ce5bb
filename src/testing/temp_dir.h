// A fresh folder for one test, removed with everything in it afterwards, and
// environment overrides that are undone when they go out of scope. Tests point
// every per-user place (XDG folders, the registry file) into a TempDir so they
// can run in parallel without meeting each other's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace qel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder (creating folders on the way).
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
  // The same, then stretched to `size` bytes with a hole: a file of
  // gigabytes that costs no disk (the bytes past `bytes` read as zeros).
  std::filesystem::path WriteSparse(const std::string& relative, const std::string& bytes,
                                    uint64_t size) const;

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  // A null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, XDG_DOCUMENTS_DIR,
// HOME and QELPUZZLE_REGISTRY into one TempDir for the scope.
class IsolatedUser {
 public:
  IsolatedUser();
  const TempDir& root() const { return root_; }

 private:
  TempDir root_;
  ScopedEnv data_, config_, runtime_, documents_, home_, registry_;
};

// The names of the entries of a folder; none when it does not exist.
std::set<std::string> FileNames(const std::filesystem::path& folder);
// A file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

}  // namespace qel::testing
