// Checks of what the build shipped: the archives under resources/ and the
// program folders, read back through the game's own readers.
#include "assetgen/resources.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>

#include "assetgen/canvas.h"
#include "assetgen/image_files.h"
#include "assetgen/skin_checks.h"
#include "assetgen/tiles.h"
#include "base/utf.h"
#include "packs/assembly.h"
#include "pieces/file_output.h"
#include "pieces/light_table.h"
#include "storage/pack_archive.h"
#include "storage/pack_file_system.h"
#include "testing/temp_dir.h"
#include "zip/zip_writer.h"

namespace qel::assetgen {
namespace {

namespace fs = std::filesystem;

// The painters leave cairo's and fontconfig's caches behind; give them back
// at the end so that the leak checker sees nothing of ours.
class DrawingCaches : public ::testing::Environment {
 public:
  void TearDown() override { ReleaseDrawingCaches(); }
};
// The initialiser registers the environment before main() runs the tests; the pointer itself is
// not used. GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kDrawingCaches =
    ::testing::AddGlobalTestEnvironment(new DrawingCaches);

const std::string kResources = QEL_RESOURCE_DIR;
const std::string kPrograms = QEL_PROGRAM_DIR;

// A decoded skin, or a failure message.
struct Decoded {
  RgbImage image;
  // Colour components per pixel: 3 for a BMP, and for a JPEG what its decoder reports. It tells a
  // grey JPEG from a colour one, which the RGB pixels alone would not show.
  int components = 0;
  bool ok = false;
};
// A file that cannot be read leaves ok false and the image empty, so callers test ok before they
// touch pixels.
Decoded DecodeSkin(FileSystem& files, const std::string& name) {
  Decoded d;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(files, name, &bytes)) return d;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bmp") == 0) {
    d.ok = DecodeBmp24(bytes, &d.image);
    d.components = 3;
  } else {
    d.ok = DecodeJpeg(bytes, &d.image, &d.components);
  }
  return d;
}

// Mean absolute difference per channel, from 0 to 255 for pictures of one size. Pictures of
// different sizes give 1e9, which fails every upper limit used below.
double MeanDifference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return sum / a.pixels.size();
}

TEST(Resources, ArchivesOnDiskAreThisBuildsBytesAndReadBackWhole) {
  ResourceSet set;
  std::string error;
  ASSERT_TRUE(AddLayoutAndSkins(set, &error)) << error;
  std::vector<packs::LooseFile> loose;
  // The packs go into the same set after the skins, since the archives on disk hold both. Entry
  // order is part of the bytes compared below, so this must follow the order of the real build.
  ASSERT_TRUE(packs::AddPacks(set, &loose, &error)) << error;
  for (int a = 0; a < kArchiveCount; ++a) {
    SCOPED_TRACE(ArchiveName(a));
    std::vector<uint8_t> built, on_disk;
    ASSERT_TRUE(set.BuildArchive(a, &built, &error)) << error;
    ASSERT_TRUE(pieces::ReadWholeFile(kResources + "/" + ArchiveName(a), &on_disk, &error)) << error;
    // The same bytes from two runs: the build is deterministic.
    EXPECT_TRUE(built == on_disk) << "the archive on disk differs from a fresh build";
    auto files = PackFileSystem::Create(Utf8ToUtf16(kResources + "/" + ArchiveName(a)));
    ASSERT_TRUE(files);
    // The set's own count is the measure: an entry the reader skipped would make its count
    // smaller.
    EXPECT_EQ(files->archive()->entry_count(), set.entries(a).size());
    for (const ResourceEntry& entry : set.entries(a)) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(ReadWhole(*files, entry.name, &back)) << entry.name;
      // entry.data already carries the padding from ResourceSet::Add, so the comparison is with
      // the bytes really written, not with what the painter delivered.
      EXPECT_TRUE(back == entry.data) << entry.name;
    }
  }
}

TEST(Resources, ProgramFoldersHoldWhatTheInstallerKeeps) {
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    std::set<std::string> archives;
    for (const auto& item : fs::directory_iterator(kPrograms + "/" + ScreenName(screen))) {
      // Only .dat files are compared, so other files in the folder do not disturb the check.
      if (item.path().extension() == ".dat") archives.insert(item.path().filename().string());
    }
    // The class is worked out from the width here rather than taken from ClassArchive, so that a
    // mistake there cannot hide itself.
    const bool wide = screen.width == 480;
    const std::set<std::string> expected = {"Game_" + ScreenName(screen) + ".dat",
                                            wide ? "GameWide.dat" : "GameNormal.dat", "GameRoot.dat"};
    EXPECT_EQ(archives, expected);
    auto mounted = MountProgramFolder(kPrograms, screen);
    ASSERT_TRUE(mounted);
    EXPECT_EQ(mounted->members().size(), 3u);
  }
}

TEST(Resources, EveryScreenLoadsItsColumnWithEveryKeyItNeeds) {
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    auto files = MountProgramFolder(kPrograms, screen);
    ASSERT_TRUE(files);
    LayoutTable table;
    std::u16string message;
    // The table is loaded through the mounted folder, so this also shows that the root archive in
    // each folder can be reached.
    ASSERT_TRUE(LoadShippedTable(*files, screen, &table, &message)) << Utf16ToUtf8(message);
    // The keys with which a screen breaks when they read 0.
    for (const char* key : {"gp_auto_merge", "std_btn_height", "sim_cols", "sim_rows", "sim_width", "sim_height",
                            "sim_bot_edge", "sgm_big_size", "sgm_small_size", "opt_blink", "opt_vibro",
                            "mess_center"}) {
      EXPECT_GT(table.GetInt(key), 0) << key;
    }
    EXPECT_GT(table.GetPoint("sim_fr_size").x, 0);
    EXPECT_GT(table.GetPoint("sim_fr_size").y, 0);
    EXPECT_GT(table.GetRect("ov_view").Width(), 0);
    EXPECT_GT(table.GetRect("hlp_rect").Width(), 0);
    EXPECT_FALSE(table.GetRect("sc_img_rect").IsEmpty());
    EXPECT_FALSE(table.GetString("intro1").empty());
    EXPECT_NE(table.GetInt("opt_blink"), table.GetInt("opt_vibro"));
    // Equal points fall together in a set, so three members mean that no two difficulty positions
    // coincide.
    std::set<std::pair<int, int>> places;
    for (const char* key : {"diff_pos1", "diff_pos2", "diff_pos3"}) {
      places.insert({table.GetPoint(key).x, table.GetPoint(key).y});
    }
    EXPECT_EQ(places.size(), 3u);
    for (int i = 1; i <= 5; ++i) {
      for (const char* prefix : {"mm_btn", "gm_btn"}) {
        const Rect& r = table.GetRect(prefix + std::to_string(i));
        EXPECT_FALSE(r.IsEmpty()) << prefix << i;
        // Each button is compared with the one before it, 2 with 1 up to 5 with 4, within its own
        // menu. The first has no predecessor.
        if (i > 1) {
          EXPECT_FALSE(r == table.GetRect(prefix + std::to_string(i - 1))) << prefix << i;
        }
      }
      EXPECT_FALSE(table.GetString("intro" + std::to_string(i)).empty());
    }
    // This value names the size itself, for example "240x320", so it shows that the column read
    // was the one for this screen and not a neighbour.
    EXPECT_EQ(table.GetString("std_resolution"), Utf8ToUtf16(ScreenName(screen)));
  }
}

TEST(Resources, EverySkinHasItsKindAndTheSizeTheLayoutImplies) {
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    auto files = MountProgramFolder(kPrograms, screen);
    LayoutTable table;
    std::u16string message;
    ASSERT_TRUE(LoadShippedTable(*files, screen, &table, &message));
    // The expected sizes are derived from the shipped table together with a fresh layout, so a
    // picture that no longer fits the table is caught here.
    for (const ExpectedSkin& skin : ExpectedSkins(table, MakeLayout(screen))) {
      SCOPED_TRACE(skin.name);
      const Decoded d = DecodeSkin(*files, skin.name);
      ASSERT_TRUE(d.ok);
      EXPECT_EQ(d.image.width, skin.width);
      EXPECT_EQ(d.image.height, skin.height);
      switch (skin.kind) {
        case SkinKind::kColourJpeg: EXPECT_EQ(d.components, 3); break;
        case SkinKind::kGreyJpeg: EXPECT_EQ(d.components, 1); break;
        case SkinKind::kColourBmp: break;
        // DecodeSkin reports 3 components for every BMP, so greyness has to be shown pixel by
        // pixel. The loop steps by 3 and compares green and blue with red. ASSERT ends the test at
        // the first coloured pixel instead of reporting thousands.
        case SkinKind::kGreyBmp:
          for (size_t i = 0; i < d.image.pixels.size(); i += 3) {
            ASSERT_EQ(d.image.pixels[i], d.image.pixels[i + 1]);
            ASSERT_EQ(d.image.pixels[i], d.image.pixels[i + 2]);
          }
          break;
      }
    }
  }
}

// The opaque skins are cut from what they cover, so they must agree with it.
TEST(Resources, OpaqueSkinsMatchTheBackgroundsTheyCover) {
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    const Layout l = MakeLayout(screen);
    auto files = MountProgramFolder(kPrograms, screen);
    const Decoded menu = DecodeSkin(*files, "Menu/main_menu.jpg");
    ASSERT_TRUE(menu.ok);
    for (int i = 0; i < 5; ++i) {
      const Decoded plate = DecodeSkin(*files, "Menu/mm" + std::to_string(i + 1) + "_norm.jpg");
      ASSERT_TRUE(plate.ok);
      // Plate and background are compressed as separate JPEGs, so they cannot match exactly. The
      // limit is a mean of 2.5 levels per channel.
      EXPECT_LT(MeanDifference(plate.image, menu.image.Crop(l.mm_btn[i])), 2.5) << i;
    }
    // The unpressed soft keys are part of every soft-key background.
    const Decoded bar = DecodeSkin(*files, "Menu/button.jpg");
    ASSERT_TRUE(bar.ok);
    // Rect takes left, top, right, bottom. On a screen 320 high, a std_btn_height of 24 would give
    // the rows from 296 up to, but not including, 320.
    const Rect band{0, screen.height - l.std_btn_height, screen.width, screen.height};
    for (const char* name : {"Menu/custom_menu.jpg", "Menu/overview.jpg", "Menu/congratulation.jpg",
                             "Menu/menu_select_image.jpg", "Menu/menu_select_pack.jpg", "Menu/help.jpg"}) {
      const Decoded background = DecodeSkin(*files, name);
      ASSERT_TRUE(background.ok);
      EXPECT_LT(MeanDifference(bar.image, background.image.Crop(band)), 2.5) << name;
    }
    // The pressed keys differ from the bar only where their plates are.
    const Decoded left = DecodeSkin(*files, "Menu/left.jpg");
    ASSERT_TRUE(left.ok);
    // The pressed key must be visibly different: its mean difference has to exceed 3.0, above the
    // 2.5 that is accepted as equal elsewhere in this test.
    EXPECT_GT(MeanDifference(left.image, bar.image.Crop(Rect{0, 0, l.softkey_width, l.std_btn_height})), 3.0);
    // The check boxes have no mask: their corners are the panel they sit on.
    const Decoded dialog = DecodeSkin(*files, "Menu/custom_menu.jpg");
    const Decoded box = DecodeSkin(*files, "Menu/cbox_off.jpg");
    ASSERT_TRUE(dialog.ok && box.ok);
    // The same check box picture is used in both option rows, so its top left pixel has to agree
    // with the panel at both places.
    for (int row : {l.opt_blink, l.opt_vibro}) {
      const int x = l.opt_left + l.combo_offset.x, y = row + l.combo_offset.y;
      // Single pixels stray further than a mean does, so each channel may be off by 6 levels here.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(box.image.At(0, 0)[c], dialog.image.At(x, y)[c], 6);
    }
  }
}

TEST(Resources, FocusFrameSkinTilesIntoAnySize) {
  for (ScreenSize screen : kScreens) {
    SCOPED_TRACE(ScreenName(screen));
    auto files = MountProgramFolder(kPrograms, screen);
    const Decoded alpha = DecodeSkin(*files, "Menu/opt_frame_alpha.jpg");
    ASSERT_TRUE(alpha.ok);
    const int f = alpha.image.width;
    // Corners of 10 pixels on both sides leave f - 20 pixels between them, so 21 is the smallest
    // size with a middle at all. With a smaller skin the loops below would run over nothing and
    // pass.
    ASSERT_GE(f, 21);
    // The edges repeat along their length; the middle, which the frame
    // never shows, is empty.
    for (int y = 0; y < 10; ++y) {
      // Each row of the top edge is compared with its own first pixel after the corner, so the
      // edge may vary across its thickness but not along its length.
      for (int x = 10; x < f - 10; ++x) EXPECT_NEAR(alpha.image.At(x, y)[0], alpha.image.At(10, y)[0], 3);
    }
    for (int y = 10; y < f - 10; ++y) {
      for (int x = 10; x < f - 10; ++x) EXPECT_LE(alpha.image.At(x, y)[0], 3);
    }
  }
}

TEST(Resources, FadesRunFromOpaqueAtTheEdgeTheTextLeavesBy) {
  auto files = MountProgramFolder(kPrograms, {240, 320});
  const Decoded up = DecodeSkin(*files, "Menu/overview_up.jpg");
  const Decoded down = DecodeSkin(*files, "Menu/overview_down.jpg");
  const Decoded left = DecodeSkin(*files, "Menu/help_left_frame.jpg");
  const Decoded right = DecodeSkin(*files, "Menu/help_right_frame.jpg");
  ASSERT_TRUE(up.ok && down.ok && left.ok && right.ok);
  // In these masks 255 is opaque and 0 is clear. The limits of 250 and 5 leave room for JPEG loss
  // at the ends, and the samples at x = 5 and y = 7 are arbitrary places along the fade.
  EXPECT_GE(up.image.At(5, 0)[0], 250);
  EXPECT_LE(up.image.At(5, up.image.height - 1)[0], 5);
  EXPECT_LE(down.image.At(5, 0)[0], 5);
  EXPECT_GE(down.image.At(5, down.image.height - 1)[0], 250);
  EXPECT_GE(left.image.At(0, 7)[0], 250);
  EXPECT_LE(left.image.At(left.image.width - 1, 7)[0], 5);
  EXPECT_GE(right.image.At(right.image.width - 1, 7)[0], 250);
  EXPECT_LE(right.image.At(0, 7)[0], 5);
}

TEST(Resources, TextGrainIsGreyTileableAndSpansTheRange) {
  auto files = MountProgramFolder(kPrograms, {240, 320});
  const Decoded noise = DecodeSkin(*files, "Menu/noise.bmp");
  ASSERT_TRUE(noise.ok);
  const RgbImage& n = noise.image;
  // The starting values are reversed, so the first pixel sets both of them.
  int low = 255, high = 0;
  for (size_t i = 0; i < n.pixels.size(); i += 3) {
    low = std::min<int>(low, n.pixels[i]);
    high = std::max<int>(high, n.pixels[i]);
  }
  EXPECT_LE(low, 2);
  EXPECT_GE(high, 253);
  // Across the seam the grain steps no more than between neighbours inside.
  double seam = 0, inside = 0;
  // The seam joins the last column to the first, as when two tiles lie side by side. Columns 31
  // and 32 serve as the ordinary neighbours, so the tile must be at least 33 pixels wide.
  for (int y = 0; y < n.height; ++y) {
    seam += std::abs(n.At(n.width - 1, y)[0] - n.At(0, y)[0]);
    inside += std::abs(n.At(31, y)[0] - n.At(32, y)[0]);
  }
  // The margin is 60 percent plus 4 levels a row: with 64 rows and an inside sum of 640, the seam
  // sum must stay below 1280.
  EXPECT_LT(seam, inside * 1.6 + n.height * 4);
}

TEST(Resources, DissolveEatsTheWholePictureFromThePieceOutlines) {
  auto files = MountProgramFolder(kPrograms, {240, 320});
  const Decoded cells = DecodeSkin(*files, "Menu/cells.bmp");
  ASSERT_TRUE(cells.ok);
  const RgbImage& tile = cells.image;
  // The game's erosion over a picture tiled with the pattern: holes start
  // at the seed pixels and grow by one pixel (4 neighbours) each 70 ms step.
  const int w = tile.width * 3, h = tile.height * 3;
  std::vector<uint8_t> gone(static_cast<size_t>(w) * h);
  int seeds = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = tile.At(x % tile.width, y % tile.height);
      // Stored as 0 or 1, so the same array serves as the map of holes and adds up to the number
      // of seeds.
      gone[y * w + x] = IsDissolveSeed(p);
      if (!gone[y * w + x]) {
        // A pixel that is not a seed must have at least one channel at 64 or more, which keeps it
        // well apart from the dark seeds.
        EXPECT_TRUE(p[0] >= 64 || p[1] >= 64 || p[2] >= 64);
      }
      seeds += gone[y * w + x];
    }
  }
  // Without a seed nothing would ever grow, and the loop below would stop after a single pass.
  ASSERT_GT(seeds, 0);
  int steps = 0;
  // The last pass changes nothing but is counted too. If the pixel furthest from a seed is 12
  // steps away, 12 passes grow holes, the 13th finds no change, and steps ends at 13.
  for (bool changed = true; changed; ++steps) {
    changed = false;
    // Growth is read from gone and written to next. In a single array, a hole met early in a row
    // would run on to the end of that row within one pass.
    std::vector<uint8_t> next = gone;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (gone[y * w + x]) continue;
        if ((x > 0 && gone[y * w + x - 1]) || (x + 1 < w && gone[y * w + x + 1]) ||
            (y > 0 && gone[(y - 1) * w + x]) || (y + 1 < h && gone[(y + 1) * w + x])) {
          next[y * w + x] = 1;
          changed = true;
        }
      }
    }
    gone.swap(next);
  }
  EXPECT_TRUE(std::all_of(gone.begin(), gone.end(), [](uint8_t g) { return g == 1; }));
  // About a second and a half at 70 ms a step: long enough to be seen.
  EXPECT_GE(steps, 10);
  EXPECT_LE(steps, 30);
}

TEST(Resources, LightMapHasTheNeutralLevelWhereTheGameExpectsIt) {
  auto files = MountProgramFolder(kPrograms, {480, 800});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWhole(*files, "light_map.tbl", &bytes));
  pieces::ShadeTable table;
  ASSERT_TRUE(pieces::ReadShadeTable(bytes.data(), bytes.size(), &table));
  // Row 64 of the table has to return each of the 64 channel levels unchanged, so drawing at that
  // light leaves a picture as it is.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(table[64][i], i);
  EXPECT_LT(table[44][48], 48);  // a pressed soft key is darker
  EXPECT_GT(table[117][48], 48);  // a pressed caption's outline is bright
}

// zlib's CRC-32 made to come out 0: four bytes chosen by walking the table
// backwards from the wanted register.
std::vector<uint8_t> WithZeroCrc(std::vector<uint8_t> data) {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // This builds the table for the reflected CRC-32 polynomial, the one zlib uses.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  // crc32() returns the register inverted, so inverting it again gives the state from which the
  // next byte would continue.
  uint32_t reg = ~static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  const uint32_t want = 0xFFFFFFFFu;  // the register whose final value is 0
  uint8_t index[4];
  uint32_t r = want;
  for (int i = 3; i >= 0; --i) {
    for (uint32_t k = 0; k < 256; ++k) {
      // The shift clears the top byte of the register, so the top byte of the result comes from
      // the table entry alone. Those top bytes are all different, so exactly one k matches.
      if ((table[k] >> 24) == (r >> 24)) {
        index[i] = static_cast<uint8_t>(k);
        // Undoes one update as far as it is known: the low byte of the earlier register is lost
        // and left as 0. Four steps need only the top bytes, which stay correct.
        r = (r ^ table[k]) << 8;
        break;
      }
    }
  }
  for (int i = 0; i < 4; ++i) {
    // This byte turns the register's low byte into the wanted index. After four updates the old
    // register has been shifted out entirely, so the result no longer depends on data.
    data.push_back(static_cast<uint8_t>((reg ^ index[i]) & 0xFF));
    reg = (reg >> 8) ^ table[index[i]];
  }
  return data;
}

TEST(Resources, AFileWhoseCrcWouldBeZeroIsPaddedAndStillFound) {
  // Three letters and the four chosen bytes make 7 bytes. The assertion below shows that the
  // project's CRC agrees with zlib's on them.
  const std::vector<uint8_t> zero = WithZeroCrc({'Q', 'e', 'l'});
  ASSERT_EQ(zip::Crc32(zero), 0u);
  const struct {
    const char* name;
    size_t grows_by;
  } cases[] = {{"Menu/x.jpg", 1}, {"Menu/x.bmp", 1}, {"x.tbl", 1}, {"x.txt", 2}};
  for (const auto& c : cases) {
    std::vector<uint8_t> data = zero;
    EXPECT_TRUE(AvoidZeroCrc(c.name, data)) << c.name;
    EXPECT_EQ(data.size(), zero.size() + c.grows_by) << c.name;
    EXPECT_NE(zip::Crc32(data), 0u) << c.name;
    ResourceSet set;
    std::string error;
    // Add receives the unpadded bytes, so finding the entry below shows that Add does the padding
    // itself.
    ASSERT_TRUE(set.Add(kRootArchive, c.name, zero, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(set.BuildArchive(kRootArchive, &bytes, &error)) << error;
    auto archive = MakeRef<PackArchive>();
    ASSERT_TRUE(archive->LoadBlock(bytes.data(), bytes.size()));
    EXPECT_TRUE(archive->Find(Utf8ToUtf16(c.name))) << c.name;
  }
  std::vector<uint8_t> plain = {'Q', 'e', 'l'};
  // A file whose CRC is not 0 must come back untouched, with its length still 3.
  EXPECT_FALSE(AvoidZeroCrc("x.jpg", plain));
  EXPECT_EQ(plain.size(), 3u);
}

TEST(Resources, ASetRefusesNamesTheGameCouldNotFind) {
  ResourceSet set;
  std::string error;
  EXPECT_TRUE(set.Add(kRootArchive, "Menu/a.jpg", {1, 2, 3}, &error));
  EXPECT_FALSE(set.Add(kRootArchive, "Menu/a.jpg", {4}, &error));  // twice in one archive
  EXPECT_TRUE(set.Add(kNormalArchive, "Menu/a.jpg", {4}, &error));  // another archive may override
  // The refusals from here on concern a leading slash, a backslash, a name of 128 characters, and
  // index 9, the first one past the last archive.
  EXPECT_FALSE(set.Add(kRootArchive, "/Menu/b.jpg", {1}, &error));
  EXPECT_FALSE(set.Add(kRootArchive, "Menu\\b.jpg", {1}, &error));
  EXPECT_FALSE(set.Add(kRootArchive, std::string(128, 'a'), {1}, &error));
  EXPECT_FALSE(set.Add(kArchiveCount, "Menu/c.jpg", {1}, &error));
}

}  // namespace
}  // namespace qel::assetgen
