// The current-monitor block: the test signal from the probe through filter
// 1, the probe offset DAC, the slow time constants of the test circuit,
// the HF compensation, the probe-to-monitor gain, the output amplifier at
// every gain, the output filter, filter 2 and the clipping detector.
#include <algorithm>
#include <array>
#include <limits>

#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"
#include "selftest/TestBase.h"

namespace T3Tester {

namespace {

using namespace Steps;
using TestResultsBlock::CurrentMonitorResults;

constexpr double kFastInterval = 5e-6;
constexpr double kChirpAmplitude = 3.0;
constexpr double kSettle = 0.02;

// Filter 1's reference curves for settings 1-3 (corner, Q).
constexpr std::array<std::array<double, 2>, 3> kFilter1References = {{{42000, 0.8}, {14000, 0.7}, {30000, 3.0}}};

// Drawn once before the filter loop, so the curves of the filter settings share one pair of axes.
void PlotAxes() {
  if (!TestBase::DataPlotting) return;
  T3TestGraphics::AxesForGainAndPhase(kChirpPoints, kFastInterval, 1, -3, -90, T3TestGraphics::TopWindow,
                                      T3TestGraphics::BottomWindow);
}

void PlotFilter1(const Chirp& chirp, int setting) {
  if (!TestBase::DataPlotting) return;
  if (setting > 0) {
    // Setting 0 has no reference curve, hence the shift by one: setting 3 reads entry 2, and is
    // reached only when LastF1Filter gives 3.
    const auto& reference = kFilter1References[static_cast<std::size_t>(setting - 1)];
    T3TestGraphics::PlotReferenceGainAndPhase(1, reference[0], reference[1], T3TestGraphics::TopWindow,
                                              T3TestGraphics::BottomWindow);
  }
  T3TestGraphics::PlotGainAndPhase(chirp.n, Transfer(chirp), chirp.interval, T3TestGraphics::TopWindow,
                                   T3TestGraphics::BottomWindow);
}

// The 256-point chirp of the block at 3 V; FALSE when it saturated.
bool ChirpOf(Chirp& chirp, const Channels& c, double interval) {
  return Acquire(chirp, {c.testDac, c.muxAdc, kChirpAmplitude, interval, true, true, -270});
}

// Takes the rise time once with setting 0, then transfer and frequency response at each setting up
// to LastF1Filter, so three or four of them. A saturated chirp costs only that setting's response;
// the loop goes on to the next.
bool Filter1Response(CurrentMonitorResults& group, const Channels& c, Chirp& chirp) {
  T3Panel::SetMux(7);
  Protocol::PutString("Filter1 Response");
  T3Panel::SetFilter1(0);
  RiseTime(c.testDac, c.muxAdc, 5, kFastInterval, true, true, group.Filter1RiseTime);
  Protocol::WriteRisetime(group.Filter1RiseTime);
  for (int f = 0; f <= LastF1Filter(); ++f) {
    T3Panel::SetFilter1(f);
    GetAndWrite(c.testDac, c.muxAdc, group.Filter1Transfer[f], true, true);
    FrequencyResponseValues& response = group.Filter1Response[f];
    if (ChirpOf(chirp, c, kFastInterval)) {
      if (f > 0) {
        Corner(chirp, -270, 2000, response);
      } else {
        // Setting 0 gets no corner fit, so its Q is a fixed 0.5 and not a measurement.
        response.Q.Value = 0.5;
      }
      // Runs after Corner for settings above 0, so Fo is handed to the -3 dB search last,
      // whichever branch was taken.
      Minus3db(chirp, 5000, response.Fo.Value);
      PlotFilter1(chirp, f);
    } else {
      Unmeasured(response);
    }
    Protocol::WriteFQ(response);
    if (!TestSignal(c.testDac, c.muxAdc, 3, kFastInterval, 1)) return false;
  }
  return true;
}

// Reads the monitor with the test DAC at 0 and the offset DAC at its top, bottom and middle code.
// All three readings share one noise member: the first goes through MeanAndNoise, the others
// through MeanKeepingNoise. The offset DAC stays at 2048 for the steps that follow.
void ProbeOffsetDac(CurrentMonitorResults& group, const Channels& c) {
  T3Panel::SetFilter1(2);
  Protocol::PutString("Probe Offset Dac");
  T3AD::SetDac(c.testDac, 0, true);
  SpanValues& span = group.ProbeOffsetDac;
  T3Set::ProbeOffsetDac(4095);
  Wait(kSettle);
  MeanAndNoise(c.muxAdc, span.Maximum.Value, span.Noise.Value, true);
  T3Set::ProbeOffsetDac(0);
  Wait(kSettle);
  MeanKeepingNoise(c.muxAdc, span.Minimum.Value, span.Noise.Value, true);
  T3Set::ProbeOffsetDac(2048);
  Wait(kSettle);
  MeanKeepingNoise(c.muxAdc, span.Offset.Value, span.Noise.Value, true);
  // Can be decided only after the readings, and must come before WriteSpan, which takes the limits
  // along. Just the limits of Maximum and Minimum are exchanged; Offset and Noise keep theirs. As
  // span refers into group, the wide limits remain in the results.
  if (WideProbeOffset(span)) {
    const SpanValues& wide = group.ProbeOffsetDacWide;
    for (auto member : {&SpanValues::Maximum, &SpanValues::Minimum}) {
      (span.*member).Lower = (wide.*member).Lower;
      (span.*member).Upper = (wide.*member).Upper;
    }
  }
  Protocol::WriteSpan(span);
}

// One slow time constant of the test circuit into values. The fit starts
// two samples after the edge (three on the QRN 5+5, which sees a step a
// sample later), and no earlier than the step through filter 1 has
// settled (in two periods of its bandwidth) by the interface's timing: at
// 5 us the second sample lies 8.5 us after the edge on a ZRV-28 and the
// third 10.35 us on a QRN 5+5, where the step is not over.
void GetTau(const Channels& c, double interval, ExponentialValues& values) {
  constexpr double kFilter1Periods = 2.0;
  // The later of the two starts wins. With an F1Bandwidth of 100000 the settling time passed on is
  // 2 / 100000 = 20 us, several samples at an interval of 5 us but less than one at 100 us, where
  // the fixed minimum matters more.
  const std::int32_t start =
      std::max(T3Types::State.ADBoard == ZRVBase::BoardQRN55 ? 3 : 2,
               SamplesToSettle(c.testDac, c.muxAdc, interval, kFilter1Periods / T3Types::State.F1Bandwidth));
  Wait(0.01);
  TimeConstant(c.testDac, c.muxAdc, 3, interval, start, true, true, values);
  Protocol::WriteExponential(values);
}

// Fits two time constants while the fast DACs are varied and two while the slow DACs are, with
// sampling intervals growing from 5 us to 100 us. An abort leaves DACs and switches at the step
// reached.
bool SlowTau(CurrentMonitorResults& group, const Channels& c) {
  Protocol::PutString("Slow Tau");
  T3Panel::SetFilter1(0);
  T3Set::TRangeSwitches(0);
  T3Set::TFastDacs(160, 64);
  GetTau(c, kFastInterval, group.SlowTau[0]);
  if (!TestSignal(c.testDac, c.muxAdc, 3, kFastInterval, 1)) return false;
  T3Set::TRangeSwitches(1);
  T3Set::TFastDacs(0, 255);
  GetTau(c, kFastInterval, group.SlowTau[1]);
  if (!TestSignal(c.testDac, c.muxAdc, 3, kFastInterval, 1)) return false;
  // The fast pair is parked here so that both slow fits are taken with the same fast setting.
  T3Set::TFastDacs(128, 255);
  T3Set::TRangeSwitches(0);
  T3Set::TSlowDacs(160, 64);
  GetTau(c, 4e-5, group.SlowTau[2]);
  if (!TestSignal(c.testDac, c.muxAdc, 3, 1e-5, 1)) return false;
  T3Set::TRangeSwitches(2);
  T3Set::TSlowDacs(0, 255);
  GetTau(c, 1e-4, group.SlowTau[3]);
  if (!TestSignal(c.testDac, c.muxAdc, 3, 2e-5, 1)) return false;
  T3Set::TSlowDacs(128, 255);
  return true;
}

struct HFStep {
  double amplitude;
  double scale;
};
// The amplitude drops as the scale rises. The live view plays a fifth of the amplitude: step 1
// shows 0.8 V on +-1.5 x 0.8 x 5 = 6 V, step 2 shows 0.08 V on +-12 V.
constexpr std::array<HFStep, 3> kHFSteps = {{{10, 1}, {4, 5}, {0.4, 100}}};

bool HFComp(CurrentMonitorResults& group, const Channels& c) {
  Protocol::PutString("HF Comp");
  T3Panel::SetMux(15);
  T3Panel::SetFilter1(2);
  T3Set::HFCompDac(0);
  T3Set::GainTrimDac(1024);
  for (int s = 0; s < 3; ++s) {
    const HFStep& step = kHFSteps[static_cast<std::size_t>(s)];
    TransferValues& values = group.HFComp[s];
    T3Set::HFCompSwitches(s);
    Wait(0.2);
    MeanAndNoise(c.muxAdc, values.Offset.Value, values.Noise.Value, true);
    values.Gain.Value = SineGain(c.testDac, c.muxAdc, step.amplitude, kFastInterval, 100, 10, true, true);
    // The gain comes from sines, so the AC correction applies, which leaves the gain out of the
    // offset's correction.
    CorrectACGainAndOffset(values);
    Protocol::WriteTransfer(values);
    // The first step has no step point, so an abort is noticed from the second one on.
    if (s > 0 && !TestSignal(c.testDac, c.muxAdc, 0.2 * step.amplitude, 1e-5, step.scale)) return false;
  }
  return true;
}

// Must follow HFComp directly: that loop leaves its switches at 2, and the gain it stored for that
// step scales the one read here at 50000 Hz. The chirp is 0.03 V and not the usual 3 V, since the
// live view already allows for a factor of 100 at this step. A saturated chirp gives NaN.
void HFGain(CurrentMonitorResults& group, const Channels& c, Chirp& chirp) {
  Protocol::PutString("HF ");
  T3Set::GainTrimDac(4095);
  T3Panel::SetFilter1(0);
  double& gain = group.HFGain.Value;
  if (Acquire(chirp, {c.testDac, c.muxAdc, 0.03, kFastInterval, true, true, -270})) {
    GainAt(chirp, 50000, gain);
    gain = ScaledHFGain(gain, group.HFComp[2].Gain.Value);
  } else {
    gain = std::numeric_limits<double>::quiet_NaN();
  }
  Protocol::WriteGain(group.HFGain);
  T3Panel::SetFilter1(2);
  T3Set::GainTrimDac(1024);
  T3Set::HFCompDac(1024);
  T3Set::HFCompSwitches(0);
}

// Routes the test DAC over path 2, which OutputFilter, Filter2Path and the first half of Clipping
// go on using.
bool OutputAmp(CurrentMonitorResults& group, const Channels& c) {
  T3Panel::SetTestDacPath(2);
  T3Panel::SetFilter1(0);
  Protocol::PutString("Output Amp");
  double amplitude = 5;
  for (int g = 0; g < 6; ++g) {
    TransferValues& values = group.OutputAmp[g];
    T3Panel::SetGain(g);
    // GetAndWrite would apply 5 V at every gain; here the amplitude has to shrink as the gain
    // rises.
    values.Gain.Value = T3Measure::Gain(c.testDac, c.muxAdc, amplitude, true, true);
    Wait(0.1);
    MeanAndNoise(c.muxAdc, values.Offset.Value, values.Noise.Value, true);
    CorrectGainAndOffset(values);
    Protocol::WriteTransfer(values);
    if (!TestSignal(c.testDac, c.muxAdc, amplitude, 1e-5, 5 / amplitude)) return false;
    // Gives 5, 2.5, 1.25, 0.5, 0.25 and 0.125 V. The display scale 5 / amplitude thus runs 1, 2,
    // 4, 10, 20, 40, and the live view keeps the same +-7.5 V range throughout.
    amplitude *= g == 2 ? 0.4 : 0.5;
  }
  return true;
}

bool OutputFilter(CurrentMonitorResults& group, const Channels& c, Chirp& chirp) {
  Protocol::PutString("Output Amp Filter");
  // OutputAmp ends at gain setting 5, which would overdrive the 3 V chirp.
  T3Panel::SetGain(0);
  for (int f = 0; f <= LastF1Filter(); ++f) {
    TransferValues& values = group.OutputAmpFilter[f];
    T3Panel::SetFilter1(f);
    Wait(kSettle);
    MeanAndNoise(c.muxAdc, values.Offset.Value, values.Noise.Value, true);
    // Setting 2 has the lowest reference corner, 14 kHz, so it is sampled at 10 us and read at
    // 16666.7 Hz, a sixth of the sampling rate. The others are sampled at 5 us and read at 66666.6
    // Hz, a third of it.
    const bool narrow = f == 2;
    if (ChirpOf(chirp, c, narrow ? 1e-5 : kFastInterval)) {
      GainAt(chirp, narrow ? 16666.7 : 66666.6, values.Gain.Value);
    } else {
      values.Gain.Value = std::numeric_limits<double>::quiet_NaN();
    }
    // Needs Gain and Offset both filled in, because the offset's correction includes the gain; a
    // NaN gain therefore makes the offset NaN too.
    CorrectGainAndOffset(values);
    Protocol::WriteTransfer(values);
    if (!TestSignal(c.testDac, c.muxAdc, 3, kFastInterval, 1)) return false;
  }
  return true;
}

bool Filter2Path(CurrentMonitorResults& group, const Channels& c) {
  Protocol::PutString("Filter 2");
  T3Panel::SetFilter1(0);
  for (int j = 0; j < 3; ++j) {
    // Only the first pass reads through the multiplexer and is corrected for it. The other two
    // read the current monitor's own input, with filter 2 at low and then at high Q.
    const bool throughMux = j == 0;
    const std::int32_t adc = throughMux ? c.muxAdc : c.imonAdc;
    if (j == 0) {
      T3Panel::SetMux(8);
      T3Set::Filter2HighQ(false);
    } else if (j == 1) {
      T3Panel::SetMux(14);
    } else {
      T3Set::Filter2HighQ(true);
    }
    Wait(kSettle);
    GetAndWrite(c.testDac, adc, group.Filter2[j], true, throughMux);
    if (!TestSignal(c.testDac, adc, 3, 1e-5, 1)) return false;
  }
  T3Set::Filter2HighQ(false);
  return true;
}

// Two readings in a row, the first only clearing the indicator.
bool ClipsAfterSettling() {
  T3Panel::IsClipping();
  Wait(kSettle);
  return T3Panel::IsClipping();
}

// From start, stepping by step, until the detector clips or the level
// passes the limit; the level reached.
double ClippingLevel(const Channels& c, double start, double step, double limit) {
  double volts = start;
  do {
    // The step is added before the first output, so a start of 4.9 with a step of 0.1 first tries
    // 5.0 V. If the detector stays quiet, the result is the first level past the limit.
    volts += step;
    T3AD::SetDacReal(c.testDac, volts, true);
    Wait(kSettle);
  } while (!ClipsAfterSettling() && (step > 0 ? volts <= limit : volts >= limit));
  return volts;
}

bool ClipsAtFullScale(const Channels& c, std::int32_t code) {
  T3AD::SetDac(c.testDac, code, true);
  Wait(kSettle);
  // Both readings must report clipping: an indication left from before the DAC change can satisfy
  // only the first, which clears it.
  return T3Panel::IsClipping() && T3Panel::IsClipping();
}

void Clipping(CurrentMonitorResults& group, const Channels& c) {
  Protocol::PutString("Clipping");
  SpanValues& span = group.Clipping;
  T3Panel::SetGain(1);
  // Gain setting 1 doubles the signal, so the DAC level times 2 is the level at the output:
  // clipping at 5.0 V is recorded as 10.
  span.Maximum.Value = 2 * ClippingLevel(c, 4.9, 0.1, 7.5);
  span.Minimum.Value = 2 * ClippingLevel(c, -5, -0.1, -7.5);
  T3AD::SetDac(c.testDac, 0, true);
  T3Panel::SetGain(0);
  T3Set::HFCompDac(0);
  T3Panel::SetTestDacPath(1);
  // Offset serves as a code here: 0 when neither full-scale output clips, 10 for the positive one,
  // -10 for the negative one. The negative is tested last and wins when both clip.
  span.Offset.Value = 0;
  if (ClipsAtFullScale(c, kFullScaleCode)) span.Offset.Value = 10;
  if (ClipsAtFullScale(c, -kFullScaleCode)) span.Offset.Value = -10;
  span.Noise.Value = 0;
  Protocol::WriteSpan(span);
  T3Panel::SetMux(5);
  T3Panel::SetTestDacPath(0);
}

}  // namespace

bool CurrentMonitor(CurrentMonitorResults& group) {
  Steps::InitHardware();
  if (!CheckMux()) return false;
  const Channels c = Board();
  Chirp chirp{ChirpArray};
  // Generated once and reused by Filter1Response, HFGain and OutputFilter, so it has to precede
  // them.
  MakeChirp(chirp);
  T3Panel::SetTestDacPath(1);
  PlotAxes();
  if (!Filter1Response(group, c, chirp)) return false;
  // ProbeOffsetDac, HFGain and Clipping have no step point and so return nothing; an abort during
  // them is acted on at the next step point, if one follows.
  ProbeOffsetDac(group, c);
  if (!SlowTau(group, c) || !HFComp(group, c)) return false;
  HFGain(group, c, chirp);
  Protocol::PutString("Probe To IMon1");
  // Filter 1 is still at setting 2 here, as HFGain left it, so this gain is measured through that
  // setting.
  T3Panel::SetGain(0);
  T3Panel::SetMux(14);
  GetAndWrite(c.testDac, c.muxAdc, group.ProbeToIMon1, true, true);
  if (!TestSignal(c.testDac, c.muxAdc, 3, 1e-5, 1)) return false;
  if (!OutputAmp(group, c) || !OutputFilter(group, c, chirp) || !Filter2Path(group, c)) return false;
  Clipping(group, c);
  return true;
}

}  // namespace T3Tester
