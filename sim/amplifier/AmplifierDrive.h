// What the DACs of the AD/DA interface drive on one amplifier board.
#pragma once

// In volts: the board's stimulus, its test input and the probe's reference
// (bath) input.
struct AmplifierInputs {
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

// The inputs as the DACs drive them from the conversion on, for the
// board's circuits, which the AD/DA board's timing already surrounds; and
// `seen`: the same inputs as the board's ADCs see them at the conversion
// (sim/amplifier/AmplifierDacLines.h), for what reaches an ADC without a
// circuit of its own (a gain, a sum, a switch).
struct AmplifierDrive : AmplifierInputs {
  AmplifierInputs seen;
};
