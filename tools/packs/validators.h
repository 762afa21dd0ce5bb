// The checks every generated text file passes before it is shipped. The
// readers here follow the game's own rules for each file (the pack index
// and overview texts, the help topics) on the game's own table reader, so
// that a file the game would misread cannot be built; the language files
// are loaded through the game's Translator itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::packs {

struct IndexPicture {
  std::u16string name, picture, mask, thumbnail, text;
  uint32_t first_colour = 0;   // COLORREF: red in the low byte
  uint32_t second_colour = 0;
  int32_t width = 0, height = 0;
};

struct IndexContents {
  std::u16string name, image, title, id;
  std::vector<IndexPicture> pictures;
};

// "index.txt" read as the game reads it: behind the first unit, rows of the
// table grammar, "*name*" and "*level*" rows. True when it holds a picture.
bool ReadPackIndex(const std::vector<uint8_t>& bytes, std::u16string_view default_name, IndexContents* out);

// An overview file applied as the game applies it. True when it was read to
// its last section. Keys that matched nothing are appended to `unmatched`.
bool ApplyOverview(const std::vector<uint8_t>& bytes, IndexContents* pack, std::vector<std::u16string>* unmatched);

struct HelpTopicText {
  std::u16string id, title, text;
};

// A help file read as the help screen reads it, topic "40" filled in with
// the version (1, 0, 417). False for a malformed file; the topics before the
// fault are kept.
bool ReadHelpFile(const std::vector<uint8_t>& bytes, std::vector<HelpTopicText>* topics);

// The format conversions of a text as the game's checked formatter sees
// them ("%d", "%02d", "%s"; "%%" is none), in order. A '%' that starts no
// conversion the formatter knows is listed as "%?", so it never matches.
std::vector<std::u16string> FormatConversions(std::u16string_view text);

// ---- The generator's checks; each false with a reason. ----

// Every picture of the pack has a section in the overview (its text is no
// longer its key afterwards), the file reads to its end, and no section is
// left unused.
bool CheckOverview(const IndexContents& index, const std::vector<uint8_t>& overview, std::string* error);

// The help file reads whole; its topic ids are `ids` in that order (the
// first opens from Help, "20" is shown after the first finished picture,
// "40" is About and last); every topic has a title and a text; About shows
// "Version 1.0.417" and no "%d" is left in it.
bool CheckHelpFile(const std::vector<uint8_t>& bytes, const std::vector<std::u16string>& ids, std::string* error);

// The language file loads through the game's Translator, maps "en" to
// `code`, translates every text of the game with exactly the English
// text's conversions, and holds no key the game does not have.
bool CheckLanguageFile(const std::vector<uint8_t>& bytes, std::u16string_view code, std::string* error);

}  // namespace qel::packs
