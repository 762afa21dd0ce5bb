// A picture of everything a pack build made (pictures, thumbnails, carousel
// images), for people to look at.
#pragma once

#include <filesystem>
#include <string>

namespace qel::packs {

// Reads the JPEGs below `built` (a FolderSinks tree, the .pak files
// included) and writes them, each fitted into a tile, as one PNG.
bool WriteContactSheet(const std::filesystem::path& built, const std::filesystem::path& png, std::string* error);

// Every kind and look of the computed pictures at width x height, for
// choosing and tuning them.
bool WriteGallery(int width, int height, const std::filesystem::path& png, std::string* error);

}  // namespace qel::packs
