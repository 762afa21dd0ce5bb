// What this build ships (build/<preset>/packs/, written by the packs
// target), read the way the game reads it: the archives a program folder of
// each screen class mounts, the game's own ZIP reader, image loader, board
// set-up and translator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "assetgen/layout_model.h"
#include "base/utf.h"
#include "game/pack.h"
#include "game/board.h"
#include "gfx/image_decode.h"
#include "gfx/light_map.h"
#include "gfx/text_format.h"
#include "gfx/translator.h"
#include "packs/validators.h"
#include "pieces/light_table.h"
#include "pieces/mask_checks.h"
#include "pieces/mask_file.h"
#include "storage/archive_set.h"
#include "storage/pack_archive.h"
#include "storage/pack_file_system.h"
#include "zip/zip_writer.h"

namespace qel::packs {
namespace {

namespace fs = std::filesystem;

// Set at compile time, so the tests read the output folder of the build that compiled them.
const fs::path kOut = QEL_PACKS_OUT;
// These codes are spliced into file names: "de" stands for overview_de.txt, help_de.txt and
// QelPuzzle.txt.de. Adding a code here makes the tests demand all of those files.
const std::vector<std::string> kLanguages = {"en", "de", "es", "fr", "it", "nl", "pt", "ru"};

// Gives the whole file unchanged, binary mode keeping line ends as they are. A file that can't be
// opened gives an empty vector and no error, so the caller's own checks have to notice.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One archive of the build, made from one output folder with the project's
// ZIP writer and mounted through the game's reader. The bytes stay alive
// with the fixture.
struct Mounted {
  std::vector<uint8_t> zip;
  // Declared after zip and so destroyed before it: this reference to the reader is dropped while
  // the bytes it was loaded from still exist.
  RefPtr<PackFileSystem> fs;
};

// gtest builds a new fixture for each test, so SetUp zips and mounts the output folders every
// time. The tests then read through ProgramFolder, which stacks these mounts for one screen, or
// straight from root_, and open the second pack from its own file on disk.
class Shipped : public ::testing::Test {
 protected:
  void SetUp() override {
    // Checked first because a fatal failure in SetUp keeps the test body from running, so an
    // unbuilt tree reports this one message and not a string of missing files.
    ASSERT_TRUE(fs::exists(kOut / "root" / "index.txt")) << "the packs target has not run";
    // Root is the mount that gets the light table, and the table is read back through it below, so
    // this flag and the OpenForReading call belong together.
    root_ = Mount({"root"}, /*light_map=*/true);
    normal_ = Mount({"normal"});
    wide_ = Mount({"wide"});
    square_ = Mount({"screen/320x320"});
    light_ = MakeRef<LightMap>();
    RefPtr<Stream> stream;
    OpenForReading(*root_->fs, stream, u"light_map.tbl");
    ASSERT_TRUE(light_->Load(stream));
  }

  // Names in the archive are relative to each given folder, so root/index.txt is stored as
  // index.txt and screen/320x320 leaves no trace in the names.
  std::unique_ptr<Mounted> Mount(const std::vector<std::string>& folders, bool light_map = false) {
    zip::ZipWriter writer;
    for (const std::string& folder : folders) {
      std::vector<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(kOut / folder)) {
        if (e.is_regular_file()) files.push_back(e.path());
      }
      // Directory iteration has no defined order; sorting adds the files in the same order on
      // every run.
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        // generic_string writes forward slashes on every platform, which is the separator ZIP
        // names use.
        const std::string name = fs::relative(f, kOut / folder).generic_string();
        // The span points into the temporary vector from ReadBytes, which lives just until this
        // full expression ends.
        EXPECT_TRUE(writer.Add(name, std::span<const uint8_t>(ReadBytes(f)), zip::Method::kDeflated)) << writer.error();
      }
    }
    if (light_map) {
      const std::vector<uint8_t> table = pieces::BuildLightMapFile();
      writer.Add("light_map.tbl", std::span<const uint8_t>(table), zip::Method::kDeflated);
    }
    auto m = std::make_unique<Mounted>();
    // The bytes must be in their final place before LoadBlock gets their address. Mounted is on
    // the heap, so handing the unique_ptr to the caller doesn't move them.
    m->zip = writer.Finish();
    RefPtr<PackArchive> archive = MakeRef<PackArchive>();
    // gtest's ASSERT macros need a function that returns void, so here a failure is recorded and
    // the function carries on.
    EXPECT_TRUE(archive->LoadBlock(m->zip.data(), m->zip.size()));
    m->fs = MakeRef<PackFileSystem>(archive);
    return m;
  }

  // The archives a program folder of that screen mounts, in its order.
  RefPtr<ArchiveSet> ProgramFolder(assetgen::ScreenSize screen) {
    RefPtr<ArchiveSet> set = MakeRef<ArchiveSet>();
    // Archives go in from the most particular to the most general: the 320x320 extra, then one of
    // wide or normal, then root for every screen.
    if (screen == assetgen::ScreenSize{320, 320}) set->Add(square_->fs);
    set->Add(assetgen::ClassOf(screen) == assetgen::SizeClass::kWide ? wide_->fs : normal_->fs);
    set->Add(root_->fs);
    return set;
  }

  // A file that can't be opened and an empty file both come back as an empty vector. Callers
  // assert on that or let the parser reject it.
  static std::vector<uint8_t> Read(FileSystem& fs, const std::u16string& name) {
    RefPtr<Stream> stream;
    OpenForReading(fs, stream, name);
    if (!stream) return {};
    std::vector<uint8_t> bytes(stream->Size());
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }

  // Every picture of the pack plays: the picture and its mask set up a
  // board, at the mask size or in zoom mode; every thumbnail fits the box.
  void CheckPack(FileSystem& fs, const IndexContents& index, int zoom, int box) {
    // An ASSERT in this helper leaves the helper, not the test: the remaining pictures are
    // skipped, but the caller goes on to its next check.
    for (const IndexPicture& p : index.pictures) {
      const std::string where = Utf16ToUtf8(p.picture);
      RefPtr<Bitmap> picture = LoadImageFile(&fs, p.picture, kLoadRgb565);
      ASSERT_TRUE(picture) << where;
      // The mask is read twice: here as bytes for the tools' parser, and below as a fresh stream
      // for the game's board. The two readings are then compared by number of pieces.
      const std::vector<uint8_t> mask_bytes = Read(fs, p.mask);
      pieces::MaskFileContents contents;
      std::string error;
      ASSERT_TRUE(pieces::ParseMaskFile(mask_bytes.data(), mask_bytes.size(), &contents, &error)) << error;
      EXPECT_TRUE(pieces::CheckCut(contents, &error)) << where << ": " << error;
      // Zoom is a shift, so each step doubles the size: a mask 240 wide needs a picture 480 wide
      // at zoom 1 and 240 wide at zoom 0.
      EXPECT_EQ(picture->Width(), contents.width << zoom) << where;
      EXPECT_EQ(picture->Height(), contents.height << zoom) << where;
      Board board(light_.get());
      RefPtr<Stream> masks;
      OpenForReading(fs, masks, p.mask);
      ASSERT_TRUE(board.Start(picture, masks)) << where;
      // Start isn't told the zoom, so this checks that the board arrives at the expected one from
      // the picture and mask alone.
      EXPECT_EQ(board.zoom, static_cast<uint32_t>(zoom)) << where;
      EXPECT_EQ(board.pieces.size(), contents.pieces.size());
      RefPtr<Bitmap> thumbnail = LoadImageFile(&fs, p.thumbnail, kLoadRgb565);
      ASSERT_TRUE(thumbnail) << Utf16ToUtf8(p.thumbnail);
      // The longer side must fill the box exactly and the other may not exceed it. Which side is
      // longer is taken from the mask; a square one is measured by its width.
      const bool wide = contents.width >= contents.height;
      EXPECT_EQ(wide ? thumbnail->Width() : thumbnail->Height(), box) << Utf16ToUtf8(p.thumbnail);
      EXPECT_LE(std::max(thumbnail->Width(), thumbnail->Height()), box);
    }
    RefPtr<Bitmap> cover = LoadImageFile(&fs, index.image, kLoadRgb565);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->Width(), cover->Height());
  }

  // A missing or empty overview ends the loop at that language, while a faulty one is recorded and
  // the other languages are still checked.
  void CheckOverviews(FileSystem& fs, const IndexContents& index) {
    for (const std::string& code : kLanguages) {
      std::string error;
      const std::vector<uint8_t> bytes = Read(fs, Utf8ToUtf16("overview_" + code + ".txt"));
      ASSERT_FALSE(bytes.empty()) << code;
      EXPECT_TRUE(CheckOverview(index, bytes, &error)) << code << ": " << error;
    }
  }

  std::unique_ptr<Mounted> root_, normal_, wide_, square_;
  // Boards get this as a raw pointer, so the fixture's reference has to outlive every board made
  // in CheckPack.
  RefPtr<LightMap> light_;
};

// The exact length CheckPack expects for a thumbnail's longer side. A sim_fr_size.x of 60 with a
// sim_fr_weight of 2 would give 56.
int Box(assetgen::ScreenSize screen) {
  const assetgen::Layout l = assetgen::MakeLayout(screen);
  return l.sim_fr_size.x - 2 * l.sim_fr_weight;
}

TEST_F(Shipped, BuiltInPackPlaysOnEveryScreen) {
  for (assetgen::ScreenSize screen : assetgen::kScreens) {
    SCOPED_TRACE(assetgen::ScreenName(screen));
    RefPtr<ArchiveSet> set = ProgramFolder(screen);
    IndexContents index;
    ASSERT_TRUE(ReadPackIndex(Read(*set, u"index.txt"), u"main", &index));
    EXPECT_EQ(index.id, u"main");
    // Wide screens share the masks' layout at double size, so their pictures must be twice the
    // mask in each direction.
    const int zoom = assetgen::ClassOf(screen) == assetgen::SizeClass::kWide ? 1 : 0;
    CheckPack(*set, index, zoom, Box(screen));
    CheckOverviews(*set, index);
  }
}

// The game's own pack reader agrees with the generator's reading of every
// shipped pack, and takes every overview to its last section.
TEST_F(Shipped, GameReadsEveryPackAndOverview) {
  const fs::path pak_path = kOut / "program" / "Patterns.pak";
  RefPtr<PackFileSystem> pak = PackFileSystem::Create(Utf8ToUtf16(pak_path.string()));
  ASSERT_TRUE(pak);
  // The base type FileSystem lets the stacked archives and the single pak go through the same
  // loop. The pak's default name is its own path.
  const struct {
    RefPtr<FileSystem> fs;
    std::u16string default_name;
  } packs[] = {{ProgramFolder({240, 320}), u"main"}, {pak, Utf8ToUtf16(pak_path.string())}};
  for (const auto& shipped : packs) {
    SCOPED_TRACE(Utf16ToUtf8(shipped.default_name));
    IndexContents expected;
    ASSERT_TRUE(ReadPackIndex(Read(*shipped.fs, u"index.txt"), shipped.default_name, &expected));
    RefPtr<Pack> pack = MakeRef<Pack>(shipped.fs);
    ASSERT_TRUE(pack->LoadIndex(shipped.default_name, u"index.txt"));
    EXPECT_EQ(pack->id, expected.id);
    EXPECT_EQ(pack->image, expected.image);
    // Must be fatal: the loop below indexes both lists with the same i.
    ASSERT_EQ(pack->pictures.size(), expected.pictures.size());
    for (size_t i = 0; i < expected.pictures.size(); ++i) {
      EXPECT_EQ(pack->pictures[i].picturePath, expected.pictures[i].picture);
      EXPECT_EQ(pack->pictures[i].maskPath, expected.pictures[i].mask);
      EXPECT_EQ(pack->pictures[i].thumbnailPath, expected.pictures[i].thumbnail);
    }
    for (const std::string& code : kLanguages) {
      // A new Pack for each language, so that texts loaded for one can't satisfy the checks for
      // the next.
      RefPtr<Pack> translated = MakeRef<Pack>(shipped.fs);
      ASSERT_TRUE(translated->LoadIndex(shipped.default_name, u"index.txt"));
      EXPECT_TRUE(translated->LoadOverview(Utf8ToUtf16("overview_" + code + ".txt"))) << code;
      // One name for the pack wherever the player meets it: the carousel
      // shows the title, the pack-completed screen the name.
      EXPECT_FALSE(translated->name.empty()) << code;
      EXPECT_EQ(Utf16ToUtf8(translated->title), Utf16ToUtf8(translated->name)) << code;
      for (const PictureRecord& picture : translated->pictures) {
        EXPECT_FALSE(picture.text.empty()) << code << " " << Utf16ToUtf8(picture.picturePath);
      }
    }
  }
}

// Piece counts are collected in index order, because the order of the pictures is what the rounds
// below are cut from.
TEST_F(Shipped, BuiltInPackGoesFromEasyToHardOverFourShapes) {
  IndexContents index;
  ASSERT_TRUE(ReadPackIndex(Read(*root_->fs, u"index.txt"), u"main", &index));
  // Fatal because the rounds below step through exactly three groups of four.
  ASSERT_EQ(index.pictures.size(), 12u);
  std::map<int, int> shapes;  // the game's ratio (long << 10) / short, by count
  // This shares its name with the namespace. The pieces:: below still finds the namespace, since
  // lookup before :: ignores variables.
  std::vector<int> pieces;
  for (const IndexPicture& p : index.pictures) {
    const std::vector<uint8_t> bytes = Read(*root_->fs, p.mask);
    pieces::MaskFileContents contents;
    std::string error;
    ASSERT_TRUE(pieces::ParseMaskFile(bytes.data(), bytes.size(), &contents, &error)) << error;
    // Long side over short, so portrait and landscape count as one shape. The division truncates:
    // 4:3 gives 4096 / 3 = 1365, and 16:9 gives 16384 / 9 = 1820.
    const int rm = (std::max(contents.width, contents.height) << 10) / std::min(contents.width, contents.height);
    ++shapes[rm];
    pieces.push_back(static_cast<int>(contents.pieces.size()));
  }
  EXPECT_EQ(shapes, (std::map<int, int>{{1024, 3}, {1365, 3}, {1536, 3}, {1820, 3}}));
  EXPECT_EQ(*std::min_element(pieces.begin(), pieces.end()), 12);
  EXPECT_EQ(*std::max_element(pieces.begin(), pieces.end()), 108);
  // Each round of four is harder than every picture of the round before.
  for (size_t round = 1; round < 3; ++round) {
    // Round 1 compares pictures 4 to 7 with 0 to 3, and round 2 compares 8 to 11 with 4 to 7. The
    // fewest pieces of the later group must exceed the most of the earlier.
    const int before = *std::max_element(pieces.begin() + static_cast<long>(4 * (round - 1)),
                                         pieces.begin() + static_cast<long>(4 * round));
    const int now = *std::min_element(pieces.begin() + static_cast<long>(4 * round),
                                      pieces.begin() + static_cast<long>(4 * round + 4));
    EXPECT_GT(now, before) << "round " << round + 1;
  }
}

TEST_F(Shipped, SecondPackIsAPakOfItsOwn) {
  const fs::path path = kOut / "program" / "Patterns.pak";
  RefPtr<PackFileSystem> pak = PackFileSystem::Create(Utf8ToUtf16(path.string()));
  ASSERT_TRUE(pak);
  IndexContents index;
  ASSERT_TRUE(ReadPackIndex(Read(*pak, u"index.txt"), Utf8ToUtf16(path.string()), &index));
  // The default name passed in was the file's path, so this id has to come from the pack itself.
  EXPECT_EQ(index.id, u"patterns");
  EXPECT_GE(index.pictures.size(), 6u);
  CheckPack(*pak, index, 0, Box({480, 640}));
  CheckOverviews(*pak, index);
  // Its masks are its own.
  std::set<std::u16string> masks;
  for (const IndexPicture& p : index.pictures) masks.insert(p.mask);
  IndexContents main;
  ASSERT_TRUE(ReadPackIndex(Read(*root_->fs, u"index.txt"), u"main", &main));
  // Masks are compared by path within the pack, not by content.
  for (const IndexPicture& p : main.pictures) EXPECT_FALSE(masks.count(p.mask)) << Utf16ToUtf8(p.mask);
}

TEST_F(Shipped, OwnPicturesOfEveryShapeGetThreeDifficulties) {
  // The choice the difficulty screen makes: masks within 80 of the picture's
  // ratio that the picture is wide enough for, counted by distinct pieces.
  std::vector<std::pair<int, int>> masks;  // (ratio, pieces) with widths below
  // Runs parallel to masks: entry i of both describes one mask, so add must push to the two
  // together.
  std::vector<int> widths;
  // Gathers the masks of one pack. A failed ASSERT leaves just this lambda, and the test continues
  // with what was gathered so far.
  auto add = [&](FileSystem& fs) {
    IndexContents index;
    ASSERT_TRUE(ReadPackIndex(Read(fs, u"index.txt"), u"x", &index));
    for (const IndexPicture& p : index.pictures) {
      const std::vector<uint8_t> bytes = Read(fs, p.mask);
      pieces::MaskFileContents c;
      std::string error;
      ASSERT_TRUE(pieces::ParseMaskFile(bytes.data(), bytes.size(), &c, &error));
      masks.emplace_back((std::max(c.width, c.height) << 10) / std::min(c.width, c.height),
                         static_cast<int>(c.pieces.size()));
      widths.push_back(c.width);
    }
  };
  add(*root_->fs);
  RefPtr<PackFileSystem> pak = PackFileSystem::Create(Utf8ToUtf16((kOut / "program" / "Patterns.pak").string()));
  ASSERT_TRUE(pak);
  add(*pak);
  // The ratios are 1365, 1536, 1024, 1820 and again 1365, the last from an upright picture.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{800, 600}, {900, 600}, {600, 600}, {1280, 720},
                                                             {600, 800}}) {
    const int rp = (std::max(w, h) << 10) / std::min(w, h);
    std::set<int> counts;
    for (size_t i = 0; i < masks.size(); ++i) {
      // For 800x600 the ratio may run from 1285 to 1445, which shuts out the 1536 shape. The width
      // test in whole numbers asks for more than four fifths of the mask's width: a picture 600
      // wide takes masks up to 749. The set counts equal piece numbers once.
      if (std::abs(rp - masks[i].first) <= 80 && 5 * w > 4 * widths[i]) counts.insert(masks[i].second);
    }
    EXPECT_GE(counts.size(), 3u) << w << "x" << h;
  }
}

TEST_F(Shipped, HelpReadsWholeInEveryLanguage) {
  // Every language is held to this same list of topic ids.
  const std::vector<std::u16string> ids = {u"10", u"20", u"30", u"31", u"32", u"40"};
  for (const std::string& code : kLanguages) {
    std::string error;
    const std::vector<uint8_t> bytes = Read(*root_->fs, Utf8ToUtf16("help_" + code + ".txt"));
    EXPECT_TRUE(CheckHelpFile(bytes, ids, &error)) << code << ": " << error;
    std::vector<HelpTopicText> topics;
    ASSERT_TRUE(ReadHelpFile(bytes, &topics));
    // About names the photographers.
    if (code == "en") {
      // Looks in the last topic of the file, so the topic with the credits has to stay at the end.
      EXPECT_NE(topics.back().text.find(u"Derek Jensen"), std::u16string::npos);
    }
  }
}

TEST_F(Shipped, LanguageFilesLoadThroughTheTranslator) {
  const fs::path program = kOut / "program";
  for (const std::string& code : kLanguages) {
    // English has the plain name; the others put their code after the extension, as in
    // QelPuzzle.txt.de.
    const fs::path file = program / (code == "en" ? std::string("QelPuzzle.txt") : "QelPuzzle.txt." + code);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    std::string error;
    EXPECT_TRUE(CheckLanguageFile(bytes, Utf8ToUtf16(code), &error)) << code << ": " << error;
    // The way the game starts with it: the code picks help and overview files.
    ASSERT_TRUE(Translator::LoadLanguageFile(Utf8ToUtf16(file.string()))) << code;
    EXPECT_EQ(Translator::LoadString(101), Utf8ToUtf16(code));
    // Formats string 150 of the language just loaded, so the load has to come first. Minutes and
    // seconds are padded to two digits, hours are not.
    const std::u16string time = FormatString(150, {int32_t{1}, int32_t{2}, int32_t{3}});
    EXPECT_NE(time.find(u"1:02:03"), std::u16string::npos) << code;
    if (code != "en") {
      // A file that still carries the English wording for this string fails here.
      EXPECT_NE(time, u"Time: 1:02:03") << code;
    }
  }
  // The translator is shared by the whole process; clearing it keeps the last language from
  // leaking into later tests.
  Translator::Instance().Clear();
}

TEST_F(Shipped, CreditsNameEveryPhotograph) {
  // A missing file reads as empty, and then the searches below fail.
  const std::vector<uint8_t> bytes = ReadBytes(kOut / "program" / "CREDITS");
  const std::string credits(bytes.begin(), bytes.end());
  IndexContents index;
  ASSERT_TRUE(ReadPackIndex(Read(*root_->fs, u"index.txt"), u"main", &index));
  for (const IndexPicture& p : index.pictures) {
    // Searches for the name as UTF-8 bytes, so the credits must spell it exactly as the index
    // does.
    EXPECT_NE(credits.find(Utf16ToUtf8(p.name)), std::string::npos) << Utf16ToUtf8(p.name);
  }
  EXPECT_NE(credits.find("Licence:"), std::string::npos);
}

}  // namespace
}  // namespace qel::packs
