// Pictures brought to the sizes the game needs. Pack pictures are loaded at
// exactly their mask size, centred and cropped or framed (LoadJpegLetterboxed);
// thumbnails as small as reduced JPEG decoding allows, then fitted into their
// box (LoadJpegScaled); the player's own pictures, of any size and any format
// the shell reads, are opened as an ImageSource (LoadCustomPicture) and
// resampled one row at a time to the board size, turned by 90 degrees when
// their orientation differs from the board's (LoadScaledPicture), so a
// picture of several megapixels never exists in memory at full size.
//
// Every loader answers null for a missing, empty or unmappable file, a file
// the decoder rejects, and a reuse bitmap that cannot hold the result.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/ref_object.h"
#include "gfx/bitmap.h"
#include "gfx/colour565.h"
#include "gfx/jpeg_decoder.h"
#include "platform/gdi/gdi.h"
#include "storage/stream.h"

namespace qel {
class FileSystem;
}

namespace qel::shell {
struct DecodedImage;
}

namespace qel {

// A picture delivered row by row, top row first.
class ImageSource : public RefObject {
 public:
  ~ImageSource() override = default;
  // The picture's full size.
  virtual Size NativeSize() = 0;
  // The size of the rows NextRow delivers; valid after Start.
  virtual Size OutputSize() = 0;
  // 8: one grey byte per pixel; 24: red, green, blue.
  virtual int32_t BitsPerPixel() = 0;
  // Prepares row delivery, reduced by the denominator (1, 2, 4 or 8) where
  // the source can. False when the picture cannot be decoded after all.
  virtual bool Start(uint32_t denominator) = 0;
  // The next row, its index stored through `index`; null when no row can be
  // had (the end, data that stops early, a decoder error).
  virtual const uint8_t* NextRow(int32_t* index) = 0;
};

// A JPEG held mapped in memory.
class JpegImageSource : public ImageSource {
 public:
  // Null when libjpeg rejects the header.
  static RefPtr<JpegImageSource> Create(RefPtr<Stream> stream, const uint8_t* bytes,
                                        uint32_t count);
  ~JpegImageSource() override;

  Size NativeSize() override;
  Size OutputSize() override;
  int32_t BitsPerPixel() override;
  // Refuses a colour space other than grey and RGB.
  bool Start(uint32_t denominator) override;
  const uint8_t* NextRow(int32_t* index) override;

 private:
  JpegImageSource(RefPtr<Stream> stream, const uint8_t* bytes, uint32_t count);

  JpegDecoder decoder_;
  RefPtr<Stream> stream_;  // counted: it keeps the bytes mapped
  uint32_t count_;
  const uint8_t* bytes_;   // the stream's mapping
  uint8_t* row_ = nullptr;  // the decoder's row buffer, made on first use
};

// A picture the shell decoded, held as a 24-bit DIB section. It delivers the
// section's rows at full size (no reduced decoding).
class HBitmapImageSource : public ImageSource {
 public:
  // Takes ownership of the section; the record is its description.
  HBitmapImageSource(gdi::BitmapHandle bitmap, const gdi::BitmapRecord& record);
  ~HBitmapImageSource() override;

  Size NativeSize() override;
  Size OutputSize() override;
  int32_t BitsPerPixel() override;
  bool Start(uint32_t denominator) override;
  const uint8_t* NextRow(int32_t* index) override;

 private:
  std::vector<uint8_t> row_;    // width x 3 bytes, zeroed
  gdi::BitmapHandle bitmap_;    // owned: deleted with the source
  gdi::BitmapRecord record_;
  int32_t counter_ = 0;         // rows delivered
};

// The scale denominator for reduced decoding: the largest of 2, 4, 8 at
// which both sides of the reduced picture stay strictly larger than the
// target, else 1.
uint32_t ChooseScaleDenominator(Size source, Size target);

// An RGB565 bitmap of the JPEG fitted into the target size (enlarged when
// small): decoded as small as reduced decoding allows, then stretched unless
// it already has the target size. The picture's full size is stored in
// *native when asked. The mode is not used.
RefPtr<Bitmap> LoadJpegScaled(FileSystem* file_system, std::u16string_view path, uint32_t mode,
                              Size target, Size* native = nullptr);

// An RGB565 bitmap of exactly the target size: the picture centred, cropped
// where it is larger, framed in the fill colour where it is smaller. Decoded
// into `reuse` when given (RGB565 with the capacity, else null).
RefPtr<Bitmap> LoadJpegLetterboxed(FileSystem* file_system, std::u16string_view path, Size target,
                                   ColorRef fill, const RefPtr<Bitmap>& reuse = nullptr);

// The player's picture as a source: a JPEG (by its name) from the file
// system, anything else through the shell. Null for a path shorter than four
// characters or a picture that cannot be read.
RefPtr<ImageSource> LoadCustomPicture(FileSystem* file_system, std::u16string_view path);

// A picture the shell reads (BMP, GIF, PNG), as a source over a 24-bit section.
RefPtr<HBitmapImageSource> LoadSystemImage(std::u16string_view path);
// The second half of LoadSystemImage, for pictures already decoded.
RefPtr<HBitmapImageSource> MakeSystemImageSource(const shell::DecodedImage& image);
// The shell's RGB rows as a new 24-bit DIB section (bottom-up, blue, green,
// red), stored in *bitmap. False when the section cannot be made.
bool ConvertToDib24(const shell::DecodedImage& image, gdi::BitmapHandle* bitmap);

// The source resampled to exactly the target size by area averaging in 16.16
// fixed point, turned 90 degrees anticlockwise when `rotate` is set (the
// source's top-right corner becomes the target's top-left). `native` is the
// source's full size, which picks the reduced decoding. Decoded into `reuse`
// when given. Null when the source fails, a row is missing, or memory runs out.
RefPtr<Bitmap> LoadScaledPicture(ImageSource* source, Size native, Size target, bool rotate,
                                 const RefPtr<Bitmap>& reuse = nullptr);

// The two row steps of LoadScaledPicture: sums of red, green and blue per
// target pixel of the line being built.
struct ChannelSums {
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
};
// Where the pixels of a source row fall along a line, worked out once per
// picture: each piece is a source pixel's share (16.16) of one target pixel.
// With the horizontal step h (target pixels per source pixel, 16.16) a source
// pixel inside one target pixel has the share h; one that crosses target
// pixels gives the rest of the first, 1.0 to every one it covers whole, and
// what is left to the last.
struct RowPiece {
  uint32_t source;  // pixel index in the row
  uint32_t entry;   // target pixel along the line
  uint32_t share;
};
std::vector<RowPiece> SpreadRow(int32_t width, uint32_t h);
// Adds one source row with the vertical weight w (16.16) to the line: each
// piece adds its channels times (share x w) >> 16.
void AccumulateRow(const uint8_t* row, bool grey, const std::vector<RowPiece>& pieces, uint32_t w,
                   ChannelSums* line);
// Writes the line as RGB565. Straight: along a row from `destination`, left
// to right. Otherwise down a column from its top pixel `destination`, rows
// `stride` pixels apart, the last entry first, so the picture turns 90
// degrees anticlockwise.
void StoreRow565(const ChannelSums* line, int32_t length, uint16_t* destination, int64_t stride,
                 bool straight);

}  // namespace qel
