/*
 * Checks the path from a help file's bytes to pixels, stage by stage: decoding into UTF-16 units,
 * cutting the units into topics, choosing the file by language, and rendering, scrolling and
 * drawing a topic. Cutting is driven by a table, while the file tests run the whole loader on
 * in-memory files or, for the size limit, on a real folder. The language is process-wide state, so
 * the tests that set it share a fixture that clears it afterwards. The drawing tests place
 * hand-made bitmaps in a topic where exact rows matter, and call the real layout only to test
 * rendering itself.
 */
#include "screens/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/translator.h"
#include "base/utf.h"
#include "testing/temp_dir.h"
#include "storage/dir_file_system.h"
#include "screens/dialog_test_support.h"
#include "ui/ui_test_support.h"

namespace qel {
namespace {

using testing::MemoryFileSystem;
using testing::Utf16File;

struct Topic {
  std::u16string id;
  std::u16string title;
  std::u16string text;
};

// When `ok` is false, `topics` still lists what must be in the list: the parser appends as it goes
// and leaves the topics before a bad header there.
struct ParseCase {
  const char* name;
  std::u16string units;  // the byte-order mark first
  bool ok;
  std::vector<Topic> topics;
};

// A title is ended by a carriage return, not a line feed, which decides several cases. In
// "[a]\nT\nX" there is none, so the title is empty and the text is "T\nX". In
// "[a]\r\nHello\r\n[b]" the one after "Hello" lies beyond the trimmed end of the section, so
// "Hello" is text too. The About case has four "%d"s in its text for three version parts: the
// fourth stays, as does the one in the title, which is not filled in.
std::vector<ParseCase> ParseCases() {
  return {
      {"two sections with CR LF",
       u"\xFEFF[A]\r\nStart\r\nDrag pieces.\r\n\r\n[B]\r\nEnd\r\nBye\r\n",
       true,
       {{u"A", u"Start", u"Drag pieces."}, {u"B", u"End", u"Bye\r\n"}}},
      {"last section without a line end", u"\xFEFF[x]\r\nT\r\nBody", true, {{u"x", u"T", u"Body"}}},
      {"one line before the next header is text", u"\xFEFF[a]\r\nHello\r\n[b]\r\nT\r\nX", true,
       {{u"a", u"", u"Hello"}, {u"b", u"T", u"X"}}},
      {"a bracket inside a text starts a section", u"\xFEFF[a]\r\nT\r\nsee [b]\r\nmore", true,
       {{u"a", u"T", u"see "}, {u"b", u"", u"more"}}},
      {"an empty section", u"\xFEFF[a]\r\n[b]\r\nT\r\nX", true,
       {{u"a", u"", u""}, {u"b", u"T", u"X"}}},
      {"an empty id", u"\xFEFF[]\r\nT\r\nX", true, {{u"", u"T", u"X"}}},
      {"line feeds only", u"\xFEFF[a]\nT\nX", true, {{u"a", u"", u"T\nX"}}},
      {"the mark's value does not matter", u"?[a]\r\nT\r\nX", true, {{u"a", u"T", u"X"}}},
      {"last section without a carriage return", u"\xFEFF[a]\r\nonly", true,
       {{u"a", u"", u"only"}}},
      {"About gets the version", u"\xFEFF[40]\r\nAbout %d\r\n%d.%d build %d (%d)", true,
       {{u"40", u"About %d", u"1.0 build 417 (%d)"}}},
      {"About with fewer placeholders", u"\xFEFF[40]\r\nT\r\nVersion %d", true,
       {{u"40", u"T", u"Version 1"}}},
      {"no header after the mark", u"\xFEFFtext [a]\r\n", false, {}},
      {"empty", u"", false, {}},
      {"only the mark", u"\xFEFF", false, {}},
      {"a header without its bracket", u"\xFEFF[a\r\nT", false, {}},
      {"a header ending the file", u"\xFEFF[a]\r\nT\r\nX\r\n[b]", false, {{u"a", u"T", u"X"}}},
      {"the next header before the line feed", u"\xFEFF[a]\r\nT\r\nX[b] [c]\r\n", false,
       {{u"a", u"T", u"X"}}},
  };
}

TEST(HelpTextTest, CutsTheFileIntoTopics) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.name);
    HelpTopicList topics;
    EXPECT_EQ(ParseHelpText(c.units, 10, 6, topics), c.ok);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same `i`.
    ASSERT_EQ(topics.size(), c.topics.size());
    for (size_t i = 0; i < topics.size(); ++i) {
      EXPECT_EQ(Utf16ToUtf8(topics[i]->id), Utf16ToUtf8(c.topics[i].id));
      EXPECT_EQ(Utf16ToUtf8(topics[i]->title), Utf16ToUtf8(c.topics[i].title));
      EXPECT_EQ(Utf16ToUtf8(topics[i]->text), Utf16ToUtf8(c.topics[i].text));
      EXPECT_EQ(topics[i]->topMargin, 10);
      EXPECT_EQ(topics[i]->bottomMargin, 6);
      // A new topic starts at minus its top margin, so the margin is in view at first.
      EXPECT_EQ(topics[i]->scroll, -10);
    }
  }
}

// Five bytes give two whole units and the lone 'a' as a third. In `nul` the search starts at unit
// 1 and finds the zero at unit 2, so two units stay and the "]" is lost.
TEST(HelpTextTest, UnitsEndAtTheDataAndAtANul) {
  const uint8_t odd[] = {0xFF, 0xFE, '[', 0, 'a'};
  EXPECT_EQ(HelpTextUnits(odd, sizeof odd), std::u16string(u"\xFEFF[a"));
  const uint8_t one[] = {0xFF};
  EXPECT_EQ(HelpTextUnits(one, 1), u"");
  const uint8_t nul[] = {0xFF, 0xFE, '[', 0, 0, 0, ']', 0};
  EXPECT_EQ(HelpTextUnits(nul, sizeof nul), std::u16string(u"\xFEFF["));
  // The mark is skipped whatever it holds, a 0 included.
  const uint8_t zero_mark[] = {0, 0, '[', 0, 'a', 0, ']', 0};
  // The length is given because the literal begins with a NUL; without it the expected string
  // would be empty.
  EXPECT_EQ(HelpTextUnits(zero_mark, sizeof zero_mark), std::u16string(u"\0[a]", 4));
}

class HelpFileTest : public ::testing::Test {
 protected:
  // The translator is a singleton, so a language left loaded would change the file name in later
  // tests.
  void TearDown() override { Translator::Instance().Clear(); }
  static void UseLanguage(const char* code) {
    const std::string file = std::string("en|") + code + "\n";
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_TRUE(Translator::LoadLanguageBytes(reinterpret_cast<const uint8_t*>(file.data()),
                                              file.size()));
  }
  RefPtr<MemoryFileSystem> files = MakeRef<MemoryFileSystem>();
};

TEST_F(HelpFileTest, ReadsTheLanguagesFileElseEnglish) {
  files->Add(u"help_en.txt", Utf16File(u"[e]\r\nEnglish\r\nText"));
  files->Add(u"help_de.txt", Utf16File(u"[d]\r\nDeutsch\r\nText"));
  UseLanguage("de");
  EXPECT_EQ(HelpFileName(), u"help_de.txt");
  HelpTopicList topics;
  ASSERT_TRUE(LoadHelpText(files.get(), 0, 0, topics));
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0]->id, u"d");

  UseLanguage("fr");
  // Loading appends, so without this the German topic would still be first and the count 2.
  topics.clear();
  ASSERT_TRUE(LoadHelpText(files.get(), 0, 0, topics));
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0]->id, u"e");
}

TEST_F(HelpFileTest, AZeroInPlaceOfTheMarkIsReadLikeAnyMark) {
  std::vector<uint8_t> bytes = Utf16File(u"[z]\r\nTitle\r\nText");
  // Overwrites the two bytes of the mark. Were the NUL search to start at unit 0, the text would
  // come out empty and loading would fail.
  bytes[0] = 0;
  bytes[1] = 0;
  files->Add(u"help_en.txt", bytes);
  HelpTopicList topics;
  ASSERT_TRUE(LoadHelpText(files.get(), 0, 0, topics));
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0]->id, u"z");
  EXPECT_EQ(topics[0]->title, u"Title");
  EXPECT_EQ(topics[0]->text, u"Text");
}

TEST_F(HelpFileTest, NoFileAndAMalformedOneFail) {
  HelpTopicList topics;
  EXPECT_FALSE(LoadHelpText(files.get(), 0, 0, topics));
  EXPECT_FALSE(LoadHelpText(nullptr, 0, 0, topics));
  // Unit 1 is "n", not "[", so the parser gives up before it appends anything.
  files->Add(u"help_en.txt", Utf16File(u"no header"));
  EXPECT_FALSE(LoadHelpText(files.get(), 0, 0, topics));
  EXPECT_TRUE(topics.empty());
}

// ---- Rendering and drawing ----

TEST(HelpFileSizeTest, AFileLargerThanAnyHelpTextIsNotRead) {
  testing::TempDir dir;
  // A well-formed help file by itself, so only the size can make the load fail.
  const std::vector<uint8_t> head = Utf16File(u"[e]\r\nEnglish\r\nText");
  auto folder = CreateFolderFileSystem(Utf8ToUtf16(dir.path().string()));
  // The first size is just past the limit; the second, 5 GiB, does not fit in 32 bits and would
  // shrink to 1 GiB if cut to them.
  for (uint64_t size : {uint64_t{kMaxTextFileBytes} + 2, uint64_t{5} << 30}) {
    dir.WriteSparse("help_en.txt", std::string(head.begin(), head.end()), size);
    HelpTopicList topics;
    EXPECT_FALSE(LoadHelpText(folder.get(), 0, 0, topics)) << size;
    EXPECT_TRUE(topics.empty()) << size;
  }
}

class HelpTopicDrawTest : public testing::DialogFixture {};

TEST_F(HelpTopicDrawTest, LayoutRendersOnceAndReleaseDropsTheImages) {
  HelpTopic topic(10, 6);
  topic.title = u"Title";
  topic.text = u"one two three four five six seven eight nine ten";
  topic.Layout(&controller, 60);
  ASSERT_NE(topic.textMask, nullptr);
  ASSERT_NE(topic.titleImage, nullptr);
  ASSERT_NE(topic.titleMask, nullptr);
  EXPECT_EQ(topic.textMask->Format(), PixelFormat::k8Bit);
  EXPECT_LE(topic.textMask->Width(), 60);
  // Taller than one line, which shows that the text was wrapped.
  EXPECT_GT(topic.textMask->Height(), host.text_renderer().MetricsFor(0).line_height);
  EXPECT_EQ(topic.ContentHeight(), topic.textMask->Height() + 16);
  EXPECT_EQ(topic.MaxScroll(20), topic.ContentHeight() - 20);
  EXPECT_EQ(topic.MaxScroll(100000), 0);

  const Bitmap* rendered = topic.textMask.get();
  // Layout renders only what is missing and does not compare widths: a new width takes effect only
  // after ReleaseImages.
  topic.Layout(&controller, 60);
  EXPECT_EQ(topic.textMask.get(), rendered);  // kept, not rendered again

  topic.ReleaseImages();
  EXPECT_EQ(topic.textMask, nullptr);
  EXPECT_EQ(topic.titleImage, nullptr);
  // Without a mask the text counts as 0 rows, leaving the margins, 10 + 6.
  EXPECT_EQ(topic.ContentHeight(), 16);
  topic.Layout(&controller, 60);
  EXPECT_NE(topic.textMask, nullptr);
}

TEST_F(HelpTopicDrawTest, TextIsPushedDownWhileTheScrollIsNegative) {
  HelpTopic topic(10, 6);
  topic.textMask = MakeRef<Bitmap>(Size{50, 100}, PixelFormat::k8Bit);
  for (int32_t y = 0; y < 100; ++y) {
    // Full level, so the painted pixels have exactly the text colour looked for below.
    for (int32_t x = 0; x < 50; ++x) topic.textMask->Row(y)[x] = 255;
  }
  const Rect area{10, 20, 60, 60};  // 40 rows
  const uint16_t text = ColorRefTo565(HelpTopic::kTextColour);
  // Rows are the surface's. At -10 the mask's rows 0 to 29 land 10 lower, on 30 to 59. At 80 the
  // window would end at 120, is cut to the content's 116, and the mask supplies only rows 80 to
  // 99, on 20 to 39. At 200 top and bottom both become 116, an empty range, so both stay -1.
  struct Case {
    int32_t scroll;
    int32_t firstLit;  // the first area row painted
    int32_t lastLit;   // the last one
  };
  // The content is 116 rows high; the mask ends at row 100.
  for (const Case c : {Case{-10, 30, 59}, Case{0, 20, 59}, Case{80, 20, 39}, Case{200, -1, -1}}) {
    SCOPED_TRACE(c.scroll);
    topic.scroll = c.scroll;
    // A new surface for each case, so rows painted at the previous scroll position are not
    // counted.
    testing::RecordingSurface surface(Size{80, 80});
    topic.DrawText(surface, Point{0, 0}, area);
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t y = 0; y < 80; ++y) {
      if (surface.At(30, y) == text) {
        if (first < 0) first = y;
        last = y;
      }
    }
    EXPECT_EQ(first, c.firstLit);
    EXPECT_EQ(last, c.lastLit);
    EXPECT_EQ(surface.At(5, 40), 0);  // left of the area nothing
  }
}

TEST_F(HelpTopicDrawTest, TitleIsCentredAndNothingIsDrawnWithoutImages) {
  HelpTopic topic(0, 0);
  testing::RecordingSurface surface(Size{100, 100});
  topic.DrawTitle(surface, Rect{0, 0, 100, 40});
  topic.DrawText(surface, Point{0, 0}, Rect{0, 0, 100, 100});
  EXPECT_TRUE(surface.calls.empty());
  // Both images are needed, as DrawTitle returns if either is none. The odd sizes leave odd gaps
  // of 69 and 11, so the rounding shows.
  topic.titleImage = MakeRef<Bitmap>(Size{21, 9}, PixelFormat::kRgb565);
  topic.titleMask = MakeRef<Bitmap>(Size{21, 9}, PixelFormat::k8Bit);
  topic.DrawTitle(surface, Rect{10, 20, 100, 40});
  ASSERT_EQ(surface.calls.size(), 1u);
  EXPECT_EQ(surface.calls[0].op, "BlitMasked");
  // 10 + (90 - 21) / 2 rounded down, 20 + (20 - 9) / 2.
  EXPECT_EQ(surface.calls[0].at, (Point{44, 25}));
}

}  // namespace
}  // namespace qel
