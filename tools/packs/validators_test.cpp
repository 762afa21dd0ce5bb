/*
 * Exercises the readers and checks for pack indexes, overviews, help files and language files on
 * small texts built in memory, so no asset file is needed. Index, overview and help texts are
 * encoded by File, which adds the mark and turns LF into CR LF, or by Raw where the exact line
 * ends matter. Language files start as UTF-8 strings, and one complete German text is damaged in a
 * different way for each failure. Tests of the readers look at the structures they fill, while
 * tests of the checks look at the verdict and at words in the message.
 */
#include "packs/validators.h"

#include <gtest/gtest.h>

#include "packs/text_files.h"

namespace qel::packs {
namespace {

std::vector<uint8_t> File(std::u16string_view text) { return EncodeUtf16File(text); }

// UTF-16 bytes with a mark, the text taken exactly as it stands (no CR added).
std::vector<uint8_t> Raw(std::u16string_view text) {
  // The mark is stored low byte first, like the units after it: u'[' (0x005B) becomes 5B 00.
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t u : text) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

TEST(PackIndex, PackRowWithoutIdTakesTheName) {
  IndexContents pack;
  // The row ends in a tab, so its id field is present but empty; the name "Animals" then serves as
  // the id.
  ASSERT_TRUE(ReadPackIndex(File(u"*name*\tAnimals\tcover.jpg\tWild animals\t\n"
                                 u"*level*\tTiger\tt.jpg\tt.msk\t\ttiger\n"),
                            u"default", &pack));
  EXPECT_EQ(pack.name, u"Animals");
  EXPECT_EQ(pack.image, u"cover.jpg");
  EXPECT_EQ(pack.title, u"Wild animals");
  EXPECT_EQ(pack.id, u"Animals");
}

TEST(PackIndex, PictureRowsAreTakenOnlyWhole) {
  IndexContents pack;
  ASSERT_TRUE(ReadPackIndex(File(u"*level*\tA\ta.jpg\ta.msk\n"
                                 u"*level*\tB\tb.jpg\t\n"          // no mask: passed over
                                 u"*Level*\tC\tc.jpg\tc.msk\n"     // case matters
                                 u"\t\t\t\n"                        // empty row
                                 u"*level*\tD\td.jpg\td.msk\n"),
                            u"main", &pack));
  ASSERT_EQ(pack.pictures.size(), 2u);
  EXPECT_EQ(pack.pictures[0].name, u"A");
  EXPECT_EQ(pack.pictures[1].name, u"D");
  // With no "*name*" row the name falls back to the default passed in, and the id stays empty
  // instead of copying that default.
  EXPECT_EQ(pack.name, u"main");
  EXPECT_TRUE(pack.id.empty());
  IndexContents empty;
  // A pack row alone is not enough: without a picture the read reports false.
  EXPECT_FALSE(ReadPackIndex(File(u"*name*\tX\tc.jpg\tT\tx\n"), u"main", &empty));
}

TEST(PackIndex, ColoursCarryOverAndSizesReadTwoNumbers) {
  IndexContents pack;
  // Colours are written as red, green, blue in hex, so FF8000 comes out as 0x0080FF with red in
  // the low byte. Only the first row gives colours; the later rows inherit them.
  ASSERT_TRUE(ReadPackIndex(File(u"*level*\tA\ta.jpg\ta.msk\t\tt\t480 360\t0000FF\tFF8000\n"
                                 u"*level*\tB\tb.jpg\tb.msk\t\tt\t480x360\n"
                                 u"*level*\tC\tc.jpg\tc.msk\t\tt\t480\n"
                                 u"*level*\tD\td.jpg\td.msk\t\tt\t\n"),
                            u"main", &pack));
  ASSERT_EQ(pack.pictures.size(), 4u);
  EXPECT_EQ(pack.pictures[0].first_colour, 0xFF0000u);  // blue as a COLORREF
  EXPECT_EQ(pack.pictures[0].second_colour, 0x0080FFu);
  EXPECT_EQ(pack.pictures[1].first_colour, 0xFF0000u);
  EXPECT_EQ(pack.pictures[3].second_colour, 0x0080FFu);
  // Sizes do not carry over as colours do: a missing second number gives height 0, and an empty
  // field gives 0 x 0. A blank and an "x" both separate the numbers.
  const std::pair<int, int> sizes[] = {{480, 360}, {480, 360}, {480, 0}, {0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pack.pictures[i].width, sizes[i].first) << i;
    EXPECT_EQ(pack.pictures[i].height, sizes[i].second) << i;
  }
}

IndexContents Animals() {
  IndexContents pack;
  pack.name = u"Animals";
  pack.title = u"Wild animals";
  // Each text is still the key an overview section looks for. "tiger" appears twice on purpose, to
  // show which picture a repeated key reaches.
  for (const char16_t* text : {u"tiger", u"lion", u"tiger"}) {
    IndexPicture p;
    p.text = text;
    pack.pictures.push_back(p);
  }
  return pack;
}

TEST(Overview, SectionsReplaceTheFirstMatchThenNameAndTitle) {
  IndexContents pack = Animals();
  std::vector<std::u16string> unmatched;
  ASSERT_TRUE(ApplyOverview(File(u"[tiger]\nA big cat.\n\n[Animals]\nTiere\n[nobody]\nx\n[tiger]\nAnother one.\n"),
                            &pack, &unmatched));
  // Line ends in front of the next header are cut, here two of them (an empty line follows the
  // text).
  EXPECT_EQ(pack.pictures[0].text, u"A big cat.");
  EXPECT_EQ(pack.pictures[1].text, u"lion");
  // A replaced text no longer equals its key: the second section takes the next tiger.
  EXPECT_EQ(pack.pictures[2].text, u"Another one.\r\n");  // the last section keeps its line end
  EXPECT_EQ(pack.name, u"Tiere");
  EXPECT_EQ(unmatched, std::vector<std::u16string>{u"nobody"});
}

TEST(Overview, AFaultStopsWithWhatCameBefore) {
  IndexContents pack = Animals();
  // Sections take effect as they are read, so the tiger text stays replaced although the unclosed
  // "[lion" makes the whole read fail.
  EXPECT_FALSE(ApplyOverview(File(u"[tiger]\nStriped.\n[lion\nno close"), &pack, nullptr));
  EXPECT_EQ(pack.pictures[0].text, u"Striped.");
  EXPECT_EQ(pack.pictures[1].text, u"lion");
  IndexContents other = Animals();
  EXPECT_FALSE(ApplyOverview(File(u"no bracket first"), &other, nullptr));
  EXPECT_FALSE(ApplyOverview(Raw(u"[tiger]"), &other, nullptr));  // a last header without a line end
  EXPECT_FALSE(ApplyOverview(Raw(u"[tiger] [lion]\nx"), &other, nullptr));
}

TEST(CheckOverviewTest, EveryPictureNeedsItsSection) {
  IndexContents pack = Animals();
  std::string error;
  EXPECT_TRUE(CheckOverview(pack, File(u"[tiger]\na\n[lion]\nb\n[tiger]\nc"), &error)) << error;
  // Both tigers find a section here, but the lion's text is still its key, which is how a picture
  // without a section is noticed.
  EXPECT_FALSE(CheckOverview(pack, File(u"[tiger]\na\n[tiger]\nc"), &error));
  EXPECT_NE(error.find("lion"), std::string::npos) << error;
  EXPECT_FALSE(CheckOverview(pack, File(u"[tiger]\na\n[lion]\nb\n[tiger]\nc\n[zebra]\nd"), &error));
  EXPECT_NE(error.find("zebra"), std::string::npos) << error;
}

TEST(HelpFile, TopicsTitlesAndTextsFollowTheScreensReading) {
  std::vector<HelpTopicText> topics;
  ASSERT_TRUE(ReadHelpFile(Raw(u"[A]\r\nStart\r\nDrag pieces.\r\n\r\n[B]\r\nEnd\r\nBye\r\n"), &topics));
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].id, u"A");
  EXPECT_EQ(topics[0].title, u"Start");
  EXPECT_EQ(topics[0].text, u"Drag pieces.");
  EXPECT_EQ(topics[1].title, u"End");
  // Only a following header trims the text: the last topic keeps its closing CR LF, while the
  // first one lost both of its line ends.
  EXPECT_EQ(topics[1].text, u"Bye\r\n");

  topics.clear();
  ASSERT_TRUE(ReadHelpFile(Raw(u"[a]\r\nHello\r\n[b]\r\nT\r\nx"), &topics));
  EXPECT_TRUE(topics[0].title.empty());  // its only line is its text
  EXPECT_EQ(topics[0].text, u"Hello");

  topics.clear();
  // The version numbers 1, 0 and 417 fill the first three "%d" of topic "40"; a fourth has no
  // value and stays as written.
  ASSERT_TRUE(ReadHelpFile(Raw(u"[40]\r\nAbout\r\n%d.%d build %d (%d)"), &topics));
  EXPECT_EQ(topics[0].text, u"1.0 build 417 (%d)");
}

TEST(HelpFile, MalformedFilesAreRefused) {
  std::vector<HelpTopicText> topics;
  EXPECT_FALSE(ReadHelpFile(Raw(u"x[a]\r\n"), &topics));
  EXPECT_FALSE(ReadHelpFile(Raw(u"[a\r\nno close"), &topics));
  EXPECT_FALSE(ReadHelpFile(Raw(u"[a] [b]\r\nx"), &topics));
  EXPECT_FALSE(ReadHelpFile(Raw(u"[a]"), &topics));
  // Emptied so that the count below speaks for the next file alone, whatever the refused reads
  // above left in the list.
  topics.clear();
  EXPECT_FALSE(ReadHelpFile(Raw(u"[a]\r\nT\r\nx\r\n[b"), &topics));
  EXPECT_EQ(topics.size(), 1u);  // the topic before the fault stays
}

TEST(CheckHelpFileTest, AboutLastWithTheVersion) {
  const std::vector<std::u16string> ids = {u"10", u"40"};
  std::string error;
  EXPECT_TRUE(CheckHelpFile(File(u"[10]\nPlay\nDrag.\n[40]\nAbout\nVersion %d.%d.%d"), ids, &error)) << error;
  // The same two topics in the other order fail, because the ids are compared in sequence and not
  // as a set.
  EXPECT_FALSE(CheckHelpFile(File(u"[40]\nAbout\nVersion %d.%d.%d\n[10]\nPlay\nDrag."), ids, &error));
  EXPECT_FALSE(CheckHelpFile(File(u"[10]\nPlay\nDrag.\n[40]\nAbout\nNo version"), ids, &error));
  EXPECT_NE(error.find("version"), std::string::npos) << error;
  // Three conversions take the version; the fourth survives into the shown text, and that leftover
  // "%d" fails the check.
  EXPECT_FALSE(CheckHelpFile(File(u"[10]\nPlay\nDrag.\n[40]\nAbout\nVersion %d.%d.%d of %d"), ids, &error));
  // Square brackets cannot be used in a topic's prose, since they mark headers.
  EXPECT_FALSE(CheckHelpFile(File(u"[10]\nPlay\nDrag [it].\n[40]\nAbout\nVersion %d.%d.%d"), ids, &error));
  EXPECT_FALSE(CheckHelpFile(File(u"[10]\nPlay\n[40]\nAbout\nVersion %d.%d.%d"), ids, &error));  // no text
}

TEST(Conversions, AreReadAsTheFormatterReadsThem) {
  EXPECT_EQ(FormatConversions(u"Total time: %d:%02d:%02d"), (std::vector<std::u16string>{u"%d", u"%02d", u"%02d"}));
  EXPECT_EQ(FormatConversions(u"Pack: %s, 100%%"), std::vector<std::u16string>{u"%s"});
  // Both an unknown letter and a '%' at the very end give "%?", one entry for each.
  EXPECT_EQ(FormatConversions(u"%x and %"), (std::vector<std::u16string>{u"%?", u"%?"}));
  EXPECT_TRUE(FormatConversions(u"none").empty());
}

// A complete German file, to be broken one way at a time.
std::string GermanFile() {
  // Rows are "English|translation", and the first one maps the language code. "\\n" puts a back
  // slash and an n into the file, not a line end. Literals are split before "ck" because a C++ hex
  // escape takes in every hex digit behind it, so "\xBC" would swallow the c. A plain "x" will do
  // as a translation where the English text has no conversions.
  return "en|de\n"
         "Select Image|Bild w\xC3\xA4hlen\nAbout|Info\nHelp|Hilfe\nMenu|Men\xC3\xBC\nCongratulations!|Gl\xC3\xBC"
         "ckwunsch!\nNew Game|Neues Spiel\nOptions|Optionen\nExit|Beenden\nResume|Fortsetzen\nBack|Zur\xC3\xBC"
         "ck\nNot enough memory|x\nCan not init file system|x\nCan not load game state|x\nCan not run intro|x\n"
         "Can not load font factory|x\nCan not load light map|x\nCan not create main menu|x\nThe image not found|x\n"
         "The image too small|x\nThe image has bad aspect|x\nThe mask not found|x\nInvalid game pack|x\nOK|OK\n"
         "Cancel|x\nSelect|x\nBlinking|x\nVibration|x\nNext|x\nClose|x\nPreview\\nPress any key to continue|x\\ny\n"
         "Preview|x\nUnknown error!|x\nRandom|x\nEasy|x\nMedium|x\nHard|x\nSelect Difficult|x\n"
         "Load new packs\\nfrom Internet|x\nSelect custom image|x\nPack: %s|Paket: %s\nPictures: %d|Bilder: %d\n"
         "Total pieces: %d|Teile: %d\nTotal time: %d:%02d:%02d|Gesamtzeit: %d:%02d:%02d\nNew record!|x\n"
         "Time: %d:%02d:%02d|Zeit: %d:%02d:%02d\nPieces: %d|Teile: %d\nWarning|x\nYes|Ja\nNo|Nein\n"
         "The repository can not be loaded|x\nThe game can not be saved|x\n";
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Changes the first occurrence only. A missing `from` is reported as a test failure, so a case
// cannot quietly run on an undamaged file. EXPECT is used because gtest's ASSERT macros need a
// function returning void.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(LanguageFile, ACompleteTranslationPasses) {
  std::string error;
  EXPECT_TRUE(CheckLanguageFile(Bytes(GermanFile()), u"de", &error)) << error;
  // A file mapping "en" to itself passes without any other row, whereas a German file lacking a
  // single text is refused.
  EXPECT_TRUE(CheckLanguageFile(Bytes("en|en\r\n"), u"en", &error)) << error;
  EXPECT_TRUE(CheckLanguageFile(EncodeUtf16File(std::string_view(GermanFile())), u"de", &error)) << error;
}

TEST(LanguageFile, EachFaultIsNamed) {
  // `why` is a part of the expected message, so a file refused for some other reason still fails
  // the test.
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {Replace(GermanFile(), "en|de\n", ""), "does not map"},
      {GermanFile(), "does not map"},  // checked against another code
      {"\xEF\xBB\xBF" + GermanFile(), "byte-order mark"},
      {Replace(GermanFile(), "Zeit: %d:%02d:%02d", "Zeit: %d:%d"), "conversions"},
      {Replace(GermanFile(), "Paket: %s", "Paket: %d"), "conversions"},
      {Replace(GermanFile(), "Hard|x\n", ""), "no translation of \"Hard\""},
      {Replace(GermanFile(), "Preview\\nPress", "Preview Press"), "no translation"},
      {GermanFile() + "Continue|Weiter\n", "holds"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A fresh string for each case keeps an earlier message from satisfying the search below.
    std::string error;
    // Case 1 is the undamaged German file, wrong only because it is checked as "fr". The choice
    // goes by position, so rows added in front of it must move this index too.
    const std::u16string code = i == 1 ? u"fr" : u"de";
    EXPECT_FALSE(CheckLanguageFile(Bytes(cases[i].file), code, &error)) << i;
    EXPECT_NE(error.find(cases[i].why), std::string::npos) << i << ": " << error;
  }
}

}  // namespace
}  // namespace qel::packs
