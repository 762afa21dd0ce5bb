/*
 * Draws the built-in pictures by computing a colour for each point of a plane. RenderPicture picks
 * a look from a table by kind and variant (the marbles build a scene instead) and binds it, with
 * the seed where one is used, into a Shader. Sample then calls that shader several times per
 * pixel, on several threads, and writes the averaged bytes. The shaders hold their looks by value
 * and change nothing they share, so rows can be computed in any order. Colours may rise above 1 on
 * the way and are clamped only when Sample stores them.
 */
#include "packs/procedural.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "assetgen/noise.h"

namespace qel::packs {

using assetgen::Fbm;
using assetgen::LatticeValue;
using assetgen::Random;
using assetgen::RgbImage;
using assetgen::ValueNoise;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V3 {
  double r = 0, g = 0, b = 0;
  V3 operator+(const V3& o) const { return {r + o.r, g + o.g, b + o.b}; }
  V3 operator-(const V3& o) const { return {r - o.r, g - o.g, b - o.b}; }
  V3 operator*(double k) const { return {r * k, g * k, b * k}; }
  V3 operator*(const V3& o) const { return {r * o.r, g * o.g, b * o.b}; }
  V3& operator+=(const V3& o) {
    r += o.r;
    g += o.g;
    b += o.b;
    return *this;
  }
};

// Takes 0xRRGGBB: 0xf0a060 gives 240/255, 160/255 and 96/255, about 0.94, 0.63 and 0.38.
V3 Hex(uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}
// t is not clamped: values outside 0 to 1 run past the two colours, so callers limit it
// themselves.
V3 Mix(const V3& a, const V3& b, double t) { return a + (b - a) * t; }
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// The edges may be given in falling order to get a falling ramp: SmoothStep(1.0, 0.92, 0.96) is
// 0.5 and reaches 1 at 0.92. Equal edges would divide by zero.
double SmoothStep(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Floor, unlike a cast, keeps the result in 0 to 1 for negative input too: -0.25 gives 0.75.
double Fract(double v) { return v - std::floor(v); }

// a + b cos(2 pi (c t + d)), channel by channel: smooth, endlessly cycling palettes.
struct Cosine {
  // Each channel swings between a - b and a + b. With a = b = 0.5, c = 1 and d = 0 it is 1 at t =
  // 0, 0 at t = 0.5 and back at 1 for t = 1.
  V3 a, b, c, d;
  V3 operator()(double t) const {
    return {a.r + b.r * std::cos(2 * kPi * (c.r * t + d.r)), a.g + b.g * std::cos(2 * kPi * (c.g * t + d.g)),
            a.b + b.b * std::cos(2 * kPi * (c.b * t + d.b))};
  }
};

// x across [0, 1), y down [0, height / width): the picture's own plane.
using Shader = std::function<V3(double x, double y)>;

// Averages a grid of samples by samples points in each pixel, so the cost grows with the square of
// samples. Worker t takes rows t, t + threads, t + 2 * threads and so on, which spreads slow
// regions of a picture over all workers.
RgbImage Sample(int width, int height, int samples, int threads, const Shader& shade) {
  RgbImage image(width, height);
  // Zero or less would leave the sum empty and divide by zero below.
  samples = std::max(1, samples);
  const double inv = 1.0 / width;
  auto rows = [&](int first, int step) {
    for (int py = first; py < height; py += step) {
      for (int px = 0; px < width; ++px) {
        V3 sum;
        for (int sy = 0; sy < samples; ++sy) {
          for (int sx = 0; sx < samples; ++sx) {
            // Points sit in the middle of their sub-squares: with samples = 2 they are at 0.25 and
            // 0.75 of the pixel. Both axes are scaled by the width, so pixels stay square and y
            // ends at height / width.
            const double x = (px + (sx + 0.5) / samples) * inv;
            const double y = (py + (sy + 0.5) / samples) * inv;
            sum += shade(x, y);
          }
        }
        sum = sum * (1.0 / (samples * samples));
        // Each row belongs to one worker, so no two threads write the same pixel and no lock is
        // needed.
        uint8_t* p = image.At(px, py);
        // The clamp has to come before the cast, since a value above 255 would wrap round to a
        // dark one.
        p[0] = static_cast<uint8_t>(std::lround(Clamp01(sum.r) * 255));
        p[1] = static_cast<uint8_t>(std::lround(Clamp01(sum.g) * 255));
        p[2] = static_cast<uint8_t>(std::lround(Clamp01(sum.b) * 255));
      }
    }
  };
  // The calling thread does share 0 itself, so only threads - 1 workers are started. They use this
  // function's locals by reference and must be joined before it returns.
  threads = std::clamp(threads, 1, 16);
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) workers.emplace_back(rows, t, threads);
  rows(0, threads);
  for (auto& w : workers) w.join();
  return image;
}

// ---------------------------------------------------------------- fractals

struct FractalLook {
  std::complex<double> c;       // Julia constant (unused for the Mandelbrot set)
  std::complex<double> centre;  // of the view
  double half_width;            // of the view, in the complex plane
  // Points that have not escaped after this many steps count as inside; a higher limit sharpens
  // the outline and costs time mostly there.
  int iterations;
  Cosine palette;
  double frequency;  // of the colour bands
  double phase;
  V3 inside;
};

// A recipe's variant selects the entry by position, in this table and the other look tables, so
// reordering or inserting entries changes the pictures that existing recipes give.
const std::array<FractalLook, 4> kJuliaLooks = {{
    // Dendrites in sunset colours.
    {{-0.8, 0.156}, {0, 0}, 1.55, 400,
     {{0.5, 0.4, 0.3}, {0.5, 0.4, 0.35}, {1.0, 1.0, 1.0}, {0.0, 0.1, 0.2}}, 0.55, 0.05, Hex(0x120a1c)},
    // Spirals in gold and teal.
    {{-0.7269, 0.1889}, {0, 0}, 1.45, 500,
     {{0.55, 0.45, 0.3}, {0.45, 0.4, 0.3}, {1.0, 1.0, 1.0}, {0.0, 0.08, 0.2}}, 0.4, 0.6, Hex(0x081418)},
    // Sea horses in cool blues and lilac.
    {{0.285, 0.01}, {0, 0}, 1.25, 500,
     {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1.0, 1.0, 1.0}, {0.3, 0.2, 0.2}}, 0.5, 0.1, Hex(0x0a0c22)},
    // A rabbit-eared set in jewel tones.
    {{-0.123, 0.745}, {0, 0}, 1.45, 400,
     {{0.8, 0.5, 0.4}, {0.2, 0.4, 0.2}, {2.0, 1.0, 1.0}, {0.0, 0.25, 0.25}}, 0.35, 0.0, Hex(0x1a0810)},
}};

// These views are only about 0.02 wide and lie close to the edge of the set, where points take
// long to escape; hence 1500 steps against the 400 to 500 of the Julia looks.
const std::array<FractalLook, 3> kMandelbrotLooks = {{
    // Seahorse valley.
    {{0, 0}, {-0.7445, 0.1215}, 0.0105, 1500,
     {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1.0, 1.0, 1.0}, {0.0, 0.1, 0.2}}, 0.35, 0.55, Hex(0x050308)},
    // A dendrite near the top of the set.
    {{0, 0}, {-0.1011, 0.9563}, 0.0100, 1500,
     {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1.0, 1.0, 1.0}, {0.0, 0.1, 0.2}}, 0.35, 0.55, Hex(0x050308)},
    // A spiral arm near the main bulb.
    {{0, 0}, {-0.16070135, 1.0375665}, 0.0105, 1500,
     {{0.5, 0.45, 0.4}, {0.5, 0.45, 0.4}, {1.0, 1.0, 1.0}, {0.6, 0.7, 0.8}}, 0.35, 0.1, Hex(0x060410)},
}};

// magnitude2 is the squared length of z after i steps. Leaving with 65536 at step 10 gives nu = 11
// - 2.47 = 8.53; leaving with 65536 squared at step 11 gives 12 - 3.47, the same value, so
// neighbouring counts join without a seam.
V3 EscapeColour(const FractalLook& look, int i, double magnitude2) {
  if (i >= look.iterations) return look.inside;
  // The continuous escape count, so the bands flow without steps.
  const double nu = i + 1 - std::log2(0.5 * std::log(magnitude2));
  // nu can fall below zero for very early escapes, which the square root could not take. The root
  // also widens the bands where counts are high.
  const double t = std::sqrt(std::max(0.0, nu)) * look.frequency + look.phase;
  const V3 colour = look.palette(t);
  // The far outside fades to the inside colour, which gives the set depth.
  const double depth = SmoothStep(0.0, 5.0, nu);
  // The palette shows fully from nu = 5 on and at half strength at 2.5.
  return Mix(look.inside, colour, depth);
}

// Both sets share one loop. For a Julia set the point is the start value and c is fixed; for the
// Mandelbrot set the start is zero and the point is c. Subtracting half the aspect puts the view's
// centre in the middle of the picture.
Shader FractalShader(const FractalLook& look, bool mandelbrot, double aspect) {
  return [look, mandelbrot, aspect](double x, double y) {
    const double scale = 2 * look.half_width;
    const std::complex<double> p = look.centre + std::complex<double>((x - 0.5) * scale, (y - aspect / 2) * scale);
    std::complex<double> z = mandelbrot ? std::complex<double>(0, 0) : p;
    const std::complex<double> c = mandelbrot ? p : look.c;
    int i = 0;
    double m2 = std::norm(z);
    // The test is on the squared length, so it means |z| < 256. Escape is already certain beyond
    // 2, but the smooth count in EscapeColour is only accurate for a large final z.
    for (; i < look.iterations && m2 < 65536.0; ++i) {
      z = z * z + c;
      m2 = std::norm(z);
    }
    if (i >= look.iterations) {
      // A soft glow inside from where the orbit settled.
      const double glow = Clamp01(std::sqrt(m2) * 0.6);
      return Mix(look.inside, look.inside * 2.2 + V3{0.02, 0.02, 0.03}, glow);
    }
    return EscapeColour(look, i, m2);
  };
}

// ---------------------------------------------------------------- stained glass

struct GlassLook {
  std::array<uint32_t, 6> glass;  // jewel colours of the window
  uint32_t outer;                 // the glass around the rose
  double cell;                    // cell size, as a share of the width
  int petals;
};

const std::array<GlassLook, 3> kGlassLooks = {{
    {{0x9e1b2c, 0x1c3f94, 0xd8a21e, 0x1f7a3f, 0x6a2a8c, 0xc8571b}, 0x183060, 0.048, 8},
    {{0xb8321e, 0xe0a030, 0x7a2a18, 0xd8c060, 0x5a7a2a, 0x8a3a60}, 0x4a2a10, 0.052, 6},
    {{0x186a8a, 0x1c3f94, 0x2a9a7a, 0x6ab8c8, 0x20406a, 0xd8c878}, 0x102848, 0.046, 12},
}};

// Splits the plane into irregular cells, one seed point per grid square, and paints each cell in
// one colour. The first search finds the seed nearest to the point, the second the distance to the
// cell's border, which becomes the lead.
Shader GlassShader(const GlassLook& look, uint64_t seed, double aspect) {
  return [look, seed, aspect](double x, double y) {
    const double s = look.cell;
    const double cx = 0.5, cy = aspect / 2;
    const double radius = std::min(0.5, aspect / 2) * 0.98;
    const double gx = x / s, gy = y / s;
    const double ix = std::floor(gx), iy = std::floor(gy);
    // Works in grid units. For lattice values from 0 to 1 a seed lies 0.15 to 0.85 into its
    // square, so taking the floor of a seed gives its square back, which later steps rely on. The
    // second seed value keeps y independent of x.
    auto seed_at = [&](double i, double j, double* sx, double* sy) {
      const auto ii = static_cast<int64_t>(i), jj = static_cast<int64_t>(j);
      *sx = i + 0.15 + 0.7 * LatticeValue(ii, jj, seed);
      *sy = j + 0.15 + 0.7 * LatticeValue(ii, jj, seed ^ 0x5bd1e995ull);
    };
    // Nearest seed, then the distance to the nearest cell wall.
    double best = 1e9, nx = 0, ny = 0;
    for (int dj = -1; dj <= 1; ++dj) {
      for (int di = -1; di <= 1; ++di) {
        double sx, sy;
        seed_at(ix + di, iy + dj, &sx, &sy);
        const double d = (sx - gx) * (sx - gx) + (sy - gy) * (sy - gy);
        // The distance stays squared, which is enough for comparing; the root is taken later for
        // the cell's bright heart.
        if (d < best) {
          best = d;
          nx = sx;
          ny = sy;
        }
      }
    }
    // This search is centred on the square of the winning seed, not on that of the point, because
    // the walls are those of the seed's cell. A wall lies halfway between two seeds: with seeds at
    // 0 and 1 and the point at 0.3, its distance is 0.2.
    double wall = 1e9;
    for (int dj = -2; dj <= 2; ++dj) {
      for (int di = -2; di <= 2; ++di) {
        double sx, sy;
        seed_at(std::floor(nx) + di, std::floor(ny) + dj, &sx, &sy);
        const double ex = sx - nx, ey = sy - ny;
        const double len = std::sqrt(ex * ex + ey * ey);
        // Skips the winning seed itself, whose distance to itself would be a zero divisor.
        if (len < 1e-9) continue;
        const double mx = (sx + nx) / 2 - gx, my = (sy + ny) / 2 - gy;
        wall = std::min(wall, (mx * ex + my * ey) / len);
      }
    }
    wall *= s;  // back in picture units
    // The window's design, read at the cell's seed so a cell has one colour.
    const double px = nx * s - cx, py = ny * s - cy;
    const double r = std::sqrt(px * px + py * py) / radius;
    const double angle = std::atan2(py, px);
    V3 colour;
    // r is measured at the seed and so is constant within a cell; pr is measured at the point, so
    // the glow and the round lead lines run smoothly across cells.
    const double pr = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / radius;
    if (r >= 1.0) {
      // Around the rose: deep glass with a scatter of the rose's colours.
      const double v = LatticeValue(static_cast<int64_t>(std::floor(nx)), static_cast<int64_t>(std::floor(ny)), seed + 7);
      // Above 0.8, v * 60 runs from 48 up to 59, so the remainder reaches all six colours: v =
      // 0.85 gives 51 and entry 3.
      colour = v > 0.8 ? Hex(look.glass[static_cast<size_t>(v * 60) % 6]) * 0.8 : Hex(look.outer) * (0.75 + 0.6 * v);
    } else {
      const int ring = static_cast<int>(r * 5);
      const double petal = std::cos(look.petals * angle);
      // r is below 1 here, so ring is 0 to 4. Ring 2 with petal 0.5 gives 4 + 1 = 5; ring 3 with
      // petal -0.8 gives 6 + 3 = 9, which wraps to 3.
      const int index = (ring * 2 + (petal > 0.2 ? 1 : 0) + (petal < -0.6 ? 3 : 0)) % 6;
      colour = Hex(look.glass[static_cast<size_t>(index)]);
    }
    // Light through uneven glass: streaks, a brighter middle, bright cell hearts.
    const double streak = Fbm(x * 30, y * 90, seed + 11, 4);
    const double heart = 1.0 - 0.35 * Clamp01(std::sqrt(best) * 1.4);
    const double glow = 0.75 + 0.55 * std::exp(-pr * pr * 1.6);
    colour = colour * ((0.7 + 0.55 * streak) * heart * glow);
    // Lead between the cells and along the rings of the rose.
    const double lead_width = 0.0032;
    double lead = wall;
    const double ring_pos = pr * 5;
    if (pr < 1.0 + 0.2) {
      // Brought back to picture units so that it can be compared with wall: pr = 0.42 gives
      // ring_pos 2.1, a tenth of a ring away, or 0.02 of the radius. The next line leaves out ring
      // 0, which would put a blob of lead at the centre.
      const double to_ring = std::abs(ring_pos - std::round(ring_pos)) * radius / 5;
      if (std::round(ring_pos) >= 1 && std::round(ring_pos) <= 5) lead = std::min(lead, to_ring);
    }
    if (lead < lead_width) {
      // Lighter in the middle and dark at the sides, so the lead looks rounded.
      const double t = lead / lead_width;
      return Mix(Hex(0x3a3a38), Hex(0x0c0c0c), t);
    }
    // Glass right beside the lead keeps 45 per cent of its light and is fully lit at 2.2 lead
    // widths.
    const double edge = SmoothStep(lead_width, lead_width * 2.2, lead);
    return Mix(colour * 0.45, colour, edge);
  };
}

// ---------------------------------------------------------------- landscape

struct LandscapeLook {
  uint32_t sky_top, sky_horizon, sun, haze;
  std::array<uint32_t, 5> ranges;  // far to near
  double sun_x, sun_y;             // as shares of the width and of the horizon height
  bool night;
};

const std::array<LandscapeLook, 3> kLandscapeLooks = {{
    // Dusk: violet over orange.
    {0x2a2a6a, 0xf0a060, 0xffe0a0, 0xd890a0, {0xa86a90, 0x7a4a78, 0x54345e, 0x342446, 0x1a1428}, 0.68, 0.78, false},
    // Morning in the high mountains.
    {0x3a78c0, 0xf6d8c8, 0xfff6e0, 0xc8d8ec, {0xa8b8d8, 0x8098c0, 0x5a7aa0, 0x3a5a70, 0x203a40}, 0.3, 0.55, false},
    // A moonlit night.
    {0x050a20, 0x24406a, 0xf0f0e0, 0x3a5078, {0x34466a, 0x28385a, 0x1c2a48, 0x121c34, 0x080e1c}, 0.74, 0.35, true},
}};

// Sharp-crested noise for mountain ridges.
double Ridge(double x, uint64_t seed) {
  // Sums five layers, each finer and weaker than the one before. Folding the noise with 1 - |2n -
  // 1| makes a crest where n is 0.5: 0.5 gives 1, while 0.25 and 0.75 both give 0.5.
  double sum = 0, weight = 1, total = 0, f = 1;
  for (int i = 0; i < 5; ++i) {
    const double n = ValueNoise(x * f, i * 17.0, seed + static_cast<uint64_t>(i));
    sum += weight * (1.0 - std::abs(2 * n - 1));
    total += weight;
    weight *= 0.42;
    f *= 2.3;
  }
  // A broad swell, so that some peaks stand much higher than others.
  const double swell = 0.45 + 0.55 * ValueNoise(x * 0.35, 91.0, seed + 77);
  // Dividing by the summed weights brings the value back to 0 to 1 before the power, which then
  // flattens the valleys more than the peaks.
  return std::pow(sum / total, 1.4) * swell;
}

// The inner scene function answers for a point above the horizon. It is used directly for the
// upper 70 per cent of the picture and once more, at a mirrored point, for the water.
Shader LandscapeShader(const LandscapeLook& look, uint64_t seed, double aspect) {
  return [look, seed, aspect](double x, double y) {
    const double horizon = aspect * 0.7;
    auto scene = [&](double sx, double sy) -> V3 {
      // Sky, sun and a few long clouds.
      const double t = Clamp01(sy / horizon);
      // t is 0 at the top and 1 at the horizon. The power holds the upper colour longer: half-way
      // down only a third of the horizon colour is mixed in.
      V3 sky = Mix(Hex(look.sky_top), Hex(look.sky_horizon), std::pow(t, 1.6));
      const double ux = sx - look.sun_x, uy = sy - horizon * look.sun_y;
      const double d = std::sqrt(ux * ux + uy * uy);
      const double sun_r = look.night ? 0.035 : 0.045;
      sky += Hex(look.sun) * (look.night ? 0.25 : 0.55) * std::exp(-d / (look.night ? 0.05 : 0.12));
      if (d < sun_r) {
        V3 disc = Hex(look.sun);
        if (look.night) {
          // The moon's darker seas.
          disc = disc * (0.82 + 0.18 * Fbm(sx * 90, sy * 90, seed + 3, 3));
        }
        // The edges are in falling order: the disc starts at nothing on its rim and is solid
        // within 90 per cent of its radius.
        sky = Mix(sky, disc, SmoothStep(sun_r, sun_r * 0.9, d));
      }
      if (look.night) {
        // The sky is cut into 260 squares per picture width, and a square whose lattice value
        // passes 0.992 holds one star at its middle. The factor 1 - t dims stars towards the
        // horizon.
        const double gx = sx * 260, gy = sy * 260;
        const double star = LatticeValue(static_cast<int64_t>(gx), static_cast<int64_t>(gy), seed + 5);
        if (star > 0.992 && t < 0.85) {
          const double fx = Fract(gx) - 0.5, fy = Fract(gy) - 0.5;
          sky += V3{1, 1, 0.95} * (std::exp(-(fx * fx + fy * fy) * 40) * (star - 0.992) * 110 * (1 - t));
        }
      }
      // The vertical frequency is over five times the horizontal one, which draws the noise out
      // into long flat clouds.
      const double cloud = SmoothStep(0.56, 0.78, Fbm(sx * 4 + 3, sy * 22, seed + 9, 5));
      const V3 cloud_colour = look.night ? Hex(0x2a3450) : Mix(Hex(0xfff0e8), Hex(look.sun), 0.35);
      sky = Mix(sky, cloud_colour, cloud * 0.55 * (1 - t * 0.6));
      // The ranges, from the nearest (k = 4) back; the first that covers the point wins.
      for (int k = 4; k >= 0; --k) {
        // Each range has its own seed and offset, so the outlines do not repeat one another.
        const uint64_t ridge_seed = seed + 100 + static_cast<uint64_t>(k);
        const double frequency = 1.2 + 0.6 * k;
        const double offset = k * 13.7;
        // Near ranges are lower, so the far ones show above them: k = 4 reaches at most 0.33 of
        // the horizon height, k = 0 up to 0.85.
        const double height = horizon * (0.85 - 0.13 * k);
        auto crest_at = [&](double px) {
          // y grows downwards, so a higher mountain has a smaller crest value. At least 8 per cent
          // of the height always remains, so a range never sinks to the horizon.
          return horizon - height * (0.08 + 0.92 * Ridge(px * frequency + offset, ridge_seed));
        };
        const double crest = crest_at(sx);
        if (sy < crest) continue;
        V3 rock = Hex(look.ranges[static_cast<size_t>(k)]);
        // Rock in soft strata, darker towards the foot of each range.
        const double below = (sy - crest) / std::max(1e-6, horizon - crest);
        rock = rock * (0.92 + 0.2 * Fbm(sx * 24, sy * 90, seed + 20 + static_cast<uint64_t>(k), 4));
        rock = rock * (1.08 - 0.4 * below);
        const double snow_line = 0.02 + 0.012 * Fbm(sx * 40, 3.0, seed + 30, 3);
        // Limited to day scenes, the two farthest ranges and crests in the upper 55 per cent of
        // the sky. The noise in snow_line makes the lower edge uneven.
        if (!look.night && k <= 1 && crest < horizon * 0.55 && sy - crest < snow_line) {
          rock = Mix(rock, Hex(0xf4f2f0), 0.45);  // snow on the high far peaks
        }
        // Haze grows with distance: none for k = 4, half of the full share for k = 2, all of it
        // for k = 0.
        const double fog = (4 - k) / 4.0;
        return Mix(rock, Hex(look.haze), fog * (look.night ? 0.45 : 0.65));
      }
      return sky;
    };
    if (y < horizon) return scene(x, y);
    // Still water mirrors the scene, broken by small ripples.
    const double depth = (y - horizon) / (aspect - horizon);
    // depth is 0 at the shore and 1 at the lower edge, so ripples get stronger towards the viewer.
    const double ripple = (Fbm(x * 8, y * 140, seed + 60, 3) - 0.5) * 0.012 * (0.3 + depth);
    // Reflects about the horizon: with the horizon at 0.7, a point at 0.8 shows what stands at
    // 0.6, shifted by the ripple.
    V3 mirrored = scene(x + ripple * 0.3, 2 * horizon - y + ripple);
    const V3 water = look.night ? Hex(0x0a1428) : Hex(0x203848);
    mirrored = Mix(mirrored, water, 0.25 + 0.35 * depth);
    // The path of light on the water.
    const double path = std::exp(-std::abs(x - look.sun_x) * (18 - 10 * depth)) *
                        SmoothStep(0.55, 0.8, Fbm(x * 30, y * 300, seed + 70, 2));
    // The streak's fall-off drops from 18 at the horizon to 8 at the lower edge, so the light
    // spreads as it comes nearer.
    mirrored += Hex(look.sun) * path * (look.night ? 0.5 : 0.6);
    return mirrored;
  };
}

// ---------------------------------------------------------------- Truchet tiles

struct TruchetLook {
  uint32_t field_a, field_b, band, edge, grout;
  double tile;  // as a share of the width
};

const std::array<TruchetLook, 3> kTruchetLooks = {{
    {0xf0e2c0, 0xc0603a, 0x1c3a78, 0xe0b040, 0x6a5a4a, 1.0 / 13},
    {0x2a6a6a, 0xe0b060, 0x5a1c24, 0xf0e0b0, 0x30281e, 1.0 / 15},
    {0x181818, 0x3a2a1a, 0xd8a848, 0xfff0c0, 0x0a0a0a, 1.0 / 12},
}};

// Each tile carries two quarter rings of radius 0.5 around opposite corners. They meet the tile's
// sides at their midpoints, so bands join up with every neighbour whichever way it is turned.
Shader TruchetShader(const TruchetLook& look, uint64_t seed) {
  return [look, seed](double x, double y) {
    const double gx = x / look.tile, gy = y / look.tile;
    const auto i = static_cast<int64_t>(std::floor(gx)), j = static_cast<int64_t>(std::floor(gy));
    double u = gx - std::floor(gx), v = gy - std::floor(gy);
    const bool flip = LatticeValue(i, j, seed) < 0.5;
    // Mirroring u moves the rings to the other pair of corners. Sheen and grout are worked out
    // from gx again further down, so they are not mirrored.
    if (flip) u = 1 - u;
    const double r1 = std::sqrt(u * u + v * v), r2 = std::sqrt((u - 1) * (u - 1) + (v - 1) * (v - 1));
    const bool corner = r1 < 0.5 || r2 < 0.5;
    // Keeps a field in one colour across tile borders. Near the top of the side shared by tiles
    // (0,0) and (1,0), both unflipped, the left point is outside a corner (0) and the right one
    // inside (1 ^ 1 = 0). Leaving out any of the three terms would cut fields at the borders.
    const bool parity = (((i + j) & 1) != 0) ^ flip ^ corner;
    V3 colour = parity ? Hex(look.field_a) : Hex(look.field_b);
    const double band = std::min(std::abs(r1 - 0.5), std::abs(r2 - 0.5));
    const double half = 0.15;
    if (band < half) {
      // A raised band: round in section, with a bright rim.
      const double s = band / half;
      // The root follows a half circle, from 1.15 in the middle of the band to 0.55 at its side.
      colour = Hex(look.band) * (0.55 + 0.6 * std::sqrt(std::max(0.0, 1 - s * s)));
      // One ramp rises and the other falls, so the rim is brightest for s between 0.86 and 0.92
      // and gone again at 1.
      if (s > 0.78) colour = Mix(colour, Hex(look.edge), SmoothStep(0.78, 0.86, s) * SmoothStep(1.0, 0.92, s));
    } else {
      // A thin shadow beside the band.
      colour = colour * (0.8 + 0.2 * SmoothStep(half, half + 0.06, band));
    }
    // Glaze: each tile a little different, lighter towards its top left.
    const double tint = 0.92 + 0.12 * LatticeValue(i, j, seed + 3);
    const double sheen = 1.0 + 0.10 * (1 - (gx - std::floor(gx) + v) * 0.5);
    colour = colour * (tint * sheen * (0.96 + 0.06 * Fbm(x * 200, y * 200, seed + 9, 2)));
    // Grout between the tiles.
    const double fu = gx - std::floor(gx);
    const double edge = std::min(std::min(fu, 1 - fu), std::min(v, 1 - v));
    // Tested last so that it covers bands and fields alike. Each tile gives 2.5 per cent of its
    // width on every side.
    if (edge < 0.025) return Hex(look.grout);
    if (edge < 0.05) colour = colour * (0.75 + 0.25 * SmoothStep(0.025, 0.05, edge));
    return colour;
  };
}

// ---------------------------------------------------------------- marbles

struct Vec {
  // Positions and directions in the marble scene: y points up and the table is the plane y = 0.
  double x = 0, y = 0, z = 0;
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double k) const { return {x * k, y * k, z * k}; }
};
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not be zero, as its length is the divisor.
Vec Norm(const Vec& v) { return v * (1.0 / std::sqrt(Dot(v, v))); }

struct Ball {
  Vec centre;
  double radius;
  V3 colour;
  double swirl;  // phase of the coloured ribbon inside
};

// light is a unit vector pointing from the scene towards the light, which the dot products and the
// shadow ray rely on.
struct MarbleScene {
  std::vector<Ball> balls;
  V3 table_a, table_b;
  bool checker;
  Vec light;
};

// Tries random places and keeps those that are free, up to 11 balls in at most 400 attempts, so a
// crowded table simply ends with fewer. The scene depends on the order of the random draws: adding
// or moving one changes the picture for every seed.
MarbleScene MakeMarbles(int variant, uint64_t seed) {
  MarbleScene scene;
  Random rng(seed * 31 + static_cast<uint64_t>(variant));
  const std::array<uint32_t, 8> colours = {0xc0282a, 0x2a5ac8, 0xe8b020, 0x2a9a48,
                                           0x8a3ab0, 0xe86a20, 0x20a0b0, 0xf0f0f0};
  for (int attempt = 0; attempt < 400 && scene.balls.size() < 11; ++attempt) {
    const double r = rng.Range(0.28, 0.62);
    // The height of the centre equals the radius, so each ball rests on the table.
    const Vec c{rng.Range(-2.6, 2.6), r, rng.Range(-0.6, 4.5)};
    bool free = true;
    for (const Ball& b : scene.balls) {
      const Vec d = b.centre - c;
      // Compares distances on the table only. The true distance between centres is at least as
      // large, so balls that pass can never cut into each other.
      if (std::sqrt(d.x * d.x + d.z * d.z) < b.radius + r + 0.05) free = false;
    }
    if (!free) continue;
    // The colour follows the number of balls already placed, so the ninth ball starts again with
    // the first colour.
    scene.balls.push_back({c, r, Hex(colours[scene.balls.size() % colours.size()]), rng.Range(0, 6.28)});
  }
  scene.checker = variant % 2 == 1;
  scene.table_a = scene.checker ? Hex(0x6a4428) : Hex(0x1e5a34);
  scene.table_b = scene.checker ? Hex(0x9a6a3a) : Hex(0x174a2a);
  scene.light = Norm(Vec{-0.55, 0.75, -0.35});
  return scene;
}

// d is a unit vector: straight down gives the dark floor colour, straight up the pale one. The
// window part can exceed 1, so it stays bright after being dimmed by a reflection.
V3 SkyColour(const Vec& d) {
  const double t = Clamp01(d.y * 0.5 + 0.5);
  V3 sky = Mix(Hex(0x3a2a20), Hex(0xf4ecd8), t);
  // A soft window of light in the reflections.
  const double w = std::exp(-((d.x + 0.5) * (d.x + 0.5) * 6 + (d.y - 0.7) * (d.y - 0.7) * 8));
  return sky + V3{1, 0.97, 0.9} * (w * 1.2);
}

// Finds the nearest ball along the ray. d must have length 1, as the quadratic is solved without
// its leading factor. The outputs are written only on a hit.
bool HitBall(const MarbleScene& s, const Vec& o, const Vec& d, double* t_out, int* which) {
  double best = 1e30;
  int found = -1;
  for (size_t i = 0; i < s.balls.size(); ++i) {
    const Vec oc = o - s.balls[i].centre;
    const double b = Dot(oc, d);
    const double c = Dot(oc, oc) - s.balls[i].radius * s.balls[i].radius;
    const double h = b * b - c;
    if (h < 0) continue;
    // Only the nearer crossing is used; for a ray starting inside a ball it is negative, and that
    // ball is passed over.
    const double t = -b - std::sqrt(h);
    if (t > 1e-4 && t < best) {
      best = t;
      found = static_cast<int>(i);
    }
  }
  if (found < 0) return false;
  *t_out = best;
  *which = found;
  return true;
}

// The start is moved slightly towards the light so that a surface does not shade itself. Shade
// keeps 35 per cent of the light instead of going black.
double Shadow(const MarbleScene& s, const Vec& p) {
  double t;
  int which;
  return HitBall(s, p + s.light * 1e-3, s.light, &t, &which) ? 0.35 : 1.0;
}

V3 Table(const MarbleScene& s, const Vec& p, uint64_t seed) {
  V3 c;
  if (s.checker) {
    // Floor is needed before the cast, which would otherwise round towards zero and merge the
    // squares on both sides of an axis. Squares are 1 / 1.2, about 0.83, units wide, and the grain
    // turns by a right angle between them.
    const bool odd = ((static_cast<int64_t>(std::floor(p.x * 1.2)) + static_cast<int64_t>(std::floor(p.z * 1.2))) & 1) != 0;
    const double grain = Fbm(p.x * (odd ? 2 : 30), p.z * (odd ? 30 : 2), seed + 3, 4);
    c = (odd ? s.table_a : s.table_b) * (0.75 + 0.5 * grain);
  } else {
    c = Mix(s.table_b, s.table_a, Fbm(p.x * 3, p.z * 3, seed + 5, 4)) * (0.9 + 0.2 * Fbm(p.x * 80, p.z * 80, seed + 7, 2));
  }
  // Contact shadows under each ball.
  double ao = 1.0;
  for (const Ball& b : s.balls) {
    const double dx = p.x - b.centre.x, dz = p.z - b.centre.z;
    // Distance counted in ball radii: right below the centre the table keeps 45 per cent of its
    // light, one radius away about 86. Several balls multiply.
    const double d2 = (dx * dx + dz * dz) / (b.radius * b.radius);
    ao *= 1.0 - 0.55 * std::exp(-d2 * 1.4);
  }
  return c * ao;
}

// Follows one ray to the nearer of ball and table and adds what is mirrored there. depth is the
// number of further bounces allowed; at 0 a ball mirrors only the sky and the table mirrors
// nothing, which ends the recursion.
V3 TraceMarbles(const MarbleScene& s, Vec o, Vec d, uint64_t seed, int depth) {
  double t;
  int which;
  const bool ball = HitBall(s, o, d, &t, &which);
  // Rays that are level or rise never meet the table and get a huge distance instead of a division
  // by nearly zero. From height 2.2 with d.y = -0.5 the table is 4.4 away.
  const double t_table = d.y < -1e-6 ? -o.y / d.y : 1e30;
  if (ball && t < t_table) {
    const Ball& b = s.balls[static_cast<size_t>(which)];
    const Vec p = o + d * t;
    const Vec n = Norm(p - b.centre);
    const double diffuse = std::max(0.0, Dot(n, s.light)) * Shadow(s, p);
    // Mirroring a unit vector about a unit normal keeps its length at 1, as HitBall requires for
    // the next bounce.
    const Vec r = d - n * (2 * Dot(d, n));
    const double def = std::pow(std::max(0.0, Dot(r, s.light)), 90);
    // A ribbon of colour inside the glass, seen through it.
    const double ribbon = 0.5 + 0.5 * std::sin(n.x * 5 + n.y * 3 + b.swirl + 4 * n.z);
    V3 body = Mix(b.colour * 0.55, b.colour * 1.25, ribbon);
    V3 colour = body * (0.25 + 0.85 * diffuse);
    const double cosv = std::max(0.0, -Dot(d, n));
    // Schlick's approximation: 0.06 when looking straight at the surface, rising to 1 at a grazing
    // angle. The mix below adds 0.15 and stops at 0.9, so some of the ball's own colour remains.
    const double fresnel = 0.06 + 0.94 * std::pow(1 - cosv, 5);
    // Starting a little outside the surface keeps the reflected ray from hitting the point it
    // leaves.
    const V3 reflected = depth > 0 ? TraceMarbles(s, p + n * 1e-3, r, seed, depth - 1) : SkyColour(r);
    colour = Mix(colour, reflected, std::min(0.9, 0.15 + fresnel));
    return colour + V3{1, 1, 1} * (def * 1.4);
  }
  if (t_table < 1e29) {
    const Vec p = o + d * t_table;
    V3 c = Table(s, p, seed) * (0.35 + 0.75 * std::max(0.0, s.light.y) * Shadow(s, p));
    // Faint reflections in the polish.
    if (depth > 0) {
      const Vec r{d.x, -d.y, d.z};
      // Passing depth 0 limits the table to a single simple bounce, whatever depth is left.
      c = Mix(c, TraceMarbles(s, p + Vec{0, 1e-3, 0}, r, seed, 0), s.checker ? 0.18 : 0.06);
    }
    // Far away the table fades into the dusk.
    return Mix(c, Hex(0x2a1e16), Clamp01((t_table - 4) / 10));
  }
  // Seen directly, the room behind the table is dim; only reflections show the window.
  if (depth == 2) return Mix(Hex(0x1a120c), Hex(0x4a3626), Clamp01(0.5 - d.y * 2));
  return SkyColour(d);
}

Shader MarbleShader(int variant, uint64_t seed, double aspect) {
  // Built once and shared, since a Shader can be copied; the worker threads only read it.
  auto scene = std::make_shared<MarbleScene>(MakeMarbles(variant, seed));
  return [scene, seed, aspect](double x, double y) {
    const Vec eye{0, 2.2, -4.2};
    const Vec target{0, 0.35, 1.6};
    const Vec forward = Norm(target - eye);
    // Lies level by construction, so the horizon is not tilted. It would fail for a view straight
    // up or down, where both components are zero.
    const Vec right = Norm(Vec{forward.z, 0, -forward.x});
    const Vec up{forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                 forward.x * right.y - forward.y * right.x};
    const double fov = 0.62;
    // fov is the sideways reach at distance 1, so the picture's left and right sides lie about 32
    // degrees off the centre.
    const double u = (x - 0.5) * 2 * fov;
    // The sign turns the picture's downward y into the scene's upward direction.
    const double v = -(y - aspect / 2) * 2 * fov;
    const Vec dir = Norm(forward + right * u + up * v);
    // The starting depth of 2 is also how TraceMarbles recognises a ray straight from the eye, for
    // which it draws a dim room instead of the window. Changing one means changing the other.
    return TraceMarbles(*scene, eye, dir, seed, 2);
  };
}

// ---------------------------------------------------------------- kaleidoscope

struct KaleidoLook {
  int folds;
  Cosine palette;
  double zoom;
};

const std::array<KaleidoLook, 3> kKaleidoLooks = {{
    {8, {{0.5, 0.4, 0.3}, {0.5, 0.4, 0.3}, {1.0, 1.0, 1.0}, {0.0, 0.15, 0.3}}, 3.2},
    {12, {{0.45, 0.5, 0.55}, {0.45, 0.45, 0.45}, {1.0, 1.0, 1.0}, {0.6, 0.45, 0.3}}, 2.8},
    {10, {{0.6, 0.45, 0.35}, {0.4, 0.35, 0.35}, {1.0, 1.0, 0.5}, {0.8, 0.9, 0.3}}, 3.6},
}};

Shader KaleidoShader(const KaleidoLook& look, uint64_t seed, double aspect) {
  return [look, seed, aspect](double x, double y) {
    const double px = x - 0.5, py = y - aspect / 2;
    const double r = std::sqrt(px * px + py * py);
    double a = std::atan2(py, px);
    const double sector = 2 * kPi / look.folds;
    // Adding a full turn makes the angle positive, because fmod keeps the sign of its input.
    a = std::fmod(a + 2 * kPi, sector);
    // Mirrors the second half of each sector onto the first, so seams match. With 8 folds a sector
    // is 45 degrees: 100 leaves 10, and 80 leaves 35, which folds to 10 as well.
    if (a > sector / 2) a = sector - a;
    const double qx = r * std::cos(a) * look.zoom, qy = r * std::sin(a) * look.zoom;
    // Noise that folds back into itself: petals and curls.
    const double wx = Fbm(qx * 1.5 + 3.1, qy * 1.5, seed + 1, 4);
    const double wy = Fbm(qx * 1.5, qy * 1.5 + 7.3, seed + 2, 4);
    // The two earlier noise values shift the place where this one is read, which bends its shapes.
    // All three are read at the folded point, so the symmetry holds.
    const double f = Fbm(qx * 1.2 + 2.5 * wx, qy * 1.2 + 2.5 * wy, seed + 3, 5);
    V3 colour = look.palette(f * 2.2 + r * 1.3);
    // Gold lines between the enamel fields.
    const double bands = Fract(f * 7);
    // Distance to the nearest whole value of f * 7, so lines follow the contours of the noise and
    // lie between fields of the palette.
    const double line = std::min(bands, 1 - bands);
    if (line < 0.06) colour = Mix(Hex(0xf0d080), Hex(0x6a4a18), line / 0.06);
    // A darker rim and a bright heart.
    colour = colour * (0.55 + 0.6 * std::exp(-r * r * 3.5));
    return colour;
  };
}

// ---------------------------------------------------------------- mosaic

struct MosaicLook {
  double tile;  // as a share of the width
  bool flower;
};

const std::array<MosaicLook, 2> kMosaicLooks = {{{1.0 / 72, false}, {1.0 / 68, true}}};

// The picture the stones are laid from.
V3 MosaicMotif(const MosaicLook& look, double x, double y, double aspect) {
  // Called with a stone's centre, not with the pixel. The tests below run in order and return at
  // the first match, so the border covers everything else.
  const double cx = 0.5, cy = look.flower ? aspect * 0.5 : aspect * 0.4;
  const double dx = x - cx, dy = y - cy;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double a = std::atan2(dy, dx);
  // A border of two stones' width in dark red and cream.
  const double edge = std::min(std::min(x, 1 - x), std::min(y, aspect - y));
  if (edge < 0.022) return edge < 0.011 ? Hex(0x7a2018) : Hex(0xe8dcc0);
  if (look.flower) {
    const double petal = std::cos(a * 7);
    // The outline's radius swings between 0.14 and 0.30, seven times round.
    const double outline = 0.22 + 0.08 * petal;
    // From here the rings are tested from the inside out, each relying on the smaller ones having
    // returned already.
    if (r < 0.07) return r < 0.045 ? Hex(0xe0a020) : Hex(0x8a4a10);
    if (r < outline) return petal > 0.6 && r > outline * 0.7 ? Hex(0xf4e0e8) : Hex(0xc83a58);
    if (r < outline + 0.012) return Hex(0x3a1018);
    // Leaves and a dark ground in rings.
    const double ring = std::sin(r * 60);
    if (r < 0.36 && std::cos(a * 7 + kPi / 7) > 0.75) return Hex(0x3a7a2a);
    return ring > 0.6 ? Hex(0x1c3a48) : Hex(0x14283a);
  }
  const double horizon = aspect * 0.62;
  if (y > horizon) {
    // Waves in rows, each a curl with a white crest.
    // Rows of rolling waves, each with a light crest.
    const double row = (y - horizon) * 26 + 0.35 * std::sin(x * 34 + std::floor((y - horizon) * 26) * 2.1);
    // row carries a sine along x whose phase changes with the row number, so crests in
    // neighbouring rows do not line up. f is the place within one wave, with the crest at 0.
    const double f = Fract(row);
    if (f < 0.16) return Hex(0xe8f0f0);
    if (f < 0.3) return Hex(0x4a90c0);
    return Mix(Hex(0x1a5a8a), Hex(0x0c2a4a), Clamp01((f - 0.3) * 1.4));
  }
  if (r < 0.11) return r < 0.075 ? Hex(0xf8d040) : Hex(0xe89a20);
  // Sixteen rays around the sun, running from gold at its rim to red-brown at 0.28.
  if (r < 0.28 && std::cos(a * 16) > 0.2) return Mix(Hex(0xf0b030), Hex(0xc05a18), (r - 0.11) / 0.17);
  // The sky in bands around the sun.
  const double band = std::floor(r * 18);
  return std::fmod(band, 2) == 0 ? Hex(0x6aa8d0) : Hex(0x8ac0e0);
}

Shader MosaicShader(const MosaicLook& look, uint64_t seed, double aspect) {
  return [look, seed, aspect](double x, double y) {
    const double t = look.tile;
    const double row = std::floor(y / t);
    // Rows shifted against each other like laid stones.
    const double shift = LatticeValue(static_cast<int64_t>(row), 1, seed) * t;
    // The same shift must go into the column, the place within the stone and the centre, or stones
    // and their colours would come apart.
    const double col = std::floor((x + shift) / t);
    const auto ci = static_cast<int64_t>(col), ri = static_cast<int64_t>(row);
    const double jx = (LatticeValue(ci, ri, seed + 1) - 0.5) * 0.12;
    const double jy = (LatticeValue(ci, ri, seed + 2) - 0.5) * 0.12;
    // The small offsets move the joints by up to 6 per cent of a stone. u and v can therefore fall
    // just outside 0 to 1, which the edge test below still counts as joint.
    const double u = (x + shift) / t - col + jx, v = y / t - row + jy;
    // Takes the shift off again to get a place in the picture. For stones cut by the border the
    // centre can lie outside it; the motif's edge distance is then negative and still gives the
    // border colour.
    const double centre_x = (col + 0.5) * t - shift, centre_y = (row + 0.5) * t;
    V3 stone = MosaicMotif(look, centre_x, centre_y, aspect);
    stone = stone * (0.86 + 0.22 * LatticeValue(ci, ri, seed + 3));
    // Each stone a little domed and rough.
    const double du = u - 0.5, dv = v - 0.5;
    // Darkens towards the corners, and more so to the lower right, as if lit from the upper left.
    stone = stone * (1.05 - 0.35 * (du * du + dv * dv) - 0.12 * (du + dv));
    stone = stone * (0.93 + 0.1 * Fbm(x * 400, y * 400, seed + 4, 2));
    const double edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
    if (edge < 0.08) return Hex(0xb8ac94) * (0.8 + 0.2 * Fbm(x * 300, y * 300, seed + 5, 2));
    return stone;
  };
}

}  // namespace

// Names must match exactly, including case. On failure kind is left untouched.
bool ParsePictureKind(std::string_view name, PictureKind* kind) {
  static const std::pair<const char*, PictureKind> kNames[] = {
      {"julia", PictureKind::kJulia},     {"mandelbrot", PictureKind::kMandelbrot},
      {"glass", PictureKind::kGlass},     {"landscape", PictureKind::kLandscape},
      {"truchet", PictureKind::kTruchet}, {"marbles", PictureKind::kMarbles},
      {"kaleidoscope", PictureKind::kKaleidoscope}, {"mosaic", PictureKind::kMosaic},
  };
  for (const auto& [n, k] : kNames) {
    if (name == n) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// These names must stay the same as those in ParsePictureKind for a kind to survive being written
// and read back.
const char* PictureKindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::kJulia: return "julia";
    case PictureKind::kMandelbrot: return "mandelbrot";
    case PictureKind::kGlass: return "glass";
    case PictureKind::kLandscape: return "landscape";
    case PictureKind::kTruchet: return "truchet";
    case PictureKind::kMarbles: return "marbles";
    case PictureKind::kKaleidoscope: return "kaleidoscope";
    case PictureKind::kMosaic: return "mosaic";
  }
  return "";
}

// Returns an empty image for a width or height of zero or less, before the width is used as a
// divisor.
RgbImage RenderPicture(const PictureRecipe& recipe, int width, int height, int samples, int threads) {
  if (width <= 0 || height <= 0) return RgbImage();
  const double aspect = static_cast<double>(height) / width;
  // Negative variants count as 0, and larger ones wrap round the table: variant 5 of the four
  // Julia looks is entry 1. Marbles have no table and use the number itself, for the random scene
  // and the kind of table.
  const size_t v = static_cast<size_t>(std::max(0, recipe.variant));
  Shader shader;
  switch (recipe.kind) {
    // The fractals take no seed, so recipes that differ only in that give the same picture.
    case PictureKind::kJulia: shader = FractalShader(kJuliaLooks[v % kJuliaLooks.size()], false, aspect); break;
    case PictureKind::kMandelbrot:
      shader = FractalShader(kMandelbrotLooks[v % kMandelbrotLooks.size()], true, aspect);
      break;
    case PictureKind::kGlass: shader = GlassShader(kGlassLooks[v % kGlassLooks.size()], recipe.seed, aspect); break;
    case PictureKind::kLandscape:
      shader = LandscapeShader(kLandscapeLooks[v % kLandscapeLooks.size()], recipe.seed, aspect);
      break;
    case PictureKind::kTruchet:
      shader = TruchetShader(kTruchetLooks[v % kTruchetLooks.size()], recipe.seed);
      break;
    case PictureKind::kMarbles: shader = MarbleShader(static_cast<int>(v), recipe.seed, aspect); break;
    case PictureKind::kKaleidoscope:
      shader = KaleidoShader(kKaleidoLooks[v % kKaleidoLooks.size()], recipe.seed, aspect);
      break;
    case PictureKind::kMosaic: shader = MosaicShader(kMosaicLooks[v % kMosaicLooks.size()], recipe.seed, aspect); break;
  }
  return Sample(width, height, samples, threads, shader);
}

}  // namespace qel::packs
