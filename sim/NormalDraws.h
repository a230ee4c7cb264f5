// Standard normal numbers from the simulators' Mersenne Twister
// (sim/MersenneTwister.h): the very numbers std::normal_distribution<double>
// draws from it, by the same polar method, each pair's second number kept
// for the next draw, and the same 53-bit uniforms of two words. The library
// runs its generic uniform per word count and its normal out of line; the
// noisy boards draw two or more numbers a conversion, and those took a good
// part of their time.
#pragma once

#include <cmath>

#include "sim/MersenneTwister.h"

class NormalDraws {
 public:
  double operator()(MersenneTwister& random) {
    if (_kept) {
      _kept = false;
      return _second;
    }
    double x = 0.0;
    double y = 0.0;
    double r2 = 0.0;
    do {
      x = 2.0 * Uniform(random) - 1.0;
      y = 2.0 * Uniform(random) - 1.0;
      r2 = x * x + y * y;
    } while (r2 > 1.0 || r2 == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(r2) / r2);
    _second = x * factor;
    _kept = true;
    return y * factor;
  }

 private:
  // In [0, 1): the first word the low bits, the sum rounded once.
  static double Uniform(MersenneTwister& random) {
    const double low = random();
    const double high = random();
    const double u = (low + high * 0x1p32) * 0x1p-64;
    return u < 1.0 ? u : std::nextafter(1.0, 0.0);
  }

  double _second = 0.0;
  bool _kept = false;
};
