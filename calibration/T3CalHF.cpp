/*
 * Calibrates a range's HF compensation by driving a square wave through the test integrator and
 * tuning six DAC codes until the normalized response is close to 1 in the time bins.
 * CompleteCalibration fits reference responses over a grid of fast and slow time constants, sends
 * the predicted codes and lets a simplex refine them on the hardware; OptimizeResponse runs the
 * simplex alone, and SetMainComponent adjusts only H0 and H1. The steps share the namespace's
 * globals, so order matters: Initialize allocates the sweeps, then InitAndSelectRange sets Sample,
 * the time constants and the bins, and only then can a response be measured.
 */
#include "calibration/T3CalHF.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "dialogs/Alert.h"
#include "foundation/Buffer.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "numerics/LeastSquares.h"
#include "numerics/Simplex.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"

namespace T3CalHF {

// Working copy of the codes H0 to H5, kept as floats so that the fits and the simplex can move in
// fractions. The integers in force are those in the scale's range group.
Codes Params{};
const Codes MaxParams = {4095.0f, 4095.0f, 255.0f, 255.0f, 255.0f, 255.0f};
Amplitudes4 Amplitudes{};
Amplitudes4 DefaultAmplitudes{};
// FastTau and SlowTau, in seconds, are hidden inputs of GetReference, TestAFactor and Scan3Params.
// ScanTheRegion overwrites them for each cell it computes, and BestIsInside leaves the best cell's
// pair in them.
double FastTau = 0.0;
double SlowTau = 0.0;
std::int32_t DefNumCycles = 8;
SampleSettings Sample;
bool ShowResponse = false;
// Selects where TestAFactor gets its fast and slow basis: calculated from the main response by
// GetConvolution when false, measured on the hardware when true. Measuring takes six sweeps per
// call of Scan3Params, which is why the wide first scan runs without it.
bool DirectMeasurement = false;
std::array<std::int16_t, kMaxBins> CStart{};
std::array<std::int16_t, kMaxBins> CLength{};
std::int32_t CNumPoints = 0;
// Reference responses: 0 and 1 with no fast or slow amplitude, 2 and 3 with a fast one, 4 and 5
// with a slow one. Even entries are taken with the HF switches at 0, odd ones with the HF DAC at
// 0. SetMainComponent uses entry 4 as scratch space.
std::array<Vector, 6> Functions{};
Vector FitArray{};
// Rms error by fast index, then slow index. Zero marks a cell not yet computed, so the matrix must
// be cleared whenever the grid factor or the method changes.
Matrix26 ErrorMatrix{};

namespace {

constexpr char kHeapName[] = "T3CalHFHeap";
// Samples per sweep: 2 * 513 * (8 + 2) + 1 = 10261 fit. Nine cycles would need 11287, so a larger
// DefNumCycles or half period needs a larger capacity too.
constexpr std::int32_t kSweepCapacity = 10262;
constexpr std::int32_t kArrayBytes = kSweepCapacity * 2;
// One period of 2 * 513 samples, plus one.
constexpr std::int32_t kPeriodPoints = 1027;

// The main component's constant: 4095 with two units in the last place.
constexpr double kMainConstant = 4095.000000000001;
constexpr double kFastShortScale = 8.2e-6;
constexpr double kFastLongScale = 5.8e-5;
constexpr double kSlowShortScale = 1e-4;
constexpr double kSlowLongScale = 1e-3;
constexpr float kNoCorrection = 128.0f;
constexpr std::uint16_t kFastScaleBit = 1;
constexpr std::uint16_t kSlowScaleBit = 2;

constexpr std::int32_t kSettleReads = 500;
constexpr std::int32_t kSettledUnits = 640;
constexpr std::int32_t kSettledStep = 7;
constexpr double kSettleWait = 0.1;
constexpr double kResponseWait = 0.2;
constexpr std::uint8_t kMuxIntegrator = 4;
constexpr std::uint8_t kMuxCurrent = 14;
constexpr std::int32_t kIntoIntegrator = 4;
// TestAFactor divides by a literal 0.15f to get the response per unit of amplitude; change both
// together.
constexpr double kReferenceAmplitude = 0.15f;
constexpr double kStartFastTau = 1e-4;
constexpr double kStartSlowTau = 1e-3;
// The square of the fine factor 1.25, so coarse index i is the same time constant as fine index 2
// * i. LeastSquaresScan relies on this.
constexpr double kCoarseGrid = 1.5625;
constexpr double kFineGrid = 1.25;
constexpr std::int32_t kSimplexPasses = 140;
constexpr std::int32_t kFactorSimplexEvaluations = 16;
constexpr std::int32_t kMainPasses = 10;
constexpr double kMainConverged = 0.01;

std::int16_t* StimArray = nullptr;
std::int16_t* InArray = nullptr;
Buffer::NamedBuffer Heap = nullptr;
std::array<std::int32_t, kPeriodPoints> SumArray{};
std::array<std::int16_t, kPeriodPoints> AvgArray{};
std::array<Vector, 3> FitFunction{};
Vector IdealResponse{};
Vector BestFit{};
Vector CompressArray{};
// Plots of each scanned fit (off while the predicted amplitudes are found).
bool Plotting = true;

// From Poll, kDone means carry on. After kStopped the best result so far is still used, whereas
// kAborted gives up the calibration.
enum class ScanEnd { kDone, kStopped, kAborted };

T3Types::AmplifierState& State() { return T3Types::State; }
// The group follows the range selected at the moment of the call, so fetch it again after
// selecting another range.
T3Scale::RangeVars& Group() { return T3Scale::Scale.Range[State().Range]; }

// Vectors are longer than the bins in use; only the first CNumPoints entries belong to the current
// compression.
std::span<const float> Bins(const Vector& v) { return std::span<const float>(v).first(static_cast<std::size_t>(CNumPoints)); }

void Fail(std::string_view text) {
  Strings::Assign(TestIO::ErrorText, text);
}

// Both main amplitudes must be positive numbers from a fit that could be
// made: a dead HF selection gives a singular fit, and the codes would divide
// by them.
bool MainResponds(float a0, float a1, bool singular = false) {
  if (!singular && std::isfinite(a0) && std::isfinite(a1) && a0 > 0.0f && a1 > 0.0f) return true;
  Fail("HF compensation does not respond.");
  TestIO::WriteLn();
  TestIO::WriteString("Error! ");
  TestIO::WriteString(TestIO::ErrorText);
  TestIO::WriteLn();
  return false;
}

std::int32_t TestDac() { return State().ExtStimDac; }
// The test DAC drives with the test-DAC output off, as in every other
// measurement through it: on a rack of four the test DAC is the fourth
// board's stimulus DAC too, whose holding potential the output's hold keeps.
constexpr bool kTestOutputOff = true;
std::int32_t Adc() { return State().MuxAdc; }

void Wait(double seconds) { VrnlBoards::Wait(seconds); }

void ShowStop() { T3TestGraphics::Activate(false, true, false, false, false); }

// Abort or Stop pressed since the last poll; writes the scan's mark.
ScanEnd Poll() {
  if (T3TestGraphics::Abort(false)) {
    TestIO::WriteString("    <aborted>");
    TestIO::WriteLn();
    TestIO::WriteLn();
    Fail("aborted");
    return ScanEnd::kAborted;
  }
  if (TestBase::Stopped) {
    TestIO::WriteString("    <stop scan...>");
    TestIO::WriteLn();
    TestIO::WriteLn();
    return ScanEnd::kStopped;
  }
  return ScanEnd::kDone;
}

// ---- Measurement ------------------------------------------------------------------

bool WaitForIntegrator() {
  TestIO::WriteString("   Waiting for the test integrator to settle");
  std::int32_t previous = T3AD::ReadAdc(Adc(), true);
  // At most 500 readings 0.1 s apart, about 50 s, with a dot every tenth. Settled needs both a
  // small reading and a change of at most 6 units since the last one, so a drift passing through
  // zero does not count unless it is slow.
  for (std::int32_t read = 1; read <= kSettleReads; ++read) {
    Wait(kSettleWait);
    const std::int32_t reading = T3AD::ReadAdc(Adc(), true);
    if (read % 10 == 0) TestIO::Write('.');
    if (std::abs(reading) < kSettledUnits && std::abs(reading - previous) < kSettledStep) {
      TestIO::WriteString(" done.");
      TestIO::WriteLn();
      return true;
    }
    previous = reading;
  }
  Fail("Test integrator did not settle.");
  TestIO::WriteLn();
  TestIO::WriteString("Error! ");
  TestIO::WriteString(TestIO::ErrorText);
  TestIO::WriteLn();
  return false;
}

}  // namespace

// Prepares everything a measurement needs, starting from the default panel state. The integrator
// is fed 0 V and must settle before the mux moves to the current signal. An r other than 1 or 2
// selects range 0. Returns false with ErrorText set if the integrator does not settle or the
// injection capacitor is unusable.
bool InitAndSelectRange(std::int32_t r) {
  T3Panel::GetDefaultState();
  T3Panel::LoadTheState();
  T3Panel::SetMode(0);
  T3AD::SetDacReal(TestDac(), 0.0, kTestOutputOff);
  T3Panel::SetTestDacPath(kIntoIntegrator);
  T3Panel::SetMux(kMuxIntegrator);
  if (!WaitForIntegrator()) return false;
  Sample.halfPeriod = 513;
  Sample.cycles = DefNumCycles;
  T3Panel::SetMux(kMuxCurrent);
  double expected = 0.2;
  Sample.stimulus = 10.0;
  Sample.interval = 2e-5;
  Sample.compressionStart = 2;
  if (r == 1) {
    T3Panel::SetRange(1);
    T3Panel::SetGain(2);
    expected = 2.0;
    Sample.compressionStart = 4;
  } else if (r == 2) {
    T3Panel::SetRange(2);
    T3Panel::SetGain(0);
    Sample.stimulus = 1.0;
    expected = 5.0;
    Sample.interval = 4e-5;
  } else {
    T3Panel::SetRange(0);
    T3Panel::SetGain(5);
  }
  const double picofarad = T3Scale::Scale.InjectionCap[2];
  // The value scales Sample.expected, by which each response is divided, so zero or NaN would
  // spoil every bin.
  if (!std::isfinite(picofarad) || picofarad <= 0.0) {
    Fail("Injection capacitor not calibrated.");
    TestIO::WriteLn();
    TestIO::WriteString("Error! ");
    TestIO::WriteString(TestIO::ErrorText);
    TestIO::WriteLn();
    return false;
  }
  // InjectionCap is in farads: 1.05e-12 on range 1 gives 2.0 * 1.05 = 2.1 V expected.
  Sample.expected = expected * (picofarad / 1e-12);
  // Must follow SetRange, because the codes and switch bits come from the selected range's group.
  LoadParamsFromScale(Params);
  const Decoded decoded = DecodeTaus(Params, Group().RangeSwitches, r);
  FastTau = decoded[3];
  SlowTau = decoded[5];
  const std::int32_t units = ZRV::VoltsToDacUnits(TestDac(), Sample.stimulus);
  const std::span<std::int16_t> stimulus(StimArray, kSweepCapacity);
  ADMeasure::MakeSquareWave(units, Sample.halfPeriod, Sample.cycles, stimulus);
  // Ends the wave at zero, so the test DAC is not left at the stimulus level. With eight cycles
  // this is index 10259.
  stimulus[static_cast<std::size_t>(2 * Sample.halfPeriod * (Sample.cycles + 2) - 1)] = 0;
  SetCompression(Sample.compressionStart);
  return true;
}

namespace {

// Measures one sweep with the codes in force and reduces it to CNumPoints normalized bins, where
// 1.0 is the ideal response. The other measuring functions here get their data through it.
void GetCompressedResponse(Vector& values) {
  if (TestBase::WriteState && Protocol::WriteStateProc != nullptr) Protocol::WriteStateProc();
  const std::int32_t points = 2 * Sample.halfPeriod * (Sample.cycles + 2) + 1;
  T3AD::StimAndSample(TestDac(), Adc(), Sample.interval, std::span<const std::int16_t>(StimArray, kSweepCapacity),
                      std::span<std::int16_t>(InArray, kSweepCapacity), points, kTestOutputOff, true);
  // On this board type the data starts one sample later, so the first is dropped and the length
  // shortened to match.
  const std::size_t first = ZRV::GetBoardType() == ZRVBase::BoardQRN55 ? 1 : 0;
  const std::span<const std::int16_t> data(InArray + first, static_cast<std::size_t>(points) - first);
  ADMeasure::AverageCycles(Sample.halfPeriod, Sample.cycles, data, SumArray, AvgArray);
  ADMeasure::DataArrayInfo("CompressedResponse");
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteString("Average:  ");
    for (std::size_t i = 0; i < 10; ++i) TermIO::WriteInt(AvgArray[i], 9);
    TermIO::WriteLn();
  }
  // The two half periods are subtracted, which cancels a constant offset and doubles the signal,
  // hence the factor 2. With 2 V expected, a swing from -2 V to +2 V gives exactly 1.0.
  const double perUnit = 2.0 * Sample.expected * ZRVBase::AdcUnitsPerVolt[Adc()];
  for (std::int32_t i = 0; i < CNumPoints; ++i) {
    const auto bin = static_cast<std::size_t>(i);
    double sum = 0.0;
    for (std::int32_t j = CStart[bin]; j < CStart[bin] + CLength[bin]; ++j) {
      sum += AvgArray[static_cast<std::size_t>(Sample.halfPeriod + j)] - AvgArray[static_cast<std::size_t>(j)];
    }
    values[bin] = static_cast<float>(sum / (perUnit * CLength[bin]));
  }
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteString("Compress: ");
    for (std::size_t i = 0; i < 10; ++i) TermIO::WriteEngineering(values[i], 9, 8);
    TermIO::WriteLn();
  }
  if (ShowResponse) T3TestGraphics::PlotRealData(-0.5, 1.5, CNumPoints, values);
}

}  // namespace

// Measures the response and returns the mean square of half its deviation from 1, not the root;
// SimplexOptimization takes the root itself. A bin at 1.04 counts as 0.02. The largest such value
// is given in peak.
float SquaredDeviation(float& peak) {
  GetCompressedResponse(CompressArray);
  peak = 0.0f;
  float sum = 0.0f;
  for (const float value : Bins(CompressArray)) {
    const float d = 0.5f * (value - 1.0f);
    peak = std::max(peak, std::fabs(d));
    sum += d * d;
  }
  return sum / static_cast<float>(CNumPoints);
}

namespace {

// Measures one part of the response into Functions[k] with the current Amplitudes and time
// constants. SendParams comes first, since the switch or DAC override must act on top of the codes
// it sends. Params and the scale's group are overwritten, so callers must send the codes they want
// afterwards.
void GetReference(std::int32_t k, bool off, std::int32_t n) {
  AssignParams(Amplitudes, FastTau, SlowTau, Params);
  SendParams(n, Params, MaxParams);
  if (off) {
    T3Set::HFCompSwitches(0);
  } else {
    T3Set::HFCompDac(0);
    T3Set::HFCompSwitches(State().Range == 2 ? 2 : 1);
  }
  Wait(kResponseWait);
  GetCompressedResponse(Functions[static_cast<std::size_t>(k)]);
}

// Least squares of data by the first n of the basis over the bins.
void Fit(std::int32_t n, std::span<const float* const> basis, const Vector& data, float* coefficients) {
  LeastSquares::Fit(n, basis.data(), data.data(), CNumPoints, coefficients);
}

// Finds the weights of the two main references whose sum comes closest to a flat 1. Its fit is the
// last one made, so LeastSquares::Determinant still tells CalibrateRange whether it was singular.
void SetDefaultAmplitudes() {
  Amplitudes = {1.0f, 1.0f, 0.0f, 0.0f};
  GetReference(0, true, kCodes);
  GetReference(1, false, kCodes);
  IdealResponse.fill(1.0f);
  const std::array<const float*, 2> basis = {Functions[0].data(), Functions[1].data()};
  std::array<float, 2> c{};
  Fit(2, basis, IdealResponse, c.data());
  DefaultAmplitudes = {c[0], c[1], 0.0f, 0.0f};
}

// ---- Model fit ---------------------------------------------------------------------

using Coefficients = std::array<float, 4>;

// Builds the three basis functions for a main response whose second share is scaled by x, then
// fits their sum to 1. It leaves the basis in FitFunction for RMSResiduals, so the two must be
// called in turn for the same x.
Coefficients TestAFactor(float x) {
  const float a0 = DefaultAmplitudes[0];
  const float a1 = DefaultAmplitudes[1] * x;
  Vector& main = FitFunction[0];
  Vector& fast = FitFunction[1];
  Vector& slow = FitFunction[2];
  for (std::int32_t i = 0; i < CNumPoints; ++i) {
    const auto b = static_cast<std::size_t>(i);
    main[b] = a0 * Functions[0][b] + a1 * Functions[1][b];
    if (DirectMeasurement) {
      fast[b] = (a0 * (Functions[2][b] - Functions[0][b]) + a1 * (Functions[3][b] - Functions[1][b])) / 0.15f;
      slow[b] = (a0 * (Functions[4][b] - Functions[0][b]) + a1 * (Functions[5][b] - Functions[1][b])) / 0.15f;
    }
  }
  if (!DirectMeasurement) {
    GetConvolution(Bins(main), FastTau, fast);
    GetConvolution(Bins(main), SlowTau, slow);
  }
  const std::array<const float*, 3> basis = {main.data(), fast.data(), slow.data()};
  Coefficients c{};
  Fit(3, basis, IdealResponse, c.data());
  // The floor keeps the following divisions finite and positive when the fit gives a zero or
  // negative main weight.
  c[0] = std::max(c[0], 0.001f);
  float a2 = c[1] / c[0];
  float a3 = c[2] / c[0];
  // Limiting before the error is computed makes the scan judge amplitudes held to a code range
  // instead of the unrestricted fit.
  LimitSlowAmplitudes(static_cast<float>(FastTau), static_cast<float>(SlowTau), a2, a3);
  c[1] = a2 * c[0];
  c[2] = a3 * c[0];
  c[3] = 0.0f;
  return c;
}

// Evaluates the fit of the latest TestAFactor into FitArray and returns the rms of half its
// deviation from 1. The fourth basis entry only fills the place: its coefficient is always zero.
float RMSResiduals(const Coefficients& c) {
  const std::array<const float*, 4> basis = {FitFunction[0].data(), FitFunction[1].data(), FitFunction[2].data(),
                                             FitFunction[0].data()};
  LeastSquares::ComputeFittedFunction(4, basis.data(), CNumPoints, c.data(), FitArray.data());
  float sum = 0.0f;
  for (const float fitted : Bins(FitArray)) {
    const float d = 0.5f * (1.0f - fitted);
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<float>(CNumPoints));
}

void MeasureDirectReferences() {
  GetReference(0, true, kCodes);
  GetReference(1, false, kCodes);
  Amplitudes[2] = static_cast<float>(kReferenceAmplitude);
  GetReference(2, true, kCodes);
  GetReference(3, false, kCodes);
  Amplitudes[2] = 0.0f;
  Amplitudes[3] = static_cast<float>(kReferenceAmplitude);
  GetReference(4, true, kCodes);
  GetReference(5, false, kCodes);
  Amplitudes[3] = 0.0f;
}

// Fits the main, fast and slow amplitudes for the current FastTau and SlowTau and returns the rms
// error. After an abort it returns 1.0, which prints as ### and leaves Amplitudes alone.
float Scan3Params() {
  if (TestBase::Aborted) return 1.0f;
  ShowStop();
  Amplitudes = {1.0f, 1.0f, 0.0f, 0.0f};
  if (DirectMeasurement) MeasureDirectReferences();
  float best = 1e6f;
  float bestX = 0.0f;
  Coefficients bestC{};
  // Steps of 4 percent from 0.6 make 26 trials, the last near 1.5995.
  for (float x = 0.6f; x < 1.6f; x *= 1.04f) {
    const Coefficients c = TestAFactor(x);
    const float rms = RMSResiduals(c);
    if (rms < best) {
      best = rms;
      bestX = x;
      bestC = c;
      BestFit = FitArray;
    }
  }
  Simplex::Stepsize = 0.1f;
  Simplex::Init(1);
  std::array<float, 1> x = {bestX};
  for (std::int32_t e = 0; e < kFactorSimplexEvaluations; ++e) {
    Simplex::Next(x, RMSResiduals(TestAFactor(x[0])));
  }
  const float rms = RMSResiduals(TestAFactor(x[0]));
  // c[0] scales both main shares, while the fast and slow weights are divided by it because
  // AssignParams takes them relative to the main response.
  Amplitudes = {bestC[0] * DefaultAmplitudes[0], bestC[0] * bestX * DefaultAmplitudes[1], bestC[1] / bestC[0],
                bestC[2] / bestC[0]};
  FitArray = BestFit;
  return rms;
}

// ---- Grid scans --------------------------------------------------------------------

std::int32_t LimitIndex(std::int32_t i, std::int32_t max) { return std::clamp(i, 0, max); }

// Sets FastTau and SlowTau as a side effect, which Scan3Params then uses. Cells whose fast
// constant is not below the slow one are skipped: at factor 1.25, fast index 18 (555 us) with slow
// index 0 (120 us) is not valid.
bool ValidCell(std::int32_t i, std::int32_t j, double f) {
  SetTauValues(i, j, f);
  return FastTau < SlowTau;
}

// Fills and prints the cells of a rectangle, clamped to the grid so callers may pass indices
// beyond its edges. Cells computed earlier are printed again without measuring, which makes
// overlapping repeat scans cheap.
ScanEnd ScanTheRegion(std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2, std::int32_t nf,
                      std::int32_t ns, double f) {
  i1 = LimitIndex(i1, nf);
  i2 = LimitIndex(i2, nf);
  j1 = LimitIndex(j1, ns);
  j2 = LimitIndex(j2, ns);
  TestIO::WriteLn();
  TestIO::WriteString(" fast, us:");
  for (std::int32_t i = i1; i <= i2; ++i) {
    SetTauValues(i, 0, f);
    TestIO::WriteInt(static_cast<std::int32_t>(FastTau * 1e6), 4);
  }
  TestIO::WriteLn();
  TestIO::WriteString(" slow:");
  for (std::int32_t j = j1; j <= j2; ++j) {
    SetTauValues(0, j, f);
    TestIO::WriteLn();
    TestIO::WriteInt(static_cast<std::int32_t>(SlowTau * 1e6), 6);
    TestIO::WriteString(":    ");
    for (std::int32_t i = i1; i <= i2; ++i) {
      float& cell = ErrorMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      if (cell == 0.0f && ValidCell(i, j, f)) {
        cell = Scan3Params();
        if (Plotting) T3TestGraphics::PlotRealData(-0.5, 1.5, CNumPoints, FitArray);
      }
      // Printed in units of 1e-4: an error of 0.0123 shows as 123. From 0.1 up the number would
      // not fit three digits.
      if (cell < 0.1f) {
        TestIO::WriteInt(static_cast<std::int32_t>(cell * 1e4f), 3);
      } else {
        TestIO::WriteString("###");
      }
      TestIO::Write(' ');
      const ScanEnd end = Poll();
      if (end != ScanEnd::kDone) return end;
    }
  }
  TestIO::WriteLn();
  return ScanEnd::kDone;
}

// Searches the whole grid coarsely by calculation, then measures finely around the best cell.
// Unless aborted, it ends with FastTau and SlowTau at the best cell found. Stopping the coarse
// scan still continues to the direct one.
ScanEnd LeastSquaresScan() {
  if (TestBase::Aborted) return ScanEnd::kAborted;
  ShowStop();
  DirectMeasurement = false;
  FastTau = 1e-5;
  SlowTau = 1.2e-4;
  SetDefaultAmplitudes();
  TestIO::WriteLn();
  TestIO::WriteString("Convolution scan");
  ClearTheMatrix();
  std::int32_t nf = FastGridSize(kCoarseGrid);
  std::int32_t ns = SlowGridSize(kCoarseGrid);
  ScanEnd end = ScanTheRegion(0, nf, 0, ns, nf, ns, kCoarseGrid);
  if (end == ScanEnd::kAborted) return end;
  std::int32_t i = 0;
  std::int32_t j = 0;
  BestIsInside(nf, ns, kCoarseGrid, i, j);
  ClearTheMatrix();
  DirectMeasurement = true;
  TestIO::WriteLn();
  TestIO::WriteString("First direct scan");
  nf = FastGridSize(kFineGrid);
  ns = SlowGridSize(kFineGrid);
  // Coarse index 3 is fine index 6 (both 38.1 us), so fine indices 4 to 7 are scanned around it.
  end = ScanTheRegion(2 * i - 2, 2 * i + 1, 2 * j - 2, 2 * j + 1, nf, ns, kFineGrid);
  // A best cell on the rim may have a better neighbour outside, so the scan moves on until the
  // valid neighbours are all computed. BestIsInside updates i and j for the next round.
  while (end == ScanEnd::kDone && !BestIsInside(nf, ns, kFineGrid, i, j)) {
    TestIO::WriteLn();
    TestIO::WriteString("repeat direct scan");
    end = ScanTheRegion(i - 1, i + 1, j - 1, j + 1, nf, ns, kFineGrid);
  }
  // The loop condition skips BestIsInside after a stop, so it is called here to set the time
  // constants from the cells measured so far.
  if (end == ScanEnd::kStopped) BestIsInside(nf, ns, kFineGrid, i, j);
  return end;
}

void WriteTaus(const Decoded& d) {
  for (std::size_t pair = 0; pair < 3; ++pair) {
    TestIO::WriteRealFixed(d[2 * pair], 6, 2);
    TestIO::WriteRealFixed(d[2 * pair + 1] * 1e3, 7, 3);
    TestIO::WriteString(" ms  ");
  }
}

void StoreDecoded(const Decoded& d, HFRangeResult& result) {
  result.Gain = d[0];
  result.MainTau = d[1];
  result.Amp1 = d[2];
  result.Tau1 = d[3];
  result.Amp2 = d[4];
  result.Tau2 = d[5];
}

// Runs the fit once more at the scan's best time constants, then sends the resulting codes as the
// simplex's starting point. Fails before sending if a main amplitude is not a positive number,
// since AssignParams divides by the second.
bool AssignPredictedAmplitudes(HFRangeResult& result) {
  Plotting = false;
  result.TheoreticalRmsError = Scan3Params();
  TestIO::WriteLn();
  TestIO::WriteString("Scan3Params: amplitudes");
  TestIO::WriteLn();
  for (std::int32_t k = 0; k < 4; ++k) {
    TestIO::WriteInt(k, 2);
    TestIO::WriteReal(Amplitudes[static_cast<std::size_t>(k)], 10, 2);
    TestIO::WriteLn();
  }
  TestIO::WriteString("theoretical rms error : ");
  TestIO::WriteReal(result.TheoreticalRmsError, 12, 2);
  TestIO::WriteLn();
  Plotting = true;
  if (!MainResponds(Amplitudes[0], Amplitudes[1])) return false;
  AssignParams(Amplitudes, FastTau, SlowTau, Params);
  SendParams(kCodes, Params, MaxParams);
  Wait(kResponseWait);
  GetCompressedResponse(FitArray);
  return true;
}

// Refines the first n codes on the hardware, minimizing the peak deviation rather than the rms.
// Makes at most passes + 1 trials. A stop still finishes with the centroid and a final
// measurement; an abort returns at once without storing a result. True means that the final peak
// is within result.MaxDeviation.
bool SimplexOptimization(std::int32_t n, std::int32_t passes, HFRangeResult& result) {
  if (TestBase::Aborted) return false;
  Plotting = true;
  Simplex::Stepsize = 0.2f;
  Simplex::Init(n);
  TestIO::WriteLn();
  TestIO::WriteString(" n   max dev   gain  main tau    amp1    tau1      amp2    tau2");
  TestIO::WriteLn();
  for (std::int32_t k = 0;; ++k) {
    // Reads the codes back so that the simplex pairs the error with the clamped whole numbers in
    // force, not with the fractions it asked for.
    LoadParamsFromScale(Params);
    float peak = 0.0f;
    SquaredDeviation(peak);
    TestIO::WriteInt(k, 3);
    TestIO::WriteRealFixed(100.0 * peak, 6, 1);
    TestIO::WriteString("%   ");
    WriteTaus(DecodeTaus(Params, Group().RangeSwitches, State().Range));
    TestIO::WriteLn();
    // Replaces the trial just measured by the next one, which the following pass measures.
    Simplex::Next(std::span<float>(Params).first(static_cast<std::size_t>(n)), peak);
    SendParams(kCodes, Params, MaxParams);
    const ScanEnd end = Poll();
    if (end == ScanEnd::kAborted) return false;
    if (end == ScanEnd::kStopped || k >= passes) break;
  }
  // The final codes are reloaded after sending, so the stored gain and time constants describe the
  // integers actually kept.
  Simplex::Centroid(std::span<float>(Params).first(static_cast<std::size_t>(n)));
  SendParams(kCodes, Params, MaxParams);
  LoadParamsFromScale(Params);
  StoreDecoded(DecodeTaus(Params, Group().RangeSwitches, State().Range), result);
  Wait(kResponseWait);
  float peak = 0.0f;
  result.RmsDeviation = std::sqrt(SquaredDeviation(peak));
  result.PeakDeviation = peak;
  WriteResult(result);
  TestIO::WriteLn();
  if (result.PeakDeviation <= result.MaxDeviation) return true;
  char peakText[16] = {};
  char maxText[16] = {};
  Decode::Engineering(result.PeakDeviation, peakText, 7);
  Decode::Engineering(result.MaxDeviation, maxText, 7);
  Strings::Assign(TestIO::ErrorText, "PeakDev (");
  Strings::Concat(TestIO::ErrorText, peakText);
  Strings::Concat(TestIO::ErrorText, ") > MaxDev (");
  Strings::Concat(TestIO::ErrorText, maxText);
  Strings::Concat(TestIO::ErrorText, ")");
  return false;
}

bool CalibrateRange(HFResults& results, std::int32_t r) {
  TestIO::WriteLn();
  TestIO::WriteString("Range : ");
  TestIO::WriteInt(r, 2);
  TestIO::WriteLn();
  if (!InitAndSelectRange(r)) return false;
  Plotting = false;
  FastTau = kStartFastTau;
  SlowTau = kStartSlowTau;
  SetDefaultAmplitudes();
  // Must come before another fit, because Determinant belongs to the latest one.
  if (!MainResponds(DefaultAmplitudes[0], DefaultAmplitudes[1], LeastSquares::Determinant == 0.0)) return false;
  Plotting = true;
  if (LeastSquaresScan() == ScanEnd::kAborted || TestBase::Aborted) return false;
  HFRangeResult& result = results[static_cast<std::size_t>(r)];
  if (!AssignPredictedAmplitudes(result)) return false;
  return SimplexOptimization(kCodes, kSimplexPasses, result) && !TestBase::Aborted;
}

// Codes of the main amplitudes with the standard time constants, the
// range's bits as they were; only H0 and H1 are sent.
std::int32_t SendMainComponent(std::uint16_t rangeBits) {
  AssignParams(Amplitudes, kStartFastTau, kStartSlowTau, Params);
  // AssignParams has just set both long-scale bits for the standard constants (1e-4 and 1e-3 s).
  // H4 and H5 are not sent, so the old bits must return to match the codes that stay in the group.
  Group().RangeSwitches = rangeBits;
  return SendParams(2, Params, MaxParams);
}

void WriteMainAmplitudes(std::string_view label) {
  TestIO::WriteString(label);
  TestIO::WriteRealFixed(Amplitudes[0], 10, 4);
  TestIO::WriteRealFixed(Amplitudes[1], 10, 4);
  TestIO::WriteLn();
}

}  // namespace

// ---- Interface ---------------------------------------------------------------------

void InitModule() {
  // Clears the pointers without freeing anything, so it belongs before the first Initialize or
  // after Shutdown.
  Heap = nullptr;
  StimArray = nullptr;
  InArray = nullptr;
  DefNumCycles = 8;
}

bool Initialize() {
  // Can be called before each operation: what already exists is kept, and only a missing heap or
  // array is created.
  if (Heap == nullptr) Heap = Buffer::Create(kHeapName, Buffer::kHeap);
  for (std::int16_t** array : {&StimArray, &InArray}) {
    if (Heap != nullptr && *array == nullptr) {
      void* block = nullptr;
      Buffer::Allocate(Heap, kArrayBytes, block);
      *array = static_cast<std::int16_t*>(block);
      if (*array != nullptr) std::fill_n(*array, kSweepCapacity, std::int16_t{0});
    }
  }
  if (Heap != nullptr && StimArray != nullptr && InArray != nullptr) return true;
  Fail("Heap creation failed!");
  Alert::OK(TestIO::ErrorText);
  return false;
}

void Shutdown() {
  // The arrays live in the heap and go with it, so they are only forgotten here.
  if (Heap != nullptr) Buffer::Delete(Heap);
  Heap = nullptr;
  StimArray = nullptr;
  InArray = nullptr;
}

// Zero peak deviations mark ranges without a result, which WriteResults uses to decide what to
// print. The high range is run only if the medium one passed or was not requested.
bool CompleteCalibration(HFResults& results, bool medium, bool high) {
  for (HFRangeResult& result : results) result.PeakDeviation = 0.0;
  if (!Initialize()) return false;
  ShowStop();
  bool passed = true;
  if (medium) passed = CalibrateRange(results, 1);
  if (high && passed) passed = CalibrateRange(results, 2);
  return passed;
}

// Starts from the codes stored in the scale, without scan or prediction, so the result's
// TheoreticalRmsError stays as the caller had it.
bool OptimizeResponse(HFResults& results, std::int32_t range) {
  if (!Initialize()) return false;
  TestIO::WriteLn();
  ShowStop();
  if (!InitAndSelectRange(range)) return false;
  return SimplexOptimization(kCodes, kSimplexPasses, results[static_cast<std::size_t>(range)]) &&
         !TestBase::Aborted;
}

bool SetMainComponent(std::int32_t range) {
  if (!Initialize()) return false;
  T3TestGraphics::Activate(false, false, false, false, false);
  if (!InitAndSelectRange(range)) return false;
  Plotting = false;
  // Saved before GetReference, whose AssignParams may change the scale bits.
  const std::uint16_t rangeBits = Group().RangeSwitches;
  LoadParamsFromScale(Params);
  // Inverts AssignParams: H0 = 1024 and H1 = 4000 give 0.5119 and 1.0238.
  Amplitudes = {static_cast<float>(kMainConstant * Params[H0] / (2048.0 * Params[H1])),
                static_cast<float>(kMainConstant / Params[H1]), 0.0f, 0.0f};
  WriteMainAmplitudes("   Original amplitudes:");
  Amplitudes = {1.0f, 1.0f, 0.0f, 0.0f};
  GetReference(0, true, 2);
  GetReference(1, false, 2);
  IdealResponse.fill(1.0f);
  const std::array<const float*, 2> basis = {Functions[0].data(), Functions[1].data()};
  std::array<float, 2> c{};
  Fit(2, basis, IdealResponse, c.data());
  Amplitudes = {c[0], c[1], 0.0f, 0.0f};
  WriteMainAmplitudes("   New estimates:      ");
  if (!MainResponds(Amplitudes[0], Amplitudes[1], LeastSquares::Determinant == 0.0)) return false;
  std::int32_t clamped = SendMainComponent(rangeBits);
  Plotting = true;
  // Each pass fits what is still missing from 1 with the same two references and adds it to the
  // amplitudes. This corrects for rounding of the codes and for departures from the linear model,
  // until both changes together are below 0.01.
  for (std::int32_t pass = 0; pass < kMainPasses; ++pass) {
    Wait(kResponseWait);
    Vector& data = Functions[4];
    GetCompressedResponse(data);
    for (float& value : data) value = 1.0f - value;
    std::array<float, 2> d{};
    Fit(2, basis, data, d.data());
    Amplitudes[0] += d[0];
    Amplitudes[1] += d[1];
    if (ADMeasure::TestWriteMode > 2) {
      TermIO::WriteString("Deltas:   ");
      TermIO::WriteEngineering(d[0], 9, 8);
      TermIO::WriteEngineering(d[1], 9, 8);
      TermIO::WriteLn();
    }
    if (!MainResponds(Amplitudes[0], Amplitudes[1])) return false;
    clamped = SendMainComponent(rangeBits);
    WriteMainAmplitudes("                       ");
    T3TestGraphics::Wait();
    if (TestBase::Aborted) return false;
    if (std::fabs(d[0]) + std::fabs(d[1]) < kMainConverged) break;
  }
  // Success requires that both codes of the last send were within their limits; a clamped code
  // means that the wanted amplitudes could not be set.
  return clamped == 0;
}

void WriteResult(const HFRangeResult& result) {
  TestIO::WriteLn();
  TestIO::WriteString("  Theoretical rms error    :");
  TestIO::WriteReal(result.TheoreticalRmsError, 10, 3);
  TestIO::WriteLn();
  TestIO::WriteString("  Peak deviation (<=");
  TestIO::WriteRealFixed(result.MaxDeviation, 6, 3);
  TestIO::WriteString("):");
  TestIO::WriteReal(result.PeakDeviation, 10, 3);
  if (result.PeakDeviation > result.MaxDeviation) TestIO::WriteString("  FAILED!");
  TestIO::WriteLn();
  TestIO::WriteString("  Rms deviation            :");
  TestIO::WriteReal(result.RmsDeviation, 10, 3);
  TestIO::WriteLn();
  TestIO::WriteString("  Final values: ");
  TestIO::WriteLn();
  TestIO::WriteString("  ");
  WriteTaus({result.Gain, result.MainTau, result.Amp1, result.Tau1, result.Amp2, result.Tau2});
}

void WriteResults(const HFResults& results) {
  // A zero medium result suppresses the whole report, the high range included.
  if (results[1].PeakDeviation <= 0.0) return;
  TestIO::WriteLn();
  TestIO::WriteString("Final results:");
  TestIO::WriteLn();
  TestIO::WriteLn();
  TestIO::WriteString("MEDIUM range:");
  WriteResult(results[1]);
  TestIO::WriteLn();
  if (results[2].PeakDeviation > 0.0) {
    TestIO::WriteString("HIGH range:");
    WriteResult(results[2]);
    TestIO::WriteLn();
  }
}

// ---- Steps ------------------------------------------------------------------------------

void AssignParams(const Amplitudes4& a, double fastTau, double slowTau, Codes& p) {
  // Converts amplitudes and time constants to codes without limiting them; SendParams does that.
  // It also writes the time-scale bits straight into the selected range's group. a[1] and both
  // time constants must not be zero.
  std::uint16_t& bits = Group().RangeSwitches;
  p[H1] = static_cast<float>(kMainConstant / a[1]);
  p[H0] = 2048.0f * a[0] / a[1];
  float s1 = static_cast<float>(kFastShortScale);
  bits = static_cast<std::uint16_t>(bits & ~kFastScaleBit);
  // The long scale takes over where it reaches code 255. With 100 us, H4 = 5.8e-5 * 255 / 1e-4 =
  // 147.9; with 10 us the short scale gives 209.1.
  if (fastTau >= kFastLongScale) {
    s1 = static_cast<float>(kFastLongScale);
    bits = static_cast<std::uint16_t>(bits | kFastScaleBit);
  }
  p[H4] = s1 * 255.0f / static_cast<float>(fastTau);
  // The amplitude is an offset from 128 in proportion to H4: 0.1 at H4 = 147.9 gives 128 - 44.4 =
  // 83.6.
  p[H2] = kNoCorrection - a[2] * 3.0f * p[H4];
  float s2 = static_cast<float>(kSlowShortScale);
  bits = static_cast<std::uint16_t>(bits & ~kSlowScaleBit);
  if (slowTau >= kSlowLongScale) {
    s2 = static_cast<float>(kSlowLongScale);
    bits = static_cast<std::uint16_t>(bits | kSlowScaleBit);
  }
  p[H5] = s2 * 255.0f / static_cast<float>(slowTau);
  p[H3] = kNoCorrection - a[3] * 3.0f * p[H5];
}

// Limits the first n codes in p itself, stores them in the range's group and returns how many had
// to be limited. n must be at least 2, since H0 and H1 are always stored.
std::int32_t SendParams(std::int32_t n, Codes& p, const Codes& limits) {
  std::int32_t clamped = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
    // NaN fails both comparisons below, so it needs its own test; converting it to an integer
    // would be undefined.
    if (std::isnan(p[k])) {
      p[k] = 0.0f;
      ++clamped;
    } else if (p[k] > limits[k]) {
      p[k] = limits[k];
      ++clamped;
    } else if (p[k] < 0.0f) {
      p[k] = 0.0f;
      ++clamped;
    }
  }
  T3Scale::RangeVars& group = Group();
  // The fraction is cut off, not rounded: 83.6 is stored as 83.
  auto code = [&](Code c) { return static_cast<std::uint16_t>(p[c]); };
  group.HFCompDac = code(H0);
  group.GainTrimDac = code(H1);
  if (n >= 4) {
    group.TFastDacA = code(H2);
    group.TSlowDacA = code(H3);
  }
  if (n >= 5) group.TFastDacB = code(H4);
  if (n >= 6) group.TSlowDacB = code(H5);
  // Selecting the current range again puts the new group values into effect.
  T3Panel::SetRange(State().Range);
  return clamped;
}

void LoadParamsFromScale(Codes& p) {
  const T3Scale::RangeVars& group = Group();
  p = {static_cast<float>(group.HFCompDac), static_cast<float>(group.GainTrimDac), static_cast<float>(group.TFastDacA),
       static_cast<float>(group.TSlowDacA), static_cast<float>(group.TFastDacB), static_cast<float>(group.TSlowDacB)};
}

// Turns codes back into gain, main time constant, then the fast and slow amplitude and time
// constant. It is only an approximate inverse of AssignParams: 0.1 at 100 us is sent as H2 = 83
// and H4 = 147 and comes back as 0.092 at 101 us. A zero divisor gives infinity or NaN, not an
// error.
Decoded DecodeTaus(const Codes& p, std::uint16_t rangeBits, std::int32_t range) {
  const double b = range == 2 ? 3.3e-4 : 2.2e-5;
  const double s1 = (rangeBits & kFastScaleBit) != 0 ? kFastLongScale : kFastShortScale;
  const double s2 = (rangeBits & kSlowScaleBit) != 0 ? kSlowLongScale : kSlowShortScale;
  return {double{p[H0]} / p[H1],
          b * 4096.0 / p[H0],
          (128.0 - p[H2]) * 0.3 / p[H4],
          s1 * 256.0 / p[H4],
          (128.0 - p[H3]) * 0.3 / p[H5],
          s2 * 256.0 / p[H5]};
}

// Divides the half period into bins that widen with time, giving fine resolution just after the
// edge. Start 2 gives 24 bins, the last covering samples 480 to 511; start 4 gives 22.
// Sample.halfPeriod must be set before.
void SetCompression(std::int32_t start) {
  std::int32_t s = start;
  std::int32_t length = 1;
  std::int32_t i = 0;
  do {
    for (int twice = 0; twice < 2; ++twice) {
      CStart[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(s);
      CLength[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(length);
      ++i;
      s += length;
    }
    // Width doubles after each pair of bins and stays at 32 once sample 128 is reached.
    if (s < 128) length *= 2;
  } while (s + 2 * length < Sample.halfPeriod);
  CNumPoints = i;
}

// Passes the binned response through a first-order low-pass of time constant tau, one exponential
// step per bin width.
void GetConvolution(std::span<const float> in, double tau, std::span<float> out) {
  const std::size_t n = static_cast<std::size_t>(CNumPoints);
  const double b0 = std::exp(-Sample.interval * CLength[0] / tau);
  // The square wave repeats with opposite sign, so the filter starts from minus the last bin,
  // taken as settled. For a flat input of 1, tau 1e-4 and a 2e-5 s bin, this gives 0.181 - 0.819 =
  // -0.637.
  out[0] = static_cast<float>((1.0 - b0) * in[0] - b0 * in[n - 1]);
  for (std::size_t i = 1; i < n; ++i) {
    const double step = 1.0 - std::exp(-Sample.interval * CLength[i] / tau);
    out[i] = static_cast<float>(out[i - 1] + step * (in[i] - out[i - 1]));
  }
}

void LimitSlowAmplitudes(float fastTau, float slowTau, float& a2, float& a3) {
  // The scale choice has to switch at the same time constants as in AssignParams.
  const float s1 = fastTau < static_cast<float>(kFastLongScale) ? static_cast<float>(kFastShortScale)
                                                                  : static_cast<float>(kFastLongScale);
  const float s2 = slowTau < static_cast<float>(kSlowLongScale) ? static_cast<float>(kSlowShortScale)
                                                                  : static_cast<float>(kSlowLongScale);
  // The codes' own range, a signed byte.
  const auto limit = [](float v) { return std::clamp(v, -128.0f, 127.0f); };
  const float t4 = limit(s1 * 255.0f / fastTau);
  const float t5 = limit(s2 * 255.0f / slowTau);
  float o2 = limit(-(a2 * 3.0f * (s1 * 255.0f / fastTau)));
  float o3 = limit(-(a3 * 3.0f * (s2 * 255.0f / slowTau)));
  // Holding the offset within the time code bounds each amplitude to a third. At 20 us the code is
  // 104.55, so 0.5 is cut to 0.333, while 0.1 is unchanged.
  o2 = std::clamp(o2, -t4, t4);
  o3 = std::clamp(o3, -t5, t5);
  a2 = o2 / -(3.0f * t4);
  a3 = o3 / -(3.0f * t5);
}

// The grid is geometric: index 0 is 10 us fast and 120 us slow, and each step multiplies by f.
void SetTauValues(std::int32_t i, std::int32_t j, double f) {
  FastTau = 1e-5 * std::pow(f, i);
  SlowTau = 1.2e-4 * std::pow(f, j);
}

// Highest fast index that stays within 58 times 10 us: 18 at factor 1.25, 9 at 1.5625.
std::int32_t FastGridSize(double f) { return static_cast<std::int32_t>(std::log(57.99999999999999) / std::log(f)); }

// Highest slow index that stays within 10 ms: 19 at factor 1.25, 9 at 1.5625.
std::int32_t SlowGridSize(double f) { return static_cast<std::int32_t>(std::log(83.33333333333331) / std::log(f)); }

// Finds the computed cell with the lowest error and tells whether its valid neighbours are
// computed too. If no cell has an error yet, the indices stay at 0, 0.
bool BestIsInside(std::int32_t nf, std::int32_t ns, double f, std::int32_t& i, std::int32_t& j) {
  float best = 1e10f;
  i = 0;
  j = 0;
  for (std::int32_t fi = 0; fi <= nf; ++fi) {
    for (std::int32_t sj = 0; sj <= ns; ++sj) {
      const float cell = ErrorMatrix[static_cast<std::size_t>(fi)][static_cast<std::size_t>(sj)];
      if (cell > 0.0f && cell < best) {
        best = cell;
        i = fi;
        j = sj;
      }
    }
  }
  bool inside = true;
  for (std::int32_t di = -1; di <= 1; ++di) {
    for (std::int32_t dj = -1; dj <= 1; ++dj) {
      // At the grid's edge the neighbour index folds back onto the grid, so a best cell there can
      // still count as inside.
      const std::int32_t ci = LimitIndex(i + di, nf);
      const std::int32_t cj = LimitIndex(j + dj, ns);
      if (ValidCell(ci, cj, f) && ErrorMatrix[static_cast<std::size_t>(ci)][static_cast<std::size_t>(cj)] == 0.0f) {
        inside = false;
      }
    }
  }
  // ValidCell has moved the time constants to a neighbour, so they are set to the best cell last.
  SetTauValues(i, j, f);
  return inside;
}

void ClearTheMatrix() {
  for (auto& row : ErrorMatrix) row.fill(0.0f);
}

}  // namespace T3CalHF
