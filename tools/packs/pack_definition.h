// Pack definitions (assets/packs/<id>.pack): which pictures a pack holds,
// where each comes from, and the mask that cuts it. The format is sections
// of "key = value" lines (text_files.h):
//
//   [pack]
//   id = main                  the id progress and saved games refer to
//   name = Nature              the one name the player sees: the carousel's
//                              caption and the summary's ("Pack: %s")
//   archive = builtin          or: archive = Patterns.pak
//   folder = main              where its files lie inside the archive
//
//   [01]                       one section per picture, in play order
//   name = Citrus Fruits
//   mask = 320x240 4x3         mask size and pieces across x down
//   seed = 101                 of the cut
//   photo = palapeli:citrus-fruits   optional, see photo_sources.h
//   focus = 0.5 0.5            where the crop of a photo is centred
//   computed = julia 0 7       kind, variant and seed of the computed picture
//                              (the picture itself, or the stand-in for a
//                              photo whose package is missing)
//   text = pic01               the key of its description
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packs/procedural.h"

namespace qel::packs {

struct MaskDefinition {
  int32_t width = 0;
  int32_t height = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  uint64_t seed = 1;
  uint32_t flags = 0;

  int32_t pieces() const { return columns * rows; }
  // "320x240_4x3.msk"
  std::string FileName() const;
};

struct PictureDefinition {
  std::string number;  // the section key, also the file names ("01.jpg")
  std::string name;
  MaskDefinition mask;
  std::string photo;   // empty: computed only
  double focus_x = 0.5;
  double focus_y = 0.5;
  PictureRecipe computed;
  std::string text_key;
};

struct PackDefinition {
  std::string id;
  std::string name;  // the index's name and title both
  bool builtin = false;
  std::string pak_file;  // for packs of their own: the file name in the program folder
  std::string folder;    // path prefix inside the archive, without a slash; may be empty
  std::vector<PictureDefinition> pictures;

  // A path inside the pack's archive: folder + "/" + file.
  std::string PathOf(const std::string& file) const;
};

// False, with a message, for an unknown key, a missing required one, a bad
// number, a mask the cutter cannot cut, names that the index could not
// hold (tab, line ends, a leading quote, "[" in keys) or file names the
// archives could not look up, two pictures with one number or one text key.
bool ParsePackDefinition(std::string_view source, PackDefinition* out, std::string* error);

}  // namespace qel::packs
