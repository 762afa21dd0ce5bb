// Text output and fills of the GDI stand-in.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"

namespace qel::gdi {
namespace {

// A half-open box; 64-bit edges keep sums of 32-bit positions and widths from overflowing. An
// intersection may come out inverted, which Empty also counts as empty.
struct Clip {
  int64_t left, top, right, bottom;
  bool Empty() const { return right <= left || bottom <= top; }
};

// Only 5-6-5 bitmaps can be drawn on; others, and the null bitmap of a screen context, give empty
// bounds that turn drawing into a no-op.
Clip BitmapBounds(const BitmapObject* bitmap) {
  if (!bitmap || !bitmap->IsRgb565()) return {0, 0, 0, 0};
  return {0, 0, bitmap->width, bitmap->height};
}

Clip Intersect(Clip a, const Rect& r) {
  return {std::max<int64_t>(a.left, r.left), std::max<int64_t>(a.top, r.top),
          std::min<int64_t>(a.right, r.right), std::min<int64_t>(a.bottom, r.bottom)};
}

// The colour holds red in its lowest byte: 0xFF8040 has red 0x40, green 0x80 and blue 0xFF, which
// shrink to 8, 32 and 31 and pack to 0x441F.
uint16_t To565(Colour c) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Does no range check, so callers clip first. Fill also passes the right edge, one past the last
// pixel, but only as an end pointer.
uint16_t* Pixel(const BitmapObject* bitmap, int64_t x, int64_t y) {
  return reinterpret_cast<uint16_t*>(bitmap->Row(static_cast<int32_t>(y))) + x;
}

void Fill(const BitmapObject* bitmap, Clip clip, int64_t left, int64_t top, int64_t right,
          int64_t bottom, Colour colour) {
  const Clip box{std::max(clip.left, left), std::max(clip.top, top), std::min(clip.right, right),
                 std::min(clip.bottom, bottom)};
  if (box.Empty()) return;
  const uint16_t value = To565(colour);
  for (int64_t y = box.top; y < box.bottom; ++y) {
    std::fill(Pixel(bitmap, box.left, y), Pixel(bitmap, box.right, y), value);
  }
}

// The glyph's coverage blended over the pixels: out = dst + (text - dst) x a / 255
// per 8-bit channel, then back to 5-6-5. White over black gives each level
// exactly (level >> 3, level >> 2, level >> 3).
void BlendGlyph(const BitmapObject* bitmap, Clip clip, const Glyph& glyph, int64_t x0, int64_t y0,
                Colour colour) {
  const int64_t left = std::max(clip.left, x0), right = std::min(clip.right, x0 + glyph.width);
  const int64_t top = std::max(clip.top, y0), bottom = std::min(clip.bottom, y0 + glyph.rows);
  if (right <= left || bottom <= top) return;
  const int32_t tr = colour & 0xFF, tg = (colour >> 8) & 0xFF, tb = (colour >> 16) & 0xFF;
  const uint16_t solid = To565(colour);
  for (int64_t y = top; y < bottom; ++y) {
    // Skips what is clipped away: a glyph starting 3 pixels left of the clip begins at the fourth
    // coverage byte of its row.
    const uint8_t* cov = glyph.coverage.data() + (y - y0) * glyph.width + (left - x0);
    uint16_t* p = Pixel(bitmap, left, y);
    for (int64_t x = left; x < right; ++x, ++cov, ++p) {
      const int32_t a = *cov;
      if (a == 0) continue;
      if (a == 255) {
        *p = solid;
        continue;
      }
      const int32_t d = *p;
      int32_t dr = (d >> 11) & 31, dg = (d >> 5) & 63, db = d & 31;
      // Repeating the top bits in the low ones spreads the channel over the full 0 to 255: 31
      // becomes 255 and 16 becomes 132.
      dr = (dr << 3) | (dr >> 2);
      dg = (dg << 2) | (dg >> 4);
      db = (db << 3) | (db >> 2);
      // Adding 127 rounds to the nearest: 200 over 100 at coverage 64 is (100 x 191 + 200 x 64 +
      // 127) / 255 = 125.
      const int32_t r = (dr * (255 - a) + tr * a + 127) / 255;
      const int32_t g = (dg * (255 - a) + tg * a + 127) / 255;
      const int32_t b = (db * (255 - a) + tb * a + 127) / 255;
      *p = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
  }
}

// Reads one code point, pairing surrogates; an unpaired one reads as U+FFFD.
char32_t NextCodePoint(const char16_t*& p, const char16_t* end) {
  const char16_t c = *p++;
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
      const char16_t low = *p++;
      // The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (low - 0xDC00);
    }
    return 0xFFFD;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

// Control characters have no glyph and no width.
bool IsControl(char32_t c) { return c < 32; }

// Must skip and advance exactly as DrawLine does, or the background box and the alignment would
// not fit the drawn text.
int64_t LineWidth(FaceInstance& face, const char16_t* begin, const char16_t* end) {
  int64_t width = 0;
  for (const char16_t* p = begin; p < end;) {
    const char32_t c = NextCodePoint(p, end);
    if (!IsControl(c)) width += face.GetGlyph(c).advance;
  }
  return width;
}

void DrawLine(const BitmapObject* bitmap, Clip clip, FaceInstance& face, const DcState& state,
              const char16_t* begin, const char16_t* end, int64_t x, int64_t y, int64_t width) {
  if (clip.Empty()) return;
  // The whole line's background goes down before its glyphs, so a glyph reaching outside its
  // advance is not painted over by its neighbour's.
  if (state.back_mode == kOpaque) {
    Fill(bitmap, clip, x, y, x + width, y + face.line_height(), state.back_colour);
  }
  const int64_t baseline = y + face.ascent();
  for (const char16_t* p = begin; p < end;) {
    const char32_t c = NextCodePoint(p, end);
    if (IsControl(c)) continue;
    const Glyph& glyph = face.GetGlyph(c);
    if (glyph.rows > 0) {
      BlendGlyph(bitmap, clip, glyph, x + glyph.left, baseline - glyph.top, state.text_colour);
    }
    x += glyph.advance;
  }
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Returns the text's full height even when clipping hides it, and 0 for bad arguments, empty text
// or a font without a face.
int32_t DrawText(DcHandle handle, const char16_t* text, int32_t length, Rect* rect,
                 uint32_t format) {
  DcObject* dc = LiveDc(handle);
  if (!dc || !rect || !text || length < -1) return 0;
  if (length == -1) length = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
  if (length == 0) {
    if (format & kTextCalcRect) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  FaceInstance* face = dc->state.font ? FaceOf(*dc->state.font) : nullptr;
  if (!face) return 0;

  // Lines end at line feeds; one pass measures, a second one draws, so no
  // text needs memory of its own.
  const char16_t* const end = text + length;
  const bool single = format & kTextSingleLine;
  // A trailing line feed yields one more, empty line, so "a\n" counts as two. With single set,
  // line feeds stay inside the line and are skipped as control characters.
  auto for_each_line = [&](auto&& f) {
    for (const char16_t* begin = text;;) {
      const char16_t* stop = single ? end : std::find(begin, end, u'\n');
      f(begin, stop, LineWidth(*face, begin, stop));
      if (stop == end) break;
      begin = stop + 1;
    }
  };
  int64_t lines = 0, widest = 0;
  for_each_line([&](const char16_t*, const char16_t*, int64_t width) {
    ++lines;
    widest = std::max(widest, width);
  });
  const int64_t lh = face->line_height();
  const int64_t height = lh * lines;

  // Measuring leaves left and top alone and needs no bitmap, so it works on a screen context too.
  if (format & kTextCalcRect) {
    rect->right = ClampToInt32(rect->left + widest);
    rect->bottom = ClampToInt32(rect->top + height);
    return ClampToInt32(height);
  }

  const BitmapObject* bitmap = dc->state.bitmap;
  Clip clip = BitmapBounds(bitmap);
  // kTextNoClip lifts only the rectangle; the bitmap's own bounds still apply.
  if (!(format & kTextNoClip)) clip = Intersect(clip, *rect);
  if (clip.Empty()) return ClampToInt32(height);

  int64_t y = rect->top;
  if (single) {
    if (format & kTextVCenter) {
      // With top 10, bottom 40 and a line height of 16, y is 10 + (30 - 16) / 2 = 17. Without
      // kTextSingleLine the text starts at the top whatever the flags.
      y = rect->top + (static_cast<int64_t>(rect->bottom) - rect->top - lh) / 2;
    } else if (format & kTextBottom) {
      y = rect->bottom - lh;
    }
  }
  for_each_line([&](const char16_t* begin, const char16_t* stop, int64_t width) {
    int64_t x = rect->left;
    if (format & kTextCenter) {
      // Each line is centred by its own width; one wider than the rectangle sticks out on both
      // sides.
      x = rect->left + (static_cast<int64_t>(rect->right) - rect->left - width) / 2;
    } else if (format & kTextRight) {
      x = rect->right - width;
    }
    DrawLine(bitmap, clip, *face, dc->state, begin, stop, x, y, width);
    y += lh;
  });
  return ClampToInt32(height);
}

bool ExtTextOut(DcHandle handle, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                const char16_t* text, uint32_t count) {
  DcObject* dc = LiveDc(handle);
  if (!dc) return false;
  const BitmapObject* bitmap = dc->state.bitmap;
  const Clip bounds = BitmapBounds(bitmap);
  // Comes before the text checks, so a call with null text serves as a plain rectangle fill.
  if ((options & kOutputOpaque) && rect) {
    Fill(bitmap, bounds, rect->left, rect->top, rect->right, rect->bottom, dc->state.back_colour);
  }
  if (!text || count == 0) return true;
  FaceInstance* face = dc->state.font ? FaceOf(*dc->state.font) : nullptr;
  if (!face) return false;
  const Clip clip = (options & kOutputClipped) && rect ? Intersect(bounds, *rect) : bounds;
  // A copy, so switching the mode for this call leaves the context's own setting alone.
  DcState state = dc->state;
  // The rectangle has been filled already; the text's own box is not filled again.
  if (options & kOutputOpaque) state.back_mode = kTransparent;
  const char16_t* end = text + count;
  DrawLine(bitmap, clip, *face, state, text, end, x, y, LineWidth(*face, text, end));
  return true;
}

}  // namespace qel::gdi
