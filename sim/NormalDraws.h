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
  // No number it gives is farther from 0 than this: the polar method's
  // squared radius is at least 2^-106 (its coordinates are multiples of
  // 2^-53), and a number's square is at most -2 ln of it.
  static constexpr double kFarthest = 12.2;

  double operator()(MersenneTwister& random) {
    if (_kept) {
      _kept = false;
      return _second;
    }
    const Pair pair = Accepted(random);
    const double factor = std::sqrt(-2.0 * std::log(pair.r2) / pair.r2);
    _second = pair.x * factor;
    _kept = true;
    return pair.y * factor;
  }

  // Where `count` draws leave the generator and the kept number, without
  // working out the pairs that no later draw gives.
  void Skip(MersenneTwister& random, long count) {
    if (count > 0 && _kept) {
      _kept = false;
      --count;
    }
    for (; count >= 2; count -= 2) Accepted(random);
    if (count == 1) (*this)(random);
  }

 private:
  struct Pair {
    double x;
    double y;
    double r2;
  };
  static Pair Accepted(MersenneTwister& random) {
    Pair pair{};
    do {
      pair.x = 2.0 * Uniform(random) - 1.0;
      pair.y = 2.0 * Uniform(random) - 1.0;
      pair.r2 = pair.x * pair.x + pair.y * pair.y;
    } while (pair.r2 > 1.0 || pair.r2 == 0.0);
    return pair;
  }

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
