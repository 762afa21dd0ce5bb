/*
 * Checks section parsing, prose joining, UTF-16 encoding and placeholder filling on short literal
 * inputs with exact expected results. Refusals are checked by a part of the message as well, so
 * that a source must fail for the intended reason.
 */
#include "packs/text_files.h"

#include <gtest/gtest.h>

namespace qel::packs {
namespace {

TEST(SourceSections, SplitsByHeaderAndDropsComments) {
  std::vector<SourceSection> s;
  std::string error;
  ASSERT_TRUE(ParseSections("# note\n\n[a]\none\r\n# inside\ntwo\n[b c]\n", &s, &error)) << error;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].key, "a");
  EXPECT_EQ(s[0].lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(s[1].key, "b c");
  EXPECT_EQ(s[1].line, 7);
}

// "[a[b]" closes at its last character, so it passes the header shape and fails only on the "["
// within its key.
TEST(SourceSections, RefusesWhatTheGameCouldNotRead) {
  const struct {
    const char* source;
    const char* why;
  } cases[] = {
      {"text\n[a]\n", "text before the first"},
      {"[a]\nx\n[a]\ny\n", "twice"},
      {"[]\n", "bad key"},
      {"[a[b]\n", "bad key"},
      {"[a] trailing\n", "alone on its line"},
  };
  for (const auto& c : cases) {
    std::vector<SourceSection> s;
    std::string error;
    EXPECT_FALSE(ParseSections(c.source, &s, &error)) << c.source;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.source << ": " << error;
  }
}

// The third case covers both ends of an item: "  wrapped" is indented and joins "first", while
// "after" is not and starts a new line.
TEST(Prose, JoinsWrappedLinesAndKeepsParagraphsItemsAndBreaks) {
  const struct {
    std::vector<std::string> lines;
    std::string joined;
  } cases[] = {
      {{"one", "two", "", "", "three"}, "one two\n\nthree"},
      {{"", "lead", ""}, "lead"},
      {{"intro", "- first", "  wrapped", "- second", "after"}, "intro\n\xE2\x80\xA2 first wrapped\n\xE2\x80\xA2 second\nafter"},
      {{"Qel Puzzle\\", "Version"}, "Qel Puzzle\nVersion"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinProse(c.lines), c.joined);
}

TEST(Utf16Files, CarryTheMarkAndCrLf) {
  // The two UTF-8 bytes C3 A9 become the single unit 00E9, written low byte first as E9 00.
  const std::vector<uint8_t> bytes = EncodeUtf16File(std::string_view("a\nb\r\n\xC3\xA9"));
  const std::vector<uint8_t> expected = {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0, '\r', 0, '\n', 0, 0xE9, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodeUtf16File(bytes), u"a\r\nb\r\n\u00e9");
}

TEST(Placeholders, AreFilledOrNamed) {
  std::string text = "Photo: {authors}, {licence}.";
  std::string error;
  ASSERT_TRUE(FillPlaceholders(&text, {{"authors", "A and B"}, {"licence", "public domain"}}, &error));
  EXPECT_EQ(text, "Photo: A and B, public domain.");
  std::string missing = "{who}";
  EXPECT_FALSE(FillPlaceholders(&missing, {}, &error));
  // The message must hold the name, so that the missing value can be found.
  EXPECT_NE(error.find("who"), std::string::npos);
  std::string open = "{who";
  // Here "who" has a value, so only the open brace can be the cause.
  EXPECT_FALSE(FillPlaceholders(&open, {{"who", "x"}}, &error));
}

}  // namespace
}  // namespace qel::packs
