/*
 * Feeds language files to the translator and checks what comes back through lookup, length limits
 * and number formatting. The usual path is the same: bytes go into the static load functions,
 * which refill the one process-wide table, and then a text or string id is asked for. That table
 * outlives a test, so tests that read it load their own content first, even if it is empty.
 * TextHashMap and FormatChecked are also tried alone, without the shared table.
 */
#include "gfx/translator.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"
#include "gfx/english_strings.h"
#include "gfx/text_format.h"
#include "storage/stream.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

// The size goes along with the bytes, so zero bytes inside survive and the encoding test can pass
// UTF-16 files through here too.
bool LoadUtf8(const std::string& text) {
  return Translator::LoadLanguageBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Shifting puts the low byte first whatever machine runs the test: U+00FC becomes FC 00. Without
// the mark the loader has to take the same bytes as UTF-8.
std::string Utf16File(std::u16string_view text, bool mark = true) {
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::u16string Shown(const char16_t* text) { return Translator::Lookup(text); }

TEST(LanguageFile, ParsesLinesAndEscapes) {
  struct Case {
    const char* file;
    const char16_t* text;
    const char16_t* shown;
  };
  // A doubled back slash in these literals is one in the file: the third row is the line x\|y|z,
  // whose first bar belongs to the key, giving key x|y and value z. In the row for a| the line
  // adds nothing, so the English comes back.
  const Case cases[] = {
      {"New Game|Neues Spiel", u"New Game", u"Neues Spiel"},
      {"Preview\\nPress any key to continue|Vorschau\\nTaste",
       u"Preview\nPress any key to continue", u"Vorschau\nTaste"},
      {"x\\|y|z", u"x|y", u"z"},
      {"x|y|z", u"x", u"y"},
      {"a|\n", u"a", u"a"},
      {"|b\n", u"", u""},
      {"a|1\na|2\n", u"a", u"2"},
      {"no bar here\r\n\r\nb|B", u"b", u"B"},
      {"a|1\r\rb|2\n\n\nc|3", u"c", u"3"},
      {"a\\rb|c\\\\d\\^e", u"a\rb", u"c\\d^e"},
      {"pre^Open|Auf", u"pre\x07Open", u"Auf"},
      {"k|v\\", u"k", u"v\\"},  // a back slash that ends the file stands for itself
      {"k\\", u"k", u"k"},
      {"k|\\q\\|x|ignored", u"k", u"q|x"},
      {"en|de", u"en", u"de"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadUtf8(c.file)) << c.file;
    EXPECT_EQ(Shown(c.text), std::u16string(c.shown)) << c.file;
  }
}

TEST(LanguageFile, EmptyKeysAndValuesAddNothing) {
  // Empty value, empty key, both empty, no bar. The count is checked because a lookup shows the
  // English both for a missing entry and for an empty value.
  ASSERT_TRUE(LoadUtf8("a|\n|b\n|\nplain line\n"));
  EXPECT_EQ(Translator::Instance().entry_count(), 0u);
  ASSERT_TRUE(LoadUtf8(""));
  EXPECT_EQ(Translator::Instance().entry_count(), 0u);
}

TEST(LanguageFile, ChoosesTheEncodingByTheMark) {
  struct Case {
    std::string file;
    const char16_t* text;
    const char16_t* shown;
  };
  const Case cases[] = {
      {Utf16File(u"Back|Zur\u00FCck\r\nExit|Beenden"), u"Back", u"Zur\u00FCck"},
      {Utf16File(u"Back|Zur\u00FCck\r\nExit|Beenden"), u"Exit", u"Beenden"},
      {"Back|Zur\xC3\xBC"
       "ck\nExit|Beenden",
       u"Back", u"Zur\u00FCck"},
      // A UTF-8 mark is kept: the first key starts with U+FEFF and misses.
      {"\xEF\xBB\xBF"
       "Back|Zur\xC3\xBC"
       "ck\nExit|Beenden",
       u"Back", u"Back"},
      {"\xEF\xBB\xBF"
       "Back|Zur\xC3\xBC"
       "ck\nExit|Beenden",
       u"Exit", u"Beenden"},
      // UTF-16 without the mark is not UTF-16.
      {Utf16File(u"Exit|Beenden", false), u"Exit", u"Exit"},
      // An odd last byte of a UTF-16 file is dropped.
      {Utf16File(u"Exit|Beenden") + "\x41", u"Exit", u"Beenden"},
      {Utf16File(u"Exit|\xD83D\xDE00"), u"Exit", u"\xD83D\xDE00"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadUtf8(c.file));
    EXPECT_EQ(Shown(c.text), std::u16string(c.shown)) << Utf16ToUtf8(c.text);
  }
}

TEST(Translator, LoadStringTranslatesTheBuiltInTexts) {
  ASSERT_TRUE(LoadUtf8("New Game|Neues Spiel\nOptions|\n"));
  EXPECT_EQ(Translator::LoadString(107), u"Neues Spiel");
  EXPECT_EQ(Translator::LoadString(108), u"Options");  // empty translation
  EXPECT_EQ(Translator::LoadString(101), u"en");       // no line for "en"
  EXPECT_EQ(Translator::LoadString(100), u"");         // an id without text
  EXPECT_EQ(Translator::LoadString(kLastStringId + 1), u"");  // past the table
  // The English text of id 101 is itself "en", the key under which a file names its language, so
  // LoadString(101) answers the code of the loaded file.
  ASSERT_TRUE(LoadUtf8("en|fr\n"));
  EXPECT_EQ(Translator::LoadString(101), u"fr");
}

TEST(Translator, EveryIdOfTheTableHasItsText) {
  const uint32_t without[] = {100, 119, 125, 131, 144, 152, 153};
  for (uint32_t id = kFirstStringId; id <= kLastStringId; ++id) {
    const bool none = std::find(std::begin(without), std::end(without), id) != std::end(without);
    EXPECT_EQ(EnglishText(id) == nullptr, none) << id;
  }
  EXPECT_EQ(std::u16string(EnglishText(142)), u"Load new packs\nfrom Internet");
  EXPECT_EQ(std::u16string(EnglishText(157)), u"The repository can not be loaded");
  EXPECT_EQ(std::u16string(EnglishText(158)), u"The game can not be saved");
  EXPECT_EQ(EnglishText(99), nullptr);
}

TEST(Translator, PrefixMarkAndLimits) {
  ASSERT_TRUE(LoadUtf8(""));
  EXPECT_EQ(Translator::TranslateText(u"menu\x07Open"), u"Open");
  // Only the part up to the first mark is cut; the second mark stays in the answer. The literals
  // are split because b and c are hex digits and would be read as part of the escape.
  EXPECT_EQ(Translator::TranslateText(u"a\x07"
                                      "b\x07"
                                      "c"),
            u"b\x07"
            "c");
  EXPECT_EQ(Shown(nullptr), u"");
  EXPECT_EQ(Shown(u""), u"");
  ASSERT_TRUE(
      LoadUtf8("menu^Open|\xC3\x96"
               "ffnen"));
  EXPECT_EQ(Translator::TranslateText(u"menu\x07Open"), u"\u00D6ffnen");

  const std::u16string long_text(3000, u'x');
  EXPECT_EQ(Translator::TranslateText(long_text.c_str()).size(), Translator::kTextCapacity);
  // The two limits count differently: TranslateText returns up to 1023 units, while LoadString's
  // 2048 include the closing NUL, so 2047 of the 3000 units come back.
  ASSERT_TRUE(LoadUtf8("Exit|" + std::string(3000, 'y')));
  EXPECT_EQ(Translator::LoadString(109).size(), Translator::kStringCapacity - 1);

  // Filled with question marks so that a write shows: capacity 0 has no room even for the NUL and
  // must leave the buffer alone. Capacity 3 holds two units and the NUL.
  char16_t buffer[4] = {u'?', u'?', u'?', u'?'};
  EXPECT_EQ(Translator::TranslateToBuffer(u"Help", buffer, 0), 0u);
  EXPECT_EQ(buffer[0], u'?');
  EXPECT_EQ(Translator::TranslateToBuffer(u"Help", nullptr, 4), 0u);
  EXPECT_EQ(Translator::TranslateToBuffer(u"Help", buffer, 3), 2u);
  EXPECT_EQ(std::u16string(buffer), u"He");
  EXPECT_EQ(Translator::TranslateResource(100, buffer, 4), 0u);
}

TEST(Translator, TableGrowsWhenMoreThanHalfFull) {
  std::string file;
  for (int i = 0; i < 600; ++i)
    file += "key" + std::to_string(i) + "|value" + std::to_string(i) + "\n";
  // The cut before key512 leaves key0 to key511, 512 entries. In 2^10 = 1024 slots that is exactly
  // half, which is still allowed; the 513th entry doubles the table to 2^11.
  ASSERT_TRUE(LoadUtf8(file.substr(0, file.find("key512|"))));
  EXPECT_EQ(Translator::Instance().entry_count(), 512u);
  EXPECT_EQ(Translator::Instance().table_bits(), 10u);
  ASSERT_TRUE(LoadUtf8(file.substr(0, file.find("key513|"))));
  EXPECT_EQ(Translator::Instance().table_bits(), 11u);
  ASSERT_TRUE(LoadUtf8(file));
  EXPECT_EQ(Translator::Instance().entry_count(), 600u);
  for (int i = 0; i < 600; ++i) {
    const std::u16string key = WidenLatin1("key" + std::to_string(i));
    ASSERT_EQ(Shown(key.c_str()), WidenLatin1("value" + std::to_string(i)));
  }
  EXPECT_EQ(Shown(u"key600"), u"key600");
}

TEST(TextHashMap, HashProbeAndLimits) {
  EXPECT_EQ(HashText(u""), 0u);
  // The order of the units matters: h is 37 * 97 = 3589 after a, then 5 * 3589 + 37 * 98 = 21571
  // after b.
  EXPECT_EQ(HashText(u"ab"), 5u * 37u * 'a' + 37u * 'b');
  // Every key hashes alike: the probe chain alone keeps them apart.
  TextHashMap map([](const char16_t*) { return 7u; },
                  [](const char16_t* a, const char16_t* b) { return std::u16string_view(a) == b; },
                  2);
  const char16_t* value = nullptr;
  EXPECT_FALSE(map.Find(u"a", &value));
  EXPECT_TRUE(map.Insert(u"a", u"1"));
  EXPECT_TRUE(map.Insert(u"b", u"2"));
  EXPECT_EQ(map.bits(), 2u);
  EXPECT_TRUE(map.Insert(u"c", u"3"));  // a third of four slots: grows
  EXPECT_EQ(map.bits(), 3u);
  // An equal key only gets the new value, so the count stays 3.
  EXPECT_TRUE(map.Insert(u"b", u"22"));
  EXPECT_EQ(map.count(), 3u);
  ASSERT_TRUE(map.Find(u"b", &value));
  EXPECT_EQ(std::u16string(value), u"22");
  // With one hash for all keys, a miss walks past the taken slots until a free one ends it; a
  // table at most half full has such a slot.
  EXPECT_FALSE(map.Find(u"d", &value));
  EXPECT_FALSE(map.Resize(TextHashMap::kMaxBits + 1));
  EXPECT_EQ(map.bits(), 3u);
  EXPECT_TRUE(map.Resize(3));
  ASSERT_TRUE(map.Find(u"c", &value));
  EXPECT_EQ(std::u16string(value), u"3");
}

TEST(Translator, LanguageFileFromDisk) {
  testing::TempDir dir;
  const auto path = dir.Write("QelPuzzle.txt", Utf16File(u"en|de\r\nYes|Ja\r\n"));
  EXPECT_TRUE(Translator::LoadLanguageFile(Utf8ToUtf16(path.string())));
  EXPECT_EQ(Translator::LoadString(155), u"Ja");
  EXPECT_EQ(Translator::LoadString(101), u"de");
  // A missing file empties the table: English again.
  EXPECT_FALSE(Translator::LoadLanguageFile(Utf8ToUtf16((dir.path() / "none.txt").string())));
  EXPECT_EQ(Translator::LoadString(155), u"Yes");
  EXPECT_EQ(Translator::LoadString(101), u"en");
  const auto empty = dir.Write("empty.txt", "");
  // An empty file opens and reads, so the load succeeds with an empty table; false means that the
  // file did not open or could not be read, or that the stream was null.
  EXPECT_TRUE(Translator::LoadLanguageFile(Utf8ToUtf16(empty.string())));
  EXPECT_FALSE(Translator::LoadLanguageStream(nullptr));
}

TEST(Translator, ALanguageFileLargerThanAnyTextIsNotRead) {
  testing::TempDir dir;
  const std::string head = Utf16File(u"en|de\r\nYes|Ja\r\n");
  // Just past the bound, and one whose size does not fit 32 bits.
  for (uint64_t size : {uint64_t{kMaxTextFileBytes} + 2, uint64_t{5} << 30}) {
    // 5 << 30 is 5 GiB; cut to 32 bits it would read as 1 GiB.
    const auto path = dir.WriteSparse("QelPuzzle.txt", head, size);
    EXPECT_FALSE(Translator::LoadLanguageFile(Utf8ToUtf16(path.string()))) << size;
    EXPECT_EQ(Translator::LoadString(155), u"Yes") << size;
  }
}

TEST(TextFormat, FillsOnlyTheEnglishConversions) {
  struct Case {
    const char16_t* format;
    const char16_t* english;
    std::u16string expected;
  };
  // The arguments are 1, 2 and 33. A translation whose conversions do not fit the English ones is
  // dropped whole and the English format filled instead: %s for %d, one conversion fewer, an added
  // %n, a missing zero flag, a lone % at the end. %% counts as plain text, and %002d passes for
  // %02d.
  const Case cases[] = {
      {u"Zeit: %d:%02d:%02d", u"Time: %d:%02d:%02d", u"Zeit: 1:02:33"},
      {u"Zeit: %s:%02d:%02d", u"Time: %d:%02d:%02d", u"Time: 1:02:33"},
      {u"Zeit: %d:%02d", u"Time: %d:%02d:%02d", u"Time: 1:02:33"},
      {u"Zeit: %d:%02d:%02d %n", u"Time: %d:%02d:%02d", u"Time: 1:02:33"},
      {u"Zeit: %d:%2d:%02d", u"Time: %d:%02d:%02d", u"Time: 1:02:33"},
      {u"Zeit: %d:%02d:%02d%", u"Time: %d:%02d:%02d", u"Time: 1:02:33"},
      {u"100%% %d:%02d:%02d", u"Time: %d:%02d:%02d", u"100% 1:02:33"},
      {u"%d:%002d:%02d", u"Time: %d:%02d:%02d", u"1:02:33"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatChecked(c.format, c.english, {1, 2, 33}), c.expected) << Utf16ToUtf8(c.format);
  }
  EXPECT_EQ(FormatChecked(u"Paket: %s", u"Pack: %s", {u"Natur"}), u"Paket: Natur");
  EXPECT_EQ(FormatChecked(u"Paket: %d", u"Pack: %s", {u"Natur"}), u"Pack: Natur");
  // English that does not fit the arguments is shown as it stands.
  EXPECT_EQ(FormatChecked(u"Paket: %s", u"Pack: %s", {5}), u"Pack: %s");
  EXPECT_EQ(FormatChecked(u"%d", u"%d", {}), u"%d");
  // Widths count the sign: -5 in %03d gives -05, and -12 in %4d gets one blank in front.
  // 4000000000 is above INT32_MAX, so %u has to keep it unsigned.
  EXPECT_EQ(
      FormatChecked(u"%03d|%-4d|%4d|%u", u"%03d|%-4d|%4d|%u", {-5, 7, -12, uint32_t{4000000000u}}),
      u"-05|7   | -12|4000000000");
  // The magnitude 2147483648 does not fit int32_t, so the sign cannot be taken off by negating in
  // 32 bits.
  EXPECT_EQ(FormatChecked(u"%d", u"%d", {int32_t{INT32_MIN}}), u"-2147483648");
}

TEST(TextFormat, StringsComeThroughTheLanguageFile) {
  ASSERT_TRUE(
      LoadUtf8("Total time: %d:%02d:%02d|Gesamtzeit: %d:%02d:%02d\n"
               "Pieces: %d|Teile: %s\n"));
  EXPECT_EQ(FormatString(148, {10, 5, 9}), u"Gesamtzeit: 10:05:09");
  // The translation asks for %s where the English has %d, so the English is filled although the
  // table holds a line for it.
  EXPECT_EQ(FormatString(151, {48}), u"Pieces: 48");
  EXPECT_EQ(FormatString(145, {u"main"}), u"Pack: main");
  EXPECT_EQ(FormatString(100, {}), u"");
}

}  // namespace
}  // namespace qel
