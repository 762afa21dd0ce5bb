/*
 * Checks that a block transfer from a memory context reaches a window in the right place and the
 * right way up, and is refused when an argument does not fit. Each test makes its own 4 x 3
 * window, and the copying ones read the result back through the window's capture. The 16-bit
 * sections hold a different number in each pixel, so a wrong row, column or offset shows as a
 * wrong value. A window context is taken before the transfers and given back after them, which the
 * refusal test uses to try a dead handle.
 */
#include "platform/gdi/window_dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kit/window.h"

namespace qel::gdi {
namespace {

// A bottom-up RGB565 section whose pixel at (x, y), counted from the top, is
// 100 * y + x + 1, selected into a memory context.
struct Section {
  Section(int32_t width, int32_t height, uint16_t bits = 16) {
    DibInfo info;
    info.header.width = width;
    info.header.height = height;
    info.header.bit_count = bits;
    if (bits == 16) {
      info.header.compression = kCompressionBitfields;
      info.colours[0] = 0xF800;
      info.colours[1] = 0x07E0;
      info.colours[2] = 0x001F;
    }
    void* pixels = nullptr;
    bitmap = CreateDibSection(nullptr, info, &pixels);
    // The row length is asked for, not computed, because DIB rows are padded to a multiple of four
    // bytes: three 16-bit pixels take 8 bytes, not 6.
    BitmapRecord record;
    GetBitmapRecord(bitmap, &record);
    if (bits == 16) {
      for (int32_t y = 0; y < height; ++y) {
        // A bottom-up section stores its lowest row first, so with a height of 3 the top row, y =
        // 0, is written at row 2 of the memory.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) +
                                                (height - 1 - y) * record.width_bytes);
        for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint16_t>(100 * y + x + 1);
      }
    }
    dc = CreateMemoryDc(nullptr);
    previous = SelectBitmap(dc, bitmap);
  }
  ~Section() {
    // The earlier bitmap goes back first, so that the section is no longer selected in a context
    // when it is deleted.
    SelectBitmap(dc, previous);
    DeleteDc(dc);
    DeleteObject(bitmap);
  }
  BitmapHandle bitmap = nullptr;
  BitmapHandle previous = nullptr;
  DcHandle dc = nullptr;
};

uint16_t Shown(const kit::Window& window, int32_t x, int32_t y) {
  return window.Capture()[static_cast<size_t>(y) * window.screen().width + x];
}

TEST(WindowDc, BlockTransferShowsTheSectionUpright) {
  kit::Window window(Size{4, 3});
  Section section(4, 3);
  DcHandle dc = GetWindowDc(&window);
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(BitBlt(dc, 0, 0, 4, 3, section.dc, 0, 0, kSrcCopy));
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(Shown(window, x, y), 100 * y + x + 1) << x << "," << y;
  }
  EXPECT_TRUE(ReleaseWindowDc(&window, dc));
}

TEST(WindowDc, BlockIsPlacedAndClippedToSourceAndWindow) {
  struct Case {
    int32_t x, y, w, h, sx, sy;
  };
  const Case cases[] = {
      {1, 1, 2, 1, 1, 1},     // part of it at its own place
      {0, 0, 2, 2, 2, 1},     // moved to the corner
      {3, 2, 5, 5, 0, 0},     // runs off the window
      {-1, -1, 3, 3, 0, 0},   // starts above and left of the window
      {0, 0, 9, 9, 2, 2},     // runs off the source
  };
  for (const Case& c : cases) {
    kit::Window window(Size{4, 3});
    Section section(4, 3);
    DcHandle dc = GetWindowDc(&window);
    ASSERT_TRUE(BitBlt(dc, c.x, c.y, c.w, c.h, section.dc, c.sx, c.sy, kSrcCopy));
    for (int32_t y = 0; y < 3; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        // Maps a window pixel back to its source pixel. In the case that starts at (-1, -1),
        // window pixel (0, 0) comes from source (1, 1) and must show 102.
        const int32_t sx = x - c.x + c.sx, sy = y - c.y + c.sy;
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h && sx >= 0 &&
                            sx < 4 && sy >= 0 && sy < 3;
        // Zero stands for an untouched pixel; it cannot be mistaken for a copied one, as the
        // smallest value in the section is 1.
        EXPECT_EQ(Shown(window, x, y), inside ? 100 * sy + sx + 1 : 0)
            << "case " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
    }
    ReleaseWindowDc(&window, dc);
  }
}

TEST(WindowDc, RefusesWhatItCannotCopy) {
  kit::Window window(Size{4, 3});
  Section section(4, 3);
  Section grey(4, 3, 8);
  DcHandle dc = GetWindowDc(&window);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 3, section.dc, 0, 0, 0x00EE0086));  // another operation
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 3, grey.dc, 0, 0, kSrcCopy));
  EXPECT_FALSE(BitBlt(section.dc, 0, 0, 4, 3, section.dc, 0, 0, kSrcCopy));  // not a window
  DcHandle screen = GetScreenDc();
  EXPECT_FALSE(BitBlt(screen, 0, 0, 4, 3, section.dc, 0, 0, kSrcCopy));
  ReleaseScreenDc(screen);
  EXPECT_EQ(GetWindowDc(nullptr), nullptr);

  kit::Window other(Size{4, 3});
  // A refused release must leave the context live, or the proper release on the next line would
  // fail.
  EXPECT_FALSE(ReleaseWindowDc(&other, dc));
  EXPECT_TRUE(ReleaseWindowDc(&window, dc));
  EXPECT_FALSE(ReleaseWindowDc(&window, dc));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 3, section.dc, 0, 0, kSrcCopy));
  // No refused transfer may have written anything, not even part of its block.
  for (uint16_t pixel : window.Capture()) EXPECT_EQ(pixel, 0);
}

TEST(WindowDc, MemoryContextCompatibleWithTheWindowContext) {
  kit::Window window(Size{4, 3});
  DcHandle dc = GetWindowDc(&window);
  DcHandle memory = CreateMemoryDc(dc);
  EXPECT_NE(memory, nullptr);
  EXPECT_TRUE(DeleteDc(memory));
  EXPECT_TRUE(ReleaseWindowDc(&window, dc));
}

}  // namespace
}  // namespace qel::gdi
