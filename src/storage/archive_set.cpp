/*
 * Stacks several file systems behind one interface. Calls with a single answer walk the members
 * from the front and stop at the first success, so a file in an earlier archive hides the same
 * name in a later one, while enumeration goes through the whole list. Mounting builds such a stack
 * by probing the program's folder through a native file system.
 */
#include "storage/archive_set.h"

#include "platform/os/files.h"
#include "storage/pack_file_system.h"

namespace qel {

void ArchiveSet::Add(RefPtr<FileSystem> member) {
  if (member) members_.push_back(std::move(member));
}

RefPtr<Stream>& ArchiveSet::Open(RefPtr<Stream>& out, const FileOpenRequest& request) {
  // Cleared first, so an empty set answers null instead of the stream the caller's pointer held
  // before.
  out = nullptr;
  for (const auto& member : members_) {
    if (member->Open(out, request)) break;
  }
  return out;
}

bool ArchiveSet::Exists(const std::u16string& name) {
  for (const auto& member : members_) {
    if (member->Exists(name)) return true;
  }
  return false;
}

bool ArchiveSet::Delete(const std::u16string& name) {
  for (const auto& member : members_) {
    if (member->Delete(name)) return true;
  }
  return false;
}

bool ArchiveSet::UnsupportedOp1(const std::u16string& from, const std::u16string& to) {
  for (const auto& member : members_) {
    if (member->UnsupportedOp1(from, to)) return true;
  }
  return false;
}

bool ArchiveSet::UnsupportedOp2(const std::u16string& from, const std::u16string& to,
                                bool replace) {
  for (const auto& member : members_) {
    if (member->UnsupportedOp2(from, to, replace)) return true;
  }
  return false;
}

void ArchiveSet::Enumerate(const std::u16string& pattern, PathList& list) {
  for (const auto& member : members_) member->Enumerate(pattern, list);
}

RefPtr<ArchiveSet> MountLayoutArchives(FileSystem& native) {
  return MountLayoutArchives(native, os::GetProgramPath());
}

RefPtr<ArchiveSet> MountLayoutArchives(FileSystem& native, std::u16string_view program_path) {
  size_t separator = program_path.find_last_of(u"\\/");
  if (separator == std::u16string_view::npos) return nullptr;
  // The separator stays in the folder, so "\App\Puzzle.exe" gives "\App\" and a name can follow
  // directly.
  const std::u16string folder(program_path.substr(0, separator + 1));
  auto set = MakeRef<ArchiveSet>();
  for (const char16_t* name : kLayoutArchiveNames) {
    const std::u16string path = folder + name;
    if (native.Exists(path)) set->Add(PackFileSystem::Create(path));
  }
  return set;
}

}  // namespace qel
