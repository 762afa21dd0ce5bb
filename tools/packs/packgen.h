// The picture packs, the help texts and the language files, built from the
// sources in assets/packs and assets/texts:
//   - the built-in pack (its "index.txt", overview texts, masks and carousel
//     image in the root archive; its pictures at the mask size for screens up
//     to 320 wide and at twice the mask size for 480-wide screens; thumbnails
//     that fit each screen's picture grid exactly);
//   - every other pack as a ".pak" archive of its own for the program folder;
//   - "help_<code>.txt" for every language, in the root archive;
//   - "QelPuzzle.txt" (English) and "QelPuzzle.txt.<code>" for the program
//     folder, and "CREDITS" naming every photograph's author and licence.
// Each mask is cut once; everything is checked before it is handed out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assetgen/layout_model.h"
#include "packs/photo_sources.h"

namespace qel::packs {

// Takes one file for one archive or folder; false (with a reason) stops the build.
using FileSink = std::function<bool(const std::string& name, std::vector<uint8_t> data, std::string* error)>;
using ScreenSink =
    std::function<bool(assetgen::ScreenSize screen, const std::string& name, std::vector<uint8_t> data, std::string* error)>;

struct PackSinks {
  FileSink root;      // "GameRoot.dat"
  FileSink normal;    // "GameNormal.dat": screens up to 320 wide
  FileSink wide;      // "GameWide.dat": 480-wide screens
  ScreenSink screen;  // "Game_WxH.dat"
  FileSink program;   // loose files beside the archives in every program folder
};

struct PackOptions {
  std::filesystem::path assets;  // the folder holding packs/ and texts/
  PhotoPlaces photos;            // where the photo packages put their files
  int threads = 4;
  // Progress and warnings (a photo package that is missing), one line each.
  std::function<void(const std::string&)> note;
};

struct PackSummary {
  int photos = 0;            // photographs used
  int computed = 0;          // computed pictures, stand-ins included
  int stand_ins = 0;         // computed pictures that replace a missing photo
  int masks = 0;             // distinct masks cut
  std::vector<std::string> languages;
  std::vector<std::string> pak_files;
};

bool BuildPackFiles(const PackOptions& options, const PackSinks& sinks, PackSummary* summary, std::string* error);

// Sinks that write below a folder: root/, normal/, wide/, screen/WxH/ and
// program/, each file replaced whole. For the packgen program and the tests.
PackSinks FolderSinks(const std::filesystem::path& folder);

}  // namespace qel::packs
