/*
 * Renders text through a memory device context into an off-screen RGB565 section, then copies the
 * visible part into a target bitmap. The context, the fonts and the section are created on first
 * use and kept for later calls. Measuring and drawing share the context and its selected font. The
 * objects first found in the context are remembered, since they must be selected again before the
 * renderer's own can be deleted. Window capture is separate and copies the pixels the window last
 * presented.
 */
#include "gfx/text_renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/bitmap.h"
#include "platform/kit/window.h"

namespace qel {
namespace {

constexpr int32_t kPixelsPerMetre = 3780;  // 96 dots per inch

// Returns null on failure; otherwise the caller owns the section. Its pixel address is not
// requested here, and DrawText gets it later from the bitmap record.
gdi::BitmapHandle NewRgb565Section(int32_t width, int32_t height) {
  gdi::DibInfo info;
  info.header.width = width;
  info.header.height = height;  // positive: bottom-up
  info.header.bit_count = 16;
  info.header.compression = gdi::kCompressionBitfields;
  // Rows are padded to 4 bytes: a width of 5 gives (80 + 31) / 32 * 4 = 12 bytes.
  info.header.size_image =
      static_cast<uint32_t>(((16 * static_cast<int64_t>(width) + 31) / 32 * 4) * height);
  info.header.x_pels_per_meter = kPixelsPerMetre;
  info.header.y_pels_per_meter = kPixelsPerMetre;
  // With bitfield compression the first three colour entries are the red, green and blue masks.
  info.colours[0] = 0xF800;
  info.colours[1] = 0x07E0;
  info.colours[2] = 0x001F;
  gdi::DcHandle screen = gdi::GetScreenDc();
  if (!screen) return nullptr;
  gdi::BitmapHandle section = gdi::CreateDibSection(screen, info, nullptr);
  gdi::ReleaseScreenDc(screen);
  return section;
}

}  // namespace

GdiTextRenderer::GdiTextRenderer(kit::Window* window) : window_(window) {}

// Order matters: an object still selected into a context cannot be properly deleted. The section
// is released first, then the original font goes back, and the fonts are deleted once the context
// is gone.
GdiTextRenderer::~GdiTextRenderer() {
  ReleaseSection();
  if (dc_) {
    gdi::SelectFont(dc_, original_font_);
    gdi::DeleteDc(dc_);
  }
  if (large_font_) gdi::DeleteObject(large_font_);
  if (bold_font_) gdi::DeleteObject(bold_font_);
  if (normal_font_) gdi::DeleteObject(normal_font_);
}

bool GdiTextRenderer::EnsureDc() {
  if (!dc_) dc_ = gdi::CreateMemoryDc(nullptr);
  return dc_ != nullptr;
}

// TextLarge wins over TextBold when both are set, and large text is bold as well. A font that
// could not be made leaves its slot null, so the next call tries again.
gdi::FontHandle GdiTextRenderer::FontFor(uint32_t flags) {
  gdi::FontHandle* slot = (flags & TextLarge)  ? &large_font_
                          : (flags & TextBold) ? &bold_font_
                                               : &normal_font_;
  if (!*slot) {
    gdi::LogFont description;
    if (!gdi::GetFontRecord(gdi::GetSystemFont(), &description)) return nullptr;
    if (slot == &large_font_) {
      // A height of -13 becomes -65 / 4 = -16.
      description.height = description.height * 5 / 4;  // truncates toward zero, sign kept
      description.weight = gdi::kWeightBold;
    } else {
      description.weight = slot == &bold_font_ ? gdi::kWeightBold : gdi::kWeightNormal;
    }
    *slot = gdi::CreateFont(description);
  }
  return *slot;
}

// The stored width and height are left alone; EnsureSection sets them after it has tried to make a
// replacement.
void GdiTextRenderer::ReleaseSection() {
  if (!section_) return;
  if (dc_ && original_bitmap_) gdi::SelectBitmap(dc_, original_bitmap_);
  gdi::DeleteObject(section_);
  section_ = nullptr;
}

// The section only grows, each side on its own: after 100 by 20, a request for 50 by 40 makes it
// 100 by 40. This spares a new section for each smaller text.
bool GdiTextRenderer::EnsureSection(int32_t w, int32_t h) {
  if (section_ && w <= section_width_ && h <= section_height_) return true;
  const int32_t width = std::max(section_width_, w);
  const int32_t height = std::max(section_height_, h);
  ReleaseSection();
  section_ = NewRgb565Section(width, height);
  if (!section_) {
    // Forgetting the old size lets the next request start from its own dimensions instead of the
    // ones that just failed.
    section_width_ = section_height_ = 0;
    return false;
  }
  section_width_ = width;
  section_height_ = height;
  return true;
}

bool GdiTextRenderer::MeasureText(const char16_t* text, int32_t length, Size* size,
                                  uint32_t flags) {
  if (!size || !EnsureDc()) return false;
  if (gdi::FontHandle font = FontFor(flags)) {
    gdi::FontHandle previous = gdi::SelectFont(dc_, font);
    // Only the first selection can return the context's own font; later ones return a font of this
    // class.
    if (!original_font_) original_font_ = previous;
  }
  Rect r{0, 0, 0, 0};
  // The calculation flag makes this call work out the rectangle without drawing. A result of 0
  // leaves *size untouched.
  if (gdi::DrawText(dc_, text, length, &r, gdi::kTextCalcRect) == 0) return false;
  *size = Size{r.right - r.left, r.bottom - r.top};
  return true;
}

bool GdiTextRenderer::DrawText(const char16_t* text, int32_t length, RefPtr<Bitmap> target,
                               const Rect& rect, uint32_t flags) {
  if (!EnsureDc()) return false;
  // The subtraction is done in 64 bits because opposite extremes would overflow 32. An inverted
  // rectangle counts as size 0.
  const int64_t w64 = int64_t{rect.right} - rect.left;
  const int64_t h64 = int64_t{rect.bottom} - rect.top;
  if (w64 > INT32_MAX || h64 > INT32_MAX) return false;
  const int32_t w = static_cast<int32_t>(std::max<int64_t>(w64, 0));
  const int32_t h = static_cast<int32_t>(std::max<int64_t>(h64, 0));
  if (!EnsureSection(w, h)) return false;

  gdi::BitmapHandle previous = gdi::SelectBitmap(dc_, section_);
  // On later calls the section itself may already be selected, and it must not be recorded as the
  // original.
  if (!original_bitmap_ && previous != section_) original_bitmap_ = previous;
  const Rect local{0, 0, w, h};
  const gdi::Colour back = gdi::SetBackColour(dc_, 0x000000);
  // An opaque output without text just fills the rectangle with the background colour. It wipes
  // what an earlier text left in the reused section.
  gdi::ExtTextOut(dc_, 0, 0, gdi::kOutputOpaque, &local, nullptr, 0);
  gdi::SetBackColour(dc_, back);

  gdi::SetTextColour(dc_, 0xFFFFFF);
  if (gdi::FontHandle font = FontFor(flags)) {
    gdi::FontHandle previous_font = gdi::SelectFont(dc_, font);
    if (!original_font_) original_font_ = previous_font;
  }
  gdi::SetBackMode(dc_, gdi::kTransparent);
  Rect draw = local;
  // Only the bits in kDeviceTextFlags are passed on; font choice and grey levels are dealt with in
  // this class.
  gdi::DrawText(dc_, text, length, &draw, flags & kDeviceTextFlags);

  gdi::BitmapRecord record;
  if (!gdi::GetBitmapRecord(section_, &record) || !record.bits) return false;
  if (!target) return true;

  // Only the part of the rectangle inside the target is written.
  const int32_t i0 = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{rect.left}, 0, w));
  const int32_t i1 =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{target->Width()} - rect.left, 0, w));
  const int32_t r0 = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{rect.top}, 0, h));
  const int32_t r1 =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{target->Height()} - rect.top, 0, h));
  if (i0 >= i1 || r0 >= r1) return true;

  const auto* bits = static_cast<const uint8_t*>(record.bits);
  const PixelFormat format = target->Format();
  const int32_t n = i1 - i0;
  // The flip uses the section's full height, not h, because the section may be taller than this
  // text. At height 40, row 0 is read from memory row 39.
  for (int32_t r = r0; r < r1; ++r) {
    // The section is bottom-up: top-down row r is memory row height - 1 - r.
    const auto* src = reinterpret_cast<const uint16_t*>(
                          bits + static_cast<int64_t>(record.height - 1 - r) * record.width_bytes) +
                      i0;
    const int32_t x = rect.left + i0;
    const int32_t y = rect.top + r;
    if (format == PixelFormat::kRgb565) {
      uint16_t* dst = target->Row565(y) + x;
      // Grey levels copy the whole block, black background included. Without them every non-zero
      // pixel turns fully white and the target shows through elsewhere.
      if (flags & TextGreyLevels) {
        std::memcpy(dst, src, static_cast<size_t>(n) * 2);
      } else {
        for (int32_t i = 0; i < n; ++i) {
          if (src[i]) dst[i] = 0xFFFF;
        }
      }
    } else if (format == PixelFormat::k8Bit) {
      uint8_t* dst = target->Row(y) + x;
      // The shift puts green's six bits at the top of the byte with blue's upper two below: white
      // 0xFFFF becomes 255 and black stays 0. The background is written too.
      for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] >> 3);
    }
  }
  return true;
}

int32_t GdiTextRenderer::TextOffset(uint32_t) { return 0; }

// Gives null without a window, for an empty window or when no bitmap can be made.
RefPtr<Bitmap> GdiTextRenderer::CaptureWindow() {
  if (!window_) return nullptr;
  // The device's window has no frame: its client area is the whole window,
  // the emulated screen, as the kit last presented it.
  const Rect window_rect = window_->GetRect();
  const int32_t W = window_rect.Width(), H = window_rect.Height();
  if (W <= 0 || H <= 0) return nullptr;
  const int32_t cw = W, ch = H;
  RefPtr<Bitmap> result = NewBitmap(Size{cw, ch}, PixelFormat::kRgb565);
  if (!result) return nullptr;
  const std::vector<uint16_t>& shown = window_->Capture();
  if (shown.size() < static_cast<size_t>(W) * static_cast<size_t>(H)) return result;  // black
  // Rows are copied one at a time because the captured rows lie exactly W pixels apart, while the
  // bitmap may pad its rows. As ch equals H, the source row is simply y.
  for (int32_t y = 0; y < ch; ++y) {
    const uint16_t* src = shown.data() + static_cast<size_t>(H - ch + y) * static_cast<size_t>(W);
    std::memcpy(result->Row565(y), src, static_cast<size_t>(cw) * 2);
  }
  return result;
}

}  // namespace qel
