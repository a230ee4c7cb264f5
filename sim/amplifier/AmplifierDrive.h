// What the DACs of the AD/DA interface drive on one amplifier board.
#pragma once

// In volts: the board's stimulus, its test input and the probe's reference
// (bath) input. The reference only adds to the monitors, with no circuit
// of its own: it comes as the ADCs see it (sim/amplifier/AmplifierDacLines.h).
struct AmplifierDrive {
  double stimulus = 0.0;
  double test = 0.0;
  double reference = 0.0;
  // The front inputs (sim/amplifier/AmplifierConnections.h): the external
  // stimulus input, the test input that the test integrator's source 2
  // takes, and what of the test input reaches the external current-clamp
  // stimulus (latch 24 bit 1).
  double external = 0.0;
  double front_test = 0.0;
  double external_cc = 0.0;
};
