/*
 * Checks the image loaders on files built in memory: BMP and JPEG fixtures are encoded from a
 * colour or a pixel function, put into a memory file system where a path is needed, and loaded
 * back. Expected pixels are worked out by hand or with the same packing helpers as the loader's.
 * Broken inputs are mostly made from a good file by one change, so that a refusal can be traced to
 * that change. Some tests call the BMP reader or the JPEG decoder directly, to see behaviour that
 * the path-based loaders hide.
 */
#include "gfx/image_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/colour565.h"
#include "gfx/jpeg_decoder.h"
#include "testing/image_fixtures.h"

namespace qel {
namespace {

using testing::EncodeBmp;
using testing::EncodeJpeg;
using testing::JpegOptions;
using testing::MemoryFileSystem;
using testing::Rgb;

constexpr Rgb kColour{200, 100, 50};  // survives a JPEG round trip exactly

// A 24-bit pixel of the BMP fixture from its red, green, blue.
Rgb Bgr(uint8_t r, uint8_t g, uint8_t b) { return Rgb{r, g, b}; }
// A 16-bit pixel of the BMP fixture.
Rgb Word(uint16_t p) { return Rgb{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), 0}; }

RefPtr<MemoryFileSystem> FilesWith(const std::u16string& name, std::vector<uint8_t> bytes) {
  auto fs = MakeRef<MemoryFileSystem>();
  fs->Add(name, std::move(bytes));
  return fs;
}

// Names are paired with BMP or JPEG content. Neither decoder accepts the other's format, so
// whether a load succeeds shows which one the name selected.
TEST(ImageDecodeTest, OnlyAnExactLowerCaseBmpExtensionGoesToTheBmpReader) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, kColour);
  const std::vector<uint8_t> bmp = EncodeBmp(3, 2, 24, [](int32_t, int32_t) { return kColour; });
  struct Case {
    std::u16string name;
    bool bmp_content;
    bool loads;
  } cases[] = {
      {u"Menu/noise.bmp", true, true},
      {u"Menu/noise.bmp", false, false},  // a JPEG named .bmp: the BMP reader refuses it
      {u"Menu/noise.BMP", true, false},   // upper case goes to libjpeg, which rejects a BMP
      {u"Menu/noise.BMP", false, true},
      {u"Menu/noise", false, true},
      {u"Menu.bmp/noise", false, true},   // the text from the last dot is ".bmp/noise"
      {u"Menu/noise.bmp.jpg", false, true},
  };
  // A new file system per case keeps the repeated names from meeting each other's content.
  for (const Case& c : cases) {
    auto fs = FilesWith(c.name, c.bmp_content ? bmp : jpeg);
    RefPtr<Bitmap> b = LoadImageFile(fs.get(), c.name, kLoadRgb565);
    EXPECT_EQ(b != nullptr, c.loads) << std::string(c.name.begin(), c.name.end());
    if (b) {
      // The two fixtures differ in size, so the size also tells which picture was decoded.
      EXPECT_EQ(b->GetSize(), c.bmp_content ? (Size{3, 2}) : (Size{8, 8}));
      EXPECT_EQ(b->Row565(0)[0], Rgb888To565(200, 100, 50));
    }
  }
}

TEST(ImageDecodeTest, MissingEmptyAndUnmappableFilesGiveNull) {
  auto fs = MakeRef<MemoryFileSystem>();
  fs->Add(u"empty.jpg", {});
  fs->Add(u"locked.jpg", EncodeJpeg(8, 8, kColour), /*refuse_map=*/true);
  // These 300 equal bytes lack the FF D8 that begins a JPEG, so this file maps well and fails only
  // in the decoder.
  fs->Add(u"junk.jpg", std::vector<uint8_t>(300, 0x41));
  for (const char16_t* name : {u"none.jpg", u"empty.jpg", u"locked.jpg", u"junk.jpg"}) {
    // The result must be null in each mode, because opening, mapping and reading the header do not
    // depend on the pixel format.
    for (uint32_t mode : {kLoad8Bit, kLoadRgb565, kLoadDithered}) {
      EXPECT_FALSE(LoadImageFile(fs.get(), name, mode)) << mode;
    }
  }
  EXPECT_FALSE(LoadImageFile(nullptr, u"a.jpg", kLoadRgb565));
  // A good file is used for the bad mode, so that null can come from the mode check alone.
  fs->Add(u"ok.jpg", EncodeJpeg(8, 8, kColour));
  EXPECT_FALSE(LoadImageFile(fs.get(), u"ok.jpg", 0)) << "no such mode";
}

// One BMP file for the reader, with the label printed on failure and whether a bitmap is expected.
struct BmpCase {
  const char* what;
  std::vector<uint8_t> file;
  bool loads;
};

// 24-bit rows of width 3 and 4 are 12 bytes, 16-bit rows of width 3 are 8:
// a file one byte short of its rows is refused, and the pixels of the second
// stored row are found where the stride says.
TEST(DecodeBmpTest, HeadersSizesAndStrides) {
  // Red follows the column, green the row, and blue stays at 77, so swapped channels or a wrong
  // stride change the expected pixel. Column 2 of row 1 is 90, 80, 77.
  auto gradient = [](int32_t x, int32_t y) {
    return Bgr(static_cast<uint8_t>(10 + 40 * x), static_cast<uint8_t>(20 + 60 * y), 77);
  };
  // The column goes into the blue bits and the row into bit 5, the lowest green bit of a 5-5-5
  // pixel.
  auto words = [](int32_t x, int32_t y) { return Word(static_cast<uint16_t>(x + 32 * y)); };
  std::vector<BmpCase> cases;
  // Width 3 has 9 bytes of pixels and 3 of padding per row, width 4 fills its 12 bytes exactly;
  // both give 24 bytes for two rows.
  for (int32_t width : {3, 4}) {
    std::vector<uint8_t> f = EncodeBmp(width, 2, 24, gradient);
    EXPECT_EQ(f.size(), 54u + 24u) << width;
    cases.push_back({"24-bit", f, true});
    // At width 3 the byte removed is padding, so this also shows that the padding of the last row
    // must be present.
    f.pop_back();
    cases.push_back({"24-bit, one byte short", f, false});
  }
  {
    std::vector<uint8_t> f = EncodeBmp(3, 2, 16, words);
    EXPECT_EQ(f.size(), 54u + 16u);
    cases.push_back({"16-bit", f, true});
    f.pop_back();
    cases.push_back({"16-bit, one byte short", f, false});
  }
  // Takes the file by value and overwrites one little-endian field at offset at, 2 or 4 bytes
  // wide. The good file stays as it was for the next call, and each edited copy is expected to be
  // refused.
  auto edit = [&](const char* what, std::vector<uint8_t> f, size_t at, uint32_t value, int bytes) {
    if (bytes == 2) StoreLE16(&f[at], static_cast<uint16_t>(value));
    else StoreLE32(&f[at], value);
    cases.push_back({what, std::move(f), false});
  };
  const std::vector<uint8_t> good = EncodeBmp(3, 2, 24, gradient);
  edit("info header of 108 bytes", good, 14, 108, 4);
  edit("info header of 12 bytes", good, 14, 12, 4);
  edit("8 bits per pixel", good, 28, 8, 2);
  edit("32 bits per pixel", good, 28, 32, 2);
  // The field is stored in two's complement and read back as signed, so -2 fails the test for a
  // height below 1.
  edit("negative height", good, 22, static_cast<uint32_t>(-2), 4);
  edit("height 0", good, 22, 0, 4);
  edit("width 0", good, 18, 0, 4);
  edit("negative width", good, 18, static_cast<uint32_t>(-3), 4);
  // The rows would need 12 * 2147483647 = 25769803764 bytes, where the file has 24; the size check
  // must work this out in 64 bits.
  edit("huge height", good, 22, 0x7FFFFFFF, 4);
  edit("huge width", good, 18, 0x7FFFFFFF, 4);
  // One byte fewer than the 54 that the two headers take.
  cases.push_back({"headers cut short", std::vector<uint8_t>(good.begin(), good.begin() + 53), false});

  for (const BmpCase& c : cases) {
    RefPtr<Bitmap> b = DecodeBmp(c.file.data(), c.file.size(), kLoadRgb565);
    // An assertion that ends the test, because the lines below use the bitmap.
    ASSERT_EQ(b != nullptr, c.loads) << c.what;
    if (!b) continue;
    // The bit count is read from the file itself and chooses which pixel function the expected
    // values come from.
    if (LoadLE16(&c.file[28]) == 24) {
      EXPECT_EQ(b->Row565(1)[2], Rgb888To565(90, 80, 77)) << c.what;  // first stored row
      EXPECT_EQ(b->Row565(0)[1], Rgb888To565(50, 20, 77)) << c.what;  // second stored row
    } else {
      // Column 2 of row 0 is the word 2: blue 2, with no green or red.
      EXPECT_EQ(b->Row565(0)[2], 2) << c.what;
      EXPECT_EQ(b->Row565(1)[1], 0x0041) << c.what;  // 33: blue 1, green 1 widened
    }
  }
}

TEST(DecodeBmpTest, BitFieldsAreSkippedAndPixelsReadAs555) {
  // Masks of 5-6-5 are declared; the pixel 0x7FFF is still white in 5-5-5.
  std::vector<uint8_t> f = EncodeBmp(3, 1, 16, [](int32_t x, int32_t) {
    return Word(x == 0 ? 0x7FFF : x == 1 ? 0xFFFF : 0x001F);
  }, /*bit_fields=*/true);
  // Three pixels of 2 bytes are 6, padded to 8, after the 54 header bytes and 16 bytes for the bit
  // fields.
  EXPECT_EQ(f.size(), 70u + 8u);
  RefPtr<Bitmap> b = DecodeBmp(f.data(), f.size(), kLoadRgb565);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Row565(0)[0], 0xFFDF) << "green's lowest bit stays 0";
  EXPECT_EQ(b->Row565(0)[1], 0xFFDF) << "bit 15 is ignored";
  EXPECT_EQ(b->Row565(0)[2], 0x001F);
  RefPtr<Bitmap> grey = DecodeBmp(f.data(), f.size(), kLoad8Bit);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->Format(), PixelFormat::k8Bit);
  // The blue field widened by 539086 / 65536, a shade under 255 / 31.
  EXPECT_EQ(grey->Row(0)[0], 254);
  // This pixel is pure blue and the first one is white, yet both give 254, since mode 1 looks at
  // the blue bits alone.
  EXPECT_EQ(grey->Row(0)[2], 254);
  // 77 bytes are left. Rows counted from 54 would need only 62, so the refusal proves that the 16
  // bytes are part of the offset.
  f.pop_back();
  EXPECT_FALSE(DecodeBmp(f.data(), f.size(), kLoadRgb565)) << "rows start at 70";
}

TEST(DecodeBmpTest, BitmapArrayHeadersAreSkipped) {
  std::vector<uint8_t> f = EncodeBmp(2, 2, 24, [](int32_t x, int32_t) { return Bgr(0, 0, x ? 255 : 8); });
  // Two headers of 14 bytes, each marked with the signature, so the skipping loop has to run twice
  // before it reaches the real header at 28.
  std::vector<uint8_t> array(28, 0);
  array[0] = array[14] = 'B';
  array[1] = array[15] = 'A';
  f.insert(f.begin(), array.begin(), array.end());
  RefPtr<Bitmap> b = DecodeBmp(f.data(), f.size(), kLoad8Bit);
  ASSERT_TRUE(b);
  // The row offset has to include the 28 skipped bytes, or these blue values would be read from
  // the wrong place.
  EXPECT_EQ(b->Row(1)[0], 8);
  EXPECT_EQ(b->Row(1)[1], 255);
}

TEST(DecodeBmpTest, ModesOutsideOneAndTwoConvertNothing) {
  std::vector<uint8_t> f = EncodeBmp(2, 2, 24, [](int32_t, int32_t) { return kColour; });
  // Mode 3 passes the header checks and sets the bitmap's format, but the reader returns before
  // its row loop.
  RefPtr<Bitmap> b = DecodeBmp(f.data(), f.size(), 3);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetSize(), (Size{2, 2}));
  EXPECT_EQ(b->Pixels(), nullptr);
  // Through the loader a dithered load of a BMP is the plain RGB565 one.
  auto fs = FilesWith(u"a.bmp", f);
  // The loader replaces mode 3 by mode 2 for a BMP, which is why this bitmap has pixels and the
  // one above has none.
  RefPtr<Bitmap> dithered = LoadImageFile(fs.get(), u"a.bmp", kLoadDithered);
  ASSERT_TRUE(dithered);
  EXPECT_EQ(dithered->Format(), PixelFormat::kRgb565);
  EXPECT_EQ(dithered->Row565(1)[1], Rgb888To565(200, 100, 50));
}

// The conversions of each load mode, on flat JPEGs whose colours come back
// from libjpeg exactly.
TEST(ImageDecodeTest, ConversionPerMode) {
  struct Case {
    const char* what;
    Rgb colour;
    int components;
    uint32_t mode;
    uint32_t expected;  // the 8-bit value or the RGB565 pixel
  } cases[] = {
      {"colour in mode 1: (R + G) / 2", kColour, 3, kLoad8Bit, 150},
      {"grey in mode 1", {77, 0, 0}, 1, kLoad8Bit, 77},
      {"colour in mode 2", kColour, 3, kLoadRgb565, Rgb888To565(200, 100, 50)},
      {"grey 255 in mode 2", {255, 0, 0}, 1, kLoadRgb565, 0xFFFF},
      {"grey 128 in mode 2", {128, 0, 0}, 1, kLoadRgb565, (16u << 11) | (32u << 5) | 16u},
  };
  for (const Case& c : cases) {
    JpegOptions options;
    options.components = c.components;
    options.quality = 100;
    // A picture of 9 by 5 is no whole number of 8 by 8 blocks, so the decoder must cut the last
    // blocks to the picture's size.
    auto fs = FilesWith(u"p.jpg", EncodeJpeg(9, 5, c.colour, options));
    RefPtr<Bitmap> b = LoadImageFile(fs.get(), u"p.jpg", c.mode);
    ASSERT_TRUE(b) << c.what;
    EXPECT_EQ(b->Format(), static_cast<PixelFormat>(c.mode)) << c.what;
    EXPECT_EQ(b->GetSize(), (Size{9, 5})) << c.what;
    for (int32_t y = 0; y < 5; ++y) {
      for (int32_t x = 0; x < 9; ++x) {
        // A pixel is one byte in mode 1 and two bytes in mode 2, so the row has to be read through
        // the matching accessor.
        const uint32_t got = c.mode == kLoad8Bit ? b->Row(y)[x] : b->Row565(y)[x];
        ASSERT_EQ(got, c.expected) << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(ImageDecodeTest, DitheredModeFollowsColumnAndRowPhase) {
  // Grey 7: red and blue 0 plus 7/8, rounded up everywhere; green 1 plus 3/4,
  // raised at the 12 positions of the pattern 0xD7EB.
  JpegOptions options;
  options.components = 1;
  options.quality = 100;
  // Equal channels must dither alike from one sample per pixel and from three, which the row
  // conversion reads by different indexes.
  for (const char16_t* name : {u"grey.jpg", u"colour.jpg"}) {
    // The options outlive the loop step, so the grey name has to come before the colour one.
    if (name[0] == u'c') options.components = 3;
    auto fs = FilesWith(name, EncodeJpeg(8, 8, Rgb{7, 7, 7}, options));
    RefPtr<Bitmap> b = LoadImageFileDithered(fs.get(), name);
    ASSERT_TRUE(b);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        // The bit number is the column within 4 plus 4 times the row within 4. In row 0 the low
        // four bits of 0xD7EB are 1011, so green rises at columns 0, 1 and 3 and stays at column
        // 2.
        const bool up = (0xD7EB >> ((x & 3) + 4 * (y & 3))) & 1;
        ASSERT_EQ(b->Row565(y)[x], Pack565(1, up ? 2 : 1, 1)) << x << "," << y;
      }
    }
    // Column 2 of row 0 is a place where green is not raised; the general loader must give the
    // same there as the dithered one.
    EXPECT_EQ(LoadImageFile(fs.get(), name, kLoadDithered)->Row565(0)[2], Pack565(1, 1, 1));
  }
}

TEST(ImageDecodeTest, ReuseBitmapKeepsItsStoreOrRefuses) {
  auto fs = FilesWith(u"p.jpg", EncodeJpeg(16, 10, kColour));
  // Larger than the 16 by 10 picture, so the bitmap can shrink to it within its own store.
  RefPtr<Bitmap> reuse = MakeRef<Bitmap>(Size{20, 20}, PixelFormat::kRgb565);
  reuse->Row565(15)[0] = 0x1234;
  const uint8_t* store = reuse->Pixels();
  RefPtr<Bitmap> b = LoadImageFile(fs.get(), u"p.jpg", kLoadRgb565, reuse);
  EXPECT_EQ(b.get(), reuse.get());
  EXPECT_EQ(b->GetSize(), (Size{16, 10}));
  // An unchanged address shows that the pixels were not allocated anew.
  EXPECT_EQ(b->Pixels(), store);
  // The last pixel of the last row is found by the new size's layout, so a stride left over from
  // width 20 would show here.
  EXPECT_EQ(b->Row565(9)[15], Rgb888To565(200, 100, 50));

  // One row too small for the picture, with a marked pixel to show whether a refused load wrote
  // anything.
  RefPtr<Bitmap> small = MakeRef<Bitmap>(Size{16, 9}, PixelFormat::kRgb565);
  small->Row565(0)[0] = 0x1234;
  EXPECT_FALSE(LoadImageFile(fs.get(), u"p.jpg", kLoadRgb565, small));
  // The size is checked as well, since a refusal must not leave the bitmap half changed.
  EXPECT_EQ(small->GetSize(), (Size{16, 9}));
  EXPECT_EQ(small->Row565(0)[0], 0x1234);

  // An 8-bit bitmap of the same capacity would be overrun by RGB565 rows.
  RefPtr<Bitmap> mask = MakeRef<Bitmap>(Size{32, 10}, PixelFormat::k8Bit);
  EXPECT_FALSE(LoadImageFile(fs.get(), u"p.jpg", kLoadRgb565, mask));
  EXPECT_EQ(mask->GetSize(), (Size{32, 10}));
}

TEST(ImageDecodeTest, CmykAndYcckFilesGiveABlackBitmapWithoutReadingRows) {
  for (bool ycck : {false, true}) {
    JpegOptions options;
    options.components = 4;
    options.ycck = ycck;
    auto fs = FilesWith(u"p.jpg", EncodeJpeg(40, 30, Rgb{10, 200, 30}, options));
    // The colour space is checked before the conversion is chosen, so the outcome is the same in
    // the three modes.
    for (uint32_t mode : {kLoad8Bit, kLoadRgb565, kLoadDithered}) {
      RefPtr<Bitmap> b = LoadImageFile(fs.get(), u"p.jpg", mode);
      ASSERT_TRUE(b) << ycck << mode;
      EXPECT_EQ(b->GetSize(), (Size{40, 30}));
      const uint8_t* p = b->Pixels();
      // Whole strides are compared, so padding at the row ends has to be zero too. No bitmap is
      // passed in, so these are the zeros of a new one.
      EXPECT_TRUE(std::all_of(p, p + b->Stride() * 30, [](uint8_t v) { return v == 0; }));
    }
  }
}

TEST(ImageDecodeTest, DataEndingEarlyKeepsTheRowsDecoded) {
  // A busy picture, so most of the file is entropy-coded data; the cut
  // leaves the header whole.
  auto busy = [](int32_t x, int32_t y) {
    // The top 16 rows are flat, so the first pixel has a known colour; below them the picture
    // varies to fill the file with data.
    return y < 16 ? kColour : Rgb{static_cast<uint8_t>(x * 37 ^ y * 91), 9, 200};
  };
  std::vector<uint8_t> jpeg = EncodeJpeg(64, 64, busy);
  jpeg.resize(jpeg.size() * 2 / 3);
  auto fs = FilesWith(u"p.jpg", jpeg);
  RefPtr<Bitmap> b = LoadImageFile(fs.get(), u"p.jpg", kLoadRgb565);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Row565(0)[0], Rgb888To565(200, 100, 50));
  // When the decoder gets no further row the loop ends, and the rows below keep the zeros of the
  // new bitmap.
  EXPECT_EQ(b->Row565(63)[63], 0) << "never decoded";

  // A header cut short is no picture at all.
  std::vector<uint8_t> head = EncodeJpeg(64, 64, kColour);
  head.resize(100);
  auto cut = FilesWith(u"p.jpg", head);
  EXPECT_FALSE(LoadImageFile(cut.get(), u"p.jpg", kLoadRgb565));

  // A progressive file reads all its scans when the decoder starts: cut
  // short, the start suspends, and that too is no picture.
  JpegOptions progressive;
  progressive.progressive = true;
  std::vector<uint8_t> scans = EncodeJpeg(64, 64, busy, progressive);
  scans.resize(scans.size() / 2);
  auto half = FilesWith(u"p.jpg", scans);
  EXPECT_FALSE(LoadImageFile(half.get(), u"p.jpg", kLoadRgb565));
  EXPECT_FALSE(LoadImageFileDithered(half.get(), u"p.jpg"));
}

TEST(ImageDecodeTest, DamagedJpegIsNullAndTheDecoderCanBeUsedAgain) {
  std::vector<uint8_t> jpeg = EncodeJpeg(32, 32, kColour);
  std::vector<uint8_t> damaged = jpeg;
  // Wreck the frame header's component count: libjpeg's error exit fires.
  for (size_t i = 0; i + 1 < damaged.size(); ++i) {
    // FF C0 begins a baseline frame header. The component count is at offset 9: marker 2, length
    // 2, precision 1, height 2 and width 2 bytes come before it.
    if (damaged[i] == 0xFF && damaged[i + 1] == 0xC0) {
      damaged[i + 9] = 0;
      break;
    }
  }
  // One decoder object takes the damaged file and then the good one, so state left over from the
  // error would spoil the second half.
  JpegDecoder decoder;
  EXPECT_FALSE(decoder.Open(damaged.data(), damaged.size()));
  EXPECT_FALSE(decoder.IsOpen());
  // Starting after a failed open must report failure too, not go on with a half-read header.
  EXPECT_FALSE(decoder.Start());
  ASSERT_TRUE(decoder.Open(jpeg.data(), jpeg.size()));
  // The picture's size is known from the header, before the decoder is started.
  EXPECT_EQ(decoder.ImageSize(), (Size{32, 32}));
  ASSERT_TRUE(decoder.Start());
  uint8_t* row = decoder.RowBuffer();
  EXPECT_EQ(decoder.ReadRow(row), 1u);
  // The first byte of an RGB row is the red of its first pixel, here 200.
  EXPECT_EQ(row[0], 200);

  auto fs = FilesWith(u"p.jpg", damaged);
  EXPECT_FALSE(LoadImageFile(fs.get(), u"p.jpg", kLoadRgb565));
}

TEST(ImageDecodeTest, JpegNamesAndLastCharacter) {
  struct Case {
    std::u16string name;
    bool jpeg;
  } cases[] = {{u"a.jpg", true},  {u"A.JPG", true},  {u"b.JpEg", true}, {u"xjpg", true},
               {u"a.png", false}, {u"a.jpe", false}, {u"jpg.bmp", false}, {u"a.jpgx", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsJpegFileName(c.name.data(), c.name.size()), c.jpeg)
        << std::string(c.name.begin(), c.name.end());
  }
  // Dots stand at 1 and 5, so the pointer to 5 shows that the search runs from the end and is not
  // stopped by the slash.
  const std::u16string path = u"a.b/c.d";
  EXPECT_EQ(FindLastChar(path, u'.'), path.data() + 5);
  EXPECT_EQ(FindLastChar(path, u'a'), path.data());
  EXPECT_EQ(FindLastChar(path, u'x'), nullptr);
}

}  // namespace
}  // namespace qel
