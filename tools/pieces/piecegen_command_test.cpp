/*
 * Runs the tool inside the test process, with string streams in place of the console, and judges
 * it by exit code, messages and the files it leaves. Each test works in its own temporary folder.
 * Results are read back by independent steps: masks through ParseMaskFile, the picture's header
 * through libpng. The last test calls WriteFileAtomically directly, without a command line.
 */
#include "pieces/piecegen_command.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <sstream>

#include "pieces/file_output.h"
#include "pieces/light_table.h"
#include "pieces/mask_file.h"
#include "testing/temp_dir.h"

namespace qel::pieces {
namespace {

struct Outcome {
  int code;
  std::string out, err;
};

Outcome Piecegen(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int code = RunPiecegen(args, out, err);
  return Outcome{code, out.str(), err.str()};
}

// EXPECT_TRUE is used because gtest's ASSERT macros need a function returning void. After a failed
// read the caller goes on with whatever bytes there are.
std::vector<uint8_t> Read(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
  return bytes;
}

TEST(Piecegen, WritesTheLightMap) {
  testing::TempDir dir;
  const auto path = dir.path() / "light_map.tbl";
  ASSERT_EQ(Piecegen({"lightmap", path.string()}).code, 0);
  EXPECT_EQ(Read(path), BuildLightMapFile());
}

TEST(Piecegen, CutsAZoomMaskAndVerifiesItAgainstItsPicture) {
  testing::TempDir dir;
  const std::string mask = (dir.path() / "m24.msk").string();
  // The size is the picture's: 720x480 halves to a 360x240 mask, and 6 x 4 gives the 24 pieces
  // expected below.
  const Outcome cut = Piecegen({"cut", "--size", "720x480", "--grid", "6x4", "--seed", "9", "--zoom", "--flags", "1", mask});
  ASSERT_EQ(cut.code, 0) << cut.err;
  const std::vector<uint8_t> bytes = Read(mask);
  MaskFileContents contents;
  std::string error;
  ASSERT_TRUE(ParseMaskFile(bytes.data(), bytes.size(), &contents, &error)) << error;
  EXPECT_EQ(contents.width, 360);
  EXPECT_EQ(contents.height, 240);
  EXPECT_EQ(contents.flags, 1u);
  EXPECT_EQ(contents.pieces.size(), 24u);

  EXPECT_EQ(Piecegen({"verify", mask, "--picture", "720x480"}).code, 0);
  EXPECT_EQ(Piecegen({"verify", mask, "--picture", "360x240"}).code, 0);
  // The width is twice the mask's but the height is equal to it, so neither of the two allowed
  // fits holds.
  const Outcome wrong = Piecegen({"verify", mask, "--picture", "720x240"});
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("does not fit"), std::string::npos);

  std::vector<uint8_t> damaged = bytes;
  // One missing byte at the end must be enough for a refusal. The code is 1, not 2, because the
  // command line itself is sound.
  damaged.resize(damaged.size() - 1);
  std::filesystem::path broken = dir.path() / "broken.msk";
  ASSERT_TRUE(WriteFileAtomically(broken, damaged, &error)) << error;
  EXPECT_EQ(Piecegen({"verify", broken.string()}).code, 1);
}

TEST(Piecegen, DrawsAPreview) {
  testing::TempDir dir;
  const std::string png_path = (dir.path() / "cut.png").string();
  // Without --zoom a mask pixel is one picture pixel, so the expected picture is 200 + 15 + 18 =
  // 233 wide and 120 + 10 + 18 = 148 high.
  const Outcome run = Piecegen({"preview", "--size", "200x120", "--grid", "4x3", "--gap", "5", png_path});
  ASSERT_EQ(run.code, 0) << run.err;
  FILE* f = std::fopen(png_path.c_str(), "rb");
  ASSERT_TRUE(f);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a nonzero value, which then fails the
  // assertion.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, f);
  png_read_info(png, info);
  // The mask, the gaps between the 4 x 3 pieces and a margin of gap + 4.
  EXPECT_EQ(png_get_image_width(png, info), 200u + 3 * 5 + 2 * 9);
  EXPECT_EQ(png_get_image_height(png, info), 120u + 2 * 5 + 2 * 9);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
}

TEST(Piecegen, RefusesBadCommandLines) {
  testing::TempDir dir;
  const std::string out = (dir.path() / "x.msk").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"slice", out},
      {"cut", "--size", "320x240", out},                                   // no grid
      {"cut", "--size", "320by240", "--grid", "4x3", out},
      {"cut", "--size", "320x240", "--grid", "1x3", out},
      {"cut", "--size", "321x240", "--grid", "4x3", "--zoom", out},        // odd zoomed picture
      {"cut", "--size", "320x240", "--grid", "4x3", "--seed", "-1", out},
      {"cut", "--size", "320x240", "--grid", "4x3", "--colour", "red", out},
      {"cut", "--size", "320x240", "--grid", "4x3"},                       // no output
      {"cut", "--size", "320x240", "--grid", "4x3", "--seed"},
  };
  for (const auto& args : cases) {
    const Outcome run = Piecegen(args);
    // The command and the number of arguments are printed to tell which case failed.
    EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]) << " " << args.size();
    EXPECT_FALSE(run.err.empty());
  }
  // The cases that name an output share this path, so one look after the loop covers them all.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(WriteFileAtomically, ReplacesTheOldFileWhole) {
  testing::TempDir dir;
  const auto path = dir.path() / "light_map.tbl";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, {1, 2, 3}, &error)) << error;
  // The second content is shorter on purpose: bytes written over the old file without cutting it
  // would leave the 3 at the end.
  ASSERT_TRUE(WriteFileAtomically(path, {4, 5}, &error)) << error;
  EXPECT_EQ(Read(path), (std::vector<uint8_t>{4, 5}));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  // The parent folder does not exist, so the write has to fail, and the message has to name the
  // path.
  EXPECT_FALSE(WriteFileAtomically(dir.path() / "missing" / "x.tbl", {1}, &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace qel::pieces
