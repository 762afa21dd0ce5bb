// Deterministic randomness for the generated art: a small counter-based
// generator and value noise, so that every build draws the same pixels.
#pragma once

#include <cstdint>

namespace qel::assetgen {

// SplitMix64: tiny, fast, and the same sequence on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, 1).
  double Unit();
  // Uniform in [low, high).
  double Range(double low, double high) { return low + (high - low) * Unit(); }
  // Uniform integer in [0, n).
  int Below(int n);

 private:
  uint64_t state_;
};

// A hash of a lattice point, uniform in [0, 1).
double LatticeValue(int64_t x, int64_t y, uint64_t seed);

// Smooth value noise in [0, 1). With a period > 0 the noise repeats every
// `period` lattice cells in both directions (for tiles).
double ValueNoise(double x, double y, uint64_t seed, int period = 0);

// Fractal sum of `octaves` value-noise layers, each at twice the frequency
// and `gain` times the weight of the one before, normalised to [0, 1).
double Fbm(double x, double y, uint64_t seed, int octaves, double gain = 0.5, int period = 0);

}  // namespace qel::assetgen
