/*
 * Draws a repeatable probe plant from a seed and turns a tail into a circuit block that can follow
 * another circuit.
 */
#include "sim/amplifier/AmplifierHFPlant.h"

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr double kMostShare = 0.05;
constexpr double kMostPoleSpread = 0.03;

}  // namespace

AmplifierHFPlant SeededHFPlant(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Time constants evenly on a log scale between their bounds.
  auto logBetween = [&](double low, double high) { return low * std::pow(high / low, unit(random)); };
  AmplifierHFPlant plant;
  // Range 0 keeps no tail and a pole factor of 1. The order of the draws is part of the result: a
  // draw added or moved changes the plants that seeds give.
  for (std::size_t r = 1; r < plant.tails.size(); ++r) {
    AmplifierHFTail& tail = plant.tails[r];
    tail.fast_share = kMostShare * (2.0 * unit(random) - 1.0);
    tail.fast_seconds = logBetween(10e-6, 500e-6);
    tail.slow_share = kMostShare * (2.0 * unit(random) - 1.0);
    tail.slow_seconds = logBetween(0.2e-3, 6e-3);
    plant.pole_factor[r] = 1.0 + kMostPoleSpread * (2.0 * unit(random) - 1.0);
  }
  return plant;
}

AnalogCircuit WithHFTail(const AnalogCircuit& c, const AmplifierHFTail& tail) {
  if (tail.fast_share == 0.0 && tail.slow_share == 0.0) return c;
  // y = u - beta_f z_a - beta_s z_b, each z following y through its lag.
  const double ta = tail.fast_seconds;
  const double tb = tail.slow_seconds;
  const double bf = tail.fast_share;
  const double bs = tail.slow_share;
  // Putting y into z' = (y - z) / tau gives these rows. At rest y = u / (1 + bf + bs), so shares
  // of 0.05 and 0 give 0.952 u.
  AnalogCircuit::Block block{2,
                             {-(1.0 + bf) / ta, -bs / ta, -bf / tb, -(1.0 + bs) / tb},
                             {1.0 / ta, 1.0 / tb},
                             {-bf, -bs},
                             1.0};
  return c.Then(AnalogCircuit::Linear(std::move(block)));
}
