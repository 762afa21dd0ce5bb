#include "game/pack.h"

#include <set>
#include <utility>

#include "gfx/translator.h"
#include "platform/os/registry.h"
#include "storage/field_codec.h"
#include "storage/pack_file_system.h"
#include "storage/reg_key.h"
#include "storage/table_text_reader.h"

namespace qel {
namespace {

constexpr char16_t kPackRow[] = u"*name*";
constexpr char16_t kPictureRow[] = u"*level*";
// Room made for the pictures of a pack before its rows are read.
constexpr size_t kReservedPictures = 30;
constexpr uint32_t kLanguageCodeId = 101;

// A UTF-16 text file of the pack's archive, read whole (false past
// kMaxTextFileBytes: no pack's text is that large): its units and a NUL
// behind them. A file of 0 or 1 bytes is empty; an odd last byte becomes a
// unit of its own, so nothing is read past the data.
bool ReadTextFile(FileSystem& archive, const std::u16string& file, std::vector<char16_t>& units) {
  RefPtr<Stream> stream;
  OpenForReading(archive, stream, file);
  if (!stream) return false;
  // A short read leaves zeros, which end the text early: nothing is invented.
  ByteReader whole;
  if (!ReadWholeStream(whole, std::move(stream), kMaxTextFileBytes)) return false;
  const std::vector<uint8_t>& bytes = whole.bytes;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  units.assign(static_cast<size_t>(size) / 2 + (size % 2) + 1, u'\0');
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    units[i / 2] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  if (size % 2) units[size / 2] = bytes[size - 1];
  return true;
}

// Bytes 0 and 2 of an RRGGBB value exchanged: the COLORREF with red in the
// low byte.
uint32_t ColourFromRgbText(const std::u16string& cell) {
  const uint32_t rgb = ParseHexWide(cell.data(), cell.data() + cell.size());
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF) | (rgb & 0xFF000000u);
}

}  // namespace

void PictureRecord::Swap(PictureRecord& other) noexcept {
  name.swap(other.name);
  picturePath.swap(other.picturePath);
  thumbnailPath.swap(other.thumbnailPath);
  maskPath.swap(other.maskPath);
  text.swap(other.text);
  std::swap(firstColour, other.firstColour);
  std::swap(secondColour, other.secondColour);
  std::swap(width, other.width);
  std::swap(height, other.height);
}

Pack::Pack(RefPtr<FileSystem> archive) : archive(std::move(archive)) {}

Pack::~Pack() = default;

bool Pack::LoadIndex(const std::u16string& default_name, const std::u16string& file) {
  if (!archive) return false;
  std::vector<char16_t> units;
  if (!ReadTextFile(*archive, file, units)) return false;

  TableTextReader<char16_t> reader;
  reader.text = units.data();
  reader.separator = u'\t';
  reader.position = 1;  // behind the byte-order mark, whatever that unit holds
  reader.row = 1;
  reader.length = static_cast<uint32_t>(units.size() - 1);

  name = default_name;
  pictures.reserve(pictures.size() + kReservedPictures);
  // A colour cell left empty keeps the colour of the last row that gave one.
  uint32_t first_colour = 0;
  uint32_t second_colour = 0;
  std::u16string kind;
  std::u16string cell;
  for (;;) {
    reader.ReadField(0, kind);
    if (kind == kPackRow) {
      reader.ReadField(1, name);
      reader.ReadField(2, image);
      reader.ReadField(3, title);
      if (!reader.ReadField(4, id)) id = name;
    } else if (kind == kPictureRow) {
      PictureRecord record;
      const bool named = reader.ReadField(1, record.name);
      const bool has_picture = reader.ReadField(2, record.picturePath);
      const bool has_mask = reader.ReadField(3, record.maskPath);
      reader.ReadField(4, record.thumbnailPath);
      reader.ReadField(5, record.text);
      reader.ReadField(6, cell);
      const char16_t* cursor = cell.data();
      const char16_t* end = cell.data() + cell.size();
      record.width = static_cast<int32_t>(ParseDecimalWide(cursor, end));
      record.height = static_cast<int32_t>(ParseDecimalWide(cursor, end));
      if (reader.ReadField(7, cell)) first_colour = ColourFromRgbText(cell);
      if (reader.ReadField(8, cell)) second_colour = ColourFromRgbText(cell);
      record.firstColour = first_colour;
      record.secondColour = second_colour;
      if (named && has_picture && has_mask) {
        pictures.emplace_back();
        pictures.back().Swap(record);
      }
    }
    if (!reader.NextRow()) break;
  }
  return !pictures.empty();
}

bool Pack::LoadOverview(const std::u16string& file) {
  if (!archive) return false;
  std::vector<char16_t> units;
  if (!ReadTextFile(*archive, file, units)) return false;
  // The text behind the byte-order mark, up to its first NUL.
  const std::u16string_view all(units.data());
  const std::u16string_view text = all.empty() ? all : all.substr(1);
  if (text.empty() || text[0] != u'[') return false;

  size_t open = 0;
  for (;;) {
    const size_t close = text.find(u']', open + 1);
    if (close == std::u16string_view::npos) return false;
    const size_t line_end = text.find(u'\n', close + 1);
    const size_t next = text.find(u'[', close + 1);
    // A header must end its line before the file ends or the next header
    // begins: its text starts behind that line end.
    if (line_end == std::u16string_view::npos) return false;
    if (next != std::u16string_view::npos && next < line_end) return false;
    const std::u16string_view key = text.substr(open + 1, close - open - 1);

    std::u16string* target = nullptr;
    for (PictureRecord& picture : pictures) {
      if (picture.text == key) {
        target = &picture.text;
        break;
      }
    }
    if (!target && name == key) target = &name;
    if (!target && title == key) target = &title;

    const size_t begin = line_end + 1;
    if (next == std::u16string_view::npos) {
      // The last section runs to the end of the file, uncut.
      if (target) target->assign(text.substr(begin));
      return true;
    }
    if (target) {
      size_t end = next;
      while (end > begin && (text[end - 1] == u'\r' || text[end - 1] == u'\n')) --end;
      if (end > begin) target->assign(text.substr(begin, end - begin));
    }
    open = next;
  }
}

std::u16string OverviewFileName() {
  return u"overview_" + Translator::LoadString(kLanguageCodeId) + u".txt";
}

void LoadPackOverview(Pack& pack) {
  const std::u16string file = OverviewFileName();
  if (!pack.LoadOverview(file) && file != kEnglishOverviewName) {
    pack.LoadOverview(kEnglishOverviewName);
  }
}

RefPtr<Pack> LoadMainPack(RefPtr<FileSystem> resources) {
  if (!resources) return nullptr;
  RefPtr<Pack> pack = MakeRef<Pack>(std::move(resources));
  if (!pack->LoadIndex(kMainPackName, kPackIndexName)) return nullptr;
  LoadPackOverview(*pack);
  return pack;
}

void LoadExtraPacks(std::vector<RefPtr<Pack>>& packs, FileSystem& program_folder) {
  if (packs.size() >= 2) return;
  PathList paths;
  ListInstalledPacks(program_folder, paths);
  for (const std::u16string& path : paths) {
    RefPtr<PackFileSystem> archive = PackFileSystem::Create(path);
    if (!archive) continue;
    RefPtr<Pack> pack = MakeRef<Pack>(archive);
    if (!pack->LoadIndex(path, kPackIndexName)) continue;
    bool taken = false;
    for (const RefPtr<Pack>& loaded : packs) {
      if (loaded->id == pack->id) {
        taken = true;
        break;
      }
    }
    if (taken) continue;
    LoadPackOverview(*pack);
    packs.push_back(std::move(pack));
  }
}

void ListInstalledPacks(FileSystem& program_folder, PathList& list) {
  list.Clear();
  RegKey key(os::RegHandle::LocalMachine(), kInstalledPacksKey, false, false, os::kKeyRead);
  if (key.is_open()) {
    std::u16string value_name;
    for (bool more = key.FirstValueName(value_name); more; more = key.NextValueName(value_name)) {
      list.Append(key.GetString(value_name.c_str(), u""));
    }
  }
  program_folder.Enumerate(u"*.pak", list);
  std::set<std::u16string> sorted;
  for (const std::u16string& path : list) {
    if (!path.empty()) sorted.insert(path);
  }
  list.Clear();
  for (const std::u16string& path : sorted) list.Append(path);
  key.Close();
}

}  // namespace qel
