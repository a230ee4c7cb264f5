// The automatic C-fast compensation: the lookup turns a 16-point response
// into corrections with the board's table; the computed method nulls a
// charge difference with C-fast 2 and scans the time-constant steps.
#include "amplifier/T3AutoCFast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3AutoSampling.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "foundation/RealTime.h"

namespace T3Auto {

namespace {

constexpr std::int32_t kResponsePoints = T3Scale::kCFastPoints;
constexpr double kLookupAmplitude = 0.01;
// A response that needed a lower amplitude than this clipped.
constexpr double kLeastLookupAmplitude = 0.009;
// With the 0.3 us per unit of ratio below, one correction asks for a change of at most 0.75 us.
constexpr double kMostTauRatio = 2.5;
constexpr double kTauPerRatio = 3e-7;
constexpr double kShortestTau = 1.5e-6;
constexpr double kTauFloorCapacitance = 2e-13;
constexpr double kConvergedCapacitance = 1e-13;
constexpr double kConvergedTau = 1e-6;
constexpr std::int32_t kWideFilter1 = 1;
constexpr std::int32_t kNarrowFilter1 = 2;
// With the 7-point windows a half period is 1 + 2 x 7 = 15 points, 75 us.
constexpr double kComputedInterval = 5e-6;
constexpr std::int32_t kComputedCycles = 10;
constexpr int kAmplitudeSteps = 6;


T3Types::AmplifierState& State() { return T3Types::State; }

double DotProduct(const std::array<float, kResponsePoints>& row, const CFastResponse& q) {
  double sum = 0.0;
  for (std::size_t i = 0; i < row.size(); ++i) sum += double{row[i]} * double{q[i]};
  return sum;
}

// CFastLookup forces filter 1 to index 1 or 2 beforehand, so whatever is not narrow here is the
// wide filter, whose table also depends on the range.
std::int32_t TableOf(std::int32_t filter1) {
  if (filter1 == kNarrowFilter1) return 0;
  return State().Range == 2 ? 2 : 1;
}

// The two flags are separate: a response that fitted only at a lowered amplitude or through the
// narrow filter can be ok, and its corrections are applied, yet it does not count as converged.
struct PassResult {
  bool ok = false;
  bool converged = false;
};

// One lookup pass; the corrections applied unless a table value is no
// number.
PassResult SetAmpsAndTau(RealTime::TimeSeconds deadline, std::int32_t cycles, std::int32_t table,
                         std::int32_t filter, bool adjustTau) {
  T3Types::AmplifierState& state = State();
  PassResult pass;
  double amplitude = kLookupAmplitude;
  // The row belongs to the time constant in force while the response is measured, so it is fixed
  // before the correction below changes CFastTau.
  const std::int32_t row = CFastRow(state.CFastTau);
  CFastResponse q{};
  pass.ok = GetFunction(CFastTable.Tables[static_cast<std::size_t>(table)].SampleInterval, amplitude, cycles, q,
                        deadline);
  if (T3Error::Error != 0) return pass;
  const double oldTau = state.CFastTau;
  const double oldC1 = state.CFast1;
  const double oldC2 = state.CFast2;
  // A single halving, 10 mV to 5 mV, already falls below the 9 mV limit. With the wide filter the
  // response is then taken again through the narrow one, starting from the lowered amplitude, and
  // table 0 has to replace the wide filter's table to match it.
  if (!pass.ok || amplitude < kLeastLookupAmplitude) {
    pass.converged = false;
    if (filter == kWideFilter1) {
      T3Panel::SetFilter1(kNarrowFilter1);
      table = 0;
      pass.ok = GetFunction(CFastTable.Tables[0].SampleInterval, amplitude, cycles, q, deadline);
      // This exit leaves the narrow filter set; CFastLookup puts filter 1 back for every outcome.
      if (T3Error::Error != 0) return pass;
    }
  } else {
    pass.converged = true;
    pass.ok = true;
  }
  const T3Scale::CFastLookup& lookup = CFastTable.Tables[static_cast<std::size_t>(table)];
  const auto k = static_cast<std::size_t>(row);
  const double d1 = DotProduct(lookup.CFast1[k], q);
  const double d2 = DotProduct(lookup.CFast2[k], q);
  const double d3 = adjustTau && pass.ok ? DotProduct(lookup.Tau[k], q) : 0.0;
  // Tested before anything is written, because a NaN subtracted from the state would carry into
  // each later pass. The cleared result makes the pass count as not converged.
  if (!std::isfinite(d1) || !std::isfinite(d2) || !std::isfinite(d3)) {
    // A table value that is no number corrects nothing.
    pass = PassResult{};
  } else {
    // The time constant goes first because its correction is scaled by the C-fast 2 that was in
    // force during the measurement, before d2 is taken off.
    if (adjustTau && pass.ok) {
      state.CFastTau = CorrectedCFastTau(state.CFastTau, d3, state.CFast2);
      T3Panel::SetCFastTau(state.CFastTau);
    }
    state.CFast1 -= d1;
    state.CFast2 -= d2;
    MoveCFastDeficit(state.CFast1, state.CFast2);
    T3Panel::SetCFast1(state.CFast1);
    T3Panel::SetCFast2(state.CFast2);
    if (pass.converged) {
      // The capacitance test looks at the change of the sum, so 0.3 pF moved from one component to
      // the other counts as no change. The old values were saved before the corrections, and the
      // deficit move is included.
      pass.converged = std::fabs((oldC1 - state.CFast1) + (oldC2 - state.CFast2)) < kConvergedCapacitance &&
                       std::fabs(oldTau - state.CFastTau) < kConvergedTau;
    }
  }
  if (state.Filter1 != filter) T3Panel::SetFilter1(filter);
  return pass;
}

bool CFastLookup() {
  ResetTempState();
  T3Types::AmplifierState& state = State();
  T3Types::BoardState& board = T3Base::BoardState;
  const RealTime::TimeSeconds deadline = RealTime::GetTime() + T3Base::TimeoutCFast;
  // Cleared first because each later step takes a nonzero value as its own failure and would stop
  // at once.
  T3Error::Error = 0;
  // Copied after ResetTempState, so that the values put back at the end are the operator's and not
  // those of a tracking C-slow.
  const T3Types::AmplifierState before = state;
  T3Panel::SetRsOn(false);
  T3Panel::SetRsFraction(0.0);
  T3Panel::SetMux(kMuxCurrent);
  T3Panel::SetStimFilter(0);
  T3Panel::SetGain(0);
  if (state.Filter1 != kWideFilter1 && state.Filter1 != kNarrowFilter1) T3Panel::SetFilter1(kWideFilter1);
  const std::int32_t filter = state.Filter1;
  const std::int32_t table = TableOf(filter);
  const std::int32_t cycles = MaxCycles(kResponsePoints, 40);
  int passes = 0;
  int good = 0;
  int mostPasses = 20;
  // Starting at one good pass leaves two to find. Good passes need not follow each other, and as
  // the loop test allows passes equal to mostPasses, the limits are 11 passes here and 21 for the
  // first lookup.
  if (board.CFastLookupDone) {
    good = 1;
    mostPasses = 10;
  } else {
    board.CFastLookupDone = true;
  }
  PassResult pass;
  do {
    pass = SetAmpsAndTau(deadline, cycles, table, filter, true);
    if (T3Error::Error != 0) break;
    ++passes;
    if (pass.converged) ++good;
  } while (good <= 2 && passes <= mostPasses);
  // A last pass trims only C-fast 1 and 2 at the final time constant; its response must fit for
  // the procedure to succeed.
  if (T3Error::Error == 0) pass.ok = SetAmpsAndTau(deadline, cycles, table, filter, false).ok;
  // Only an error brings the old C-fast 1 and 2 back; without convergence the last corrections
  // stay.
  if (T3Error::Error != 0) {
    pass.ok = false;
    T3Panel::SetCFast1(before.CFast1);
    T3Panel::SetCFast2(before.CFast2);
  }
  T3Panel::SetFilter1(before.Filter1);
  T3Panel::SetF2Frequency(before.F2Frequency);
  T3Panel::SetRsOn(before.RsOn);
  T3Panel::SetRsFraction(before.RsFraction);
  T3Panel::SetMux(before.Mux);
  T3Panel::SetGain(before.Gain);
  T3Panel::SetStimFilter(before.StimFilter);
  const bool success = pass.ok && good > 2 && T3Error::Error == 0;
  if (!success && T3Error::Error == 0) T3Error::Error = kNoConvergence;
  state.CFastStatus = success ? 1 : 2;
  return success;
}

// The charge of the monitor over points first .. first + n - 1 less that
// of the next n, per volt of step and per cycle (volt-seconds per volt); 0
// on an error.
double DeltaIntegral(double amplitude, double dt, RealTime::TimeSeconds deadline, std::int32_t cycles,
                     std::int32_t first, std::int32_t n) {
  const std::int32_t halfPeriod = first + 2 * n;
  // AutoSample may lower this local amplitude, and DoDelta below then divides by the one really
  // played.
  AutoSample(amplitude, StimArray, halfPeriod, cycles, dt, deadline, false);
  // The 0 returned here would look like a perfect null, so callers must test T3Error::Error before
  // using the result.
  if (T3Error::Error != 0) return 0.0;
  ADMeasure::AverageCycles(halfPeriod, cycles, StimArray, SumArray, AvgArray);
  for (std::int32_t i = 0; i < halfPeriod; ++i) {
    SumArray[static_cast<std::size_t>(i)] -= SumArray[static_cast<std::size_t>(i + halfPeriod)];
  }
  return DoDelta(State().MuxAdc, amplitude, SumArray, dt, first, n) / cycles;
}

struct ComputedSettings {
  std::int32_t gain;
  double tolerance;  // F
  std::int32_t nAmp;
  std::int32_t nTau;
};

ComputedSettings ComputedSettingsOf(bool cFastHigh, std::int32_t range) {
  static constexpr std::array<std::array<ComputedSettings, 3>, 2> kSettings{{
      {{{5, 1e-13, 7, 2}, {3, 2e-14, 7, 2}, {0, 1e-14, 7, 2}}},
      {{{4, 1e-12, 9, 3}, {1, 2e-13, 9, 3}, {0, 1e-13, 9, 3}}},
  }};
  return kSettings[cFastHigh ? 1 : 0][static_cast<std::size_t>(std::clamp(range, 0, 2))];
}

// First nulls the charge difference with C-fast 2, then tries each time constant of the scale and
// keeps the one with the least residual. Using up the six steps is no failure; the scan follows
// anyway.
bool DoCFastOnce(const ComputedSettings& settings, RealTime::TimeSeconds deadline) {
  T3Types::AmplifierState& state = State();
  for (int step = 0; step < kAmplitudeSteps; ++step) {
    Mouse::SetWaitOrWatchCursor();
    // Volt-seconds per volt divided by the monitor's volts per ampere give farads, so x can be
    // added to C-fast 2 directly.
    const double x = DeltaIntegral(kLookupAmplitude, kComputedInterval, deadline, kComputedCycles, 1, settings.nAmp) /
                     state.CurrentGain;
    if (T3Error::Error != 0) return false;
    double c2 = state.CFast2 + x;
    // C-fast 2 cannot go below zero, so C-fast 1 takes the rest: 0.5 pF with x = -0.8 pF gives
    // C-fast 2 = 0 and C-fast 1 lowered by 0.3 pF.
    if (c2 < 0.0) {
      T3Panel::SetCFast1(state.CFast1 + c2);
      c2 = 0.0;
    }
    T3Panel::SetCFast2(c2);
    // Tested after the step is applied, so the last small correction is kept too.
    if (std::fabs(x) < settings.tolerance) break;
  }
  double best = state.CFastTau;
  double smallest = 1e20;
  bool found = false;
  for (const double tau : T3Scale::Scale.CFastTau) {
    T3Panel::SetCFastTau(tau);
    // Not divided by the gain, since the residuals are only compared with each other at one gain.
    const double residual = std::fabs(
        DeltaIntegral(kLookupAmplitude, kComputedInterval, deadline, kComputedCycles, 1, settings.nTau));
    if (T3Error::Error != 0) return false;
    if (residual < smallest) {
      smallest = residual;
      // Read from the state, so it is the value the setter left there.
      best = state.CFastTau;
      found = true;
    }
  }
  T3Panel::SetCFastTau(best);
  return found;
}

bool CFastComputed() {
  const WaitCursor cursor;
  ResetTempState();
  T3Types::AmplifierState& state = State();
  const RealTime::TimeSeconds deadline = RealTime::GetTime() + T3Base::TimeoutCFast;
  T3Error::Error = 0;
  const T3Types::AmplifierState before = state;
  const ComputedSettings settings = ComputedSettingsOf(state.CFastHigh, state.Range);
  T3Panel::SetGain(settings.gain);
  T3Panel::SetFilter1(kWideFilter1);
  T3Panel::SetMux(kMuxCurrent);
  T3Panel::SetStimFilter(0);
  T3Panel::SetRsOn(false);
  bool result = DoCFastOnce(settings, deadline);
  // The second round nulls C-fast 2 again with the time constant the first one chose, and its
  // result alone decides.
  if (T3Error::Error == 0) result = DoCFastOnce(settings, deadline);
  if (T3Error::Error != 0) {
    result = false;
    T3Panel::SetCFast1(before.CFast1);
    T3Panel::SetCFast2(before.CFast2);
  }
  T3Panel::SetFilter1(before.Filter1);
  T3Panel::SetF2Frequency(before.F2Frequency);
  T3Panel::SetGain(before.Gain);
  T3Panel::SetMux(before.Mux);
  T3Panel::SetStimFilter(before.StimFilter);
  T3Panel::SetRsOn(before.RsOn);
  state.CFastStatus = result ? 1 : 2;
  if (!result && T3Error::Error == 0) T3Error::Error = kNoConvergence;
  return result;
}

}  // namespace

bool GetFunction(double interval, double& amplitude, std::int32_t cycles, CFastResponse& q,
                 RealTime::TimeSeconds deadline) {
  const bool ok = AutoSample(amplitude, StimArray, kResponsePoints, cycles, interval, deadline, false);
  if (T3Error::Error != 0) return false;
  ADMeasure::AverageCycles(kResponsePoints, cycles, StimArray, SumArray, AvgArray);
  const T3Types::AmplifierState& state = State();
  // Computed after AutoSample so that it uses the amplitude really played. The 2 is there because
  // the difference of the halves contains the response to both steps.
  const double perCode = ZRVBase::AdcUnitsPerVolt[state.MuxAdc] * amplitude * state.CurrentGain * 2.0 * cycles;
  for (std::int32_t i = 0; i < kResponsePoints; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Second half less first, the reverse of DeltaIntegral; hence SetAmpsAndTau subtracts its
    // corrections while DoCFastOnce adds x.
    q[k] = static_cast<float>((SumArray[k + kResponsePoints] - SumArray[k]) / perCode);
  }
  return ok;
}

std::int32_t CFastRow(double tau) {
  // The upper clamp keeps the rounded value within 32 bits. For example 2 us gives 4 and so row 3,
  // while 0 and 0.5 us both give row 0.
  auto row = static_cast<std::int32_t>(std::lround(std::clamp(tau * 2e6, 0.0, 1e6)));
  if (row > 0) --row;
  return std::min(row, T3Scale::kCFastSteps - 1);
}

double CorrectedCFastTau(double tau, double d3, double c2) {
  // The 0.2 pF keeps the quotient finite at C-fast 2 = 0. With d3 = 0.4 pF and c2 = 0.6 pF the
  // ratio is 0.5, so 3 us becomes 2.85 us.
  const double ratio = std::clamp(d3 / (std::fabs(c2) + kTauFloorCapacitance), -kMostTauRatio, kMostTauRatio);
  return std::max(tau - kTauPerRatio * ratio, kShortestTau);
}

void MoveCFastDeficit(double& c1, double& c2) {
  // With c1 = -0.3 pF and c2 = 1 pF the result is 0 and 0.7 pF, the sum unchanged. A deficit
  // larger than the other component is cut off at 0, and two negative values both end at 0.
  if (c1 < 0.0) {
    c2 = std::max(c2 + c1, 0.0);
    c1 = 0.0;
  } else if (c2 < 0.0) {
    c1 = std::max(c1 + c2, 0.0);
    c2 = 0.0;
  }
}

bool CFast() {
  // An all-zero table would make every correction 0, which the lookup could not tell from
  // convergence, so without a loaded table the computed method runs.
  const bool computed = State().CFastHigh || T3Base::ComputedCFast || !T3Init::CFastFileLoaded;
  const bool result = computed ? CFastComputed() : CFastLookup();
  T3Panel::Flush();
  return result;
}

}  // namespace T3Auto
