// The device's graphics device interface, as far as the game uses it: device-
// independent bitmap sections, memory device contexts, the system font and its
// bold and large variants, text measuring and drawing, and opaque fills.
//
// Objects are reached through handles. A handle stays valid until the object
// is deleted; every call checks the handle it is given and answers failure
// (null, 0 or false) for one that names no live object of the right kind, so a
// stale or doubled delete does no harm.
//
// Drawing works on 16-bit sections with the RGB565 masks, the format the game
// draws text into; a section of another format can be made, selected and read,
// but text and fills leave its pixels alone.
//
// Fonts are rendered by FreeType from a sans-serif face that fontconfig finds
// (DejaVu Sans unless the face name asks for another). The system font's pixel
// height follows the emulated screen: 12 px on screens 240 wide, 16 on 320,
// 24 on 480, so the texts fit the device's layouts.
//
// Everything runs on the one program thread.
#pragma once

#include <cstdint>

#include "base/geometry.h"

namespace qel::gdi {

struct Object;
struct BitmapObject;
struct FontObject;
struct DcObject;

using BitmapHandle = BitmapObject*;
using FontHandle = FontObject*;
using DcHandle = DcObject*;

// 0x00BBGGRR, as everywhere in the game.
using Colour = uint32_t;
constexpr Colour kInvalidColour = 0xFFFFFFFFu;

// ---- DIB sections --------------------------------------------------------

constexpr uint32_t kCompressionRgb = 0;        // plain pixels, colour table below 16 bits
constexpr uint32_t kCompressionBitfields = 3;  // 16 or 32 bits with three channel masks

struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows bottom-up; negative: top-down
  uint16_t planes = 1;
  uint16_t bit_count = 0;
  uint32_t compression = kCompressionRgb;
  uint32_t size_image = 0;
  int32_t x_pels_per_meter = 0;
  int32_t y_pels_per_meter = 0;
  uint32_t colours_used = 0;
  uint32_t colours_important = 0;
};

// The header and what follows it: up to 256 colour-table entries (each
// 0x00RRGGBB, the byte order blue, green, red, reserved in memory) or, for
// kCompressionBitfields, the red, green and blue masks in entries 0..2.
struct DibInfo {
  BitmapInfoHeader header;
  uint32_t colours[256] = {};
};

// What GetBitmapRecord tells of a bitmap.
struct BitmapRecord {
  int32_t width = 0;
  int32_t height = 0;       // always positive
  int32_t width_bytes = 0;  // bytes per row
  uint16_t planes = 1;
  uint16_t bits_pixel = 0;
  void* bits = nullptr;  // the first byte of the pixels of a section, else null
};

// Makes a section of the header's size and format with zeroed pixels; *bits
// gets the address of its pixels (the bottom row first for a positive height).
// Null (and *bits null) for a header that is not 40 or more bytes, a width or
// height of 0, more than one plane, a bit count other than 1, 4, 8, 16, 24 or
// 32, masks with anything but 16 or 32 bits, or more pixels than memory holds.
// The device context is accepted for the device's signature and not needed.
BitmapHandle CreateDibSection(DcHandle dc, const DibInfo& info, void** bits);

// False for a handle of no bitmap. height is given as a positive number.
bool GetBitmapRecord(BitmapHandle bitmap, BitmapRecord* record);

// Frees a bitmap. False, leaving it alive, for a bitmap still selected into a
// device context or held by one of its saved states (select the context's
// previous bitmap back first). A stock bitmap is never deleted (true).
bool DeleteObject(BitmapHandle bitmap);

// ---- Fonts ---------------------------------------------------------------

constexpr int32_t kWeightNormal = 400;
constexpr int32_t kWeightBold = 700;

struct LogFont {
  int32_t height = 0;  // negative: character (em) height in pixels; positive:
                       // cell height (ascent + descent); 0: the system font's
  int32_t width = 0;   // 0: the face's own proportions (nothing else is supported)
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;  // 0 or below 600: regular; 600 and more: bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strike_out = 0;
  uint8_t char_set = 0;
  uint8_t out_precision = 0;
  uint8_t clip_precision = 0;
  uint8_t quality = 0;
  uint8_t pitch_and_family = 0;
  char16_t face_name[32] = {};  // NUL-terminated; empty: the default sans-serif face
};

// The stock system font. Never deleted; its height follows the device profile.
FontHandle GetSystemFont();

// False for a handle of no font.
bool GetFontRecord(FontHandle font, LogFont* record);

// A new font of that description. Null when no face can be loaded for it.
FontHandle CreateFont(const LogFont& description);

// As for bitmaps: false while a context holds the font; the stock font is
// never deleted (true).
bool DeleteObject(FontHandle font);

// ---- Device contexts -----------------------------------------------------

// The screen's device context (the context of no window): a source of
// compatibility, holding no pixels of its own. Give it back with
// ReleaseScreenDc.
DcHandle GetScreenDc();
bool ReleaseScreenDc(DcHandle dc);

// A memory device context. It starts with a 1x1 monochrome stock bitmap and
// the system font selected, white background, black text, opaque mode. The
// context of compatibility may be null (the screen).
DcHandle CreateMemoryDc(DcHandle compatible);

// Frees the context; what is selected into it stays alive (delete it after).
bool DeleteDc(DcHandle dc);

// Selects a bitmap into a memory context and answers the one it replaces, or
// null (nothing changed) for a bad handle, a context that is not a memory
// context, or a bitmap that another context holds.
BitmapHandle SelectBitmap(DcHandle dc, BitmapHandle bitmap);

// Selects a font and answers the previous one; null for a bad handle.
FontHandle SelectFont(DcHandle dc, FontHandle font);

// Each answers the previous value: kInvalidColour (or 0 for the mode) when the
// context is bad.
Colour SetTextColour(DcHandle dc, Colour colour);
Colour SetBackColour(DcHandle dc, Colour colour);
constexpr int kTransparent = 1;
constexpr int kOpaque = 2;
int SetBackMode(DcHandle dc, int mode);

// Saves the context's selections, colours and mode; answers the new depth of
// the saved stack (1 for the first) or 0. RestoreDc with a positive number
// returns to that saved state and drops it and every later one; a negative
// number counts back from the latest (-1 is the latest).
int SaveDc(DcHandle dc);
bool RestoreDc(DcHandle dc, int saved);

// ---- Text and fills ------------------------------------------------------

// Format bits of DrawText, with the values the game passes through.
constexpr uint32_t kTextCenter = 0x1;       // centre each line horizontally
constexpr uint32_t kTextRight = 0x2;        // align each line right
constexpr uint32_t kTextVCenter = 0x4;      // centre vertically (single line only)
constexpr uint32_t kTextBottom = 0x8;       // align to the bottom (single line only)
constexpr uint32_t kTextWordBreak = 0x10;   // not supported: the game wraps itself
constexpr uint32_t kTextSingleLine = 0x20;  // one line; line feeds are not honoured
constexpr uint32_t kTextNoClip = 0x100;     // no clipping to the rectangle
constexpr uint32_t kTextCalcRect = 0x400;   // measure only (see DrawText)

// Draws the text (length -1: up to its terminating zero) with the selected
// font and text colour into the rectangle: lines end at line feeds (a
// carriage return and the other control characters have no glyph and no
// width), each line aligned as the format says, glyphs anti-aliased and
// blended over the pixels (in opaque mode each line's box is first filled with
// the background colour). Clipped to the rectangle unless kTextNoClip, and
// always to the selected bitmap.
// With kTextCalcRect nothing is drawn: the rectangle's right becomes left +
// the widest line's width and its bottom top + the lines' height.
// Answers the height of the text, 0 for an empty text or a failure (a bad
// context or a font without a face). Widths are sums of whole-pixel advances,
// so a text measures the same alone and as part of a line.
int32_t DrawText(DcHandle dc, const char16_t* text, int32_t length, Rect* rect, uint32_t format);

constexpr uint32_t kOutputOpaque = 0x2;   // fill the rectangle with the background colour
constexpr uint32_t kOutputClipped = 0x4;  // clip the text to the rectangle

// With kOutputOpaque fills the rectangle with the background colour; then
// draws the text (may be null with count 0) as one line whose top-left corner
// is (x, y). False for a bad context, or text with a font without a face.
bool ExtTextOut(DcHandle dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                const char16_t* text, uint32_t count);

// The system font's height (a negative LogFont height: the em size in pixels)
// for a screen of the given size.
int32_t SystemFontHeight(int32_t screen_width, int32_t screen_height);

}  // namespace qel::gdi
