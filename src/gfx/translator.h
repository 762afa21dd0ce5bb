// The translator: one process-wide table, filled once at start-up from the
// language file "QelPuzzle.txt", that maps each English text of the game to
// the text of the player's language. A text is looked up by its exact English
// wording; a text without a translation is shown in English.
//
// The language file is UTF-16 little-endian starting with the mark U+FEFF, or
// else UTF-8. Each line is key|value; lines end with any run of CR and LF;
// "^" stands for the character 7, a back slash before n or r for LF or CR,
// before any other character for that character (so \| \^ \\ are literal).
// Anything after a second bar is ignored; a line without a bar or with an
// empty key or value adds nothing; the later of two equal keys wins. The value
// of the key "en" is the language code of the whole file.
//
// Character 7 separates an optional prefix from the text proper: a literal
// prefix^text is its own key and, untranslated, shows only the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class Stream;

// h = 5h + 37u over the UTF-16 units, modulo 2^32.
uint32_t HashText(const char16_t* text);

// An open-addressed table of NUL-terminated texts it does not own: linear
// probing, Fibonacci hashing, at most half full, slots in groups of 32 with one
// occupancy word per group.
class TextHashMap {
 public:
  using HashFunction = uint32_t (*)(const char16_t*);
  using EqualFunction = bool (*)(const char16_t*, const char16_t*);

  static constexpr uint32_t kMaxBits = 24;

  TextHashMap(HashFunction hash, EqualFunction equal, uint32_t initial_bits);

  // Stores the pair, or gives an equal key the new value. False when the table
  // cannot grow to hold it (then nothing is stored).
  bool Insert(const char16_t* key, const char16_t* value);
  bool Find(const char16_t* key, const char16_t** value) const;
  // A table of 2^bits slots holding every pair again. False, with the table
  // kept, above kMaxBits or when the slots cannot be allocated.
  bool Resize(uint32_t bits);
  // Drops every pair and the slots.
  void Clear();

  uint32_t bits() const { return bits_; }
  uint32_t count() const { return count_; }

 private:
  struct Slot {
    const char16_t* key;
    const char16_t* value;
  };
  struct Group {
    uint32_t used;  // bit i set: slot i is taken
    Slot slots[32];
  };

  uint64_t SlotCount() const { return bits_ ? uint64_t{1} << bits_ : 0; }
  bool Used(uint64_t i) const { return (groups_[i >> 5].used >> (i & 31)) & 1; }
  Slot& At(uint64_t i) const { return groups_[i >> 5].slots[i & 31]; }
  uint64_t Home(const char16_t* key) const;

  HashFunction hash_;
  EqualFunction equal_;
  uint32_t initial_bits_;
  uint32_t bits_ = 0;
  uint32_t count_ = 0;
  std::unique_ptr<Group[]> groups_;
};

class Translator {
 public:
  // Texts cut to these many units.
  static constexpr size_t kStringCapacity = 2048;  // LoadString
  static constexpr size_t kTextCapacity = 1023;    // TranslateText

  // The one translator of the program, made at the first call.
  static Translator& Instance();

  // ---- The entry points; all act on Instance(). ----

  // Replaces the table by the content of the file at that device path. False
  // when it does not open or cannot be read: every text is then English.
  static bool LoadLanguageFile(const std::u16string& path);
  // The same over a stream (false for null) and over the bytes of a file.
  static bool LoadLanguageStream(Stream* stream);
  static bool LoadLanguageBytes(const uint8_t* bytes, size_t size);

  // The game's text of that id (empty for an id without one), translated when
  // the table holds a non-empty translation of exactly that text.
  static std::u16string LoadString(uint32_t string_id);
  // Lookup of a literal text, cut to kTextCapacity units.
  static std::u16string TranslateText(const char16_t* text);
  // Empty or null text: the empty text; a key with a non-empty translation:
  // the translation; otherwise the part behind the first character 7, or the
  // text itself. The answer lives as long as the text or the table.
  static const char16_t* Lookup(const char16_t* text);
  // Lookup copied into the buffer with at most capacity - 1 units and a NUL;
  // answers the units copied, 0 for no buffer or a capacity below 1.
  static size_t TranslateToBuffer(const char16_t* text, char16_t* buffer, size_t capacity);
  // The game's text of that id, or its translation, into the buffer (at most
  // capacity - 1 units and a NUL); answers its length, 0 for an id without text.
  static size_t TranslateResource(uint32_t string_id, char16_t* buffer, size_t capacity);

  // ---- The table itself. ----

  Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  bool Load(const uint8_t* bytes, size_t size);
  // Empties the table: every text is English.
  void Clear();
  // The translation of exactly that text, or null (none, or an empty one).
  const char16_t* Find(const char16_t* text) const;
  size_t entry_count() const { return table_.count(); }
  uint32_t table_bits() const { return table_.bits(); }

 private:
  void Parse(char16_t* text, size_t length);

  std::unique_ptr<char16_t[]>
      text_;  // the whole file, unescaped in place; the table points into it
  TextHashMap table_;
};

// The language file's text as UTF-16: the units after a little-endian mark
// U+FEFF, else the bytes read as UTF-8 (a UTF-8 mark stays as U+FEFF).
std::u16string DecodeLanguageText(const uint8_t* bytes, size_t size);

}  // namespace qel
