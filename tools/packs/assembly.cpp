/*
 * Runs the pack build once and sends its output two ways: archive files go straight into the
 * ResourceSet through callbacks, while loose files gather in memory. WriteProgramFiles then copies
 * the gathered files into the folder of each screen size, so it needs the vector that AddPacks
 * filled.
 */
#include "packs/assembly.h"

#include <cstdio>

#include "pieces/file_output.h"

#ifndef QEL_ASSETS_SOURCE_DIR
#error "the build names the assets folder"
#endif

namespace qel::packs {

bool AddPacks(assetgen::ResourceSet& set, std::vector<LooseFile>* loose, std::string* error) {
  using assetgen::ScreenSize;
  PackSinks sinks;
  sinks.root = [&set](const std::string& name, std::vector<uint8_t> data, std::string* e) {
    return set.Add(assetgen::kRootArchive, name, std::move(data), e);
  };
  sinks.normal = [&set](const std::string& name, std::vector<uint8_t> data, std::string* e) {
    return set.Add(assetgen::kNormalArchive, name, std::move(data), e);
  };
  sinks.wide = [&set](const std::string& name, std::vector<uint8_t> data, std::string* e) {
    return set.Add(assetgen::kWideArchive, name, std::move(data), e);
  };
  sinks.screen = [&set](ScreenSize screen, const std::string& name, std::vector<uint8_t> data, std::string* e) {
    return set.Add(assetgen::ScreenArchive(screen), name, std::move(data), e);
  };
  // Appends without looking for an earlier file of the same name, and reports success without
  // touching the error string. What the vector held before the call stays in it.
  sinks.program = [loose](const std::string& name, std::vector<uint8_t> data, std::string*) {
    loose->push_back({name, std::move(data)});
    return true;
  };
  PackOptions options;
  options.assets = QEL_ASSETS_SOURCE_DIR;
  options.note = [](const std::string& line) {
    // Progress stays quiet in the resource build; only what is missing is said.
    if (line.rfind("cutting", 0) != 0 && line.rfind("preparing", 0) != 0) {
      std::fprintf(stderr, "assetgen: %s\n", line.c_str());
    }
  };
  PackSummary summary;
  return BuildPackFiles(options, sinks, &summary, error);
}

bool WriteProgramFiles(const std::filesystem::path& programs, const std::vector<LooseFile>& loose, std::string* error) {
  for (assetgen::ScreenSize screen : assetgen::kScreens) {
    const std::filesystem::path folder = programs / assetgen::ScreenName(screen);
    std::error_code ec;
    // An existing folder is no error here, so a second run passes.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      *error = folder.string() + ": " + ec.message();
      return false;
    }
    for (const LooseFile& f : loose) {
      // The first failure ends the whole run; files and folders written before it stay.
      if (!pieces::WriteFileAtomically(folder / f.name, f.data, error)) return false;
    }
  }
  return true;
}

}  // namespace qel::packs
