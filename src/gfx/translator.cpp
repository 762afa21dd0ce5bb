/*
 * Swaps the program's English texts for translations read from a language file of "key|value"
 * lines. A load empties the table, decodes the bytes to UTF-16, copies them into one block and
 * parses that block in place; the hash table then holds only pointers into it. Lookups use the
 * English text itself as the key and fall back to English when nothing matches, so a failed load
 * still leaves every text displayable. The static functions all work on the one shared instance,
 * and each load replaces the previous language completely.
 */
#include "gfx/translator.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "base/ref_object.h"
#include "base/utf.h"
#include "gfx/english_strings.h"
#include "storage/file_stream.h"
#include "storage/stream.h"

namespace qel {
namespace {

constexpr char16_t kBar = u'|';
// Unit that '^' in the language file becomes. In a key, what stands before it only tells equal
// English texts apart; Lookup drops it when there is no translation.
constexpr char16_t kPrefixMark = 7;
constexpr uint32_t kTranslatorBits = 10;  // 1024 slots to start with

// Stops at the first difference or at the end of a, so neither text is read past its NUL: "ab"
// against "abc" ends by comparing NUL with 'c' and gives false.
bool SameText(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

size_t TextLength(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// Capacity counts the NUL and must be at least 1, or capacity - 1 would wrap around. With capacity
// 4, "Hello" is stored as "Hel" and 3 is returned.
size_t CopyCut(const char16_t* text, char16_t* buffer, size_t capacity) {
  const size_t n = std::min(TextLength(text), capacity - 1);
  std::copy(text, text + n, buffer);
  buffer[n] = 0;
  return n;
}

}  // namespace

// Wraps modulo 2^32. "ab" gives 37 * 97 = 3589, then 5 * 3589 + 37 * 98 = 21571. Texts that
// SameText calls equal must hash equally, so the two have to change together.
uint32_t HashText(const char16_t* text) {
  uint32_t h = 0;
  for (; *text; ++text) h = 5 * h + 37u * *text;
  return h;
}

// ---- TextHashMap -------------------------------------------------------------

TextHashMap::TextHashMap(HashFunction hash, EqualFunction equal, uint32_t initial_bits)
    : hash_(hash), equal_(equal), initial_bits_(initial_bits) {}

// Needs bits_ of at least 1, since a shift by 32 is undefined; callers therefore make sure that
// groups_ exists first. With 10 bits, hash 1 lands in slot 632 and hash 2 in slot 241.
uint64_t TextHashMap::Home(const char16_t* key) const {
  // Fibonacci hashing: the top bits of the product spread neighbouring hashes.
  return static_cast<uint32_t>(hash_(key) * 0x9E3779B9u) >> (32 - bits_);
}

bool TextHashMap::Find(const char16_t* key, const char16_t** value) const {
  if (!groups_) return false;
  const uint64_t mask = SlotCount() - 1;
  for (uint64_t i = Home(key);; i = (i + 1) & mask) {
    if (!Used(i)) return false;  // the table is never full, so this ends
    if (equal_(At(i).key, key)) {
      if (value) *value = At(i).value;
      return true;
    }
  }
}

// A key already present keeps its stored key pointer and takes the new value, so the last of
// several duplicate lines wins. Neither text is copied: both must outlive the table's use of them.
bool TextHashMap::Insert(const char16_t* key, const char16_t* value) {
  if (!groups_ && !Resize(initial_bits_)) return false;
  for (;;) {
    const uint64_t mask = SlotCount() - 1;
    uint64_t i = Home(key);
    for (; Used(i); i = (i + 1) & mask) {
      if (equal_(At(i).key, key)) {
        At(i).value = value;
        return true;
      }
    }
    // At most half the slots are ever filled, which also guarantees the free slot that ends each
    // probe. With 1024 slots the 513th key makes the table double, and the loop then probes again
    // because its home slot has changed.
    if (uint64_t{count_} + 1 <= SlotCount() / 2) {
      At(i) = Slot{key, value};
      // Occupancy is one bit per slot in groups of 32: slot 70 is bit 6 of group 2.
      groups_[i >> 5].used |= 1u << (i & 31);
      ++count_;
      return true;
    }
    if (!Resize(bits_ + 1)) return false;
  }
}

bool TextHashMap::Resize(uint32_t bits) {
  if (bits == bits_ && groups_) return true;
  if (bits > kMaxBits || bits < 1) return false;
  const uint64_t slots = uint64_t{1} << bits;
  const uint64_t group_count = std::max<uint64_t>(slots / 32, 1);
  // Allocated before the old groups are released, so a failure leaves the table and its entries as
  // they were.
  std::unique_ptr<Group[]> fresh(new (std::nothrow) Group[group_count]());
  if (!fresh) return false;
  std::unique_ptr<Group[]> old = std::move(groups_);
  const uint64_t old_slots = SlotCount();
  groups_ = std::move(fresh);
  bits_ = bits;
  count_ = 0;
  for (uint64_t i = 0; i < old_slots; ++i) {
    const Group& g = old[i >> 5];
    if ((g.used >> (i & 31)) & 1) {
      // The new table is larger than the old one's count, so this never grows.
      const Slot& s = g.slots[i & 31];
      const uint64_t mask = slots - 1;
      // Home already works with the new bits_ here, which is why bits_ is set before this loop.
      // Keys are unique in the old table, so no comparison is needed.
      uint64_t j = Home(s.key);
      while (Used(j)) j = (j + 1) & mask;
      At(j) = s;
      groups_[j >> 5].used |= 1u << (j & 31);
      ++count_;
    }
  }
  return true;
}

void TextHashMap::Clear() {
  groups_.reset();
  bits_ = 0;
  count_ = 0;
}

// ---- Reading the language file ---------------------------------------------------

std::u16string DecodeLanguageText(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return {};
  // The bytes FF FE mark little-endian UTF-16; everything else is taken as UTF-8. An odd last byte
  // is dropped: 7 bytes give (7 - 2) / 2 = 2 units.
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    const size_t units = (size - 2) / 2;
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
      text[i] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    }
    return text;
  }
  return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

// ---- Translator --------------------------------------------------------------------

Translator::Translator() : table_(HashText, SameText, kTranslatorBits) {}

Translator& Translator::Instance() {
  static Translator translator;
  return translator;
}

// The table points into text_, so the two are always emptied together. Pointers into the block
// that Find or Lookup gave out earlier end here too.
void Translator::Clear() {
  table_.Clear();
  text_.reset();
}

bool Translator::Load(const uint8_t* bytes, size_t size) {
  Clear();
  const std::u16string text = DecodeLanguageText(bytes, size);
  if (text.empty()) return true;
  // One block for the whole file with a NUL behind it: every key and value is
  // unescaped and terminated in place, and the table points into the block.
  text_.reset(new (std::nothrow) char16_t[text.size() + 1]);
  if (!text_) return false;
  std::copy(text.begin(), text.end(), text_.get());
  text_[text.size()] = 0;
  Parse(text_.get(), text.size());
  return true;
}

void Translator::Parse(char16_t* text, size_t length) {
  const char16_t* read = text;
  const char16_t* const end = text + length;
  char16_t* write = text;
  // No escape is longer unescaped than written, so write never overtakes read.
  auto read_segment = [&] {
    // Leaves read on the unit that stopped it, so the caller can tell a bar from a line end.
    while (read < end && *read != kBar && *read != u'\r' && *read != u'\n') {
      const char16_t c = *read++;
      if (c == u'^') {
        *write++ = kPrefixMark;
      } else if (c == u'\\') {
        // A back slash as the file's last unit has nothing to escape: it stands
        // for itself rather than reaching past the text.
        if (read == end) {
          *write++ = c;
        } else {
          // The escaped unit is taken without being tested, so "\|", "\^" and "\\" give a plain
          // bar, caret and back slash.
          const char16_t e = *read++;
          *write++ = e == u'n' ? u'\n' : e == u'r' ? u'\r' : e;
        }
      } else {
        *write++ = c;
      }
    }
  };
  auto skip_to_next_line = [&] {
    while (read < end && *read != u'\r' && *read != u'\n') ++read;
    while (read < end && (*read == u'\r' || *read == u'\n')) ++read;
  };

  while (read < end) {
    char16_t* key = write;
    read_segment();
    if (read < end && *read == kBar) {
      *write++ = 0;
      ++read;
      char16_t* value = write;
      read_segment();
      // Must come before the NUL is written: without escapes write equals read, and the NUL would
      // overwrite the line break, making the skip swallow the following line as well. It also
      // drops anything after a second bar.
      skip_to_next_line();
      // The block has a NUL unit behind the text, so this stays inside it.
      *write++ = 0;
      // Lines with an empty key or value are left out, so their texts stay English.
      if (*key && *value) table_.Insert(key, value);
    } else {
      skip_to_next_line();
    }
  }
}

const char16_t* Translator::Find(const char16_t* text) const {
  const char16_t* value = nullptr;
  if (!text || !table_.Find(text, &value) || !value || !*value) return nullptr;
  return value;
}

bool Translator::LoadLanguageBytes(const uint8_t* bytes, size_t size) {
  return Instance().Load(bytes, size);
}

bool Translator::LoadLanguageStream(Stream* stream) {
  Translator& self = Instance();
  // Cleared before any check, so each failure below falls back to English rather than to the
  // previous language.
  self.Clear();
  if (!stream) return false;
  const uint32_t size = stream->Size();
  if (size == 0) return true;
  // Damage, not a language: the built-in English texts stay.
  if (size > kMaxTextFileBytes) return false;
  const uint8_t* bytes = stream->Map();
  if (!bytes) return false;
  // Load copies what it needs, so the stream may be closed afterwards.
  return self.Load(bytes, size);
}

bool Translator::LoadLanguageFile(const std::u16string& path) {
  auto stream = MakeRef<FileStream>();
  if (!stream->Open(path, kOpenExisting, kAccessRead)) {
    Instance().Clear();
    return false;
  }
  return LoadLanguageStream(stream.get());
}

// The whole text, prefix included, is the key. Untranslated, a text of "menu", the mark and "Open"
// shows as "Open". The result is not a copy: it points into the language block or the caller's own
// text, and is good only as long as that is.
const char16_t* Translator::Lookup(const char16_t* text) {
  if (!text || !*text) return u"";
  if (const char16_t* translation = Instance().Find(text)) return translation;
  for (const char16_t* p = text; *p; ++p) {
    if (*p == kPrefixMark) return p + 1;
  }
  return text;
}

// Returns a copy, cut to kTextCapacity units, which stays valid when another language is loaded.
std::u16string Translator::TranslateText(const char16_t* text) {
  const char16_t* shown = Lookup(text);
  return std::u16string(shown, std::min(TextLength(shown), kTextCapacity));
}

size_t Translator::TranslateToBuffer(const char16_t* text, char16_t* buffer, size_t capacity) {
  if (!buffer || capacity < 1) return 0;
  return CopyCut(Lookup(text), buffer, capacity);
}

size_t Translator::TranslateResource(uint32_t string_id, char16_t* buffer, size_t capacity) {
  if (!buffer || capacity < 1) return 0;
  // An unknown id thus leaves an empty, terminated text in the buffer.
  buffer[0] = 0;
  const char16_t* english = EnglishText(string_id);
  if (!english) return 0;
  const char16_t* translation = Instance().Find(english);
  return CopyCut(translation ? translation : english, buffer, capacity);
}

// Yields at most kStringCapacity - 1 units, and an empty string for an unknown id.
std::u16string Translator::LoadString(uint32_t string_id) {
  char16_t buffer[kStringCapacity];
  const size_t n = TranslateResource(string_id, buffer, kStringCapacity);
  return std::u16string(buffer, n);
}

}  // namespace qel
