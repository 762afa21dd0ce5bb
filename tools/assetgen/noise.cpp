/*
 * Turns 64-bit seeds into repeatable numbers by integer mixing. Random carries state from call to
 * call, so the order of calls decides what each caller gets. The noise functions keep none: Fbm
 * sums layers of ValueNoise, which blends the LatticeValue hashes of the four surrounding lattice
 * points.
 */
#include "assetgen/noise.h"

#include <cmath>

namespace qel::assetgen {

uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is just below 1.
double Random::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// With n <= 0 the result is 0 and the state does not advance.
int Random::Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }

double LatticeValue(int64_t x, int64_t y, uint64_t seed) {
  uint64_t h = seed ^ (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
               (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

namespace {

int64_t Wrap(int64_t v, int period) {
  if (period <= 0) return v;
  // In C++ the remainder takes the sign of v: with period 4, -1 stays -1 and is lifted to 3.
  int64_t m = v % period;
  return m < 0 ? m + period : m;
}

double Smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double ValueNoise(double x, double y, uint64_t seed, int period) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const int64_t ix = static_cast<int64_t>(fx);
  const int64_t iy = static_cast<int64_t>(fy);
  const double tx = Smooth(x - fx);
  const double ty = Smooth(y - fy);
  const int64_t x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
  const int64_t y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
  const double a = LatticeValue(x0, y0, seed);
  const double b = LatticeValue(x1, y0, seed);
  const double c = LatticeValue(x0, y1, seed);
  const double d = LatticeValue(x1, y1, seed);
  const double top = a + (b - a) * tx;
  const double bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

double Fbm(double x, double y, uint64_t seed, int octaves, double gain, int period) {
  double sum = 0;
  double weight = 1;
  double total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * ValueNoise(x, y, seed + 0x1000193ull * static_cast<uint64_t>(i), period);
    total += weight;
    weight *= gain;
    x *= 2;
    y *= 2;
    // Doubling the period along with the frequency makes every octave repeat over the same stretch
    // of the original x and y.
    if (period > 0) period *= 2;
  }
  return sum / total;
}

}  // namespace qel::assetgen
