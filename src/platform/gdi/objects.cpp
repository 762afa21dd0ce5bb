/*
 * Hands out bitmaps, fonts and device contexts as handles that are plain object addresses, and
 * checks a handle against a set of live objects before reading through it. Creation puts an object
 * in the set and deletion takes it out. Selecting and saving raise an object's use count,
 * restoring and freeing a context lower it, and a bitmap or font in use refuses deletion. Stock
 * objects are made on first need and survive deletion calls.
 */
#include "platform/gdi/objects.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/gdi/fonts.h"
#include "platform/os/device_profile.h"

namespace qel::gdi {
namespace {

// A single section may not exceed this, so that a damaged size cannot ask
// for more memory than the device could ever have.
constexpr int64_t kMaxSectionBytes = int64_t{512} << 20;

constexpr std::u16string_view kSystemFaceName = u"DejaVu Sans";

std::unordered_set<const Object*>& Live() {
  static std::unordered_set<const Object*> live;
  return live;
}

template <typename T>
T* Register(std::unique_ptr<T> object) {
  T* raw = object.release();
  Live().insert(raw);
  return raw;
}

void Destroy(Object* object) {
  // The address leaves the set first, so that a later check of the same handle fails without
  // touching freed memory.
  Live().erase(object);
  delete object;
}

template <typename T>
T* LiveAs(Object* handle, ObjectKind kind) {
  // The set is searched by address alone, so kind is read only once the object is known to exist;
  // swapping these tests would read through a stale handle.
  if (!handle || !Live().count(handle) || handle->kind != kind) return nullptr;
  return static_cast<T*>(handle);
}

// What a fresh memory context holds, as on the device: a 1x1 monochrome bitmap.
BitmapObject* StockBitmap() {
  static BitmapObject* stock = [] {
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->stock = true;
    bitmap->width = 1;
    bitmap->height = 1;
    bitmap->bit_count = 1;
    bitmap->stride = 4;
    bitmap->pixels = std::make_unique<uint8_t[]>(4);
    bitmap->colour_table = {0x000000, 0xFFFFFF};
    return Register(std::move(bitmap));
  }();
  return stock;
}

// Height and weight stay at their defaults here: FaceOf ignores both for the stock font, and
// StockDescription fills them in for callers.
FontObject* StockFont() {
  static FontObject* stock = [] {
    auto font = std::make_unique<FontObject>();
    font->stock = true;
    std::copy(kSystemFaceName.begin(), kSystemFaceName.end(), font->description.face_name);
    return Register(std::move(font));
  }();
  return stock;
}

// The stock font's description as the device would give it now.
LogFont StockDescription() {
  LogFont description = StockFont()->description;
  description.height = SystemFontHeight(os::Device().screen_width, os::Device().screen_height);
  description.weight = kWeightNormal;
  return description;
}

// A state, current or saved, counts once for its bitmap and once for its font, so a Hold must be
// matched by one Drop. A screen context's null bitmap is skipped.
void Hold(const DcState& state) {
  if (state.bitmap) ++state.bitmap->uses;
  if (state.font) ++state.font->uses;
}

void Drop(const DcState& state) {
  if (state.bitmap) --state.bitmap->uses;
  if (state.font) --state.font->uses;
}

// Changes the pointer and the bitmap's link back, but no use counts; callers adjust those. Stock
// bitmaps get no link, which lets many contexts hold the same one.
void SetCurrentBitmap(DcObject& dc, BitmapObject* bitmap) {
  BitmapObject* old = dc.state.bitmap;
  if (old && old->selected_into == &dc) old->selected_into = nullptr;
  dc.state.bitmap = bitmap;
  if (bitmap && !bitmap->stock) bitmap->selected_into = &dc;
}

DcObject* NewDc(bool memory) {
  auto dc = std::make_unique<DcObject>();
  dc->memory = memory;
  dc->state.bitmap = memory ? StockBitmap() : nullptr;
  dc->state.font = StockFont();
  Hold(dc->state);
  return Register(std::move(dc));
}

// Frees a context whose current state's uses the caller has dropped.
void FreeDc(DcObject* dc) {
  // Unlinks the bitmap while the context still exists; otherwise its selected_into would name
  // freed memory and SelectBitmap would refuse it elsewhere.
  SetCurrentBitmap(*dc, nullptr);
  for (const DcState& saved : dc->saved) Drop(saved);
  Destroy(dc);
}

}  // namespace

BitmapObject* LiveBitmap(BitmapHandle handle) {
  return LiveAs<BitmapObject>(handle, ObjectKind::kBitmap);
}
FontObject* LiveFont(FontHandle handle) { return LiveAs<FontObject>(handle, ObjectKind::kFont); }
DcObject* LiveDc(DcHandle handle) { return LiveAs<DcObject>(handle, ObjectKind::kDc); }

int32_t SystemFontHeight(int32_t screen_width, int32_t screen_height) {
  // 12 px on the 240-wide screens, 16 on 320, 24 on 480: the layout table's
  // text boxes are drawn for these sizes.
  const int32_t short_side = std::min(screen_width, screen_height);
  // Taking the shorter side makes 320x240 and 240x320 both give -12. Below 120 the floor of 6
  // applies, so 100 gives -6. A negative height in GDI asks for character height rather than cell
  // height.
  return -std::max<int32_t>(short_side / 20, 6);
}

FaceInstance* FaceOf(FontObject& font) {
  int32_t height = font.stock ? 0 : font.description.height;
  if (height == 0) height = SystemFontHeight(os::Device().screen_width, os::Device().screen_height);
  // A changed screen size makes the cached height differ, and the face is looked up again. A null
  // face is not remembered as a failure: the next call tries once more.
  if (!font.face || font.face_height != height) {
    const bool bold = !font.stock && font.description.weight >= 600;
    font.face = FindFace(std::u16string(font.description.face_name), bold, height);
    font.face_height = height;
  }
  return font.face;
}

// ---- Bitmaps ---------------------------------------------------------------

BitmapHandle CreateDibSection(DcHandle dc, const DibInfo& info, void** bits) {
  // Cleared before any check, so a failed call leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  const BitmapInfoHeader& h = info.header;
  if (dc && !LiveDc(dc)) return nullptr;
  // INT32_MIN is refused because its positive counterpart does not fit the int32_t height stored
  // below. Headers longer than 40 bytes pass.
  if (h.size < 40 || h.width < 1 || h.height == 0 || h.height == INT32_MIN || h.planes != 1) {
    return nullptr;
  }
  switch (h.bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return nullptr;
  }
  if (h.compression == kCompressionBitfields) {
    if (h.bit_count != 16 && h.bit_count != 32) return nullptr;
    if (!info.colours[0] || !info.colours[1] || !info.colours[2]) return nullptr;
  } else if (h.compression != kCompressionRgb) {
    return nullptr;
  }
  const int64_t height = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes for 15 in use.
  const int64_t stride = (static_cast<int64_t>(h.bit_count) * h.width + 31) / 32 * 4;
  if (stride > INT32_MAX) return nullptr;
  const int64_t bytes = stride * height;  // below 2^62: both factors are below 2^31
  if (bytes > kMaxSectionBytes) return nullptr;

  auto bitmap = std::make_unique<BitmapObject>();
  bitmap->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
  if (!bitmap->pixels) return nullptr;
  bitmap->width = h.width;
  bitmap->height = static_cast<int32_t>(height);
  bitmap->bottom_up = h.height > 0;
  bitmap->bit_count = h.bit_count;
  bitmap->compression = h.compression;
  bitmap->stride = static_cast<int32_t>(stride);
  // Text output and BitBlt work only on bitfield sections with the 5-6-5 masks; a plain 16-bit
  // section can be selected, but no text is drawn into it.
  if (h.compression == kCompressionBitfields) {
    std::copy(info.colours, info.colours + 3, bitmap->masks);
  } else if (h.bit_count == 16) {
    // Plain 16-bit pixels are 5-5-5.
    bitmap->masks[0] = 0x7C00;
    bitmap->masks[1] = 0x03E0;
    bitmap->masks[2] = 0x001F;
  }
  if (h.bit_count <= 8) {
    const uint32_t full = 1u << h.bit_count;
    const uint32_t count = h.colours_used ? std::min(h.colours_used, full) : full;
    bitmap->colour_table.assign(info.colours, info.colours + count);
  }
  BitmapObject* result = Register(std::move(bitmap));
  // The bitmap keeps ownership of these pixels; the pointer dies with it in DeleteObject.
  if (bits) *bits = result->pixels.get();
  return result;
}

bool GetBitmapRecord(BitmapHandle handle, BitmapRecord* record) {
  BitmapObject* bitmap = LiveBitmap(handle);
  if (!bitmap || !record) return false;
  record->width = bitmap->width;
  record->height = bitmap->height;
  record->width_bytes = bitmap->stride;
  record->planes = 1;
  record->bits_pixel = bitmap->bit_count;
  record->bits = bitmap->stock ? nullptr : bitmap->pixels.get();
  return true;
}

bool DeleteObject(BitmapHandle handle) {
  BitmapObject* bitmap = LiveBitmap(handle);
  if (!bitmap) return false;
  if (bitmap->stock) return true;
  if (bitmap->uses > 0) return false;
  Destroy(bitmap);
  return true;
}

// ---- Fonts -------------------------------------------------------------------

FontHandle GetSystemFont() { return StockFont(); }

bool GetFontRecord(FontHandle handle, LogFont* record) {
  FontObject* font = LiveFont(handle);
  if (!font || !record) return false;
  *record = font->stock ? StockDescription() : font->description;
  return true;
}

FontHandle CreateFont(const LogFont& description) {
  auto font = std::make_unique<FontObject>();
  font->description = description;
  // FaceOf reads the name up to its terminator, so an unterminated one is cut to 31 units.
  font->description.face_name[31] = 0;
  if (!FaceOf(*font)) return nullptr;
  return Register(std::move(font));
}

bool DeleteObject(FontHandle handle) {
  FontObject* font = LiveFont(handle);
  if (!font) return false;
  if (font->stock) return true;
  if (font->uses > 0) return false;
  Destroy(font);
  return true;
}

// ---- Device contexts -----------------------------------------------------------

DcHandle GetScreenDc() { return NewDc(false); }

bool ReleaseScreenDc(DcHandle handle) {
  DcObject* dc = LiveDc(handle);
  if (!dc || dc->memory) return false;
  Drop(dc->state);
  FreeDc(dc);
  return true;
}

DcHandle CreateMemoryDc(DcHandle compatible) {
  if (compatible && !LiveDc(compatible)) return nullptr;
  return NewDc(true);
}

bool DeleteDc(DcHandle handle) {
  DcObject* dc = LiveDc(handle);
  if (!dc || !dc->memory) return false;
  Drop(dc->state);
  FreeDc(dc);
  return true;
}

BitmapHandle SelectBitmap(DcHandle dc_handle, BitmapHandle bitmap_handle) {
  DcObject* dc = LiveDc(dc_handle);
  BitmapObject* bitmap = LiveBitmap(bitmap_handle);
  if (!dc || !bitmap || !dc->memory) return nullptr;
  // A bitmap sits in one memory context at a time. Selecting it again in the same one is allowed
  // and leaves its count as it was, 1 to 2 and back.
  if (bitmap->selected_into && bitmap->selected_into != dc) return nullptr;
  BitmapObject* previous = dc->state.bitmap;
  ++bitmap->uses;
  if (previous) --previous->uses;
  SetCurrentBitmap(*dc, bitmap);
  return previous;
}

FontHandle SelectFont(DcHandle dc_handle, FontHandle font_handle) {
  DcObject* dc = LiveDc(dc_handle);
  FontObject* font = LiveFont(font_handle);
  if (!dc || !font) return nullptr;
  FontObject* previous = dc->state.font;
  ++font->uses;
  if (previous) --previous->uses;
  dc->state.font = font;
  return previous;
}

Colour SetTextColour(DcHandle handle, Colour colour) {
  DcObject* dc = LiveDc(handle);
  if (!dc) return kInvalidColour;
  // Only the low 24 bits are kept: 0xFF102030 is stored as 0x102030.
  return std::exchange(dc->state.text_colour, colour & 0xFFFFFF);
}

Colour SetBackColour(DcHandle handle, Colour colour) {
  DcObject* dc = LiveDc(handle);
  if (!dc) return kInvalidColour;
  return std::exchange(dc->state.back_colour, colour & 0xFFFFFF);
}

int SetBackMode(DcHandle handle, int mode) {
  DcObject* dc = LiveDc(handle);
  if (!dc || (mode != kTransparent && mode != kOpaque)) return 0;
  return std::exchange(dc->state.back_mode, mode);
}

int SaveDc(DcHandle handle) {
  DcObject* dc = LiveDc(handle);
  if (!dc) return 0;
  // The copy needs its own uses, so that a bitmap deselected after the save cannot be deleted
  // before it is restored.
  Hold(dc->state);
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

bool RestoreDc(DcHandle handle, int saved) {
  DcObject* dc = LiveDc(handle);
  if (!dc || saved == 0) return false;
  const int64_t count = static_cast<int64_t>(dc->saved.size());
  // Positive numbers are the levels SaveDc returned, negative ones count back from the newest:
  // with three saved, 1 gives index 0 and -1 gives index 2.
  const int64_t index = saved > 0 ? int64_t{saved} - 1 : count + saved;
  if (index < 0 || index >= count) return false;
  // The saved entry's uses pass to the current state; the current state's and
  // every later entry's are dropped.
  const DcState restored = dc->saved[static_cast<size_t>(index)];
  for (int64_t i = index + 1; i < count; ++i) Drop(dc->saved[static_cast<size_t>(i)]);
  // Removes the restored entry too, which is why it was copied out first.
  dc->saved.resize(static_cast<size_t>(index));
  Drop(dc->state);
  // Must run before the state is overwritten, because it finds the bitmap to unlink in the old
  // state.
  SetCurrentBitmap(*dc, restored.bitmap);
  dc->state = restored;
  return true;
}

}  // namespace qel::gdi
