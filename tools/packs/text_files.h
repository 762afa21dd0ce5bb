// The text files of the packs, the help and the languages, and the small
// source format they are written in.
//
// Sources (assets/texts, assets/packs) are UTF-8 with sections:
//   # a comment line (only at the start of a line)
//   [key]
//   lines of the section ...
// Prose inside a section is written wrapped: a line continues the previous
// one unless it is empty, starts a list item ("- "), or follows an empty line
// or a list item, or the line before it ends with a back slash (which is
// dropped); a line that starts with a blank continues a list item.
// Empty lines stay (one at a time), list items become lines of their own
// that begin with a bullet. The game wraps the texts itself.
//
// Files written for the game are UTF-16 little-endian with a byte-order mark
// and CR LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel::packs {

struct SourceSection {
  std::string key;
  std::vector<std::string> lines;  // as written, comments and line ends removed
  int line = 0;                    // of the header, for messages
};

// Splits a source into its sections. False, with a message naming the line,
// for text before the first header, an empty key, a key holding "[" or "]",
// or a key given twice.
bool ParseSections(std::string_view source, std::vector<SourceSection>* out, std::string* error);

// The prose of some lines, joined as described above; lines separated by LF,
// no empty line at either end.
std::string JoinProse(const std::vector<std::string>& lines);

// The first non-empty line of a section (a title), and the prose after it.
std::string FirstLine(const SourceSection& section, std::string* rest_prose);

// A section by key, or null.
const SourceSection* FindSection(const std::vector<SourceSection>& sections, std::string_view key);

// The text as a UTF-16LE file with its mark; every LF becomes CR LF (a CR
// already in front of it stays one CR).
std::vector<uint8_t> EncodeUtf16File(std::u16string_view text);
std::vector<uint8_t> EncodeUtf16File(std::string_view utf8);

// The units of a UTF-16LE file behind its first unit (whatever it holds);
// an odd last byte is dropped.
std::u16string DecodeUtf16File(const std::vector<uint8_t>& bytes);

// Replaces every "{name}" by its value; false with the name when a
// placeholder has no value or a brace is left open.
bool FillPlaceholders(std::string* text, const std::vector<std::pair<std::string, std::string>>& values,
                      std::string* error);

}  // namespace qel::packs
