// What the board test's blocks share beyond T3Tester.h: the channels of the
// selected board, the mean and noise of a monitor, the chirp responses and
// their evaluations, and the amplifier layer's measurements into the
// result groups.
//
// A value the blocks cannot compute (a chirp that saturated, a corner, a
// -3 dB point or a gain not found) becomes NaN, so that the report marks
// and counts it instead of judging an earlier run's value; the message line
// names what failed. Main thread only; used by the block sources of
// T3Tester and by the other tests of a board (InitHardware and the
// channels).
#pragma once

#include <cstdint>
#include <span>

#include "selftest/ProtocolTypes.h"

namespace T3Tester::Steps {

using Protocol::ExponentialValues;
using Protocol::FrequencyResponseValues;
using Protocol::RiseTimeValues;
using Protocol::SpanValues;
using Protocol::TransferValues;

inline constexpr std::int32_t kChirpPoints = 256;
inline constexpr std::int32_t kChirpRepeats = 15;

// The AD/DA channels of the selected board.
struct Channels {
  std::int32_t testDac;
  std::int32_t stimDac;
  std::int32_t muxAdc;
  std::int32_t imonAdc;
};
Channels Board();
// The board's place in its rack gives it one DAC as its stimulus DAC and
// its test DAC (the fourth board of a rack of four): a step that needs the
// two at different levels at once cannot be measured there.
inline bool StimulusIsTestDac(const Channels& c) { return c.stimDac == c.testDac; }

// The amplifier's power-on state (T3Set::InitHardware), with the range
// file's correction factors of the AD/DA board in force again
// (Protocol::ApplyCalibFactors): the state's replay puts the built-in ones
// back.
void InitHardware();
void Wait(double seconds);
// The samples after a step's own sample until one was taken at least
// `settling` seconds after the dac put the step out, by the interface's
// timing (ADMeasure::GetDacToAdcPhase): the interfaces see a step one to
// two samples late, each by its own delay. At least 0.
std::int32_t SamplesToSettle(std::int32_t dac, std::int32_t adc, double interval, double settling);
// What the interface's own input and output stages take to settle (to
// 0.7 %, five of their time constants).
double InterfaceSettling();
// Where a time-constant fit that starts `intervals` intervals after the
// edge begins on every interface: the first sample taken that long after
// the dac put the step out, by the interface's timing, and once its own
// stages have settled.
std::int32_t FitStart(std::int32_t dac, std::int32_t adc, double interval, std::int32_t intervals);
// 512 samples at 50 us: the mean and the RMS.
void MeanAndNoise(std::int32_t adc, double& mean, double& noise, bool muxToAdc);
// The mean into value, the larger RMS into noise.
void MeanKeepingNoise(std::int32_t adc, double& value, double& noise, bool muxToAdc);
// A new line and the text on the test terminal.
void Message(std::span<const char> text);

// A chirp response (256 points unless set) in a work buffer of the chirp length's four
// arrays: the transfer function (gains, then phases) at its start.
struct Chirp {
  std::span<float> work;
  std::int32_t n = kChirpPoints;
  double interval = 0.0;
};
// Makes the chirp of n points in the work buffer; FALSE for a short buffer.
bool MakeChirp(Chirp& chirp);
// Acquires (15 repeats unless set, one acquisition; T3Tester::IntArray the data) and,
// unless saturated, transforms it with the reference phase (the response
// negated first when asked). A saturated acquisition writes failureText
// when it is not empty and gives FALSE; with reportFailure FALSE it is
// evaluated like any other.
struct ChirpRun {
  std::int32_t dac;
  std::int32_t adc;
  double amplitude;
  double interval;
  bool testDacOff;
  bool muxToAdc;
  double referencePhase;
  bool negate = false;
  std::span<const char> failureText = "Error in Chirp Acquire";
  bool reportFailure = true;
  std::int32_t repeats = kChirpRepeats;
};
bool Acquire(Chirp& chirp, const ChirpRun& run);
// a := a / b, the phases brought into [referencePhase, referencePhase +
// 360).
void Ratio(Chirp& a, const Chirp& b, double referencePhase);

// The chirp's transfer function (gains and phases).
std::span<float> Transfer(const Chirp& chirp);
// Corner and Q where the phase falls through seekPhase, from startHz on;
// NaN and "Error in FindCornerFrequencyAndQ" when not found.
void Corner(const Chirp& chirp, double seekPhase, double startHz, FrequencyResponseValues& values);
// The -3 dB frequency from startHz on into fo; NaN and "Error in
// FindMinus3db" when not found.
void Minus3db(const Chirp& chirp, double startHz, double& fo);
// The gain at hz; NaN and "Error in FindGainFromFreq" when out of range.
void GainAt(const Chirp& chirp, double hz, double& gain);
// Every value a chirp would have given, NaN.
void Unmeasured(FrequencyResponseValues& values);

// The time constant of the square response (ratio mode), fitted from the
// sample `start` on, into values; FALSE when no decay was found, or one the
// fit cannot see: slower than the square wave's half period of 50 samples,
// or of less than a hundredth of the step (tau as the fit left it). The
// amplitude is the decay's where the step appeared, by the interface's
// timing: the fit extrapolates to the step's own sample, which the
// interfaces take up to a sample before or after that.
bool TimeConstant(std::int32_t dac, std::int32_t adc, double amplitude, double interval, std::int32_t start,
                  bool testDacOff, bool muxToAdc, ExponentialValues& values);
// The step's gain and the parts of it not reached at the first three
// samples.
void RiseTime(std::int32_t dac, std::int32_t adc, double amplitude, double interval, bool testDacOff,
              bool muxToAdc, RiseTimeValues& values);
// The gain of a sine of pointsPerPeriod points, `periods` periods.
double SineGain(std::int32_t dac, std::int32_t adc, double amplitude, double interval,
                std::int32_t pointsPerPeriod, std::int32_t periods, bool testDacOff, bool muxToAdc);

// The DAC code for full scale, in either direction, on the test DAC.
inline constexpr std::int32_t kFullScaleCode = 0x7FFF;

// ---- The rules the blocks judge by ----------------------------------------------

// A wide-range probe: its offset DAC moves it to -0.6 V or below and above
// 0.6 V, and its span is judged by the wide-range limits.
bool WideProbeOffset(const SpanValues& span);
// The gain at 50 kHz, divided by 6.25 x the gain of HF-compensation
// transfer 2 when that exceeds 0.1.
double ScaledHFGain(double gain, double hfCompGain);
// Filter 2's kind by its quality at high Q: original below 1, else new (a
// q not found as well).
inline constexpr std::uint8_t kFilter2Original = 1;
inline constexpr std::uint8_t kFilter2New = 2;
std::uint8_t Filter2Kind(double q);

}  // namespace T3Tester::Steps
