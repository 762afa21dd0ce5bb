// Pictures computed from nothing but a kind, a variant and a seed: the
// second pack's pictures, and the built-in pack's when the photo packages
// are missing. Full of local detail and colour, which makes good puzzles, and
// free of anyone's rights. The picture is a function of the plane, sampled
// several times per pixel, so every size shows the same picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assetgen/raster.h"

namespace qel::packs {

enum class PictureKind {
  kJulia,        // a Julia set in rich colour bands
  kMandelbrot,   // a deep view into the Mandelbrot set
  kGlass,        // a rose window of stained glass
  kLandscape,    // ranges of mountains over still water
  kTruchet,      // glazed tiles whose arcs make endless paths
  kMarbles,      // glossy glass marbles on a table
  kKaleidoscope, // a mandala of mirrored colour
  kMosaic,       // a sun over the sea in small stones
};

// "julia", "mandelbrot", "glass", "landscape", "truchet", "marbles",
// "kaleidoscope", "mosaic".
bool ParsePictureKind(std::string_view name, PictureKind* kind);
const char* PictureKindName(PictureKind kind);

struct PictureRecipe {
  PictureKind kind = PictureKind::kJulia;
  int variant = 0;    // each kind has a few hand-tuned looks; taken modulo their number
  uint64_t seed = 1;  // the random parts (cells, tiles, ridges)
};

// The picture at width x height, `samples` x `samples` samples per pixel,
// rows shared among up to `threads` threads.
assetgen::RgbImage RenderPicture(const PictureRecipe& recipe, int width, int height, int samples = 3,
                                 int threads = 4);

}  // namespace qel::packs
