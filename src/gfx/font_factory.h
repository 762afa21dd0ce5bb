// Every caption, label, message and description of the game is a picture
// made here from a text: a single line becomes a tinted sprite with an alpha
// mask or a colour-keyed image; a longer text is word-wrapped to a width and
// becomes an alpha mask, optionally with a colour image; a text box renders a
// wrapped text a few words at a time so a screen can spread the work over
// frames. Colour images are tinted the same way: every pixel mixes two
// colours by the weight a noise texture gives at that position (the grain of
// the game's texts).
//
// Colours are COLORREF values (0x00BBGGRR); flags are the text flags of
// text_renderer.h. Results are new objects owned by the caller; a null result
// means failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/text_renderer.h"

namespace qel {

class PixelShader;

// An RGB565 image with an optional 8-bit mask of the same size (0 transparent,
// 255 opaque). The mask is released before the image.
struct MaskedImage {
  RefPtr<Bitmap> image;
  RefPtr<Bitmap> mask;
};

enum class TextTokenKind : uint32_t {
  kWord = 0,       // value: the word's width in pixels
  kSpace = 1,      // value: the gap's width; 0 while the line is open
  kLineBreak = 2,  // value: line spacing + line height
  kPiece = 3,      // value: characters of a word cut at the line's end
};

// One element of a wrapped text. The text is not copied into the tokens:
// whoever draws them walks the text in step with the list.
struct TextToken {
  TextTokenKind kind;
  int32_t value;  // 32 bits: a long word in a wide box must not wrap around
};

// A wrapped text and the state of its stepwise rendering.
class TextBox : public RefObject {
 public:
  TextBox(int32_t width, uint32_t flags);

  int32_t state = 0;  // 0 new, 1 rendering
  std::vector<TextToken> tokens;
  int32_t height = 0;
  int32_t line_spacing = 0;
  int32_t width;
  uint32_t flags;
  std::u16string text;
  RefPtr<Bitmap> bitmap;  // the 8-bit result, null until the first step
  size_t current_token = 0;
  size_t end_token = 0;
  size_t text_cursor = 0;
  int32_t pen_x = 0;
  int32_t pen_y = 0;
  int32_t space_width = 0;
  int32_t line_height = 0;
};

class FontFactory : public RefObject {
 public:
  // The renderer is not counted (it outlives the factory); the noise texture,
  // an RGB565 bitmap, is.
  FontFactory(GdiTextRenderer* renderer, RefPtr<Bitmap> noise);

  // One text as a sprite sized to the text: lit pixels take the noise mix of
  // the two colours, the mask is 255 on them (their grey level with
  // TextGreyLevels) and 0 elsewhere.
  MaskedImage RenderTextSprite(const std::u16string& text, uint32_t colour1, uint32_t colour2,
                               uint32_t flags);
  // The same tint on the key colour 0xF81F instead of a mask.
  RefPtr<Bitmap> RenderTextKeyed(const std::u16string& text, uint32_t colour1, uint32_t colour2,
                                 uint32_t flags);
  // The text wrapped to `width` as levels, width x the wrapped height. A text
  // that fits on one line is always centred.
  RefPtr<Bitmap> RenderParagraphMask(const std::u16string& text, int32_t width, uint32_t flags);
  // That mask, and an image of its size filled with the noise mix throughout.
  MaskedImage RenderParagraph(const std::u16string& text, int32_t width, uint32_t colour1,
                              uint32_t colour2, uint32_t flags);
  // Wraps the text at once and keeps a copy of its first `length` units (all
  // of it for a negative length); null when wrapping fails.
  RefPtr<TextBox> CreateTextBox(const std::u16string& text, int32_t length, int32_t width,
                                uint32_t flags);
  // One step of at most 7 tokens: null until the last step, then the finished
  // 8-bit bitmap (and the same one at every later step). *done is set when the
  // rendering failed or there is no box: the caller must stop stepping.
  RefPtr<Bitmap> RenderTextBoxStep(TextBox* box, bool* done);

  GdiTextRenderer* renderer() const { return renderer_; }
  const RefPtr<Bitmap>& noise() const { return noise_; }

 private:
  bool DrawSourceText(const std::u16string& text, uint32_t flags, RefPtr<Bitmap>& out);

  GdiTextRenderer* renderer_;  // plain back-reference
  RefPtr<Bitmap> noise_;
};

// The RGB565 pixel at (x, y) of an image tinted by the noise texture (tiled
// from the image's top-left corner): weight a = (noise pixel >> 3) & 0xFF,
// each channel ((a + 1) x colour1 + (256 - a) x colour2) >> 8. Without a
// texture the weight is 255 (colour 1).
uint16_t NoiseMix(const Bitmap* noise, int32_t x, int32_t y, uint32_t colour1, uint32_t colour2);

// The word wrap shared by paragraphs and text boxes. Appends the tokens of
// `text` (read up to its terminating zero) wrapped to `width`; height grows by
// the lines' height (callers start it at 0); a line spacing of 0 becomes half
// the line height. False when a measurement fails.
bool WrapText(std::vector<TextToken>& tokens, int32_t& height, int32_t& line_spacing,
              GdiTextRenderer& renderer, const char16_t* text, int32_t width, uint32_t flags);

// The width of the line that starts at token `position`: words their width,
// pieces the full width, spaces the plain space width.
int32_t MeasureTokenLine(const std::vector<TextToken>& tokens, size_t position, int32_t width,
                         int32_t space_width);

// Stamps a keyed image (from RenderTextKeyed) into a larger RGB565 target at
// `position` and shades the one-pixel ring around its lit pixels through the
// light map: level 117, or 10 when soft. False, drawing nothing, unless the
// position is at least (2, 2), the target at least 4 pixels wider and higher
// than the source and both are RGB565. Writes are clipped to the target.
bool DrawKeyedOutlined(Bitmap& target, Point position, const Bitmap& source,
                       const PixelShader& light_map, bool soft);

}  // namespace qel
