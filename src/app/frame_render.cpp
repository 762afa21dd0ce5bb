// Frames: the dirty area, drawing the scene, the half-size doubling and the
// quarter turn for displays wider than high, and the canvas path.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/puzzle_app.h"

namespace qel {
namespace {

constexpr int32_t RoundUp4(int32_t value) { return (value + 3) & ~3; }

// The rows of an upright frame of `width` pixels, as the render surface
// lays them out.
constexpr int64_t UprightPitch(int32_t width) { return RowStride(width, PixelFormat::kRgb565); }

}  // namespace

// ---- The dirty area ---------------------------------------------------------

void PuzzleApp::Invalidate(const Rect& rect) {
  frameClean = false;
  const Size size = GetRenderSize();
  dirtyRect = Rect{std::max(0, std::min(dirtyRect.left, rect.left)),
                   std::max(0, std::min(dirtyRect.top, rect.top)),
                   std::min(size.width, std::max(dirtyRect.right, rect.right)),
                   std::min(size.height, std::max(dirtyRect.bottom, rect.bottom))};
  if (dirtyRect.IsEmpty()) {
    frameClean = true;
    dirtyRect = Rect::EmptyDirty();
  }
  if (canvas) PresentOnCanvas();
}

void PuzzleApp::InvalidateAll() {
  frameClean = false;
  const Size size = GetRenderSize();
  dirtyRect = Rect{0, 0, size.width, size.height};
  if (canvas) PresentOnCanvas();
}

void PuzzleApp::PresentOnCanvas() {
  // The canvas turns its memory over as it presents, so it always shows a
  // whole new scene.
  const Size size = GetRenderSize();
  dirtyRect = Rect{0, 0, size.width, size.height};
  if (RefPtr<MemorySurface> surface = canvas->GetSurface()) {
    surface->ResetClip();
    // Nothing to show before the first screen: the window keeps what it has.
    if (DrawScene(*surface)) canvas->Present(dirtyRect);
  }
  dirtyRect = Rect::EmptyDirty();
}

// ---- Drawing ----------------------------------------------------------------

bool PuzzleApp::DrawScene(Surface& target) {
  if (RefPtr<Transition> running = overlay) {
    running->Draw(target, screen.get());
    return true;
  }
  RefPtr<Screen> current = screen;
  if (!current) return false;
  renderSurface->SetClip(dirtyRect);
  current->Draw(target);
  renderSurface->ResetClip();
  return true;
}

int32_t PuzzleApp::RenderFrame(kit::FrameworkDisplay& display, uint32_t elapsed_ms) {
  if (frameClean || !controller || displaySuspendCount > 0) return 0;
  frameClean = true;
  if (screen) {
    kit::SurfaceInfo info;
    uint16_t* pixels = display.backBuffer.Lock(info);
    if (pixels) {
      const int32_t W = info.bufferWidth;
      const int32_t H = info.bufferHeight;
      // The target's geometry: the back buffer itself, or the upright frame
      // of a display wider than high (H pixels a row, W rows).
      uint8_t* target = reinterpret_cast<uint8_t*>(pixels);
      int32_t target_width = W, target_height = H;
      int64_t target_pitch = info.pitch;
      const bool rotated = W > H;
      if (rotated) {
        target_width = H;
        target_height = W;
        target_pitch = UprightPitch(H);
        // Sized for the larger of the device's layout and the rows the render
        // surface writes, and grown with the back buffer.
        const size_t needed = std::max<size_t>(
            static_cast<size_t>(RoundUp4(W)) * static_cast<size_t>(H) * 2,
            static_cast<size_t>(target_pitch) * static_cast<size_t>(W));
        if (rotationBuffer.size() < needed) rotationBuffer.resize(needed, 0);
        target = rotationBuffer.data();
      }

      bool drawn = true;
      if (renderSurface == fullSurface) {
        // Only a surface of exactly the target's layout may draw into it.
        if (fullSurface->Width() == target_width && fullSurface->Height() == target_height &&
            fullSurface->Pitch() == target_pitch) {
          fullSurface->SetPixels(target);
        } else {
          drawn = false;
        }
      }
      if (drawn) {
        DrawScene(*renderSurface);
        if (halfSurface && renderSurface == halfSurface) {
          if (!rotated) {
            display.backBuffer.GetInfo(info);
            target_width = info.bufferWidth;
            target_height = info.bufferHeight;
            target_pitch = info.pitch;
          }
          // Into the rotation buffer with that buffer's own geometry.
          DoublePixels565(target, target_width, static_cast<int32_t>(target_pitch),
                          target_height, halfBitmap->Pixels(), halfBitmap->Width(),
                          halfBitmap->Height(), static_cast<int32_t>(halfBitmap->Stride()));
        }
        if (rotated && H >= 1) {
          RotateFrame565(pixels, info.pitch, W, H, reinterpret_cast<const uint16_t*>(target),
                         static_cast<int32_t>(UprightPitch(H)));
        }
      }
    }
    display.backBuffer.Unlock();
  }
  dirtyRect = Rect::EmptyDirty();
  return 0;
}

// ---- Pixels -------------------------------------------------------------------

void DoublePixels565(void* dst, int32_t dst_width, int32_t dst_pitch, int32_t dst_height,
                     const void* src, int32_t src_width, int32_t src_height, int32_t src_stride) {
  if (!dst || !src) return;
  const int32_t columns = std::min(dst_width / 2, src_width);
  const int32_t rows = std::min(dst_height / 2, src_height);
  if (columns <= 0 || rows <= 0) return;
  auto* out = static_cast<uint8_t*>(dst);
  const auto* in = static_cast<const uint8_t*>(src);
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* from = in + static_cast<int64_t>(r) * src_stride;
    uint8_t* top = out + static_cast<int64_t>(2 * r) * dst_pitch;
    uint8_t* bottom = top + dst_pitch;
    int32_t x = 0;
#if defined(__SSE2__)
    // Eight source pixels become sixteen on each of the two rows.
    for (; x + 8 <= columns; x += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * x));
      const __m128i lo = _mm_unpacklo_epi16(v, v);
      const __m128i hi = _mm_unpackhi_epi16(v, v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 4 * x), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 4 * x + 16), hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 4 * x), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom + 4 * x + 16), hi);
    }
#endif
    // One word per source pixel, holding it twice; the byte copies compile
    // to plain loads and stores whatever the alignment.
    for (; x < columns; ++x) {
      uint16_t pixel;
      std::memcpy(&pixel, from + 2 * x, 2);
      const uint32_t pair = pixel | (static_cast<uint32_t>(pixel) << 16);
      std::memcpy(top + 4 * x, &pair, 4);
      std::memcpy(bottom + 4 * x, &pair, 4);
    }
  }
}

namespace {

uint16_t Load565(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void Store565(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

void RotateFrame565(uint16_t* dst, int32_t dst_pitch, int32_t width, int32_t height,
                    const uint16_t* src, int32_t src_pitch) {
  if (!dst || !src || width <= 0 || height <= 0) return;
  auto* out = reinterpret_cast<uint8_t*>(dst);
  const auto* in = reinterpret_cast<const uint8_t*>(src);
  // Back-buffer (i, j) <- upright (row j, column k = height - 1 - i), in
  // blocks of 8 x 8 turned in registers.
#if defined(__SSE2__)
  // Bands of upright rows that stay in the cache while every block column of
  // the band is turned, so each source line is fetched once.
  constexpr int32_t kBand = 128;
  const int64_t sp = src_pitch, dp = dst_pitch;
  const int32_t full_k = height & ~7;
  const int32_t full_j = width & ~7;
  for (int32_t band = 0; band < full_j; band += kBand) {
    const int32_t band_end = std::min(full_j, band + kBand);
    for (int32_t k0 = 0; k0 < full_k; k0 += 8) {
      // The block's first upright row, and the back-buffer row its first
      // column lands on; the block's other rows and columns follow by pitch.
      const uint8_t* from = in + band * sp + int64_t{k0} * 2;
      uint8_t* to = out + (height - 1 - k0) * dp + int64_t{band} * 2;
      for (int32_t j0 = band; j0 < band_end; j0 += 8) {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + sp));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * sp));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * sp));
        const __m128i r4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * sp));
        const __m128i r5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 5 * sp));
        const __m128i r6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 6 * sp));
        const __m128i r7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 7 * sp));
        // The 8 x 8 transpose of 16-bit lanes: column c of the block ends up
        // in one register.
        const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
        const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
        const __m128i a4 = _mm_unpacklo_epi16(r4, r5), a5 = _mm_unpackhi_epi16(r4, r5);
        const __m128i a6 = _mm_unpacklo_epi16(r6, r7), a7 = _mm_unpackhi_epi16(r6, r7);
        const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
        const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
        const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
        const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi64(b0, b4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - dp), _mm_unpackhi_epi64(b0, b4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 2 * dp), _mm_unpacklo_epi64(b1, b5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 3 * dp), _mm_unpackhi_epi64(b1, b5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 4 * dp), _mm_unpacklo_epi64(b2, b6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 5 * dp), _mm_unpackhi_epi64(b2, b6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 6 * dp), _mm_unpacklo_epi64(b3, b7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 7 * dp), _mm_unpackhi_epi64(b3, b7));
        from += 8 * sp;
        to += 16;
      }
    }
  }
  // What the blocks leave: the last columns of a width, and the last rows of
  // a height, that are not multiples of 8.
  for (int32_t k = 0; k < full_k; ++k) {
    const int32_t i = height - 1 - k;
    for (int32_t j = full_j; j < width; ++j) {
      Store565(out + static_cast<int64_t>(i) * dst_pitch + static_cast<int64_t>(j) * 2,
               Load565(in + static_cast<int64_t>(j) * src_pitch + static_cast<int64_t>(k) * 2));
    }
  }
  const int32_t k0 = full_k;
#else
  const int32_t k0 = 0;
#endif
  for (int32_t k = k0; k < height; ++k) {
    const int32_t i = height - 1 - k;
    for (int32_t j = 0; j < width; ++j) {
      Store565(out + static_cast<int64_t>(i) * dst_pitch + static_cast<int64_t>(j) * 2,
               Load565(in + static_cast<int64_t>(j) * src_pitch + static_cast<int64_t>(k) * 2));
    }
  }
}

}  // namespace qel
