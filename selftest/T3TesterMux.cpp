// The multiplexer test, the transfer measurement and the corrections for
// the multiplexer's own transfer.
#include <cstdio>

#include "acquisition/VrnlBoards.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "selftest/Protocol.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"

namespace T3Tester {

namespace {

constexpr double kSettleSeconds = 0.1;
constexpr double kMeanInterval = 5e-5;
constexpr std::int32_t kMeanPoints = 512;
constexpr double kTransferAmplitude = 5.0;
constexpr double kLiveViewInterval = 5e-6;
constexpr std::uint16_t kMuxX64Option = 0x1;
constexpr double kX64Gain = 64.0;
// Index in kMuxSteps of the channel 13 step at x64, the one whose display and limits are scaled.
constexpr std::size_t kX64Step = 3;

// The channel-13 gain a sound multiplexer shows.
constexpr double kLowestMuxGain = 0.7;
constexpr double kHighestMuxGain = 1.4;

struct MuxStep {
  std::uint8_t channel;
  bool x64;
  double amplitude;
};

// The order matters: the corrections read entries 0 and 2 of the results as the x1 offsets of
// channels 5 and 13. The last amplitude is small because 0.1 V x 64 already gives 6.4 V.
constexpr MuxStep kMuxSteps[4] = {{5, false, 8.0}, {5, true, 8.0}, {13, false, 8.0}, {13, true, 0.1}};

// Offset and noise of the ADC with the DAC at 0.
void MeasureOffsetAndNoise(std::int32_t dac, std::int32_t adc, TransferValues& values, bool testDacOff,
                           bool muxToAdc) {
  T3AD::SetDac(dac, 0, testDacOff);
  VrnlBoards::Wait(kSettleSeconds);
  T3Measure::MeanAndRms(adc, kMeanInterval, kMeanPoints, values.Offset.Value, values.Noise.Value, muxToAdc);
}

void WriteBoardHeading() {
  Protocol::PutString("MuxTransfer");
  if (!T3Base::IsTlv3N) return;
  char line[32];
  // Boards count from 0 internally and from 1 in the report.
  std::snprintf(line, sizeof line, "   board %d", T3Types::State.Board + 1);
  Protocol::PutString(line);
}

}  // namespace

// Initializes the hardware, so any earlier panel setting is lost. FALSE means an abort or a
// channel 13 gain outside the limits; the results measured so far stay in values.
bool Mux(std::span<TransferValues, 4> values, bool write) {
  if (write) WriteBoardHeading();
  Steps::InitHardware();
  const std::int32_t testDac = T3Types::State.ExtStimDac;
  const std::int32_t muxAdc = T3Types::State.MuxAdc;
  bool finished = true;
  for (std::size_t k = 0; k < values.size() && finished; ++k) {
    const MuxStep& step = kMuxSteps[k];
    T3Panel::SetMux(step.channel);
    T3Panel::SetMuxGain(step.x64);
    values[k].Gain.Value = T3Measure::Gain(testDac, muxAdc, step.amplitude, true, true);
    MeasureOffsetAndNoise(testDac, muxAdc, values[k], true, true);
    if (write) Protocol::WriteTransfer(values[k]);
    finished = TestSignal(testDac, muxAdc, step.amplitude, kLiveViewInterval, MuxDisplayScale(k));
  }
  // The last step leaves the x64 gain on, and whatever measures through the
  // multiplexer next (the connection tests, a block after its check)
  // expects it at x1: at x64 every reading lies on the rails.
  T3Panel::SetMuxGain(false);
  if (!finished) return false;
  T3Panel::SetMux(5);
  const double gain13 = values[2].Gain.Value;
  // Both limits are included. A NaN gain fails both comparisons and is reported as a failure too.
  if (gain13 >= kLowestMuxGain && gain13 <= kHighestMuxGain) return true;
  TestIO::WriteLn();
  TestIO::WriteString("StimDac to Mux: Gain should be 1.0; is ");
  TestIO::WriteReal(gain13, 10, 2);
  return false;
}

// On a board with the option, step 3 gives 64 and the other steps 1; without the option every step
// gives 1.
double MuxDisplayScale(std::size_t step) {
  return step == kX64Step && (T3Base::HardwareVersion & kMuxX64Option) != 0 ? kX64Gain : 1.0;
}

// Multiplies in place, so it may run only once on a set of limits: a second call would scale step
// 3 by 4096.
void ScaleMuxLimits(std::span<TransferValues, 4> values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k].Gain.Lower *= MuxDisplayScale(k);
    values[k].Gain.Upper *= MuxDisplayScale(k);
  }
}

// Refreshes MuxTransfer, which the corrections below use, without writing to the report. Pausing
// is off meanwhile, so TestSignal only polls for an abort instead of waiting for Continue, and is
// then put back.
bool CheckMux() {
  const bool pausing = TestBase::Pausing;
  TestBase::Pausing = false;
  const bool passed = Mux(MuxTransfer, false);
  TestBase::Pausing = pausing;
  return passed;
}

void GetAndWrite(std::int32_t dac, std::int32_t adc, TransferValues& values, bool testDacOff, bool muxToAdc) {
  MeasureOffsetAndNoise(dac, adc, values, testDacOff, muxToAdc);
  values.Gain.Value = T3Measure::Gain(dac, adc, kTransferAmplitude, testDacOff, muxToAdc);
  // A reading that bypasses the multiplexer carries none of its errors and stays as measured.
  if (muxToAdc) CorrectGainAndOffset(values);
  Protocol::WriteTransfer(values);
}

// Removes the multiplexer's share from a reading taken with the DAC at 0. With o5 = 0.01, o13 =
// 0.03 and a channel 13 gain of 1, a gain of 2 and an offset of 0.10 become an offset of 0.10 -
// (0.01 + 2 x 0.02) = 0.05.
void CorrectGainAndOffset(TransferValues& values) {
  const double o5 = MuxTransfer[0].Offset.Value;
  const double o13 = MuxTransfer[2].Offset.Value;
  // Must come before the offset line, which uses the corrected gain.
  values.Gain.Value /= MuxTransfer[2].Gain.Value;
  values.Offset.Value -= o5 + values.Gain.Value * (o13 - o5);
}

// Unlike CorrectGainAndOffset, takes off only the channel 5 offset, with no term that grows with
// the gain.
void CorrectACGainAndOffset(TransferValues& values) {
  values.Gain.Value /= MuxTransfer[2].Gain.Value;
  CorrectMuxOffset(values.Offset.Value);
}

void CorrectMuxOffset(double& value) { value -= MuxTransfer[0].Offset.Value; }

}  // namespace T3Tester
