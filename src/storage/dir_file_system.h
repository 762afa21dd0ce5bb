// File systems over the device's own folders.
#pragma once

#include <string>

#include "storage/stream.h"

namespace qel {

// Names are appended to the root by plain concatenation: no separator is
// inserted and nothing is normalised. An empty root is the native file
// system, whose names are whole device paths.
class DirFileSystem : public FileSystem {
 public:
  // Copies the root and appends '\' unless it ends with '\' or '/' (an empty
  // root stays empty).
  explicit DirFileSystem(std::u16string root);
  ~DirFileSystem() override = default;

  // A FileStream on root + name with the request's creation code and access.
  RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest& request) override;
  // A file or a folder (a search for root + name finds something).
  bool Exists(const std::u16string& name) override;
  bool Delete(const std::u16string& name) override;
  bool UnsupportedOp1(const std::u16string& from, const std::u16string& to) override;
  bool UnsupportedOp2(const std::u16string& from, const std::u16string& to,
                      bool replace) override;
  // root + the name of every match of root + pattern, folders included, in the
  // order the search reports them.
  void Enumerate(const std::u16string& pattern, PathList& list) override;

  const std::u16string& root() const { return root_; }

 private:
  std::u16string root_;
};

// The native file system: the empty root.
RefPtr<DirFileSystem> CreateNativeFileSystem();
// A file system below a folder (never empty).
RefPtr<DirFileSystem> CreateFolderFileSystem(const std::u16string& folder);

}  // namespace qel
