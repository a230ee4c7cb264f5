// The stimulus path: the buffer, the scaling, the stimulus DAC with its
// filter, the G-leak, V-ref, the Vp offset DAC, the 10 pF coupling, the
// series resistance and the Rs compensation. The current-clamp results
// between the stimulus filter and the G-leak belong to the current-clamp
// tests.
#include "amplifier/T3Base.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "selftest/Protocol.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"

namespace T3Tester {

namespace {

using namespace Steps;
using TestResultsBlock::StimulusPathResults;

// Bit tested in T3Base::HardwareVersion; without it VrefAndOffset skips the V-ref x2 gain and
// leaves group.VrefX2 as it was.
constexpr std::uint16_t kVrefX2Option = 0x4000;
// Sampling interval in seconds. RsCompTau uses it for its first pass and doubles it to 1e-5 for
// the second.
constexpr double kFast = 5e-6;
constexpr int kTestDacAsStimulus = 3;
constexpr int kTestLatch = 27;

// As in the other steps here, a result is stored in the group before TestSignal runs. A FALSE from
// TestSignal ends the step at once, but what was measured up to then stays in the group.
bool StimBufferAndScaling(StimulusPathResults& group, const Channels& c) {
  Protocol::PutString("Stim Buffer");
  T3Panel::SetMux(11);
  GetAndWrite(c.testDac, c.muxAdc, group.StimBuffer, true, true);
  if (!TestSignal(c.testDac, c.muxAdc, 3, kFast, 1)) return false;
  Protocol::PutString("Stim Scaling");
  T3Panel::SetTestDacPath(kTestDacAsStimulus);
  T3Panel::SetMux(10);
  T3Panel::SetStimFilter(0);
  for (int r = 0; r < 2; ++r) {
    // The first DAC goes from 0 in the first pass to 255 in the second, while the other stays at
    // 128, so StimScaling[0] and [1] hold the two ends of the scaling range.
    T3Set::StimScaleDacs(255 * r, 128);
    GetAndWrite(c.testDac, c.muxAdc, group.StimScaling[r], true, true);
    if (!TestSignal(c.testDac, c.muxAdc, 3, kFast, 1)) return false;
  }
  return true;
}

// Sets no mux channel of its own: it reads channel 10, which StimBufferAndScaling selected, and so
// has to run after it.
bool StimDacAndFilter(StimulusPathResults& group, const Channels& c) {
  Protocol::PutString("Stim Dac And Filter");
  T3Panel::SetStimScale(0);
  for (int s = 0; s < 2; ++s) {
    T3Panel::SetStimFilter(s);
    GetAndWrite(c.stimDac, c.muxAdc, group.StimDacAndFilter[s], false, true);
    if (!TestSignal(c.stimDac, c.muxAdc, 3, kFast, 1)) return false;
  }
  Protocol::PutString("Stim Filter");
  Chirp chirp{ChirpArray};
  MakeChirp(chirp);
  for (int s = 0; s < 2; ++s) {
    FrequencyResponseValues& response = group.StimFilter[s];
    // The filter was left at setting 1 by the loop above, so each pass has to set it again; index
    // 0 of StimFilter is the response with it off, index 1 with it on.
    T3Set::StimFilter(s == 1);
    // A failed acquisition does not end the test. The response is marked by Unmeasured, still goes
    // into the protocol, and the live signal still runs; only TestSignal can stop the loop.
    if (Acquire(chirp, {c.stimDac, c.muxAdc, 5, kFast, false, true, -270, true, "Saturation in Chirp.Acquire"})) {
      Corner(chirp, -90, 1000, response);
      // Takes the Fo of the same response record that Corner was given, so Corner has to come
      // first.
      Minus3db(chirp, 1000, response.Fo.Value);
    } else {
      Unmeasured(response);
    }
    Protocol::WriteFQ(response);
    if (!TestSignal(c.stimDac, c.muxAdc, 5, kFast, 1)) return false;
  }
  return true;
}

// Starts from freshly initialized hardware, so nothing the earlier steps set can be relied on
// here. It measures the G-leak at full DAC with the switch off and on, then the feedthrough at DAC
// 0.
bool GLeak(StimulusPathResults& group, const Channels& c) {
  Protocol::PutString("G-Leak");
  Steps::InitHardware();
  T3Panel::SetTestDacPath(2);
  T3Set::TestDacOutAmpShunt(true);
  T3Set::CCMode(false);
  T3Set::CCFastSpeed(false);
  T3Set::StimFilter(true);
  T3Panel::SetMux(14);
  for (int r = 0; r < 2; ++r) {
    // The switched-on range is driven with a tenth of the stimulus. The last TestSignal argument,
    // 5 / amplitude, makes up for it: 1 in the first pass, 10 in the second.
    const double amplitude = r == 0 ? 5 : 0.5;
    TransferValues& values = group.GLeak[r];
    T3Panel::SetGain(0);
    T3Set::GLeakDac(4095);
    T3Set::GLeakSwitch(r == 1);
    Wait(0.1);
    values.Gain.Value = T3Measure::Gain(c.stimDac, c.muxAdc, amplitude, false, true);
    MeanAndNoise(c.muxAdc, values.Offset.Value, values.Noise.Value, true);
    // Works on the whole record, so gain, offset and noise all have to be in it by now.
    CorrectGainAndOffset(values);
    Protocol::WriteTransfer(values);
    if (!TestSignal(c.stimDac, c.muxAdc, amplitude, kFast, 5 / amplitude)) return false;
  }
  Protocol::PutString("G-Leak FeedThru");
  T3Panel::SetTestDacPath(1);
  // Where the test DAC is the board's stimulus DAC too (the fourth board
  // of a rack of four), the stimulus would reach the probe through the
  // test path: its shunt stays on while the line reads the G-leak alone.
  const bool stimulusIsTestDac = StimulusIsTestDac(c);
  // On the other boards this releases the shunt that was switched on at the start of the step.
  // Together with the release after the measurement, the shunt is off on every board before the
  // live signal starts.
  T3Set::TestDacOutAmpShunt(stimulusIsTestDac);
  T3Set::Set1Switch(kTestLatch, 2, false);
  T3Set::Set1Switch(kTestLatch, 3, false);
  // Both switches are set first and the latch is sent once for the two.
  T3Set::SendSwitchValue(kTestLatch);
  T3Panel::SetMux(14);
  // With the DAC at 0 and the switch still on, the gain measured next is what gets through without
  // any G-leak being asked for.
  T3Set::GLeakDac(0);
  T3Set::GLeakSwitch(true);
  group.GLeakFeedThru.Value = T3Measure::Gain(c.stimDac, c.muxAdc, 8, false, true);
  if (stimulusIsTestDac) T3Set::TestDacOutAmpShunt(false);
  Protocol::WriteRealValue(group.GLeakFeedThru);
  return TestSignal(c.stimDac, c.muxAdc, 5, kFast, 0.1);
}

bool VrefAndOffset(StimulusPathResults& group, const Channels& c) {
  Protocol::PutString("V-ref");
  T3Panel::SetMux(0);
  GetAndWrite(c.stimDac, c.muxAdc, group.Vref, false, true);
  if (!TestSignal(c.stimDac, c.muxAdc, 5, kFast, 0.1)) return false;
  if ((T3Base::HardwareVersion & kVrefX2Option) != 0) {
    Protocol::PutString("V-ref_x2");
    T3Panel::SetMux(0);
    T3Set::VrefX2(true);
    GetAndWrite(c.stimDac, c.muxAdc, group.VrefX2, false, true);
    if (!TestSignal(c.stimDac, c.muxAdc, 5, kFast, 0.1)) return false;
    // The offset DAC and 10 pF measurements below, and the series resistance after them, are to
    // run without the doubled reference.
    T3Set::VrefX2(false);
  }
  Protocol::PutString("Vp Offset Dac");
  SpanValues& span = group.VpOffsetDac;
  // Full scale, zero and midscale give Maximum, Minimum and Offset in turn, each after 0.1 s of
  // settling. Midscale comes last so that the DAC stays there for the steps that follow.
  T3Set::VpOffsetDac(4095);
  Wait(0.1);
  MeanAndNoise(c.muxAdc, span.Maximum.Value, span.Noise.Value, true);
  T3Set::VpOffsetDac(0);
  Wait(0.1);
  MeanKeepingNoise(c.muxAdc, span.Minimum.Value, span.Noise.Value, true);
  T3Set::VpOffsetDac(2048);
  Wait(0.1);
  MeanKeepingNoise(c.muxAdc, span.Offset.Value, span.Noise.Value, true);
  Protocol::WriteSpan(span);
  Protocol::PutString("Stim to 10pF");
  T3Panel::SetMux(2);
  group.StimTo10pF.Value = T3Measure::Gain(c.stimDac, c.muxAdc, 8, false, true);
  Protocol::WriteGain(group.StimTo10pF);
  return TestSignal(c.stimDac, c.muxAdc, 5, kFast, 0.1);
}

// Fills four records: [0] compensation on at DAC 0, [1] off at DAC 4095, [2] on at DAC 4095, [3]
// as [2] with the compensation switch also on. The order matters, because each setting changes
// only what differs from the one before.
bool SeriesResistance(StimulusPathResults& group, const Channels& c) {
  Protocol::PutString("R Series");
  T3Set::GainTrimDac(2048);
  T3Panel::SetMux(0);
  T3Panel::SetTestDacPath(1);
  T3Set::RsCompOn(true);
  T3Set::RsCompSlow(false);
  T3Set::RsCompSwitch(false);
  T3Set::RsCompDac(0);
  GetAndWrite(c.testDac, c.muxAdc, group.RSeries[0], true, true);
  if (!TestSignal(c.testDac, c.muxAdc, 5, kFast, 0.1)) return false;
  T3Set::RsCompDac(4095);
  T3Set::RsCompOn(false);
  GetAndWrite(c.testDac, c.muxAdc, group.RSeries[1], true, true);
  if (!TestSignal(c.testDac, c.muxAdc, 5, kFast, 0.1)) return false;
  T3Set::RsCompOn(true);
  GetAndWrite(c.testDac, c.muxAdc, group.RSeries[2], true, true);
  if (!TestSignal(c.testDac, c.muxAdc, 3, kFast, 0.1)) return false;
  TransferValues& switched = group.RSeries[3];
  T3Set::RsCompSwitch(true);
  // This setting is measured piece by piece instead of through GetAndWrite, with a wait after the
  // switch and a gain amplitude of only 0.5.
  Wait(0.02);
  MeanAndNoise(c.muxAdc, switched.Offset.Value, switched.Noise.Value, true);
  switched.Gain.Value = T3Measure::Gain(c.testDac, c.muxAdc, 0.5, true, true);
  CorrectGainAndOffset(switched);
  Protocol::WriteTransfer(switched);
  return TestSignal(c.testDac, c.muxAdc, 0.3, kFast, 0.5);
}

// Changes only the speed of the compensation. The rest is the state SeriesResistance leaves:
// compensation and its switch on, DAC at 4095, mux channel 0, test DAC path 1.
bool RsCompTau(StimulusPathResults& group, const Channels& c) {
  Protocol::PutString("Rs comp tau");
  for (int r = 0; r < 2; ++r) {
    ExponentialValues& values = group.RsCompTau[r];
    T3Set::RsCompSlow(r == 1);
    const double interval = r == 0 ? kFast : 1e-5;
    // A failed fit is recorded as a tau of 0 and the run goes on.
    if (!TimeConstant(c.testDac, c.muxAdc, 0.5, interval, FitStart(c.testDac, c.muxAdc, interval, 1), true, true,
                      values)) {
      values.Tau.Value = 0;
    }
    Protocol::WriteExponential(values);
    if (!TestSignal(c.testDac, c.muxAdc, 0.3, kFast, 20)) return false;
  }
  return true;
}

}  // namespace

bool StimulusPath(StimulusPathResults& group) {
  Steps::InitHardware();
  if (!CheckMux()) return false;
  const Channels c = Board();
  T3Panel::SetTestDacPath(kTestDacAsStimulus);
  // The steps run in this order and the first FALSE skips the rest; later steps build on mux, path
  // and DAC settings of earlier ones.
  if (!StimBufferAndScaling(group, c) || !StimDacAndFilter(group, c) || !GLeak(group, c) ||
      !VrefAndOffset(group, c))
    return false;
  // Boards with a reference gain trim end here successfully, with RSeries and RsCompTau left
  // untouched.
  if (T3Panel::HasRefGainTrim()) return true;
  return SeriesResistance(group, c) && RsCompTau(group, c);
}

}  // namespace T3Tester
