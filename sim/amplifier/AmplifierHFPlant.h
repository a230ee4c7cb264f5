// What the probe's high-frequency path has beyond the HF stage's own model
// (sim/amplifier/AmplifierHFStage.h), per board and probe: the plant's slow
// tails, a spread of its pole, and a dead HF compensation selection.
//
// The tails of range r divide the probe's output x by
//   1 + beta_f / (1 + s tau_a) + beta_s / (1 + s tau_b),
// so that the stage's two corrections, which multiply by 1 + a / (1 + s
// tau) each, cancel them exactly with a = beta and tau = the tail's: a
// board with tails still has perfect codes. The calibration grade keeps
// |beta| <= 0.05, tau_a 10-500 us < tau_b 0.2-6 ms. They act only with the
// HF stage on.
#pragma once

#include <array>

#include "sim/AnalogFixtures.h"

struct AmplifierHFTail {
  double fast_share = 0.0;      // beta_f
  double fast_seconds = 1e-4;   // tau_a
  double slow_share = 0.0;      // beta_s
  double slow_seconds = 1e-3;   // tau_b
  bool operator==(const AmplifierHFTail&) const = default;
};

struct AmplifierHFPlant {
  std::array<AmplifierHFTail, 3> tails{};
  // Factors on the HF stage's pole of each range.
  std::array<double, 3> pole_factor = {1.0, 1.0, 1.0};
  // HF compensation selections 1 and 2 add no derivative term.
  bool selection_dead = false;
};

// The plant of a seed: tails of the calibration grade in ranges 1 and 2
// and poles within 3 % of their nominal ones; the same seed gives the same
// plant.
AmplifierHFPlant SeededHFPlant(unsigned seed);

// c followed by the tail's division; c itself without a tail.
AnalogCircuit WithHFTail(const AnalogCircuit& c, const AmplifierHFTail& tail);
