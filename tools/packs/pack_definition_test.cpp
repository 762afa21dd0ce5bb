/*
 * Parses one small valid definition and checks the fields, then breaks that same text in one place
 * at a time and expects each variant to be refused. With makes the broken variants from kPack, so
 * a refusal can come only from the replaced part.
 */
#include "packs/pack_definition.h"

#include <gtest/gtest.h>

namespace qel::packs {
namespace {

// The second picture leaves out the optional photo and focus, so the valid text covers both the
// given and the default case.
constexpr const char* kPack =
    "# a pack\n"
    "[pack]\n"
    "id = fruit\n"
    "name = Fruit\n"
    "archive = Fruit.pak\n"
    "folder = fruit\n"
    "\n"
    "[01]\n"
    "name = Apples\n"
    "mask = 320x240 4x3\n"
    "seed = 7\n"
    "photo = palapeli:apples\n"
    "focus = 0.25 0.75\n"
    "computed = glass 1 9\n"
    "text = apples\n"
    "\n"
    "[02]\n"
    "name = Pears\n"
    "mask = 300x300 5x5\n"
    "seed = 8\n"
    "computed = julia 0 3\n"
    "text = pears\n";

TEST(PackDefinitionTest, ReadsPackAndPictures) {
  PackDefinition pack;
  std::string error;
  ASSERT_TRUE(ParsePackDefinition(kPack, &pack, &error)) << error;
  EXPECT_EQ(pack.id, "fruit");
  EXPECT_FALSE(pack.builtin);
  EXPECT_EQ(pack.pak_file, "Fruit.pak");
  EXPECT_EQ(pack.PathOf("cover.jpg"), "fruit/cover.jpg");
  ASSERT_EQ(pack.pictures.size(), 2u);
  const PictureDefinition& a = pack.pictures[0];
  EXPECT_EQ(a.number, "01");
  EXPECT_EQ(a.mask.width, 320);
  EXPECT_EQ(a.mask.rows, 3);
  EXPECT_EQ(a.mask.seed, 7u);
  EXPECT_EQ(a.mask.FileName(), "320x240_4x3.msk");
  EXPECT_DOUBLE_EQ(a.focus_x, 0.25);
  EXPECT_EQ(a.computed.kind, PictureKind::kGlass);
  EXPECT_EQ(a.computed.variant, 1);
  EXPECT_EQ(pack.pictures[1].photo, "");
  EXPECT_EQ(pack.pictures[1].mask.pieces(), 25);
}

// Replaces only the first match, so "name = Fruit\n" changes the pack's name and no picture. If
// the text to replace is absent the expectation fails, since an unchanged kPack would parse and
// the case would test nothing.
std::string With(const std::string& from, const std::string& to) {
  std::string s = kPack;
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(PackDefinitionTest, RefusesWhatCouldNotShip) {
  const struct {
    std::string source;
    const char* why;
  } cases[] = {
      {With("[pack]\n", "[head]\n"), "no [pack]"},
      {With("archive = Fruit.pak", "archive = Fruit.zip"), "archive"},
      {With("archive = Fruit.pak", "archive = ../Fruit.pak"), "archive"},
      {With("name = Fruit\n", "name = \"Fruit\n"), "index cell"},
      {With("mask = 320x240 4x3", "mask = 320x240"), "mask is"},
      {With("mask = 320x240 4x3", "mask = 40x30 4x3"), "16"},
      {With("mask = 320x240 4x3", "mask = 320x240 1x3"), "2"},
      {With("seed = 7", "seed = -7"), "seed"},
      {With("focus = 0.25 0.75", "focus = 1.5 0.5"), "focus"},
      {With("computed = glass 1 9", "computed = cubism 0 1"), "computed"},
      {With("text = pears", "text = apples"), "text key"},
      {With("text = pears", "text = Fruit"), "differ"},
      {With("text = pears", "text = [p]"), "text key"},
      {With("[02]", "[01]"), "given twice"},
      {With("[02]", "[0 2]"), "plain file name"},
      {With("mask = 300x300 5x5", "mask = 320x240 4x3"), "different seeds"},
      {With("name = Apples", "shade = dark"), "unknown key"},
      // A pack has one name: the carousel and the summary show the same.
      {With("name = Fruit\n", "name = Fruit\ntitle = More fruit\n"), "unknown key"},
  };
  for (const auto& c : cases) {
    PackDefinition pack;
    std::string error;
    EXPECT_FALSE(ParsePackDefinition(c.source, &pack, &error)) << c.why;
    // The message is compared as well, so a case does not pass merely because some unrelated rule
    // refused it.
    EXPECT_NE(error.find(c.why), std::string::npos) << c.why << ": " << error;
  }
}

}  // namespace
}  // namespace qel::packs
