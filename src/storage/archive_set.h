// Several file systems stacked: each question goes to the members in mount
// order, and the first that can answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/stream.h"

namespace qel {

class ArchiveSet : public FileSystem {
 public:
  ArchiveSet() = default;
  ~ArchiveSet() override = default;

  // Appends a member at the end; a null member is ignored.
  void Add(RefPtr<FileSystem> member);

  // The first member's stream that opens.
  RefPtr<Stream>& Open(RefPtr<Stream>& out, const FileOpenRequest& request) override;
  // These answer true at the first member that does; later members are not asked.
  bool Exists(const std::u16string& name) override;
  bool Delete(const std::u16string& name) override;
  bool UnsupportedOp1(const std::u16string& from, const std::u16string& to) override;
  bool UnsupportedOp2(const std::u16string& from, const std::u16string& to,
                      bool replace) override;
  // Every member into the same list, in mount order.
  void Enumerate(const std::u16string& pattern, PathList& list) override;

  const std::vector<RefPtr<FileSystem>>& members() const { return members_; }

 private:
  std::vector<RefPtr<FileSystem>> members_;  // counted, in mount order, never null
};

// The resource archives next to the program, in the order they answer: the
// screen-size archives first, then the class archives, "GameRoot.dat" last.
inline constexpr const char16_t* kLayoutArchiveNames[] = {
    u"Game_240x240.dat", u"Game_240x320.dat", u"Game_240x400.dat",
    u"Game_320x320.dat", u"Game_480x640.dat", u"Game_480x800.dat",
    u"GameNormal.dat",   u"GameWide.dat",     u"GameRoot.dat",
};

// Mounts every archive of kLayoutArchiveNames that the native file system
// finds in the program's folder (one that exists but cannot be mapped is
// skipped). The set may be empty; null only when the program's path has no
// folder part.
RefPtr<ArchiveSet> MountLayoutArchives(FileSystem& native);
// The same for a given program path.
RefPtr<ArchiveSet> MountLayoutArchives(FileSystem& native, std::u16string_view program_path);

}  // namespace qel
