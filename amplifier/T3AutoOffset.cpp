// The automatic pipette offset and leak compensation: the offset is line
// searched until the mean current is zero, the leak measured with steps of
// 10 mV around the holding potential.
#include <algorithm>
#include <cmath>
#include <optional>

#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3AutoSampling.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "foundation/RealTime.h"
#include "numerics/LinSearch.h"
#include "numerics/VectorInt.h"

namespace T3Auto {

namespace {

constexpr std::int32_t kOffsetFilter1 = 2;
constexpr double kOffsetInterval = 2e-5;
// At 2e-5 s a point, one sweep lasts 96 ms and its last 48 ms are averaged. The count must stay
// within the 4801 elements of DataArray.
constexpr std::int32_t kOffsetPoints = 4800;
// The first half lets the current settle after the last change.
constexpr std::int32_t kSettledFrom = 2400;
constexpr double kLargestDacCode = 4095.0;
constexpr double kLeakStep = 0.01;
constexpr double kLeakInterval = 6e-5;
// Both halves together take 4800 points, which just fits the shared arrays. At 6e-5 s a point each
// step lasts 144 ms, and its last 72 ms are averaged.
constexpr std::int32_t kLeakHalf = 2400;
// The last 1200 points of each step.
constexpr std::int32_t kLeakSettled = 1200;
// The leak (S) that may remain after compensation for GLeak to report success.
constexpr double kLeakLeft = 1e-8;

T3Types::AmplifierState& State() { return T3Types::State; }

// The monitor settings the offset and leak procedures change and put back.
struct MonitorSettings {
  std::uint8_t filter1;
  double f2Frequency;
  std::uint8_t mux;

  // Must be taken before the first panel change. Gain, leak compensation and pipette offset are
  // not part of it, so the procedures save those themselves.
  static MonitorSettings Now() { return {State().Filter1, State().F2Frequency, State().Mux}; }
  void Restore() const {
    T3Panel::SetMux(mux);
    T3Panel::SetFilter1(filter1);
    T3Panel::SetF2Frequency(f2Frequency);
  }
};

// The current monitor on the multiplexer, filter 1 at 10 kHz, no leak
// compensation, the holding potential where the liquid junction is nulled.
void OffsetConfiguration() {
  T3Panel::SetGLeak(0.0);
  T3Panel::SetFilter1(kOffsetFilter1);
  T3Panel::SetMux(kMuxCurrent);
  T3Panel::SetVHold(-State().VLiquidJunction);
}

// A higher gain gives a finer first step: 0.02 at a CurrentGain of 1e9. AdjustVpOffset then clamps
// it.
double OffsetStepForGain() { return 2e7 / State().CurrentGain; }

// Line-searches VpOffset for a zero mean current within the pipette-offset
// DAC's reach.
bool AdjustVpOffset(RealTime::TimeSeconds deadline) {
  T3Types::AmplifierState& state = State();
  T3Types::BoardState& board = T3Base::BoardState;
  const double smallest = 3.125e-4 / state.StimDacScale;
  // The step lives in BoardState between calls and Search multiplies it each time, so it is
  // bounded here. With a StimDacScale of 1 the bounds are 3.125e-4 and 6.25e-3, and a step of 0.02
  // becomes 6.25e-3. The lower bound also keeps the division for mostSteps away from zero.
  board.VpOffsetStep = std::clamp(board.VpOffsetStep, smallest, 20.0 * smallest);
  const T3Scale::ScaleRecord& scale = T3Scale::Scale;
  // The offsets that DAC codes 0 and 4095 stand for. With a zero of 2048 and a scale of 10000 the
  // search runs from -0.2048 to 0.2047.
  const double lower = -scale.VpOffsetZero / scale.VpOffsetScale;
  const double upper = (kLargestDacCode - scale.VpOffsetZero) / scale.VpOffsetScale;
  T3Error::Error = 0;
  // The number of starting steps that cross the whole range, which bounds a search that never
  // settles: a range of 0.4 at a step of 0.005 gives 80.
  const auto mostSteps = static_cast<std::int32_t>((upper - lower) / board.VpOffsetStep);
  LinSearch::LinSearchState search{};
  LinSearch::Init(lower, upper, board.VpOffsetStep, smallest, 200.0 * smallest, search);
  for (std::int32_t steps = 1;; ++steps) {
    Mouse::SetWaitOrWatchCursor();
    double interval = kOffsetInterval;
    if (!Acquired(T3AD::Sample(state.ImonAdc, interval, DataArray, kOffsetPoints, false))) return false;
    // The mean stays in ADC codes, since the search only looks for its zero.
    const double mean = VectorInt::Mean(DataArray.data() + kSettledFrom, kOffsetPoints - kSettledFrom);
    LinSearch::Next(state.VpOffset, mean, search);
    // Set before the Done test, so that the final offset also reaches the panel.
    T3Panel::SetVpOffset(state.VpOffset);
    if (search.Done) return !search.AtLimit;
    // A time-out sets its own error. Running out of steps, like ending at a limit, sets none, and
    // DoVpOffset then reports kNoConvergence.
    if (TimedOut(deadline) || steps > mostSteps) return false;
  }
}

// Searches twice under one deadline: first at gain 0, then, from the offset found there, at the
// operator's gain with a step to match. ResetTempState puts the operator's panel back, so it has
// to come before the settings are saved.
bool DoVpOffset(RealTime::TimeSeconds deadline) {
  ResetTempState();
  T3Types::AmplifierState& state = State();
  const MonitorSettings monitor = MonitorSettings::Now();
  const std::uint8_t gain = state.Gain;
  const double vpOffset = state.VpOffset;
  const double gLeak = state.GLeak;
  T3Panel::SetGLeak(0.0);
  T3Panel::SetGain(0);
  OffsetConfiguration();
  T3Base::BoardState.VpOffsetStep = OffsetStepForGain();
  bool found = AdjustVpOffset(deadline);
  // Skipped when the operator's gain was 0 already. The gain is put back even after a failed first
  // search, but the second is then left out, which also keeps the first one's error, as
  // AdjustVpOffset clears it on entry.
  if (gain != state.Gain) {
    T3Panel::SetGain(gain);
    if (found) {
      T3Base::BoardState.VpOffsetStep = OffsetStepForGain();
      found = AdjustVpOffset(deadline);
    }
  }
  monitor.Restore();
  T3Panel::SetGLeak(gLeak);
  if (!found) {
    T3Panel::SetVpOffset(vpOffset);
    if (T3Error::Error == 0) T3Error::Error = kNoConvergence;
  }
  return found;
}

// The conductance between the two halves of a ±10 mV step pair (S);
// nothing when the acquisition failed.
std::optional<double> StepConductance(double lowVolts, double highVolts, double perVolt) {
  T3Types::AmplifierState& state = State();
  double interval = kLeakInterval;
  const bool acquired = Acquired(
      T3AD::StimAndSample(state.StimDac, state.ImonAdc, interval, StimArray, DataArray, 2 * kLeakHalf, false, false));
  // The stimulus ends on the upper step, so the holding potential is set again before the result
  // is looked at, whether or not the acquisition worked.
  T3Panel::SetVHold(state.VHold);
  if (!acquired) return std::nullopt;
  // The argument is the index just past a step: 2400 averages points 1200 to 2399, 4800 averages
  // points 3600 to 4799.
  const auto settledMean = [&](std::int32_t end) {
    return ZRV::AdcRealUnitsToVolts(state.ImonAdc,
                                    VectorInt::Mean(DataArray.data() + end - kLeakSettled, kLeakSettled));
  };
  const double low = settledMean(kLeakHalf);
  const double high = settledMean(2 * kLeakHalf);
  // perVolt turns the DAC volts back into the 0.02 V between the steps. A monitor difference of
  // 0.2 V at a gain of 1e9 gives 0.2 / 0.02 / 1e9 = 1e-8 S.
  return (high - low) / ((highVolts - lowVolts) * perVolt) / state.CurrentGain;
}

}  // namespace

bool VpOffset() {
  const WaitCursor cursor;
  const bool found = DoVpOffset(RealTime::GetTime() + T3Base::TimeoutOffset);
  // Noted after a failure too, since Search measures its delay from this time.
  T3Base::BoardState.VpOffsetTime = RealTime::GetTime();
  return found;
}

bool Search() {
  T3Types::AmplifierState& state = State();
  T3Types::BoardState& board = T3Base::BoardState;
  const RealTime::TimeSeconds now = RealTime::GetTime();
  // Too soon after the last offset run: nothing on the panel has been touched yet.
  if (board.VpOffsetTime + state.SearchDelay > now) return false;
  ResetTempState();
  const RealTime::TimeSeconds deadline = now + T3Base::TimeoutOffset;
  T3Error::Error = 0;
  const WaitCursor cursor;
  const MonitorSettings monitor = MonitorSettings::Now();
  const double vpOffset = state.VpOffset;
  const double gLeak = state.GLeak;
  OffsetConfiguration();
  // Widens the step left by the last run to cover drift quickly; the clamp in AdjustVpOffset
  // limits it to 20 times the smallest.
  board.VpOffsetStep *= 8.0;
  const bool found = AdjustVpOffset(deadline);
  monitor.Restore();
  T3Panel::SetGLeak(gLeak);
  if (!found) {
    // The old offset and settings must be back before DoVpOffset runs, because it saves what it
    // finds as its own values to restore. It works within what is left of the same deadline.
    T3Panel::SetVpOffset(vpOffset);
    DoVpOffset(deadline);
  }
  board.VpOffsetTime = RealTime::GetTime();
  return found;
}

bool GLeak() {
  ResetTempState();
  const WaitCursor cursor;
  T3Types::AmplifierState& state = State();
  const RealTime::TimeSeconds deadline = RealTime::GetTime() + T3Base::TimeoutGLeak;
  T3Error::Error = 0;
  const double perVolt = 1.0 / state.StimDacScale;
  const double gLeak = state.GLeak;
  const MonitorSettings monitor = MonitorSettings::Now();
  T3Panel::SetMux(kMuxCurrent);
  T3Panel::SetFilter1(kOffsetFilter1);
  // DAC volts for 10 mV either side of the holding potential: with a StimDacScale of 10 and -70 mV
  // they are -0.8 and -0.6.
  double low = (state.VHold - kLeakStep) / perVolt;
  double high = (state.VHold + kLeakStep) / perVolt;
  const auto lowCode = static_cast<std::int16_t>(ZRV::VoltsToDacUnits(state.StimDac, low));
  const auto highCode = static_cast<std::int16_t>(ZRV::VoltsToDacUnits(state.StimDac, high));
  // Here StimArray holds the stimulus and DataArray takes the response, the reverse of AutoSample.
  // Both passes play the same codes.
  std::fill_n(StimArray.begin(), kLeakHalf, lowCode);
  std::fill_n(StimArray.begin() + kLeakHalf, kLeakHalf, highCode);
  bool ok = false;
  // The first pass measures the leak and compensates it, the second measures what is left. With
  // 5e-8 S and then 4e-10 S, ok is false after the first pass and true after the second.
  for (int pass = 0; pass < 2; ++pass) {
    Mouse::SetWaitOrWatchCursor();
    if (TimedOut(deadline)) continue;
    const std::optional<double> g = StepConductance(low, high, perVolt);
    if (!g) break;
    ok = std::fabs(*g) < kLeakLeft;
    // The measurement runs with the present compensation active, so the result is a remainder to
    // add, of either sign.
    T3Panel::SetGLeak(state.GLeak + *g);
  }
  monitor.Restore();
  // A pass that ran out of time has not confirmed the compensation.
  ok = ok && T3Error::Error == 0;
  if (!ok) {
    if (T3Error::Error == 0) T3Error::Error = kNoConvergence;
    T3Panel::SetGLeak(gLeak);
  }
  return ok;
}

}  // namespace T3Auto
