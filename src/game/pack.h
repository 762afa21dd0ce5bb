// Picture packs: a set of puzzle pictures with their piece masks, thumbnails,
// descriptions and a carousel image in one ZIP archive. The built-in pack
// "main" lies in the resource archives; further packs are ".pak" files that
// their own installers list in the registry, or that lie in the program
// folder.
//
// "index.txt" (the archive's root): UTF-16 little-endian behind a byte-order
// mark, a tab-separated table (rows end with CR LF, cells may be quoted, rows
// of nothing but TABs are passed over), no header row. Cell 0 says what a row
// is, exactly and case-sensitively:
//   *name*   name, carousel image, title, id (an empty id becomes the name)
//   *level*  name, picture, mask, thumbnail, text, size ("480 360",
//            "480x360"), first colour, second colour (RRGGBB)
// A picture row counts when its name, picture and mask are all there; an
// empty colour cell takes the colour of the row before. Every other row
// counts for nothing.
//
// "overview_" + language code + ".txt": UTF-16 behind a byte-order mark,
// sections "[key]" line end, text. Each section's text replaces the first
// picture text, else the name, else the title equal to its key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ref_object.h"
#include "storage/stream.h"

namespace qel {

inline constexpr char16_t kMainPackName[] = u"main";
inline constexpr char16_t kPackIndexName[] = u"index.txt";
inline constexpr char16_t kEnglishOverviewName[] = u"overview_en.txt";
// Where the packs' installers list the pack files they placed.
inline constexpr char16_t kInstalledPacksKey[] = u"Software\\Qel Software\\Qel Puzzle\\Packs";

struct PictureRecord {
  PictureRecord() = default;

  void Swap(PictureRecord& other) noexcept;

  std::u16string name;
  std::u16string picturePath;    // the JPEG picture inside the pack's archive
  std::u16string thumbnailPath;  // the grid thumbnail; empty: the grid scales the picture
  std::u16string maskPath;       // the piece-mask file
  std::u16string text;           // the description the overview shows
  uint32_t firstColour = 0;      // COLORREF values for the picture preview
  uint32_t secondColour = 0;
  int32_t width = 0;             // both non-zero: the picture is letterboxed to this size
  int32_t height = 0;
};

class Pack : public RefObject {
 public:
  // Keeps the archive; every other field starts empty.
  explicit Pack(RefPtr<FileSystem> archive);
  ~Pack() override;

  // Reads the index file of the archive into the pack, appending its
  // pictures. True when the pack has at least one picture afterwards.
  bool LoadIndex(const std::u16string& default_name, const std::u16string& file);
  // Applies an overview file; true when it was read to its last section. A
  // fault in the file stops the reading there; what was applied stays.
  bool LoadOverview(const std::u16string& file);

  std::u16string name;                // the display name
  std::u16string title;
  RefPtr<FileSystem> archive;         // counted: the file system the pack is read from
  std::vector<PictureRecord> pictures;
  std::u16string image;               // the carousel image inside the archive
  std::u16string id;                  // the key progress and game state refer to it by
};

// The overview file name in the player's language ("overview_en.txt" for
// English).
std::u16string OverviewFileName();

// Applies the overview in the player's language, falling back on English.
void LoadPackOverview(Pack& pack);

// The built-in pack from the resource archives with its overview; null when
// its index cannot be read or holds no picture.
RefPtr<Pack> LoadMainPack(RefPtr<FileSystem> resources);

// Appends the further packs to the list, once: only while it holds fewer
// than two packs. Pack files that cannot be read, hold no picture or repeat
// an id already in the list are passed over; the files are taken in the
// order of their paths.
void LoadExtraPacks(std::vector<RefPtr<Pack>>& packs, FileSystem& program_folder);

// The paths of every further pack file: the registry's list and every
// "*.pak" of the program folder, sorted by UTF-16 units, each once, empty
// ones dropped. They replace what `list` held.
void ListInstalledPacks(FileSystem& program_folder, PathList& list);

}  // namespace qel
