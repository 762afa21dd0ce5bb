/*
 * Maps file requests onto device folders by putting a fixed root in front of the name and passing
 * the result to a file stream or an os call. The constructor settles the root's trailing separator
 * once, which is what lets the other methods join by concatenation alone.
 */
#include "storage/dir_file_system.h"

#include "platform/os/files.h"
#include "storage/file_stream.h"

namespace qel {

DirFileSystem::DirFileSystem(std::u16string root) : root_(std::move(root)) {
  if (!root_.empty() && root_.back() != u'\\' && root_.back() != u'/') root_.push_back(u'\\');
}

RefPtr<Stream>& DirFileSystem::Open(RefPtr<Stream>& out, const FileOpenRequest& request) {
  auto stream = MakeRef<FileStream>();
  if (stream->Open(root_ + request.name, request.creation, request.access)) {
    out = stream;
  } else {
    // The stream that failed to open is dropped here, so callers need to test only the pointer.
    out = nullptr;
  }
  return out;
}

bool DirFileSystem::Exists(const std::u16string& name) {
  os::FileFind find;
  os::FindData data;
  bool found = find.First(root_ + name, &data);
  find.Close();
  return found;
}

bool DirFileSystem::Delete(const std::u16string& name) { return os::DeleteFile(root_ + name); }

bool DirFileSystem::UnsupportedOp1(const std::u16string&, const std::u16string&) { return false; }

bool DirFileSystem::UnsupportedOp2(const std::u16string&, const std::u16string&, bool) {
  return false;
}

void DirFileSystem::Enumerate(const std::u16string& pattern, PathList& list) {
  os::FileFind find;
  os::FindData data;
  if (!find.First(root_ + pattern, &data)) return;
  do {
    // The root goes in front again, so an entry can be opened through the native file system.
    list.Append(root_ + data.name);
  } while (find.Next(&data));
  find.Close();
}

RefPtr<DirFileSystem> CreateNativeFileSystem() { return MakeRef<DirFileSystem>(std::u16string()); }

RefPtr<DirFileSystem> CreateFolderFileSystem(const std::u16string& folder) {
  return MakeRef<DirFileSystem>(folder);
}

}  // namespace qel
