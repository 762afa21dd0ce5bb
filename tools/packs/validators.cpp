/*
 * Reads generated pack, help and language files back and reports the first fault found as false
 * with a message. ReadPackIndex fills an IndexContents whose picture texts are still keys;
 * ApplyOverview replaces these keys, the name and the title by section texts, and CheckOverview
 * compares the result with the index. CheckHelpFile works on the topics from ReadHelpFile, and
 * CheckLanguageFile compares translations by means of FormatConversions. Index and overview are
 * decoded with unit 0 kept, so their reading starts at unit 1.
 */
#include "packs/validators.h"

#include <set>

#include "base/utf.h"
#include "gfx/english_strings.h"
#include "gfx/text_format.h"
#include "gfx/translator.h"
#include "screens/help_text.h"
#include "storage/table_text_reader.h"

namespace qel::packs {

namespace {

// The units of the file behind nothing: the whole file, unit 0 included,
// with a NUL behind it (the readers step over unit 0 themselves).
std::u16string Units(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2 + 1);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

// The search ends at the first NUL as well as at the end, so brackets and line ends behind a NUL
// are not seen.
size_t Find(const std::u16string& text, char16_t unit, size_t from) {
  for (size_t i = from; i < text.size() && text[i] != 0; ++i) {
    if (text[i] == unit) return i;
  }
  return std::u16string::npos;
}

// The same limit as in Find, used to close the last section of an overview.
size_t End(const std::u16string& text) {
  const size_t nul = text.find(char16_t(0));
  return nul == std::u16string::npos ? text.size() : nul;
}

// "FF8000" is read as 0xFF8000 and returned as 0x0080FF: red goes to the low byte, green stays,
// blue goes to the high one.
uint32_t ColourCell(const std::u16string& cell) {
  const uint32_t rgb = ParseHexWide(cell.data(), cell.data() + cell.size());
  // RRGGBB read as hex; bytes 0 and 2 exchanged give the COLORREF.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

std::string Narrow(std::u16string_view s) { return Utf16ToUtf8(s); }

// A format filled as the game fills it: a mark for "%s", numbers otherwise.
// The game's texts have one conversion or three.
std::u16string Filled(std::u16string_view format, std::u16string_view english,
                      const std::vector<std::u16string>& conversions) {
  // One "%s" gets a text argument, any other single conversion a number. The last line supplies
  // three numbers, so the caller must pass only lists of one or three conversions.
  if (conversions.size() == 1 && conversions[0] == u"%s") return FormatChecked(format, english, {u"\x1F"});
  if (conversions.size() == 1) return FormatChecked(format, english, {int32_t{9}});
  return FormatChecked(format, english, {int32_t{1}, int32_t{2}, int32_t{3}});
}

}  // namespace

// Pictures are appended, so the caller should pass an empty IndexContents. The default name holds
// until a "*name*" row replaces it; without such a row the id stays as it was.
bool ReadPackIndex(const std::vector<uint8_t>& bytes, std::u16string_view default_name, IndexContents* out) {
  const std::u16string text = Units(bytes);
  TableTextReader<char16_t> reader;
  reader.text = text.c_str();
  reader.position = 1;
  reader.length = static_cast<uint32_t>(text.size());
  out->name = std::u16string(default_name);
  uint32_t first_colour = 0, second_colour = 0;
  std::u16string cell;
  // With unit 0 alone there is no row to read.
  if (text.size() > 1) {
    do {
      reader.ReadField(0, cell);
      if (cell == u"*name*") {
        reader.ReadField(1, out->name);
        reader.ReadField(2, out->image);
        reader.ReadField(3, out->title);
        // An empty last cell counts as no id, and the pack name is taken instead.
        if (!reader.ReadField(4, out->id)) out->id = out->name;
      } else if (cell == u"*level*") {
        IndexPicture p;
        // Name, picture and mask must all be there for the row to be kept; the other cells may be
        // missing.
        const bool named = reader.ReadField(1, p.name);
        const bool pictured = reader.ReadField(2, p.picture);
        const bool masked = reader.ReadField(3, p.mask);
        reader.ReadField(4, p.thumbnail);
        reader.ReadField(5, p.text);
        std::u16string size, colour;
        reader.ReadField(6, size);
        // The first call moves the cursor past its number and the second goes on from there:
        // "480x360" gives 480 and 360, "480" gives 480 and 0.
        const char16_t* cursor = size.data();
        if (!size.empty()) {
          p.width = static_cast<int32_t>(ParseDecimalWide(cursor, size.data() + size.size()));
          p.height = static_cast<int32_t>(ParseDecimalWide(cursor, size.data() + size.size()));
        }
        // Colours live outside the loop, so a row without them takes those of an earlier row. This
        // includes a row that is itself dropped for a missing name, picture or mask, since the
        // colours are stored before that test.
        if (reader.ReadField(7, colour)) first_colour = ColourCell(colour);
        if (reader.ReadField(8, colour)) second_colour = ColourCell(colour);
        p.first_colour = first_colour;
        p.second_colour = second_colour;
        if (named && pictured && masked) out->pictures.push_back(std::move(p));
      }
    } while (reader.NextRow());
  }
  return !out->pictures.empty();
}

// Sections are applied as they are met, so after a false return the pack keeps the changes made
// before the fault. unmatched may be null.
bool ApplyOverview(const std::vector<uint8_t>& bytes, IndexContents* pack, std::vector<std::u16string>* unmatched) {
  const std::u16string text = Units(bytes);
  const size_t end = End(text);
  // Unit 0 is the mark, so the first "[" must stand at unit 1, with nothing before it.
  if (end < 2 || text[1] != u'[') return false;
  size_t p = 1;
  for (;;) {
    const size_t close = Find(text, u']', p + 1);
    if (close == std::u16string::npos) return false;
    const size_t line_end = Find(text, u'\n', close + 1);
    // Any "[" behind the header starts the next section, even in the middle of a line of text, so
    // a section's text cannot hold one.
    const size_t next = Find(text, u'[', close + 1);
    // A header must end its line before anything else; one without a line
    // end at all is refused (the game's reader has no text for it).
    if (line_end == std::u16string::npos) return false;
    if (next != std::u16string::npos && next < line_end) return false;
    const std::u16string key = text.substr(p + 1, close - p - 1);
    std::u16string* target = nullptr;
    for (IndexPicture& picture : pack->pictures) {
      // The comparison is with the current text. Once replaced, a text no longer answers to its
      // old key, so two pictures with the key "tiger" are served by two [tiger] sections in turn.
      // Pictures come before the name, and the name before the title.
      if (picture.text == key) {
        target = &picture.text;
        break;
      }
    }
    if (target == nullptr && pack->name == key) target = &pack->name;
    if (target == nullptr && pack->title == key) target = &pack->title;
    if (target == nullptr && unmatched) unmatched->push_back(key);
    // The last section is taken up to the end as it stands, its own line end included.
    if (next == std::u16string::npos) {
      if (target) *target = text.substr(line_end + 1, end - line_end - 1);
      return true;
    }
    if (target) {
      // Line ends before the next header are cut off. If nothing is left, the target keeps its
      // key, which CheckOverview then reports as a picture without a section.
      size_t last = next;
      while (last > line_end + 1 && (text[last - 1] == u'\r' || text[last - 1] == u'\n')) --last;
      if (last > line_end + 1) *target = text.substr(line_end + 1, last - line_end - 1);
    }
    p = next;
  }
}

bool ReadHelpFile(const std::vector<uint8_t>& bytes, std::vector<HelpTopicText>* topics) {
  // The help screen's own reader, so that what is checked is what is shown.
  HelpTopicList read;
  const bool whole =
      ParseHelpText(HelpTextUnits(bytes.data(), bytes.size()), 0, 0, read);
  // Topics are copied even when the file is malformed, so CheckHelpFile can say how many were read
  // before the fault. They are appended; the list is not cleared first.
  for (const RefPtr<HelpTopic>& topic : read) {
    topics->push_back(HelpTopicText{topic->id, topic->title, topic->text});
  }
  return whole;
}

std::vector<std::u16string> FormatConversions(std::u16string_view f) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    if (i + 1 < f.size() && f[i + 1] == u'%') {
      ++i;
      continue;
    }
    // In "%02d" the 0 is taken as a flag and the 2 as one digit, and the piece from "%" to "d" is
    // listed. "%123d" has three digits and becomes "%?".
    const size_t start = i++;
    while (i < f.size() && (f[i] == u'0' || f[i] == u'-')) ++i;
    int digits = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
      ++i;
      ++digits;
    }
    if (i < f.size() && digits <= 2 && (f[i] == u'd' || f[i] == u'u' || f[i] == u's')) {
      out.emplace_back(f.substr(start, i - start + 1));
    } else {
      out.emplace_back(u"%?");
      if (i >= f.size()) break;
    }
  }
  return out;
}

bool CheckOverview(const IndexContents& index, const std::vector<uint8_t>& overview, std::string* error) {
  // Works on a copy, so index still holds the keys for the comparison and the messages below.
  IndexContents applied = index;
  std::vector<std::u16string> unmatched;
  if (!ApplyOverview(overview, &applied, &unmatched)) {
    *error = "the overview does not read to its end";
    return false;
  }
  if (!unmatched.empty()) {
    *error = "section [" + Narrow(unmatched.front()) + "] matches nothing in the pack";
    return false;
  }
  for (size_t i = 0; i < index.pictures.size(); ++i) {
    // An unchanged text means no section replaced it. A section whose text equals its key fails
    // here too.
    if (applied.pictures[i].text == index.pictures[i].text) {
      *error = "no section for the picture text " + Narrow(index.pictures[i].text);
      return false;
    }
    if (applied.pictures[i].text.find(u'[') != std::u16string::npos) {
      *error = "a \"[\" in the text of " + Narrow(index.pictures[i].text);
      return false;
    }
  }
  return true;
}

bool CheckHelpFile(const std::vector<uint8_t>& bytes, const std::vector<std::u16string>& ids, std::string* error) {
  std::vector<HelpTopicText> topics;
  if (!ReadHelpFile(bytes, &topics)) {
    *error = "the help file is malformed after " + std::to_string(topics.size()) + " topics";
    return false;
  }
  // Equal counts are needed before the loop, which uses one index for both lists.
  if (topics.size() != ids.size()) {
    *error = "the help file has " + std::to_string(topics.size()) + " topics, not " + std::to_string(ids.size());
    return false;
  }
  for (size_t i = 0; i < topics.size(); ++i) {
    const HelpTopicText& t = topics[i];
    if (t.id != ids[i]) {
      *error = "topic " + std::to_string(i) + " is [" + Narrow(t.id) + "], not [" + Narrow(ids[i]) + "]";
      return false;
    }
    if (t.title.empty() || t.text.empty()) {
      *error = "topic [" + Narrow(t.id) + "] lacks a title or a text";
      return false;
    }
    if (t.title.find(u'\n') != std::u16string::npos) {
      *error = "the title of [" + Narrow(t.id) + "] is more than a line";
      return false;
    }
  }
  // The loop has matched every topic to its id, so this makes topics.back() the About topic and
  // also refuses an empty list.
  if (ids.empty() || ids.back() != u"40") {
    *error = "About (\"40\") must be the last topic";
    return false;
  }
  const HelpTopicText& about = topics.back();
  if (about.text.find(u"Version 1.0.417") == std::u16string::npos &&
      about.text.find(u"1.0.417") == std::u16string::npos) {
    *error = "About does not show the version";
    return false;
  }
  // Reading the file fills three "%d" of topic "40"; one that is still there is a fourth.
  if (about.text.find(u"%d") != std::u16string::npos) {
    *error = "About holds a \"%d\" beyond the three of the version";
    return false;
  }
  return true;
}

bool CheckLanguageFile(const std::vector<uint8_t>& bytes, std::u16string_view code, std::string* error) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    *error = "a UTF-8 byte-order mark would become part of the first key";
    return false;
  }
  Translator translator;
  if (!translator.Load(bytes.data(), bytes.size())) {
    *error = "the translator does not load it";
    return false;
  }
  const char16_t* value = translator.Find(u"en");
  if (value == nullptr || std::u16string_view(value) != code) {
    *error = "it does not map \"en\" to \"" + Narrow(code) + "\"";
    return false;
  }
  size_t expected = 1;  // the code itself
  for (uint32_t id = kFirstStringId; id <= kLastStringId; ++id) {
    const char16_t* english = EnglishText(id);
    if (english == nullptr || id == 101) continue;
    // For English only the entry for "en" is expected, so "en|en" is a complete file.
    if (code == u"en") continue;  // English needs nothing but its code
    ++expected;
    const char16_t* translated = translator.Find(english);
    if (translated == nullptr) {
      *error = "no translation of \"" + Narrow(english) + "\"";
      return false;
    }
    // Order counts as well as kind, because the arguments are passed by position.
    if (FormatConversions(translated) != FormatConversions(english)) {
      *error = "\"" + Narrow(translated) + "\" does not keep the conversions of \"" + Narrow(english) + "\"";
      return false;
    }
    // The game's own formatter must take the translation, not fall back to
    // the English text.
    const std::vector<std::u16string> conversions = FormatConversions(english);
    // A refused translation comes out as the filled English text, so equal results show the
    // refusal. A translation that is the same as the English text is left out, as its result is
    // equal anyway.
    if (std::u16string_view(translated) != english && (conversions.size() == 1 || conversions.size() == 3) &&
        Filled(translated, english, conversions) == Filled(english, english, conversions)) {
      *error = "the formatter refuses \"" + Narrow(translated) + "\"";
      return false;
    }
  }
  // Every expected key was found above, so a different count points to keys beyond them.
  if (translator.entry_count() != expected) {
    *error = "it holds " + std::to_string(translator.entry_count()) + " keys, the game knows " +
             std::to_string(expected) + " (a key that is not one of the game's texts?)";
    return false;
  }
  return true;
}

}  // namespace qel::packs
