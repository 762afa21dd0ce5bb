// cutphoto: a picture of a cut for the documentation, drawn the way the game
// draws it. A photograph is cropped and scaled to the picture size, cut by the
// jigsaw cutter, set up on a Board (which bakes each piece's relief into the
// picture) and every piece is drawn with Surface::DrawPiece, spread apart on
// a dark table so that the shapes show.
//   cutphoto PHOTO.jpg OUT.png [--size WxH] [--grid CxR] [--seed N] [--gap N]
// docs/cut-6x4.png is
//   cutphoto /usr/share/backgrounds/mate/nature/LadyBird.jpg docs/cut-6x4.png
// (photograph by Charles Barbin, GPL-2+, from the mate-backgrounds package).
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <algorithm>
#include <charconv>
#include <csetjmp>
#include <iostream>
#include <string>
#include <vector>

#include "game/board.h"
#include "gfx/bitmap.h"
#include "gfx/light_map.h"
#include "gfx/surface.h"
#include "pieces/cutter.h"
#include "pieces/file_output.h"
#include "pieces/light_table.h"
#include "pieces/preview.h"
#include "storage/stream.h"

namespace qel::pieces {
namespace {

// A read-only stream over bytes in memory.
class BytesStream : public Stream {
 public:
  // Takes the bytes by value and moves them in, so the stream owns its data and the caller's
  // buffer need not outlive it.
  explicit BytesStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t Read(void* buffer, uint32_t count) override {
    // pos_ never passes the size, so the subtraction cannot wrap; a read near the end is
    // shortened, and one at the end returns 0.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, bytes_.size() - pos_));
    std::copy_n(bytes_.data() + pos_, n, static_cast<uint8_t*>(buffer));
    pos_ += n;
    return n;
  }
  uint32_t Write(const void*, uint32_t) override { return 0; }
  uint32_t Size() override { return static_cast<uint32_t>(bytes_.size()); }
  bool Seek(int32_t, uint32_t) override { return false; }
  uint32_t Tell() override { return static_cast<uint32_t>(pos_); }
  // Gives the whole buffer from its first byte, whatever pos_ is, and the pointer holds only while
  // this stream lives.
  const uint8_t* Map() override { return bytes_.empty() ? nullptr : bytes_.data(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

struct Rgb {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // 3 bytes a pixel, row-major
};

// The manager must stay the first member: libjpeg hands back only a pointer to it, and OnJpegError
// casts that pointer to the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit never returns, so control jumps back to the setjmp in
// DecodeJpeg, which then sees 1.
void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Decodes at the smallest reduction that still covers `want` pixels.
bool DecodeJpeg(const std::vector<uint8_t>& file, int32_t want_w, int32_t want_h, Rgb* out) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Colour space and scale must be set after the header is read, which fills in defaults, and
  // before jpeg_start_decompress, which fixes the output size from them.
  info.out_color_space = JCS_RGB;
  info.scale_num = 1;
  info.scale_denom = 1;
  // Tries 8, 4, then 2 and keeps the first that leaves both sides large enough. For a 600x400
  // picture, a 2000x1500 photograph fails at 8 (250 wide) and 4 (500 wide) and is decoded at 2, as
  // 1000x750. If none fits, the scale stays 1, even for a photograph smaller than the picture.
  for (unsigned denom = 8; denom > 1; denom /= 2) {
    if (info.image_width / denom >= static_cast<unsigned>(want_w) &&
        info.image_height / denom >= static_cast<unsigned>(want_h)) {
      info.scale_denom = denom;
      break;
    }
  }
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out->width = static_cast<int32_t>(info.output_width);
  out->height = static_cast<int32_t>(info.output_height);
  out->pixels.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
  // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and picks the
  // next row's place in the buffer.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->pixels.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The centre of the photograph at the picture's aspect, area-averaged down.
RefPtr<Bitmap> CropAndScale(const Rgb& photo, int32_t w, int32_t h) {
  // Starts from the full width and falls back to the full height if that crop is too tall. A
  // 2000x1000 photograph for 600x400 would need 1333 rows, so the crop becomes 1500x1000, starting
  // at x0 = 250 with sx = 2.5.
  double crop_w = photo.width, crop_h = photo.width * static_cast<double>(h) / w;
  if (crop_h > photo.height) {
    crop_h = photo.height;
    crop_w = photo.height * static_cast<double>(w) / h;
  }
  const double x0 = (photo.width - crop_w) / 2, y0 = (photo.height - crop_h) / 2;
  const double sx = crop_w / w, sy = crop_h / h;
  RefPtr<Bitmap> picture = MakeRef<Bitmap>(w, h, PixelFormat::kRgb565);
  for (int32_t y = 0; y < h; ++y) {
    const int32_t ya = static_cast<int32_t>(y0 + y * sy),
                  yb = std::max(ya + 1, static_cast<int32_t>(y0 + (y + 1) * sy));
    for (int32_t x = 0; x < w; ++x) {
      // Each box starts where the one before it ended when scaling down: with x0 = 250 and sx =
      // 2.5, x = 0 averages columns 250 and 251, and x = 1 averages 252 to 254. The minimum of one
      // column makes enlarging repeat source pixels instead of averaging nothing.
      const int32_t xa = static_cast<int32_t>(x0 + x * sx),
                    xb = std::max(xa + 1, static_cast<int32_t>(x0 + (x + 1) * sx));
      uint64_t sum[3] = {0, 0, 0}, n = 0;
      for (int32_t py = ya; py < yb && py < photo.height; ++py) {
        for (int32_t px = xa; px < xb && px < photo.width; ++px) {
          const uint8_t* p = &photo.pixels[(static_cast<size_t>(py) * photo.width + px) * 3];
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          ++n;
        }
      }
      n = std::max<uint64_t>(n, 1);
      const uint32_t r = static_cast<uint32_t>(sum[0] / n), g = static_cast<uint32_t>(sum[1] / n),
                     b = static_cast<uint32_t>(sum[2] / n);
      // Keeps the top 5, 6 and 5 bits of the channels: (200, 100, 50) gives 25, 25 and 6, packed
      // as 0xCB26.
      picture->Row565(y)[x] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
  }
  return picture;
}

bool ParsePair(const std::string& text, int32_t* a, int32_t* b) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* s = text.data();
  return std::from_chars(s, s + x, *a).ec == std::errc() &&
         std::from_chars(s + x + 1, s + text.size(), *b).ec == std::errc();
}

// Returns 2 for bad arguments, 1 when reading, cutting, board setup or writing fails, and 0 once
// the PNG is written.
int Run(int argc, char** argv) {
  std::vector<std::string> positional;
  CutOptions cut;
  cut.width = 600;
  cut.height = 400;
  cut.columns = 6;
  cut.rows = 4;
  cut.seed = 1;
  int32_t gap = 44;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    bool ok = true;
    if (a == "--size" && has_value) {
      ok = ParsePair(argv[++i], &cut.width, &cut.height);
    } else if (a == "--grid" && has_value) {
      ok = ParsePair(argv[++i], &cut.columns, &cut.rows);
    } else if (a == "--seed" && has_value) {
      const std::string v = argv[++i];
      ok = std::from_chars(v.data(), v.data() + v.size(), cut.seed).ec == std::errc();
    } else if (a == "--gap" && has_value) {
      const std::string v = argv[++i];
      ok = std::from_chars(v.data(), v.data() + v.size(), gap).ec == std::errc() && gap >= 0 &&
           gap <= 100;
    } else if (!a.empty() && a[0] == '-') {
      // An option given last without its value also lands here, because the branches above need
      // has_value.
      ok = false;
    } else {
      positional.push_back(a);
    }
    if (!ok) {
      std::cerr << "cutphoto: bad option " << a << "\n";
      return 2;
    }
  }
  if (positional.size() != 2) {
    std::cerr
        << "usage: cutphoto PHOTO.jpg OUT.png [--size WxH] [--grid CxR] [--seed N] [--gap N]\n";
    return 2;
  }
  std::string error;
  std::vector<uint8_t> jpeg;
  Rgb photo;
  if (!ReadWholeFile(positional[0], &jpeg, &error) ||
      !DecodeJpeg(jpeg, cut.width, cut.height, &photo)) {
    std::cerr << "cutphoto: cannot read the photograph " << positional[0] << " " << error << "\n";
    return 1;
  }
  // This also checks the size and grid ranges, which the option parsing does not, so it has to
  // come before CropAndScale divides by the width and height.
  std::vector<uint8_t> masks = CutMaskFile(cut, &error);
  if (masks.empty()) {
    std::cerr << "cutphoto: " << error << "\n";
    return 1;
  }
  // Declared before the board, which is given a bare pointer, so that this reference is released
  // only after the board is destroyed.
  RefPtr<LightMap> light = MakeRef<LightMap>();
  Board board(light.get());
  if (!light->Load(MakeRef<BytesStream>(BuildLightMapFile())) ||
      !board.Start(CropAndScale(photo, cut.width, cut.height),
                   MakeRef<BytesStream>(std::move(masks)))) {
    std::cerr << "cutphoto: the board does not start\n";
    return 1;
  }

  // The outer margin exceeds the gap by 6 pixels. With the defaults it is 50, and the table is 600
  // + 5 * 44 + 100 = 920 by 400 + 3 * 44 + 100 = 632.
  const int32_t margin = gap + 6;
  RefPtr<Bitmap> table =
      MakeRef<Bitmap>(cut.width + gap * (cut.columns - 1) + 2 * margin,
                      cut.height + gap * (cut.rows - 1) + 2 * margin, PixelFormat::kRgb565);
  RefPtr<Surface> surface = table->CreateSurface();
  surface->FillGradient(Rect{0, 0, table->Width(), table->Height()}, 0x00203040, 0x00283848,
                        0x00182430, 0x00203040);
  // Each piece casts a soft shadow on the table first: the same mask over a
  // picture of the shadow's colour, a few pixels down and right.
  RefPtr<Bitmap> shadow = MakeRef<Bitmap>(board.picture->GetSize(), PixelFormat::kRgb565);
  shadow->CreateSurface()->FillRect(0x00080A0E, nullptr);
  constexpr int32_t kShadowOffset = 4;
  // All shadows are drawn before the first piece; in a single pass a later piece's shadow could
  // darken a neighbour already drawn.
  for (const bool shadows : {true, false}) {
    for (size_t i = 0; i < board.pieces.size(); ++i) {
      const Piece& p = board.pieces[i];
      // Relies on the pieces being in the cutter's row-by-row order: with 6 columns, piece 8 is
      // column 2, row 1, and moves 88 right and 44 down from its home. Home includes any tabs, so
      // the shift goes by grid position and keeps the cuts aligned.
      const int32_t column = static_cast<int32_t>(i) % cut.columns,
                    row = static_cast<int32_t>(i) / cut.columns;
      Point at{margin + p.home.left + column * gap, margin + p.home.top + row * gap};
      if (shadows) {
        at = Point{at.x + kShadowOffset, at.y + kShadowOffset};
        surface->DrawPiece(*shadow, p.mask, *light, at, p.home);
      } else {
        surface->DrawPiece(*board.picture, p.mask, *light, at, p.home);
      }
    }
  }

  Image565 image;
  image.width = table->Width();
  image.height = table->Height();
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  // Rows are copied one at a time because the image is packed without padding, while the bitmap is
  // reached only through its row pointers.
  for (int32_t y = 0; y < image.height; ++y) {
    std::copy_n(table->Row565(y), image.width,
                image.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width);
  }
  if (!WritePng(image, positional[1], &error)) {
    std::cerr << "cutphoto: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace qel::pieces

int main(int argc, char** argv) { return qel::pieces::Run(argc, argv); }
