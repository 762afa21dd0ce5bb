// Faces rendered by FreeType, found through fontconfig. Internal to the GDI
// stand-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"

struct FT_FaceRec_;

namespace qel::gdi {

// One rendered glyph: an 8-bit coverage image placed relative to the pen on
// the baseline, and the whole-pixel advance to the next pen position.
struct Glyph {
  int32_t advance = 0;
  int32_t left = 0;  // from the pen to the image's first column
  int32_t top = 0;   // from the baseline up to the image's first row
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<uint8_t> coverage;  // width x rows, 0 none .. 255 full
};

// One face at one pixel size. Glyphs are rendered once and kept.
class FaceInstance {
 public:
  FaceInstance(FT_FaceRec_* face, bool embolden);
  ~FaceInstance();
  FaceInstance(const FaceInstance&) = delete;
  FaceInstance& operator=(const FaceInstance&) = delete;

  int32_t ascent() const { return ascent_; }
  int32_t descent() const { return descent_; }
  int32_t line_height() const { return ascent_ + descent_; }

  // Never fails: a glyph that cannot be rendered is an empty one with no advance.
  const Glyph& GetGlyph(char32_t code_point);

 private:
  Glyph Render(char32_t code_point);

  FT_FaceRec_* face_;
  bool embolden_;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
  std::vector<std::unique_ptr<Glyph>> latin_;  // code points below 256
  std::unordered_map<char32_t, Glyph> others_;
};

// The face for a font description at the given pixel height (as LogFont::height:
// negative em size, positive cell height; 0 is not accepted). Instances are
// shared and live until the program ends. Null when no face can be loaded.
FaceInstance* FindFace(const std::u16string& face_name, bool bold, int32_t height);

}  // namespace qel::gdi
