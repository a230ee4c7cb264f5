/*
 * Builds the kernels in T3Auto::CFastTable by moving one amplifier setting at a time and inverting
 * the responses' derivatives. MakeCFastTable sets a configuration, checks its noise, then for each
 * measured time constant has MakeCFastFcns fill CFastFcns through GetFunction and AutoSample, and
 * MakeKernels turn these into kernels through MakeCFastMatrix and ComputeEigenfunction. The steps
 * hand data on in shared module arrays (OutArray, SumArray, CFastFcns, MatrixBuffer) that the next
 * measurement overwrites, so their order matters and two runs must not overlap. The amplifier
 * state is copied at the start and loaded back at the end.
 */
#include "calibration/T3MakeAuto.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "numerics/GaussJordan.h"
#include "numerics/VectorInt.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"
#include "selftest/TestResultsBlock.h"
#include "shell/Mouse.h"

namespace T3MakeAuto {

std::array<Function, kFunctions> CFastFcns{};
Function NormData{};
// MakeCFastTable sets this for each table before MakeKernels divides by it. MakeCFastFcns takes
// the frequency as an argument instead; the two must agree, or the kernels no longer cancel the
// functions' scale.
double ScaleHz = 0.0;

namespace {

constexpr std::int32_t kHalfPeriod = kPoints;
constexpr std::int32_t kCycles = 40;
// Two periods more than the 40 that are averaged: 2 x 16 x 42 = 1344 samples.
constexpr std::int32_t kSweepPoints = 2 * kHalfPeriod * (kCycles + 2);
constexpr std::int32_t kArrayPoints = 4002;
static_assert(kSweepPoints <= kArrayPoints);
// The samples whose peak decides saturation: the first full periods.
constexpr std::int32_t kFirstPeakSample = 33;
// At 32 samples a period, samples 33 to 80 start just after the first period and span one and a
// half, so both halves of the wave are looked at.
constexpr std::int32_t kLastPeakSample = 80;
constexpr double kSaturationVolts = 6.0;
constexpr std::int32_t kPlottedSamples = 80;

constexpr std::int32_t kFirstStep = 2;
constexpr double kTauStep = 5.000000000000001e-7;
// The panel records a time-constant step a millionth above its value and
// takes the first step not below what it is asked: the neighbours are
// asked for a little below their values, so that each lands on its own
// step (asked for exactly, the lower one would land on the step itself and
// the upper one a step too high; the last step would have no derivative).
constexpr double kBelowStep = 1e-9;
constexpr double kCFast1Start = 5.000000000000001e-13;
constexpr double kCFast2Start = 4.000000000000001e-13;
constexpr double kTauStart = 1.5e-6;
constexpr double kFilter2Hz = 25000.0;
constexpr std::uint8_t kMuxCurrent = 14;
constexpr std::int32_t kLowestGain = 0;
constexpr double kMeasuringHold = -0.02;

std::array<std::int16_t, kArrayPoints> DataArray{};
std::array<std::int16_t, kArrayPoints> OutArray{};
std::array<std::int32_t, 102> SumArray{};
std::array<std::int16_t, 102> AvgArray{};
std::array<float, kMatrixSize> MatrixBuffer{};

// Gives a reference, so that InitModule can write the limits and CheckNoise the measured value
// into Nominal. An index other than 0 or 1 gets the high range's entry.
Protocol::MeasuredValue& NominalOf(std::int32_t table) {
  switch (table) {
    case 0:
      return Nominal.Med10kHz;
    case 1:
      return Nominal.Med30kHz;
    default:
      return Nominal.High30kHz;
  }
}

double DotProduct(std::span<const float, kPoints> a, std::span<const float, kPoints> b) {
  double sum = 0.0;
  for (std::int32_t i = 0; i < kPoints; ++i) sum += double{a[static_cast<std::size_t>(i)]} * b[static_cast<std::size_t>(i)];
  return sum;
}

// The volts of the largest |sample| among samples first..last.
double FindMax(std::int32_t adc, std::int32_t first, std::int32_t last) {
  std::int32_t largest = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    // Widened before the absolute value is taken, so that -32768 counts as 32768, which 16 bits
    // cannot hold.
    largest = std::max(largest, std::abs(static_cast<std::int32_t>(OutArray[static_cast<std::size_t>(i)])));
  }
  return ZRV::AdcUnitsToVolts(adc, largest);
}

// One sweep after another, halving the step until the response's first
// periods stay within 6 V or the step is no DAC unit any more; amplitude
// := the last step played, in amplifier volts.
bool AutoSample(double& amplitude, double interval) {
  const T3Types::AmplifierState& state = T3Types::State;
  const bool plotting = TestBase::Pausing && TestBase::DataPlotting;
  if (plotting) TestIO::WriteLn();
  const std::int32_t dac = state.StimDac;
  const std::int32_t adc = state.MuxAdc;
  double dacVolts = amplitude * state.StimDacScale;
  bool ok = false;
  bool firstPlot = true;
  for (;;) {
    Mouse::SetWaitOrWatchCursor();
    // The conversions get copies here and below, so nothing they do to an argument can shift
    // dacVolts, on which the next halving and the returned amplitude depend.
    double played = dacVolts;
    ADMeasure::MakeSquareWave(ZRV::VoltsToDacUnits(dac, played), kHalfPeriod, kCycles, DataArray);
    double hold = state.VHold * state.StimDacScale;
    const auto holdCode = static_cast<std::int16_t>(ZRV::VoltsToDacUnits(dac, hold));
    // The sweep carries the holding potential itself; without this offset the square wave would be
    // played about zero.
    VectorInt::Offset(DataArray.data(), DataArray.data(), kSweepPoints, holdCode, true);
    double dt = interval;
    T3AD::StimAndSample(dac, adc, dt, DataArray, OutArray, kSweepPoints, false, true);
    const double peak = FindMax(adc, kFirstPeakSample, kLastPeakSample);
    ok = peak <= kSaturationVolts;
    if (plotting) {
      T3TestGraphics::PlotData(-32767, 32767, kPlottedSamples, OutArray, firstPlot);
      firstPlot = false;
      TestIO::WriteRealFixed(dacVolts, 9, 4);
      TestIO::WriteRealFixed(peak, 8, 4);
    }
    if (ok) break;
    double halved = dacVolts / 2.0;
    // Leaving before dacVolts is halved keeps it at the step last played, so the amplitude given
    // back still belongs to the samples in OutArray.
    if (ZRV::VoltsToDacUnits(dac, halved) == 0) break;
    dacVolts = dacVolts / 2.0;
  }
  if (plotting) TestIO::WriteString(ok ? std::string_view(" ok.") : std::string_view(" not ok."));
  amplitude = dacVolts / state.StimDacScale;
  T3Panel::SetVHold(state.VHold);
  return ok;
}

void Subtract(const Function& a, const Function& b, double divisor, Function& out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>((a[i] - b[i]) / divisor);
}

struct TableConfiguration {
  float interval;
  double scaleHz;
  std::string_view title;
};

// Interval times scale frequency is 0.15 in all three rows (15 us x 10 kHz, 5 us x 30 kHz), so
// Integrate works with the same step for each table. The 16-point half periods last 240 us and 80
// us.
constexpr std::array<TableConfiguration, T3Scale::kCFastConfigurations> kTables = {{
    {1.5e-5f, 10000.0, "  med range, 10 kHz"},
    {5e-6f, 30000.0, "  med range, 30 kHz"},
    {5e-6f, 30000.0, "  high range, 30 kHz"},
}};

// Every table starts from range 1; the high range is entered only after the gain is down to 0. The
// gains chosen here serve the noise measurement, as MakeCFastFcns switches to kLowestGain for its
// sweeps.
void SetConfiguration(std::int32_t table) {
  T3Panel::SetRange(1);
  if (table == 0) {
    T3Panel::SetFilter1(2);
    T3Panel::SetGain(3);
  } else if (table == 1) {
    T3Panel::SetFilter1(1);
    T3Panel::SetGain(2);
  } else {
    T3Panel::SetGain(0);
    T3Panel::SetRange(2);
    T3Panel::SetFilter1(1);
  }
}

// Stores the measured noise and compares it with the configuration's limits; a value equal to a
// limit passes. Within the limits the caller's result comes back unchanged, so a condition found
// in an earlier table is not lost.
std::int32_t CheckNoise(std::int32_t table, bool verbose, std::int32_t result) {
  VrnlBoards::Wait(1.0);
  Protocol::MeasuredValue& nominal = NominalOf(table);
  nominal.Value = T3Auto::MeasureNoise();
  if (nominal.Value < nominal.Lower) {
    TestIO::WriteLn();
    TestIO::WriteString("  noise");
    TestIO::WriteReal(nominal.Value, 10, 2);
    TestIO::WriteString(" ### suspiciously low! ### should be >");
    TestIO::WriteReal(nominal.Lower, 10, 2);
    TestIO::WriteLn();
    return kNoiseLow;
  }
  if (nominal.Value > nominal.Upper) {
    TestIO::WriteLn();
    TestIO::WriteString("  noise");
    TestIO::WriteReal(nominal.Value, 10, 2);
    TestIO::WriteString("  ### is high! ### should be <");
    TestIO::WriteReal(nominal.Upper, 10, 2);
    TestIO::WriteLn();
    return kNoiseHigh;
  }
  if (verbose) {
    TestIO::WriteString("  noise");
    TestIO::WriteReal(nominal.Value, 10, 2);
    TestIO::WriteLn();
  }
  return result;
}

// The kernels of step k from the functions just measured; an inversion
// that fails leaves its kernels zero.
bool MakeKernels(T3Scale::CFastLookup& lookup, std::size_t k, double& det) {
  // The functions are per unit of ScaleHz, and x takes that out again. At 10 kHz a C-fast 1 change
  // of 1 pF moves the response by F1 x 1e-12 x 1e4; its dot product with the kernel is 1e-12 x 1e4
  // x 1e-4 = 1e-12, the change in farads.
  const double x = 1.0 / ScaleHz;
  lookup.CFast1[k] = {};
  lookup.CFast2[k] = {};
  lookup.Tau[k] = {};
  // C-fast 1 and 2 are solved from F0..F2 alone, the time constant from F0..F3. Both inversions
  // use MatrixBuffer, so the first two kernels must be computed before the second matrix
  // overwrites it.
  det = MakeCFastMatrix(3, MatrixBuffer);
  const bool pairInverted = det != 0.0;
  if (pairInverted) {
    ComputeEigenfunction(MatrixBuffer, 3, 1, x, lookup.CFast1[k]);
    ComputeEigenfunction(MatrixBuffer, 3, 2, x, lookup.CFast2[k]);
  }
  const bool tauInverted = MakeCFastMatrix(4, MatrixBuffer) != 0.0;
  if (tauInverted) ComputeEigenfunction(MatrixBuffer, 4, 3, x, lookup.Tau[k]);
  return pairInverted && tauInverted;
}

}  // namespace

void InitModule() {
  constexpr std::array<double, 3> kMaxima = {4.5e-12, 6.0e-12, 2.4e-12};
  for (std::int32_t t = 0; t < 3; ++t) {
    const double maximum = kMaxima[static_cast<std::size_t>(t)];
    NominalOf(t) = {NominalNoise::kNotMeasured, maximum / 9.0, maximum};
  }
}

std::int32_t MakeCFastTable(bool verbose) {
  // The setters used from here on change T3Types::State, so the copy has to come before the first
  // of them.
  const T3Types::AmplifierState kept = T3Types::State;
  const int cursor = Mouse::GetCursorShape();
  Mouse::SetWaitOrWatchCursor();
  T3Panel::GetDefaultState();
  T3Panel::LoadTheState();
  T3Set::InitHardware();
  T3Panel::SetStimFilter(0);
  T3Panel::SetMux(kMuxCurrent);
  T3Panel::SetCFast1(kCFast1Start);
  T3Panel::SetCFast2(kCFast2Start);
  T3Panel::SetCFastTau(kTauStart);
  T3Panel::SetF2Frequency(kFilter2Hz);
  T3Panel::SetF2Response(1);
  std::int32_t result = kTableMade;
  for (std::int32_t t = 0; t < T3Scale::kCFastConfigurations; ++t) {
    const TableConfiguration& configuration = kTables[static_cast<std::size_t>(t)];
    T3Scale::CFastLookup& lookup = T3Auto::CFastTable.Tables[static_cast<std::size_t>(t)];
    if (verbose) {
      TestIO::WriteLn();
      TestIO::WriteLn();
      TestIO::WriteString("Table index:");
      TestIO::WriteInt(t, 2);
      TestIO::WriteLn();
    }
    SetConfiguration(t);
    // The kernels fit only responses sampled at this interval, so it is stored beside them.
    lookup.SampleInterval = configuration.interval;
    ScaleHz = configuration.scaleHz;
    if (verbose) {
      TestIO::WriteString(configuration.title);
      TestIO::WriteLn();
    }
    result = CheckNoise(t, verbose, result);
    for (std::int32_t k = kFirstStep; k < T3Scale::kCFastSteps; ++k) {
      // Step k is (k + 1) x 0.5 us: the first one measured, k = 2, is 1.5 us, with neighbours at
      // 1.0 and 2.0 us.
      T3Panel::SetCFastTau((k + 1) * kTauStep);
      const bool ok = MakeCFastFcns(configuration.interval, ScaleHz);
      double det = 0.0;
      const bool inverted = MakeKernels(lookup, static_cast<std::size_t>(k), det);
      if (verbose) {
        TestIO::WriteLn();
        TestIO::WriteString("  Tau");
        TestIO::WriteRealFixed((k + 1) * 0.5, 6, 1);
        TestIO::WriteString("  determinant ");
        TestIO::WriteReal(det, 10, 2);
      }
      // Saturated responses leave nothing to invert: the saturation is
      // the cause to report.
      if (!inverted) result = kSingular;
      if (!ok) {
        TestIO::WriteString("   ### saturation ### ");
        result = kSaturated;
      }
    }
    // The loop above began at kFirstStep, so the lower steps take its kernels; this has to wait
    // until that step is made.
    for (std::size_t k = 0; k < static_cast<std::size_t>(kFirstStep); ++k) {
      lookup.CFast1[k] = lookup.CFast1[kFirstStep];
      lookup.CFast2[k] = lookup.CFast2[kFirstStep];
      lookup.Tau[k] = lookup.Tau[kFirstStep];
    }
  }
  // State gets its old contents first, because LoadTheState works from it.
  T3Types::State = kept;
  T3Panel::LoadTheState();
  Mouse::SetCursorShape(cursor);
  return result;
}

bool MakeCFastFcns(double interval, double scaleHz) {
  const T3Types::AmplifierState kept = T3Types::State;
  T3Types::AmplifierState& state = T3Types::State;
  T3Panel::SetRsOn(false);
  T3Panel::SetRsFraction(0.0);
  T3Panel::SetMux(kMuxCurrent);
  T3Panel::SetGain(kLowestGain);
  T3Panel::SetVHold(kMeasuringHold);
  const bool high = state.Range == 2;
  double amplitude = high ? 0.05 : 0.1;
  const double step = high ? 2e-13 : 1e-12;
  // GetFunction lowers amplitude when the response saturates, and the later calls start from the
  // lowered value. Responses are per volt of step, so those taken at different amplitudes can
  // still be subtracted.
  if (!GetFunction(interval, amplitude, NormData)) return false;
  const Function base = NormData;
  const double c1 = state.CFast1;
  const double c2 = state.CFast2;
  const double tau = state.CFastTau;
  bool ok = true;
  Function response{};
  Function minus{};
  // After a failure this measures nothing and leaves the target as it was, while the setters
  // between the calls still run and bring the settings back to their starting values.
  auto measure = [&](Function& into) {
    if (ok) ok = GetFunction(interval, amplitude, into);
    return ok;
  };
  T3Panel::SetCFast1(c1 + step);
  if (measure(response)) Subtract(response, base, step * scaleHz, CFastFcns[1]);
  // C-fast 1 goes back before C-fast 2 is raised, so that each difference from the base has a
  // single cause.
  T3Panel::SetCFast1(c1);
  T3Panel::SetCFast2(c2 + step);
  if (measure(response)) Subtract(response, base, step * scaleHz, CFastFcns[2]);
  T3Panel::SetCFastTau(tau - kTauStep - kBelowStep);
  measure(NormData);
  minus = NormData;
  T3Panel::SetCFastTau(tau + kTauStep - kBelowStep);
  // The neighbours lie two steps apart, hence the 2: F3 is the change per 0.5 us step, relative to
  // C-fast 2. state.CFast2 still holds the raised value both responses were measured with, so it
  // must not be put back before this.
  if (measure(response)) Subtract(response, minus, 2.0 * state.CFast2 * scaleHz, CFastFcns[3]);
  T3Panel::SetCFastTau(tau);
  T3Panel::SetCFast2(c2);
  // NormData was borrowed for the lower neighbour; measuring again at the original settings makes
  // it the base response once more.
  measure(NormData);
  Integrate(CFastFcns[2], interval * scaleHz, CFastFcns[0]);
  T3Panel::SetGain(kept.Gain);
  T3Panel::SetMux(kept.Mux);
  T3Panel::SetVHold(kept.VHold);
  return ok;
}

bool GetFunction(double interval, double& amplitude, Function& values) {
  const bool ok = AutoSample(amplitude, interval);
  ADMeasure::AverageCycles(kHalfPeriod, kCycles, OutArray, SumArray, AvgArray);
  const T3Types::AmplifierState& state = T3Types::State;
  // Takes out the ADC scale, the step, the current gain, the 40 summed cycles and a 2 for the two
  // half periods subtracted below. An offset common to both halves cancels in that subtraction.
  const double perCode = ZRVBase::AdcUnitsPerVolt[state.MuxAdc] * amplitude * state.CurrentGain * 2.0 * kCycles;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<float>((SumArray[i + kHalfPeriod] - SumArray[i]) / perCode);
  }
  return ok;
}

void Integrate(std::span<const float, kPoints> src, double step, std::span<float, kPoints> dst) {
  // The running sum holds half of the first point and the whole of each later one; half of the
  // current point is taken off on output. For 2, 4, 6 and step 1 the sum goes 1, 5, 11 and the
  // result is 0, 3, 8.
  double acc = src[0] / 2.0;
  dst[0] = 0.0f;
  for (std::size_t i = 1; i < src.size(); ++i) {
    acc += src[i];
    dst[i] = static_cast<float>((acc - src[i] / 2.0) * step);
  }
}

double MakeCFastMatrix(std::int32_t n, std::span<float, kMatrixSize> matrix) {
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = 0; j < n; ++j) {
      matrix[static_cast<std::size_t>(i * n + j)] =
          static_cast<float>(DotProduct(CFastFcns[static_cast<std::size_t>(i)], CFastFcns[static_cast<std::size_t>(j)]));
    }
  }
  return InvertMat(matrix, n);
}

// Because inverse belongs to the matrix of the F_i . F_j, the kernel's dot product with F_row is x
// and with the other n - 1 functions 0. That is how the C-fast 1 kernel ignores a change in C-fast
// 2. The functions must be the ones the matrix was made from.
void ComputeEigenfunction(std::span<const float, kMatrixSize> inverse, std::int32_t n, std::int32_t row, double x,
                          std::span<float, kPoints> kernel) {
  for (std::size_t i = 0; i < kernel.size(); ++i) {
    double sum = 0.0;
    for (std::int32_t j = 0; j < n; ++j) {
      sum += double{inverse[static_cast<std::size_t>(row * n + j)]} * CFastFcns[static_cast<std::size_t>(j)][i];
    }
    kernel[i] = static_cast<float>(x * sum);
  }
}

double InvertMat(std::span<float> matrix, std::int32_t n) {
  // Work space for the pivoting, of fixed size: n must not exceed GaussJordan::kMaxOrder.
  std::array<std::int16_t, GaussJordan::kMaxOrder> rows{};
  std::array<std::int16_t, GaussJordan::kMaxOrder> columns{};
  const double det = GaussJordan::Invert(matrix.data(), n, n, GaussJordan::PivotOrder::kRowMajor, rows.data(),
                                         columns.data());
  // Only a determinant of exactly 0 counts as a failure; a nearly singular matrix passes and can
  // give very large kernels.
  if (det == 0.0) {
    TestIO::WriteLn();
    TestIO::WriteString(" Inversion impossible ");
    TestIO::WriteLn();
    TestIO::WriteLn();
  }
  return det;
}

}  // namespace T3MakeAuto
