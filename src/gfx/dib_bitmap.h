// One device-independent bitmap section of the device's GDI, in one of five
// fixed formats: how pixels are handed to the GDI or taken from it (the
// presentation canvas, the text renderer's drawing surface, the custom
// pictures the shell decodes). Made as a local or member object; it deletes
// its section when it goes, unless Detach has handed the section on.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace qel {

// Formats of DibBitmap::Create. Every section is bottom-up.
inline constexpr int32_t kDibMono = 0;     // 1 bit: black, white
inline constexpr int32_t kDibGrey16 = 1;   // 4 bits: 16 greys, entry i = 16 i
inline constexpr int32_t kDibGrey256 = 2;  // 8 bits: 256 greys
inline constexpr int32_t kDibRgb565 = 3;   // 16 bits with the RGB565 masks
inline constexpr int32_t kDibBgr24 = 4;    // 24 bits: blue, green, red

class DibBitmap {
 public:
  DibBitmap() = default;
  virtual ~DibBitmap();
  DibBitmap(const DibBitmap&) = delete;
  DibBitmap& operator=(const DibBitmap&) = delete;

  // Frees any section held, then makes a new one. False (the object empty)
  // for a width or height below 1, a format outside 0..4, or when the GDI
  // cannot make the section; callers take that for out of memory.
  bool Create(int32_t width, int32_t height, int32_t format);
  // Releases the memory context, deletes the section, clears every field.
  void Free();
  // Hands the section to the caller, who then owns it: null when empty.
  gdi::BitmapHandle Detach();
  // Restores the memory context to its saved state and deletes it. False
  // when empty; true when there is none.
  bool ReleaseMemoryDC();
  // Gives the wrapper a memory context that holds this section, with the
  // number SaveDc answered before the section was selected into it; the
  // context is restored and deleted before the section is freed or handed on.
  void AdoptMemoryDC(gdi::DcHandle dc, int saved);

  bool IsValid() const { return valid_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Bytes per row: (bits per pixel x width + 7) / 8 rounded up to 4.
  int32_t Stride() const { return stride_; }
  int32_t BitsPerPixel() const { return bits_per_pixel_; }
  // The pixels, bottom row first.
  uint8_t* Bits() const { return bits_; }
  gdi::BitmapHandle Handle() const { return bitmap_; }
  gdi::DcHandle MemoryDC() const { return memory_dc_; }

 private:
  void Clear();

  bool valid_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  int32_t bits_per_pixel_ = 0;
  uint8_t* bits_ = nullptr;                // owned by the section
  gdi::BitmapHandle bitmap_ = nullptr;     // owned until Free or Detach
  gdi::DcHandle memory_dc_ = nullptr;      // owned when set
  int saved_dc_ = 0;
};

// Deletes the object held in a handle field and clears the field when the
// deletion succeeds; a null field is left alone.
void DeleteGdiObject(gdi::BitmapHandle& handle);
void DeleteGdiObject(gdi::FontHandle& handle);

}  // namespace qel
