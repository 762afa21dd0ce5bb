/*
 * Turns text into bitmaps, in one call or spread over steps. Single texts are drawn by
 * DrawSourceText and then recoloured pixel by pixel with the noise mix. Longer texts first go
 * through WrapText, whose tokens carry widths or counts but no text positions. The drawing loops
 * therefore walk the tokens and the text together, moving a pen by the token values and a cursor
 * through the characters, and both must come from the same text. A text box keeps pen, cursor and
 * token index between steps, so its text is wrapped once and drawn over several calls.
 * DrawKeyedOutlined then stamps a keyed image onto a larger target.
 */
#include "gfx/font_factory.h"

#include <algorithm>
#include <vector>

#include "gfx/blit.h"

namespace qel {
namespace {

// RenderTextKeyed writes this value for unlit pixels and DrawKeyedOutlined skips it, so both must
// use the same one.
constexpr uint16_t kKeyColour = 0xF81F;
constexpr int32_t kStepTokens = 7;  // a text box draws at most this many tokens per step
constexpr int32_t kOutlineLevel = 117;
constexpr int32_t kSoftOutlineLevel = 10;

// Widths and heights are summed in 64 bits and saturate here when stored, so a huge text ends at
// the int32_t limits instead of overflowing.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One measurement of a single space supplies both the gap width and the height used for all lines.
// The outputs stay untouched on failure.
bool MeasureSpace(GdiTextRenderer& renderer, uint32_t flags, int32_t& space_width,
                  int32_t& line_height) {
  Size size;
  if (!renderer.MeasureText(u" ", 1, &size, flags)) return false;
  space_width = size.width;
  line_height = size.height;
  return true;
}

// The units of one character at p: two for a surrogate pair.
size_t CharUnits(const char16_t* p) {
  // p[1] is read only after a high surrogate. In a zero-terminated text that is at worst the
  // terminator, which makes the lone surrogate count as one unit.
  return (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
}

// State of one wrapping run. Run opens each text line, Line fills it, and EndLine, Justify or
// Split closes it. Gaps are appended with value 0 and get their width only when their line is
// closed, because the share of each gap depends on the whole line.
class Wrapper {
 public:
  Wrapper(std::vector<TextToken>& tokens, GdiTextRenderer& renderer, int32_t width, uint32_t flags)
      : tokens_(tokens), renderer_(renderer), width_(width), flags_(flags) {}

  bool Run(const char16_t* text, int32_t& height, int32_t& line_spacing) {
    if (!MeasureSpace(renderer_, flags_, sw_, lh_)) return false;
    // The caller sees the replaced value too. With a line height of 10 the spacing becomes 5 and
    // every line break advances 15.
    if (line_spacing == 0) line_spacing = lh_ >> 1;
    advance_ = int64_t{line_spacing} + lh_;
    int64_t h = height;
    const char16_t* p = text;
    bool ok = true;
    while (*p && ok) {
      // A text line starts.
      h += advance_;
      int64_t n = 0;
      while (*p == u' ') {
        ++p;
        ++n;
      }
      // An indent is one token holding its full width at once. Being nonzero, it is not taken for
      // an open gap by Justify or EndLine, and it is not counted in space_count_.
      line_width_ = n * sw_;
      if (n > 0) Append(TextTokenKind::kSpace, line_width_);
      space_count_ = 0;
      space_sum_ = 0;
      ok = Line(p, h);
    }
    if (!ok) return false;
    // Each line added height plus spacing, but nothing follows the last line, so one spacing comes
    // off: two lines of 10 with spacing 5 give 30 - 5 = 25. An empty text added nothing and stays
    // 0.
    if (h != 0) h -= line_spacing;
    height = Clamp32(h);
    return true;
  }

 private:
  void Append(TextTokenKind kind, int64_t value) { tokens_.push_back({kind, Clamp32(value)}); }

  // Start of the line the last token belongs to (just after its line break).
  size_t LineStart() const {
    size_t i = tokens_.size();
    while (i > 0 && tokens_[i - 1].kind != TextTokenKind::kLineBreak) --i;
    return i;
  }

  bool Measure(const char16_t* p, size_t units, int64_t& width) {
    Size size;
    if (!renderer_.MeasureText(p, static_cast<int32_t>(units), &size, flags_)) return false;
    width = size.width;
    return true;
  }

  // The words and gaps of one text line, up to a line feed or the end.
  bool Line(const char16_t*& p, int64_t& h) {
    for (;;) {
      // A word is a run of units above 32, so the terminating zero ends it as well and the scan
      // cannot leave the text.
      const char16_t* q = p;
      while (*q > 32) ++q;
      if (q == p) {
        const char16_t ch = *p;
        if (ch == 0 || ch == u'\n') {
          EndLine(p);
          return true;
        }
        if (ch == u' ') {
          // The value 0 marks the gap as open. Its plain width is counted in line_width_ for the
          // fit test and in space_sum_ so that Justify can hand it out again.
          Append(TextTokenKind::kSpace, 0);
          ++space_count_;
          space_sum_ += sw_;
          line_width_ += sw_;
        }
        ++p;  // tab, carriage return and the other control characters: nothing
        continue;
      }
      int64_t word = 0;
      if (!Measure(p, static_cast<size_t>(q - p), word)) return false;
      // The comparison is strict: a word that would fill the width exactly counts as too wide. Two
      // characters of 6 pixels do not fit a width of 12.
      if (line_width_ + word < width_) {
        Append(TextTokenKind::kWord, word);
        line_width_ += word;
        p = q;
        continue;
      }
      // The word does not fit. Its trailing gap goes, though its width stays
      // in line_width_, so the line is justified to end one space short.
      if (!tokens_.empty() && tokens_.back().kind == TextTokenKind::kSpace) {
        tokens_.pop_back();
        --space_count_;
        space_sum_ -= sw_;
      }
      // A break as last token means the current line is empty, so moving the word down would gain
      // nothing and it is cut. The first word of a text has no break before it; if too wide, it
      // takes the path below and lands whole on the second line.
      if (!tokens_.empty() && tokens_.back().kind == TextTokenKind::kLineBreak) {
        if (!Split(p, q, word, h)) return false;
        continue;
      }
      h += advance_;
      // Must run before the break is appended, since LineStart stops at the last break. For "aa bb
      // cc" at width 40 with characters of 6 and spaces of 3, line_width_ is 30 when "cc" fails to
      // fit; one open gap of 3 remains, so the share is 40 - 30 + 3 = 13.
      Justify(width_ - line_width_ + space_sum_);
      Append(TextTokenKind::kLineBreak, advance_);
      Append(TextTokenKind::kWord, word);  // alone on its line, even if wider than it
      line_width_ = word;
      space_count_ = 0;
      space_sum_ = 0;
      p = q;
    }
  }

  // A word that begins a line and is too wide for it is cut into pieces that
  // fill a line each. Every piece takes at least one character, so this ends
  // even when not a single character fits.
  bool Split(const char16_t*& p, const char16_t* q, int64_t whole, int64_t& h) {
    // Each round either places the rest of the word as an ordinary word or cuts one piece and
    // closes its line. An indent still counts through line_width_ in the first round; later rounds
    // start from 0.
    for (;;) {
      const size_t units = static_cast<size_t>(q - p);
      if (whole + line_width_ < width_) {
        Append(TextTokenKind::kWord, whole);
        line_width_ = whole;
        space_count_ = 0;
        p = q;
        return true;
      }
      // The longest leading part that fits: widths only grow with the length,
      // so the search gallops and then halves instead of trying every length.
      size_t fit = 0;       // longest known to fit (0: none yet)
      size_t over = units;  // shortest known not to fit
      // Probes 1, 2, 4 and so on until one fails. With 10 characters of 6 pixels and a width of
      // 30, lengths 1, 2 and 4 fit and 8 does not; the halving below then rejects 6 and 5, leaving
      // 4.
      for (size_t probe = 1; probe < over;) {
        int64_t w = 0;
        if (!Measure(p, probe, w)) return false;
        if (w + line_width_ < width_) {
          fit = probe;
          probe = std::min(probe * 2, over - 1);
          // At the cap the next probe equals the length just accepted; without this exit the loop
          // would measure it forever.
          if (probe <= fit) break;
        } else {
          over = probe;
          break;
        }
      }
      while (over - fit > 1) {
        const size_t mid = fit + (over - fit) / 2;
        int64_t w = 0;
        if (!Measure(p, mid, w)) return false;
        if (w + line_width_ < width_)
          fit = mid;
        else
          over = mid;
      }
      if (fit == 0) fit = CharUnits(p);
      // If the piece would end on the first half of a surrogate pair, it takes the second half
      // too, so it can be one unit longer than the length that was measured to fit.
      if (fit < units && CharUnits(p + fit - 1) == 2 && fit + 1 <= units)
        ++fit;  // keep pairs whole
      // Pieces store a unit count because nothing in the text marks their end, whereas the end of
      // a word can be found again at the next blank.
      Append(TextTokenKind::kPiece, static_cast<int64_t>(fit));
      Append(TextTokenKind::kLineBreak, advance_);
      h += advance_;
      space_count_ = 0;
      line_width_ = 0;
      p += fit;
      // Reached when the last piece used up the word, as when not one character fits. The break is
      // already appended and line_width_ is 0, so Line goes on with a fresh line.
      if (p >= q) return true;
      if (!Measure(p, static_cast<size_t>(q - p), whole)) return false;
    }
  }

  // Shares out the width left on a closed line among its open gaps, right to
  // left, the leftmost gaps taking the remainders.
  void Justify(int64_t share) {
    // A line already wider than the box has a negative remainder, which must not turn into
    // negative gaps.
    share = std::max<int64_t>(share, 0);
    int64_t count = space_count_;
    const size_t start = LineStart();
    for (size_t i = tokens_.size(); i > start; --i) {
      TextToken& t = tokens_[i - 1];
      if (t.kind != TextTokenKind::kSpace || t.value != 0) continue;
      // For "a b c" closed at width 40 with a share of 19 and two gaps, the right gap gets 19 / 2
      // = 9 and the left one the remaining 10. The test on count keeps the division away from
      // zero.
      const int64_t value = count > 0 ? share / count : share;
      t.value = Clamp32(value);
      --count;
      share -= value;
    }
  }

  // The last line of a paragraph is not justified: its open gaps get the
  // plain space width.
  void EndLine(const char16_t*& p) {
    for (size_t i = LineStart(); i < tokens_.size(); ++i) {
      if (tokens_[i].kind == TextTokenKind::kSpace && tokens_[i].value == 0) tokens_[i].value = sw_;
    }
    // A line feed is consumed here, while at the terminating zero p stays put and so ends the loop
    // in Run. A text ending in a line feed thus has a trailing break token but no further line in
    // its height.
    if (*p == u'\n') {
      Append(TextTokenKind::kLineBreak, advance_);
      ++p;
    }
  }

  std::vector<TextToken>& tokens_;
  GdiTextRenderer& renderer_;
  const int64_t width_;
  const uint32_t flags_;
  int32_t sw_ = 0;
  int32_t lh_ = 0;
  int64_t advance_ = 0;
  // Width used so far on the current line, with gaps at their plain width. It still includes a
  // trailing gap whose token was removed.
  int64_t line_width_ = 0;
  // Open gaps on the current line, without the indent; Justify divides by it.
  int64_t space_count_ = 0;
  // Plain width of those open gaps. Justify's share adds it back because the gaps receive new
  // widths rather than an addition to the old ones.
  int64_t space_sum_ = 0;
};

// Red in the low and blue in the high half of one word: one product mixes
// both, and neither half can carry into the other (257 x 255 < 65536).
struct SplitColour {
  explicit SplitColour(uint32_t c)
      : red_blue((c & 0xFF) | ((c & 0xFF0000))), green((c >> 8) & 0xFF) {}
  uint32_t red_blue;
  uint32_t green;
};

// Expects a in 0..255. The weights add up to 257, so both ends are exact: a = 255 gives (256 x c1
// + c2) >> 8 = c1, and a = 0 gives c2.
uint16_t Mix(int32_t a, const SplitColour& c1, const SplitColour& c2) {
  const uint32_t w1 = static_cast<uint32_t>(a + 1), w2 = static_cast<uint32_t>(256 - a);
  // The shift leaves the fraction bits of blue just above red; the mask removes them.
  const uint32_t rb = ((w1 * c1.red_blue + w2 * c2.red_blue) >> 8) & 0x00FF00FF;
  const uint32_t g = (w1 * c1.green + w2 * c2.green) >> 8;
  const uint32_t r = rb & 0xFF, b = rb >> 16;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The size tests also protect the modulo operations on the texture's width and height from a zero
// divisor.
bool UsableNoise(const Bitmap* noise) {
  return noise && noise->Format() == PixelFormat::kRgb565 && noise->Width() > 0 &&
         noise->Height() > 0 && noise->Pixels();
}

// Calls f(x, y, mixed pixel) over a width x height image, walking the tiled
// noise in step.
template <typename F>
void ForEachMixed(const Bitmap* noise, int32_t width, int32_t height, uint32_t colour1,
                  uint32_t colour2, F&& f) {
  const SplitColour c1(colour1), c2(colour2);
  if (!UsableNoise(noise)) {
    // Without a texture the weight is the same everywhere, so a single mix, colour 1 reduced to
    // RGB565, serves the whole image.
    const uint16_t plain = Mix(255, c1, c2);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) f(x, y, plain);
    }
    return;
  }
  const int32_t wn = noise->Width(), hn = noise->Height();
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* row = noise->Row565(y % hn);
    for (int32_t x = 0, nx = 0; x < width; ++x) {
      // The weight consists of bits 3 to 10 of the noise pixel: the six green bits on top and the
      // two highest blue bits below them. Red has no part in it.
      f(x, y, Mix((row[nx] >> 3) & 0xFF, c1, c2));
      if (++nx == wn) nx = 0;
    }
  }
}

// Skips the characters up to 32 at the cursor, not past the end.
size_t SkipBlanks(const std::u16string& text, size_t cursor) {
  while (cursor < text.size() && text[cursor] <= 32 && text[cursor] != 0) ++cursor;
  return cursor;
}

}  // namespace

uint16_t NoiseMix(const Bitmap* noise, int32_t x, int32_t y, uint32_t colour1, uint32_t colour2) {
  int32_t a = 255;
  if (UsableNoise(noise)) {
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again: x = -1 on a texture 4 wide gives column 3.
    const int32_t nx = ((x % noise->Width()) + noise->Width()) % noise->Width();
    const int32_t ny = ((y % noise->Height()) + noise->Height()) % noise->Height();
    a = (noise->Row565(ny)[nx] >> 3) & 0xFF;
  }
  return Mix(a, SplitColour(colour1), SplitColour(colour2));
}

bool WrapText(std::vector<TextToken>& tokens, int32_t& height, int32_t& line_spacing,
              GdiTextRenderer& renderer, const char16_t* text, int32_t width, uint32_t flags) {
  // A null text is wrapped as an empty one: no tokens and no added height, though the space is
  // still measured and can fail.
  return Wrapper(tokens, renderer, width, flags).Run(text ? text : u"", height, line_spacing);
}

int32_t MeasureTokenLine(const std::vector<TextToken>& tokens, size_t position, int32_t width,
                         int32_t space_width) {
  // Stored gap widths are ignored, because centred drawing advances by the plain space as well.
  // Tokens W12 S13 W12 with a space of 3 count as 27, not 37. A position on a break or past the
  // end gives 0.
  int64_t sum = 0;
  for (size_t i = position; i < tokens.size(); ++i) {
    const TextToken& t = tokens[i];
    if (t.kind == TextTokenKind::kLineBreak) break;
    if (t.kind == TextTokenKind::kWord)
      sum += t.value;
    else if (t.kind == TextTokenKind::kPiece)
      sum += width;
    else if (t.kind == TextTokenKind::kSpace)
      sum += space_width;
  }
  return Clamp32(sum);
}

TextBox::TextBox(int32_t width, uint32_t flags) : width(width), flags(flags) {
  tokens.reserve(256);
}

FontFactory::FontFactory(GdiTextRenderer* renderer, RefPtr<Bitmap> noise)
    : renderer_(renderer), noise_(std::move(noise)) {}

// Steps 1 and 2 of a sprite: the text measured and drawn white into a zeroed
// RGB565 bitmap of its size.
bool FontFactory::DrawSourceText(const std::u16string& text, uint32_t flags, RefPtr<Bitmap>& out) {
  if (!renderer_) return false;
  Size size;
  if (!renderer_->MeasureText(text.c_str(), -1, &size, flags)) return false;
  RefPtr<Bitmap> image = NewBitmap(size, PixelFormat::kRgb565);
  if (!image) return false;
  if (!renderer_->DrawText(text.c_str(), -1, image, Rect{0, 0, size.width, size.height}, flags)) {
    return false;
  }
  // Handed over only after drawing succeeded, so a failure leaves the caller's reference as it
  // was.
  out = std::move(image);
  return true;
}

MaskedImage FontFactory::RenderTextSprite(const std::u16string& text, uint32_t colour1,
                                          uint32_t colour2, uint32_t flags) {
  RefPtr<Bitmap> image;
  if (!DrawSourceText(text, flags, image)) return {};
  RefPtr<Bitmap> mask = NewBitmap(image->GetSize(), PixelFormat::k8Bit);
  // Failure returns both members null, never an image without its mask.
  if (!mask) return {};
  const bool grey = flags & TextGreyLevels;
  ForEachMixed(noise_.get(), image->Width(), image->Height(), colour1, colour2,
               [&](int32_t x, int32_t y, uint16_t mixed) {
                 uint16_t& p = image->Row565(y)[x];
                 uint8_t& m = mask->Row(y)[x];
                 // The drawn pixel serves as the ink test, so unlit pixels keep 0 in the image as
                 // well as in the mask.
                 if (p == 0) {
                   m = 0;
                   return;
                 }
                 // 265265 / 65536 maps the six green bits 0..63 onto 0..255.
                 m = grey ? static_cast<uint8_t>((((p >> 5) & 63) * 265265) >> 16) : 255;
                 // The tint overwrites the pixel whose green bits gave the mask level, so it has
                 // to come after the mask.
                 p = mixed;
               });
  return MaskedImage{image, mask};
}

RefPtr<Bitmap> FontFactory::RenderTextKeyed(const std::u16string& text, uint32_t colour1,
                                            uint32_t colour2, uint32_t flags) {
  RefPtr<Bitmap> image;
  if (!DrawSourceText(text, flags, image)) return nullptr;
  ForEachMixed(noise_.get(), image->Width(), image->Height(), colour1, colour2,
               [&](int32_t x, int32_t y, uint16_t mixed) {
                 uint16_t& p = image->Row565(y)[x];
                 p = p ? mixed : kKeyColour;
               });
  return image;
}

RefPtr<Bitmap> FontFactory::RenderParagraphMask(const std::u16string& text, int32_t width,
                                                uint32_t flags) {
  if (!renderer_) return nullptr;
  std::vector<TextToken> tokens;
  // A spacing of 0 asks WrapText for half the line height.
  int32_t height = 0, spacing = 0;
  if (!WrapText(tokens, height, spacing, *renderer_, text.c_str(), width, flags)) return nullptr;
  // Decided by break tokens, not by width: a short text that ends in a line feed counts as more
  // than one line and keeps the caller's alignment.
  const bool one_line = std::none_of(tokens.begin(), tokens.end(), [](const TextToken& t) {
    return t.kind == TextTokenKind::kLineBreak;
  });
  if (one_line) flags |= DT_CENTER;
  RefPtr<Bitmap> bitmap = NewBitmap(Size{width, height}, PixelFormat::k8Bit);
  if (!bitmap) return nullptr;
  int32_t sw = 0, lh = 0;
  if (!MeasureSpace(*renderer_, flags, sw, lh)) return nullptr;

  // Words are centred by the pen, not by the renderer: each one is drawn separately, and with
  // DT_CENTER it would be centred in its own rectangle. Hence the flag is taken out for words.
  const bool centred = flags & DT_CENTER;
  const uint32_t word_flags =
      centred ? ((flags & ~DT_CENTER) | DT_SINGLELINE) : (flags | DT_SINGLELINE);
  // Pieces keep DT_CENTER. MeasureTokenLine counts a piece as the full width, so its line starts
  // at 0 and its rectangle spans the bitmap, in which the renderer can centre it.
  const uint32_t piece_flags = flags | DT_SINGLELINE;
  auto line_start = [&](size_t position) -> int64_t {
    return centred ? (int64_t{width} - MeasureTokenLine(tokens, position, width, sw)) / 2 : 0;
  };
  // A centred line of 27 pixels in a width of 40 starts at (40 - 27) / 2 = 6. A line wider than
  // the bitmap starts at a negative x and overhangs on both sides.
  int64_t pen_x = line_start(0), pen_y = 0;
  size_t cursor = 0;
  const std::u16string& s = text;
  // WrapText stopped at the first zero unit, so drawing must stop there too, even if the string is
  // longer.
  const size_t end = std::min(s.size(), std::char_traits<char16_t>::length(s.c_str()));
  for (size_t i = 0; i < tokens.size() && cursor < end; ++i) {
    const TextToken& t = tokens[i];
    const Rect at{Clamp32(pen_x), Clamp32(pen_y), Clamp32(pen_x + width), Clamp32(pen_y + lh)};
    switch (t.kind) {
      case TextTokenKind::kWord: {
        // Tokens do not say where a word begins. Blanks and line feeds in front of it are stepped
        // over here, as their space and break tokens have already moved the pen.
        cursor = std::min(SkipBlanks(s, cursor), end);
        if (cursor >= end) break;
        size_t stop = cursor;
        while (stop < end && s[stop] != u' ' && s[stop] != u'\n' && s[stop] != u'\r') ++stop;
        if (!renderer_->DrawText(s.c_str() + cursor, static_cast<int32_t>(stop - cursor), bitmap,
                                 at, word_flags)) {
          return nullptr;
        }
        cursor = stop;
        pen_x += t.value;
        break;
      }
      case TextTokenKind::kSpace:
        pen_x += centred ? sw : t.value;
        break;
      case TextTokenKind::kLineBreak:
        pen_y += t.value;
        // The start of the next line is measured from the token after the break; measuring from
        // the break itself would give 0.
        pen_x = line_start(i + 1);
        break;
      case TextTokenKind::kPiece: {
        cursor = std::min(SkipBlanks(s, cursor), end);
        if (cursor >= end) break;
        const size_t n = std::min<size_t>(static_cast<size_t>(std::max(t.value, 0)), end - cursor);
        if (!renderer_->DrawText(s.c_str() + cursor, static_cast<int32_t>(n), bitmap, at,
                                 piece_flags)) {
          return nullptr;
        }
        // The pen stays where it is, because the wrap puts a line break after every piece.
        cursor += n;
        break;
      }
    }
  }
  return bitmap;
}

MaskedImage FontFactory::RenderParagraph(const std::u16string& text, int32_t width,
                                         uint32_t colour1, uint32_t colour2, uint32_t flags) {
  RefPtr<Bitmap> mask = RenderParagraphMask(text, width, flags);
  if (!mask) return {};
  RefPtr<Bitmap> image = NewBitmap(mask->GetSize(), PixelFormat::kRgb565);
  if (!image) return {};
  ForEachMixed(noise_.get(), image->Width(), image->Height(), colour1, colour2,
               [&](int32_t x, int32_t y, uint16_t mixed) { image->Row565(y)[x] = mixed; });
  return MaskedImage{image, mask};
}

RefPtr<TextBox> FontFactory::CreateTextBox(const std::u16string& text, int32_t length,
                                           int32_t width, uint32_t flags) {
  if (!renderer_) return nullptr;
  RefPtr<TextBox> box = MakeRef<TextBox>(width, flags);
  // Nonzero, so WrapText keeps it: lines of a text box stand one pixel apart instead of half a
  // line height.
  box->line_spacing = 1;
  if (!WrapText(box->tokens, box->height, box->line_spacing, *renderer_, text.c_str(), width,
                flags)) {
    return nullptr;
  }
  // The wrap above covered the whole text, so the tokens and the height may reach further than the
  // kept copy. Stepping then ends when the copy is used up.
  const size_t keep = length < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(length));
  box->text = text.substr(0, keep);
  box->end_token = box->tokens.size();
  return box;
}

// The first call only creates the bitmap and measures the space; drawing starts with the second.
// Null with *done false means call again. A text of 15 tokens needs four calls: the setup, then 7,
// 7 and 1 tokens.
RefPtr<Bitmap> FontFactory::RenderTextBoxStep(TextBox* box, bool* done) {
  bool ignored = false;
  if (!done) done = &ignored;
  *done = false;
  if (!box || !renderer_) {
    *done = true;
    return nullptr;
  }
  if (box->state == 0) {
    box->bitmap = NewBitmap(Size{box->width, box->height}, PixelFormat::k8Bit);
    box->state = 1;
    box->text_cursor = 0;
    box->current_token = 0;
    box->end_token = box->tokens.size();
    if (!box->bitmap || !MeasureSpace(*renderer_, box->flags, box->space_width, box->line_height)) {
      *done = true;
    }
    return nullptr;
  }
  if (!box->bitmap) {
    *done = true;
    return nullptr;
  }
  const std::u16string& s = box->text;
  // The copy may hold a NUL of its own; the text ends there, as it did for the wrap.
  const size_t end = std::min(s.size(), std::char_traits<char16_t>::length(s.c_str()));
  // Either end finishes the box: the tokens can outlast a shortened text, and blanks at the end of
  // the text can outlast the tokens.
  auto ran_out = [&] { return box->current_token >= box->end_token || box->text_cursor >= end; };
  for (int32_t handled = 0; handled < kStepTokens; ++handled) {
    // Also the way out for an empty text, whose bitmap comes back on the second call, and for
    // calls after the end, which return the same bitmap.
    if (ran_out()) return box->bitmap;
    const TextToken& t = box->tokens[box->current_token++];
    const Rect at{box->pen_x, box->pen_y, Clamp32(int64_t{box->pen_x} + box->width),
                  Clamp32(int64_t{box->pen_y} + box->line_height)};
    switch (t.kind) {
      case TextTokenKind::kWord:
      case TextTokenKind::kPiece: {
        box->text_cursor = std::min(SkipBlanks(s, box->text_cursor), end);
        if (box->text_cursor >= end) break;
        size_t stop = box->text_cursor;
        uint32_t flags = box->flags;
        if (t.kind == TextTokenKind::kWord) {
          while (stop < end && s[stop] > 32) ++stop;
        } else {
          // The count is limited to what is left of the text, since the copy may end within a
          // piece.
          stop += std::min<size_t>(static_cast<size_t>(std::max(t.value, 0)), end - stop);
          flags |= DT_SINGLELINE;
        }
        if (!renderer_->DrawText(s.c_str() + box->text_cursor,
                                 static_cast<int32_t>(stop - box->text_cursor), box->bitmap, at,
                                 flags)) {
          *done = true;
          return nullptr;
        }
        box->text_cursor = stop;
        // Only a word moves the pen to the right; a piece is followed by a break, which sets it
        // back to 0.
        if (t.kind == TextTokenKind::kWord) box->pen_x = Clamp32(int64_t{box->pen_x} + t.value);
        break;
      }
      case TextTokenKind::kSpace:
        box->pen_x = Clamp32(int64_t{box->pen_x} + t.value);
        break;
      case TextTokenKind::kLineBreak:
        box->pen_x = 0;
        box->pen_y = Clamp32(int64_t{box->pen_y} + t.value);
        break;
    }
  }
  // Checked again so that a box finished by the last token of this step reports it now and not one
  // call later.
  return ran_out() ? box->bitmap : nullptr;
}

// Works in two passes. The first copies the lit pixels and records them; the second shades the
// ring. The record must be complete first, because whether a cell belongs to the ring depends on
// neighbours to its right and below.
bool DrawKeyedOutlined(Bitmap& target, Point position, const Bitmap& source,
                       const PixelShader& light_map, bool soft) {
  if (position.x < 2 || position.y < 2) return false;
  if (int64_t{target.Width()} < int64_t{source.Width()} + 4 ||
      int64_t{target.Height()} < int64_t{source.Height()} + 4) {
    return false;
  }
  if (target.Format() != PixelFormat::kRgb565 || source.Format() != PixelFormat::kRgb565)
    return false;

  // The lit cells, with a one-cell border so the ring needs no edge tests.
  const int32_t sw = source.Width(), sh = source.Height();
  const int64_t lw = int64_t{sw} + 2;
  std::vector<uint8_t> lit(static_cast<size_t>(lw * (int64_t{sh} + 2)), 0);
  auto cell = [&](int32_t x, int32_t y) -> uint8_t& {
    return lit[static_cast<size_t>((y + 1) * lw + (x + 1))];
  };
  auto inside = [&](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < target.Width() && y < target.Height();
  };
  for (int32_t y = 0; y < sh; ++y) {
    const uint16_t* src = source.Row565(y);
    for (int32_t x = 0; x < sw; ++x) {
      if (src[x] == kKeyColour) continue;
      // Recorded even when the pixel falls outside the target, so clipping does not change which
      // cells form the ring.
      cell(x, y) = 1;
      const int64_t tx = int64_t{position.x} + x, ty = int64_t{position.y} + y;
      if (inside(tx, ty)) target.Row565(static_cast<int32_t>(ty))[tx] = src[x];
    }
  }
  const int32_t level = soft ? kSoftOutlineLevel : kOutlineLevel;
  // Runs one cell beyond the source on every side, since the ring around lit edge pixels lies
  // outside the image.
  for (int32_t y = -1; y <= sh; ++y) {
    for (int32_t x = -1; x <= sw; ++x) {
      if (cell(x, y)) continue;
      // Only the four direct neighbours count, so cells touching a lit pixel just at a corner stay
      // unshaded. The comparisons keep the outermost cells from looking beyond the border.
      const bool ring = (x > -1 && cell(x - 1, y)) || (x < sw && cell(x + 1, y)) ||
                        (y > -1 && cell(x, y - 1)) || (y < sh && cell(x, y + 1));
      if (!ring) continue;
      const int64_t tx = int64_t{position.x} + x, ty = int64_t{position.y} + y;
      if (!inside(tx, ty)) continue;
      uint16_t& p = target.Row565(static_cast<int32_t>(ty))[tx];
      // The ring is made from what the target already shows. Each cell is visited once and lit
      // cells are skipped, so no pixel is shaded twice and the stamped text stays as copied.
      p = light_map.ShadePixel(p, level);
    }
  }
  return true;
}

}  // namespace qel
