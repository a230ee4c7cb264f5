// Filter 2: its kind, found from the quality factor of its second section
// at high Q, the multiplexer and voltage-monitor sources, its response at
// two corners with and without high Q, and its offset DAC.
#include <array>

#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "selftest/Protocol.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"
#include "selftest/TestIO.h"

namespace T3Tester {

namespace {

using namespace Steps;
using TestResultsBlock::Filter2Results;

// Bit of T3Base::HardwareVersion. A board without it skips the VmonFilter step, and
// group.VmonFilter keeps whatever it held on entry.
constexpr std::uint16_t kVmonFilterOption = 0x4000;
constexpr std::span<const char> kSaturation = "Saturation in Chirp.Acquire";
constexpr double kChirpAmplitude = 3.0;

// The reference through the multiplexer (filter 2's input) into the first
// buffer; FALSE when it saturated.
bool Reference(Chirp& reference, const Channels& c, double interval) {
  // The two flags after the interval switch the test DAC off as asked and route the ADC through
  // the multiplexer. FALSE also comes back when the transform fails, so callers must not divide by
  // the buffer then.
  return Acquire(reference, {c.testDac, c.muxAdc, kChirpAmplitude, interval, true, true, -270, false, kSaturation});
}

// Filter 2's output on the current monitor over the reference, into the
// second buffer. The monitor inverts; its saturation goes unreported.
void OutputOverReference(Chirp& output, const Chirp& reference, const Channels& c, double interval) {
  // With reportFailure FALSE a saturated chirp is still transformed. The result is ignored, so the
  // only guard on the quotient is the caller's check of the reference.
  Acquire(output, {c.testDac, c.imonAdc, kChirpAmplitude, interval, true, false, -90, true, {}, false});
  // Divides in place: output then holds filter 2's own response, while reference stays intact for
  // the next division. Both must have been taken at the same interval, or their points stand for
  // different frequencies.
  Ratio(output, reference, -270);
}

// Both members are views of the tester's global arrays, so every Buffers object shares the same
// storage. A second one overwrites the first one's responses.
struct Buffers {
  Chirp reference{ChirpArray};
  Chirp output{BigChirp};
};

Buffers MakeChirps() {
  Buffers buffers;
  MakeChirp(buffers.reference);
  MakeChirp(buffers.output);
  return buffers;
}

// FALSE means the operator aborted in TestSignal, not that a value is out of limits.
bool MuxAndVmonSources(Filter2Results& group, const Channels& c) {
  T3Panel::SetMux(13);
  T3Panel::SetTestDacPath(0);
  T3Panel::SetF2Source(1);
  Protocol::PutString("Mux Source");
  Wait(1);
  GetAndWrite(c.testDac, c.imonAdc, group.MuxSource, true, false);
  if (!TestSignal(c.testDac, c.imonAdc, 5, 1e-4, 1)) return false;
  // A missing option is no failure; the block goes on to the responses.
  if ((T3Base::HardwareVersion & kVmonFilterOption) == 0) return true;
  Protocol::PutString("VmonFilter");
  T3Panel::SetMux(10);
  T3Panel::SetTestDacPath(0);
  T3Panel::SetF2Source(2);
  // Read through the multiplexer, so GetAndWrite corrects it with MuxTransfer. CheckMux must have
  // filled that table before.
  GetAndWrite(c.stimDac, c.muxAdc, group.VmonFilter, false, true);
  return TestSignal(c.stimDac, c.muxAdc, 5, 1e-4, 1);
}

// Both sections' DACs at dac, high Q on or off, filter 2 fed from the
// output amplifier that the test DAC drives, on multiplexer 8.
void PutFilter2(std::int32_t dac, bool highQ) {
  T3Panel::SetGain(0);
  T3Set::F2Part1Dacs(dac);
  T3Set::F2Part2Dacs(dac);
  T3Set::Filter2HighQ(highQ);
  T3Panel::SetF2Source(0);
  T3Panel::SetTestDacPath(2);
  T3Panel::SetFilter1(0);
  T3Panel::SetMux(8);
  Wait(1);
}

// Six runs in two groups of three: the reference, then the output without and with high Q. Runs 0
// to 2 use DAC code 5 at 200 us, runs 3 to 5 code 50 at 20 us. Run 4, for example, is the output
// without high Q, its corner sought from 0.6 x 5000 = 3000 Hz.
bool Response(Filter2Results& group, const Channels& c, Buffers& chirps) {
  Protocol::PutString("F2 Response");
  PutFilter2(5, false);
  bool referenced = false;
  for (int i = 0; i < 6; ++i) {
    const bool low = i < 3;
    const double interval = low ? 2e-4 : 2e-5;
    const double nominal = low ? 500 : 5000;
    // The codes change only here, between the groups, because a reference serves the two outputs
    // that follow it at the same interval.
    if (i == 3) {
      T3Set::F2Part1Dacs(50);
      T3Set::F2Part2Dacs(50);
    }
    const bool isReference = i % 3 == 0;
    const std::int32_t adc = isReference ? c.muxAdc : c.imonAdc;
    FrequencyResponseValues& response = group.F2Response[i];
    if (isReference) {
      // Kept across rounds: the next two outputs depend on this result.
      referenced = Reference(chirps.reference, c, interval);
      if (referenced) Corner(chirps.reference, -90, 0.6 * nominal, response);
    } else {
      T3Set::Filter2HighQ(i % 3 == 2);
      OutputOverReference(chirps.output, chirps.reference, c, interval);
      if (referenced) Corner(chirps.output, -90, 0.6 * nominal, response);
    }
    // One saturated reference turns three results into NaN, its own and both outputs', as there is
    // nothing valid to divide by.
    if (!referenced) Unmeasured(response);
    Protocol::WriteFQ(response);
    if (!TestSignal(c.testDac, adc, 3, 0.25 * interval, 1)) return false;
  }
  return true;
}

// Reads the monitor at the offset as found, then at both ends of the DAC's range.
void OffsetDac(Filter2Results& group, const Channels& c) {
  T3Set::Filter2HighQ(false);
  Protocol::PutString("Offset Dac");
  T3Panel::SetMux(5);
  T3Panel::SetF2Source(1);
  SpanValues& span = group.OffsetDac;
  Wait(2);
  // Must come first: it sets the noise outright, and the two later readings only raise it, so the
  // span reports the largest RMS of the three.
  MeanAndNoise(c.imonAdc, span.Offset.Value, span.Noise.Value, false);
  T3Set::F2OffsetDac(0);
  Wait(2);
  MeanKeepingNoise(c.imonAdc, span.Minimum.Value, span.Noise.Value, false);
  T3Set::F2OffsetDac(255);
  Wait(2);
  MeanKeepingNoise(c.imonAdc, span.Maximum.Value, span.Noise.Value, false);
  // Leaves the DAC at mid-range instead of at the last extreme.
  T3Set::F2OffsetDac(128);
  Protocol::WriteSpan(span);
}

}  // namespace

// Resets the hardware and leaves filter 2 at code 100 with high Q on, so a caller has to
// initialize again before measuring anything else.
bool IsF2Orig(double& q) {
  Steps::InitHardware();
  const Channels c = Board();
  Buffers chirps = MakeChirps();
  PutFilter2(100, true);
  constexpr double kInterval = 1e-5;
  FrequencyResponseValues found{};
  if (Reference(chirps.reference, c, kInterval)) {
    Corner(chirps.reference, -90, 6000, found);
    OutputOverReference(chirps.output, chirps.reference, c, kInterval);
    Corner(chirps.output, -90, 6000, found);
  } else {
    Unmeasured(found);
  }
  // NaN after a saturated reference or a corner not found. Since NaN < 1 is false, such a board
  // counts as new; a q of 0.7 gives original, exactly 1.0 gives new.
  q = found.Q.Value;
  return Filter2Kind(q) == kFilter2Original;
}

bool Filter2(Filter2Results& group) {
  TestIO::WriteLn();
  double q = 0.0;
  const bool original = IsF2Orig(q);
  // Global state that outlives this test, set before the remaining steps program the filter.
  T3Scale::Scale.Filter2Law = original ? kFilter2Original : kFilter2New;
  if (original) {
    TestIO::WriteString("Is original F2 filter: ");
  } else {
    TestIO::WriteString("Is new F2 filter: ");
  }
  TestIO::WriteReal(q, 10, 2);
  // Undoes the code 100 and high Q that IsF2Orig left behind.
  Steps::InitHardware();
  if (!CheckMux()) return false;
  const Channels c = Board();
  Buffers chirps = MakeChirps();
  if (!MuxAndVmonSources(group, c) || !Response(group, c, chirps)) return false;
  OffsetDac(group, c);
  return true;
}

}  // namespace T3Tester
