// What the automatic calibration finds on a simulated amplifier board when
// each of its steps measures exactly and without noise: every value the
// step's own formula gives, in closed form from the board's configuration
// (its truths at a selector position, its multiplexer's gains and offsets),
// under the scale record's field names. The tests of the calibration hold
// its results against these; a fault in the configuration moves them as it
// moves the board.
//
// Conventions of the steps (all on a sound board: a step that fails keeps
// the record's previous value, which is no truth of the board):
//   - gains through the multiplexer carry its channel's gain and the whole
//     multiplexer's gain; the steps' automatic gain divides by the test DAC's
//     gain to the multiplexer (StimDacGain here), a plain gain does not;
//   - the tables hold their entries at the record defaults' switch codes
//     (C-fast 1 and 2 and C-slow: code i at entry i; G-series 7, 3, 1, 0;
//     Rs and G-leak 0, 1);
//   - with V-ref x2 the stimulus reaches the command x 0.5 and the C-slow
//     networks and the test integrator x 5: the doubled pass finds the same
//     capacitances through its own factors;
//   - after the power-on state the board is in gain range 1 with the HF
//     stage's DACs at 1024, the probe offset DAC at mid-scale and the
//     fraction DAC at 0.
#pragma once

#include <array>
#include <cstddef>

#include "sim/amplifier/AmplifierBoardModel.h"
#include "sim/amplifier/AmplifierRackConfig.h"

// How the calibration runs: the V-ref x2 pass or the normal one, and the
// units and timing of the AD/DA board's converters.
struct CalibrationPass {
  bool vref_x2 = false;
  double adc_units_per_volt = 3276.8;
  double dac_units_per_volt = 3276.8;
  // Hardware-version bit 0x200: the voltage monitor's gain and offset are
  // measured (else the defaults stay).
  bool vmon_calibrated = true;
  // The AD/DA board's delays and stages: the bandwidth step's chirp folds
  // the test DAC's images back by them.
  AnalogBoardTiming timing = kQRN55Timing;
};

// The HF stage's codes of a gain range that cancel the plant: the main
// component (HFCompDac over GainTrimDac the gain, HFCompDac the pole), the
// fast and the slow correction's amplitude (A, 128 none) and time constant
// (B) codes and the range switches of their scales (bit 0 fast, bit 1
// slow). A correction the plant does not need keeps the defaults' codes.
struct HFRangeTruths {
  int RangeSwitches = 0;
  double TFastDacA = 128.0;
  double TFastDacB = 255.0;
  double TSlowDacA = 128.0;
  double TSlowDacB = 255.0;
  double HFCompDac = 0.0;
  double GainTrimDac = 0.0;
};

// The state the current-clamp offset search runs in: the output gain's
// index, the probe offset DAC's word of gain ranges 0-2 and the stimulus
// DAC's volts. Its gain ranges keep the scale defaults' HF codes.
struct CurrentClampSetting {
  std::size_t output_gain_index = 0;
  std::array<double, 3> probe_offset_dac = {2048.0, 2048.0, 2048.0};
  double stimulus_volts = 0.0;
};

// Of current-clamp gains 0-3: the offset DAC's (real) word that puts
// multiplexer channel 14 at 0 V, and the volts it moves the channel per
// word. The offset search of target T ends at Null + T / Slope.
struct CurrentClampOffsets {
  std::array<double, 4> Null{};
  std::array<double, 4> Slope{};
};

struct AmplifierCalibrationTruths {
  // The first setup: the test DAC to multiplexer gain, the multiplexer's
  // level on channel 5 in volts and in ADC units, and the stimulus DAC to
  // multiplexer channel 0 gain.
  double StimDacGain = 0.0;
  double StimDacOffset = 0.0;
  int MuxAdcOffset = 0;
  double StimDacScale = 0.0;
  // The compensations' factors.
  double CFastFactor = 0.0;
  double CSlowFactor = 0.0;
  double GSeriesFactor = 0.0;
  double RsFactor = 0.0;
  double RsFractionFactor = 0.0;
  double GLeakFactor = 0.0;
  // The additive tables' offsets and the multiplicative tables' factors by
  // entry.
  std::array<double, 8> CFast1Table{};
  std::array<double, 16> CFast2Table{};
  std::array<double, 32> CSlowTable{};
  std::array<double, 4> GSeriesTable{};
  std::array<double, 2> RsTable{};
  std::array<double, 2> GLeakTable{};
  // Filter 2: its law (1 the older, 2 the newer), the factors of its two
  // sections for the Bessel response (entry 0) and high Q (entry 1), and
  // the offset DAC's code that puts the current monitor at the
  // multiplexer's channel-5 level (a real code; the record holds its
  // integer part).
  int Filter2Law = 0;
  std::array<std::array<double, 2>, 2> F2Var{};
  double F2OffsetDac = 0.0;
  // The external stimulus scale's DACs: the first's code of no stimulus,
  // and the slope.
  double StimScaleOffset = 0.0;
  double StimScaleSlope = 0.0;
  // The stimulus DAC's offset in DAC units that puts channel 10 at the
  // channel-5 level, and the probe offset DAC's code of each range that
  // puts current monitor 1 there (real codes).
  double VCStimDacOffset = 0.0;
  std::array<double, 3> ProbeOffsetDac{};
  double VpOffsetZero = 0.0;
  double VpOffsetScale = 0.0;
  // The pipette offset that VpOffsets finds in each gain range on the 10
  // MOhm, where the current monitor's mean is 0, with the probe offset DACs
  // at ProbeOffsetDac, gain ranges 1 and 2 at their HF codes below, range 0
  // at the defaults', and the record's VpOffsetZero and VpOffsetScale the
  // truths above. The steps' searches leave the record off these by their
  // tolerance: VpOffsetCorrWith gives the correction for the record they
  // left, from the pipette offset DAC's (real) code of the null and how far
  // it moves per code of the probe offset DAC.
  std::array<double, 3> VpOffsetCorr{};
  std::array<double, 3> VpOffsetNullDac{};
  std::array<double, 3> VpOffsetNullPerProbeCode{};
  // The current-clamp offset DAC in the power-on state (CurrentClampSetting's
  // defaults).
  CurrentClampOffsets CCOffsetDac;
  double VmonFactor = 0.0;
  double VmonOffset = 0.0;
  // Farads of the injection capacitors: entry 1 is 0.319 of entry 2, as the
  // step scales it.
  std::array<double, 4> InjectionCap{};
  // The HF compensation's codes of gain ranges 1 and 2 (entry 0 stays
  // empty): with them every bin of its compressed response is 1, the
  // monitor's filters aside.
  std::array<HFRangeTruths, 3> Range{};
  // Filter 1's -3 dB corner of each setting as the bandwidth step's chirp
  // finds it behind the probe (the test DAC's lag with it, and its images
  // folded back, which lift the widest setting), 0 past the chirp's last
  // bin at 99.2 kHz; the Y boards measure settings 0-2 only.
  std::array<double, 4> F1Bandwidth{};
  // The Y boards' reference gain trim that nulls a step on the reference
  // input, without and with V-ref x2.
  std::array<double, 2> RefGainTrimDac{};
  // The C-fast that cancels the pipette of the circuit on the probe: its
  // stray capacitance through component 1, its wall through component 2 at
  // the wall's time constant.
  double CFast1 = 0.0;
  double CFast2 = 0.0;
  double CFastTau = 0.0;
};

// With the truths the board's model runs on (the rack's, with the bench's
// changes), or those of the configuration at the position.
AmplifierCalibrationTruths CalibrationTruths(const AmplifierBoardConfig& board, const AmplifierAnalogTruths& truths,
                                             const CalibrationPass& pass);
AmplifierCalibrationTruths CalibrationTruths(const AmplifierBoardConfig& board, int position,
                                             const CalibrationPass& pass);
// The correction VpOffsets finds in gain range r with a record that holds
// these words.
double VpOffsetCorrWith(const AmplifierCalibrationTruths& t, int range, double probe_offset_dac, double vp_offset_zero,
                        double vp_offset_scale);
// The current-clamp offsets in another state; the rack's truths at the
// position as CalibrationTruths takes them.
CurrentClampOffsets CurrentClampOffsetsIn(const AmplifierBoardConfig& board, const AmplifierAnalogTruths& truths,
                                          const CurrentClampSetting& setting);
