// The resource archive set: nine ZIP archives in the order the game mounts
// them, filled by the build's steps, written by the project's ZIP writer;
// and the program folders, one per screen size, holding what the installer
// would keep there.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assetgen/layout_model.h"

namespace qel::assetgen {

// Archive indices in mount order: the six screen sizes (as kScreens), then
// the two class archives and the root.
inline constexpr int kNormalArchive = 6;
inline constexpr int kWideArchive = 7;
inline constexpr int kRootArchive = 8;
inline constexpr int kArchiveCount = 9;

// "Game_240x240.dat" ... "GameNormal.dat", "GameWide.dat", "GameRoot.dat".
std::string ArchiveName(int archive);
// The archive of one screen size, and of its class.
int ScreenArchive(ScreenSize screen);
int ClassArchive(ScreenSize screen);

struct ResourceEntry {
  std::string name;
  std::vector<uint8_t> data;
};

class ResourceSet {
 public:
  // Adds a file to an archive. False (with a reason) for a name already in
  // that archive or one the game could not look up.
  bool Add(int archive, const std::string& name, std::vector<uint8_t> data, std::string* error);
  const std::vector<ResourceEntry>& entries(int archive) const { return archives_.at(archive); }

  // One archive's bytes: JPEG pictures stored, everything else deflated.
  bool BuildArchive(int archive, std::vector<uint8_t>* bytes, std::string* error) const;
  // The nine archives into `folder` (each replaced whole, or left as it was).
  bool WriteArchives(const std::filesystem::path& folder, std::string* error) const;

 private:
  std::array<std::vector<ResourceEntry>, kArchiveCount> archives_;
};

// The reader skips an entry whose CRC-32 is 0, so such a file gets one
// harmless byte more: a line end for text (an empty row), a zero byte
// after the end of anything else (behind a JPEG's end marker, behind a
// BMP's rows, behind the light map's table). Answers whether it changed.
bool AvoidZeroCrc(const std::string& name, std::vector<uint8_t>& data);

// The archives a program folder of this size holds: its own, its class
// archive, the root.
std::vector<std::string> ProgramFolderArchives(ScreenSize screen);
// Copies them from `resources` into `programs`/WxH/ for every size.
bool WriteProgramFolders(const std::filesystem::path& resources, const std::filesystem::path& programs,
                         std::string* error);

// The steps of this build that fill the set: the layout table, the light
// map, and every skin. Other steps (the built-in pack, help and language
// files) add their files with ResourceSet::Add the same way.
bool AddLayoutAndSkins(ResourceSet& set, std::string* error);

}  // namespace qel::assetgen
