/*
 * Measures and draws text by arithmetic alone. MeasureText and DrawText both cut their input with
 * Slice and take widths from LineWidth, and they split at line feeds alike unless DT_SINGLELINE is
 * set, so a drawn layout agrees with the measured one. Calls are counted or logged before the
 * failure countdowns are consulted, so refused calls show up too.
 */
#include "testing/fake_text_renderer.h"

#include <algorithm>

namespace qel::testing {
namespace {

// Calls that pass use up a positive count, and zero stays zero, which makes the failure lasting.
// With 2, two calls pass and the third and later ones fail.
bool Countdown(int32_t& n) {
  if (n < 0) return false;
  if (n == 0) return true;
  --n;
  return false;
}

// Line widths and total heights are formed in 64 bits and pinned here, so a very long text gives
// the limit instead of overflowing.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A length of -1 means zero-terminated text; a null pointer or a lower length gives empty text.
// From 0 up no terminator is looked for, so the buffer must hold that many characters.
std::u16string_view Slice(const char16_t* text, int32_t length) {
  if (!text || length < -1) return {};
  if (length == -1) return std::u16string_view(text);
  return std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

FakeTextRenderer::FakeTextRenderer(int32_t char_width, int32_t space_width, int32_t line_height)
    : GdiTextRenderer(nullptr), base_{char_width, space_width, line_height} {}

FakeTextRenderer::Metrics FakeTextRenderer::MetricsFor(uint32_t flags) const {
  if (flags & TextLarge) {
    // Integer division rounds down: the default 6, 3 and 10 become 7, 3 and 12.
    return {base_.char_width * 5 / 4, base_.space_width * 5 / 4, base_.line_height * 5 / 4};
  }
  if (flags & TextBold) return {base_.char_width + 1, base_.space_width, base_.line_height};
  return base_;
}

int32_t FakeTextRenderer::LineWidth(std::u16string_view text, uint32_t flags) const {
  const Metrics m = MetricsFor(flags);
  int64_t width = 0;
  for (char16_t c : text) {
    if (c == u' ')
      width += m.space_width;
    else if (c > 32)
      width += m.char_width;
  }
  return Clamp32(width);
}

bool FakeTextRenderer::MeasureText(const char16_t* text, int32_t length, Size* size,
                                   uint32_t flags) {
  ++measure_calls_;
  if (Countdown(fail_measure_in_) || !size) return false;
  const std::u16string_view all = Slice(text, length);
  // Empty text fails and leaves *size as it was, whereas DrawText accepts it.
  if (all.empty()) return false;
  int32_t widest = 0, lines = 0;
  for (size_t begin = 0;;) {
    // Past the last line feed find gives npos, which min turns into the end of the text. A
    // trailing line feed adds an empty line: "ab\n" measures 12 by 20 with the default metrics.
    const size_t stop = std::min(all.find(u'\n', begin), all.size());
    widest = std::max(widest, LineWidth(all.substr(begin, stop - begin), flags));
    ++lines;
    if (stop == all.size()) break;
    begin = stop + 1;
  }
  *size = Size{widest, Clamp32(int64_t{lines} * MetricsFor(flags).line_height)};
  return true;
}

bool FakeTextRenderer::DrawText(const char16_t* text, int32_t length, RefPtr<Bitmap> target,
                                const Rect& rect, uint32_t flags) {
  const std::u16string_view all = Slice(text, length);
  draws_.push_back(DrawCall{std::u16string(all), rect, flags});
  if (Countdown(fail_draw_in_)) return false;
  if (rect.IsEmpty() && !drew_) return false;
  // Set only past both refusals, so a failed draw does not make a later empty rectangle succeed.
  drew_ = true;
  if (!target || rect.IsEmpty()) return true;
  const PixelFormat format = target->Format();
  if (format != PixelFormat::k8Bit && format != PixelFormat::kRgb565) return true;

  const Rect clip = rect.Intersect(Rect{0, 0, target->Width(), target->Height()});
  if (clip.IsEmpty()) return true;
  auto put = [&](int32_t x, int32_t y, bool ink) {
    if (format == PixelFormat::k8Bit) {
      target->Row(y)[x] = ink ? 255 : 0;
    } else if (ink) {
      target->Row565(y)[x] = 0xFFFF;
    } else if (flags & TextGreyLevels) {
      target->Row565(y)[x] = 0;
    }
  };
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    for (int32_t x = clip.left; x < clip.right; ++x) put(x, y, false);
  }

  const Metrics m = MetricsFor(flags);
  std::vector<std::u16string_view> lines;
  if (flags & DT_SINGLELINE) {
    lines.push_back(all);
  } else {
    for (size_t begin = 0;;) {
      const size_t stop = std::min(all.find(u'\n', begin), all.size());
      lines.push_back(all.substr(begin, stop - begin));
      if (stop == all.size()) break;
      begin = stop + 1;
    }
  }
  // Placement is worked out on rect, not clip, so clipping never shifts the text. A 10-high line
  // centred in a height of 20 starts 5 below the top.
  int64_t y = rect.top;
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      y = rect.top + (int64_t{rect.Height()} - m.line_height) / 2;
    else if (flags & DT_BOTTOM)
      y = int64_t{rect.bottom} - m.line_height;
  }
  for (std::u16string_view line : lines) {
    const int64_t width = LineWidth(line, flags);
    int64_t x = rect.left;
    if (flags & DT_CENTER)
      x = rect.left + (int64_t{rect.Width()} - width) / 2;
    else if (flags & DT_RIGHT)
      x = int64_t{rect.right} - width;
    for (char16_t c : line) {
      // Skipped without an advance, matching LineWidth, so a line feed under DT_SINGLELINE leaves
      // no gap.
      if (c < 32) continue;
      const int64_t advance = c == u' ' ? m.space_width : m.char_width;
      if (c != u' ') {
        // The ends are exclusive: a default 6 by 10 cell is inked over 5 columns and 8 rows.
        // Limiting to clip in 64 bits first keeps the casts below in range and the writes inside
        // the bitmap.
        const int64_t x0 = std::max<int64_t>(x, clip.left),
                      x1 = std::min<int64_t>(x + advance - 1, clip.right);
        const int64_t y0 = std::max<int64_t>(y + 1, clip.top),
                      y1 = std::min<int64_t>(y + m.line_height - 1, clip.bottom);
        for (int64_t py = y0; py < y1; ++py) {
          for (int64_t px = x0; px < x1; ++px)
            put(static_cast<int32_t>(px), static_cast<int32_t>(py), true);
        }
      }
      x += advance;
    }
    y += m.line_height;
  }
  return true;
}

}  // namespace qel::testing
