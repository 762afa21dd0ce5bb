/*
 * Exercises bitmap sections, device contexts, fonts and text output through their handles, judging
 * drawing by the pixels it leaves in a section's memory. The first tests cover section formats,
 * refused headers and the rule that an object held by a context cannot be deleted. The TextTarget
 * fixture then supplies a 200 x 60 RGB565 section with a font selected, and its tests compare the
 * box of changed pixels with measured text sizes. Expected positions are derived from
 * measurements, so they do not depend on which sans-serif face is installed. The device profile is
 * shared state, and the test that changes it puts the default back.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/device_profile.h"

namespace qel::gdi {
namespace {

// Builds a header with the other fields at their defaults. The RGB565 masks are filled in only for
// kCompressionBitfields; any other value, even an unsupported one, passes through with a zeroed
// colour table.
DibInfo Info(int32_t width, int32_t height, uint16_t bits, uint32_t compression = kCompressionRgb) {
  DibInfo info;
  info.header.width = width;
  info.header.height = height;
  info.header.bit_count = bits;
  info.header.compression = compression;
  if (compression == kCompressionBitfields) {
    info.colours[0] = 0xF800;
    info.colours[1] = 0x07E0;
    info.colours[2] = 0x001F;
  }
  return info;
}

TEST(DibSection, StrideAndRecordFollowTheFormat) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
    int32_t stride;
  };
  // Rows are padded to a multiple of 4 bytes. Three 24-bit pixels take 9 bytes and so 12, three
  // 16-bit ones take 6 and so 8, and 33 single bits need 5 bytes and so 8. Seven 4-bit pixels take
  // 28 bits, which fill one 4-byte unit.
  const Case cases[] = {
      {3, 2, 24, kCompressionRgb, 12}, {3, 2, 16, kCompressionBitfields, 8},
      {33, 1, 1, kCompressionRgb, 8},  {7, 3, 4, kCompressionRgb, 4},
      {5, 5, 8, kCompressionRgb, 8},   {1, -4, 32, kCompressionRgb, 4},
  };
  for (const Case& c : cases) {
    void* bits = nullptr;
    BitmapHandle bitmap =
        CreateDibSection(nullptr, Info(c.width, c.height, c.bits, c.compression), &bits);
    ASSERT_NE(bitmap, nullptr) << c.bits;
    BitmapRecord record;
    ASSERT_TRUE(GetBitmapRecord(bitmap, &record));
    EXPECT_EQ(record.width_bytes, c.stride) << c.bits << "x" << c.width;
    EXPECT_EQ(record.width, c.width);
    // The sign of the height only tells the row order; the record gives the number of rows.
    EXPECT_EQ(record.height, c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(record.bits_pixel, c.bits);
    EXPECT_EQ(record.bits, bits);
    const auto* bytes = static_cast<const uint8_t*>(bits);
    const int32_t rows = record.height;
    // The range covers whole strides, so the padding bytes have to be zero too.
    EXPECT_TRUE(std::all_of(bytes, bytes + c.stride * rows, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(DeleteObject(bitmap));
  }
}

TEST(DibSection, RefusesUnusableHeaders) {
  // Refused here are a zero width, a zero height, a depth of 5 bits, masks with 8 bits, an unknown
  // compression and a size close to 2^64 bytes, whose computation must not wrap round to a small
  // allocation.
  std::vector<DibInfo> bad = {Info(0, 4, 16),    Info(4, 0, 16),
                              Info(4, 4, 5),     Info(4, 4, 8, kCompressionBitfields),
                              Info(4, 4, 16, 7), Info(0x7FFFFFFF, 0x7FFFFFFF, 32)};
  DibInfo planes = Info(4, 4, 16);
  planes.header.planes = 2;
  bad.push_back(planes);
  DibInfo small = Info(4, 4, 16);
  small.header.size = 12;
  bad.push_back(small);
  // With the green mask cleared, a bit-field header no longer describes all three channels.
  DibInfo no_masks = Info(4, 4, 16, kCompressionBitfields);
  no_masks.colours[1] = 0;
  bad.push_back(no_masks);
  for (const DibInfo& info : bad) {
    // Starts as a non-null value, so the check below proves that a refusal clears the caller's
    // pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDibSection(nullptr, info, &bits), nullptr)
        << info.header.width << "x" << info.header.height << "x" << info.header.bit_count;
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(DibSection, DeleteWaitsUntilNoContextHoldsIt) {
  BitmapHandle a = CreateDibSection(nullptr, Info(4, 4, 16, kCompressionBitfields), nullptr);
  BitmapHandle b = CreateDibSection(nullptr, Info(4, 4, 16, kCompressionBitfields), nullptr);
  DcHandle dc = CreateMemoryDc(nullptr);
  DcHandle other = CreateMemoryDc(nullptr);
  ASSERT_TRUE(a && b && dc && other);

  // The bitmap replaced here is the context's stock one. It is kept because selecting it back is
  // what later frees a for deletion.
  BitmapHandle original = SelectBitmap(dc, a);
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(SelectBitmap(other, a), nullptr);  // one context at a time
  EXPECT_FALSE(DeleteObject(a));

  const int saved = SaveDc(dc);
  EXPECT_EQ(saved, 1);
  // The context now shows b while its saved state holds a, so neither could be deleted at this
  // point.
  EXPECT_EQ(SelectBitmap(dc, b), a);
  EXPECT_FALSE(DeleteObject(a));  // the saved state still refers to it
  // Restoring selects a again and lets go of b, which makes the delete of b succeed.
  EXPECT_TRUE(RestoreDc(dc, saved));
  EXPECT_FALSE(RestoreDc(dc, saved));  // dropped by the restore
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));  // a second delete is refused, not a crash

  EXPECT_EQ(SelectBitmap(dc, original), a);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(original));  // stock: left alone
  EXPECT_TRUE(DeleteDc(dc));
  EXPECT_FALSE(DeleteDc(dc));
  EXPECT_TRUE(DeleteDc(other));
  // other has already been deleted, so its handle names no context that could be released.
  EXPECT_FALSE(ReleaseScreenDc(other));
}

TEST(DibSection, ScreenContextIsReleasedNotDeleted) {
  DcHandle screen = GetScreenDc();
  ASSERT_NE(screen, nullptr);
  BitmapHandle bitmap = CreateDibSection(nullptr, Info(2, 2, 16, kCompressionBitfields), nullptr);
  // The screen's context takes no bitmap. The refused selection must not count as a hold, or the
  // delete at the end would fail.
  EXPECT_EQ(SelectBitmap(screen, bitmap), nullptr);
  EXPECT_FALSE(DeleteDc(screen));
  EXPECT_TRUE(ReleaseScreenDc(screen));
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(SystemFont, HeightFollowsTheScreen) {
  struct Case {
    int32_t w, h, height;
  };
  // The expected em height is a twentieth of the width, negative as LogFont writes it; the
  // screen's height makes no difference in these cases.
  for (const Case& c : {Case{240, 240, -12}, Case{240, 320, -12}, Case{240, 400, -12},
                        Case{320, 320, -16}, Case{480, 640, -24}, Case{480, 800, -24}}) {
    EXPECT_EQ(SystemFontHeight(c.w, c.h), c.height) << c.w << "x" << c.h;
  }
  os::DeviceProfile profile;
  profile.screen_width = 480;
  profile.screen_height = 800;
  os::SetDeviceProfile(profile);
  LogFont stock;
  // The stock font is asked for again after each profile change, and its record has to follow the
  // current profile instead of the one at first use.
  ASSERT_TRUE(GetFontRecord(GetSystemFont(), &stock));
  EXPECT_EQ(stock.height, -24);
  EXPECT_EQ(stock.weight, kWeightNormal);
  // Puts the default profile back, so that later tests do not inherit the 480 x 800 screen.
  os::SetDeviceProfile(os::DeviceProfile());
  ASSERT_TRUE(GetFontRecord(GetSystemFont(), &stock));
  EXPECT_EQ(stock.height, -12);
  // Deleting the stock font answers true but has no effect, as the next line shows by reading it
  // again.
  EXPECT_TRUE(DeleteObject(GetSystemFont()));
  EXPECT_TRUE(GetFontRecord(GetSystemFont(), &stock));
}

// A 16-bit RGB565 section selected into a memory context, with a font.
class TextTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    LogFont description;
    ASSERT_TRUE(GetFontRecord(GetSystemFont(), &description));
    description.weight = kWeightNormal;
    font_ = CreateFont(description);
    // Skipping leaves the test body out, but TearDown still runs; dc_ is still null then, which is
    // what TearDown checks first.
    if (!font_) GTEST_SKIP() << "no sans-serif face installed";
    dc_ = CreateMemoryDc(nullptr);
    bitmap_ = CreateDibSection(nullptr, Info(kWidth, kHeight, 16, kCompressionBitfields), &bits_);
    ASSERT_TRUE(dc_ && bitmap_);
    // The replaced bitmap and font are kept for TearDown, which needs something to select in place
    // of the test's own objects.
    original_bitmap_ = SelectBitmap(dc_, bitmap_);
    original_font_ = SelectFont(dc_, font_);
    SetTextColour(dc_, 0xFFFFFF);
    SetBackMode(dc_, kTransparent);
  }
  void TearDown() override {
    if (!dc_) return;
    // The originals go back first, because DeleteObject refuses a bitmap or font that a context
    // still holds.
    SelectBitmap(dc_, original_bitmap_);
    SelectFont(dc_, original_font_);
    EXPECT_TRUE(DeleteObject(bitmap_));
    EXPECT_TRUE(DeleteObject(font_));
    EXPECT_TRUE(DeleteDc(dc_));
  }

  // Pixel (x, y) counted from the top; the section is bottom-up.
  uint16_t At(int32_t x, int32_t y) const {
    // Row y from the top is row kHeight - 1 - y in memory, so y = 0 starts at 59 * 400 = 23600
    // bytes. A row of 200 pixels takes 400 bytes, already a multiple of 4, so there is no padding
    // to count.
    const auto* row = static_cast<const uint8_t*>(bits_) + (kHeight - 1 - y) * kWidth * 2;
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
  }
  void FillAll(uint16_t v) {
    // Rows have no padding at this width, so the section can be filled as one run of 200 * 60
    // pixels.
    auto* p = static_cast<uint16_t*>(bits_);
    std::fill(p, p + kWidth * kHeight, v);
  }
  // The smallest box holding every pixel that differs from `background`.
  Rect Ink(uint16_t background = 0) const {
    // Starts from an empty box and grows by one pixel square at a time, so a section without any
    // change gives an empty box.
    Rect box = Rect::EmptyDirty();
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        if (At(x, y) != background) box = box.Union(Rect{x, y, x + 1, y + 1});
      }
    }
    return box;
  }
  Size Measure(const char16_t* text, uint32_t format = 0) {
    // With the rectangle's corner at (0, 0), the measured right and bottom are the width and
    // height. The text must not be empty, since DrawText answers 0 for that.
    Rect r{0, 0, 0, 0};
    EXPECT_GT(DrawText(dc_, text, -1, &r, format | kTextCalcRect), 0);
    return Size{r.Width(), r.Height()};
  }

  static constexpr int32_t kWidth = 200;
  static constexpr int32_t kHeight = 60;
  FontHandle font_ = nullptr;
  DcHandle dc_ = nullptr;
  BitmapHandle bitmap_ = nullptr;
  BitmapHandle original_bitmap_ = nullptr;
  FontHandle original_font_ = nullptr;
  void* bits_ = nullptr;
};

TEST_F(TextTarget, MeasuresLinesAtLineFeeds) {
  const Size ab = Measure(u"ab");
  const Size a = Measure(u"a");
  const Size b = Measure(u"b");
  EXPECT_EQ(ab.width, a.width + b.width);
  EXPECT_EQ(ab.height, a.height);
  EXPECT_GE(ab.height, 12);  // a 12 px face has a line taller than its em

  // The width is that of the widest line, here "abab", and the height is that of both lines.
  const Size two = Measure(u"ab\nabab");
  EXPECT_EQ(two.width, 2 * ab.width);
  EXPECT_EQ(two.height, 2 * ab.height);
  // A blank line counts as a full line, and so does the empty one after a final line feed.
  EXPECT_EQ(Measure(u"a\n\nb").height, 3 * a.height);
  EXPECT_EQ(Measure(u"ab\r\n").height, 2 * a.height);
  EXPECT_EQ(Measure(u"ab\r").width, ab.width);  // no width for control characters
  EXPECT_EQ(Measure(u"ab\nab", kTextSingleLine).height, ab.height);

  // A starting corner away from the origin shows that an empty text leaves the rectangle exactly
  // as it was.
  Rect r{5, 7, 5, 7};
  EXPECT_EQ(DrawText(dc_, u"", -1, &r, kTextCalcRect), 0);
  EXPECT_EQ(r, (Rect{5, 7, 5, 7}));
  EXPECT_EQ(DrawText(dc_, u"abc", 0, &r, kTextCalcRect), 0);
  // A length of 2 stops after "ab", although the string goes on.
  EXPECT_GT(DrawText(dc_, u"abc", 2, &r, kTextCalcRect), 0);
  EXPECT_EQ(r.Width(), ab.width);
  EXPECT_EQ(DrawText(nullptr, u"abc", -1, &r, kTextCalcRect), 0);
}

TEST_F(TextTarget, DrawsGreyLevelsWithinTheMeasuredBox) {
  const Size size = Measure(u"Qel Puzzle");
  Rect r{10, 5, 10 + size.width, 5 + size.height};
  EXPECT_EQ(DrawText(dc_, u"Qel Puzzle", -1, &r, 0), size.height);
  const Rect ink = Ink();
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.left, r.left);
  EXPECT_LE(ink.right, r.right);
  EXPECT_GE(ink.top, r.top);
  EXPECT_LE(ink.bottom, r.bottom);
  bool saw_full = false, saw_partial = false;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint16_t p = At(x, y);
      // Green has 6 bits and the other channels 5, so its lowest bit is dropped before the
      // comparison: 63 >> 1 = 31 for full white.
      const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
      // White over black: every channel carries the same level.
      ASSERT_EQ(r5, b5);
      ASSERT_EQ(g6 >> 1, r5);
      // A fully covered pixel shows that the text colour is reached, and a partial one that edges
      // are blended instead of being set on or off.
      saw_full |= p == 0xFFFF;
      saw_partial |= p != 0 && p != 0xFFFF;
    }
  }
  EXPECT_TRUE(saw_full);
  EXPECT_TRUE(saw_partial);
}

TEST_F(TextTarget, AlignsEachLineWithinOnePixel) {
  const Size size = Measure(u"Wide");
  const Rect box{20, 4, 180, 54};
  struct Case {
    uint32_t format;
    int32_t left;  // where the text's box begins
    int32_t top;
  };
  // The space left over beside and below the text; centring puts half of it before the text, right
  // and bottom alignment all of it.
  const int32_t spare_x = box.Width() - size.width, spare_y = box.Height() - size.height;
  const Case cases[] = {
      {0, box.left, box.top},
      {kTextCenter, box.left + spare_x / 2, box.top},
      {kTextRight, box.right - size.width, box.top},
      {kTextSingleLine | kTextVCenter, box.left, box.top + spare_y / 2},
      {kTextSingleLine | kTextBottom | kTextRight, box.right - size.width,
       box.bottom - size.height},
      {kTextVCenter, box.left, box.top},  // vertical alignment needs a single line
  };
  FillAll(0);
  // Drawn at the origin, the ink shows how far the glyphs lie inside their text box. Subtracting
  // this offset turns an ink position into the position of the box.
  Rect at{0, 0, size.width, size.height};
  DrawText(dc_, u"Wide", -1, &at, 0);
  const Rect reference = Ink();
  for (const Case& c : cases) {
    FillAll(0);
    Rect r = box;
    DrawText(dc_, u"Wide", -1, &r, c.format);
    const Rect ink = Ink();
    // The tolerance of one pixel allows for either rounding when the spare space is odd.
    EXPECT_NEAR(ink.left - reference.left, c.left, 1) << c.format;
    EXPECT_NEAR(ink.top - reference.top, c.top, 1) << c.format;
    EXPECT_EQ(ink.Width(), reference.Width()) << c.format;
  }
  // Every line of a centred text is centred for itself.
  FillAll(0);
  Rect r = box;
  DrawText(dc_, u"Wide\nWideWide", -1, &r, kTextCenter);
  const Rect ink = Ink();
  // The second line is twice as wide as "Wide", since widths are sums of whole advances. It
  // reaches furthest left, so its start decides the left edge of the ink.
  EXPECT_NEAR(ink.left, box.left + (box.Width() - 2 * size.width) / 2 + reference.left, 1);
}

TEST_F(TextTarget, ClipsToTheRectangleUnlessTold) {
  // A ground that is neither black nor white, so changed pixels stand out from it whether the
  // glyphs lighten them fully or partly.
  FillAll(0x1234);
  // Only 10 pixels wide, far less than eight capital letters need, so the text has to be cut at
  // the right edge.
  Rect r{30, 10, 40, 40};
  DrawText(dc_, u"MMMMMMMM", -1, &r, 0);
  Rect ink = Ink(0x1234);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.left, 30);
  EXPECT_LE(ink.right, 40);

  FillAll(0x1234);
  r = Rect{30, 10, 40, 40};
  DrawText(dc_, u"MMMMMMMM", -1, &r, kTextNoClip);
  ink = Ink(0x1234);
  EXPECT_GT(ink.right, 40);

  // Past every edge of the section: only the section's pixels change.
  FillAll(0);
  // The rectangle runs from (-30, -20) to (250, 110) around a 200 x 60 section, and with clipping
  // to it switched off, the section's own bounds are the only limit.
  r = Rect{-30, -20, kWidth + 50, kHeight + 50};
  DrawText(dc_, u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\nMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\nMM",
           -1, &r, kTextNoClip | kTextCenter);
  EXPECT_FALSE(Ink().IsEmpty());
}

TEST_F(TextTarget, OpaqueFillsAndTextOut) {
  FillAll(0);
  SetBackColour(dc_, 0x0000FF);  // red
  // Starts outside the section, so only the part from (0, 0) to (10, 3) can be filled.
  const Rect fill{-5, -5, 10, 3};
  EXPECT_TRUE(ExtTextOut(dc_, 0, 0, kOutputOpaque, &fill, nullptr, 0));
  EXPECT_EQ(Ink(), (Rect{0, 0, 10, 3}));
  // Colours are 0x00BBGGRR, so 0x0000FF is full red, which is 0xF800 in RGB565.
  EXPECT_EQ(At(0, 0), 0xF800);

  FillAll(0);
  const Size size = Measure(u"Hi");
  // Without a rectangle the text is placed by its top-left corner alone, here (50, 20).
  EXPECT_TRUE(ExtTextOut(dc_, 50, 20, 0, nullptr, u"Hi", 2));
  Rect at{50, 20, 50 + size.width, 20 + size.height};
  Rect ink = Ink();
  EXPECT_GE(ink.left, at.left);
  EXPECT_LE(ink.right, at.right);

  // Opaque mode paints each line's box behind the glyphs.
  FillAll(0);
  SetBackMode(dc_, kOpaque);
  Rect r{5, 5, 150, 50};
  DrawText(dc_, u"Hi", -1, &r, 0);
  // The background colour is still the red set above, so the whole line box differs from black.
  // The ink therefore equals the measured box exactly, not just the glyphs inside it.
  EXPECT_EQ(Ink(), (Rect{5, 5, 5 + size.width, 5 + size.height}));
}

TEST_F(TextTarget, BoldAndLargerFacesAreBigger) {
  LogFont description;
  ASSERT_TRUE(GetFontRecord(font_, &description));
  const Size normal = Measure(u"Options");
  description.weight = kWeightBold;
  FontHandle bold = CreateFont(description);
  // From a height of -12 this gives -60 / 4 = -15, a larger em. The description keeps its bold
  // weight, so large differs from bold in size only.
  description.height = description.height * 5 / 4;
  FontHandle large = CreateFont(description);
  ASSERT_TRUE(bold && large);
  SelectFont(dc_, bold);
  const Size b = Measure(u"Options");
  SelectFont(dc_, large);
  const Size l = Measure(u"Options");
  EXPECT_FALSE(DeleteObject(large));  // selected
  // Selecting the fixture's font again releases large, which lets both deletes at the end succeed.
  SelectFont(dc_, font_);
  EXPECT_GT(b.width, normal.width);
  EXPECT_GT(l.width, b.width);
  EXPECT_GT(l.height, normal.height);
  EXPECT_TRUE(DeleteObject(bold));
  EXPECT_TRUE(DeleteObject(large));
}

TEST_F(TextTarget, OtherFormatsAreNotDrawnInto) {
  void* bits = nullptr;
  BitmapHandle grey = CreateDibSection(nullptr, Info(16, 16, 8), &bits);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(SelectBitmap(dc_, grey), bitmap_);
  Rect r{0, 0, 16, 16};
  // The text's height is still answered for an 8-bit section; only the pixels stay untouched.
  EXPECT_GT(DrawText(dc_, u"M", -1, &r, 0), 0);
  const auto* bytes = static_cast<const uint8_t*>(bits);
  EXPECT_TRUE(std::all_of(bytes, bytes + 16 * 16, [](uint8_t b) { return b == 0; }));
  // The fixture's bitmap goes back first, since grey cannot be deleted while it is selected.
  EXPECT_EQ(SelectBitmap(dc_, bitmap_), grey);
  EXPECT_TRUE(DeleteObject(grey));
}

}  // namespace
}  // namespace qel::gdi
