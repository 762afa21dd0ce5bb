/*
 * Turns a face name, a weight and a pixel height into a loaded face, and code points into 8-bit
 * coverage images. FindFace asks the single Engine, which resolves the name to a font file through
 * fontconfig, opens and sizes it with FreeType and keeps the resulting FaceInstance; GetGlyph then
 * renders each glyph on its first use. Both lookups are cached, failures included, and no lock
 * guards the caches. The Engine owns the instances, so callers only borrow the pointers.
 */
#include "platform/gdi/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "base/utf.h"

namespace qel::gdi {
namespace {

constexpr const char* kDefaultFace = "DejaVu Sans";

// When fontconfig reports no weight, bold stays false, and a bold request is then thickened
// artificially.
struct FaceFile {
  std::string path;  // empty: fontconfig found nothing
  int index = 0;
  bool bold = false;  // the file's own weight is bold
};

// FreeType's library and every face made from it; torn down together at exit,
// the faces first.
class Engine {
 public:
  // Built on the first call and destroyed at exit; pointers from Find must not be used after that.
  static Engine& Get() {
    static Engine engine;
    return engine;
  }

  FaceInstance* Find(const std::u16string& face_name, bool bold, int32_t height) {
    if (!library_ || height == 0) return nullptr;
    const FaceFile& file = Resolve(face_name, bold);
    if (file.path.empty()) return nullptr;
    // Thickens only when the matched file is not bold itself, so a real bold face is not made bold
    // twice.
    const bool embolden = bold && !file.bold;
    // The key holds the file, not the requested name, so two names that resolve to the same file
    // share one instance. The embolden flag keeps the regular and the thickened form apart.
    auto key = std::make_tuple(file.path, file.index, embolden, height);
    if (auto it = instances_.find(key); it != instances_.end()) return it->second.get();

    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.path.c_str(), file.index, &face) != 0) {
      instances_[key] = nullptr;  // do not try the file again at every text
      return nullptr;
    }
    FT_Size_RequestRec request{};
    // A negative height asks for the em size, a positive one for the cell
    // (ascent + descent), as the device's font description means them.
    request.type = height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // Widened before the sign change, because negating the lowest int32_t would overflow in 32
    // bits.
    const int64_t pixels = height < 0 ? -static_cast<int64_t>(height) : height;
    // FreeType sizes count 64ths of a pixel: a height of -12 becomes 12 * 64 = 768. The cap of
    // 4096 pixels keeps the product small.
    request.height = static_cast<FT_Long>(std::min<int64_t>(pixels, 4096) * 64);
    if (!FT_IS_SCALABLE(face) || FT_Request_Size(face, &request) != 0) {
      // No FaceInstance owns the face yet, so it has to be released by hand here.
      FT_Done_Face(face);
      instances_[key] = nullptr;
      return nullptr;
    }
    auto instance = std::make_unique<FaceInstance>(face, embolden);
    FaceInstance* result = instance.get();
    instances_[key] = std::move(instance);
    return result;
  }

 private:
  Engine() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~Engine() {
    // Members are destroyed only after this body, so without the explicit clear the instances
    // would release their faces after FreeType's library was gone.
    instances_.clear();
    if (library_) FT_Done_FreeType(library_);
    // Gives back fontconfig's configuration and caches, so that the program
    // ends with nothing of ours still allocated.
    if (used_fontconfig_) FcFini();
  }

  const FaceFile& Resolve(const std::u16string& face_name, bool bold) {
    std::string family = face_name.empty() ? kDefaultFace : Utf16ToUtf8(face_name);
    auto key = std::make_pair(family, bold);
    if (auto it = files_.find(key); it != files_.end()) return it->second;
    // The entry is inserted before the search, so an early return leaves an empty path that is
    // remembered as a failure. The reference stays valid because std::map does not move its nodes.
    FaceFile& file = files_[key];

    used_fontconfig_ = true;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return file;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Whatever the name, a sans-serif face is better than none.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern, the
    // configuration's rules first and the defaults after them.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // This answers the closest font, not necessarily one of the requested weight, which is why the
    // weight is read back below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return file;
    FcChar8* path = nullptr;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      // The string belongs to match, so it is copied before the pattern is destroyed.
      file.path = reinterpret_cast<const char*>(path);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) file.index = index;
      if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        file.bold = weight >= FC_WEIGHT_DEMIBOLD;
      }
    }
    FcPatternDestroy(match);
    return file;
  }

  FT_Library library_ = nullptr;
  bool used_fontconfig_ = false;
  std::map<std::pair<std::string, bool>, FaceFile> files_;
  // A null value marks a file that could not be opened or sized.
  std::map<std::tuple<std::string, int, bool, int32_t>, std::unique_ptr<FaceInstance>> instances_;
};

}  // namespace

// Takes over the face, which must already have its size set, since the metrics are read from it
// here.
FaceInstance::FaceInstance(FT_FaceRec_* face, bool embolden)
    : face_(face), embolden_(embolden), latin_(256) {
  // Hinted metrics are whole pixels already; round outwards to be sure that
  // a line's box holds its glyphs.
  const FT_Size_Metrics& m = face_->size->metrics;
  // Metrics are in 64ths of a pixel and the descender is negative below the baseline. An ascender
  // of 736 (11.5 px) gives 799 >> 6 = 12; a descender of -144 (2.25 px) gives 207 >> 6 = 3.
  ascent_ = static_cast<int32_t>((m.ascender + 63) >> 6);
  descent_ = static_cast<int32_t>((-m.descender + 63) >> 6);
  if (ascent_ < 1) ascent_ = 1;
  if (descent_ < 0) descent_ = 0;
}

FaceInstance::~FaceInstance() { FT_Done_Face(face_); }

// Low code points index a table directly, the others go through a hash map. References stay valid
// as more glyphs are added, since neither container moves a stored glyph.
const Glyph& FaceInstance::GetGlyph(char32_t code_point) {
  if (code_point < 256) {
    std::unique_ptr<Glyph>& slot = latin_[code_point];
    if (!slot) slot = std::make_unique<Glyph>(Render(code_point));
    return *slot;
  }
  auto it = others_.find(code_point);
  if (it == others_.end()) it = others_.emplace(code_point, Render(code_point)).first;
  return it->second;
}

Glyph FaceInstance::Render(char32_t code_point) {
  Glyph glyph;
  const FT_UInt index = FT_Get_Char_Index(face_, code_point);
  // Embedded bitmaps are skipped so that an outline is loaded, which emboldening can thicken. A
  // code point the face lacks has index 0 and gets the face's missing-glyph shape.
  if (FT_Load_Glyph(face_, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  FT_GlyphSlot slot = face_->glyph;
  // This widens the advance as well as the outline, so it must come before both the rendering and
  // the reading of the advance.
  if (embolden_) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  // Rounds to the nearest pixel: 416 (6.5 px) gives 448 >> 6 = 7. It is set before the empty-image
  // check, so a space keeps its width.
  glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) {
    return glyph;
  }
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int32_t>(bitmap.width);
  glyph.rows = static_cast<int32_t>(bitmap.rows);
  glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
  const int grays = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
  // A negative pitch means the rows are stored bottom-up.
  const unsigned char* top =
      bitmap.pitch >= 0 ? bitmap.buffer
                        : bitmap.buffer - static_cast<ptrdiff_t>(glyph.rows - 1) * bitmap.pitch;
  // Rows are copied one by one because the source pitch may exceed the width, while coverage is
  // packed. With 3 rows and a pitch of -8, top is buffer + 16 and the next rows lie at + 8 and +
  // 0.
  for (int32_t y = 0; y < glyph.rows; ++y) {
    const unsigned char* src = top + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    uint8_t* dst = glyph.coverage.data() + static_cast<size_t>(y) * glyph.width;
    if (grays == 256) {
      std::memcpy(dst, src, static_cast<size_t>(glyph.width));
    } else {
      // Stretches the levels to 0..255: with 17 levels, 8 becomes 8 * 255 / 16 = 127.
      for (int32_t x = 0; x < glyph.width; ++x)
        dst[x] = static_cast<uint8_t>(src[x] * 255 / (grays - 1));
    }
  }
  return glyph;
}

FaceInstance* FindFace(const std::u16string& face_name, bool bold, int32_t height) {
  return Engine::Get().Find(face_name, bold, height);
}

}  // namespace qel::gdi
