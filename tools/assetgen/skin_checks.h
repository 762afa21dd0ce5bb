// What the game reads of the resources, for the checks: every skin with the
// size the layout implies, its file kind and the load mode its screen uses;
// and the shipped program folders mounted the way the game mounts them.
#pragma once

#include <string>
#include <vector>

#include "assetgen/layout_model.h"
#include "storage/archive_set.h"
#include "storage/layout_table.h"

namespace qel::assetgen {

enum class SkinKind {
  kColourJpeg,  // three components
  kGreyJpeg,    // one component: a mask read in 8 bits
  kColourBmp,   // 24 bits
  kGreyBmp,     // 24 bits, R = G = B
};

struct ExpectedSkin {
  std::string name;
  int width;
  int height;
  SkinKind kind;
  int mode;  // the load mode its screen passes (1 mask, 2 RGB565, 3 dithered)
};

// Sizes that the table holds come from the table the game loaded; the rest
// (the soft keys, the fades, the small skins) from the layout model.
std::vector<ExpectedSkin> ExpectedSkins(const LayoutTable& table, const Layout& layout);

// The archives of the program folder of this size, mounted as the game
// mounts them from a program in that folder.
RefPtr<ArchiveSet> MountProgramFolder(const std::string& programs, ScreenSize screen);

// The whole content of a file of the file system; false when it does not open.
bool ReadWhole(FileSystem& files, const std::string& name, std::vector<uint8_t>* bytes);

// The shipped table of this size, loaded through the game's LayoutTable.
bool LoadShippedTable(FileSystem& files, ScreenSize screen, LayoutTable* table, std::u16string* error);

}  // namespace qel::assetgen
