// A file system over one ZIP archive: every stream it opens is read-only.
#pragma once

#include <string>

#include "storage/pack_archive.h"
#include "storage/stream.h"

namespace qel {

class PackFileSystem : public FileSystem {
 public:
  PackFileSystem() = default;
  // Over an archive already loaded.
  explicit PackFileSystem(RefPtr<PackArchive> archive) : archive_(std::move(archive)) {}
  ~PackFileSystem() override = default;

  // Null when the archive file cannot be opened and mapped. A file that maps
  // but holds no local header gives a file system without entries.
  static RefPtr<PackFileSystem> Create(const std::u16string& archive_path);

  // Makes the archive and loads it, kept mapped for the file system's life.
  bool OpenArchive(const std::u16string& path);

  // A PackEntryStream on the entry; creation code and access are ignored.
  RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest& request) override;
  bool Exists(const std::u16string& name) override;
  bool Delete(const std::u16string& name) override;  // false
  bool UnsupportedOp1(const std::u16string& from, const std::u16string& to) override;
  bool UnsupportedOp2(const std::u16string& from, const std::u16string& to,
                      bool replace) override;
  void Enumerate(const std::u16string& pattern, PathList& list) override;  // lists nothing

  const RefPtr<PackArchive>& archive() const { return archive_; }

 private:
  RefPtr<PackArchive> archive_;  // counted: shared with the entry streams it opened
};

}  // namespace qel
