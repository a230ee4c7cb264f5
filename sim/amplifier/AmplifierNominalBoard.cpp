/*
 * Builds the nominal board's truths by starting from the default ones and overwriting those named
 * here, so a field left out keeps its default.
 */
#include "sim/amplifier/AmplifierNominalBoard.h"

AmplifierAnalogTruths NominalAnalogTruths() {
  AmplifierAnalogTruths truths;
  AmplifierScaleTruths& scale = truths.scale;
  scale.c_fast_factor = 170.667;
  scale.c_slow_factor = 10000.0;
  scale.g_series_factor = 0.41;
  scale.rs_factor = 20500.0;
  scale.rs_fraction_factor = 171.85;
  scale.g_leak_factor = 409.6;
  scale.vp_offset_scale = 10240.0;
  scale.vp_offset_zero = 2048.0;
  scale.stim_scale_slope = -10.0;
  scale.stim_scale_offset = 128.0;
  scale.rs_code_factor = {1.0, 5.0};
  // Range 0 comes to 3.785e6 x 4095 / 3055 = 5.07e6, its gain at the default codes rather than the
  // bare resistor.
  truths.range_gain = {kNominalRange0Ohms * 4095.0 / 3055.0, 5e8, 5e10};
  truths.probe_offset_volts = {0.0, 0.0, 0.0};
  truths.stimulus_gain = 1.0;
  truths.stimulus_offset_volts = 0.0;
  // The Bessel response's sections lie x 1.4192 and x 1.5912 above high Q's.
  truths.filter2_factors = {0.01 * 1.4192, 0.01 * 1.5912};
  truths.mux_offset_volts = 0.0;
  truths.test_probe_gain = -1.0;
  truths.test_output_gain = -1.0;
  truths.integrator_rate = {100.0, 100.0};
  truths.cc_amperes_per_volt = {1e-10, 1e-9, 1e-8, 1e-7};
  return truths;
}
