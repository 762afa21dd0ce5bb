// The packs, help and language files handed to the resource build: the
// archive files go into the ResourceSet the build writes, the loose files
// (language files, ".pak" files, CREDITS) into every program folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assetgen/resources.h"
#include "packs/packgen.h"

namespace qel::packs {

struct LooseFile {
  std::string name;
  std::vector<uint8_t> data;
};

// BuildPackFiles over the project's assets and the system's photo packages,
// into `set` and `loose`. Warnings (a missing photo package) go to stderr.
bool AddPacks(assetgen::ResourceSet& set, std::vector<LooseFile>* loose, std::string* error);

// The loose files into programs/WxH/ for every screen size, each replaced whole.
bool WriteProgramFiles(const std::filesystem::path& programs, const std::vector<LooseFile>& loose, std::string* error);

}  // namespace qel::packs
