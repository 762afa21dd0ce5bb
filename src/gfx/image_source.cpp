/*
 * Turns JPEG files and shell-decoded pictures into RGB565 bitmaps of a wanted size. Two loaders
 * map a JPEG, decode it row by row into a bitmap and either stretch the result or crop and frame
 * it. The third route opens a source first, and LoadScaledPicture then pulls its rows and spreads
 * each one over the target lines it touches. A source must be started before its rows are asked
 * for, and it hands out one row buffer again and again, so a row has to be used before the next is
 * fetched. Decoders read straight from the file mapping, which therefore has to outlast them.
 */
#include "gfx/image_source.h"

#include <algorithm>
#include <new>

#include "gfx/dib_bitmap.h"
#include "gfx/image_decode.h"
#include "gfx/surface.h"
#include "platform/shell/image_loader.h"

namespace qel {
namespace {

constexpr uint64_t kOne = 65536;  // 1.0 in 16.16

// A bitmap for a result of size `size`: the caller's, resized without moving
// its store, or a new one. Null when neither can be had.
RefPtr<Bitmap> TargetBitmap(Size size, const RefPtr<Bitmap>& reuse) {
  if (!reuse) return NewBitmap(size, PixelFormat::kRgb565);
  // The format is checked first, so a bitmap of another format is refused before its size is
  // touched. A refused bitmap gives null, not a new one in its place.
  if (reuse->Format() != PixelFormat::kRgb565 || !reuse->TrySetSize(size, true)) return nullptr;
  return reuse;
}

// One decoded row of a grey or RGB JPEG as RGB565, `count` pixels from `first`.
void ConvertRow565(const uint8_t* src, bool grey, int32_t first, int32_t count, uint16_t* dst) {
  if (grey) {
    src += first;
    for (int32_t x = 0; x < count; ++x) dst[x] = Rgb888To565(src[x], src[x], src[x]);
  } else {
    src += 3 * static_cast<int64_t>(first);
    for (int32_t x = 0; x < count; ++x, src += 3) dst[x] = Rgb888To565(src[0], src[1], src[2]);
  }
}

// Opens, maps and reads the header; the decoder refers to the mapping, which
// `file` keeps.
bool OpenJpeg(FileSystem* file_system, std::u16string_view path, MappedImageFile* file,
              JpegDecoder* decoder) {
  // The mapping must outlive the decoder. Callers declare `file` before `decoder`, so the decoder
  // is destroyed first.
  return MapImageFile(file_system, path, file) && decoder->Open(file->bytes, file->size);
}

}  // namespace

// ---- JpegImageSource ---------------------------------------------------------

JpegImageSource::JpegImageSource(RefPtr<Stream> stream, const uint8_t* bytes, uint32_t count)
    : stream_(std::move(stream)), count_(count), bytes_(bytes) {}

RefPtr<JpegImageSource> JpegImageSource::Create(RefPtr<Stream> stream, const uint8_t* bytes,
                                                uint32_t count) {
  RefPtr<JpegImageSource> source(new JpegImageSource(std::move(stream), bytes, count));
  // On failure the only reference goes out of scope, which destroys the source and releases its
  // stream.
  if (!source->decoder_.Open(source->bytes_, source->count_)) return nullptr;
  return source;
}

// Members are destroyed in reverse order of declaration, so stream_ would go before decoder_.
// Closing here ends the decoder's use of the bytes while the stream still holds them.
JpegImageSource::~JpegImageSource() { decoder_.Close(); }

Size JpegImageSource::NativeSize() { return decoder_.ImageSize(); }
Size JpegImageSource::OutputSize() { return decoder_.OutputSize(); }
// Only two answers exist, so 24 can be relied on only after Start has returned true and thereby
// ruled out other colour spaces.
int32_t JpegImageSource::BitsPerPixel() { return decoder_.IsGreyOutput() ? 8 : 24; }

bool JpegImageSource::Start(uint32_t denominator) {
  // The scale has to be set before decoding starts, since libjpeg fixes the output size at that
  // point.
  decoder_.SetScaleDenominator(denominator);
  if (!decoder_.Start()) return false;
  // Create checks the header only, so a CMYK file opens as a source and is turned away here.
  return decoder_.IsGreyOutput() || decoder_.IsRgbOutput();
}

const uint8_t* JpegImageSource::NextRow(int32_t* index) {
  if (!decoder_.IsStarted()) return nullptr;
  if (!row_) row_ = decoder_.RowBuffer();
  if (!row_) return nullptr;
  // Taken before the read, which moves the decoder on to the next row: the first call reports 0.
  const int32_t at = static_cast<int32_t>(decoder_.OutputRow());
  if (!decoder_.ReadRow(row_)) return nullptr;
  if (index) *index = at;
  return row_;
}

// ---- HBitmapImageSource ------------------------------------------------------

HBitmapImageSource::HBitmapImageSource(gdi::BitmapHandle bitmap, const gdi::BitmapRecord& record)
    : row_(static_cast<size_t>(std::max(record.width, 0)) * 3, 0), bitmap_(bitmap),
      record_(record) {}

HBitmapImageSource::~HBitmapImageSource() { DeleteGdiObject(bitmap_); }

Size HBitmapImageSource::NativeSize() { return {record_.width, record_.height}; }
Size HBitmapImageSource::OutputSize() { return {record_.width, record_.height}; }
int32_t HBitmapImageSource::BitsPerPixel() { return 24; }
// The denominator is ignored and counter_ is not rewound, so a source delivers its rows once.
bool HBitmapImageSource::Start(uint32_t) { return true; }

const uint8_t* HBitmapImageSource::NextRow(int32_t* index) {
  if (row_.empty() || !record_.bits || counter_ >= record_.height) return nullptr;
  // The section is bottom-up: the picture's top row is stored last.
  const int64_t stored = record_.height - 1 - counter_;
  // Rows are stepped by width_bytes, not width x 3, because DIB rows are padded to four bytes.
  // With 5x3 pixels a row takes 16 bytes, and the first call reads stored row 2 at offset 32.
  const uint8_t* src = static_cast<const uint8_t*>(record_.bits) + stored * record_.width_bytes;
  uint8_t* dst = row_.data();
  for (int32_t x = 0; x < record_.width; ++x, src += 3, dst += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
  }
  if (index) *index = counter_;
  ++counter_;
  return row_.data();
}

// ---- Loaders -------------------------------------------------------------------

uint32_t ChooseScaleDenominator(Size source, Size target) {
  // The shifts round down where libjpeg rounds up, so the real reduced picture is never smaller
  // than the one tested. For 1200x900 into 200x150, 600x450 allows 2 and 300x225 allows 4, but 150
  // is not above 200, so the answer is 4.
  uint32_t d = 1;
  for (int k = 1; k <= 3; ++k) {
    if (target.width >= (source.width >> k) || target.height >= (source.height >> k)) break;
    d = 1u << k;
  }
  return d;
}

RefPtr<Bitmap> LoadJpegScaled(FileSystem* file_system, std::u16string_view path, uint32_t,
                              Size target, Size* native) {
  if (target.width < 1 || target.height < 1) return nullptr;
  MappedImageFile file;
  JpegDecoder decoder;
  if (!OpenJpeg(file_system, path, &file, &decoder)) return nullptr;
  const Size image = decoder.ImageSize();
  // Stored as soon as the header is read, so the caller gets the size even if a later step fails.
  if (native) *native = image;
  decoder.SetScaleDenominator(ChooseScaleDenominator(image, target));
  if (!decoder.Start()) return nullptr;
  const bool grey = decoder.IsGreyOutput();
  if (!grey && !decoder.IsRgbOutput()) return nullptr;  // CMYK, YCCK: nothing to show

  const Size out = decoder.OutputSize();
  RefPtr<Bitmap> decoded = NewBitmap(out, PixelFormat::kRgb565);
  if (!decoded) return nullptr;
  uint8_t* buffer = decoder.RowBuffer();
  while (decoder.OutputRow() < static_cast<uint32_t>(out.height)) {
    // Read before ReadRow advances it, so the row lands at its own height in the bitmap.
    const int32_t y = static_cast<int32_t>(decoder.OutputRow());
    if (!decoder.ReadRow(buffer)) break;  // the data ended early: the rest stays black
    ConvertRow565(buffer, grey, 0, out.width, decoded->Row565(y));
  }
  decoder.Close();
  if (out == target) return decoded;

  // Fitted inside the target, keeping the picture's proportions.
  int64_t width, height;
  // Compares the two scale factors by cross-multiplying, in 64 bits, so nothing is lost to
  // division. For 250x188 into 240x180, 45000 <= 45120 makes the height the limit, and the width
  // is 45000 / 188 = 239.
  if (int64_t{target.height} * out.width <= int64_t{target.width} * out.height) {
    height = target.height;
    width = int64_t{target.height} * out.width / out.height;
  } else {
    // Here the width is the limit. A 1000x2 picture in a 100x100 box gets the height 200 / 1000 =
    // 0, which is raised to 1 below.
    width = target.width;
    height = int64_t{target.width} * out.height / out.width;
  }
  // A sliver of a picture keeps at least one pixel.
  const Size fitted{static_cast<int32_t>(std::max<int64_t>(width, 1)),
                    static_cast<int32_t>(std::max<int64_t>(height, 1))};
  RefPtr<Bitmap> result = NewBitmap(fitted, PixelFormat::kRgb565);
  if (!result) return nullptr;
  RefPtr<Surface> surface = result->CreateSurface();
  if (!surface) return nullptr;
  surface->StretchBlit(*decoded, Rect{0, 0, fitted.width, fitted.height},
                       Rect{0, 0, out.width, out.height});
  return result;
}

RefPtr<Bitmap> LoadJpegLetterboxed(FileSystem* file_system, std::u16string_view path, Size target,
                                   ColorRef fill, const RefPtr<Bitmap>& reuse) {
  if (target.width < 1 || target.height < 1) return nullptr;
  MappedImageFile file;
  JpegDecoder decoder;
  if (!OpenJpeg(file_system, path, &file, &decoder) || !decoder.Start()) return nullptr;
  const bool grey = decoder.IsGreyOutput();
  if (!grey && !decoder.IsRgbOutput()) return nullptr;
  const Size picture = decoder.OutputSize();
  // Asked for only after the decoder has accepted the picture, so a rejected file leaves `reuse`
  // as it was.
  RefPtr<Bitmap> bitmap = TargetBitmap(target, reuse);
  if (!bitmap) return nullptr;
  const uint16_t colour = ColorRefTo565(fill);

  // Vertically: framed (top margin, picture, bottom band) or cropped (rows
  // dropped above, rows beyond never read).
  const bool framed_v = target.height > picture.height;
  // Halves round down, so an odd row or column falls at the bottom or right. A 101x50 picture in
  // 80x75 gets 12 rows above and 13 below, and loses 10 columns on the left and 11 on the right.
  const int32_t top = framed_v ? (target.height - picture.height) / 2 : 0;
  const int32_t drop = framed_v ? 0 : (picture.height - target.height) / 2;
  const int32_t rows = framed_v ? picture.height : target.height;
  // Horizontally the same way.
  const bool cropped_h = target.width < picture.width;
  const int32_t left = cropped_h ? 0 : (target.width - picture.width) / 2;
  const int32_t first = cropped_h ? (picture.width - target.width) / 2 : 0;
  const int32_t columns = cropped_h ? target.width : picture.width;

  auto fill_rows = [&](int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y) std::fill_n(bitmap->Row565(y), target.width, colour);
  };
  fill_rows(0, top);
  // When the picture is cropped vertically, top + rows equals the target height and this range is
  // empty.
  fill_rows(top + rows, target.height);

  uint8_t* buffer = decoder.RowBuffer();
  bool ok = true;
  // Rows come strictly in order, so the ones cropped off above must still be decoded. If the data
  // ends here, `ok` makes the loop below fill the whole picture area.
  for (int32_t i = 0; i < drop && ok; ++i) ok = decoder.ReadRow(buffer) != 0;
  for (int32_t i = 0; i < rows; ++i) {
    uint16_t* row = bitmap->Row565(top + i);
    if (!ok || !decoder.ReadRow(buffer)) {
      // The data ended early: the rows it did not reach show the fill colour
      // rather than whatever the reused bitmap held.
      fill_rows(top + i, top + rows);
      break;
    }
    // The three runs add up to the target width. When the picture is cropped sideways, both fills
    // have length zero.
    std::fill_n(row, left, colour);
    ConvertRow565(buffer, grey, first, columns, row + left);
    std::fill_n(row + left + columns, target.width - left - columns, colour);
  }
  return bitmap;
}

RefPtr<ImageSource> LoadCustomPicture(FileSystem* file_system, std::u16string_view path) {
  try {
    if (path.size() < 4) return nullptr;
    // The name alone picks the route. A file with a JPEG name but other content fails in Create
    // and is not retried through the shell.
    if (!IsJpegFileName(path.data(), path.size())) return LoadSystemImage(path);
    MappedImageFile file;
    if (!MapImageFile(file_system, path, &file)) return nullptr;
    // The stream moves into the source and keeps the bytes mapped after `file` is gone.
    return JpegImageSource::Create(std::move(file.stream), file.bytes, file.size);
  } catch (...) {
    return nullptr;
  }
}

bool ConvertToDib24(const shell::DecodedImage& image, gdi::BitmapHandle* bitmap) {
  *bitmap = nullptr;
  DibBitmap dib;
  if (!dib.Create(image.width, image.height, kDibBgr24)) return false;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* src = image.Row(y);
    // The picture's top row goes to the last stored row, the order HBitmapImageSource::NextRow
    // undoes.
    uint8_t* dst = dib.Bits() + static_cast<int64_t>(image.height - 1 - y) * dib.Stride();
    for (int32_t x = 0; x < image.width; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  *bitmap = dib.Detach();
  return *bitmap != nullptr;
}

RefPtr<HBitmapImageSource> MakeSystemImageSource(const shell::DecodedImage& image) {
  gdi::BitmapHandle bitmap = nullptr;
  if (!ConvertToDib24(image, &bitmap)) return nullptr;
  gdi::BitmapRecord record;
  // NextRow reads three bytes per pixel straight from the section, so it needs both direct access
  // to the bits and 24-bit pixels. Until a source exists the handle belongs to this function, and
  // each failure deletes it.
  if (!gdi::GetBitmapRecord(bitmap, &record) || !record.bits || !record.height || !record.width ||
      record.bits_pixel != 24) {
    DeleteGdiObject(bitmap);
    return nullptr;
  }
  try {
    return MakeRef<HBitmapImageSource>(bitmap, record);
  } catch (const std::bad_alloc&) {
    // If the constructor throws while allocating row_, the destructor does not run, so this is the
    // only delete.
    DeleteGdiObject(bitmap);
    return nullptr;
  }
}

RefPtr<HBitmapImageSource> LoadSystemImage(std::u16string_view path) {
  shell::DecodedImage image;
  if (!shell::LoadImage(path, &image)) return nullptr;
  return MakeSystemImageSource(image);
}

// ---- LoadScaledPicture -----------------------------------------------------------

std::vector<RowPiece> SpreadRow(int32_t width, uint32_t h) {
  std::vector<RowPiece> pieces;
  // An upper bound: one piece per source pixel plus one for each target boundary crossed.
  pieces.reserve(static_cast<size_t>(width) + ((uint64_t{h} * width) >> 16) + 1);
  uint64_t x = 0;
  for (int32_t i = 0; i < width; ++i) {
    const uint32_t source = static_cast<uint32_t>(i);
    // The source pixel covers x to y along the line, in 16.16. With h = 0.75 (49152), pixel 1 runs
    // from 49152 to 98304 and gives 16384 to entry 0 and 32768 to entry 1.
    const uint64_t y = x + h;
    if ((y >> 16) == (x >> 16)) {
      pieces.push_back({source, static_cast<uint32_t>(x >> 16), h});
    } else {
      pieces.push_back({source, static_cast<uint32_t>(x >> 16), static_cast<uint32_t>(kOne - (x & 0xFFFF))});
      x = (x & ~uint64_t{0xFFFF}) + kOne;
      while ((x >> 16) != (y >> 16)) {
        pieces.push_back({source, static_cast<uint32_t>(x >> 16), static_cast<uint32_t>(kOne)});
        x += kOne;
      }
      // A pixel ending exactly on a boundary has nothing left over. Without this test the last
      // pixel could add an empty piece for an entry past the end of the line.
      if (y != x) pieces.push_back({source, static_cast<uint32_t>(y >> 16), static_cast<uint32_t>(y - x)});
    }
    x = y;
  }
  return pieces;
}

void AccumulateRow(const uint8_t* row, bool grey, const std::vector<RowPiece>& pieces, uint32_t w,
                   ChannelSums* line) {
  // A share and a weight of up to 1.0 each: their product reaches 2^32, so it
  // is taken in 64 bits; the weight that results is at most 1.0 again.
  if (grey) {
    for (const RowPiece& p : pieces) {
      const uint32_t weight = static_cast<uint32_t>((uint64_t{p.share} * w) >> 16);
      // At most 255 x 65536. The weights reaching one target pixel add up to no more than 1.0, so
      // the finished sum keeps that limit too and fits 32 bits.
      const uint32_t v = row[p.source] * weight;
      ChannelSums& s = line[p.entry];
      s.red += v;
      s.green += v;
      s.blue += v;
    }
    return;
  }
  for (const RowPiece& p : pieces) {
    const uint32_t weight = static_cast<uint32_t>((uint64_t{p.share} * w) >> 16);
    const uint8_t* e = row + 3 * p.source;
    ChannelSums& s = line[p.entry];
    s.red += e[0] * weight;
    s.green += e[1] * weight;
    s.blue += e[2] * weight;
  }
}

void StoreRow565(const ChannelSums* line, int32_t length, uint16_t* destination, int64_t stride,
                 bool straight) {
  auto pixel = [](const ChannelSums& s) {
    // Each sum is a mean in 16.16, so 16 bits of shift give the 8-bit value and 3 or 2 more cut it
    // to 5 or 6 bits. The largest sum gives 31 or 63, so no clamping is needed.
    return static_cast<uint16_t>(((s.red >> 19) << 11) | ((s.green >> 18) << 5) | (s.blue >> 19));
  };
  if (straight) {
    for (int32_t i = 0; i < length; ++i) destination[i] = pixel(line[i]);
  } else {
    for (int32_t i = 0; i < length; ++i) destination[i * stride] = pixel(line[length - 1 - i]);
  }
}

RefPtr<Bitmap> LoadScaledPicture(ImageSource* source, Size native, Size target, bool rotate,
                                 const RefPtr<Bitmap>& reuse) {
  try {
    if (!source || target.width < 1 || target.height < 1) return nullptr;
    // A line is a row of the target, or a column when turned.
    const int32_t length = rotate ? target.height : target.width;
    const int32_t lines = rotate ? target.width : target.height;
    // Turned, the source's height runs along the target's width, so the sides are swapped before
    // comparing.
    const Size compared = rotate ? Size{native.height, native.width} : native;
    if (!source->Start(ChooseScaleDenominator(compared, target))) return nullptr;
    const Size out = source->OutputSize();
    if (out.width < 1 || out.height < 1) return nullptr;
    // From here on a failure can leave `reuse` resized and partly overwritten.
    RefPtr<Bitmap> bitmap = TargetBitmap(target, reuse);
    if (!bitmap) return nullptr;

    // Steps in 16.16: target lines per source row, target pixels per source pixel.
    const uint64_t height = static_cast<uint64_t>(out.height);
    // Rounded up, because a line is stored only when a row reaches its end. For 188 rows into 180
    // lines v is 62748, which passes the end by 144 units; 62747 would stop 44 short and the last
    // line would never be written. The loop below keeps the rounding from adding a whole extra
    // line.
    uint64_t v = (height + static_cast<uint64_t>(lines) * kOne - 1) / height;
    while ((height * v) >> 16 > static_cast<uint64_t>(lines)) --v;
    // Rounded down, unlike v, so that no piece falls beyond the last entry of `sums`. The last
    // pixel may come out very slightly dark.
    const uint64_t h = static_cast<uint64_t>(length) * kOne / static_cast<uint64_t>(out.width);
    // The row steps take 32-bit factors. One source pixel stretched over 65536 target pixels is
    // already too much.
    if (v > UINT32_MAX || h > UINT32_MAX) return nullptr;

    std::vector<ChannelSums> sums(static_cast<size_t>(length));
    const std::vector<RowPiece> pieces = SpreadRow(out.width, static_cast<uint32_t>(h));
    const bool grey = source->BitsPerPixel() == 8;
    // Stride is in bytes and a pixel takes two, so this is the distance between rows in pixels.
    const int64_t pitch = bitmap->Stride() / 2;
    int32_t line = 0;
    auto store = [&] {
      if (line < lines) {
        // Turned, line n becomes column n, so the source's top row ends up on the left.
        uint16_t* at = rotate ? bitmap->Row565(0) + line : bitmap->Row565(line);
        StoreRow565(sums.data(), length, at, pitch, !rotate);
      }
      ++line;
      // The next line starts from zero, otherwise it would carry this one's colours.
      std::fill(sums.begin(), sums.end(), ChannelSums{});
    };

    uint64_t p = 0;
    for (int32_t r = 0; r < out.height; ++r) {
      int32_t index = 0;
      const uint8_t* row = source->NextRow(&index);
      if (!row) return nullptr;  // a picture with a missing row is no picture
      const uint64_t q = p + v;
      if ((q >> 16) == (p >> 16)) {
        AccumulateRow(row, grey, pieces, static_cast<uint32_t>(v), sums.data());
      } else {
        while ((p >> 16) != (q >> 16)) {
          AccumulateRow(row, grey, pieces, static_cast<uint32_t>(kOne - (p & 0xFFFF)),
                        sums.data());
          store();
          p = (p & ~uint64_t{0xFFFF}) + kOne;
        }
        if (q != p) {
          AccumulateRow(row, grey, pieces, static_cast<uint32_t>(q - p), sums.data());
        }
      }
      p = q;
    }
    return bitmap;
  } catch (...) {
    // Running out of memory in the vectors or in the source ends here as null.
    return nullptr;
  }
}

}  // namespace qel
