/*
 * Cuts, scales and colours pictures with plain pixel arithmetic, and draws the cover with cairo.
 * Scaling works from precomputed weights, one list per output column and row, applied in two
 * passes. The cover builds on the other steps: each picture is cropped to a square, resized to its
 * tile and then drawn over the walnut ground.
 */
#include "packs/imaging.h"

#include <algorithm>
#include <cmath>

#include "assetgen/canvas.h"
#include "assetgen/theme.h"

namespace qel::packs {

using assetgen::RgbImage;

// Needs a positive width and height, since both serve as divisors. For 2560 x 1600 at 4:3 the full
// width would need 1920 rows, so the height becomes 1600 and the width 2133; the centred left edge
// is 213.5, rounded to 214.
Rect CropForAspect(int picture_width, int picture_height, int width, int height, double focus_x,
                   double focus_y) {
  // Widest crop first; when the picture is too narrow for it, the tallest.
  int64_t cw = picture_width;
  // 64 bits keep the product from overflowing. The division rounds down, so the crop stays within
  // the picture.
  int64_t ch = cw * height / width;
  if (ch > picture_height) {
    ch = picture_height;
    cw = ch * width / height;
  }
  const auto place = [](int64_t size, int64_t whole, double focus) {
    const int64_t start = std::llround(focus * static_cast<double>(whole) - static_cast<double>(size) / 2);
    // A focus near an edge slides the crop back inside: a 1600 wide square in 2560 with focus 1.0
    // would start at 1760 and is held at 960.
    return std::clamp<int64_t>(start, 0, whole - size);
  };
  const int64_t left = place(cw, picture_width, focus_x);
  const int64_t top = place(ch, picture_height, focus_y);
  return Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + cw),
              static_cast<int32_t>(top + ch)};
}

namespace {

// Weights of the source samples that make up each output sample along one
// axis: output i covers source [i * s, (i + 1) * s).
struct Tap {
  int first;
  std::vector<float> weights;
};

// From 3 samples to 2 the scale is 1.5: output 0 takes sample 0 whole and half of sample 1, giving
// weights 2/3 and 1/3. Both sizes must be positive.
std::vector<Tap> AreaTaps(int source, int target) {
  std::vector<Tap> taps(static_cast<size_t>(target));
  const double scale = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    const int first = static_cast<int>(std::floor(a));
    // A sample that the interval merely touches at its end is left out. The upper bound also
    // catches an end that rounding pushed past the last sample.
    const int last = std::min(source - 1, static_cast<int>(std::ceil(b)) - 1);
    Tap& t = taps[static_cast<size_t>(i)];
    t.first = first;
    double total = 0;
    for (int s = first; s <= last; ++s) {
      const double w = std::min<double>(b, s + 1) - std::max<double>(a, s);
      t.weights.push_back(static_cast<float>(std::max(0.0, w)));
      total += std::max(0.0, w);
    }
    // Dividing by the sum makes the weights add up to 1, so a flat colour stays flat.
    for (float& w : t.weights) w = static_cast<float>(w / total);
  }
  return taps;
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// A size of zero or less on either side gives an empty image. Splitting the work by axis means a
// pixel costs the sum of its column and row taps, not their product, and the float buffer between
// the passes avoids rounding twice.
RgbImage ResizeArea(const RgbImage& source, int width, int height) {
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return RgbImage();
  const auto xt = AreaTaps(source.width, width);
  const auto yt = AreaTaps(source.height, height);
  // Across first, into floats, then down.
  std::vector<float> across(static_cast<size_t>(width) * source.height * 3);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Tap& t = xt[static_cast<size_t>(x)];
      float r = 0, g = 0, b = 0;
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint8_t* p = source.At(t.first + static_cast<int>(k), y);
        r += t.weights[k] * p[0];
        g += t.weights[k] * p[1];
        b += t.weights[k] * p[2];
      }
      float* o = &across[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = r;
      o[1] = g;
      o[2] = b;
    }
  }
  RgbImage out(width, height);
  for (int y = 0; y < height; ++y) {
    const Tap& t = yt[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      float r = 0, g = 0, b = 0;
      for (size_t k = 0; k < t.weights.size(); ++k) {
        // The vertical taps count source rows, which the buffer still has in full; only its width
        // is already the target's.
        const float* p = &across[(static_cast<size_t>(t.first + static_cast<int>(k)) * width + x) * 3];
        r += t.weights[k] * p[0];
        g += t.weights[k] * p[1];
        b += t.weights[k] * p[2];
      }
      uint8_t* o = out.At(x, y);
      o[0] = ToByte(r);
      o[1] = ToByte(g);
      o[2] = ToByte(b);
    }
  }
  return out;
}

void Sharpen(RgbImage& image, double amount) {
  if (amount <= 0 || image.width < 3 || image.height < 3) return;
  // The blur must read unsharpened neighbours, so it works from a copy while the image is
  // overwritten.
  const RgbImage original = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // A 3 x 3 binomial blur as the unsharp reference.
        double blur = 0;
        static const int kW[3] = {1, 2, 1};
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            // Beyond the border the nearest edge pixel is repeated.
            const int sx = std::clamp(x + dx, 0, image.width - 1), sy = std::clamp(y + dy, 0, image.height - 1);
            blur += kW[dx + 1] * kW[dy + 1] * original.At(sx, sy)[c];
          }
        }
        // 16 is the sum of the nine weights, (1 + 2 + 1) squared.
        blur /= 16;
        const double v = original.At(x, y)[c];
        // Flat areas do not change, as the value equals its blur. With amount 0.5, a value of 100
        // over a blur of 90 becomes 105.
        image.At(x, y)[c] = ToByte(static_cast<float>(v + amount * (v - blur)));
      }
    }
  }
}

// 320 x 240 in a box of 70 gives 70 x 53, as 52.5 rounds up.
Size ThumbnailSize(int width, int height, int box) {
  if (width <= 0 || height <= 0 || box <= 0) return Size{0, 0};
  if (width >= height) {
    return Size{box, std::max(1, static_cast<int32_t>(std::lround(static_cast<double>(box) * height / width)))};
  }
  return Size{std::max(1, static_cast<int32_t>(std::lround(static_cast<double>(box) * width / height))), box};
}

CaptionColours ChooseCaptionColours(const RgbImage& picture) {
  CaptionColours colours;
  if (picture.width <= 0 || picture.height <= 0) return colours;
  double sum[3] = {0, 0, 0};
  int64_t n = 0;
  // The band is the last eighth, at least one row: rows 210 to 239 of a picture 240 high.
  const int top = picture.height - std::max(1, picture.height / 8);
  for (int y = top; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.At(x, y);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
    }
  }
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = sum[c] / static_cast<double>(n);
  // A warm white with a breath of the picture's own colour; the pressed
  // caption a little darker and greyer.
  auto pack = [](double r, double g, double b) {
    // Each channel is clamped before packing so that it cannot spill into its neighbour.
    auto ch = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return (ch(r) << 16) | (ch(g) << 8) | ch(b);
  };
  const double warm[3] = {255, 246, 226};
  double first[3], second[3];
  for (int c = 0; c < 3; ++c) {
    // A mean of 100 in red gives 224.4 + 12 + 18, about 254, for the first colour and 170 + 15 =
    // 185 for the second. Whatever the mean, the second stays between 170 and about 208.
    first[c] = std::min(255.0, warm[c] * 0.88 + mean[c] * 0.12 + 18);
    second[c] = 200 * 0.85 + mean[c] * 0.15;
  }
  colours.first = pack(first[0], first[1], first[2]);
  colours.second = pack(second[0], second[1], second[2]);
  return colours;
}

RgbImage MakeCover(const std::vector<const RgbImage*>& pictures, int size) {
  using namespace assetgen;
  Canvas canvas(size, size);
  cairo_t* cr = canvas.cr();
  const double border = size * 0.06, gap = size * 0.025;
  FillWith(cr, [&](cairo_t* c) { cairo_rectangle(c, 0, 0, size, size); },
           RadialGradient(size * 0.4, size * 0.35, 0, size * 0.9,
                          {{0, Hex(theme::kWalnutLight)}, {0.55, Hex(theme::kWalnut)}, {1, Hex(theme::kEspresso)}}));
  // At size 200 the border is 12 and the gap 5, so a tile is 85 pixels.
  const int tile = static_cast<int>(std::floor((size - 2 * border - gap) / 2));
  // Pictures past the fourth are ignored; with fewer, the walnut ground shows in the free places.
  for (size_t i = 0; i < 4 && i < pictures.size(); ++i) {
    const RgbImage& p = *pictures[i];
    const Rect crop = CropForAspect(p.width, p.height, 1, 1, 0.5, 0.5);
    const RgbImage square = ResizeArea(p.Crop(crop), tile, tile);
    const double x = border + (i % 2) * (tile + gap), y = border + (i / 2) * (tile + gap);
    // A soft shadow under each picture, then the picture and a gold hairline.
    DropShadow(canvas, RoundedRectPath(x, y, tile, tile, 1), size * 0.004, size * 0.008, size * 0.012,
               Colour{0, 0, 0, 0.7});
    canvas.Draw(Canvas::FromRgb(square), std::floor(x), std::floor(y));
    cairo_save(cr);
    cairo_set_line_width(cr, std::max(1.0, size * 0.005));
    SetSource(cr, WithAlpha(Hex(theme::kGoldLight), 0.85));
    // The half pixel puts a one-pixel line on whole pixels, just inside the picture's edge.
    cairo_rectangle(cr, std::floor(x) + 0.5, std::floor(y) + 0.5, tile - 1, tile - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  // Gold trim around the whole.
  cairo_save(cr);
  const double w = std::max(2.0, size * 0.012);
  cairo_set_line_width(cr, w);
  cairo_pattern_t* gold = LinearGradient(0, 0, size, size,
                                         {{0, Hex(theme::kGoldShine)}, {0.35, Hex(theme::kGoldLight)},
                                          {0.7, Hex(theme::kGold)}, {1, Hex(theme::kGoldDark)}});
  cairo_set_source(cr, gold);
  cairo_rectangle(cr, border * 0.45, border * 0.45, size - border * 0.9, size - border * 0.9);
  cairo_stroke(cr);
  // The context holds its own reference to the pattern; this releases ours.
  cairo_pattern_destroy(gold);
  cairo_restore(cr);
  return canvas.ToRgb();
}

}  // namespace qel::packs
