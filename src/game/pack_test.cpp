/*
 * Builds small packs in memory, on disk and in the registry, and checks what pack loading makes of
 * them. The index tests feed LoadIndex a table and compare the resulting fields. The overview
 * tests call LoadIndex first, because LoadOverview finds its targets by the texts, name and title
 * that the index put there. The last group writes real ZIP archives below a temporary root and
 * follows them through ListInstalledPacks and LoadExtraPacks.
 */
#include "game/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/os/files.h"
#include "platform/os/registry.h"
#include "storage/dir_file_system.h"
#include "storage/reg_key.h"
#include "testing/image_fixtures.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace qel {
namespace {

using testing::MemoryFileSystem;

// A UTF-16 little-endian file behind a byte-order mark.
std::vector<uint8_t> Utf16File(std::u16string_view text, bool mark = true) {
  std::vector<uint8_t> bytes;
  auto put = [&](char16_t c) {
    // Low byte first, the order in which ReadTextFile puts the two bytes of a unit together again.
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  };
  if (mark) put(0xFEFF);
  for (char16_t c : text) put(c);
  return bytes;
}

// An empty `overview` adds no file at all, so LoadOverview then fails at opening, not at parsing.
// The pack comes back unread: the caller runs LoadIndex itself.
RefPtr<Pack> PackWith(std::u16string_view index, std::u16string_view overview = {},
                      const char16_t* overview_name = u"overview_en.txt") {
  auto files = MakeRef<MemoryFileSystem>();
  files->Add(u"index.txt", Utf16File(index));
  if (!overview.empty()) files->Add(overview_name, Utf16File(overview));
  return MakeRef<Pack>(files);
}

// Four of these rows become pictures: Tiger, Owl, Fox and Bear. "No mask" lacks its mask cell,
// "*Level*" differs in case, and the TAB row and the comment row match neither row kind. Fox gives
// a size of one number and only a first colour; Bear stops after its mask and has a quoted name
// with doubled quotes inside.
constexpr char16_t kIndex[] =
    u"*name*\tAnimals\tcover.jpg\tWild animals\t\r\n"
    u"*level*\tTiger\ttiger.jpg\ttiger.msk\ttiger_t.jpg\ttiger\t480 360\t0000FF\tFF8000\r\n"
    u"*level*\tNo mask\tx.jpg\t\tx_t.jpg\tx\t\t\t\r\n"
    u"*Level*\tWrong case\ty.jpg\ty.msk\r\n"
    u"\t\t\t\r\n"
    u"*level*\tOwl\towl.jpg\towl.msk\t\towl\t480x360\r\n"
    u"*level*\tFox\tfox.jpg\tfox.msk\t\tfox\t480\t00FF00\r\n"
    u"comment row\twhatever\r\n"
    u"*level*\t\"Bear, \"\"big\"\"\"\tbear.jpg\tbear.msk\r\n";

TEST(PackIndexTest, RowsAndCells) {
  RefPtr<Pack> pack = PackWith(kIndex);
  ASSERT_TRUE(pack->LoadIndex(u"fallback", u"index.txt"));
  EXPECT_EQ(pack->name, u"Animals");
  EXPECT_EQ(pack->image, u"cover.jpg");
  EXPECT_EQ(pack->title, u"Wild animals");
  EXPECT_EQ(pack->id, u"Animals") << "an empty id becomes the name";
  ASSERT_EQ(pack->pictures.size(), 4u);

  // Colours are expected with red in the low byte: Tiger's cells 0000FF and FF8000 become 0xFF0000
  // and 0x0080FF. Bear has no colour cells, so it takes its first colour from Fox and its second
  // from Tiger, the last rows that gave one. Fox's size "480" leaves the height 0.
  struct Expected {
    const char16_t* name;
    const char16_t* mask;
    int32_t width, height;
    uint32_t first, second;
  } expected[] = {
      {u"Tiger", u"tiger.msk", 480, 360, 0xFF0000, 0x0080FF},
      {u"Owl", u"owl.msk", 480, 360, 0xFF0000, 0x0080FF},  // colours carried over
      {u"Fox", u"fox.msk", 480, 0, 0x00FF00, 0x0080FF},
      {u"Bear, \"big\"", u"bear.msk", 0, 0, 0x00FF00, 0x0080FF},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PictureRecord& p = pack->pictures[i];
    EXPECT_EQ(p.name, expected[i].name);
    EXPECT_EQ(p.maskPath, expected[i].mask);
    EXPECT_EQ(p.width, expected[i].width);
    EXPECT_EQ(p.height, expected[i].height);
    EXPECT_EQ(p.firstColour, expected[i].first);
    EXPECT_EQ(p.secondColour, expected[i].second);
  }
  EXPECT_EQ(pack->pictures[0].picturePath, u"tiger.jpg");
  EXPECT_EQ(pack->pictures[0].thumbnailPath, u"tiger_t.jpg");
  EXPECT_EQ(pack->pictures[0].text, u"tiger");
  EXPECT_EQ(pack->pictures[1].thumbnailPath, u"");
}

TEST(PackIndexTest, WithoutAPackRowOrAPicture) {
  // With no "*name*" row the name stays the default passed in, while the id stays empty: the id
  // takes the name's place only inside that row.
  RefPtr<Pack> pack = PackWith(u"*level*\tOwl\towl.jpg\towl.msk\r\n");
  ASSERT_TRUE(pack->LoadIndex(u"/packs/zoo.pak", u"index.txt"));
  EXPECT_EQ(pack->name, u"/packs/zoo.pak");
  EXPECT_EQ(pack->id, u"");

  // A pack row alone is not enough, since LoadIndex reports whether the pack holds a picture.
  EXPECT_FALSE(PackWith(u"*name*\tEmpty\r\n")->LoadIndex(u"x", u"index.txt"));
  EXPECT_FALSE(PackWith(u"")->LoadIndex(u"x", u"index.txt"));
  EXPECT_FALSE(PackWith(u"")->LoadIndex(u"x", u"missing.txt"));
}

TEST(PackIndexTest, TinyAndOddFilesReadNothingBeyondTheirBytes) {
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF},
                                     std::vector<uint8_t>{0xFF, 0xFE, '*'},
                                     Utf16File(u"*level*\ta\tb\tc")}) {
    auto files = MakeRef<MemoryFileSystem>();
    // Only the last case is longer than 3 bytes. It grows from 28 bytes to 29, and the extra byte
    // becomes one more unit at the end of the mask cell, so the row still counts. The same length
    // test gives the expected result of LoadIndex below.
    if (bytes.size() > 3) bytes.push_back('x');  // an odd byte at the end
    files->Add(u"index.txt", bytes);
    files->Add(u"overview_en.txt", bytes);
    RefPtr<Pack> pack = MakeRef<Pack>(files);
    EXPECT_EQ(pack->LoadIndex(u"x", u"index.txt"), bytes.size() > 3);
    // None of the four texts has a "[" behind its first unit, so the overview is refused before
    // any section is looked for.
    EXPECT_FALSE(pack->LoadOverview(u"overview_en.txt"));
  }
}

TEST(PackIndexTest, TextsLargerThanAnyRealOneAreNotRead) {
  testing::TempDir dir;
  const std::vector<uint8_t> index = Utf16File(kIndex);
  const std::vector<uint8_t> overview = Utf16File(u"[tiger]\r\nText");
  auto folder = CreateFolderFileSystem(Utf8ToUtf16(dir.path().string()));
  // One size lies just past the limit, the other (5 GiB) does not fit in 32 bits. Both files begin
  // with valid text, so a refusal can come only from the size.
  for (uint64_t size : {uint64_t{kMaxTextFileBytes} + 2, uint64_t{5} << 30}) {
    dir.WriteSparse("index.txt", std::string(index.begin(), index.end()), size);
    dir.WriteSparse("overview_en.txt", std::string(overview.begin(), overview.end()), size);
    RefPtr<Pack> pack = MakeRef<Pack>(folder);
    EXPECT_FALSE(pack->LoadIndex(u"x", u"index.txt")) << size;
    EXPECT_FALSE(pack->LoadOverview(u"overview_en.txt")) << size;
  }
}

TEST(PackOverviewTest, SectionsReplaceTextsNamesAndTitles) {
  RefPtr<Pack> pack = PackWith(kIndex,
                               u"[tiger]\r\nA tiger in the grass.\r\n\r\n"
                               u"[Animals]\r\nTiere\r\n"
                               u"[unknown]\r\nnobody\r\n"
                               u"[Wild animals]\r\n\r\n"
                               u"[owl]\nAn owl\nat night.\r\n"
                               u"[fox]\r\nThe last one\r\n");
  ASSERT_TRUE(pack->LoadIndex(u"x", u"index.txt"));
  EXPECT_TRUE(pack->LoadOverview(u"overview_en.txt"));
  // All line ends before the next header are cut, here both CR LF pairs, while line ends inside a
  // text stay, as in the owl's.
  EXPECT_EQ(pack->pictures[0].text, u"A tiger in the grass.");
  EXPECT_EQ(pack->name, u"Tiere");
  EXPECT_EQ(pack->title, u"Wild animals") << "an empty section changes nothing";
  EXPECT_EQ(pack->pictures[1].text, u"An owl\nat night.");
  EXPECT_EQ(pack->pictures[2].text, u"The last one\r\n") << "the last section is not cut";
  // The id was copied from the name when the index was read, so renaming the pack to "Tiere"
  // leaves it alone.
  EXPECT_EQ(pack->id, u"Animals") << "ids are never replaced";
}

TEST(PackOverviewTest, FaultsStopTheReadingWhereTheyAre) {
  // `tiger` is the first picture's text afterwards. It shows that sections before a fault stay
  // applied: "Stripes" is kept although the next header never closes. An empty last section does
  // clear its target, unlike an empty one in the middle. A repeated key finds nothing once the
  // text has become "one", yet the file still counts as read to its end.
  struct Case {
    const char* what;
    const char16_t* text;
    bool result;
    const char16_t* tiger;
  } cases[] = {
      {"no header at the start", u"tiger\r\n[tiger]\r\nx\r\n", false, u"tiger"},
      {"a header without its bracket", u"[tiger]\r\nStripes\r\n[owl\r\nx", false, u"Stripes"},
      {"a header without a line end", u"[owl]\r\nx\r\n[tiger]", false, u"tiger"},
      {"a header whose line holds the next", u"[tiger][owl]\r\nx", false, u"tiger"},
      {"an empty last section", u"[tiger]\r\n", true, u""},
      {"a second section with the same key", u"[tiger]\r\none\r\n[tiger]\r\ntwo", true, u"one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefPtr<Pack> pack = PackWith(kIndex, c.text);
    ASSERT_TRUE(pack->LoadIndex(u"x", u"index.txt"));
    EXPECT_EQ(pack->LoadOverview(u"overview_en.txt"), c.result);
    EXPECT_EQ(pack->pictures[0].text, c.tiger);
  }
}

// The first section changes picture A's text to "first", so the second search for "same" passes A
// and stops at B.
TEST(PackOverviewTest, TheSameKeyTwiceReplacesTheNextMatch) {
  RefPtr<Pack> pack = PackWith(
      u"*level*\tA\ta.jpg\ta.msk\t\tsame\r\n*level*\tB\tb.jpg\tb.msk\t\tsame\r\n",
      u"[same]\r\nfirst\r\n[same]\r\nsecond");
  ASSERT_TRUE(pack->LoadIndex(u"x", u"index.txt"));
  EXPECT_TRUE(pack->LoadOverview(u"overview_en.txt"));
  EXPECT_EQ(pack->pictures[0].text, u"first");
  EXPECT_EQ(pack->pictures[1].text, u"second");
}

TEST(PackOverviewTest, EnglishStandsInForAMissingLanguage) {
  // Without a language file the player's language is English itself.
  RefPtr<Pack> pack = PackWith(kIndex, u"[tiger]\r\nStripes", u"overview_en.txt");
  ASSERT_TRUE(pack->LoadIndex(u"x", u"index.txt"));
  LoadPackOverview(*pack);
  EXPECT_EQ(pack->pictures[0].text, u"Stripes");

  RefPtr<Pack> bare = PackWith(kIndex);
  ASSERT_TRUE(bare->LoadIndex(u"x", u"index.txt"));
  LoadPackOverview(*bare);
  EXPECT_EQ(bare->pictures[0].text, u"tiger") << "no overview at all: the keys stay";
}

// Pack files in a program folder and in the registry.
class ExtraPacksTest : public ::testing::Test {
 protected:
  ExtraPacksTest()
      : folder_(os::FromHostPath(user_.root().path().string() + "/program/")),
        program_(CreateFolderFileSystem(folder_)) {
    std::filesystem::create_directories(user_.root().path() / "program");
    std::filesystem::create_directories(user_.root().path() / "elsewhere");
  }

  // A pack file with an index naming `id`, at a host path.
  std::u16string WritePack(const std::string& relative, const std::u16string& id) {
    zip::ZipWriter writer;
    const std::vector<uint8_t> index = Utf16File(
        u"*name*\t" + id + u" pack\tcover.jpg\tTitle\t" + id + u"\r\n*level*\tA\ta.jpg\ta.msk\r\n");
    // EXPECT and not ASSERT here, because ASSERT may be used only in functions returning void.
    EXPECT_TRUE(writer.Add("index.txt", index, zip::Method::kDeflated));
    const std::filesystem::path path = user_.root().path() / relative;
    EXPECT_TRUE(writer.WriteFile(path));
    return os::FromHostPath(path.string());
  }
  // The value's name plays no part in the listing, which takes only the path stored under it. A
  // failed ASSERT leaves this helper, not the test that called it.
  void Register(const char16_t* value, const std::u16string& path) {
    RegKey key(os::RegHandle::LocalMachine(), kInstalledPacksKey, true, true, os::kKeyAllAccess);
    ASSERT_TRUE(key.is_open());
    ASSERT_TRUE(key.SetString(value, path.c_str()));
  }
  std::vector<std::u16string> Listed() {
    PathList list;
    ListInstalledPacks(*program_, list);
    return std::vector<std::u16string>(list.begin(), list.end());
  }

  // The order of these members matters: folder_ is built from user_'s root and program_ from
  // folder_, and members are initialised in the order of their declaration.
  testing::IsolatedUser user_;
  std::u16string folder_;
  RefPtr<DirFileSystem> program_;
};

TEST_F(ExtraPacksTest, ListIsSortedAndHoldsEachPathOnce) {
  const std::u16string b = WritePack("program/b.pak", u"b");
  const std::u16string a = WritePack("program/a.pak", u"a");
  const std::u16string outside = WritePack("elsewhere/z.pak", u"z");
  WritePack("program/not-a-pack.zip", u"n");
  Register(u"Zoo", outside);
  // a.pak is now found twice, through the registry and in the program folder, and must still be
  // listed once.
  Register(u"Again", a);
  Register(u"Empty", u"");
  std::vector<std::u16string> sorted = {a, b, outside};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Listed(), sorted);
}

TEST_F(ExtraPacksTest, LoadedInPathOrderFirstOfAnIdWins) {
  WritePack("program/b.pak", u"same");
  WritePack("program/a.pak", u"same");
  WritePack("program/c.pak", u"main");
  WritePack("program/d.pak", u"other");
  user_.root().Write("program/broken.pak", "not a zip archive at all");
  std::vector<RefPtr<Pack>> packs;
  // Stands for the main pack. Loading compares only its id, so it needs no archive, and a list of
  // one pack is still short enough for the extra packs to be added.
  packs.push_back(MakeRef<Pack>(nullptr));
  packs.back()->id = u"main";
  LoadExtraPacks(packs, *program_);
  // In path order a.pak supplies "same", b.pak repeats it, broken.pak cannot be opened, c.pak
  // repeats "main" and d.pak adds "other": two packs join the first.
  ASSERT_EQ(packs.size(), 3u);
  EXPECT_EQ(packs[1]->id, u"same");
  EXPECT_EQ(packs[1]->name, u"same pack");
  EXPECT_NE(packs[1]->archive, nullptr);
  EXPECT_EQ(packs[2]->id, u"other");

  // Loaded once: a second call with more than one pack does nothing.
  WritePack("program/e.pak", u"late");
  LoadExtraPacks(packs, *program_);
  EXPECT_EQ(packs.size(), 3u);
}

}  // namespace
}  // namespace qel
