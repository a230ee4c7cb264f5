// The high-frequency compensation of the selected board's measuring path,
// per gain range: a main component (codes H0, H1) and a fast and a slow
// exponential correction (amplitude codes H2, H3, time-constant codes H4,
// H5, with a range bit each that selects the time-constant scale).
//
// A square wave through the test integrator and the 1 pF injection
// capacitor gives a step of current; its averaged response, reduced to 22
// or 24 bins (1 in every bin when the compensation is perfect), is fitted
// by a model of the codes over a grid of fast and slow time constants,
// first from two measured references by convolution, then from six
// measured references per cell near the best one; a Nelder-Mead simplex on
// the six codes then minimises the peak deviation of the measured
// response.
//
// State. The codes live in the selected board's scale record
// (T3Scale::Scale.Range[r]: RangeSwitches, TFastDacB H4, TFastDacA H2,
// TSlowDacB H5, TSlowDacA H3, HFCompDac H0, GainTrimDac H1) and reach the
// board through T3Panel::SetRange; storing them is the calibration run's
// work. The sample buffers live in the named heap "T3CalHFHeap" from the
// first Initialize to Shutdown; everything else here is scratch state of
// one range calibration, visible for the tests. Main thread only.
//
// Failures return FALSE with the reason in TestIO::ErrorText; an operator's
// Abort (test window, or the console key Q) gives "aborted" at the next
// cell or pass, Stop (key S) ends a scan or the simplex early and keeps
// what it found. Progress goes to the test terminal (TestIO).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "selftest/TestResultsBlock.h"

namespace T3CalHF {

using TestResultsBlock::HFRangeResult;
using HFResults = std::array<HFRangeResult, TestResultsBlock::kHFRanges>;

// ---- Data model ----------------------------------------------------------------

inline constexpr int kCodes = 6;
enum Code { H0, H1, H2, H3, H4, H5 };
using Codes = std::array<float, kCodes>;
// a0, a1 (main component), a2 (fast amplitude relative to the main one), a3
// (slow amplitude).
using Amplitudes4 = std::array<float, 4>;
// gain, main tau, amp1, tau1, amp2, tau2 (s).
using Decoded = std::array<double, 6>;

inline constexpr int kMaxBins = 128;
using Vector = std::array<float, kMaxBins>;
inline constexpr int kGridSize = 26;
using Matrix26 = std::array<std::array<float, kGridSize>, kGridSize>;

struct SampleSettings {
  double interval = 0.0;          // s; the acquisition may adjust it
  std::int32_t compressionStart = 0;
  std::int32_t halfPeriod = 513;
  std::int32_t cycles = 8;
  double stimulus = 0.0;          // V on the test DAC, as the DAC makes it
  double expected = 0.0;          // V of response amplitude
};

extern Codes Params;
extern const Codes MaxParams;
extern Amplitudes4 Amplitudes;
extern Amplitudes4 DefaultAmplitudes;
extern double FastTau;
extern double SlowTau;
extern std::int32_t DefNumCycles;
extern SampleSettings Sample;
extern bool ShowResponse;
extern bool DirectMeasurement;
// The bins of the compressed response.
extern std::array<std::int16_t, kMaxBins> CStart;
extern std::array<std::int16_t, kMaxBins> CLength;
extern std::int32_t CNumPoints;
// The measured references F0..F5; F4 also carries the main component's data.
extern std::array<Vector, 6> Functions;
extern Vector FitArray;
// The model's rms residual per cell [fast][slow]; 0 = not computed.
extern Matrix26 ErrorMatrix;

// ---- Interface --------------------------------------------------------------------

// No heap yet, 8 cycles.
void InitModule();
// Makes sure the heap "T3CalHFHeap" and both sample arrays exist, making
// what is missing; FALSE with "Heap creation failed!" (also in an alert)
// when memory is short.
bool Initialize();
// Frees the heap.
void Shutdown();

// The whole calibration of the medium and/or the high range into results
// (the high range only after a medium range that passed). TRUE when every
// range asked for passed: its final peak deviation at most its
// MaxDeviation.
bool CompleteCalibration(HFResults& results, bool medium, bool high);
// The simplex alone, from the range's present codes.
bool OptimizeResponse(HFResults& results, std::int32_t range);
// The main component alone (quick calibration): H0 and H1 until the
// response's main-component correction is below 0.01. FALSE when the last
// transfer clamped a code.
bool SetMainComponent(std::int32_t range);
// The final report of the medium and (when calibrated) the high range;
// nothing when the medium range was not calibrated.
void WriteResults(const HFResults& results);

// ---- Steps, usable on their own -------------------------------------------------------

// The default state in test mode, the test integrator settled on its
// input, the range with its gain and stimulus, its codes loaded and its
// bins made. FALSE when the integrator does not settle within 50 s or the
// 1 pF injection capacitor has no calibrated value.
bool InitAndSelectRange(std::int32_t r);
// One response to the codes as they are; the mean square of half its
// deviation from 1, peak := the largest half deviation.
float SquaredDeviation(float& peak);
// The codes of the model, in single precision; the range bits they need go
// into the selected range's group at once.
void AssignParams(const Amplitudes4& a, double fastTau, double slowTau, Codes& p);
// Clamps the first n codes to 0 .. limit (counting each change; a code
// that is no number becomes 0), puts H0, H1 (and H2, H3 from n 4, H4 from
// 5, H5 from 6) into the range's group and sends the group. The count.
std::int32_t SendParams(std::int32_t n, Codes& p, const Codes& limits);
// The selected range's codes from its group.
void LoadParamsFromScale(Codes& p);
// The codes' meaning in range r with its range bits.
Decoded DecodeTaus(const Codes& p, std::uint16_t rangeBits, std::int32_t range);
// Bins from start: lengths 1, 1, 2, 2, 4, 4, ... doubling below 128, until
// the next pair would reach the half period's end.
void SetCompression(std::int32_t start);
// A first-order relaxation of `in` along the bins (Sample.interval), the
// previous half period having ended at -in[N - 1].
void GetConvolution(std::span<const float> in, double tau, std::span<float> out);
// Amplitudes the codes can make at these time constants.
void LimitSlowAmplitudes(float fastTau, float slowTau, float& a2, float& a3);
// FastTau = 1e-5 f^i, SlowTau = 1.2e-4 f^j.
void SetTauValues(std::int32_t i, std::int32_t j, double f);
std::int32_t FastGridSize(double f);
std::int32_t SlowGridSize(double f);
// The smallest computed cell (ties: the first in fast, then slow order);
// TRUE when every valid cell around it is computed. The time constants end
// at that cell.
bool BestIsInside(std::int32_t nf, std::int32_t ns, double f, std::int32_t& i, std::int32_t& j);
void ClearTheMatrix();
// The report lines of one range.
void WriteResult(const HFRangeResult& result);

}  // namespace T3CalHF
