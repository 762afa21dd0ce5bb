// The whole build on a small pack of its own: what goes where, the credits
// read from a fake photo package, the stand-in without it, the faults of the
// sources, and the same bytes every time.
#include "packs/packgen.h"

#include <gtest/gtest.h>

#include <map>

#include "assetgen/image_files.h"
#include "base/utf.h"
#include "gfx/english_strings.h"
#include "packs/text_files.h"
#include "packs/validators.h"
#include "testing/temp_dir.h"

namespace qel::packs {
namespace {

using assetgen::RgbImage;

// Every file the build handed out, by sink and name.
struct Collected {
  // The maps are keyed by file name and sorted, so comparing two of them checks names and bytes
  // but not the order in which files were handed out. Keys in screen carry the screen size in
  // front, as in "320x320/fruit/01_t.jpg".
  std::map<std::string, std::vector<uint8_t>> root, normal, wide, screen, program;
  std::vector<std::string> notes;
};

// The sinks keep pointers into c, so it must outlive every call made through them.
PackSinks Collect(Collected* c) {
  // Makes a sink for one map. emplace leaves an existing entry alone, so a name handed out twice
  // is refused with an error instead of hiding the first file.
  auto into = [](std::map<std::string, std::vector<uint8_t>>* m) {
    return [m](const std::string& name, std::vector<uint8_t> data, std::string* error) {
      if (!m->emplace(name, std::move(data)).second) {
        *error = name + " twice";
        return false;
      }
      return true;
    };
  };
  PackSinks s;
  s.root = into(&c->root);
  s.normal = into(&c->normal);
  s.wide = into(&c->wide);
  s.program = into(&c->program);
  // One map serves all screen sizes, so the size becomes part of the key. Assignment is used here,
  // so a repeated key keeps the later data.
  s.screen = [c](assetgen::ScreenSize screen, const std::string& name, std::vector<uint8_t> data, std::string*) {
    c->screen[assetgen::ScreenName(screen) + "/" + name] = std::move(data);
    return true;
  };
  return s;
}

// Brings a UTF-16 file to UTF-8 so it can be searched with plain literals. Line ends stay as they
// are, which is why the expectations below spell out \r\n.
std::string Text(const std::vector<uint8_t>& utf16) { return Utf16ToUtf8(DecodeUtf16File(utf16)); }

// A language file whose every value is the English text marked, so the
// conversions stay.
std::string MarkedLanguageFile(const std::string& code) {
  // The header names the language pair. The fault cases rely on it: a file made for "fr" but
  // stored under de is rejected.
  std::string out = "en|" + code + "\n";
  for (uint32_t id = kFirstStringId; id <= kLastStringId; ++id) {
    const char16_t* english = EnglishText(id);
    if (english == nullptr || id == 101) continue;
    std::string key = Utf16ToUtf8(english);
    // An entry takes one line, so each line break in the key becomes a backslash and an n. The
    // text grows by one character, and the search resumes behind the inserted pair: a break at 1
    // is replaced and the next search starts at 3.
    for (size_t at = key.find('\n'); at != std::string::npos; at = key.find('\n', at + 2)) key.replace(at, 1, "\\n");
    out += key + "|" + code + " " + key + "\n";
  }
  return out;
}

// Both languages of the fixture use this same text, so German results carry English phrases around
// German pack names. There is a [kind ...] section for each generator the two packs use.
constexpr const char* kCredits =
    "[photo]\nPhoto: {authors}, {licence}.\n[and]\nand\n[quote]\n'{name}'\n[public-domain]\npublic domain\n"
    "[gfdl]\nGFDL\n[gpl-2+]\nGPL\n[cc-by-sa-4.0]\nCC\n[computed]\nComputed.\n[about photos]\nPhotos:\n"
    "[about computed]\nComputed: {packs}.\n[fallback]\nStand-ins.\n[kind glass]\nGlass panes.\n"
    "[kind julia]\nA Julia set.\n[kind truchet]\nTiles.\n";

// The text must begin with "[10]", because a fault case overwrites its first four characters. The
// version line has exactly three %d, and another case appends a fourth to provoke an error.
std::string Help(const std::string& about) {
  return "[10]\nPlay\nDrag.\n[20]\nDone\nNext.\n[30]\nKeys\nF1.\n[31]\nOwn\nJPEG.\n[32]\nOptions\nBlink.\n[40]\n" + about +
         "\nQel Puzzle\\\nVersion %d.%d.%d\n\n{credits}\n";
}

// Writes a complete, valid source tree for two languages and two packs before each test. Tests
// then change options_ or single files and call Build, so every failure comes from that one
// change.
class PackBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    // A header alone is enough for English, while the German file needs its entries: the same bare
    // header there is one of the fault cases.
    dir_.Write("assets/texts/en/QelPuzzle.txt", "en|en\n");
    dir_.Write("assets/texts/en/credits.txt", kCredits);
    dir_.Write("assets/texts/en/help.txt", Help("About"));
    dir_.Write("assets/texts/de/QelPuzzle.txt", MarkedLanguageFile("de"));
    dir_.Write("assets/texts/de/credits.txt", kCredits);
    dir_.Write("assets/texts/de/help.txt", Help("Info"));
    // Picture 01 names both a photo and a computed picture, so it can be built with or without the
    // photo package. Picture 02 is computed in either case.
    dir_.Write("assets/packs/fruit.pack",
               "[pack]\nid = fruit\nname = Fruit\narchive = builtin\nfolder = fruit\n"
               "[01]\nname = Apples\nmask = 64x48 4x3\nseed = 3\nphoto = palapeli:apples\ncomputed = glass 0 1\n"
               "text = apples\n"
               "[02]\nname = Spiral\nmask = 64x64 4x4\nseed = 4\ncomputed = julia 1 2\ntext = spiral\n");
    dir_.Write("assets/packs/fruit/en.txt", "[apples]\nRed apples.\n[spiral]\nA spiral.\n");
    // Translations need a [name] section beside the picture texts, since the pack file itself
    // gives only the English name. The escape \x84 ends at the p because p is no hex digit; a
    // letter from a to f would be read into it.
    dir_.Write("assets/packs/fruit/de.txt",
               "[apples]\nRote \xC3\x84pfel.\n[spiral]\nEine Spirale.\n[name]\nObst\n");
    dir_.Write("assets/packs/extra.pack",
               "[pack]\nid = extra\nname = Extra\narchive = Extra.pak\n"
               "[01]\nname = Tiles\nmask = 80x48 5x3\nseed = 5\ncomputed = truchet 0 6\ntext = tiles\n");
    dir_.Write("assets/packs/extra/en.txt", "[tiles]\nTiles.\n");
    dir_.Write("assets/packs/extra/de.txt", "[tiles]\nFliesen.\n[name]\nMehr\n");
    // A photo package with one picture.
    dir_.Write("system/usr/share/palapeli/collection/apples.desktop",
               "[Desktop Entry]\nName=Apples\nX-KDE-PluginInfo-Author=A. Painter\n"
               "X-KDE-PluginInfo-License=Public Domain\nX-KDE-PluginInfo-Website=http://example.org/apples\n"
               "[Job]\nImage=apples.jpg\n");
    // At 200x120 the photo is larger than the 128x96 wide picture and has another shape than the
    // 4:3 mask, so it can't pass through unchanged. The colour ramps peak at 199 and 238 and so
    // fit a byte.
    RgbImage photo(200, 120);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        photo.At(x, y)[0] = static_cast<uint8_t>(x);
        photo.At(x, y)[1] = static_cast<uint8_t>(y * 2);
        photo.At(x, y)[2] = 90;
      }
    const std::vector<uint8_t> jpeg = assetgen::EncodeJpeg(photo, 90, false);
    // Built from iterators, the string keeps zero bytes inside the JPEG.
    dir_.Write("system/usr/share/palapeli/collection/apples.jpg", std::string(jpeg.begin(), jpeg.end()));
    options_.assets = dir_.path() / "assets";
    // Photo packages are looked up below this folder, so the result doesn't depend on what the
    // machine has installed.
    options_.photos.root = dir_.path() / "system";
    options_.threads = 2;
  }

  // The note callback is set anew on each call because it holds c. summary_ belongs to the fixture
  // and describes the latest build.
  bool Build(Collected* c, std::string* error) {
    options_.note = [c](const std::string& line) { c->notes.push_back(line); };
    return BuildPackFiles(options_, Collect(c), &summary_, error);
  }

  testing::TempDir dir_;
  PackOptions options_;
  PackSummary summary_;
};

// Decodes the whole picture, so damaged data fails here too. The check isn't fatal, and the
// caller's size comparison still runs.
Size JpegSize(const std::vector<uint8_t>& bytes) {
  RgbImage image;
  int components = 0;
  EXPECT_TRUE(assetgen::DecodeJpeg(bytes, &image, &components));
  return Size{image.width, image.height};
}

TEST_F(PackBuild, EveryFileGoesWhereTheGameLooks) {
  Collected c;
  std::string error;
  ASSERT_TRUE(Build(&c, &error)) << error;
  for (const char* name : {"index.txt", "overview_en.txt", "overview_de.txt", "help_en.txt", "help_de.txt",
                           "fruit/64x48_4x3.msk", "fruit/64x64_4x4.msk", "fruit/cover.jpg"}) {
    EXPECT_TRUE(c.root.count(name)) << name;
  }
  for (const char* name : {"QelPuzzle.txt", "QelPuzzle.txt.de", "Extra.pak", "CREDITS"}) {
    EXPECT_TRUE(c.program.count(name)) << name;
  }
  // Pictures at the mask size for the normal screens, at twice it for the wide ones.
  EXPECT_EQ(JpegSize(c.normal.at("fruit/01.jpg")), (Size{64, 48}));
  EXPECT_EQ(JpegSize(c.wide.at("fruit/01.jpg")), (Size{128, 96}));
  EXPECT_EQ(JpegSize(c.wide.at("fruit/02.jpg")), (Size{128, 128}));
  // Thumbnails fill each grid's inner frame exactly: 70, 140, and 93 on 320 x 320.
  EXPECT_EQ(JpegSize(c.normal.at("fruit/01_t.jpg")), (Size{70, 53}));
  // Heights follow the 64x48 mask, rounded to the nearest pixel: 70 gives 52.5 and so 53, 140
  // gives 105, and 93 gives 69.75 and so 70.
  EXPECT_EQ(JpegSize(c.wide.at("fruit/01_t.jpg")), (Size{140, 105}));
  EXPECT_EQ(JpegSize(c.screen.at("320x320/fruit/01_t.jpg")), (Size{93, 70}));
  const Size cover = JpegSize(c.root.at("fruit/cover.jpg"));
  EXPECT_EQ(cover.width, cover.height);

  IndexContents index;
  ASSERT_TRUE(ReadPackIndex(c.root.at("index.txt"), u"main", &index));
  EXPECT_EQ(index.id, u"fruit");
  EXPECT_EQ(index.image, u"fruit/cover.jpg");
  // Fatal on a mismatch, because the next lines index the list.
  ASSERT_EQ(index.pictures.size(), 2u);
  EXPECT_EQ(index.pictures[1].mask, u"fruit/64x64_4x4.msk");
  EXPECT_EQ(index.pictures[1].thumbnail, u"fruit/02_t.jpg");
  EXPECT_NE(index.pictures[0].first_colour, 0u);
  // The pack's one name is its name and its title, in every language.
  EXPECT_EQ(index.name, u"Fruit");
  EXPECT_EQ(index.title, u"Fruit");
  // ApplyOverview changes the index in place, so it works on a copy.
  IndexContents german = index;
  ASSERT_TRUE(ApplyOverview(c.root.at("overview_de.txt"), &german, nullptr));
  EXPECT_EQ(german.name, u"Obst");
  EXPECT_EQ(german.title, u"Obst");
  // The credit follows the picture's own text after a blank line. The package's "Public Domain"
  // has become the phrase from [public-domain].
  EXPECT_EQ(Utf16ToUtf8(german.pictures[0].text), "Rote \xC3\x84pfel.\r\n\r\nPhoto: A. Painter, public domain.");
  EXPECT_EQ(summary_.photos, 1);
  EXPECT_EQ(summary_.stand_ins, 0);
}

TEST_F(PackBuild, CreditsComeFromThePhotoPackage) {
  Collected c;
  std::string error;
  ASSERT_TRUE(Build(&c, &error)) << error;
  const std::string about = Text(c.root.at("help_en.txt"));
  EXPECT_NE(about.find("Photos:\r\n\xE2\x80\xA2 A. Painter, public domain"), std::string::npos) << about;
  // Both packs are listed because each holds a computed picture: 'Spiral' in one, 'Tiles' in the
  // other. Names are wrapped by [quote] and joined by [and].
  EXPECT_NE(about.find("Computed: 'Fruit' and 'Extra'."), std::string::npos) << about;
  const std::string german = Text(c.root.at("help_de.txt"));
  EXPECT_NE(german.find("'Obst' and 'Mehr'"), std::string::npos) << german;
  // CREDITS is compared as raw bytes, not through Text, and gives the licence in the package's own
  // spelling.
  const std::string credits(c.program.at("CREDITS").begin(), c.program.at("CREDITS").end());
  for (const char* part : {"A. Painter", "Public Domain", "palapeli-data", "http://example.org/apples", "Extra.pak"}) {
    EXPECT_NE(credits.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(credits.find("stands in"), std::string::npos);
}

TEST_F(PackBuild, WithoutThePhotoPackageAComputedPictureStandsIn) {
  options_.photos.root = dir_.path() / "nothing";
  Collected c;
  std::string error;
  ASSERT_TRUE(Build(&c, &error)) << error;
  EXPECT_EQ(summary_.photos, 0);
  EXPECT_EQ(summary_.stand_ins, 1);
  bool said = false;
  for (const std::string& note : c.notes) said |= note.find("palapeli-data") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_EQ(JpegSize(c.wide.at("fruit/01.jpg")), (Size{128, 96}));
  const std::string overview = Text(c.root.at("overview_en.txt"));
  // The text about the apples would no longer fit the picture, so the description of the glass
  // kind takes its place.
  EXPECT_NE(overview.find("[apples]\r\nGlass panes.\r\n\r\nComputed."), std::string::npos) << overview;
  EXPECT_NE(Text(c.root.at("help_en.txt")).find("Stand-ins."), std::string::npos);
  const std::string credits(c.program.at("CREDITS").begin(), c.program.at("CREDITS").end());
  EXPECT_NE(credits.find("stands in for palapeli:apples"), std::string::npos) << credits;
}

TEST_F(PackBuild, TheSameSourcesGiveTheSameBytes) {
  Collected a, b;
  std::string error;
  ASSERT_TRUE(Build(&a, &error)) << error;
  // A different thread count for the second build shows that the output doesn't depend on how the
  // work is divided.
  options_.threads = 3;
  ASSERT_TRUE(Build(&b, &error)) << error;
  EXPECT_EQ(a.root, b.root);
  EXPECT_EQ(a.normal, b.normal);
  EXPECT_EQ(a.wide, b.wide);
  EXPECT_EQ(a.screen, b.screen);
  EXPECT_EQ(a.program, b.program);
}

TEST_F(PackBuild, FaultsInTheSourcesStopTheBuildAndSayWhere) {
  const struct {
    // Each case replaces one file of the valid tree, and why is a fragment the error must contain.
    const char* file;
    std::string content;
    const char* why;
  } cases[] = {
      {"assets/packs/fruit/de.txt", "[apples]\nx\n[name]\nObst\n", "de.txt has no [spiral]"},
      {"assets/packs/fruit/de.txt", "[apples]\nx\n[spiral]\ny\n", "de.txt has no [name]"},
      {"assets/packs/fruit/en.txt", "[apples]\nRed [big] apples.\n[spiral]\ny\n", "bracket"},
      {"assets/texts/de/QelPuzzle.txt", "en|de\n", "no translation"},
      {"assets/texts/de/QelPuzzle.txt", MarkedLanguageFile("fr"), "does not map"},
      {"assets/texts/de/help.txt", "[10]\nPlay\nDrag.\n[40]\nInfo\nVersion %d.%d.%d\n", "topics"},
      {"assets/texts/de/help.txt", Help("Info").replace(0, 4, "[11]"), "not [10]"},
      {"assets/texts/en/help.txt", Help("About") + "%d\n", "%d"},
      {"assets/texts/en/credits.txt", "[photo]\nPhoto: {who}.\n", "no [and]"},
      {"assets/packs/extra.pack", "[pack]\nid = fruit\nname = E\narchive = E.pak\n[01]\nname = T\n"
                                  "mask = 80x48 5x3\nseed = 5\ncomputed = truchet 0 6\ntext = tiles\n",
       "taken"},
      {"assets/packs/extra.pack", "[pack]\nid = extra\nname = E\narchive = builtin\n[01]\nname = T\n"
                                  "mask = 80x48 5x3\nseed = 5\ncomputed = truchet 0 6\ntext = tiles\n",
       "exactly one pack"},
  };
  for (const auto& c : cases) {
    testing::TempDir copy;
    // Every case starts from a fresh copy, so faults never add up. The recursive option is needed
    // to bring the subfolders along.
    std::filesystem::copy(dir_.path(), copy.path(), std::filesystem::copy_options::recursive);
    copy.Write(c.file, c.content);
    // Both paths must point into the copy, or the build would read the intact tree and succeed.
    options_.assets = copy.path() / "assets";
    options_.photos.root = copy.path() / "system";
    Collected out;
    std::string error;
    EXPECT_FALSE(Build(&out, &error)) << c.file;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.file << ": " << error;
  }
}

}  // namespace
}  // namespace qel::packs
