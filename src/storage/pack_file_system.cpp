/*
 * Presents one PackArchive as a read-only FileSystem: opening and existence checks go to the
 * archive by name, while changing and listing operations do nothing.
 */
#include "storage/pack_file_system.h"

namespace qel {

RefPtr<PackFileSystem> PackFileSystem::Create(const std::u16string& archive_path) {
  auto file_system = MakeRef<PackFileSystem>();
  if (!file_system->OpenArchive(archive_path)) return nullptr;
  return file_system;
}

bool PackFileSystem::OpenArchive(const std::u16string& path) {
  // Loaded before it replaces archive_, so a failed load leaves the earlier archive in use.
  auto archive = MakeRef<PackArchive>();
  if (!archive->Load(path, true)) return false;
  archive_ = std::move(archive);
  return true;
}

RefPtr<Stream>& PackFileSystem::Open(RefPtr<Stream>& out, const FileOpenRequest& request) {
  auto stream = MakeRef<PackEntryStream>();
  // Also false when no archive was loaded, so the caller gets null.
  if (stream->Open(archive_, request.name)) {
    out = stream;
  } else {
    out = nullptr;
  }
  return out;
}

bool PackFileSystem::Exists(const std::u16string& name) {
  return archive_ && archive_->Find(name);
}

bool PackFileSystem::Delete(const std::u16string&) { return false; }

bool PackFileSystem::UnsupportedOp1(const std::u16string&, const std::u16string&) { return false; }

bool PackFileSystem::UnsupportedOp2(const std::u16string&, const std::u16string&, bool) {
  return false;
}

void PackFileSystem::Enumerate(const std::u16string&, PathList&) {}

}  // namespace qel
