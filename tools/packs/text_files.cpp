/*
 * Turns UTF-8 sources made of [key] sections into finished text, and text into UTF-16LE bytes and
 * back. ParseSections cuts a source into SourceSection values; FindSection picks one out, and
 * FirstLine and JoinProse turn its lines into a title and unwrapped prose. FillPlaceholders and
 * the UTF-16 functions work on any text. No state is kept between calls, and ParseSections and
 * FillPlaceholders report a failure as false with a message in *error.
 */
#include "packs/text_files.h"

#include <set>

#include "base/utf.h"

namespace qel::packs {

namespace {

// CR counts as a blank here, so a source with CR LF line ends gives the same lines as one with LF
// alone.
std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r')) --n;
  return std::string(s.substr(0, n));
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return std::string(s.substr(i));
}

bool IsBlank(std::string_view s) { return TrimLeft(TrimRight(s)).empty(); }

}  // namespace

bool ParseSections(std::string_view source, std::vector<SourceSection>* out, std::string* error) {
  out->clear();
  std::set<std::string> keys;
  int line_number = 0;
  size_t pos = 0;
  // With <= the text behind the last LF is read too. A source that ends in LF therefore gives its
  // last section one more, empty line: "[a]\nx\n" yields "x" and "".
  while (pos <= source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    const std::string line = TrimRight(source.substr(pos, end - pos));
    pos = end + 1;
    ++line_number;
    // The number was raised before this test, so comment lines count and messages name the true
    // line.
    if (!line.empty() && line[0] == '#') continue;
    if (!line.empty() && line[0] == '[') {
      // The first "]" must be the last character, so "[a]b]" is refused; blanks behind it were
      // trimmed already.
      const size_t close = line.find(']');
      if (close == std::string::npos || close + 1 != line.size()) {
        *error = "line " + std::to_string(line_number) + ": a header is [key] alone on its line";
        return false;
      }
      std::string key = line.substr(1, close - 1);
      if (key.empty() || key.find('[') != std::string::npos) {
        *error = "line " + std::to_string(line_number) + ": bad key \"" + key + "\"";
        return false;
      }
      if (!keys.insert(key).second) {
        *error = "line " + std::to_string(line_number) + ": [" + key + "] given twice";
        return false;
      }
      // The set holds its own copy of the key, so this one can be moved away.
      out->push_back(SourceSection{std::move(key), {}, line_number});
      continue;
    }
    if (out->empty()) {
      if (IsBlank(line)) continue;
      *error = "line " + std::to_string(line_number) + ": text before the first [key]";
      return false;
    }
    out->back().lines.push_back(line);
  }
  return true;
}

std::string JoinProse(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  enum { kNone, kParagraph, kItem } last = kNone;
  for (const std::string& raw : lines) {
    if (IsBlank(raw)) {
      // Adds an empty entry only behind a filled one: leading blank lines vanish and a run of them
      // becomes one.
      if (!result.empty() && !result.back().empty()) result.emplace_back();
      last = kNone;
      continue;
    }
    const bool indented = raw[0] == ' ' || raw[0] == '\t';
    // Blank lines were passed over above, so text has at least one character and back() is
    // defined.
    std::string text = TrimLeft(raw);
    // A back slash at the end keeps the line break.
    const bool hard_break = text.back() == '\\';
    if (hard_break) text = TrimRight(text.substr(0, text.size() - 1));
    if (text.rfind("- ", 0) == 0) {
      result.push_back("\xE2\x80\xA2 " + TrimLeft(text.substr(2)));  // U+2022 bullet
      last = kItem;
    } else if ((last == kParagraph && !indented) || (last == kItem && indented)) {
      // Only an unindented line after a paragraph or an indented one after an item gets here; an
      // unindented line after an item starts a paragraph.
      result.back() += ' ';
      result.back() += text;
    } else {
      result.push_back(text);
      last = kParagraph;
    }
    // With no open paragraph or item, the next line starts an entry of its own.
    if (hard_break) last = kNone;
  }
  while (!result.empty() && result.back().empty()) result.pop_back();
  std::string joined;
  for (size_t i = 0; i < result.size(); ++i) {
    if (i) joined += '\n';
    joined += result[i];
  }
  return joined;
}

// rest_prose may be null. A section of blank lines only gives an empty title and empty prose.
std::string FirstLine(const SourceSection& section, std::string* rest_prose) {
  size_t i = 0;
  while (i < section.lines.size() && IsBlank(section.lines[i])) ++i;
  std::string first = i < section.lines.size() ? TrimLeft(section.lines[i]) : std::string();
  if (rest_prose) {
    std::vector<std::string> rest;
    if (i < section.lines.size()) rest.assign(section.lines.begin() + static_cast<long>(i) + 1, section.lines.end());
    *rest_prose = JoinProse(rest);
  }
  return first;
}

// The pointer leads into the caller's vector and holds only until that is changed or destroyed.
const SourceSection* FindSection(const std::vector<SourceSection>& sections, std::string_view key) {
  for (const SourceSection& s : sections) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

std::vector<uint8_t> EncodeUtf16File(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 + text.size() * 2 + 64);
  auto put = [&bytes](char16_t u) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  };
  put(0xFEFF);
  for (size_t i = 0; i < text.size(); ++i) {
    // In "a\nb\r\n" the first LF gets a CR in front; the second has one already.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) put(u'\r');
    put(text[i]);
  }
  return bytes;
}

std::vector<uint8_t> EncodeUtf16File(std::string_view utf8) { return EncodeUtf16File(Utf8ToUtf16(utf8)); }

std::u16string DecodeUtf16File(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  // Five bytes give one unit, from bytes 2 and 3; byte 4 has no partner.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

bool FillPlaceholders(std::string* text, const std::vector<std::pair<std::string, std::string>>& values,
                      std::string* error) {
  std::string out;
  size_t pos = 0;
  // Scanning goes on behind the closing brace in the source text, so braces inside an inserted
  // value are not expanded. *text is replaced only at the end and stays as it was on failure.
  while (pos < text->size()) {
    const size_t open = text->find('{', pos);
    if (open == std::string::npos) {
      out.append(*text, pos, std::string::npos);
      break;
    }
    out.append(*text, pos, open - pos);
    const size_t close = text->find('}', open);
    if (close == std::string::npos) {
      *error = "a \"{\" without \"}\"";
      return false;
    }
    const std::string name = text->substr(open + 1, close - open - 1);
    bool found = false;
    // The first pair with the name wins if it is given twice.
    for (const auto& [key, value] : values) {
      if (key == name) {
        out += value;
        found = true;
        break;
      }
    }
    if (!found) {
      *error = "no value for {" + name + "}";
      return false;
    }
    pos = close + 1;
  }
  *text = std::move(out);
  return true;
}

}  // namespace qel::packs
