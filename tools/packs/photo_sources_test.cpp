#include "packs/photo_sources.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace qel::packs {
namespace {

// Serves both the parser tests and the fixture's wallpaper package. The catch-all stands first, so
// a first-match search would give every picture its values. The bytes after the address in the
// Aqua and Garden paragraph are a UTF-8 acute accent, which must not end up in the name.
constexpr const char* kCopyright =
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "\n"
    "Files: *\n"
    "Copyright: *No copyright*\n"
    "License: GPL-2+\n"
    "\n"
    "Files: nature/Aqua.jpg\n"
    "       nature/Garden.jpg\n"
    "Copyright: 2008, Charles Barbin <barbinch@free.fr>\xC2\xB4\n"
    "License: GPL-2+\n"
    "Comment: Copyright holders are found in AUTHORS file.\n"
    "\n"
    "Files: nature/Dune.jpg\n"
    "Copyright: 2007, Marco Cogoni <cogoni@gmail.com>\n"
    "           2008, Hylke Bons <hylkebons@gmail.com>\n"
    "License: GPL-2+\n"
    "\n"
    "Files: desktop/Odd-*.png\n"
    "Copyright: 2014 Somebody\n"
    "License: Artistic\n"
    "\n"
    "License: GPL-2+\n"
    " This package is free software ...\n";

TEST(CopyrightFile, LastMatchingParagraphNamesTheAuthors) {
  const auto paragraphs = ParseCopyrightFile(kCopyright);
  const CopyrightParagraph* dune = CopyrightFor(paragraphs, "nature/Dune.jpg");
  ASSERT_NE(dune, nullptr);
  // The indented continuation line counts as an entry of its own, so both holders are kept.
  EXPECT_EQ(dune->copyright.size(), 2u);
  EXPECT_EQ(dune->license, "GPL-2+");
  const CopyrightParagraph* garden = CopyrightFor(paragraphs, "nature/Garden.jpg");
  ASSERT_NE(garden, nullptr);
  EXPECT_EQ(NameFromCopyrightLine(garden->copyright[0]), "Charles Barbin");
  // Only the catch-all covers this one.
  const CopyrightParagraph* other = CopyrightFor(paragraphs, "nature/Storm.jpg");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->copyright[0], "*No copyright*");
  // The star stands inside the pattern here and has to match the "1" of "Odd-1.png".
  EXPECT_EQ(CopyrightFor(paragraphs, "desktop/Odd-1.png")->license, "Artistic");
}

TEST(CopyrightFile, NamesLoseYearsAddressesAndQuotes) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"2008, Charles Barbin <barbinch@free.fr>", "Charles Barbin"},
      {"2011-2014, Stefano Karapetsas <stefano@karapetsas.com>", "Stefano Karapetsas"},
      {"2008, \"blackcombwhistler07\" <x@y>", "blackcombwhistler07"},
      {"Copyright (C) 2005 Jens Ansorg", "Jens Ansorg"},
      {"2014 Goce Mitevski", "Goce Mitevski"},
  };
  // The line is printed on failure, since the loop alone would not tell which case broke.
  for (const auto& c : cases) EXPECT_EQ(NameFromCopyrightLine(c.line), c.name) << c.line;
}

TEST(Licences, OnlyNamedOnesAreTaken) {
  Licence l;
  ASSERT_TRUE(LicenceFromText("Public Domain", &l));
  EXPECT_EQ(l, Licence::kPublicDomain);
  ASSERT_TRUE(LicenceFromText("FDL", &l));
  EXPECT_EQ(l, Licence::kGfdl);
  ASSERT_TRUE(LicenceFromText("GNU-FDL", &l));
  EXPECT_EQ(l, Licence::kGfdl);
  // Blanks around the name are ignored.
  ASSERT_TRUE(LicenceFromText(" GPL-2+ ", &l));
  EXPECT_EQ(l, Licence::kGpl2Plus);
  EXPECT_FALSE(LicenceFromText("Artistic", &l));
  EXPECT_FALSE(LicenceFromText("", &l));
}

class PhotoPackages : public ::testing::Test {
 protected:
  void SetUp() override {
    places_.root = dir_.path();
    dir_.Write("usr/share/palapeli/collection/fruit.desktop",
               "[Desktop Entry]\nName=Fruit\nName[de]=Obst\nX-KDE-PluginInfo-Author=A. Painter\n"
               "X-KDE-PluginInfo-License=Public Domain\nX-KDE-PluginInfo-Website=http://example.org/fruit\n"
               "[Job]\nImage=fruit.jpg\n");
    dir_.Write("usr/share/palapeli/collection/fruit.jpg", "jpeg");
    // The picture file for this one exists, so the only thing left to refuse is the licence.
    dir_.Write("usr/share/palapeli/collection/odd.desktop",
               "[Desktop Entry]\nX-KDE-PluginInfo-Author=B\nX-KDE-PluginInfo-License=Artistic\n");
    dir_.Write("usr/share/palapeli/collection/odd.jpg", "jpeg");
    // The licence is acceptable here, so the refusal has to come from the Image entry that climbs
    // out of the collection.
    dir_.Write("usr/share/palapeli/collection/escape.desktop",
               "[Desktop Entry]\nX-KDE-PluginInfo-Author=B\nX-KDE-PluginInfo-License=FDL\n[Job]\nImage=../../secret.jpg\n");
    dir_.Write("usr/share/doc/mate-backgrounds/copyright", kCopyright);
    dir_.Write("usr/share/backgrounds/mate/nature/Dune.jpg", "jpeg");
  }

  testing::TempDir dir_;
  PhotoPlaces places_;
};

TEST_F(PhotoPackages, JigsawCollectionGivesTitleAuthorLicence) {
  Photo photo;
  std::string why;
  ASSERT_TRUE(FindPhoto(places_, "palapeli:fruit", &photo, &why)) << why;
  EXPECT_EQ(photo.title, "Fruit");
  EXPECT_EQ(photo.authors, std::vector<std::string>{"A. Painter"});
  EXPECT_EQ(photo.licence, Licence::kPublicDomain);
  EXPECT_EQ(photo.source_url, "http://example.org/fruit");
  EXPECT_EQ(photo.file, places_.JigsawCollection() / "fruit.jpg");
}

TEST_F(PhotoPackages, WallpaperAuthorsComeFromTheCopyrightFile) {
  Photo photo;
  std::string why;
  ASSERT_TRUE(FindPhoto(places_, "mate:nature/Dune.jpg", &photo, &why)) << why;
  EXPECT_EQ(photo.authors, (std::vector<std::string>{"Marco Cogoni", "Hylke Bons"}));
  EXPECT_EQ(photo.licence, Licence::kGpl2Plus);
  EXPECT_EQ(photo.package, "mate-backgrounds");
}

// Odd-1.png has neither a usable licence nor a file, and the reason must name the licence, so that
// check has to come before the one for the file.
TEST_F(PhotoPackages, MissingOrUnnamedOnesAreRefusedWithAReason) {
  const struct {
    const char* reference;
    const char* why;
  } cases[] = {
      {"palapeli:absent", "missing"},
      {"palapeli:odd", "licence"},
      {"palapeli:escape", "bad picture name"},
      {"palapeli:../collection/fruit", "bad picture name"},
      {"mate:nature/Garden.jpg", "missing"},   // named, but no file
      {"mate:../../etc/passwd", "bad wallpaper path"},
      {"mate:desktop/Odd-1.png", "licence"},
      {"flickr:cat", "unknown photo source"},
      {"fruit", "palapeli:<name>"},
  };
  for (const auto& c : cases) {
    // Both are made anew for each case, so a reason left from the case before cannot satisfy the
    // check.
    Photo photo;
    std::string why;
    EXPECT_FALSE(FindPhoto(places_, c.reference, &photo, &why)) << c.reference;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.reference << ": " << why;
  }
}

// With an empty root the reason must name the Debian package, which differs from the source's
// prefix: "palapeli:" needs palapeli-data.
TEST(PhotoPackagesMissing, SayWhichPackageToInstall) {
  testing::TempDir empty;
  PhotoPlaces places;
  places.root = empty.path();
  Photo photo;
  std::string why;
  EXPECT_FALSE(FindPhoto(places, "palapeli:citrus-fruits", &photo, &why));
  EXPECT_NE(why.find("palapeli-data"), std::string::npos) << why;
  EXPECT_FALSE(FindPhoto(places, "mate:nature/Dune.jpg", &photo, &why));
  EXPECT_NE(why.find("mate-backgrounds"), std::string::npos) << why;
}

}  // namespace
}  // namespace qel::packs
