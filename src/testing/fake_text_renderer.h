// A text renderer with fixed metrics, for every test that lays out text: the
// numbers come out the same on every machine, whatever fonts it has.
//
// Metrics: a character from 32 up is `char_width` wide, a space
// `space_width`, a line `line_height` high; line feeds end lines (unless
// DT_SINGLELINE when drawing), other control characters have no width.
// TextBold adds one pixel to each character; TextLarge scales all three by
// 5/4 (and wins over TextBold).
//
// Drawing paints every character other than a space as a solid block with full
// ink: its cell less the right column and the top and bottom rows. Alignment
// and the conversion into the target follow the real renderer: 8-bit targets
// get 255 on ink and 0 on the rest of the rectangle; RGB565 targets 0xFFFF on
// ink, and with TextGreyLevels 0 on the rest. Everything is clipped to the
// rectangle and the target. As with the real one, the first draw into an
// empty rectangle fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/text_renderer.h"

namespace qel::testing {

class FakeTextRenderer : public GdiTextRenderer {
 public:
  struct Metrics {
    int32_t char_width;
    int32_t space_width;
    int32_t line_height;
  };
  struct DrawCall {
    std::u16string text;
    Rect rect;
    uint32_t flags;
  };

  explicit FakeTextRenderer(int32_t char_width = 6, int32_t space_width = 3,
                            int32_t line_height = 10);

  bool MeasureText(const char16_t* text, int32_t length, Size* size, uint32_t flags) override;
  bool DrawText(const char16_t* text, int32_t length, RefPtr<Bitmap> target, const Rect& rect,
                uint32_t flags) override;
  int32_t TextOffset(uint32_t flags) override { return 0; }
  // The bitmap given to set_capture (null at first).
  RefPtr<Bitmap> CaptureWindow() override { return capture_; }

  // The metrics of the flags' font.
  Metrics MetricsFor(uint32_t flags) const;
  // The width of one line of text (no line breaks) with the flags' font.
  int32_t LineWidth(std::u16string_view text, uint32_t flags = 0) const;

  void set_capture(RefPtr<Bitmap> capture) { capture_ = std::move(capture); }
  // The n-th call from now (0: the next) and every later one fails; -1 never.
  void FailMeasureFrom(int32_t n) { fail_measure_in_ = n; }
  void FailDrawFrom(int32_t n) { fail_draw_in_ = n; }

  int32_t measure_calls() const { return measure_calls_; }
  const std::vector<DrawCall>& draws() const { return draws_; }

 private:
  Metrics base_;
  RefPtr<Bitmap> capture_;
  int32_t fail_measure_in_ = -1;
  int32_t fail_draw_in_ = -1;
  int32_t measure_calls_ = 0;
  bool drew_ = false;  // the real renderer's section exists once a draw succeeded
  std::vector<DrawCall> draws_;
};

}  // namespace qel::testing
