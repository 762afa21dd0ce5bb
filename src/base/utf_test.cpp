/*
 * Checks the UTF-8 decoder against a table of good and malformed sequences, the encoder by round
 * trip and by exact bytes, and the ASCII helpers at the edges of their range.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

struct Utf8Case {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class Utf8ToUtf16Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, Converts) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// The replacement counts follow from where a sequence breaks. ED A0 80 gives three, because A0 is
// not allowed after ED and then A0 and 80 each stand alone; E2 82 is a good beginning cut short
// and gives one. Literals such as "a\x80" "b" are split because the b would otherwise be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16Test,
    ::testing::Values(
        Utf8Case{"Ascii", "Qel Puzzle", u"Qel Puzzle"},
        Utf8Case{"TwoByte", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        Utf8Case{"ThreeByte", "\xE2\x82\xAC", u"\u20AC"},
        Utf8Case{"SurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        Utf8Case{"LoneContinuation", "a\x80" "b", u"a\uFFFDb"},
        Utf8Case{"BadLead", "\xFF", u"\uFFFD"},
        Utf8Case{"OverlongTwoByte", "\xC0\xAF", u"\uFFFD\uFFFD"},
        Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"AboveMax", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"TruncatedAtEnd", "ab\xE2\x82", u"ab\uFFFD"},
        Utf8Case{"TruncatedBeforeAscii", "\xE2\x82z", u"\uFFFDz"},
        Utf8Case{"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

TEST(Utf16ToUtf8Test, RoundTripsEveryPlane) {
  // Covers encoded lengths of one, two, three and four bytes, the last also with the highest code
  // point.
  const std::u16string text = u"A\u00E9\u4E2D\U0001F600\U0010FFFF";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf16ToUtf8Test, UnpairedSurrogatesBecomeReplacement) {
  // The unit after a lone high surrogate must survive: only D83D is replaced, and x is converted
  // as usual.
  const std::u16string lone_high = {0xD83D, u'x'};
  const std::u16string lone_low = {0xDE00};
  const std::u16string high_at_end = {u'a', 0xD83D};
  EXPECT_EQ(Utf16ToUtf8(lone_high), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(lone_low), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(high_at_end), "a\xEF\xBF\xBD");
}

TEST(AsciiCaseTest, FoldsOnlyAscii) {
  EXPECT_TRUE(EqualsAsciiNoCase(u"Game_240x320.DAT", u"game_240X320.dat"));
  // These two differ by 32, just as ASCII capitals and small letters do, so folding beyond A to Z
  // would make them equal.
  EXPECT_FALSE(EqualsAsciiNoCase(u"\u00C4", u"\u00E4"));  // not ASCII: exact
  EXPECT_FALSE(EqualsAsciiNoCase(u"ab", u"abc"));
  // '[' comes directly after 'Z'.
  EXPECT_EQ(AsciiLower(u'['), u'[');
  EXPECT_EQ(WidenLatin1("mm_btn1\xE9"), u"mm_btn1\u00E9");
}

}  // namespace
}  // namespace qel
