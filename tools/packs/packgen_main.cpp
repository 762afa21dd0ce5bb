// packgen: the picture packs, help texts and language files on their own.
//
//   packgen build <assets folder> <output folder> [--system-root DIR]
//       writes root/, normal/, wide/, screen/WxH/ and program/ below the
//       output folder: what the archive assembly puts into GameRoot.dat,
//       GameNormal.dat, GameWide.dat, Game_WxH.dat and the program folders
//   packgen sheet <output folder> <file.png>
//       a contact sheet of every picture, thumbnail and carousel image
//       written by a build, to look at
//   packgen gallery <WxH> <file.png>
//       every kind and look of the computed pictures
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "packs/contact_sheet.h"
#include "packs/packgen.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: packgen build <assets folder> <output folder> [--system-root DIR]\n"
               "       packgen sheet <output folder> <file.png>\n"
               "       packgen gallery <WxH> <file.png>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace qel::packs;
  if (argc >= 4 && std::strcmp(argv[1], "build") == 0) {
    PackOptions options;
    options.assets = argv[2];
    const fs::path out = argv[3];
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--system-root") == 0 && i + 1 < argc) {
        options.photos.root = argv[++i];
      } else {
        return Usage();
      }
    }
    options.note = [](const std::string& line) { std::fprintf(stderr, "packgen: %s\n", line.c_str()); };
    // A fresh tree each time, so nothing of an older build lingers.
    std::error_code ec;
    for (const char* sub : {"root", "normal", "wide", "screen", "program"}) fs::remove_all(out / sub, ec);
    PackSummary summary;
    std::string error;
    if (!BuildPackFiles(options, FolderSinks(out), &summary, &error)) {
      std::fprintf(stderr, "packgen: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr, "packgen: %d photographs, %d computed pictures (%d standing in), %d masks, %zu languages\n",
                 summary.photos, summary.computed, summary.stand_ins, summary.masks, summary.languages.size());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "sheet") == 0) {
    std::string error;
    if (!WriteContactSheet(argv[2], argv[3], &error)) {
      std::fprintf(stderr, "packgen: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "gallery") == 0) {
    int width = 0, height = 0;
    if (std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 2000 ||
        height > 2000) {
      return Usage();
    }
    std::string error;
    if (!WriteGallery(width, height, argv[3], &error)) {
      std::fprintf(stderr, "packgen: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
