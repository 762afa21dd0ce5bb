// The objects behind the handles of gdi.h. Only the stand-in's own files
// include this (the window canvas and window capture build on it as well).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

namespace qel::gdi {

class FaceInstance;

enum class ObjectKind { kBitmap, kFont, kDc };

struct Object {
  explicit Object(ObjectKind kind) : kind(kind) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const ObjectKind kind;
  bool stock = false;  // lives for the whole run; DeleteObject leaves it alone
  int32_t uses = 0;    // selections and saved states that refer to it
};

struct BitmapObject final : Object {
  BitmapObject() : Object(ObjectKind::kBitmap) {}

  int32_t width = 0;
  int32_t height = 0;  // positive
  bool bottom_up = true;
  uint16_t bit_count = 0;
  uint32_t compression = kCompressionRgb;
  uint32_t masks[3] = {};
  int32_t stride = 0;                 // bytes per row, a multiple of 4
  std::unique_ptr<uint8_t[]> pixels;  // stride x height bytes, zeroed at creation
  std::vector<uint32_t> colour_table;
  DcObject* selected_into = nullptr;  // the one memory context holding it

  bool IsRgb565() const {
    return bit_count == 16 && compression == kCompressionBitfields && masks[0] == 0xF800 &&
           masks[1] == 0x07E0 && masks[2] == 0x001F;
  }
  // Row y counted from the top of the image.
  uint8_t* Row(int32_t y) const {
    const int64_t r = bottom_up ? height - 1 - y : y;
    return pixels.get() + r * static_cast<int64_t>(stride);
  }
};

struct FontObject final : Object {
  FontObject() : Object(ObjectKind::kFont) {}
  LogFont description;
  // The face found for the pixel height last asked for; the stock font's
  // height follows the device profile, so the height is part of the answer.
  FaceInstance* face = nullptr;
  int32_t face_height = 0;
};

struct DcState {
  BitmapObject* bitmap = nullptr;
  FontObject* font = nullptr;
  Colour text_colour = 0x000000;
  Colour back_colour = 0xFFFFFF;
  int back_mode = kOpaque;
};

struct DcObject final : Object {
  DcObject() : Object(ObjectKind::kDc) {}
  bool memory = false;  // false: the screen's context
  DcState state;
  std::vector<DcState> saved;
};

// Handle checks: the object when the handle names a live object of that kind,
// else null.
BitmapObject* LiveBitmap(BitmapHandle handle);
FontObject* LiveFont(FontHandle handle);
DcObject* LiveDc(DcHandle handle);

// The face a font draws with (the stock font's follows the device profile);
// null when none can be loaded.
FaceInstance* FaceOf(FontObject& font);

}  // namespace qel::gdi
