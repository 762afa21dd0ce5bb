/*
 * Builds both paths anew on each call from the platform's special folders. Only the
 * application-data path is extended and checked on disk.
 */
#include "storage/folders.h"

#include "platform/os/files.h"

namespace qel {

std::u16string GetUserDataFolder() {
  std::u16string path = os::GetSpecialFolder(os::kFolderAppData, true);
  // An empty base gets no separator, so the result is then the relative "QelPuzzle\" rather than a
  // path from the root.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path.push_back(u'\\');
  path += u"QelPuzzle\\";
  // The search names the folder itself, without its closing separator.
  os::FileFind find;
  os::FindData data;
  const std::u16string folder = path.substr(0, path.size() - 1);
  if (!find.First(folder, &data) || !(data.attributes & os::kAttrDirectory)) {
    os::CreateDirectory(folder);
  }
  find.Close();
  return path;
}

std::u16string GetDocumentsFolder() {
  std::u16string path = os::GetSpecialFolder(os::kFolderPersonal, true);
  if (path.empty()) return u"\\";
  return path;
}

}  // namespace qel
