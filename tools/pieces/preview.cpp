/*
 * Paints a cut into a 16-bit 5-6-5 image and encodes that image as a PNG. RenderCut sizes the
 * canvas, fills it with the background, then decodes and paints one piece after another, colouring
 * through the ShadeTable. A piece's index sets its colour, its grid cell and its turn, so a later
 * piece blends over what earlier ones left. WritePng widens the pixels to 8 bits a channel,
 * encodes into memory and passes the finished bytes to WriteFileAtomically.
 */
#include "pieces/preview.h"

#include <png.h>

#include <cmath>
#include <csetjmp>

#include "pieces/file_output.h"

namespace qel::pieces {

// An HSV to RGB conversion. For index 1 the hue is 0.618 * 6 = 3.708, so sector 3 with f = 0.708;
// val is 0.80, p 0.40 and q about 0.517, which packs as red 12, green 33, blue 25.
uint16_t PieceColour(size_t index) {
  // Hues a golden angle apart, soft saturation, alternating brightness.
  const double hue = std::fmod(static_cast<double>(index) * 0.6180339887, 1.0) * 6.0;
  const double sat = 0.50, val = (index % 2) ? 0.80 : 0.92;
  const int sector = static_cast<int>(hue);
  const double f = hue - sector;
  const double p = val * (1 - sat), q = val * (1 - sat * f), t = val * (1 - sat * (1 - f));
  double r, g, b;
  switch (sector % 6) {
    case 0: r = val, g = t, b = p; break;
    case 1: r = q, g = val, b = p; break;
    case 2: r = p, g = val, b = t; break;
    case 3: r = p, g = q, b = val; break;
    case 4: r = t, g = p, b = val; break;
    default: r = val, g = p, b = q; break;
  }
  const auto channel = [](double c, int bits) {
    return static_cast<uint16_t>(std::lround(c * ((1 << bits) - 1)));
  };
  return static_cast<uint16_t>((channel(r, 5) << 11) | (channel(g, 6) << 5) | channel(b, 5));
}

bool RenderCut(const MaskFileContents& contents, const ShadeTable& table, const PreviewLayout& layout,
               Image565* out) {
  const int32_t scale = 1 << layout.zoom;
  // Keeps the divisions and remainders below away from zero.
  const int32_t columns = std::max(1, layout.columns);
  // Rounds up so that a partly filled last row counts: 11 pieces in 4 columns give (11 + 3) / 4 =
  // 3 rows.
  const int32_t rows = static_cast<int32_t>((contents.pieces.size() + columns - 1) / columns);
  // Gaps lie only between pieces, hence one fewer than the columns. A negative gap counts as none,
  // here and in the shift below.
  const int32_t spread_x = layout.gap > 0 ? layout.gap * (columns - 1) : 0;
  const int32_t spread_y = layout.gap > 0 ? layout.gap * std::max(0, rows - 1) : 0;
  out->width = contents.width * scale + spread_x + 2 * layout.margin;
  out->height = contents.height * scale + spread_y + 2 * layout.margin;
  out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), layout.background);
  for (size_t i = 0; i < contents.pieces.size(); ++i) {
    const PieceRecord& piece = contents.pieces[i];
    PieceRaster raster;
    std::vector<uint8_t> levels;
    // On false the image already has its size and holds the pieces painted so far.
    if (!DecodePieceRaster(piece, &raster) || !DecodeShadingLevels(piece, &levels)) return false;
    const uint16_t colour = PieceColour(i);
    const int32_t shift = layout.gap > 0 ? layout.gap : 0;
    // The home position is in mask pixels and is scaled; the gap is in picture pixels and is not.
    // With a gap of 5, a piece in column 2 moves 10 pixels to the right.
    const int32_t ox = layout.margin + piece.home.left * scale + shift * static_cast<int32_t>(i % columns);
    const int32_t oy = layout.margin + piece.home.top * scale + shift * static_cast<int32_t>(i / columns);
    for (int32_t y = 0; y < raster.height; ++y) {
      for (int32_t x = 0; x < raster.width; ++x) {
        const size_t cell = static_cast<size_t>(y) * raster.width + x;
        const int coverage = raster.coverage[cell];
        if (coverage == 0) continue;
        // Opaque cells show the picture with the relief baked in; edge cells
        // take the unbaked picture, shaded by their own byte as they blend.
        const uint16_t baked = ShadePixel(table, colour, levels[cell]);
        // The blend is repeated for each pixel of the block, because the pixels beneath may
        // differ.
        for (int32_t dy = 0; dy < scale; ++dy) {
          for (int32_t dx = 0; dx < scale; ++dx) {
            const int32_t px = ox + x * scale + dx, py = oy + y * scale + dy;
            if (px < 0 || py < 0 || px >= out->width || py >= out->height) continue;
            uint16_t& d = out->pixels[static_cast<size_t>(py) * out->width + px];
            // Coverage 64 is full and replaces the pixel; anything less mixes with what is there.
            d = coverage == 64 ? baked : BlendPixel(table, colour, raster.shade[cell] >> 1, d, coverage);
          }
        }
      }
    }
  }
  return true;
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a null callback would make libpng fall back to its own flush,
// which expects a FILE.
void NoFlush(png_structp) {}

}  // namespace

bool WritePng(const Image565& image, const std::filesystem::path& path, std::string* error) {
  // Both vectors are created before setjmp, so a jump out of libpng skips no destructor and they
  // are still freed on return.
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
  std::vector<uint8_t> encoded;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  // An error in a later libpng call returns here, before anything has been written to disk.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = "cannot encode the picture";
    return false;
  }
  png_set_write_fn(png, &encoded, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const uint16_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      // Repeating the top bits in the low ones stretches the range fully: 31 becomes 255, 0 stays
      // 0, and 12 becomes 96 + 3 = 99.
      const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      rgb[static_cast<size_t>(x) * 3] = static_cast<uint8_t>((r << 3) | (r >> 2));
      rgb[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      rgb[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
    png_write_row(png, rgb.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return WriteFileAtomically(path, encoded, error);
}

}  // namespace qel::pieces
