/*
 * Builds small picture files in memory, decodes them and compares every pixel with a rule that
 * gives the colour expected at x, y. PNG and GIF files come from libpng and giflib, BMP files are
 * assembled byte by byte, and JPEG files come from the shared fixtures. A form struct describes a
 * file, a Write function turns it into bytes, and RowsAre or CloseTo judges the decoded result.
 * The forms ask for rows through callbacks in picture order, top row first, whatever order the
 * file stores them in. Other tests damage good files and expect a refusal with an empty picture,
 * or store files under misleading names and load them from disk.
 */
#include "platform/shell/image_loader.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/utf.h"
#include "testing/image_fixtures.h"
#include "testing/temp_dir.h"

namespace qel::shell {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The fixture picture: seven colours in diagonal bands.
const Rgb kPalette[7] = {{0, 0, 0},     {255, 255, 255}, {200, 16, 40},  {12, 180, 90},
                         {30, 60, 250}, {128, 128, 128}, {250, 200, 10}};
// Each row is the one above shifted by two columns, so swapped axes, flipped rows or a shifted
// column change the picture. For example (3, 0) is index 3, while (0, 3) is index 6. Coordinates
// must not be negative, or the remainder could be a negative index.
int IndexAt(int32_t x, int32_t y) { return (x + 2 * y) % 7; }
Rgb ColourAt(int32_t x, int32_t y) { return kPalette[IndexAt(x, y)]; }

using PixelRule = std::function<Rgb(int32_t, int32_t)>;

// Every pixel of the decoded picture against the rule.
::testing::AssertionResult RowsAre(const DecodedImage& image, int32_t width, int32_t height,
                                   const PixelRule& rule) {
  // The size and the byte count are checked before any pixel, because Row computes its pointer
  // from the width without a bounds check.
  if (image.width != width || image.height != height) {
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height;
  }
  if (image.pixels.size() != static_cast<size_t>(width) * height * 3) {
    return ::testing::AssertionFailure() << "pixel bytes " << image.pixels.size();
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = image.Row(y) + 3 * x;
      const Rgb want = rule(x, y);
      // The first wrong pixel ends the comparison, and its place and both colours go into the
      // failure text.
      if (Rgb{p[0], p[1], p[2]} != want) {
        return ::testing::AssertionFailure()
               << "at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
               << int(p[2]) << " instead of " << int(want.r) << " " << int(want.g) << " "
               << int(want.b);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// ---- PNG files written by libpng ---------------------------------------------

struct PngForm {
  // The defaults describe a 6 x 4 RGB file with 8 bits per channel, so a test sets only the fields
  // it varies. The row callback has no default and must be set before WritePng is called.
  int32_t width = 6, height = 4;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  std::vector<Rgb> palette;
  std::vector<uint8_t> transparency;  // tRNS entries of a palette file
  // The raw bytes of row y, in the file's own format.
  std::function<Bytes(int32_t y)> row;
};

// Runs libpng's whole write sequence into a byte vector. The header must be set before the palette
// and the palette before its transparency, since libpng checks each against what came earlier.
Bytes WritePng(const PngForm& form) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng hands its output over in pieces. The callback finds the vector through the I/O pointer
  // and appends each piece; a vector needs no flush, so that callback is null.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, form.width, form.height, form.depth, form.colour_type,
               form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  for (Rgb c : form.palette) plte.push_back({c.r, c.g, c.b});
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  if (!form.transparency.empty()) {
    png_set_tRNS(png, info, form.transparency.data(), static_cast<int>(form.transparency.size()),
                 nullptr);
  }
  std::vector<Bytes> rows;
  std::vector<png_bytep> pointers;
  // png_set_rows keeps only pointers, so the row buffers in `rows` have to stay alive until
  // png_write_png has returned. Rows are always given whole and in order; for an interlaced file
  // libpng itself picks out the pixels of each pass.
  for (int32_t y = 0; y < form.height; ++y) rows.push_back(form.row(y));
  for (Bytes& r : rows) pointers.push_back(r.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Packs sample values of `depth` bits into a row, big-endian within bytes
// (and 16-bit samples high byte first).
Bytes Pack(const std::vector<uint32_t>& samples, int depth) {
  // The bit count is rounded up to whole bytes: five samples of 4 bits are 20 bits and take 3
  // bytes, the unused low bits staying zero.
  Bytes out((samples.size() * depth + 7) / 8, 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    if (depth == 16) {
      out[2 * i] = static_cast<uint8_t>(samples[i] >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(samples[i]);
    } else {
      const size_t bit = i * depth;
      // Earlier samples take the higher bits. At 4 bits, sample 0 is shifted by 4 and sample 1 by
      // 0, so 2 and 5 become 0x25. A sample must fit in `depth` bits, or it would run into its
      // neighbour.
      out[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - depth - bit % 8));
    }
  }
  return out;
}

std::vector<Rgb> Palette() { return std::vector<Rgb>(std::begin(kPalette), std::end(kPalette)); }

PngForm RgbPng(int32_t width, int32_t height) {
  PngForm form;
  form.width = width;
  form.height = height;
  // The width is captured by value because the callback is called after this function has
  // returned.
  form.row = [width](int32_t y) {
    Bytes r;
    for (int32_t x = 0; x < width; ++x) {
      const Rgb c = ColourAt(x, y);
      r.insert(r.end(), {c.r, c.g, c.b});
    }
    return r;
  };
  return form;
}

// ---- GIF files written by giflib ----------------------------------------------

struct GifFrame {
  // The defaults fill a 6 x 4 screen exactly. The index rule takes coordinates inside the frame,
  // not on the screen, so a moved frame carries its pattern along with it.
  int left = 0, top = 0, width = 6, height = 4;
  bool interlaced = false;
  std::function<int(int32_t, int32_t)> index = IndexAt;
};

// Writes a GIF with one global colour map and the given frames in order. No frame has a map of its
// own, so the decoder has to fall back on the screen's map.
Bytes WriteGif(int screen_w, int screen_h, int background, const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), data, data + n);
        return n;
      },
      &error);
  // giflib accepts only colour maps whose size is a power of two, so the seven colours are stored
  // in a map of eight; the last entry stays black.
  GifColorType colours[8] = {};
  for (int i = 0; i < 7; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  EGifPutScreenDesc(gif, screen_w, screen_h, 8, background, map);
  for (const GifFrame& f : frames) {
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
    std::vector<int> order;
    if (f.interlaced) {
      // EGifPutLine takes rows in file order, so an interlaced frame has to be fed in its four
      // passes. For 19 rows these are 0, 8, 16, then 4, 12, then 2, 6, 10, 14, 18, then the odd
      // rows from 1 to 17. Each row's pixels are still computed from its picture row y.
      for (int start : {0, 4, 2, 1}) {
        const int step = start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2;
        for (int y = start; y < f.height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(f.width);
      for (int x = 0; x < f.width; ++x) line[x] = static_cast<GifPixelType>(f.index(x, y));
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  EGifCloseFile(gif, &error);
  // giflib made its own copy of the map for the screen and frees that copy on closing, so this one
  // is released separately.
  GifFreeMapObject(map);
  return out;
}

// ---- BMP files built by hand -----------------------------------------------------

struct BmpForm {
  // The defaults give a plain 24-bit file with the common 40-byte header. A header size of 12
  // selects the old core layout, which has 16-bit sizes and no compression field.
  uint32_t header_size = 40;
  int32_t width = 6, height = 4;  // negative height: rows top-down
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;  // written inside the header (52 and more) or after it
  std::vector<Rgb> palette;
  uint32_t colours_used = 0;
  // The row's pixel bytes for picture row y.
  std::function<Bytes(int32_t y)> row;
};

// Lays out the 14-byte file header, the info header, any masks and colour table, then the rows.
// The two fields that depend on the layout, the pixel offset at 10 and the file size at 2, are
// filled in once those positions are known.
Bytes WriteBmp(const BmpForm& form) {
  const bool core = form.header_size == 12;
  Bytes header(14 + form.header_size, 0);
  header[0] = 'B';
  header[1] = 'M';
  StoreLE32(&header[14], form.header_size);
  if (core) {
    StoreLE16(&header[18], static_cast<uint16_t>(form.width));
    StoreLE16(&header[20], static_cast<uint16_t>(form.height));
    StoreLE16(&header[22], 1);
    StoreLE16(&header[24], form.bits);
  } else {
    StoreLE32(&header[18], static_cast<uint32_t>(form.width));
    StoreLE32(&header[22], static_cast<uint32_t>(form.height));
    StoreLE16(&header[26], 1);
    StoreLE16(&header[28], form.bits);
    StoreLE32(&header[30], form.compression);
    StoreLE32(&header[46], form.colours_used);
  }
  Bytes after;
  for (size_t i = 0; i < form.masks.size(); ++i) {
    // Offset 54 is the end of a 40-byte header (14 + 40). Larger headers hold the masks there as
    // fields of their own; with 40 bytes the masks follow the header and push the pixels back,
    // with three masks to offset 66.
    if (form.header_size >= 52) {
      StoreLE32(&header[54 + 4 * i], form.masks[i]);
    } else {
      after.resize(after.size() + 4);
      StoreLE32(&after[after.size() - 4], form.masks[i]);
    }
  }
  for (Rgb c : form.palette) {
    // Colour table entries are stored blue first. The core header uses 3 bytes per entry, the
    // later headers 4, the last one being zero here.
    after.insert(after.end(), {c.b, c.g, c.r});
    if (!core) after.push_back(0);
  }
  Bytes out = header;
  out.insert(out.end(), after.begin(), after.end());
  // Nothing but rows is added from here on, so the current length is the offset of the pixels: 54
  // for a plain 24-bit file, 26 with the core header.
  StoreLE32(&out[10], static_cast<uint32_t>(out.size()));
  const int32_t rows = form.height < 0 ? -form.height : form.height;
  for (int32_t r = 0; r < rows; ++r) {
    // A positive height means the bottom row comes first. With height 4 the first stored row is
    // picture row 3; with height -4 it is row 0.
    const int32_t y = form.height < 0 ? r : rows - 1 - r;
    Bytes row = form.row(y);
    // Rows are padded with zeros to a multiple of 4 bytes. Six 24-bit pixels are 18 bytes and
    // become 20, since (18 + 3) with its two low bits cleared is 20.
    row.resize((row.size() + 3) & ~size_t{3}, 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  StoreLE32(&out[2], static_cast<uint32_t>(out.size()));
  return out;
}

Bytes BgrRow(int32_t width, int32_t y) {
  Bytes r;
  for (int32_t x = 0; x < width; ++x) {
    const Rgb c = ColourAt(x, y);
    r.insert(r.end(), {c.b, c.g, c.r});
  }
  return r;
}

BmpForm Bmp24(int32_t width, int32_t height) {
  BmpForm form;
  form.width = width;
  form.height = height;
  form.row = [width](int32_t y) { return BgrRow(width, y); };
  return form;
}

// ---- Tests ------------------------------------------------------------------------

TEST(ShellImageTest, TheSamePictureAsPngGifAndBmpGivesIdenticalRows) {
  // One picture goes through three separate readers. All files are lossless, so the decoded rows
  // have to match the rule exactly and also match each other byte for byte.
  const Bytes files[] = {WritePng(RgbPng(6, 4)), WriteGif(6, 4, 0, {GifFrame{}}),
                         WriteBmp(Bmp24(6, 4))};
  const ImageKind kinds[] = {ImageKind::kPng, ImageKind::kGif, ImageKind::kBmp};
  std::vector<Bytes> rows;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SniffImage(files[i].data(), files[i].size()), kinds[i]);
    DecodedImage image;
    ASSERT_TRUE(DecodeImage(files[i].data(), files[i].size(), &image)) << i;
    EXPECT_TRUE(RowsAre(image, 6, 4, ColourAt)) << i;
    rows.push_back(image.pixels);
  }
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_EQ(rows[0], rows[2]);
}

TEST(ShellImageTest, PngColourTypesDepthsAndInterlacing) {
  // Within 6 x 4 the largest value is 5 * 40 + 3 * 9 = 227, so the cast to a byte loses nothing
  // and each pixel has a value of its own.
  auto grey_of = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * 40 + y * 9); };
  struct Case {
    const char* what;
    PngForm form;
    PixelRule expected;
  };
  // Cases hold copies of their forms, so a block can go on changing `s` after adding it. Callbacks
  // run only in the loop at the end, so what they capture by reference must outlive their block,
  // as grey_of does.
  std::vector<Case> cases;
  {
    // At 13 x 11 each of the seven interlace passes holds pixels. The 6 x 4 interlaced cases cover
    // the other situation: their third pass starts at row 4 and is therefore empty.
    PngForm s = RgbPng(13, 11);
    s.interlaced = true;
    cases.push_back({"RGB, interlaced", s, ColourAt});
  }
  for (int depth : {8, 4}) {
    PngForm s;
    s.colour_type = PNG_COLOR_TYPE_PALETTE;
    s.depth = depth;
    s.palette = Palette();
    s.row = [depth](int32_t y) {
      std::vector<uint32_t> v;
      for (int32_t x = 0; x < 6; ++x) v.push_back(static_cast<uint32_t>(IndexAt(x, y)));
      return Pack(v, depth);
    };
    cases.push_back({depth == 8 ? "palette" : "palette, 4 bits", s, ColourAt});
    // Only the first three of seven colours get an alpha value; the rest count as opaque. The
    // expected colours stay the same, which shows that alpha is dropped and not blended: black has
    // alpha 0 and is still black.
    s.transparency = {0, 128, 255};
    s.interlaced = true;
    cases.push_back({"palette with transparency, interlaced", s, ColourAt});
  }
  {
    PngForm s;
    s.colour_type = PNG_COLOR_TYPE_GRAY;
    s.row = [&](int32_t y) {
      std::vector<uint32_t> v;
      for (int32_t x = 0; x < 6; ++x) v.push_back(grey_of(x, y));
      return Pack(v, 8);
    };
    auto grey = [&](int32_t x, int32_t y) { uint8_t g = grey_of(x, y); return Rgb{g, g, g}; };
    cases.push_back({"grey", s, grey});
    s.depth = 16;
    s.row = [&](int32_t y) {
      std::vector<uint32_t> v;
      // Multiplying by 257 repeats the byte in both halves: 227 (0xE3) becomes 0xE3E3. Keeping the
      // high byte and scaling 65535 down to 255 both give 227 again, so the case does not depend
      // on which one the reader uses.
      for (int32_t x = 0; x < 6; ++x) v.push_back(grey_of(x, y) * 257u);
      return Pack(v, 16);
    };
    cases.push_back({"grey, 16 bits", s, grey});
    s.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    s.depth = 8;
    s.row = [&](int32_t y) {
      std::vector<uint32_t> v;
      // Alpha runs from 0 to 250 across the row, so a reader that blended it would darken or
      // lighten most columns, and one that took it for a grey sample would get the wrong values.
      for (int32_t x = 0; x < 6; ++x) v.insert(v.end(), {grey_of(x, y), uint32_t(x * 50)});
      return Pack(v, 8);
    };
    cases.push_back({"grey and alpha", s, grey});
    s.colour_type = PNG_COLOR_TYPE_GRAY;
    s.depth = 1;
    s.row = [](int32_t y) {
      std::vector<uint32_t> v;
      // Six one-bit samples share a byte: row 0 is 0, 1, 0, 1, 0, 1 and packs to 0x54. The reader
      // has to widen a set bit to 255, not leave it as 1.
      for (int32_t x = 0; x < 6; ++x) v.push_back((x + y) & 1);
      return Pack(v, 1);
    };
    cases.push_back({"grey, 1 bit", s, [](int32_t x, int32_t y) {
                       uint8_t g = (x + y) & 1 ? 255 : 0;
                       return Rgb{g, g, g};
                     }});
  }
  {
    PngForm s;
    s.colour_type = PNG_COLOR_TYPE_RGB;
    s.depth = 16;
    s.row = [](int32_t y) {
      std::vector<uint32_t> v;
      for (int32_t x = 0; x < 6; ++x) {
        const Rgb c = ColourAt(x, y);
        v.insert(v.end(), {c.r * 257u, c.g * 257u, c.b * 257u});
      }
      return Pack(v, 16);
    };
    cases.push_back({"RGB, 16 bits", s, ColourAt});
    s.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    s.depth = 8;
    s.interlaced = true;
    s.row = [](int32_t y) {
      Bytes r;
      for (int32_t x = 0; x < 6; ++x) {
        const Rgb c = ColourAt(x, y);
        // Column 0 is fully transparent and must still come out in its own colour.
        r.insert(r.end(), {c.r, c.g, c.b, static_cast<uint8_t>(x * 40)});
      }
      return r;
    };
    cases.push_back({"RGBA, interlaced: alpha dropped", s, ColourAt});
  }
  for (const Case& c : cases) {
    const Bytes file = WritePng(c.form);
    DecodedImage image;
    // The PNG reader is called directly, so a failure here cannot come from telling the format.
    ASSERT_TRUE(DecodePng(file.data(), file.size(), &image)) << c.what;
    EXPECT_TRUE(RowsAre(image, c.form.width, c.form.height, c.expected)) << c.what;
  }
}

TEST(ShellImageTest, GifFirstFrameOnItsScreen) {
  // Two frames: only the first is shown.
  GifFrame second;
  // The second frame is white all over and covers the whole screen, so drawing it as well would be
  // seen at once.
  second.index = [](int32_t, int32_t) { return 1; };
  Bytes two = WriteGif(6, 4, 0, {GifFrame{}, second});
  DecodedImage image;
  ASSERT_TRUE(DecodeGif(two.data(), two.size(), &image));
  EXPECT_TRUE(RowsAre(image, 6, 4, ColourAt));

  GifFrame interlaced;
  // 19 rows are not a multiple of 8, so the passes have 3, 2, 5 and 9 rows and each ends at a
  // different distance from the bottom.
  interlaced.width = 5;
  interlaced.height = 19;
  interlaced.interlaced = true;
  Bytes inter = WriteGif(5, 19, 0, {interlaced});
  // The same DecodedImage is used again on purpose of brevity and safely so only because the
  // reader resets *out before it starts.
  ASSERT_TRUE(DecodeGif(inter.data(), inter.size(), &image));
  EXPECT_TRUE(RowsAre(image, 5, 19, ColourAt));

  // A frame smaller than the screen sits at its place on the background colour.
  GifFrame inset;
  inset.left = 2;
  inset.top = 1;
  inset.width = 3;
  inset.height = 2;
  // Background index 4 is the blue {30, 60, 250}. The pattern starts at the frame's corner, so
  // screen pixel (2, 1) shows the frame's (0, 0), which is black.
  Bytes small = WriteGif(6, 4, 4, {inset});
  ASSERT_TRUE(DecodeGif(small.data(), small.size(), &image));
  EXPECT_TRUE(RowsAre(image, 6, 4, [](int32_t x, int32_t y) {
    const bool in = x >= 2 && x < 5 && y >= 1 && y < 3;
    return in ? ColourAt(x - 2, y - 1) : kPalette[4];
  }));
}

TEST(ShellImageTest, BmpLayouts) {
  struct Case {
    const char* what;
    BmpForm form;
    PixelRule expected = ColourAt;
  };
  std::vector<Case> cases;
  for (uint16_t bits : {1, 4, 8}) {
    BmpForm s;
    s.width = 5;  // odd, so packed rows end mid-byte
    s.bits = bits;
    s.palette = Palette();
    if (bits == 1) s.palette.resize(2);
    // Seven entries are fewer than the 16 or 256 that 4 and 8 bits allow, so the header has to
    // state the count; a zero there would stand for a full table.
    s.colours_used = static_cast<uint32_t>(s.palette.size());
    s.row = [bits](int32_t y) {
      std::vector<uint32_t> v;
      for (int32_t x = 0; x < 5; ++x) v.push_back(bits == 1 ? (x + y) & 1 : IndexAt(x, y));
      return Pack(v, bits);
    };
    Case c{bits == 1 ? "1 bit" : bits == 4 ? "4 bits" : "8 bits", s};
    // With two colours IndexAt does not fit, so the one-bit case gets a checkerboard rule that
    // matches its row callback.
    if (bits == 1) c.expected = [](int32_t x, int32_t y) { return kPalette[(x + y) & 1]; };
    cases.push_back(c);
  }
  {
    // Indices beyond a short colour table are black.
    BmpForm s;
    s.bits = 8;
    s.palette = {kPalette[0], kPalette[1]};
    s.colours_used = 2;
    // The pixels use indices 0 to 6 while the table holds two. kPalette[0] is black, so it also
    // serves as the expected colour for the missing entries.
    s.row = [](int32_t y) {
      std::vector<uint32_t> v;
      for (int32_t x = 0; x < 6; ++x) v.push_back(static_cast<uint32_t>(IndexAt(x, y)));
      return Pack(v, 8);
    };
    cases.push_back({"8 bits, short table", s, [](int32_t x, int32_t y) {
                       return IndexAt(x, y) < 2 ? ColourAt(x, y) : kPalette[0];
                     }});
  }
  // Widens a narrow channel to 0..255, rounding down. A red of 200 keeps 200 >> 3 = 25 in five
  // bits and comes back as 25 * 255 / 31 = 205. RowsAre allows no tolerance, so the reader has to
  // round in the same way.
  auto widen = [](uint32_t v, uint32_t max) { return static_cast<uint8_t>(v * 255 / max); };
  auto five = [&](int32_t x, int32_t y) {
    const Rgb c = ColourAt(x, y);
    return Rgb{widen(c.r >> 3, 31), widen(c.g >> 3, 31), widen(c.b >> 3, 31)};
  };
  // Makes a row callback that packs each pixel into one little-endian word of 2 or 4 bytes. The
  // inner lambda copies width, pack and bytes, because it is called long after `words` has
  // returned.
  auto words = [](int32_t width, std::function<uint32_t(Rgb)> pack, int bytes) {
    return [=](int32_t y) {
      Bytes r(static_cast<size_t>(width) * bytes);
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t p = pack(ColourAt(x, y));
        if (bytes == 2) StoreLE16(&r[2 * x], static_cast<uint16_t>(p));
        else StoreLE32(&r[4 * x], p);
      }
      return r;
    };
  };
  {
    BmpForm s;
    s.bits = 16;
    s.row = words(6, [](Rgb c) { return uint32_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); }, 2);
    cases.push_back({"16 bits, plain 5-5-5", s, five});
    s.compression = 3;
    // Green has six bits here, so it is widened from 63 and not 31: 180 >> 2 = 45 gives 182.
    // Treating it as a five-bit channel would give a different value.
    s.masks = {0xF800, 0x07E0, 0x001F};
    s.row = words(6, [](Rgb c) { return uint32_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); }, 2);
    cases.push_back({"16 bits, 5-6-5 bit fields", s, [&](int32_t x, int32_t y) {
                       const Rgb c = ColourAt(x, y);
                       return Rgb{widen(c.r >> 3, 31), widen(c.g >> 2, 63), widen(c.b >> 3, 31)};
                     }});
  }
  {
    // The negative height makes WriteBmp store the rows top-down; the picture must look the same
    // as the bottom-up one.
    BmpForm s = Bmp24(6, -4);
    cases.push_back({"24 bits, top-down", s});
    s = Bmp24(6, 4);
    s.header_size = 12;
    cases.push_back({"24 bits, core header", s});
    s = Bmp24(6, 4);
    s.header_size = 124;
    cases.push_back({"24 bits, version 5 header", s});
  }
  {
    BmpForm s;
    s.bits = 32;
    // The unused top byte is filled with 0xFF, so a reader that let it leak into a colour would be
    // noticed.
    s.row = words(6, [](Rgb c) { return uint32_t(c.r << 16 | c.g << 8 | c.b | 0xFF000000u); }, 4);
    cases.push_back({"32 bits, plain", s});
    s.compression = 3;
    // These masks put red in the lowest byte, the reverse of the plain layout. A reader that
    // ignored them would swap red and blue.
    s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    s.height = -4;
    s.row = words(6, [](Rgb c) { return uint32_t(c.b << 16 | c.g << 8 | c.r); }, 4);
    cases.push_back({"32 bits, bit fields, top-down", s});
    // The same masks now lie inside the header, so the pixels start at 14 + 108 = 122, not at 66
    // as in the case before.
    s.header_size = 108;
    cases.push_back({"32 bits, bit fields in a version 4 header", s});
  }
  for (const Case& c : cases) {
    const Bytes file = WriteBmp(c.form);
    DecodedImage image;
    ASSERT_TRUE(DecodeBmpFile(file.data(), file.size(), &image)) << c.what;
    // The sign of the height only tells the row order; the decoded height is always positive.
    const int32_t h = c.form.height < 0 ? -c.form.height : c.form.height;
    EXPECT_TRUE(RowsAre(image, c.form.width, h, c.expected)) << c.what;
  }
}

// Rewrites a PNG's width and height and mends the header's check value.
Bytes WithPngSize(Bytes file, uint32_t width, uint32_t height) {
  // Writes the high byte first, as PNG does: 20000 becomes 00 00 4E 20.
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  be32(16, width);
  be32(20, height);
  // The check value covers the 4-byte chunk type at offset 12 and the 13 bytes of header data, 17
  // in all, and is stored right after them at 29. Without the new value the file could be refused
  // for a bad checksum before its size was ever judged.
  be32(29, static_cast<uint32_t>(crc32(0, &file[12], 17)));
  return file;
}

TEST(ShellImageTest, DamagedOrHugeFilesAreRefused) {
  const Bytes png = WritePng(RgbPng(40, 30));
  const Bytes gif = WriteGif(6, 4, 0, {GifFrame{}});
  const Bytes bmp = WriteBmp(Bmp24(6, 4));
  struct Case {
    const char* what;
    Bytes file;
  };
  // The cuts fall at different depths. Eight bytes are just enough to be told as PNG, and 13 bytes
  // hold a GIF's signature and screen descriptor but no colours or frame. Rows of the BMP end in 2
  // bytes of padding, so cutting 3 bytes takes away one byte of a real pixel.
  std::vector<Case> cases = {
      {"PNG cut short", Bytes(png.begin(), png.end() - 40)},
      {"PNG of 20000 x 20000", WithPngSize(png, 20000, 20000)},
      {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
      {"GIF cut short", Bytes(gif.begin(), gif.end() - 8)},
      {"GIF header only", Bytes(gif.begin(), gif.begin() + 13)},
      {"BMP short of its last row", Bytes(bmp.begin(), bmp.end() - 3)},
      {"nothing", {}},
      {"JPEG header cut short", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}},
  };
  // Adds a copy of the good BMP with one header field overwritten. The offsets are those WriteBmp
  // uses, so the two have to change together.
  auto bmp_with = [&](const char* what, size_t at, uint32_t value, int bytes) {
    Bytes f = bmp;
    if (bytes == 2) StoreLE16(&f[at], static_cast<uint16_t>(value));
    else StoreLE32(&f[at], value);
    cases.push_back({what, f});
  };
  bmp_with("BMP of 100000 x 100000", 18, 100000, 4);
  // 6 x 100000 is 600,000 pixels, well under the limit. This file has to be refused because its
  // rows would need 2,000,000 bytes and it has only 134 in all.
  bmp_with("BMP height 100000", 22, 100000, 4);
  bmp_with("BMP with run-length rows", 30, 1, 4);
  bmp_with("BMP with 2 bits per pixel", 28, 2, 2);
  bmp_with("BMP width 0", 18, 0, 4);
  bmp_with("BMP header larger than the file", 14, 4000, 4);
  bmp_with("BMP rows beyond the file", 10, 4000, 4);
  for (const Case& c : cases) {
    DecodedImage image;
    EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image)) << c.what;
    EXPECT_EQ(image.width, 0) << c.what;
    EXPECT_TRUE(image.pixels.empty()) << c.what;
  }
  // A last row without its padding is whole.
  DecodedImage image;
  // Only the 2 padding bytes of the last stored row are gone and all its 18 pixel bytes are there,
  // so this file must load, unlike the one cut by 3.
  const Bytes unpadded(bmp.begin(), bmp.end() - 2);
  ASSERT_TRUE(DecodeImage(unpadded.data(), unpadded.size(), &image));
  EXPECT_TRUE(RowsAre(image, 6, 4, ColourAt));
}

TEST(ShellImageTest, FilesAreToldByTheirFirstBytesNotTheirNames) {
  testing::TempDir dir;
  const Bytes png = WritePng(RgbPng(6, 4));
  const Bytes gif = WriteGif(6, 4, 0, {GifFrame{}});
  // The names contradict the contents: a PNG is called .gif and a GIF is called .bmp. A loader
  // that went by the name would pick the wrong reader for both.
  dir.Write("photo.gif", std::string(png.begin(), png.end()));
  dir.Write("photo.bmp", std::string(gif.begin(), gif.end()));
  dir.Write("photo.png", "not a picture");
  for (const char* name : {"photo.gif", "photo.bmp"}) {
    DecodedImage image;
    ASSERT_TRUE(LoadImage(Utf8ToUtf16((dir.path() / name).string()), &image)) << name;
    EXPECT_TRUE(RowsAre(image, 6, 4, ColourAt)) << name;
  }
  DecodedImage image;
  // This file opens and is read, but its first bytes match no signature. The next path fails
  // earlier, when the file is opened.
  EXPECT_FALSE(LoadImage(Utf8ToUtf16((dir.path() / "photo.png").string()), &image));
  EXPECT_FALSE(LoadImage(Utf8ToUtf16((dir.path() / "missing.png").string()), &image));
  EXPECT_FALSE(LoadImage(Utf8ToUtf16(dir.path().string()), &image)) << "a folder";
}

// A smooth photograph-like picture, which JPEG keeps within a few levels.
testing::Rgb Smooth(int32_t x, int32_t y) {
  // The channels rise at different rates, so swapped channels would show. Red stays within a byte
  // up to x = 63; at the 50 x 40 used here the largest values are 196, 117 and 88.
  return {static_cast<uint8_t>(4 * x), static_cast<uint8_t>(3 * y), static_cast<uint8_t>(x + y)};
}

::testing::AssertionResult CloseTo(const DecodedImage& image, int32_t width, int32_t height,
                                   bool grey) {
  if (image.width != width || image.height != height) {
    return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height;
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const testing::Rgb want = Smooth(x, y);
      const uint8_t* p = image.Row(y) + 3 * x;
      // A one-component file is expected to give the red ramp in all three channels, so the output
      // must be RGB even for a grey source.
      const int expected[3] = {want.r, grey ? want.r : want.g, grey ? want.r : want.b};
      for (int c = 0; c < 3; ++c) {
        // JPEG loses detail, so a channel may be off by up to 8 levels: where 100 is expected, 92
        // to 108 passes.
        if (std::abs(p[c] - expected[c]) > 8) {
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c
                                               << " is " << int(p[c]) << ", not " << expected[c];
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ShellImageTest, JpegPhotosAreReadWhateverTheirName) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    testing::JpegOptions options;
  };
  testing::JpegOptions grey, progressive;
  grey.components = 1;
  progressive.progressive = true;
  // Covers a colour, a one-component and a progressive file, each under the name of another
  // format.
  const Case cases[] = {{"photo.png", {}}, {"grey.gif", grey}, {"progressive.bmp", progressive}};
  for (const Case& c : cases) {
    const Bytes jpeg = testing::EncodeJpeg(50, 40, Smooth, c.options);
    // The format is checked on the bytes first, so a wrong guess is reported apart from a decoding
    // failure.
    EXPECT_EQ(SniffImage(jpeg.data(), jpeg.size()), ImageKind::kJpeg) << c.name;
    dir.Write(c.name, std::string(jpeg.begin(), jpeg.end()));
    DecodedImage image;
    ASSERT_TRUE(LoadImage(Utf8ToUtf16((dir.path() / c.name).string()), &image)) << c.name;
    EXPECT_TRUE(CloseTo(image, 50, 40, c.options.components == 1)) << c.name;
  }
}

TEST(ShellImageTest, DamagedHugeOrFourChannelJpegsAreRefused) {
  const Bytes jpeg = testing::EncodeJpeg(50, 40, Smooth);
  // The frame header's height and width, found after its marker.
  Bytes huge = jpeg;
  // Looks for the FF C0 marker from just after the two-byte start marker. After it come 2 bytes of
  // length and 1 of precision, so the height is at i + 5 and the width at i + 7. The loop bound
  // keeps i + 8, the last byte written, inside the file.
  for (size_t i = 2; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      for (size_t at : {i + 5, i + 7}) {  // 20000, high byte first
        // 20000 is 0x4E20, so the two bytes are 4E and 20. The picture then claims 400,000,000
        // pixels.
        huge[at] = 20000 >> 8;
        huge[at + 1] = 20000 & 0xFF;
      }
      break;
    }
  }
  testing::JpegOptions cmyk;
  cmyk.components = 4;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"cut short", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
      {"20000 x 20000", huge},
      {"CMYK", testing::EncodeJpeg(16, 16, Smooth, cmyk)},
      {"signature only", Bytes(jpeg.begin(), jpeg.begin() + 3)},
  };
  // Three bytes are enough for SniffImage to say JPEG, so even the shortest case reaches the JPEG
  // reader and has to be refused there. Each refusal must also leave the picture empty.
  for (const auto& c : cases) {
    DecodedImage image;
    EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &image)) << c.what;
    EXPECT_EQ(image.width, 0) << c.what;
    EXPECT_TRUE(image.pixels.empty()) << c.what;
  }
}

}  // namespace
}  // namespace qel::shell
