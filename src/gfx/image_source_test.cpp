#include "gfx/image_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "gfx/image_decode.h"
#include "platform/shell/image_loader.h"
#include "storage/dir_file_system.h"
#include "testing/image_fixtures.h"
#include "testing/temp_dir.h"

namespace qel {
namespace {

using testing::EncodeBmp;
using testing::EncodeJpeg;
using testing::JpegOptions;
using testing::MemoryFileSystem;
using testing::Rgb;

// What libjpeg itself makes of a file, at full size, as RGB565.
std::vector<std::vector<uint16_t>> Reference565(const std::vector<uint8_t>& file) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  std::vector<std::vector<uint16_t>> rows;
  std::vector<uint8_t> row(info.output_width * info.output_components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW p[1] = {row.data()};
    jpeg_read_scanlines(&info, p, 1);
    std::vector<uint16_t> out(info.output_width);
    for (size_t x = 0; x < out.size(); ++x) {
      const uint8_t* c = &row[x * info.output_components];
      out[x] = info.output_components == 1 ? Rgb888To565(c[0], c[0], c[0])
                                           : Rgb888To565(c[0], c[1], c[2]);
    }
    rows.push_back(out);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return rows;
}

// A picture with detail everywhere, so a misplaced row or column shows.
Rgb Detail(int32_t x, int32_t y) {
  return Rgb{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y)};
}

RefPtr<MemoryFileSystem> FilesWith(const std::u16string& name, std::vector<uint8_t> bytes) {
  auto fs = MakeRef<MemoryFileSystem>();
  fs->Add(name, std::move(bytes));
  return fs;
}

// A synthetic picture: 24-bit or grey rows from a rule, the scale
// denominators it was started with, and a row at which it gives out.
class FakeSource : public ImageSource {
 public:
  FakeSource(Size size, std::function<Rgb(int32_t, int32_t)> fill, bool grey = false)
      : size_(size), fill_(std::move(fill)), grey_(grey),
        row_(static_cast<size_t>(size.width) * (grey ? 1 : 3)) {}

  Size NativeSize() override { return size_; }
  Size OutputSize() override { return size_; }
  int32_t BitsPerPixel() override { return grey_ ? 8 : 24; }
  bool Start(uint32_t denominator) override {
    starts.push_back(denominator);
    return start_ok;
  }
  const uint8_t* NextRow(int32_t* index) override {
    if (next_ >= size_.height || next_ == fail_at) return nullptr;
    for (int32_t x = 0; x < size_.width; ++x) {
      const Rgb c = fill_(x, next_);
      if (grey_) {
        row_[x] = c.r;
      } else {
        row_[3 * x] = c.r;
        row_[3 * x + 1] = c.g;
        row_[3 * x + 2] = c.b;
      }
    }
    *index = next_++;
    return row_.data();
  }

  std::vector<uint32_t> starts;
  bool start_ok = true;
  int32_t fail_at = -1;

 private:
  Size size_;
  std::function<Rgb(int32_t, int32_t)> fill_;
  bool grey_;
  std::vector<uint8_t> row_;
  int32_t next_ = 0;
};

TEST(ImageSourceTest, ScaleDenominators) {
  struct Case {
    Size source, target;
    uint32_t d;
  } cases[] = {
      {{2000, 1500}, {240, 180}, 8},  // 250x188 stays larger on both sides
      {{2000, 1500}, {260, 180}, 4},  // 2000 >> 3 = 250 is not larger than 260
      {{1000, 1000}, {499, 499}, 2},
      {{1000, 1000}, {500, 500}, 1},  // halving would reach the target
      {{100, 50}, {200, 200}, 1},
      {{4000, 300}, {100, 100}, 2},   // the short side decides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseScaleDenominator(c.source, c.target), c.d)
        << c.source.width << "x" << c.source.height << " -> " << c.target.width;
  }
}

TEST(LoadJpegScaledTest, ReducedDecodingThenFittedIntoTheBox) {
  struct Case {
    Size picture, target, result;
  } cases[] = {
      {{2000, 1500}, {240, 180}, {239, 180}},  // decoded at 1/8: 250x188, then fitted
      {{100, 50}, {200, 200}, {200, 100}},     // small pictures are enlarged
      {{120, 90}, {120, 90}, {120, 90}},       // already the size: no stretch
      {{90, 120}, {200, 100}, {75, 100}},
  };
  for (const Case& c : cases) {
    auto fs = FilesWith(u"p.jpg", EncodeJpeg(c.picture.width, c.picture.height, Rgb{200, 100, 50}));
    Size native;
    RefPtr<Bitmap> b = LoadJpegScaled(fs.get(), u"p.jpg", kLoadRgb565, c.target, &native);
    ASSERT_TRUE(b) << c.picture.width;
    EXPECT_EQ(b->GetSize(), c.result) << c.picture.width;
    EXPECT_EQ(native, c.picture);
    EXPECT_EQ(b->Format(), PixelFormat::kRgb565);
    EXPECT_EQ(b->Row565(c.result.height / 2)[c.result.width / 2], Rgb888To565(200, 100, 50));
  }
}

TEST(LoadJpegScaledTest, FilesThatAreNotJpegsGiveNull) {
  // A custom picture named in saved state may be a PNG or a BMP, or gone.
  auto fs = MakeRef<MemoryFileSystem>();
  fs->Add(u"p.jpg", EncodeBmp(4, 4, 24, [](int32_t, int32_t) { return Rgb{}; }));
  JpegOptions cmyk;
  cmyk.components = 4;
  fs->Add(u"cmyk.jpg", EncodeJpeg(16, 16, Rgb{1, 2, 3}, cmyk));
  for (const char16_t* name : {u"p.jpg", u"cmyk.jpg", u"none.jpg"}) {
    EXPECT_FALSE(LoadJpegScaled(fs.get(), name, kLoadRgb565, {100, 100}));
    EXPECT_FALSE(LoadJpegLetterboxed(fs.get(), name, {100, 100}, 0x808080));
  }
}

// Each case compares with libjpeg's own decode: target pixel (x, y) is the
// picture's (x + dx, y + dy), or the fill colour outside the picture.
TEST(LoadJpegLetterboxedTest, CentredCroppedOrFramed) {
  struct Case {
    Size picture, target;
    int32_t dx, dy;  // picture pixel minus target pixel
  } cases[] = {
      {{300, 200}, {240, 240}, 30, -20},  // 30 columns dropped each side, 20 rows framed
      {{240, 243}, {240, 240}, 0, 1},     // the first row dropped, the last two never read
      {{100, 50}, {120, 80}, -10, -15},   // framed on every side
      {{241, 241}, {240, 240}, 0, 0},     // one more: nothing dropped in front
      {{64, 48}, {64, 48}, 0, 0},
  };
  const ColorRef fill = 0x0000FF;  // COLORREF red
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = EncodeJpeg(c.picture.width, c.picture.height, Detail);
    const auto reference = Reference565(file);
    auto fs = FilesWith(u"p.jpg", file);
    RefPtr<Bitmap> b = LoadJpegLetterboxed(fs.get(), u"p.jpg", c.target, fill);
    ASSERT_TRUE(b) << c.picture.width;
    ASSERT_EQ(b->GetSize(), c.target);
    for (int32_t y = 0; y < c.target.height; ++y) {
      for (int32_t x = 0; x < c.target.width; ++x) {
        const int32_t px = x + c.dx, py = y + c.dy;
        const bool inside = px >= 0 && py >= 0 && px < c.picture.width && py < c.picture.height;
        const uint16_t expected = inside ? reference[py][px] : 0xF800;
        ASSERT_EQ(b->Row565(y)[x], expected) << c.picture.width << "x" << c.picture.height
                                             << " at " << x << "," << y;
      }
    }
  }
}

TEST(LoadJpegLetterboxedTest, ReuseBitmapAndTruncatedData) {
  std::vector<uint8_t> file = EncodeJpeg(64, 64, [](int32_t x, int32_t y) {
    return y < 16 ? Rgb{200, 100, 50} : Detail(x * 13, y * 29);
  });
  file.resize(file.size() / 2);  // into the rows: the header stays whole
  auto fs = FilesWith(u"p.jpg", file);
  RefPtr<Bitmap> reuse = MakeRef<Bitmap>(Size{100, 100}, PixelFormat::kRgb565);
  std::fill_n(reuse->Row565(0), reuse->Stride() / 2 * 100, 0x1234);
  const uint8_t* store = reuse->Pixels();
  RefPtr<Bitmap> b = LoadJpegLetterboxed(fs.get(), u"p.jpg", {80, 64}, 0x808080, reuse);
  ASSERT_EQ(b.get(), reuse.get());
  EXPECT_EQ(b->Pixels(), store);
  EXPECT_EQ(b->GetSize(), (Size{80, 64}));
  const uint16_t grey = ColorRefTo565(0x808080);
  EXPECT_EQ(b->Row565(0)[0], grey);
  EXPECT_EQ(b->Row565(0)[8], Rgb888To565(200, 100, 50));
  // Rows the data never reached show the fill colour, not the old content.
  EXPECT_EQ(b->Row565(63)[40], grey);

  RefPtr<Bitmap> small = MakeRef<Bitmap>(Size{10, 10}, PixelFormat::kRgb565);
  EXPECT_FALSE(LoadJpegLetterboxed(fs.get(), u"p.jpg", {80, 64}, 0x808080, small));
  EXPECT_EQ(small->GetSize(), (Size{10, 10}));
}

TEST(LoadScaledPictureTest, FlatColourStaysFlatDownOneToOneAndUp) {
  // Channels whose dropped low bits are not zero, so the rounding down of the
  // fixed-point weights cannot cross a step.
  const Rgb colour{196, 102, 52};
  const uint16_t expected = Rgb888To565(196, 102, 52);
  struct Case {
    Size source, target;
    bool rotate;
  } cases[] = {
      {{640, 480}, {300, 200}, false}, {{333, 250}, {100, 77}, false},
      {{300, 200}, {300, 200}, false}, {{50, 40}, {300, 200}, false},
      {{7, 3}, {480, 640}, false},     {{640, 480}, {300, 400}, true},
      {{50, 40}, {130, 170}, true},
  };
  for (const Case& c : cases) {
    for (bool grey : {false, true}) {
      FakeSource source(c.source, [&](int32_t, int32_t) { return grey ? Rgb{102, 0, 0} : colour; },
                        grey);
      RefPtr<Bitmap> b = LoadScaledPicture(&source, c.source, c.target, c.rotate);
      ASSERT_TRUE(b);
      ASSERT_EQ(b->GetSize(), c.target);
      const uint16_t want = grey ? Rgb888To565(102, 102, 102) : expected;
      for (int32_t y = 0; y < c.target.height; ++y) {
        for (int32_t x = 0; x < c.target.width; ++x) {
          ASSERT_EQ(b->Row565(y)[x], want) << c.source.width << "->" << c.target.width
                                           << (grey ? " grey" : "") << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(LoadScaledPictureTest, OneToOneIsExactAndHalvingAverages) {
  FakeSource same({37, 21}, Detail);
  RefPtr<Bitmap> b = LoadScaledPicture(&same, {37, 21}, {37, 21}, false);
  ASSERT_TRUE(b);
  for (int32_t y = 0; y < 21; ++y) {
    for (int32_t x = 0; x < 37; ++x) {
      const Rgb c = Detail(x, y);
      ASSERT_EQ(b->Row565(y)[x], Rgb888To565(c.r, c.g, c.b)) << x << "," << y;
    }
  }
  // 4x2 into 2x1: each target pixel the mean of its 2x2 box.
  const uint8_t reds[2][4] = {{8, 24, 200, 240}, {40, 56, 0, 120}};
  FakeSource half({4, 2}, [&](int32_t x, int32_t y) { return Rgb{reds[y][x], 0, 0}; });
  RefPtr<Bitmap> h = LoadScaledPicture(&half, {4, 2}, {2, 1}, false);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Row565(0)[0], Rgb888To565(32, 0, 0));
  EXPECT_EQ(h->Row565(0)[1], Rgb888To565(140, 0, 0));
}

TEST(LoadScaledPictureTest, RowPiecesShareOutEachTargetPixel) {
  // Two source pixels over three target pixels (h = 1.5): the first covers
  // target 0 and half of 1, the second the other half of 1 and all of 2.
  const std::vector<RowPiece> up = SpreadRow(2, 98304);
  const RowPiece want[] = {{0, 0, 65536}, {0, 1, 32768}, {1, 1, 32768}, {1, 2, 65536}};
  ASSERT_EQ(up.size(), std::size(want));
  for (size_t i = 0; i < up.size(); ++i) {
    EXPECT_EQ(up[i].source, want[i].source) << i;
    EXPECT_EQ(up[i].entry, want[i].entry) << i;
    EXPECT_EQ(up[i].share, want[i].share) << i;
  }
  // Shrinking 1000 pixels to 480: every target pixel gets a whole 1.0 but
  // the last, which loses what the rounded-down step leaves out.
  const uint32_t h = 480u * 65536u / 1000u;
  std::vector<uint64_t> total(480);
  for (const RowPiece& p : SpreadRow(1000, h)) {
    ASSERT_LT(p.entry, 480u);
    total[p.entry] += p.share;
  }
  for (size_t e = 0; e + 1 < total.size(); ++e) ASSERT_EQ(total[e], 65536u) << e;
  EXPECT_EQ(total[479], 65536u - (480u * 65536u - 1000u * h));
}

TEST(LoadScaledPictureTest, RotationTurnsAnticlockwise) {
  // Quadrants of four colours: the source's top-right lands at the target's
  // top-left, its top row becomes the left column.
  const Rgb tl{200, 0, 0}, tr{0, 200, 0}, bl{0, 0, 200}, br{200, 200, 200};
  FakeSource source({640, 480}, [&](int32_t x, int32_t y) {
    return y < 240 ? (x < 320 ? tl : tr) : (x < 320 ? bl : br);
  });
  RefPtr<Bitmap> b = LoadScaledPicture(&source, {640, 480}, {300, 400}, true);
  ASSERT_TRUE(b);
  auto at = [&](int32_t x, int32_t y) { return b->Row565(y)[x]; };
  auto c565 = [](Rgb c) { return Rgb888To565(c.r, c.g, c.b); };
  EXPECT_EQ(at(0, 0), c565(tr));
  EXPECT_EQ(at(0, 399), c565(tl));
  EXPECT_EQ(at(299, 0), c565(br));
  EXPECT_EQ(at(299, 399), c565(bl));
  EXPECT_EQ(source.starts, std::vector<uint32_t>{1});
}

TEST(LoadScaledPictureTest, RotationComparesTheTurnedSides) {
  struct Case {
    Size native, target;
    bool rotate;
    uint32_t d;
  } cases[] = {
      {{2000, 1500}, {240, 180}, false, 8},
      {{2000, 1500}, {180, 240}, true, 8},
      {{2000, 1500}, {180, 240}, false, 4},
      {{2000, 1500}, {180, 260}, true, 4},
  };
  for (const Case& c : cases) {
    FakeSource source({16, 16}, Detail);
    ASSERT_TRUE(LoadScaledPicture(&source, c.native, c.target, c.rotate));
    EXPECT_EQ(source.starts, std::vector<uint32_t>{c.d}) << c.target.width << c.rotate;
  }
}

TEST(LoadScaledPictureTest, FailuresGiveNull) {
  FakeSource missing_row({64, 64}, Detail);
  missing_row.fail_at = 40;
  EXPECT_FALSE(LoadScaledPicture(&missing_row, {64, 64}, {32, 32}, false));

  FakeSource no_start({64, 64}, Detail);
  no_start.start_ok = false;
  EXPECT_FALSE(LoadScaledPicture(&no_start, {64, 64}, {32, 32}, false));

  FakeSource fine({64, 64}, Detail);
  EXPECT_FALSE(LoadScaledPicture(&fine, {64, 64}, {0, 32}, false));
  EXPECT_FALSE(LoadScaledPicture(nullptr, {64, 64}, {32, 32}, false));

  RefPtr<Bitmap> small = MakeRef<Bitmap>(Size{8, 8}, PixelFormat::kRgb565);
  EXPECT_FALSE(LoadScaledPicture(&fine, {64, 64}, {32, 32}, false, small));
  EXPECT_EQ(small->GetSize(), (Size{8, 8}));
  RefPtr<Bitmap> big = MakeRef<Bitmap>(Size{64, 64}, PixelFormat::kRgb565);
  const uint8_t* store = big->Pixels();
  FakeSource again({64, 64}, Detail);
  RefPtr<Bitmap> b = LoadScaledPicture(&again, {64, 64}, {32, 32}, false, big);
  EXPECT_EQ(b.get(), big.get());
  EXPECT_EQ(b->Pixels(), store);
}

TEST(CustomPictureTest, JpegByNameReducedAndScaled) {
  auto fs = FilesWith(u"DCIM/Photo.JPG", EncodeJpeg(2000, 1500, Rgb{196, 102, 52}));
  RefPtr<ImageSource> source = LoadCustomPicture(fs.get(), u"DCIM/Photo.JPG");
  ASSERT_TRUE(source);
  EXPECT_NE(dynamic_cast<JpegImageSource*>(source.get()), nullptr);
  EXPECT_EQ(source->NativeSize(), (Size{2000, 1500}));
  EXPECT_EQ(source->BitsPerPixel(), 24);
  RefPtr<Bitmap> b = LoadScaledPicture(source.get(), source->NativeSize(), {240, 180}, false);
  ASSERT_TRUE(b);
  EXPECT_EQ(source->OutputSize(), (Size{250, 188})) << "decoded at 1/8";
  EXPECT_EQ(b->Row565(90)[120], Rgb888To565(196, 102, 52));
  int32_t index = -1;
  EXPECT_EQ(source->NextRow(&index), nullptr) << "every row was used";
}

TEST(CustomPictureTest, RefusedPictures) {
  auto fs = MakeRef<MemoryFileSystem>();
  fs->Add(u"not.jpg", EncodeBmp(4, 4, 24, [](int32_t, int32_t) { return Rgb{}; }));
  JpegOptions cmyk;
  cmyk.components = 4;
  fs->Add(u"cmyk.jpg", EncodeJpeg(16, 16, Rgb{1, 2, 3}, cmyk));
  std::vector<uint8_t> cut = EncodeJpeg(64, 64, [](int32_t x, int32_t y) { return Detail(x * 13, y * 29); });
  cut.resize(cut.size() / 2);
  fs->Add(u"cut.jpg", cut);
  EXPECT_FALSE(LoadCustomPicture(fs.get(), u"a.j"));
  EXPECT_FALSE(LoadCustomPicture(fs.get(), u""));
  EXPECT_FALSE(LoadCustomPicture(fs.get(), u"not.jpg")) << "header rejected";
  EXPECT_FALSE(LoadCustomPicture(fs.get(), u"none.jpg"));
  // A CMYK picture opens, but yields no rows the game can use.
  RefPtr<ImageSource> source = LoadCustomPicture(fs.get(), u"cmyk.jpg");
  ASSERT_TRUE(source);
  EXPECT_FALSE(LoadScaledPicture(source.get(), source->NativeSize(), {16, 16}, false));
  // A picture whose rows stop early fails as a whole.
  source = LoadCustomPicture(fs.get(), u"cut.jpg");
  ASSERT_TRUE(source);
  EXPECT_FALSE(LoadScaledPicture(source.get(), source->NativeSize(), {64, 64}, false));
}

TEST(CustomPictureTest, OtherNamesGoThroughTheShellWhichReadsTheContent) {
  testing::TempDir dir;
  // A BMP named .png: the shell tells formats by their first bytes.
  auto pixel = [](int32_t x, int32_t y) {
    return Rgb{static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 80), 9};
  };
  const std::vector<uint8_t> bmp = EncodeBmp(5, 3, 24, pixel);
  dir.Write("pic.png", std::string(bmp.begin(), bmp.end()));
  dir.Write("junk.gif", "GIF89a but nothing else");
  auto native = CreateNativeFileSystem();
  const std::u16string path = Utf8ToUtf16((dir.path() / "pic.png").string());
  RefPtr<ImageSource> source = LoadCustomPicture(native.get(), path);
  ASSERT_TRUE(source);
  ASSERT_NE(dynamic_cast<HBitmapImageSource*>(source.get()), nullptr);
  EXPECT_EQ(source->NativeSize(), (Size{5, 3}));
  EXPECT_EQ(source->BitsPerPixel(), 24);
  ASSERT_TRUE(source->Start(8));
  EXPECT_EQ(source->OutputSize(), (Size{5, 3})) << "no reduced decoding";
  for (int32_t y = 0; y < 3; ++y) {
    int32_t index = -1;
    const uint8_t* row = source->NextRow(&index);
    ASSERT_TRUE(row);
    EXPECT_EQ(index, y);
    for (int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(row[3 * x], x * 50);
      EXPECT_EQ(row[3 * x + 1], y * 80);
      EXPECT_EQ(row[3 * x + 2], 9);
    }
  }
  int32_t index = -1;
  EXPECT_EQ(source->NextRow(&index), nullptr);
  // A photo saved under a .png name is read as the JPEG it is.
  const std::vector<uint8_t> jpeg = EncodeJpeg(40, 30, Rgb{200, 100, 50});
  dir.Write("photo.png", std::string(jpeg.begin(), jpeg.end()));
  source = LoadCustomPicture(native.get(), Utf8ToUtf16((dir.path() / "photo.png").string()));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->NativeSize(), (Size{40, 30}));
  ASSERT_TRUE(source->Start(8));
  const uint8_t* first = source->NextRow(&index);
  ASSERT_TRUE(first);
  EXPECT_NEAR(first[0], 200, 4);
  EXPECT_NEAR(first[1], 100, 4);
  EXPECT_NEAR(first[2], 50, 4);
  EXPECT_FALSE(LoadCustomPicture(native.get(), Utf8ToUtf16((dir.path() / "junk.gif").string())));
  EXPECT_FALSE(LoadCustomPicture(native.get(), Utf8ToUtf16((dir.path() / "gone.png").string())));
}

TEST(CustomPictureTest, SystemImageBecomesA24BitSection) {
  shell::DecodedImage image;
  ASSERT_TRUE(shell::AllocateImage(3, 2, &image));
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i);
  gdi::BitmapHandle bitmap = nullptr;
  ASSERT_TRUE(ConvertToDib24(image, &bitmap));
  gdi::BitmapRecord record;
  ASSERT_TRUE(gdi::GetBitmapRecord(bitmap, &record));
  EXPECT_EQ(record.bits_pixel, 24);
  EXPECT_EQ(record.width_bytes, 12);
  // Bottom-up, blue first: the stored first row is the picture's last.
  const uint8_t* bits = static_cast<const uint8_t*>(record.bits);
  EXPECT_EQ(bits[0], 11);
  EXPECT_EQ(bits[2], 9);
  EXPECT_EQ(bits[12], 2);
  EXPECT_TRUE(gdi::DeleteObject(bitmap));
}

}  // namespace
}  // namespace qel
