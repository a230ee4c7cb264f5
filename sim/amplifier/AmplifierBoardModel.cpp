#include "sim/amplifier/AmplifierBoardModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

constexpr int kFilter2Part1Dac = 10;
constexpr int kFilter2Part2Dac = 12;
constexpr int kProbeOffsetDac = 17;
constexpr double kProbeOffsetMidScale = 2048.0;
constexpr double kHumHz = 50.0;
// The noise densities are given in this bandwidth.
constexpr double kNoiseHz = 1e4;
constexpr double kLeastCriticalAlpha = 0.3;
constexpr double kMostCriticalAlpha = 0.95;
constexpr int kFilter1Latch = 28;
constexpr int kSwitchLatch29 = 29;  // bit 1 filter 2 bypass, bit 3 V-ref x2
constexpr int kGainLatchLow = 30;   // bits 0-1: the output filter; bit 2: x 1 instead of x 10; bit 3: the test shunt
constexpr int kTestShuntBit = 3;
constexpr int kOutputFilterBits = 3;
constexpr int kGainLatchHigh = 31;  // bits 0-1: x 2, x 4
constexpr int kVmonLatch = 33;      // bit 0: x 100, bit 2: the narrow stimulus filter
constexpr int kFilter2QLatch = 39;  // bit 0: high Q
constexpr int kProbeLatch = 40;     // bits 2-3: the feedback resistor
constexpr int kTestProbeLatch = 26;   // bit 1: the test DAC to the probe output
constexpr int kTestOutputLatch = 27;  // bit 3: the test DAC to the output amplifier
constexpr int kStimSourceLatch = 32;  // bit 0: the test DAC, bit 1: the external input
constexpr int kMuxLatch = 41;
constexpr int kCCScaleLatch = 24;   // bit 0: the current-clamp range on the newer boards, bit 1 the external CC stimulus
constexpr int kCCModeBit = 3;       // of latch 33
constexpr int kCCOffsetDac = 15;
constexpr char kTrimLetter = 'Y';
constexpr int kTrimDac = 23;
constexpr int kCompensationLatch = 38;  // bit 1: the reference gain trim on the Y boards
constexpr int kIntegratorLatch = 39;      // bits 2-3: the test integrator's source
constexpr int kTestCapacitorLatch = 42;   // bits 2-3: the test capacitors
constexpr int kIntegratorFromTestDac = 1;
constexpr int kTestDacRoute = 3;
constexpr int kOneCapacitorChannel = 4;
constexpr int kTenCapacitorChannel = 2;
// V-ref x2 (latch 29 bit 3) takes the stimulus DAC to the command x 0.5
// instead of x 0.1, and the test integrator's rate x 5.
constexpr double kCommandFactor = 0.1;
constexpr double kVrefX2CommandFactor = 0.5;
constexpr double kVrefX2IntegratorFactor = 5.0;

// A 4-pole low-pass as two 2-pole sections, their corners relative to the
// filter's -3 dB corner.
struct FourPole {
  std::array<double, 2> ratio;
  std::array<double, 2> q;
};
constexpr FourPole kBessel{{1.4192, 1.5912}, {0.5219, 0.8055}};
constexpr FourPole kButterworth{{1.0, 1.0}, {0.5412, 1.3066}};

// Filter 2's sections: Bessel, or Butterworth whose second section has the
// board's own quality.
FourPole Filter2Shape(bool highQ, double quality) {
  return highQ ? FourPole{kButterworth.ratio, {kButterworth.q[0], quality}} : kBessel;
}

// The lowest corner a DAC of 0 leaves.
constexpr double kLowestHz = 1.0;
// The original filter 2's older law: the DACs / the factors give h +
// kOlderLaw h^2 for a corner h.
constexpr double kOlderLaw = 5e-5;

AnalogCircuit Section(const FourPole& shape, int k, double corner_hz) {
  return AnalogCircuit::TwoPoleLowPass(corner_hz * shape.ratio[static_cast<std::size_t>(k)],
                                       shape.q[static_cast<std::size_t>(k)]);
}

// The output amplifier's gain and its output filter's pole.
AnalogCircuit OutputAmplifier(double gain, double filter_hz) {
  return AnalogCircuit::Gain(gain).Then(AnalogCircuit::RC(1.0 / (2.0 * std::numbers::pi * filter_hz)));
}

// Filter 1 and the output amplifier: up to current monitor 1.
AnalogCircuit MonitorOneStages(double filter1_hz, const AnalogCircuit& output) {
  return Section(kBessel, 0, filter1_hz).Then(Section(kBessel, 1, filter1_hz)).Tapped().Then(output);
}

// Filter 1, the output amplifier and filter 2, tapped after each but the
// last.
AnalogCircuit MonitorStages(double filter1_hz, const AnalogCircuit& output, const FourPole& filter2,
                            const std::array<double, 2>& filter2_hz) {
  return MonitorOneStages(filter1_hz, output)
      .Tapped()
      .Then(Section(filter2, 0, filter2_hz[0]))
      .Tapped()
      .Then(Section(filter2, 1, filter2_hz[1]));
}

// The auto-zeroed integrator's denominator s^2 + s w0 / Q + w0^2 with the
// numerator `gain` x s (its output) or `gain` x s^2 (its output's slope).
AnalogCircuit AutoZeroed(double gain, double hz, double q, bool slope) {
  const double w0 = 2.0 * std::numbers::pi * hz;
  std::vector<double> a = {0.0, 1.0, -w0 * w0, -w0 / q};
  if (slope) return AnalogCircuit::Linear({2, a, {0.0, 1.0}, {-gain * w0 * w0, -gain * w0 / q}, gain});
  return AnalogCircuit::Linear({2, a, {0.0, 1.0}, {0.0, gain}, 0.0});
}

// The Rs loop's undershoot 1 - c s tau / (1 + s tau)^2 on the probe's
// output: on a transient e^(-t / tau) it leaves e^(-x) (1 - c x + c x^2 /
// 2), x = t / tau, whose least value, -share at its first minimum, sets c
// (from 2 on, where the undershoot begins). Two equal lags x1, x2 give
// s tau / (1 + s tau)^2 = x1 - x2 with entries of the size 1 / tau.
AnalogCircuit Undershoot(double share, double tau) {
  const auto least = [](double c) {
    const double x = 2.0 - std::sqrt(2.0 - 2.0 / c);
    return std::exp(-x) * (1.0 - c * x + c * x * x / 2.0);
  };
  double low = 2.0;
  double high = 100.0;
  for (int i = 0; i < 60; ++i) {
    const double middle = 0.5 * (low + high);
    (least(middle) > -share ? low : high) = middle;
  }
  const double c = 0.5 * (low + high);
  const double w = 1.0 / tau;
  return AnalogCircuit::Linear({2, {-w, 0.0, w, -w}, {w, 0.0}, {-c, c}, 1.0});
}

constexpr double Factorial(int n) { return n <= 1 ? 1.0 : n * Factorial(n - 1); }

// sin(2 pi cycles). The mains' phase is taken modulo whole cycles first: the
// library's sine of the ever larger angle of a board's time took a good
// part of a conversion. Folded into a quarter cycle, the series' terms to
// x^21 leave less than 1e-18 (the phase's own rounding is far larger).
double SineOfCycles(double cycles) {
  double f = cycles - static_cast<double>(static_cast<std::int64_t>(cycles));
  if (f > 0.5) f -= 1.0;
  else if (f < -0.5) f += 1.0;
  if (f > 0.25) f = 0.5 - f;
  else if (f < -0.25) f = -0.5 - f;
  static constexpr auto kTerms = [] {
    std::array<double, 11> terms{};
    for (std::size_t k = 0; k < terms.size(); ++k) {
      terms[k] = (k % 2 == 0 ? 1.0 : -1.0) / Factorial(2 * static_cast<int>(k) + 1);
    }
    return terms;
  }();
  const auto& c = kTerms;
  const double x = 2.0 * std::numbers::pi * f;
  const double x2 = x * x;
  const double x4 = x2 * x2;
  const double x8 = x4 * x4;
  // Estrin's grouping: a short chain of dependent operations.
  return x * ((c[0] + c[1] * x2) + x4 * (c[2] + c[3] * x2) +
              x8 * ((c[4] + c[5] * x2) + x4 * (c[6] + c[7] * x2) + x8 * ((c[8] + c[9] * x2) + x4 * c[10])));
}

double Limit(double volts) {
  return std::clamp(volts, -AmplifierBoardModel::kLimitVolts, AmplifierBoardModel::kLimitVolts);
}

}  // namespace

enum Tap { kProbeTap, kFilter1Tap, kOutputAmplifierTap, kFilter2FirstTap };

AmplifierBoardModel::AmplifierBoardModel(const AmplifierAnalogTruths& truths, bool noise, unsigned seed, char letter,
                                         const AnalogBoardTiming& timing)
    : _truths(truths),
      _timing(timing),
      _noise(noise),
      _letter(letter),
      _oldLetter(std::strchr("ABCDPZ", letter) != nullptr),
      _random(seed),
      _current(AnalogCircuit::Wire()),
      _pipette(AnalogCircuit::Wire()),
      _testRoute(AnalogCircuit::Wire()),
      _rsRoute(AnalogCircuit::Wire()),
      _integrator(AnalogCircuit::Wire()),
      _network(AnalogCircuit::Wire()),
      _leak(AnalogCircuit::Wire()) {}

void AmplifierBoardModel::UseTruths(const AmplifierAnalogTruths& truths) {
  _truths = truths;
  _tuned = false;
  _setting = Setting{};
}

double AmplifierBoardModel::Gaussian() { return _noise ? _normal(_random) : 0.0; }

bool AmplifierBoardModel::Settled() const {
  const bool inUseMove = !_current.AtRest() || (_setting.cc_gain >= 0 && !_pipette.AtRest()) ||
                         (_leakOn && !_leak.AtRest()) || (_setting.test_route != 0 && !_testRoute.AtRest()) ||
                         (_rsOn && !_rsRoute.AtRest()) ||
                         (_levels.integrator_shown && !_truths.integrator_at_rail && !_integrator.AtRest()) ||
                         (_setting.network.Any() && !_network.AtRest());
  return !inUseMove && !_setting.rs_ringing && _clearOfClipping;
}

void AmplifierBoardModel::Pass(double seconds) {
  MoveTo(seconds);
  // Convert draws the probe's noise and the multiplexer's.
  if (_noise) _normal.Skip(_random, 2);
}

int AmplifierBoardModel::Range(const AmplifierBoardElements& elements) const {
  constexpr int kRangeOfResistor[] = {0, 0, 1, 2};
  return kRangeOfResistor[(elements.Element(kProbeLatch) >> 2) & 3];
}

double AmplifierBoardModel::OutputGain(const AmplifierBoardElements& elements) const {
  // x 1, 2, 4 (indices 0-2), or x 10, 20, 40 (3-5).
  const int decade = elements.LatchBit(kGainLatchLow, 2) ? 0 : 3;
  const int step = !elements.LatchBit(kGainLatchHigh, 0) ? 0 : elements.LatchBit(kGainLatchHigh, 1) ? 2 : 1;
  return _truths.output_gains[static_cast<std::size_t>(decade + step)];
}

namespace {

int Filter1Index(const AmplifierBoardElements& elements) {
  const int latch = elements.Element(kFilter1Latch);
  for (int index = 0; index < 4; ++index) {
    if (((latch >> index) & 1) != 0) return index;
  }
  return 0;
}

}  // namespace

double AmplifierBoardModel::RsLag(const AmplifierCompensation& compensation,
                                  const AmplifierBoardElements& elements) const {
  return compensation.rs_slow ? _truths.rs_slow_lag_seconds
                              : _truths.rs_lag_seconds[static_cast<std::size_t>(Filter1Index(elements))];
}

double AmplifierBoardModel::Filter1Hz(const AmplifierBoardElements& elements) const {
  return _truths.filter1_hz[static_cast<std::size_t>(Filter1Index(elements))];
}

double AmplifierBoardModel::RsAlpha(const AmplifierCompensation& compensation) const {
  return _truths.cell.series_ohms > 0.0 ? compensation.rs_ohms / _truths.cell.series_ohms : 0.0;
}

double AmplifierBoardModel::RsCriticalAlpha(double lag_seconds) const {
  const AmplifierCell& cell = _truths.cell;
  const double charging = cell.series_ohms * std::max(cell.membrane_farads, cell.stray_farads);
  if (!(charging > 0.0)) return kMostCriticalAlpha;
  return std::clamp(1.0 - 3.0 * lag_seconds / charging, kLeastCriticalAlpha, kMostCriticalAlpha);
}

double AmplifierBoardModel::RsAlpha(const AmplifierBoardElements& elements) const {
  return RsAlpha(Compensation(elements));
}

double AmplifierBoardModel::RsLagSeconds(const AmplifierBoardElements& elements) const {
  return RsLag(Compensation(elements), elements);
}

double AmplifierBoardModel::RsCriticalAlpha(const AmplifierBoardElements& elements) const {
  return RsCriticalAlpha(RsLag(Compensation(elements), elements));
}

std::array<double, 2> Filter2Factors(const AmplifierAnalogTruths& truths, bool high_q) {
  const FourPole shape = Filter2Shape(high_q, truths.filter2_high_q);
  std::array<double, 2> factors{};
  for (std::size_t k = 0; k < factors.size(); ++k) {
    factors[k] = truths.filter2_factors[k] * shape.ratio[k] / kBessel.ratio[k];
  }
  return factors;
}

bool IsOriginalFilter2(const AmplifierAnalogTruths& truths) { return truths.filter2_high_q < 1.0; }

std::array<double, 2> AmplifierBoardModel::Filter2Hz(const AmplifierBoardElements& elements) const {
  const std::array<double, 2> factors = Filter2Factors(_truths, elements.LatchBit(kFilter2QLatch, 0));
  const bool older = IsOriginalFilter2(_truths);
  const auto corner = [&](int dac, double factor) {
    const double x = elements.Element(dac) / factor;
    const double hz = older ? (std::sqrt(1.0 + 4.0 * kOlderLaw * x) - 1.0) / (2.0 * kOlderLaw) : x;
    return std::max(hz, kLowestHz);
  };
  return {corner(kFilter2Part1Dac, factors[0]), corner(kFilter2Part2Dac, factors[1])};
}

double AmplifierBoardModel::StimulusFilterHz(const AmplifierBoardElements& elements) const {
  return _truths.stimulus_filter_hz[elements.LatchBit(kVmonLatch, 2) ? 1 : 0];
}

int AmplifierBoardModel::CurrentClampGain(const AmplifierBoardElements& elements) const {
  if (!elements.LatchBit(kVmonLatch, kCCModeBit)) return -1;
  bool high = true;
  if (_letter == 'A' || _letter == 'B' || _letter == 'P') {
    high = elements.LatchBit(kVmonLatch, 0);
  } else if (_letter == 'D') {
    high = elements.LatchBit(kCCScaleLatch, 0);
  } else if (_letter != 'C' && _letter != 'Z') {
    high = !elements.LatchBit(kCCScaleLatch, 0);
  }
  // Gain range 0 gives the high gains 10 and 100 pA/mV.
  return Range(elements) == 0 ? (high ? 3 : 2) : (high ? 1 : 0);
}

AmplifierCompensation AmplifierBoardModel::Compensation(const AmplifierBoardElements& elements) const {
  AmplifierCompensation applied =
      DecodeCompensation(_truths.scale, elements, _truths.range_gain[static_cast<std::size_t>(Range(elements))]);
  // The Y boards' DAC 23 and latch 38 bit 1 trim the reference gain instead.
  if (_letter == kTrimLetter) {
    applied.rs_ohms = applied.rs_fraction = 0.0;
    applied.rs_slow = false;
  }
  return applied;
}

double AmplifierBoardModel::ReferenceGain(const AmplifierBoardElements& elements) const {
  if (_letter != kTrimLetter || elements.LatchBit(kSwitchLatch29, 0)) return 0.0;
  if (!elements.LatchBit(kCompensationLatch, 1)) return _truths.ref_untrimmed_gain;
  const double balance = _truths.ref_trim_balance[elements.LatchBit(kSwitchLatch29, 3) ? 1 : 0];
  // Above the balance the step falls at the monitor: the trim's search
  // moves down on a rising step.
  return (balance - elements.Element(kTrimDac)) * _truths.ref_trim_span / 4095.0;
}

AmplifierBoardModel::Setting AmplifierBoardModel::SettingOf(const AmplifierBoardElements& elements) const {
  const AmplifierCompensation compensation = Compensation(elements);
  const double lag = RsLag(compensation, elements);
  const int channel = elements.Element(kMuxLatch);
  const int integratorSource = (elements.Element(kIntegratorLatch) >> 2) & 3;
  const int caps = (elements.Element(kTestCapacitorLatch) >> 2) & 3;
  Setting setting{Range(elements),
                  OutputGain(elements),
                  _truths.output_filter_hz[static_cast<std::size_t>(elements.Element(kGainLatchLow) & kOutputFilterBits)],
                  Filter1Hz(elements),
                  Filter2Hz(elements),
                  elements.LatchBit(kFilter2QLatch, 0),
                  elements.LatchBit(kSwitchLatch29, 1),
                  StimulusFilterHz(elements),
                  compensation,
                  compensation.rs_ohms / _truths.range_gain[static_cast<std::size_t>(Range(elements))],
                  RsAlpha(compensation),
                  _truths.rs_rings && RsAlpha(compensation) > RsCriticalAlpha(lag) && CurrentClampGain(elements) < 0,
                  lag,
                  elements.LatchBit(kGainLatchLow, kTestShuntBit)          ? 0
                  : elements.LatchBit(kTestProbeLatch, 1)                   ? 1
                  : elements.LatchBit(kTestOutputLatch, 3)                  ? 2
                  : integratorSource == kIntegratorFromTestDac && caps != 0 && !_truths.integrator_at_rail
                      ? kTestDacRoute
                      : 0,
                  integratorSource,
                  caps,
                  ExternalStimulusOn(elements),
                  DecodeStimulusScale(_truths.scale, elements),
                  NetworkSharesOn(channel, elements),
                  DecodeNetworks(_truths.scale, elements),
                  CurrentClampGain(elements),
                  ReferenceGain(elements),
                  DecodeHFStage(_truths.hf, elements, Range(elements)),
                  {},
                  0.0,
                  elements.LatchBit(kSwitchLatch29, 3)};
  if (_truths.hf.on && setting.range >= 0) {
    const auto r = static_cast<std::size_t>(setting.range);
    setting.hf.pole_seconds *= _truths.hf_plant.pole_factor[r];
    if (_truths.hf_plant.selection_dead) setting.hf.derivative_seconds = 0.0;
    setting.hf_tail = _truths.hf_plant.tails[r];
  }
  // Short of ringing, the loop's first undershoot grows with a smooth step.
  const double v = (setting.rs_alpha - RsCriticalAlpha(lag)) / kUndershootAlphas + 1.0;
  if (_truths.rs_rings && !setting.rs_ringing && setting.cc_gain < 0 && v > 0.0) {
    const double share = std::min(v, 1.0);
    setting.rs_undershoot = kMostUndershoot * share * share * (3.0 - 2.0 * share);
  }
  return setting;
}

AnalogCircuit AmplifierBoardModel::Filter2(const AmplifierBoardElements& elements) const {
  const FourPole shape = Filter2Shape(elements.LatchBit(kFilter2QLatch, 0), _truths.filter2_high_q);
  const std::array<double, 2> hz = Filter2Hz(elements);
  return Section(shape, 0, hz[0]).Then(Section(shape, 1, hz[1]));
}

bool AmplifierBoardModel::ExternalStimulusOn(const AmplifierBoardElements& elements) const {
  return elements.LatchBit(kStimSourceLatch, 0) || elements.LatchBit(kStimSourceLatch, 1);
}

AnalogCircuit AmplifierBoardModel::Stages(const Setting& setting) const {
  return MonitorStages(setting.filter1_hz, OutputAmplifier(setting.output_gain, setting.output_filter_hz), Filter2Shape(setting.high_q, _truths.filter2_high_q),
                       setting.filter2_hz);
}

AnalogCircuit AmplifierBoardModel::RangeStage(const Setting& setting) const {
  // The probe: the range's gain, its pole and the HF stage.
  return AnalogCircuit::Gain(_truths.range_gain[static_cast<std::size_t>(setting.range)]).Then(HFPath(setting));
}

AnalogCircuit AmplifierBoardModel::HFPath(const Setting& setting) {
  return WithHFTail(HFStageCircuit(setting.hf), setting.hf_tail);
}

AnalogCircuit AmplifierBoardModel::CurrentChain(const AmplifierBoardElements& elements) const {
  const Setting setting = SettingOf(elements);
  return RangeStage(setting).Then(Stages(setting));
}

AnalogCircuit AmplifierBoardModel::CurrentChainToMonitorOne(const AmplifierBoardElements& elements) const {
  const Setting setting = SettingOf(elements);
  return RangeStage(setting).Then(
      MonitorOneStages(setting.filter1_hz, OutputAmplifier(setting.output_gain, setting.output_filter_hz)));
}

void AmplifierBoardModel::TuneOnBoard(AnalogPath& path, const AnalogCircuit& circuit) const {
  path.Retune(OnBoard(circuit, _timing));
}

void AmplifierBoardModel::Retune(const Setting& setting) {
  // Filter 2 stays in the chain when bypassed: the monitor then takes the
  // output amplifier's tap, and the sections keep following.
  const FourPole filter2 = Filter2Shape(setting.high_q, _truths.filter2_high_q);
  // A ringing loop leaves the cell as it is under the rails.
  const AmplifierCell& cell = _truths.cell;
  const double alpha = setting.rs_ringing ? 0.0 : std::clamp(setting.rs_alpha, 0.0, kMostCriticalAlpha);
  if (setting.rs_ringing && !_setting.rs_ringing) ++_rsViolations;
  const AnalogCircuit stages = Stages(setting);
  const AnalogCircuit range = RangeStage(setting);
  const AnalogCircuit pipette = AnalogCircuit::RC(1.0 / (2.0 * std::numbers::pi * setting.stimulus_filter_hz));
  if (setting.cc_gain >= 0) {
    // The probe drives the current and measures it; the cell answers with
    // its potential.
    const double amperes = _truths.cc_amperes_per_volt[static_cast<std::size_t>(setting.cc_gain)];
    const AmplifierCompensation& applied = setting.compensation;
    const double node = cell.stray_farads + _truths.cc_input_farads - applied.c_fast1_farads - applied.c_fast2_farads;
    TuneOnBoard(_current, AnalogCircuit::Gain(amperes).Then(range).Tapped().Then(stages));
    TuneOnBoard(_pipette, CellVoltage(cell, node, _truths.cc_input_ohms, amperes));
  } else {
    // G-leak joins behind the HF stage (_leak): its share of the monitor
    // does not depend on the stage's codes.
    AmplifierCompensation atProbe = setting.compensation;
    atProbe.g_leak_siemens = 0.0;
    AnalogCircuit probe = CellCurrent(cell, atProbe, setting.stimulus_filter_hz, alpha).Then(range);
    if (setting.rs_undershoot > 0.0) {
      probe = probe.Then(Undershoot(setting.rs_undershoot, (1.0 - alpha) * cell.series_ohms *
                                                               std::max(cell.membrane_farads, cell.stray_farads)));
    }
    TuneOnBoard(_current, probe.Tapped().Then(stages));
  }
  _leakOn = setting.cc_gain < 0 && setting.compensation.g_leak_siemens != 0.0;
  if (_leakOn) {
    const double leakGain =
        -setting.compensation.g_leak_siemens * _truths.range_gain[static_cast<std::size_t>(setting.range)];
    TuneOnBoard(_leak, pipette.Then(AnalogCircuit::Gain(leakGain)).Tapped().Then(stages));
  }
  const AnalogCircuit testLag = AnalogCircuit::RC(_truths.test_lag_seconds);
  _rsOn = setting.test_route == 1 && setting.rs_share != 0.0;
  if (setting.test_route == 1) {
    const AnalogCircuit atProbe = testLag.Then(AnalogCircuit::Gain(_truths.test_probe_gain))
                                      .Then(AnalogCircuit::TwoPoleLowPass(_truths.test_probe_hz, _truths.test_probe_q))
                                      .Then(HFStageBehindProbe(setting.hf));
    TuneOnBoard(_testRoute, atProbe.Tapped().Then(stages));
    if (_rsOn) {
      TuneOnBoard(_rsRoute,
                  atProbe.Then(AnalogCircuit::Gain(setting.rs_share)).Then(AnalogCircuit::RC(setting.rs_lag_seconds)));
    }
  } else if (setting.test_route == 2) {
    TuneOnBoard(_testRoute,
                testLag.Then(OutputAmplifier(_truths.test_output_gain * setting.output_gain, setting.output_filter_hz))
                    .Tapped()
                    .Then(Section(filter2, 0, setting.filter2_hz[0]))
                    .Tapped()
                    .Then(Section(filter2, 1, setting.filter2_hz[1])));
  }
  const double rate = _truths.integrator_rate[setting.integrator_caps == 2 ? 1 : 0] *
                      (setting.vref_x2 ? kVrefX2IntegratorFactor : 1.0);
  if (setting.test_route == kTestDacRoute) {
    double farads = 0.0;
    if ((setting.integrator_caps & 1) != 0) farads += _truths.scale.injection_farads[2];
    if ((setting.integrator_caps & 2) != 0) farads += _truths.scale.injection_farads[3];
    // The capacitor's current reaches the probe against the integrator's
    // output: the current monitor shows the test DAC inverted.
    TuneOnBoard(_testRoute, AutoZeroed(-_truths.integrator_drive * farads * rate, _truths.auto_zero_hz, _truths.auto_zero_q, true)
                          .Then(range)
                          .Tapped()
                          .Then(stages));
  }
  if (setting.integrator_source != 0) {
    TuneOnBoard(_integrator, AutoZeroed(rate, _truths.auto_zero_hz, _truths.auto_zero_q, false));
  }
  const AmplifierNetworks& networks = setting.networks;
  if (setting.network.Any()) TuneOnBoard(_network, pipette.Then(NetworkSum(networks, setting.network)));
  // The bandwidth the probe's noise reaches the current monitor in.
  const double filter2_hz = std::min(setting.filter2_hz[0], setting.filter2_hz[1]);
  _noiseHz = setting.bypass_filter2
                 ? setting.filter1_hz
                 : 1.0 / std::sqrt(1.0 / (setting.filter1_hz * setting.filter1_hz) + 1.0 / (filter2_hz * filter2_hz));
  _setting = setting;
  // The paths just put in use take their inputs from the next conversion.
  _command = std::numeric_limits<double>::quiet_NaN();
  _test = std::numeric_limits<double>::quiet_NaN();
  _frontTest = std::numeric_limits<double>::quiet_NaN();
  _clamp = std::numeric_limits<double>::quiet_NaN();
}

void AmplifierBoardModel::MoveTo(double clock_seconds) {
  _seconds = _clock.MoveTo(clock_seconds);
}

AmplifierBoardModel::Levels AmplifierBoardModel::LevelsOf(const AmplifierBoardElements& elements) const {
  const auto range = static_cast<std::size_t>(_setting.range);
  Levels levels;
  levels.command_factor = _setting.vref_x2 ? kVrefX2CommandFactor : kCommandFactor;
  levels.standing =
      _truths.probe_offset_volts[range] +
      (elements.Element(kProbeOffsetDac) - kProbeOffsetMidScale) / kProbeOffsetMidScale * _truths.probe_offset_span_volts;
  levels.cc_offset =
      (elements.Element(kCCOffsetDac) - kProbeOffsetMidScale) / kProbeOffsetMidScale * _truths.cc_offset_span_volts;
  levels.external_cc = elements.LatchBit(kCCScaleLatch, 1);
  // The old boards use latch 33 bit 0 for their current clamp.
  levels.vmon_factor = elements.LatchBit(kVmonLatch, 0) && !_oldLetter ? 100.0 : 10.0;
  levels.vmon_divisor = _setting.vref_x2 ? 5.0 : 1.0;
  levels.density = _truths.noise_amperes[range] / std::sqrt(kNoiseHz) * _truths.range_gain[range];
  if (_noise) {
    levels.root_filter1 = std::sqrt(_setting.filter1_hz);
    levels.root_monitor = std::sqrt(_noiseHz);
    levels.hum_amplitude = _truths.hum_amperes * _truths.range_gain[range];
  }
  const auto farthest = [&](double root) {
    return std::fabs(levels.standing) + levels.hum_amplitude +
           (_noise ? NormalDraws::kFarthest * levels.density * root : 0.0);
  };
  levels.farthest_filter1 = farthest(levels.root_filter1);
  levels.farthest_monitor = farthest(levels.root_monitor);
  levels.integrator_channel = (_setting.integrator_caps & 1) != 0   ? kOneCapacitorChannel
                              : (_setting.integrator_caps & 2) != 0 ? kTenCapacitorChannel
                                                                    : 0;
  levels.integrator_shown = _setting.integrator_source != 0 && levels.integrator_channel != 0 &&
                            elements.Element(kMuxLatch) == levels.integrator_channel;
  return levels;
}

double AmplifierBoardModel::RouteTap(int tap) const {
  switch (_setting.test_route) {
    case 1:
    case kTestDacRoute: return _testRoute.Tap(tap);
    case 2: return tap >= kOutputAmplifierTap ? _testRoute.Tap(tap - kOutputAmplifierTap) : 0.0;
    default: return 0.0;
  }
}

double AmplifierBoardModel::ScaledExternal(const AmplifierDrive& drive) const {
  return _setting.stimulus_source ? drive.external * _setting.stimulus_scale : 0.0;
}

double AmplifierBoardModel::Command(const AmplifierDrive& drive) const {
  // The scaled external stimulus joins the command volt for volt.
  return drive.stimulus * _truths.stimulus_gain * _levels.command_factor + ScaledExternal(drive) +
         _truths.stimulus_offset_volts + _setting.compensation.pipette_offset_volts;
}

const AmplifierMonitors& AmplifierBoardModel::Convert(const AmplifierBoardElements& elements,
                                                      const AmplifierDrive& drive, double seconds) {
  MoveTo(seconds);
  // The elements change only by words.
  if (elements.Words() != _wordsSeen || !_tuned) {
    _wordsSeen = elements.Words();
    _tuned = true;
    if (const Setting setting = SettingOf(elements); !(setting == _setting)) Retune(setting);
    _levels = LevelsOf(elements);
    ++_decodings;
  }

  const AmplifierCell& cell = _truths.cell;
  const double external = ScaledExternal(drive);
  const double command = Command(drive);
  const bool networkShown = _setting.network.Any();
  const bool currentClamp = _setting.cc_gain >= 0;
  if (command != _command) {
    if (!currentClamp) _current.Drive(_seconds, command - cell.bath_volts);
    if (_leakOn) _leak.Drive(_seconds, command - cell.bath_volts);
    if (networkShown) _network.Drive(_seconds, command - cell.bath_volts);
    _command = command;
  }
  if (currentClamp) {
    const double externalCC = _levels.external_cc ? drive.external_cc : 0.0;
    if (const double clamp = drive.stimulus * _truths.stimulus_gain + external + externalCC + _levels.cc_offset;
        clamp != _clamp) {
      _current.Drive(_seconds, clamp);
      _pipette.Drive(_seconds, clamp);
      _clamp = clamp;
    }
  }
  if (drive.test != _test || drive.front_test != _frontTest) {
    if (_setting.test_route != 0) _testRoute.Drive(_seconds, drive.test);
    if (_rsOn) _rsRoute.Drive(_seconds, drive.test);
    if (_setting.integrator_source != 0) {
      // Unshown, the integrator moves on only where its input changes.
      if (!_levels.integrator_shown) _integrator.Sample(_seconds);
      _integrator.Drive(_seconds, _setting.integrator_source == kIntegratorFromTestDac ? drive.test : drive.front_test);
    }
    _test = drive.test;
    _frontTest = drive.front_test;
  }
  // The board's ADCs read the monitors at their own instant.
  const double sampled = _seconds + _timing.adc_delay_seconds;
  _monitors.integrator = !_levels.integrator_shown ? 0.0
                         : _truths.integrator_at_rail
                             ? kLimitVolts
                             : Limit(_integrator.Sample(sampled) + _truths.integrator_rest_volts);
  _monitors.integrator_channel = _levels.integrator_channel;
  double current = _current.Sample(sampled);
  // The pipette potential: in voltage clamp the cell's side output.
  const double pipette = (currentClamp ? _pipette.Sample(sampled) : _current.Side(0)) + cell.bath_volts;
  _monitors.test_behind_filter1 = 0.0;
  if (_leakOn) current += _leak.Sample(sampled);
  if (_setting.test_route != 0) {
    current += _testRoute.Sample(sampled);
    if (_setting.test_route == 1) _monitors.test_behind_filter1 = _testRoute.Tap(kFilter1Tap);
  }
  _monitors.rs_correction = _rsOn ? _rsRoute.Sample(sampled) : 0.0;
  _monitors.network = networkShown ? Limit(_network.Sample(sampled)) : 0.0;
  // The probe's noise, in the bandwidth of each tap, and the mains' hum.
  const double hum = _noise ? _levels.hum_amplitude * SineOfCycles(kHumHz * _seconds) : 0.0;
  const double noise = Gaussian();
  const double standing = _levels.standing;
  const double density = _levels.density;
  const auto noisy = [&](double volts, double root) {
    return volts + standing + hum + (_noise ? noise * density * root : 0.0);
  };
  const double reference = drive.reference * _setting.reference_gain;
  current += reference * _setting.output_gain;
  const auto tap = [&](int k) {
    return _current.Tap(k) + RouteTap(k) + (_leakOn ? _leak.Tap(k) : 0.0) +
           (k < kOutputAmplifierTap ? reference : reference * _setting.output_gain);
  };
  const double probeTap = tap(kProbeTap);
  const double filter1Tap = tap(kFilter1Tap);
  const double outputTap = tap(kOutputAmplifierTap);
  const double monitorTap = _setting.bypass_filter2 ? outputTap : current;
  const double probe = noisy(probeTap, _levels.root_filter1);
  const double filter1 = noisy(filter1Tap, _levels.root_filter1);
  const double monitor = _setting.output_gain * noisy(monitorTap / _setting.output_gain, _levels.root_monitor);
  // Against the clipping level less a thousandth for the sums' rounding.
  constexpr double kClear = 0.999 * kClippingVolts;
  _clearOfClipping = std::max(std::fabs(probeTap), std::fabs(filter1Tap)) + _levels.farthest_filter1 < kClear &&
                     std::fabs(monitorTap) + std::fabs(_setting.output_gain) * _levels.farthest_monitor < kClear;
  const double monitor1 = _setting.output_gain * noisy(outputTap / _setting.output_gain, _levels.root_filter1);
  _monitors.filter2_first =
      -Limit(noisy(tap(kFilter2FirstTap) / _setting.output_gain, _levels.root_monitor) * _setting.output_gain);
  _monitors.command = command;
  _monitors.mux_noise = Gaussian() * _truths.mux_noise_volts;
  _monitors.probe = Limit(probe);
  _monitors.filter1 = Limit(filter1);
  _monitors.current1 = Limit(monitor1);
  _monitors.current = Limit(monitor);
  if (_setting.rs_ringing) {
    // The loop rings at the rate its lag allows, from rail to rail.
    const double rail = std::sin(_seconds / _setting.rs_lag_seconds) >= 0.0 ? kLimitVolts : -kLimitVolts;
    _monitors.probe = _monitors.filter1 = _monitors.current1 = _monitors.current = rail;
  }
  if (_truths.current_monitor_stuck_volts) _monitors.current = *_truths.current_monitor_stuck_volts;
  _monitors.voltage = _truths.voltage_monitor_stuck_volts
                          ? *_truths.voltage_monitor_stuck_volts
                          : Limit(pipette * _levels.vmon_factor / _levels.vmon_divisor);
  _monitors.clipping = _setting.rs_ringing || std::fabs(probe) > kClippingVolts ||
                       std::fabs(monitor) > kClippingVolts || std::fabs(filter1) > kClippingVolts;
  return _monitors;
}
