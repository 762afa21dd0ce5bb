// The photographs of the built-in pack come from Debian packages that the
// set-up installs; who took each one and under which licence is read from
// what the packages say about it (a jigsaw collection's per-picture metadata,
// a wallpaper package's machine-readable copyright file), never written here
// by hand. A photo whose licence cannot be named is not used.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qel::packs {

enum class Licence { kPublicDomain, kGfdl, kGpl2Plus, kCcBySa4 };

// "public-domain", "gfdl", "gpl-2+", "cc-by-sa-4.0": the keys of the
// translated licence names.
const char* LicenceKey(Licence licence);
// The licence names the packages use ("Public Domain", "FDL", "GNU-FDL",
// "GPL-2+", "CC-BY-SA-4.0", ...); false for any other.
bool LicenceFromText(std::string_view text, Licence* licence);

struct Photo {
  std::filesystem::path file;
  std::string package;               // the Debian package it comes from
  std::string path_in_package;       // as the package names it
  std::string title;                 // the package's name for it, may be empty
  std::vector<std::string> authors;  // names only: no years, no addresses
  std::vector<std::string> copyright;  // the package's copyright lines, as stated (may be none)
  Licence licence = Licence::kPublicDomain;
  std::string licence_text;          // as the package writes it
  std::string source_url;            // where the package says it was taken from
};

// Where the packages put their files, below a system root ("/" normally;
// tests give a folder of their own).
struct PhotoPlaces {
  std::filesystem::path root = "/";
  std::filesystem::path JigsawCollection() const;   // the .desktop and .jpg files
  std::filesystem::path WallpaperFolder() const;
  std::filesystem::path WallpaperCopyright() const;
};

// A reference is "palapeli:<name>" (a picture of the jigsaw collection) or
// "mate:<folder/file.jpg>" (a wallpaper). False, with the reason, when the
// package, the picture or its licence is missing.
bool FindPhoto(const PhotoPlaces& places, std::string_view reference, Photo* out, std::string* why);

// One paragraph of a machine-readable copyright file.
struct CopyrightParagraph {
  std::vector<std::string> files;      // patterns; "*" matches any run of characters
  std::vector<std::string> copyright;  // one entry per line
  std::string license;                 // the first line of the License field
};
std::vector<CopyrightParagraph> ParseCopyrightFile(std::string_view text);
// The paragraph that covers a path: the last one whose pattern matches.
const CopyrightParagraph* CopyrightFor(const std::vector<CopyrightParagraph>& paragraphs,
                                       std::string_view path);
bool MatchesPattern(std::string_view pattern, std::string_view path);

// "2008, Charles Barbin <barbinch@free.fr>" gives "Charles Barbin".
std::string NameFromCopyrightLine(std::string_view line);

}  // namespace qel::packs
