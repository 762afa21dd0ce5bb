/*
 * Turns the text of a pack definition into a checked PackDefinition. ParseSections splits the
 * source, KeyValues turns each section's lines into pairs, and ParsePackDefinition reads the
 * [pack] section first and then each picture in order. The head must come first because the
 * pictures are compared with the pack's name. What spans several pictures (numbers, text keys, the
 * seed behind a mask file) is tracked in sets and a map while the loop runs. The first problem
 * ends the parse with a message that names the section.
 */
#include "packs/pack_definition.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "packs/text_files.h"
#include "pieces/cutter.h"

namespace qel::packs {

namespace {

// Narrows a half-open range from both ends, so a text of blanks ends with b == e and gives an
// empty string. The casts matter because std::isspace is undefined for negative values, which a
// plain char can hold.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// The pairs of a section; false for a line that is not "key = value".
bool KeyValues(const SourceSection& section, std::vector<std::pair<std::string, std::string>>* out,
               std::string* error) {
  for (const std::string& line : section.lines) {
    if (Trim(line).empty()) continue;
    // The split is at the first '=', so a value may contain more of them: "name = a=b" gives the
    // key name and the value a=b.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = "[" + section.key + "]: \"" + line + "\" is not key = value";
      return false;
    }
    out->emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return true;
}

// Text for an index cell: no TAB, no line end, not starting with a quote
// (a quoted cell would be read differently), not empty.
bool CellText(const std::string& text) {
  if (text.empty() || text[0] == '"') return false;
  for (char c : text) {
    if (c == '\t' || c == '\r' || c == '\n') return false;
  }
  return true;
}

// A file name part the archives can look up: printable ASCII, no separators.
bool FilePart(const std::string& text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (unsigned char c : text) {
    if (c <= ' ' || c >= 0x7F || c == '/' || c == '\\' || c == '"') return false;
  }
  return true;
}

bool ParseU64(const std::string& text, uint64_t* out) {
  // The largest number of 19 digits, 9999999999999999999, is below 2^64, so the sum below cannot
  // overflow. A sign is refused as a non-digit: "-7" fails at its first character.
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

bool ParseMask(const std::string& text, MaskDefinition* mask) {
  int w = 0, h = 0, c = 0, r = 0;
  char tail = 0;
  // The last %c catches anything after the grid, so only a count of exactly 4 is accepted.
  // "320x240 4x3" gives 4, "320x240" stops at 2 and "320x240 4x3x" gives 5. The mask is written
  // only after this test, and its seed is left alone, so the keys mask and seed may come in either
  // order.
  if (std::sscanf(text.c_str(), "%dx%d %dx%d%c", &w, &h, &c, &r, &tail) != 4) return false;
  mask->width = w;
  mask->height = h;
  mask->columns = c;
  mask->rows = r;
  return true;
}

bool ParseComputed(const std::string& text, PictureRecipe* recipe) {
  char kind[32] = {0};
  int variant = 0;
  unsigned long long seed = 0;
  char tail = 0;
  // The width 31 leaves room for the terminating zero in kind. As in ParseMask, a converted tail
  // character makes the count too high and the text is refused.
  if (std::sscanf(text.c_str(), "%31s %d %llu%c", kind, &variant, &seed, &tail) != 3) return false;
  if (!ParsePictureKind(kind, &recipe->kind) || variant < 0) return false;
  recipe->variant = variant;
  recipe->seed = seed;
  return true;
}

}  // namespace

std::string MaskDefinition::FileName() const {
  return std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(columns) + "x" +
         std::to_string(rows) + ".msk";
}

std::string PackDefinition::PathOf(const std::string& file) const { return folder.empty() ? file : folder + "/" + file; }

bool ParsePackDefinition(std::string_view source, PackDefinition* out, std::string* error) {
  std::vector<SourceSection> sections;
  if (!ParseSections(source, &sections, error)) return false;
  const SourceSection* head = FindSection(sections, "pack");
  if (head == nullptr) {
    *error = "no [pack] section";
    return false;
  }
  // Filled here and moved to *out only at the very end, so a refused definition leaves the
  // caller's object as it was.
  PackDefinition pack;
  std::vector<std::pair<std::string, std::string>> kv;
  if (!KeyValues(*head, &kv, error)) return false;
  std::string archive;
  for (const auto& [key, value] : kv) {
    if (key == "id") pack.id = value;
    else if (key == "name") pack.name = value;
    else if (key == "archive") archive = value;
    else if (key == "folder") pack.folder = value;
    else {
      *error = "[pack]: unknown key " + key;
      return false;
    }
  }
  if (!CellText(pack.id) || !CellText(pack.name)) {
    *error = "[pack]: id and name must be given and fit an index cell";
    return false;
  }
  if (archive == "builtin") {
    // The size test comes first: it keeps archive.size() - 4 from wrapping on short names and
    // refuses a bare ".pak". FilePart then refuses separators, as in ../Fruit.pak.
    pack.builtin = true;
  } else if (archive.size() > 4 && archive.compare(archive.size() - 4, 4, ".pak") == 0 && FilePart(archive)) {
    pack.pak_file = archive;
  } else {
    *error = "[pack]: archive is \"builtin\" or a file name ending in .pak";
    return false;
  }
  if (!pack.folder.empty() && !FilePart(pack.folder)) {
    *error = "[pack]: bad folder " + pack.folder;
    return false;
  }

  std::set<std::string> numbers, texts;
  std::map<std::string, uint64_t> mask_seeds;  // one file per mask size and grid
  for (const SourceSection& section : sections) {
    if (section.key == "pack") continue;
    PictureDefinition picture;
    picture.number = section.key;
    const std::string where = "[" + section.key + "]: ";
    if (!FilePart(picture.number) || !numbers.insert(picture.number).second) {
      *error = where + "a picture's number must be a plain file name, given once";
      return false;
    }
    // KeyValues appends to the list, so the pairs of the section before must go first.
    kv.clear();
    if (!KeyValues(section, &kv, error)) return false;
    bool have_mask = false, have_seed = false, have_computed = false;
    for (const auto& [key, value] : kv) {
      if (key == "name") {
        picture.name = value;
      } else if (key == "mask") {
        have_mask = ParseMask(value, &picture.mask);
        if (!have_mask) {
          *error = where + "mask is WxH CxR, not " + value;
          return false;
        }
      } else if (key == "seed") {
        have_seed = ParseU64(value, &picture.mask.seed);
        if (!have_seed) {
          *error = where + "bad seed " + value;
          return false;
        }
      } else if (key == "photo") {
        picture.photo = value;
      } else if (key == "focus") {
        char tail = 0;
        if (std::sscanf(value.c_str(), "%lf %lf%c", &picture.focus_x, &picture.focus_y, &tail) != 2 ||
            picture.focus_x < 0 || picture.focus_x > 1 || picture.focus_y < 0 || picture.focus_y > 1) {
          *error = where + "focus is two shares between 0 and 1, not " + value;
          return false;
        }
      } else if (key == "computed") {
        have_computed = ParseComputed(value, &picture.computed);
        if (!have_computed) {
          *error = where + "computed is <kind> <variant> <seed>, not " + value;
          return false;
        }
      } else if (key == "text") {
        picture.text_key = value;
      } else {
        *error = where + "unknown key " + key;
        return false;
      }
    }
    if (!have_mask || !have_seed || !have_computed) {
      *error = where + "mask, seed and computed must be given";
      return false;
    }
    if (!CellText(picture.name)) {
      *error = where + "the name must be given and fit an index cell";
      return false;
    }
    if (!CellText(picture.text_key) || picture.text_key.find_first_of("[]") != std::string::npos ||
        !texts.insert(picture.text_key).second) {
      *error = where + "the text key must be given, once per pack, without brackets";
      return false;
    }
    if (picture.text_key == pack.name) {
      // The overview would replace the picture's text where the pack's name was meant.
      *error = where + "the text key must differ from the pack's name";
      return false;
    }
    pieces::CutOptions options;
    options.width = picture.mask.width;
    options.height = picture.mask.height;
    options.columns = picture.mask.columns;
    options.rows = picture.mask.rows;
    options.seed = picture.mask.seed;
    const std::string why = pieces::CheckCutOptions(options);
    if (!why.empty()) {
      *error = where + why;
      return false;
    }
    // emplace keeps the entry already there, so a repeated size and grid is compared with the
    // first seed. Two pictures of 320x240 4x3 may share 320x240_4x3.msk if both say seed 7; with 7
    // and 8 one file would have to hold two cuts.
    const auto [it, fresh] = mask_seeds.emplace(picture.mask.FileName(), picture.mask.seed);
    if (!fresh && it->second != picture.mask.seed) {
      *error = where + "two pictures share " + it->first + " with different seeds";
      return false;
    }
    pack.pictures.push_back(std::move(picture));
  }
  if (pack.pictures.empty()) {
    *error = "a pack needs at least one picture";
    return false;
  }
  *out = std::move(pack);
  return true;
}

}  // namespace qel::packs
