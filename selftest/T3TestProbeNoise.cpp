// The probe's noise spectra: the signal path's transfer by a chirp, then
// averaged power spectra of the shielded probe referred to its input and
// averaged in four bands. The buffers are fixed: no allocation per trace.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "acquisition/ChirpReal.h"
#include "acquisition/VrnlBoards.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "foundation/TermIO.h"
#include "numerics/SpectrumReal.h"
#include "numerics/VectorReal.h"
#include "selftest/CText.h"
#include "selftest/Protocol.h"
#include "selftest/T3ChirpReal.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3TestProbe.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"

namespace T3TestProbe {

// Measures one range's noise in two stages that hand over through these shared buffers. A chirp
// first leaves the path's gain per bin in ChirpArray. Fifty traces, each sampled over the last in
// IntArray, then add up to a power spectrum that is divided by that gain twice and compressed into
// Spectrum, from which the band averages are taken. The transfer must therefore come first, and
// nothing may write ChirpArray before the division. The buffers serve one measurement at a time.
std::array<float, 4096> ChirpArray{};
std::array<std::int16_t, 4096> IntArray{};
SpectrumReal::SpectrumRecord Spectrum{};

namespace {

constexpr std::int32_t kPoints = 1024;
constexpr std::int32_t kBins = kPoints / 2;
constexpr double kInterval = 1e-5;
constexpr std::int32_t kChirpRepeats = 3;
constexpr std::int32_t kChirpAcquisitions = 10;
constexpr double kFirstChirpVolts = 8.0;
constexpr double kLastChirpVolts = 0.5;
constexpr double kReferencePhase = -270.0;
constexpr std::int32_t kTaper = 128;
constexpr int kTraces = 50;
constexpr double kFirstGainFactor = 40.0;
constexpr std::int32_t kFullTrim = 4096;
constexpr std::int32_t kLeastTrim = 256;
constexpr std::int32_t kTraceMargin = 2000;
constexpr int kPassesWithoutPause = 5;
constexpr double kCodesPerVolt = 3200.0;
constexpr std::int32_t kBinConstant = 10;
constexpr int kTestCapacitor = 2;
constexpr int kMuxCurrentMonitor = 14;
constexpr int kNoiseFilter1 = 2;
constexpr int kGainForNoise = 5;
constexpr std::int32_t kWideDac = 4095;

struct NoiseRange {
  const char* name;
  std::int32_t hfSwitches;
  std::int32_t probeResistor;
  bool probeSpeed;
  std::int32_t gain;
  double factor;
  double plotTop;  // decades
};
// The position in this table is the range number that MeasureNoise takes and the index into
// results.Noise, so the order must stay low, medium, high.
constexpr std::array<NoiseRange, kNoiseRanges> kRanges = {{
    {"Low range.  ", 0, 0, true, 4, 20.0, -2.0},
    {"Medium range.  ", 1, 2, false, 2, 4.0, 1.0},
    {"High range.  ", 2, 3, false, 0, 1.0, 1.0},
}};

struct Band {
  int first;
  int count;
};
// Positions in the compressed record Spectrum, not raw transform bins: {17, 3} averages its values
// 17, 18 and 19.
constexpr std::array<Band, kNoiseBands> kBands = {{{9, 2}, {17, 3}, {28, 4}, {39, 4}}};

// The averaging's work buffers.
std::array<float, kPoints> work{};
std::array<float, kPoints> imaginary{};
std::array<float, kPoints> window{};
// A real transform of 1024 points has 513 distinct bins, from zero frequency up to and including
// half the sampling rate, hence the extra element.
std::array<float, kBins + 1> accumulator{};

void Wait(double seconds) { VrnlBoards::Wait(seconds); }

// Also undoes what the previous range left behind: SetGainFactor ends with the gain trim lowered,
// and the first gain factor of 40 holds only with the trim back at full scale.
void SetUpRange(const NoiseRange& r) {
  T3Set::HFCompDac(kWideDac);
  T3Set::GainTrimDac(kWideDac);
  T3Set::HFCompSwitches(r.hfSwitches);
  T3Set::ProbeResistor(r.probeResistor);
  T3Set::LowGainCClamp(false);
  T3Set::ProbeSpeed(r.probeSpeed);
  T3Panel::SetGain(r.gain);
  TestIO::WriteString(CText(r.name));
  T3Panel::SetTestRange(kTestCapacitor);
  T3Panel::SetMux(kMuxCurrentMonitor);
  T3Panel::SetFilter1(kNoiseFilter1);
}

// The transfer function into ChirpArray, halving the chirp from 8 V while
// it saturates; FALSE when it saturated down to 0.5 V (the last try's data
// is transformed all the same).
bool MeasureTransfer(const NoiseRange& r) {
  const T3Types::AmplifierState& state = T3Types::State;
  ChirpReal::MakeChirp(kPoints, ChirpArray);
  double amplitude = kFirstChirpVolts;
  std::int32_t codes = 0;
  bool clean = false;
  double interval = kInterval;
  while (true) {
    // Each try starts from the nominal interval again; the value as it stands after the last try
    // is the one the transform gets.
    interval = kInterval;
    clean = T3ChirpReal::AcquireAverage(state.ExtStimDac, state.MuxAdc, amplitude, interval, kPoints, kChirpRepeats,
                                        kChirpAcquisitions, ChirpArray, IntArray, codes, true, true);
    // The tries run at 8, 4, 2, 1 and 0.5 V; at 0.5 V the next half, 0.25 V, would fall below the
    // limit, so the loop ends after five tries at most.
    if (clean || amplitude / 2 < kLastChirpVolts) break;
    amplitude /= 2;
  }
  if (!clean) {
    TermIO::WriteString("Signal too large in Chirp.Acquire");
    TermIO::WriteLn();
  }
  ChirpReal::TransformResponse(kPoints, static_cast<std::int32_t>(codes * r.factor), kReferencePhase,
                               state.ExtStimDac, state.MuxAdc, interval, ChirpArray);
  if (TestBase::DataPlotting) {
    T3TestGraphics::AxesForGainAndPhase(kPoints, kInterval, r.plotTop, r.plotTop - 4, -90, T3TestGraphics::TopWindow,
                                        T3TestGraphics::BottomWindow);
    T3TestGraphics::PlotGainAndPhase(kPoints, ChirpArray, kInterval, T3TestGraphics::TopWindow,
                                     T3TestGraphics::BottomWindow);
  }
  return clean;
}

bool SampleTrace() {
  double interval = kInterval;
  return T3AD::Sample(T3Types::State.MuxAdc, interval, IntArray, kPoints, true);
}

// Doubles the gain factor while the traces stay within the margin, at most
// four times; FALSE when aborted.
bool SetGainFactor(bool pause, double& factor) {
  std::int32_t trim = kFullTrim;
  for (int pass = 1;; ++pass) {
    SampleTrace();
    // The trace judged here was taken at the present trim. One within 2000 codes of its mean stays
    // within about 4000 after a doubling, which leaves room below the 8192 limit of InBounds.
    if (InBounds(IntArray, kPoints, kTraceMargin) && trim > kLeastTrim) {
      trim /= 2;
      // Trim and factor move together, so their product stays 4096 x 40 = 163840; the last step
      // reaches trim 256 with factor 640. Changing one without the other would scale the spectrum
      // wrongly.
      factor *= 2;
      T3Set::GainTrimDac(trim);
      Wait(0.1);
      TestIO::WriteRealFixed(factor, 8, 0);
    }
    if (TestBase::DataPlotting) T3TestGraphics::PlotData(-32000, 32000, kPoints, IntArray, true);
    if (T3TestGraphics::Abort(false)) {
      TestIO::WriteLn();
      return false;
    }
    // Without pause, four passes can do all the doublings and the fifth samples at the final trim.
    // With pause, the passes go on until the operator continues, but the trim still stops at 256.
    if (pause ? T3TestGraphics::DoContinue() : pass >= kPassesWithoutPause) return true;
  }
}

// The averaged spectrum of the traces into the accumulator; FALSE when
// aborted.
bool Average(double gain, double& windowPower, double& meanSum) {
  SpectrumReal::MakeWindow(kPoints, kTaper, window.data(), windowPower);
  SpectrumReal::Zero(accumulator);
  // Summed over all the traces; MeasureNoise divides it by kTraces before compressing.
  meanSum = 0.0;
  TestIO::WriteLn();
  TestIO::WriteString("Go");
  for (int k = 0; k < kTraces; ++k) {
    SampleTrace();
    SpectrumReal::AccumWithMeanAndWindow(IntArray.data(), work.data(), imaginary.data(), gain, kInterval, kPoints,
                                         window.data(), windowPower, meanSum, accumulator.data());
    TestIO::Write('.');
    if (T3TestGraphics::Abort(false)) return false;
  }
  return true;
}

}  // namespace

// The clipping also rejects a steady trace beyond the limits: with a mean of 9000 and a margin of
// 2000 the upper bound is 8192, so the trace fails although it hardly varies. A count of 0 gives
// TRUE; a larger count than the span holds reads past its end.
bool InBounds(std::span<const std::int16_t> samples, std::int32_t count, std::int32_t margin) {
  constexpr std::int32_t kBound = 8192;
  double sum = 0.0;
  for (std::int32_t k = 0; k < count; ++k) sum += samples[static_cast<std::size_t>(k)];
  const auto mean = count > 0 ? static_cast<std::int32_t>(sum / count) : 0;
  // Example with margin 2000: a mean of -7000 lies below -6192, so the lower bound is -8192
  // instead of -9000, while the upper one stays at -5000.
  const std::int32_t lower = mean < margin - kBound ? -kBound : mean - margin;
  const std::int32_t upper = mean > kBound - margin ? kBound : mean + margin;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t v = samples[static_cast<std::size_t>(k)];
    if (v < lower || v > upper) return false;
  }
  return true;
}

// The caller keeps first + count within the record, as nothing is checked here; a count of 0
// divides zero by zero and gives NaN.
double AvgSpectrum(const SpectrumReal::SpectrumRecord& record, int first, int count) {
  double sum = 0.0;
  for (int k = first; k < first + count; ++k) sum += record.Values[static_cast<std::size_t>(k)];
  return sum / count;
}

// Infinity and NaN both come out as NaN, so an unusable band has a single form. A chirp that
// saturated at every amplitude voids all four bands, even though the traces were still taken and
// plotted.
double NoiseBandValue(double average, bool cleanTransfer) {
  // A gain of 0 on the way, or a transfer that could not be measured,
  // leaves nothing to judge.
  return cleanTransfer && std::isfinite(average) ? average : std::numeric_limits<double>::quiet_NaN();
}

void MeasureNoise(int range, double scale, bool pause, ProbeTestResults& results) {
  const NoiseRange& r = kRanges[static_cast<std::size_t>(range)];
  SetUpRange(r);
  const bool clean = MeasureTransfer(r);
  // The transfer needed the test range and the range's own gain; the noise is taken with test
  // range 0 and one common gain for all ranges. The wait comes before the first trace that sets
  // the gain factor.
  T3Panel::SetTestRange(0);
  T3Panel::SetGain(kGainForNoise);
  Wait(0.5);
  double factor = kFirstGainFactor;
  SpectrumReal::BinConstant = kBinConstant;
  TestIO::WriteString("gain =");
  TestIO::WriteRealFixed(factor, 8, 0);
  if (!SetGainFactor(pause, factor)) return;
  double windowPower = 0.0;
  double meanSum = 0.0;
  // At factor 40 the codes are scaled by scale / 128000, at factor 640 by scale / 2048000. An
  // abort here leaves a partial sum in the accumulator, which the next Average clears, and
  // Spectrum still holds the previous measurement.
  if (!Average(scale / (kCodesPerVolt * factor), windowPower, meanSum)) return;
  TestIO::WriteString("done.");
  // Referred to the input: divided by the squared gain.
  VectorReal::Divide(accumulator.data(), ChirpArray.data(), accumulator.data(), kBins);
  // The second pass is intended: the accumulator holds power, so a bin of 8 with a gain of 2
  // becomes 4 and then 2, which is 8 / 2².
  VectorReal::Divide(accumulator.data(), ChirpArray.data(), accumulator.data(), kBins);
  SpectrumReal::Compress(accumulator.data(), meanSum / kTraces, kInterval, kPoints, kTraces, Spectrum);
  SpectrumReal::MakePlotCoords(T3TestGraphics::DataWindow, Spectrum);
  SpectrumReal::PlotSpectrum(T3TestGraphics::DataWindow, Spectrum);
  // Results are written only from here on, after both abort exits, so a range's bands are replaced
  // together or not at all.
  for (int b = 0; b < kNoiseBands; ++b) {
    const Band& band = kBands[static_cast<std::size_t>(b)];
    Protocol::MeasuredValue& result = results.Noise[range][b];
    result.Value = NoiseBandValue(AvgSpectrum(Spectrum, band.first, band.count), clean);
    Protocol::WriteLn();
    Protocol::WriteRealValue(result);
  }
  TestIO::WriteLn();
}

}  // namespace T3TestProbe
