/*
 * Runs CheckCaptionsFit over the shipped program folders, over temporary folders with a prepared
 * translation, and over a folder that holds no archives. FoldersWith builds the second kind, so
 * the shipped archives are measured against texts the test chooses itself. Misfits come back in a
 * list and are no error in themselves; false with a message is for folders that cannot be checked.
 * The tests are compiled only where QEL_PROGRAM_DIR is defined, because they read that folder.
 */
#include "packs/caption_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/temp_dir.h"

namespace qel::packs {
namespace {

#ifdef QEL_PROGRAM_DIR

// The shipped program folders with one language file of our own beside the
// archives: the archives are linked, not copied.
std::filesystem::path FoldersWith(const testing::TempDir& temp, const std::string& language) {
  namespace fs = std::filesystem;
  for (const auto& size : fs::directory_iterator(QEL_PROGRAM_DIR)) {
    if (!size.is_directory()) continue;
    const fs::path folder = temp.path() / size.path().filename();
    fs::create_directories(folder);
    for (const auto& file : fs::directory_iterator(size.path())) {
      // Only .dat files are linked. The shipped language files stay behind, so no shipped
      // translation can add misfits of its own.
      if (file.path().extension() == ".dat") fs::create_symlink(file.path(), folder / file.path().filename());
    }
    temp.Write(size.path().filename().string() + "/QelPuzzle.txt", "en|en\n");
    temp.Write(size.path().filename().string() + "/QelPuzzle.txt.xx", language);
  }
  return temp.path();
}

// An empty list passes. ADD_FAILURE does not end the test, so one run lists every misfit.
TEST(CaptionFit, ShippedTranslationsFitEverywhere) {
  std::vector<CaptionMisfit> misfits;
  std::string error;
  ASSERT_TRUE(CheckCaptionsFit(QEL_PROGRAM_DIR, &misfits, &error)) << error;
  for (const CaptionMisfit& m : misfits) ADD_FAILURE() << DescribeMisfit(m);
}

TEST(CaptionFit, NamesEveryTextThatRunsPastItsRoom) {
  testing::TempDir temp;
  // A long soft-key text, a long plate caption, a long title; the rest English.
  const std::string language =
      "en|xx\n"
      "Cancel|Cancel Cancel Cancel\n"
      "Resume|Resume the game where you left it\n"
      "Options|Options, settings and preferences of the game\n";
  std::vector<CaptionMisfit> misfits;
  std::string error;
  ASSERT_TRUE(CheckCaptionsFit(FoldersWith(temp, language), &misfits, &error)) << error;
  for (const char* screen : {"240x240", "240x320", "240x400", "320x320", "480x640", "480x800"}) {
    for (const char* text : {"Cancel Cancel Cancel", "Resume the game where you left it",
                             "Options, settings and preferences of the game"}) {
      const auto hit = std::find_if(misfits.begin(), misfits.end(), [&](const CaptionMisfit& m) {
        return m.screen == screen && m.text == text;
      });
      // ASSERT_NE ends the test here, before the lines below could dereference end().
      ASSERT_NE(hit, misfits.end()) << screen << " " << text;
      EXPECT_EQ(hit->language, "xx");
      EXPECT_GT(hit->width, hit->room);
      EXPECT_GT(hit->room, 0);
      const std::string line = DescribeMisfit(*hit);
      for (const std::string& part : {std::string("xx"), std::string(screen), std::string(text),
                                     std::to_string(hit->width), std::to_string(hit->room)}) {
        EXPECT_NE(line.find(part), std::string::npos) << line;
      }
    }
  }
  // English, which every folder has as well, fits; so do the texts left untranslated.
  for (const CaptionMisfit& m : misfits) {
    EXPECT_EQ(m.language, "xx") << DescribeMisfit(m);
    // The reported text must be the whole right-hand side of a line in the language string, so a
    // shortened or altered text fails too.
    EXPECT_NE(language.find("|" + m.text + "\n"), std::string::npos) << DescribeMisfit(m);
  }
}

TEST(CaptionFit, AFolderWithoutArchivesIsAnError) {
  testing::TempDir temp;
  temp.Write("240x240/QelPuzzle.txt", "en|en\n");
  std::vector<CaptionMisfit> misfits;
  std::string error;
  EXPECT_FALSE(CheckCaptionsFit(temp.path(), &misfits, &error));
  EXPECT_NE(error.find("240x240"), std::string::npos) << error;
}

#endif

}  // namespace
}  // namespace qel::packs
