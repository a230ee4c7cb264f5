/*
 * Measures voltage, current and noise through the amplifier's monitor signals and changes the
 * recording mode from those readings. Sample makes one averaged acquisition, ReadVmon and ReadImon
 * scale it, and SetModeGently stores the result as the hold value before it switches. The noise
 * functions share one variance measurement and differ in which variance they use.
 * T3Base::BoardState carries a copy of panel settings; SetModeGently and MeasureVariance first put
 * back a copy marked as saved, so they do not measure under temporary settings.
 */
#include "amplifier/T3Auto.h"

#include <algorithm>
#include <cmath>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3AutoSampling.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "numerics/VectorInt.h"

namespace T3Auto {

// The variable hides the type of the same name inside this namespace, which is why InitModule
// writes T3Scale::CFastTable in full.
T3Scale::CFastTable CFastTable;
bool CheckTimeout = true;

void InitModule() {
  CheckTimeout = true;
  InitTempState();
  CFastTable = T3Scale::CFastTable{};
}

namespace {

// The first samples settle after the multiplexer's switch; the last two
// may still carry the end of the sweep.
constexpr std::int32_t kSettlingSamples = 10;
constexpr std::int32_t kTrailingSamples = 2;
// Both bounds apply to the whole sweep, settling and trailing samples included, so the mean covers
// at least 4 and at most 388 samples.
constexpr std::int32_t kMinSamples = 16;
constexpr std::int32_t kMaxSamples = 400;
constexpr double kSampleInterval = 1e-4;

constexpr std::uint8_t kMuxStimulus = 10;
// More than one sweep holds: 500 plus 12 is cut to 400 samples, of which 388 are averaged.
constexpr std::int32_t kGentlePoints = 500;
// A potential outside this window is no resting cell: hold at 0 instead.
constexpr double kLowestRest = -0.2;
constexpr double kHighestRest = 0.1;
constexpr double kHoldGrid = 0.002;

constexpr std::int32_t kModeCurrentClamp = 2;

// Into a gain range the current clamp has, through the gain that keeps the
// monitor in range on the way.
void CurrentClampRange() {
  const T3Types::AmplifierState& state = T3Types::State;
  // Range 0 is kept only when the high current-clamp gains exist; otherwise the target is 1. The
  // setters run only if the range has to change.
  const std::int32_t target = state.Range == 0 && state.HasHighCCGains ? 0 : 1;
  if (state.Range < target) {
    T3Panel::SetGain(0);
    T3Panel::SetRange(target);
  } else if (state.Range > target) {
    // Coming down from a higher range, the range changes before the gain, the reverse of the way
    // up.
    T3Panel::SetRange(target);
    T3Panel::SetGain(5);
  }
}

}  // namespace

// Leaves TempStateSaved alone: ResetTempState plays the copy back only if the flag is set
// separately.
void CopyTempState() {
  const T3Types::AmplifierState& state = T3Types::State;
  T3Types::BoardState& board = T3Base::BoardState;
  board.TempCSlowRange = state.CSlowRange;
  board.TempMux = state.Mux;
  board.TempFilter1 = state.Filter1;
  board.TempF2Frequency = state.F2Frequency;
  board.TempGain = state.Gain;
  board.TempRsOn = state.RsOn;
  board.TempRsFraction = state.RsFraction;
  board.TempStimFilter = state.StimFilter != 0;
  board.TempCSlow = state.CSlow;
  board.TempGSeries = state.GSeries;
}

// Plays the copy back without looking at the flag. The C-slow range, C-slow and G-series copies
// are not written back here.
void DoResetTempState() {
  T3Types::BoardState& board = T3Base::BoardState;
  T3Panel::SetMux(board.TempMux);
  T3Panel::SetFilter1(board.TempFilter1);
  T3Panel::SetF2Frequency(board.TempF2Frequency);
  T3Panel::SetGain(board.TempGain);
  T3Panel::SetRsOn(board.TempRsOn);
  T3Panel::SetRsFraction(board.TempRsFraction);
  T3Panel::SetStimFilter(board.TempStimFilter ? 1 : 0);
  // Reads the live state, so it must follow the SetRsOn and SetRsFraction calls above.
  if (T3Types::State.RsOn) T3Panel::SetRsComp(T3Types::State.RsFraction);
  board.TempStateSaved = false;
}

void InitTempState() {
  T3Types::BoardState& board = T3Base::BoardState;
  board.TempStateSaved = false;
  board.CSlowRefCount = 50;
  board.CSlowRefVHold = 0.0;
  board.VpOffsetStep = 0.001;
  board.VpOffsetTime = 0.0;
  // Fills the copy from the present settings, so that it holds real values even before anything is
  // saved.
  CopyTempState();
}

void ResetTempState() {
  if (T3Base::BoardState.TempStateSaved) DoResetTempState();
}

// The flag addMuxOffset both routes the multiplexer to the ADC and adds its offset. A failed
// acquisition gives 0.0, which looks like a true zero reading.
double Sample(std::int32_t input, std::int32_t points, bool addMuxOffset) {
  const std::int32_t count =
      std::clamp(points + kSettlingSamples + kTrailingSamples, kMinSamples, kMaxSamples);
  double interval = kSampleInterval;
  // Into the response array: a tracking C-slow run plays its template in
  // DataArray again.
  if (!Acquired(T3AD::Sample(input, interval, StimArray, count, addMuxOffset))) return 0.0;
  double mean = VectorInt::Mean(StimArray.data() + kSettlingSamples,
                                count - kSettlingSamples - kTrailingSamples);
  // The offset is in ADC units, so it is added before the conversion to volts.
  if (addMuxOffset) mean += T3Panel::GetMuxAdcOffset();
  return ZRV::AdcRealUnitsToVolts(input, mean);
}

double ReadVmon(std::int32_t points) {
  const T3Types::AmplifierState& state = T3Types::State;
  if (T3Base::IsTlv3N || state.HasInternalVmon) {
    return Sample(state.VmonAdc, points, false) * state.VmonFactor - state.VmonOffset;
  }
  // Copied because state refers to the live state, which SetMux may change; the old position is
  // needed for the restore below.
  const std::uint8_t mux = state.Mux;
  if (mux != kMuxStimulus) T3Panel::SetMux(kMuxStimulus);
  const double volts = Sample(state.MuxAdc, points, true) / -state.StimDacScale;
  if (mux != kMuxStimulus) T3Panel::SetMux(mux);
  return volts;
}

double ReadImon(std::int32_t points) {
  return Sample(T3Types::State.ImonAdc, points, false) / T3Types::State.CurrentGain;
}

bool SetModeGently(std::int32_t mode) {
  ResetTempState();
  T3Error::Error = 0;
  T3Types::AmplifierState& state = T3Types::State;
  if (mode == kModeCurrentClamp) {
    CurrentClampRange();
    // The current is read before SetMode, while the old mode is still active. If this fails, mode
    // and CCIHold stay unchanged, but the gain and range may already have moved.
    const double current = ReadImon(kGentlePoints);
    if (T3Error::Error != 0) return false;
    state.CCIHold = current;
  } else {
    double volts = ReadVmon(kGentlePoints);
    if (T3Error::Error != 0) return false;
    if (volts < kLowestRest || volts > kHighestRest) volts = 0.0;
    // Rounds to the nearest 2 mV: -0.0713 V is -35.65 steps, rounded to -36, which gives -0.072 V.
    state.VHold = kHoldGrid * std::round(volts / kHoldGrid);
  }
  T3Panel::SetMode(mode);
  return true;
}

void MeasureVariance(std::int32_t input, double interval, double& variance, double& blockVariance,
                     bool muxToAdc) {
  ResetTempState();
  T3Panel::SetQMuxAdc(muxToAdc);
  ADMeasure::Variance(input, interval, variance, blockVariance);
}

namespace {

// Both come from the same acquisition, in squared ADC units.
struct Variances {
  double samples = 0.0;
  double blockMeans = 0.0;
};

Variances CurrentMonitorVariances() {
  Variances variances;
  MeasureVariance(T3Types::State.ImonAdc, kSampleInterval, variances.samples, variances.blockMeans, false);
  return variances;
}

// The RMS current of a variance of the current monitor's codes.
double NoiseAmperes(double variance) {
  const T3Types::AmplifierState& state = T3Types::State;
  // The root comes first because volts and amperes scale with the codes, not with their squares: a
  // variance of 9 is converted as 3 codes.
  return ZRV::AdcRealUnitsToVolts(state.ImonAdc, std::sqrt(variance)) / state.CurrentGain;
}

}  // namespace

double MeasureNoise() { return NoiseAmperes(CurrentMonitorVariances().samples); }

// Runs an acquisition of its own, so its result and that of MeasureNoise come from different
// stretches of signal.
double Measure50HzNoise() { return NoiseAmperes(CurrentMonitorVariances().blockMeans); }

// Follows the live Filter1 setting, so ask again after the filter has changed.
double CSlowFilterDelay() { return T3Types::State.Filter1 == 1 ? 3.2e-5 : 5.9e-5; }

}  // namespace T3Auto
