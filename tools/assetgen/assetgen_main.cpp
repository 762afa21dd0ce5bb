// assetgen: writes the game's resources.
//
//   assetgen build <resource folder> <program folders>
//       the nine archives into the resource folder, and for every screen
//       size the folder <program folders>/WxH with what the installer keeps
//   assetgen captions <program folders> <stamp>
//       fails when a text of a language does not fit its button, soft key
//       or title at some screen size; writes the stamp when all fit
//   assetgen sheet <WxH> <file.png>
//       a contact sheet of every screen's background and skins
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "assetgen/canvas.h"
#include "assetgen/contact_sheet.h"
#include "assetgen/resources.h"
#include "packs/assembly.h"
#include "packs/caption_fit.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: assetgen build <resource folder> <program folders>\n"
               "       assetgen captions <program folders> <stamp>\n"
               "       assetgen sheet <WxH> <file.png>\n");
  return 2;
}

}  // namespace

int Run(int argc, char** argv) {
  using namespace qel::assetgen;
  if (argc == 4 && std::strcmp(argv[1], "build") == 0) {
    ResourceSet set;
    std::string error;
    std::vector<qel::packs::LooseFile> loose;  // language files, extra packs, credits
    if (!AddLayoutAndSkins(set, &error) || !qel::packs::AddPacks(set, &loose, &error) ||
        !set.WriteArchives(argv[2], &error) || !WriteProgramFolders(argv[2], argv[3], &error) ||
        !qel::packs::WriteProgramFiles(argv[3], loose, &error)) {
      std::fprintf(stderr, "assetgen: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "captions") == 0) {
    std::vector<qel::packs::CaptionMisfit> misfits;
    std::string error;
    if (!qel::packs::CheckCaptionsFit(argv[2], &misfits, &error)) {
      std::fprintf(stderr, "assetgen: %s\n", error.c_str());
      return 1;
    }
    for (const qel::packs::CaptionMisfit& m : misfits) {
      std::fprintf(stderr, "assetgen: does not fit: %s\n", qel::packs::DescribeMisfit(m).c_str());
    }
    if (!misfits.empty()) {
      std::fprintf(stderr, "assetgen: %zu texts do not fit; shorten them in assets/texts\n", misfits.size());
      return 1;
    }
    std::ofstream stamp(argv[3]);
    stamp << "every caption fits\n";
    stamp.close();
    if (!stamp) {
      std::fprintf(stderr, "assetgen: %s cannot be written\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "sheet") == 0) {
    ScreenSize screen;
    if (std::sscanf(argv[2], "%dx%d", &screen.width, &screen.height) != 2 || ScreenArchive(screen) < 0) {
      std::fprintf(stderr, "assetgen: no screen size %s\n", argv[2]);
      return 2;
    }
    std::string error;
    if (!WriteContactSheet(screen, argv[3], &error)) {
      std::fprintf(stderr, "assetgen: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  qel::assetgen::ReleaseDrawingCaches();
  return status;
}
