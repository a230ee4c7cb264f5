#include "sim/amplifier/AmplifierCalibrationTruths.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sim/amplifier/AmplifierTestNodes.h"

namespace {

// The multiplexer's channels the steps read.
constexpr int kCommandChannel = 0;
constexpr int kCSlowChannel = 3;
constexpr int kCFastChannel = 4;
constexpr int kZeroChannel = 5;
constexpr int kProbeChannel = 6;
constexpr int kStimulusChannel = 10;
constexpr int kTestDacChannel = 13;
constexpr int kMonitorChannel = 14;
constexpr int kTestAtProbeChannel = 15;


// What the steps set: the 12-bit DACs' full scale, the record defaults'
// switch codes of the G-series entries, the probe offset DAC's mid-scale.
constexpr double kFullScale12 = 4095.0;
constexpr std::array<int, 4> kGSeriesCodes = {7, 3, 1, 0};
constexpr double kProbeOffsetMidScale = 2048.0;
// The injection capacitors' step: range 0 with the gain trim at 1240 and
// the output gain x 40.
constexpr double kCapacitorTrim = 1240.0;
constexpr std::size_t kCapacitorGainIndex = 5;
constexpr double kCapacitorScale = 5e10;
constexpr double kScaledCapacitorShare = 0.319;
constexpr double kVpOffsetEstimate = 1.33;
// The probe channel's share of the probe output, inverted.
constexpr double kProbeChannelShare = 0.75;
constexpr double kVrefX2Scaler = 0.2;
// The filter 2 step's section word with each law, and how the Bessel
// response's factors follow the high-Q ones.
constexpr std::array<double, 2> kFilter2Words = {5.0, 50.0};
constexpr std::array<double, 2> kBesselOverHighQ = {1.417, 1.589};
constexpr double kOlderLaw = 5e-5;

struct MuxChannel {
  double gain;
  double offset;
};

class Multiplexer {
 public:
  Multiplexer(const AmplifierBoardConfig& board, const AmplifierAnalogTruths& truths)
      : _board(board), _offset(truths.mux_offset_volts) {}

  double Gain(int channel) const { return Channel(channel).gain * _board.mux_gain; }
  // The mean it reads of a node at volts.
  double Level(int channel, double volts) const {
    return (volts * Channel(channel).gain + Channel(channel).offset) * _board.mux_gain + _offset;
  }
  // The node's volts that read as level.
  double NodeAt(int channel, double level) const {
    return ((level - _offset) / _board.mux_gain - Channel(channel).offset) / Channel(channel).gain;
  }

 private:
  MuxChannel Channel(int channel) const {
    const MuxChannelFault& fault = _board.mux_channels[static_cast<std::size_t>(channel)];
    return {fault.gain, fault.offset_volts};
  }

  const AmplifierBoardConfig& _board;
  double _offset;
};

// From the probe's input current (x the range's gain) to its output behind
// the HF stage at the codes: the transresistance x the stage's gain.
double StageGain(const AmplifierAnalogTruths& truths, int range, double hf_dac, double trim_dac) {
  AmplifierBoardElements elements;
  elements.Hold(kHFCompDac, 0x0fff, static_cast<std::uint16_t>(hf_dac));
  elements.Hold(kHFGainTrimDac, 0x0fff, static_cast<std::uint16_t>(trim_dac));
  const AmplifierHFStage stage = DecodeHFStage(truths.hf, elements, range);
  return stage.transresistance * stage.gain;
}

HFRangeTruths DefaultHFCodes(std::size_t range) {
  HFRangeTruths codes;
  codes.HFCompDac = kHFDefaultCodes[range][0];
  codes.GainTrimDac = kHFDefaultCodes[range][1];
  return codes;
}

// Volts at the probe's output behind the HF stage per ampere at DC, with
// the range's codes as the record holds them: the plant's tails and the
// stage's corrections at their DC levels.
double ProbeGainAtDC(const AmplifierAnalogTruths& truths, std::size_t range, const HFRangeTruths& codes) {
  AmplifierBoardElements elements;
  const auto hold = [&](int dac, double code) {
    elements.Hold(dac, 0x0fff, static_cast<std::uint16_t>(std::lround(code)));
  };
  hold(kHFCompDac, codes.HFCompDac);
  hold(kHFGainTrimDac, codes.GainTrimDac);
  hold(kHFFastShareDac, codes.TFastDacA);
  hold(kHFFastTauDac, codes.TFastDacB);
  hold(kHFSlowShareDac, codes.TSlowDacA);
  hold(kHFSlowTauDac, codes.TSlowDacB);
  const AmplifierHFStage stage = DecodeHFStage(truths.hf, elements, static_cast<int>(range));
  double gain = truths.range_gain[range] * stage.transresistance * stage.gain *
                (1.0 + stage.fast_share + stage.slow_share);
  if (truths.hf.on) {
    const AmplifierHFTail& tail = truths.hf_plant.tails[range];
    gain /= 1.0 + tail.fast_share + tail.slow_share;
  }
  return gain;
}

// The probe's standing offset in the range with the probe offset DAC at a
// word.
double StandingOffset(const AmplifierAnalogTruths& truths, std::size_t range, double word) {
  return truths.probe_offset_volts[range] +
         (word - kProbeOffsetMidScale) / kProbeOffsetMidScale * truths.probe_offset_span_volts;
}

// The current-clamp gains' gain ranges: 0 and 1 in range 1, the high gains
// in range 0.
constexpr std::array<std::size_t, 4> kCurrentClampRange = {1, 1, 0, 0};
constexpr double kCCOffsetMidScale = 2048.0;
// The pipette-offset corrections' circuit.
constexpr double kVpOffsetOhms = 10e6;

double Dac12(double x) { return std::round(std::clamp(x, 0.0, kFullScale12)); }

// The circuits' transfer functions at s (radians per second): a first-order
// low-pass, a two-pole one, filter 1's Bessel sections at its corner and
// the AD/DA board's output and input stages.
using Complex = std::complex<double>;
constexpr std::array<double, 2> kBesselRatio = {1.4192, 1.5912};
constexpr std::array<double, 2> kBesselQ = {0.5219, 0.8055};

Complex LowPass(Complex s, double seconds) { return 1.0 / (1.0 + s * seconds); }
Complex TwoPole(Complex s, double corner_hz, double q) {
  const Complex x = s / (2.0 * std::numbers::pi * corner_hz);
  return 1.0 / (x * x + x / q + 1.0);
}
Complex Filter1(Complex s, double corner_hz) {
  Complex h = 1.0;
  for (std::size_t k = 0; k < kBesselRatio.size(); ++k) h *= TwoPole(s, corner_hz * kBesselRatio[k], kBesselQ[k]);
  return h;
}
Complex BoardStages(Complex s, const AnalogBoardTiming& timing) {
  return LowPass(s, timing.output_tau_seconds) * std::pow(LowPass(s, timing.input_tau_seconds), timing.input_poles);
}
Complex AtHz(double hz) { return {0.0, 2.0 * std::numbers::pi * hz}; }
double SecondsOf(double corner_hz) { return 1.0 / (2.0 * std::numbers::pi * corner_hz); }

// The bandwidth step's chirp: 256 points at 5 us reach 99.2 kHz.
constexpr double kChirpSeconds = 5e-6;
constexpr double kHighestChirpHz = 127.0 / (256.0 * kChirpSeconds);
// The test DAC's images on either side of the tone that still matter.
constexpr int kFoldedImages = 8;

// Where the bandwidth step finds filter 1 at corner_hz 3 dB down: the test
// DAC's lag, its injection's two poles and filter 1, behind the AD/DA
// board's stages. The DAC holds each sample, so its images at the tone
// plus multiples of the sample rate reach the ADC too and fold onto the
// tone, each turned by the DAC-to-ADC delay; the step's transform divides
// out the hold and the board's stages at the tone alone.
double Filter1Minus3dB(const AmplifierAnalogTruths& truths, double corner_hz, const AnalogBoardTiming& timing) {
  const auto circuit = [&](double hz) {
    const Complex s = AtHz(hz);
    return LowPass(s, truths.test_lag_seconds) * TwoPole(s, truths.test_probe_hz, truths.test_probe_q) *
           Filter1(s, corner_hz) * BoardStages(s, timing);
  };
  const double turn = 2.0 * std::numbers::pi * (timing.adc_delay_seconds - timing.dac_delay_seconds) / kChirpSeconds;
  const auto gain = [&](double hz) {
    // Image m reaches the ADC through the hold's sin(pi x) / (pi (x + m)).
    const double x = hz * kChirpSeconds;
    Complex sum = 0.0;
    for (int m = -kFoldedImages; m <= kFoldedImages; ++m) {
      sum += x / (x + m) * circuit(hz + m / kChirpSeconds) * std::polar(1.0, m * turn);
    }
    return std::abs(sum) / std::abs(BoardStages(AtHz(hz), timing));
  };
  double low = 0.0;
  double high = std::min(2.0 * corner_hz, 0.5 / kChirpSeconds);
  for (int i = 0; i < 100; ++i) {
    const double middle = 0.5 * (low + high);
    (gain(middle) > std::sqrt(0.5) ? low : high) = middle;
  }
  return low > kHighestChirpHz ? 0.0 : low;
}

// The G-leak step reads at the power-on state: gain range 1, the HF stage
// at 1024 / 1024 without derivative or corrections, filter 1 at setting 2
// with the output filter at 50 kHz, the wide stimulus filter; a square of
// 50 samples of 100 us a half, averaged over samples 5-44 of each.
constexpr std::size_t kLeakRange = 1;
constexpr double kPowerOnHFCode = 1024.0;
constexpr std::size_t kPowerOnFilter1 = 2;
constexpr std::size_t kPowerOnOutputFilter = 1;
constexpr double kSquareSeconds = 1e-4;
constexpr int kWindowFirst = 5;
constexpr int kWindowLast = 44;

// What the open probe's stray capacitance takes from the G-leak step's
// gain, as a share of it. Each edge of the square charges the stray, and
// the range's pole, which the power-on codes leave uncancelled, with the
// plant's tails, stretches that charge into the averaging window against
// the leak's current. The probe's response x = 1 / ((1 + s tau_f) (1 +
// beta_f / (1 + s tau_a) + beta_s / (1 + s tau_b))) has real poles; each
// pole's mode reaches the window through the other stages at the pole.
double StrayShareOfLeakGain(const AmplifierAnalogTruths& truths, const AnalogBoardTiming& timing,
                            double leak_siemens) {
  const double farads = truths.cell.stray_farads;
  if (!truths.hf.on || farads == 0.0 || leak_siemens == 0.0) return 0.0;
  const double tf = truths.hf.pole_seconds[kLeakRange] * truths.hf_plant.pole_factor[kLeakRange];
  const AmplifierHFTail& tail = truths.hf_plant.tails[kLeakRange];
  const double ta = tail.fast_seconds;
  const double tb = tail.slow_seconds;
  const double bf = tail.fast_share;
  const double bs = tail.slow_share;
  // x = P / Q with P = (1 + s ta)(1 + s tb) and Q = (1 + s tf) N, N = P +
  // bf (1 + s tb) + bs (1 + s ta): a residue is P / Q' at its pole.
  const auto numerator = [&](double s) { return (1.0 + s * ta) * (1.0 + s * tb); };
  const auto withTails = [&](double s) { return numerator(s) + bf * (1.0 + s * tb) + bs * (1.0 + s * ta); };
  const auto withTailsSlope = [&](double s) { return ta + tb + 2.0 * s * ta * tb + bf * tb + bs * ta; };
  std::vector<double> poles = {-1.0 / tf};
  if (bf != 0.0 || bs != 0.0) {
    const double a = ta * tb;
    const double b = ta + tb + bf * tb + bs * ta;
    const double c = 1.0 + bf + bs;
    const double root = std::sqrt(b * b - 4.0 * a * c);
    poles.push_back((-b + root) / (2.0 * a));
    poles.push_back((-b - root) / (2.0 * a));
  }
  const double lag = timing.dac_delay_seconds - timing.adc_delay_seconds;
  double window = 0.0;
  for (const double p : poles) {
    const double slope = tf * withTails(p) + (1.0 + p * tf) * withTailsSlope(p);
    const Complex stages = Filter1(p, truths.filter1_hz[kPowerOnFilter1]) *
                           LowPass(p, SecondsOf(truths.output_filter_hz[kPowerOnOutputFilter])) *
                           LowPass(p, SecondsOf(truths.stimulus_filter_hz[0])) * BoardStages(p, timing);
    double samples = 0.0;
    for (int k = kWindowFirst; k <= kWindowLast; ++k) samples += std::exp(p * (k * kSquareSeconds - lag));
    window += numerator(p) / slope * stages.real() * samples / (kWindowLast - kWindowFirst + 1);
  }
  // An edge moves the pipette by twice the square's level, and the gain
  // halves the difference of the two halves.
  const double probe = StageGain(truths, static_cast<int>(kLeakRange), kPowerOnHFCode, kPowerOnHFCode);
  return 2.0 * farads * probe * window / leak_siemens;
}

// The HF calibration's drive by range: the test DAC's amplitude, the output
// gain's index and the response it expects per pF of the 1 pF capacitor.
constexpr std::array<double, 3> kHFAmplitude = {10.0, 10.0, 1.0};
constexpr std::array<std::size_t, 3> kHFGainIndex = {5, 2, 0};
constexpr std::array<double, 3> kHFExpected = {0.2, 2.0, 5.0};
// The derivative's selection of ranges 1 and 2 (HF switch 1, 2), and the
// range switches of the scale defaults.
constexpr std::array<std::size_t, 3> kHFSelection = {0, 0, 1};
constexpr std::array<int, 3> kDefaultRangeSwitches = {0, 0, 2};
constexpr double kNoCorrection = 128.0;
constexpr double kLongestTauCode = 255.0;

// The codes that cancel a tail's component (the inverse of the stage's
// decoding, as the calibration assigns them): the short or the long scale
// S by the time constant, B = S x 255 / tau, A = 128 - 3 beta B.
void CorrectionCodes(double share, double seconds, const std::array<double, 2>& scales, int bit, HFRangeTruths& codes,
                     double& a, double& b) {
  if (share == 0.0) return;
  const bool longScale = seconds >= scales[1];
  codes.RangeSwitches = longScale ? codes.RangeSwitches | bit : codes.RangeSwitches & ~bit;
  b = scales[longScale ? 1 : 0] * kLongestTauCode / seconds;
  a = kNoCorrection - 3.0 * share * b;
}

// Range r's codes: the derivative cancels the plant's pole; the gain makes
// the monitor's step through the 1 pF capacitor what the calibration
// expects of the capacitance it measured.
HFRangeTruths HFCodes(const AmplifierAnalogTruths& truths, double monitor_gain, double measured_farads,
                      std::size_t r) {
  HFRangeTruths codes;
  codes.RangeSwitches = kDefaultRangeSwitches[r];
  const AmplifierHFTail& tail = truths.hf_plant.tails[r];
  CorrectionCodes(tail.fast_share, tail.fast_seconds, truths.hf.fast_scale_seconds, 1, codes, codes.TFastDacA,
                  codes.TFastDacB);
  CorrectionCodes(tail.slow_share, tail.slow_seconds, truths.hf.slow_scale_seconds, 2, codes, codes.TSlowDacA,
                  codes.TSlowDacB);
  const double pole = truths.hf.pole_seconds[r] * truths.hf_plant.pole_factor[r];
  codes.HFCompDac = truths.hf.derivative_seconds[kHFSelection[r]] / pole;
  const double transresistance = truths.range_gain[r] * StageGain(truths, static_cast<int>(r), 1.0, 1.0);
  const double perVolt = truths.integrator_drive * truths.integrator_rate[0] * truths.scale.injection_farads[2] *
                         transresistance * truths.output_gains[kHFGainIndex[r]] * monitor_gain;
  const double gain = kHFExpected[r] * measured_farads / 1e-12 / (kHFAmplitude[r] * perVolt);
  codes.GainTrimDac = codes.HFCompDac / gain;
  return codes;
}

// The corner at which filter 2's section is set by word with the factor.
double Filter2Corner(bool older, double word, double factor) {
  const double x = word / factor;
  return older ? (std::sqrt(1.0 + 4.0 * kOlderLaw * x) - 1.0) / (2.0 * kOlderLaw) : x;
}

}  // namespace

AmplifierCalibrationTruths CalibrationTruths(const AmplifierBoardConfig& board, int position,
                                             const CalibrationPass& pass) {
  return CalibrationTruths(board, ConfiguredTruths(board, position), pass);
}

AmplifierCalibrationTruths CalibrationTruths(const AmplifierBoardConfig& board, const AmplifierAnalogTruths& truths,
                                             const CalibrationPass& pass) {
  const Multiplexer mux(board, truths);
  const AmplifierScaleTruths& scale = truths.scale;
  AmplifierCalibrationTruths t;
  // Stimulus DAC volts to the command, and the C-slow networks' factor.
  const double command = (pass.vref_x2 ? 0.5 : 0.1) * truths.stimulus_gain;
  const double networks = pass.vref_x2 ? 5.0 : 1.0;

  t.StimDacGain = mux.Gain(kTestDacChannel);
  t.StimDacOffset = mux.Level(kZeroChannel, 0.0);
  t.MuxAdcOffset = static_cast<int>(std::lround(t.StimDacOffset * pass.adc_units_per_volt));
  t.StimDacScale = command * mux.Gain(kCommandChannel);

  // C-fast 1 and C-slow at full scale against the stimulus's own gain; the
  // tables' further entries by the automatic gain, C-fast 1's against a
  // plain first gain.
  t.CFastFactor = scale.c_fast_factor * mux.Gain(kCommandChannel) / mux.Gain(kCFastChannel);
  for (std::size_t i = 0; i < t.CFast1Table.size(); ++i) {
    t.CFast1Table[i] = static_cast<double>(i) * scale.c_fast_step / t.StimDacGain;
  }
  for (std::size_t i = 0; i < t.CFast2Table.size(); ++i) t.CFast2Table[i] = static_cast<double>(i) * scale.c_fast_step;
  t.CSlowFactor =
      networks * scale.c_slow_factor * mux.Gain(kCSlowChannel) / (mux.Gain(kCommandChannel) * t.StimDacGain);
  for (std::size_t i = 0; i < t.CSlowTable.size(); ++i) t.CSlowTable[i] = static_cast<double>(i) * scale.c_slow_step;

  // G-series: the first pair's time constant at C-slow's DAC of a tenth of
  // its factor; the entries by the ratios of neighbouring codes.
  const double gSeriesFirst = scale.g_series_code_factor[static_cast<std::size_t>(kGSeriesCodes[1])];
  const double cSlowDac = Dac12(t.CSlowFactor / 10.0);
  const double tau = scale.c_slow_factor * scale.g_series_factor / (cSlowDac * kFullScale12 * gSeriesFirst);
  t.GSeriesFactor = kFullScale12 * tau * cSlowDac / t.CSlowFactor;
  for (std::size_t p = 0; p < t.GSeriesTable.size(); ++p) {
    t.GSeriesTable[p] = scale.g_series_code_factor[static_cast<std::size_t>(kGSeriesCodes[p])] / gSeriesFirst;
  }

  // Rs: the command's correction over the test DAC at the probe, which the
  // correction takes inverted.
  t.RsFactor = scale.rs_factor * mux.Gain(kTestAtProbeChannel) / mux.Gain(kCommandChannel);
  t.RsTable = {1.0, scale.rs_code_factor[1] / scale.rs_code_factor[0]};
  t.RsFractionFactor = scale.rs_fraction_factor;

  // G-leak: the conductance against the range's gain, which it meets
  // behind the HF stage, at the output gain x 1; the open probe's stray
  // takes its share of the gain.
  const double leakSiemens =
      kFullScale12 * scale.g_leak_code_factor[0] / (scale.g_leak_factor * truths.range_gain[kLeakRange]);
  t.GLeakFactor = scale.g_leak_factor * t.StimDacGain * mux.Gain(kCommandChannel) /
                  (scale.g_leak_code_factor[0] * truths.output_gains[0] * mux.Gain(kMonitorChannel)) /
                  (1.0 - StrayShareOfLeakGain(truths, pass.timing, leakSiemens));
  t.GLeakTable = {1.0, scale.g_leak_code_factor[1] / scale.g_leak_code_factor[0]};

  const bool older = IsOriginalFilter2(truths);
  t.Filter2Law = older ? 1 : 2;
  const double word = kFilter2Words[older ? 0 : 1];
  const std::array<double, 2> highQ = Filter2Factors(truths, true);
  for (std::size_t k = 0; k < highQ.size(); ++k) {
    t.F2Var[1][k] = word / Filter2Corner(older, word, highQ[k]);
    t.F2Var[0][k] = kBesselOverHighQ[k] * t.F2Var[1][k];
  }
  t.F2OffsetDac = AmplifierTestNodes::kFilter2OffsetZeroCode;

  // The external stimulus through the scale's DACs reaches the command volt
  // for volt.
  t.StimScaleOffset = scale.stim_scale_offset;
  t.StimScaleSlope = scale.stim_scale_slope * t.StimDacGain / mux.Gain(kCommandChannel);

  // Offsets against the channel-5 level: the stimulus node shows the
  // stimulus DAC inverted; current monitor 1 the probe's offset x the
  // output gain (x 10 in range 2, else x 40).
  t.VCStimDacOffset = -mux.NodeAt(kStimulusChannel, t.StimDacOffset) * pass.dac_units_per_volt;
  for (std::size_t r = 0; r < t.ProbeOffsetDac.size(); ++r) {
    const double outputGain = truths.output_gains[r > 1 ? 3 : 5];
    const double probe = mux.NodeAt(kMonitorChannel, t.StimDacOffset) / outputGain - truths.probe_offset_volts[r];
    t.ProbeOffsetDac[r] = kProbeOffsetMidScale + probe / truths.probe_offset_span_volts * kProbeOffsetMidScale;
  }

  // The pipette offset puts the command where the probe's offset in the
  // power-on range, estimated on channel 6, is cancelled.
  const double estimate =
      (t.StimDacOffset - mux.Level(kProbeChannel, -kProbeChannelShare * truths.probe_offset_volts[1])) *
      kVpOffsetEstimate;
  const double pipette = mux.NodeAt(kCommandChannel, t.StimDacOffset - estimate);
  const double standing =
      truths.stimulus_offset_volts + command * t.VCStimDacOffset / pass.dac_units_per_volt;
  t.VpOffsetZero = scale.vp_offset_zero + (pipette - standing) * scale.vp_offset_scale;
  t.VpOffsetScale = scale.vp_offset_scale / mux.Gain(kCommandChannel);

  // The voltage monitor, x 10 and x 100 (/ 5 with V-ref x2), with the
  // pipette offset the step before found: the command where it put it.
  if (pass.vmon_calibrated) {
    const double monitorShare = pass.vref_x2 ? 0.2 : 1.0;
    t.VmonFactor = 0.1 / (command * 100.0 * monitorShare);
    t.VmonOffset = pipette * (10.0 - 100.0) * monitorShare;
  } else {
    t.VmonFactor = 0.01;
    t.VmonOffset = 0.0;
  }

  // The injection capacitors through the test integrator in range 0, whose
  // current the monitor shows inverted; V-ref x2 speeds the integrator up
  // as much as the doubled pass's scaler lowers the drive.
  const double ohms = truths.range_gain[0] * StageGain(truths, 0, kFullScale12, kCapacitorTrim);
  const double scaler = pass.vref_x2 ? kVrefX2Scaler : 1.0;
  for (const std::size_t k : {std::size_t{2}, std::size_t{3}}) {
    const double rate = truths.integrator_rate[k == 3 ? 1 : 0] / scaler;
    const double gain = -truths.integrator_drive * rate * scale.injection_farads[k] * ohms *
                        truths.output_gains[kCapacitorGainIndex] * mux.Gain(kMonitorChannel);
    t.InjectionCap[k] = -gain * scaler / kCapacitorScale;
  }
  t.InjectionCap[1] = kScaledCapacitorShare * t.InjectionCap[2];

  // The HF calibration runs on the normal reference, against the 1 pF
  // capacitance of its own pass (the doubled pass finds the same).
  for (const std::size_t r : {std::size_t{1}, std::size_t{2}}) {
    t.Range[r] = HFCodes(truths, mux.Gain(kMonitorChannel), t.InjectionCap[2], r);
  }

  // The pipette offsets' nulls: the current of the 10 MOhm cancels the
  // probe's standing offset at the monitor, whatever the output gain; the
  // command then stands where the stimulus DAC's offset and the pipette
  // offset DAC put it.
  for (std::size_t r = 0; r < t.VpOffsetCorr.size(); ++r) {
    const double ohmsPerGain = kVpOffsetOhms / ProbeGainAtDC(truths, r, r == 0 ? DefaultHFCodes(0) : t.Range[r]);
    const double null = -StandingOffset(truths, r, t.ProbeOffsetDac[r]) * ohmsPerGain - standing;
    t.VpOffsetNullDac[r] = scale.vp_offset_zero + null * scale.vp_offset_scale;
    t.VpOffsetNullPerProbeCode[r] =
        -truths.probe_offset_span_volts / kProbeOffsetMidScale * ohmsPerGain * scale.vp_offset_scale;
    t.VpOffsetCorr[r] =
        VpOffsetCorrWith(t, static_cast<int>(r), t.ProbeOffsetDac[r], t.VpOffsetZero, t.VpOffsetScale);
  }
  t.CCOffsetDac = CurrentClampOffsetsIn(board, truths, CurrentClampSetting{});

  for (std::size_t i = 0; i < t.F1Bandwidth.size(); ++i) {
    t.F1Bandwidth[i] = Filter1Minus3dB(truths, truths.filter1_hz[i], pass.timing);
  }
  t.RefGainTrimDac = truths.ref_trim_balance;
  const AmplifierCell& cell = truths.cell;
  t.CFast1 = cell.stray_farads;
  if (cell.wall_farads > 0.0 && cell.wall_ohms > 0.0) {
    t.CFast2 = cell.wall_farads;
    t.CFastTau = cell.wall_ohms * cell.wall_farads;
  }
  return t;
}

double VpOffsetCorrWith(const AmplifierCalibrationTruths& t, int range, double probe_offset_dac, double vp_offset_zero,
                        double vp_offset_scale) {
  const auto r = static_cast<std::size_t>(range);
  const double dac = t.VpOffsetNullDac[r] + t.VpOffsetNullPerProbeCode[r] * (probe_offset_dac - t.ProbeOffsetDac[r]);
  return (dac - vp_offset_zero) / vp_offset_scale;
}

CurrentClampOffsets CurrentClampOffsetsIn(const AmplifierBoardConfig& board, const AmplifierAnalogTruths& truths,
                                          const CurrentClampSetting& setting) {
  const Multiplexer mux(board, truths);
  // The probe drives the clamp's current and measures it: current monitor 1
  // (channel 14) shows it beside the probe's standing offset, x the output
  // gain; the offset DAC moves the clamp's volts from mid-scale.
  const double outputGain = truths.output_gains[setting.output_gain_index];
  const double node = mux.NodeAt(kMonitorChannel, 0.0);
  CurrentClampOffsets offsets;
  for (std::size_t g = 0; g < offsets.Null.size(); ++g) {
    const std::size_t r = kCurrentClampRange[g];
    const double voltsToProbe = truths.cc_amperes_per_volt[g] * ProbeGainAtDC(truths, r, DefaultHFCodes(r));
    const double clamp =
        (node / outputGain - StandingOffset(truths, r, setting.probe_offset_dac[r])) / voltsToProbe;
    const double offset = clamp - setting.stimulus_volts * truths.stimulus_gain;
    offsets.Null[g] = kCCOffsetMidScale + offset / truths.cc_offset_span_volts * kCCOffsetMidScale;
    offsets.Slope[g] = mux.Gain(kMonitorChannel) * outputGain * voltsToProbe * truths.cc_offset_span_volts /
                       kCCOffsetMidScale;
  }
  return offsets;
}
