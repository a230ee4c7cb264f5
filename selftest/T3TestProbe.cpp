// The probe test sequence with its operator requests: the input gain through
// the model circuit's 10 MOhm, then with the input shielded the common-mode
// rejection, the offsets, the probe output, the test capacitors, the noise
// spectra and the reference-gain trim.
#include "selftest/T3TestProbe.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "dialogs/Alert.h"
#include "foundation/TermIO.h"
#include "numerics/LinSearch.h"
#include "numerics/VectorInt.h"
#include "selftest/CText.h"
#include "selftest/Protocol.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3Tester.h"
#include "selftest/T3TesterSteps.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"

namespace T3TestProbe {

namespace {

using Protocol::TransferValues;

// 512 samples at 50 us average over 25.6 ms.
constexpr double kMeanInterval = 5e-5;
constexpr std::int32_t kMeanPoints = 512;
// The button numbers follow the order in which the labels are handed to Alert::Choice; 0 means no
// answer.
constexpr int kAbort = 1;
constexpr int kMiddle = 2;
constexpr int kContinue = 3;
// Gain from the stimulus DAC to the current monitor.
constexpr double k10MOhmGain = 3.0;
// RV3_SwitchGain from here up to k10MOhmGain is taken as the 0.5 GOhm position.
constexpr double k500MOhmLeast = 0.05;
// Below this RV3_SwitchGain the probe input counts as open.
constexpr double kNothingConnected = 0.24;
// The probe output's share of the probe's input on the multiplexer.
constexpr double kProbeShare = 0.75;
// InputTest accepts 0.3 to 0.7 around this gain, and 40 to 60 around the TLV 1 gain.
constexpr double kTlvGain = 0.5;
constexpr double kTlv1Gain = 50.0;
constexpr int kMuxCommand = 0;
constexpr int kMuxProbe = 6;
constexpr int kMuxCurrentMonitor = 14;
constexpr int kTestIntoIntegrator = 4;
constexpr int kOnePicofarad = 2;
constexpr int kTenPicofarad = 3;
constexpr int kModeTest = 0;
constexpr int kVpSearchPasses = 16;
// Each search pass samples 1024 points but sums only the last 512.
constexpr std::int32_t kVpSearchPoints = 1024;
constexpr std::int32_t kVpSearchSummed = 512;

// The converter channels of the amplifier now selected.
struct Channels {
  std::int32_t stimDac;
  std::int32_t testDac;
  std::int32_t muxAdc;
  std::int32_t imonAdc;
};

// Read from the amplifier state at each call, so that a change of amplifier between two steps is
// followed.
Channels Board() {
  const T3Types::AmplifierState& s = T3Types::State;
  return {s.StimDac, s.ExtStimDac, s.MuxAdc, s.ImonAdc};
}

void Wait(double seconds) { VrnlBoards::Wait(seconds); }

// The rms comes from the same samples as the mean and is stored only when the caller passes a
// place for it.
double Mean(std::int32_t adc, double* noise = nullptr) {
  double mean = 0.0;
  double rms = 0.0;
  T3Measure::MeanAndRms(adc, kMeanInterval, kMeanPoints, mean, rms, true);
  if (noise != nullptr) *noise = rms;
  return mean;
}

std::string ModelCircuitName() { return T3Base::AmplKind > 2 ? "RV4" : "RV3"; }

std::string Paragraphs(const std::string& first, const std::string& second) {
  return first + Alert::LF + Alert::LF + second;
}

// One showing of a request; a box without an answer counts as Abort. A run
// that is to end asks nothing more.
int Ask(const std::string& text, const std::string& middle) {
  if (T3TestGraphics::RunEnds()) return kAbort;
  Alert::Beep();
  const int button = Alert::Choice(CText(text.c_str()), "Abort", CText(middle.c_str()), "Continue", kContinue);
  return button == 0 ? kAbort : button;
}

// A check of the operator's doing in a run that is to end, which a quit
// may have cut short: no reason to say that something is connected or a
// switch is wrong, nor to ask again.
bool RunEnds() { return T3TestGraphics::RunEnds(); }

// Its constant TRUE lets the requests end with "return Accepted()".
bool Accepted() {
  ZRVBase::SpinCursor = true;
  Wait(0.05);
  return true;
}

// The square-wave gain: 10 cycles of 50-point half-periods at the
// interval, averaged, over the stimulus as the DAC makes it.
double MeasureGain(std::int32_t dac, std::int32_t adc, double interval, double amplitude, bool testDacOff,
                   bool muxToAdc) {
  // Ten cycles of two 50-point halves make 1000 stimulus points; sampling goes on for 200 more. A
  // measurement takes 0.6 s at an interval of 0.5 ms and 1.2 s at 1 ms.
  constexpr std::int32_t kHalfPeriod = 50;
  constexpr std::int32_t kCycles = 10;
  constexpr std::int32_t kPoints = 1200;
  constexpr std::int32_t kWindow = 25;
  const std::int32_t units = ZRV::VoltsToDacUnits(dac, amplitude);
  // DataArray serves as stimulus and as sample buffer, so the square wave has to be made anew for
  // each measurement.
  ADMeasure::MakeSquareWave(units, kHalfPeriod, kCycles, ADMeasure::DataArray);
  T3AD::StimAndSample(dac, adc, interval, ADMeasure::DataArray, ADMeasure::DataArray, kPoints, testDacOff, muxToAdc);
  ADMeasure::AverageCycles(kHalfPeriod, kCycles, ADMeasure::DataArray, ADMeasure::SumArray, ADMeasure::AvgArray);
  const double peak = ADMeasure::PeakAmplitude(ADMeasure::AvgArray, kHalfPeriod, kWindow);
  // Dividing by the amplitude in volts gives a gain in V/V; the amplitude must not be zero.
  return ZRV::AdcRealUnitsToVolts(adc, peak) / amplitude;
}

// This is a real measurement that begins with InitHardware, so ranges and multiplexer have to be
// set after it, not before.
bool NothingConnected() { return RV3_SwitchGain() < kNothingConnected; }

// Called after each change of range in the offset and capacitor tests, so that every range is
// measured with the same compensation settings.
void SetDefaultHFComp() {
  T3Set::HFCompDac(1024);
  T3Set::GainTrimDac(1024);
  T3Set::ProbeOffsetDac(2048);
  T3Set::TFastDacs(128, 255);
  T3Set::TSlowDacs(128, 255);
  T3Set::HFCompSwitches(0);
  T3Set::TRangeSwitches(0);
}

// Nulls the TLV 1 probe's input on the multiplexer with the pipette-offset
// DAC.
void DoAutoVpOffset(std::int32_t muxAdc) {
  // The search covers the DAC settings 0 to 4095 and starts in the middle, at 2048. Each pass
  // measures the setting made by the pass before.
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, 4095.000000000001, 10240.0 * 256, 1.0, 256.0, search);
  double value = 2048.0;
  T3Set::VpOffsetDac(static_cast<std::int32_t>(value));
  int passes = 0;
  while (!search.Done && passes < kVpSearchPasses) {
    double interval = 2e-5;
    // 1024 points at 20 us take about 20 ms, so the summed half begins some 10 ms after the
    // sampling does.
    T3AD::Sample(muxAdc, interval, IntArray, kVpSearchPoints, true);
    // The second half has settled after the last setting.
    const double error = -VectorInt::Sum(IntArray.data() + (kVpSearchPoints - kVpSearchSummed), kVpSearchSummed);
    LinSearch::Next(value, error, search);
    T3Set::VpOffsetDac(static_cast<std::int32_t>(std::trunc(value)));
    ++passes;
  }
  // Running out of passes is only reported: the last setting stays and InputTest goes on to
  // measure the gain with it.
  if (passes == kVpSearchPasses) {
    TermIO::WriteString("Error in VpOffset adjustment");
    TermIO::WriteLn();
  }
}

// Sets the flag that the polls report and returns FALSE, so that All can leave with "return
// Abort()".
bool Abort() {
  TestBase::Aborted = true;
  return false;
}

// The input gain through the model circuit's 10 MOhm (repeated on "Try
// again"); FALSE in passed when it failed and the operator went on, FALSE
// as the result on abort.
bool InputTest(ProbeTestResults& p, bool tlv1Expected, bool& passed) {
  const Channels c = Board();
  T3Tester::Steps::InitHardware();
  T3Panel::SetRange(0);
  Protocol::PutString("Input10M");
  TransferValues& input = p.Input10M;
  while (true) {
    // The kind of probe is found afresh on each try, since the operator may have changed the probe
    // before "Try again".
    p.IsTlv1Probe = false;
    T3Panel::SetMux(kMuxCommand);
    // The stimulus seen directly on the multiplexer. Dividing by r0 takes the gain of the DAC and
    // the multiplexer path out of the probe's gain.
    const double r0 = T3Measure::Gain(c.stimDac, c.muxAdc, 2.0, false, true);
    T3Panel::SetMux(kMuxProbe);
    Wait(0.2);
    const double m = Mean(c.muxAdc, &input.Noise.Value);
    T3AD::SetDacReal(c.stimDac, 0.0, false);
    double gain = -T3Measure::Gain(c.stimDac, c.muxAdc, 2.0, false, true) / (kProbeShare * r0);
    // A TLV 1 probe shows itself by an offset above 2 V or by a gain above 10. Only the large
    // offset is nulled first, as it would spoil the gain measured next.
    if (std::fabs(m) > 2.0) {
      p.IsTlv1Probe = true;
      DoAutoVpOffset(c.muxAdc);
    } else if (std::fabs(gain) > 10.0) {
      p.IsTlv1Probe = true;
    }
    if (p.IsTlv1Probe) {
      input.Offset.Value = -m;
      // Measured again with a smaller stimulus: at a gain of 50 and r0 near 1, 0.3 V makes about
      // 11 V on the multiplexer, where 2 V would ask for 75 V.
      gain = -T3Measure::Gain(c.stimDac, c.muxAdc, 0.3, false, true) / (kProbeShare * r0);
      // A probe of the other kind than expected fails whatever its gain.
      passed = tlv1Expected && std::fabs(gain - kTlv1Gain) < 10.0;
    } else {
      // Refers the mean back to the probe input: with a gain of 0.5 the divisor is 1.125, so a
      // mean of -22.5 mV is an offset of 20 mV.
      input.Offset.Value = -m / ((gain + 1.0) * kProbeShare);
      passed = !tlv1Expected && std::fabs(gain - kTlvGain) < 0.2;
    }
    input.Gain.Value = gain;
    Protocol::WriteTransfer(input);
    if (passed) return true;
    // A gain the quit cut short, or one the operator no longer waits for.
    if (RunEnds()) return false;
    Alert::Beep();
    const int button = Alert::Choice(CText(tlv1Expected ? "Tlv1-Probe gain wrong:" : "TLV-Probe gain wrong:"), "Abort",
                                     "Try again", "Continue", kMiddle);
    // Going on leaves passed FALSE: All runs the remaining tests but returns FALSE in the end.
    if (button == kContinue) return true;
    if (button != kMiddle) return false;
  }
}

// Compares the current monitor at 0 V and at 2 V of stimulus with the input shielded. A good
// common-mode rejection leaves the two means nearly equal.
void CommonModeRejection(ProbeTestResults& p) {
  const Channels c = Board();
  T3Tester::Steps::InitHardware();
  T3Panel::SetRange(0);
  T3Panel::SetMux(kMuxCurrentMonitor);
  T3Set::ProbeResistor(2);
  T3Set::LowGainCClamp(false);
  T3Set::ProbeSpeed(false);
  T3Panel::SetGain(3);
  Protocol::PutString("CMR");
  Wait(0.1);
  p.CMR.Offset.Value = Mean(c.muxAdc, &p.CMR.Noise.Value);
  T3AD::SetDacReal(c.stimDac, 2.0, false);
  Wait(0.1);
  const double m = Mean(c.muxAdc);
  // The offset taken at 0 V is subtracted first; a shift of 1.5 mV gives 133.3 x 0.0015 / 2 = 0.1.
  p.CMR.Gain.Value = 133.3 * (m - p.CMR.Offset.Value) / 2.0;
  // Offsets follows without setting the stimulus itself, so 2 V left here would enter its means.
  T3AD::SetDacReal(c.stimDac, 0.0, false);
  Protocol::WriteTransfer(p.CMR);
}

void Offsets(ProbeTestResults& p, int firstRange) {
  const Channels c = Board();
  Protocol::PutString("Offsets [mV]");
  T3Panel::SetMux(kMuxProbe);
  // Ranges 1 and 2 count from range 0's offset, which a TLV 1 probe leaves
  // unmeasured.
  if (firstRange > 0) p.Offsets[0].Value = 0.0;
  for (int r = firstRange; r <= 2; ++r) {
    T3Panel::SetRange(r);
    SetDefaultHFComp();
    Wait(0.1);
    double& offset = p.Offsets[r].Value;
    // In mV at the probe input: a mean of -3 mV divided by the share of 0.75 gives 4 mV.
    offset = -Mean(c.muxAdc) * 1000.0 / kProbeShare;
    if (r > 0) offset -= p.Offsets[0].Value;
    Protocol::WriteLn();
    Protocol::WriteRealValue(p.Offsets[r]);
  }
}

// How a test capacitor's transfer is measured in a gain range.
struct CapacitorDrive {
  // Volts on the test DAC.
  double amplitude;
  // Passed to SetGain, not a factor.
  std::int32_t gain;
  // Brings offset and noise measured at the gain setting above to a common scale.
  double scale;
  // The transfer expected; measured gains are divided by it, so 1.0 is a perfect capacitor.
  double nominal;
};
// Range 2 has a nominal transfer 1000 times larger and gets by with 0.5 V: 0.5 x 0.075 = 37.5 mV
// for 1 pF. The lower ranges take 10 V and still give only 0.75 mV.
CapacitorDrive DriveOf(int range, double nominalLow) {
  return range == 2 ? CapacitorDrive{0.5, 0, 1.0, nominalLow * 1000.0} : CapacitorDrive{10.0, 3, 0.1, nominalLow};
}

// Also leaves gain and range set for CapacitorGain, which must follow directly. A testRange of 0
// keeps the capacitor already chosen.
void CapacitorOffset(int range, int testRange, const CapacitorDrive& d, TransferValues& values) {
  T3Panel::SetGain(d.gain);
  T3Panel::SetRange(range);
  if (testRange != 0) T3Panel::SetTestRange(testRange);
  SetDefaultHFComp();
  Wait(0.1);
  values.Offset.Value = Mean(Board().muxAdc, &values.Noise.Value) * d.scale;
  values.Noise.Value *= d.scale;
}

double CapacitorGain(int range, int averaged, const CapacitorDrive& d) {
  const Channels c = Board();
  // Range 2 is measured once with the slow square wave; averaged counts only for the lower ranges
  // and must be at least 1 there.
  if (range == 2) return MeasureGain(c.testDac, c.muxAdc, 1e-3, d.amplitude, true, true);
  double sum = 0.0;
  for (int k = 0; k < averaged; ++k) sum += T3Measure::Gain(c.testDac, c.muxAdc, d.amplitude, true, true);
  return sum / averaged;
}

constexpr double k1pFNominal = 7.5e-5;
constexpr double k10pFNominal = 7.5e-4;

// Two passes over the ranges: the first measures all transfers, the second writes them and checks
// the signal. FALSE as soon as a signal check fails.
bool Test1pF(ProbeTestResults& p, int firstRange) {
  Protocol::PutString("Test1pF");
  T3Panel::SetMux(kMuxProbe);
  T3Panel::SetTestRange(kOnePicofarad);
  T3Panel::SetTestDacPath(kTestIntoIntegrator);
  T3Panel::SetMode(kModeTest);
  double lastAmplitude = 0.0;
  for (int r = firstRange; r <= 2; ++r) {
    const CapacitorDrive d = DriveOf(r, k1pFNominal);
    CapacitorOffset(r, 0, d, p.Test1pF[r]);
    // Range 0 is averaged over 16 measurements, the others are measured once.
    p.Test1pF[r].Gain.Value = CapacitorGain(r, r == 0 ? 16 : 1, d) / d.nominal;
    // The loop ends with range 2, so the signal check below drives every range with 0.5 V.
    lastAmplitude = d.amplitude;
  }
  const Channels c = Board();
  for (int r = firstRange; r <= 2; ++r) {
    T3Panel::SetRange(r);
    SetDefaultHFComp();
    Protocol::WriteTransfer(p.Test1pF[r]);
    if (!T3Tester::TestSignal(c.testDac, c.muxAdc, lastAmplitude, 1e-4, r == 2 ? 5.0 : 0.05)) return false;
  }
  return true;
}

// Chooses only the capacitor. Multiplexer, test DAC path and mode are those set by Test1pF, which
// therefore has to run before. All three ranges are measured, with a TLV 1 probe too.
void Test10pF(ProbeTestResults& p) {
  Protocol::PutString("Test10pF");
  for (int r = 0; r <= 2; ++r) {
    const CapacitorDrive d = DriveOf(r, k10pFNominal);
    CapacitorOffset(r, kTenPicofarad, d, p.Test10pF[r]);
    p.Test10pF[r].Gain.Value = CapacitorGain(r, 1, d) / d.nominal;
    Protocol::WriteTransfer(p.Test10pF[r]);
  }
}

// The reference factor of the spectra: the 1 pF transfer against the
// input gain's. One outside 0.6 .. 1.5 (or none) is reported and taken as 1.
double ReferenceFactor(const ProbeTestResults& p) {
  // A TLV 1 probe is judged in range 1 because Test1pF skips range 0 for it.
  double h = p.IsTlv1Probe ? p.Test1pF[1].Gain.Value / (10.0 * p.Input10M.Gain.Value) : p.Test1pF[0].Gain.Value / 5.05;
  // Written as a negation so that NaN, for which every comparison is false, is caught as well.
  if (!(h >= 0.6 && h <= 1.5)) {
    TestIO::WriteString(" Reference gain is off by a factor of ");
    TestIO::WriteRealFixed(h, 12, 2);
    TestIO::WriteLn();
    TestIO::WriteString(" Assuming a factor of 1.0 for computing spectra.");
    TestIO::WriteLn();
    h = 1.0;
  }
  return h;
}

// From the high range down to the first tested one, each repeated on
// Repeat while pausing; TRUE when the first tested range was reached.
bool NoiseLoop(ProbeTestResults& p, int firstRange) {
  Protocol::PutString("Noise");
  TestIO::WriteLn();
  T3Set::CFastAmp1Dac(0);
  T3Set::CFastAmp2Dac(0);
  T3Set::CFastAmp1Switches(1);
  T3Set::CFastAmp2Switches(0);
  const double h = ReferenceFactor(p);
  int n = 2;
  while (!T3TestGraphics::DoAbort()) {
    // The extra flag is set only in range 2, the first one measured, and only while pausing.
    MeasureNoise(n, 1e-10 * h, TestBase::Pausing && n == 2, p);
    if (TestBase::Pausing) {
      // Offers Repeat and Continue. Activate clears their flags, so a press from an earlier range
      // does not count for this one.
      T3TestGraphics::Activate(true, false, true, false, false);
      T3TestGraphics::WaitForInput();
      if (T3TestGraphics::DoAbort()) return false;
    }
    // While pausing, n moves on only after Continue; otherwise the loop measures the same range
    // again.
    if (!TestBase::Pausing || T3TestGraphics::DoContinue()) {
      if (n == firstRange) return true;
      --n;
    }
  }
  return false;
}

void RefGainTrimStep(ProbeTestResults& p) {
  // Without a trim DAC, or when the request is turned down, there is nothing to adjust and the
  // probe needs no new shielding.
  if (!T3Panel::HasRefGainTrim() || !RequestRefGainTrimDac()) return;
  DoAdjustRefGainTrimDac(false, p.RefGainTrim);
  if (!RunEnds()) Alert::OK("Please remove anything from the probe and shield the probe input.");
}

}  // namespace

// Names the amplifier and the probe where there are several, as in " (1. amplifier, 2. probe)";
// with neither the text comes back unchanged.
std::string AppendID(std::string text) {
  bool appended = false;
  if (T3Base::IsTlv3N) {
    // Board counts from 0, the operator from 1.
    text += " (" + std::to_string(T3Types::State.Board + 1) + ". amplifier";
    appended = true;
  }
  if (T3Base::MaxSelectors > 0) {
    text += (appended ? ", " : " (") + std::to_string(T3Types::State.Selector) + ". probe";
    appended = true;
  }
  if (appended) text += ")";
  return text;
}

// A 1 V square wave drives the input and the current monitor is read. The smaller the resistance
// at the input, the larger the gain, which is how the requests tell the switch positions apart.
double RV3_SwitchGain() {
  T3Tester::Steps::InitHardware();
  Wait(0.01);
  const Channels c = Board();
  const double gain = MeasureGain(c.stimDac, c.imonAdc, 5e-4, 1.0, false, false);
  if (ADMeasure::TestWriteMode > 2) {
    TermIO::WriteLn();
    TermIO::WriteString("RV3_SwitchGain: ");
    TermIO::WriteRealFixed(gain, 8, 3);
  }
  return gain;
}

bool DoRequest10MOhmResistor(bool allowCancel) {
  std::string text = AppendID("Please connect the " + ModelCircuitName() +
                              " Model Circuit and set the switch to the 10 MOhm position") +
                     ".";
  std::string middle;
  while (true) {
    const int button = Ask(text, middle);
    // The middle button is taken as it is, without measuring the switch, and the caller goes on.
    if (button == kMiddle) return Accepted();
    if (button != kContinue) return false;
    if (RV3_SwitchGain() >= k10MOhmGain) return Accepted();
    if (RunEnds()) return false;
    text = Paragraphs("The switch does not seem to be in the 10 MOhm position.",
                      "Please set the switch to the 10 MOhm position:");
    // The extra button appears only after a first wrong measurement; until then the label is
    // empty.
    if (allowCancel) middle = "Cancel";
  }
}

bool Request10MOhmResistor() { return DoRequest10MOhmResistor(false); }

bool Request500MOhmResistor() {
  std::string text = AppendID("Please connect the " + ModelCircuitName() +
                              " Model Circuit and set the switch to the 0.5 GOhm position") +
                     ".";
  while (Ask(text, "") == kContinue) {
    const double gain = RV3_SwitchGain();
    // The upper limit is excluded, because from there on the switch counts as being at 10 MOhm.
    if (gain >= k500MOhmLeast && gain < k10MOhmGain) return Accepted();
    if (RunEnds()) return false;
    text = Paragraphs("The switch does not seem to be in the 0.5 GOhm position.",
                      "Please set the switch to the 0.5 GOhm position:");
  }
  return false;
}

bool RequestRemoveAndShield(bool announce, bool allProbes) {
  const std::string request = allProbes ? "Please remove anything from ALL probes and shield ALL probe inputs"
                                        : "Please remove anything from the probe and shield the probe input";
  std::string text = AppendID(request) + ":";
  // The announcement is part of the first showing only; a repeated request replaces the whole
  // text.
  if (announce) text = Paragraphs(text, "You will need the " + ModelCircuitName() + " Model Circuit shortly.");
  while (Ask(text, "") == kContinue) {
    if (NothingConnected()) return Accepted();
    if (RunEnds()) return false;
    text = Paragraphs(AppendID("Something seems to be connected to the probe input") + ". ", request);
  }
  return false;
}

// Reads the probe output at 0 V and 5 V of stimulus. The third result is their difference, in
// which an offset common to both cancels.
void ProbeOut(ProbeTestResults& results) {
  static constexpr const char* kLabels[2] = {"-   0V:", "-   5V:"};
  const Channels c = Board();
  Protocol::PutString("ProbeOut");
  T3Tester::Steps::InitHardware();
  T3Panel::SetRange(0);
  T3Panel::SetMux(kMuxProbe);
  for (int k = 0; k < 2; ++k) {
    ZRV::SetDacReal(c.stimDac, k == 0 ? 0.0 : 5.0);
    Wait(0.1);
    double& value = results.ProbeOut[k].Value;
    value = Mean(c.muxAdc);
    T3Tester::CorrectMuxOffset(value);
    Protocol::WriteLn();
    Protocol::WriteRealScaled(CText(kLabels[k]), results.ProbeOut[k], 1000, 9, 2);
  }
  results.ProbeOut[2].Value = results.ProbeOut[1].Value - results.ProbeOut[0].Value;
  Protocol::WriteLn();
  Protocol::WriteRealScaled("- diff:", results.ProbeOut[2], 1000, 9, 2);
  // Test1pF does not set the stimulus, so it has to be back at 0 V here.
  ZRV::SetDacReal(c.stimDac, 0.0);
}

// Without inputTest the caller must supply IsTlv1Probe and the input gain in results: the first
// range and the reference factor of the spectra depend on them.
bool All(ProbeTestResults& results, bool tlv1Expected, bool inputTest, bool request10M, bool allowCancel) {
  bool inputPassed = true;
  if (inputTest) {
    if (request10M && !DoRequest10MOhmResistor(allowCancel)) return Abort();
    if (!InputTest(results, tlv1Expected, inputPassed)) return Abort();
    // The model circuit has to be off the probe before the tests that follow, which need a
    // shielded input.
    if (!RequestRemoveAndShield(false, false)) return Abort();
  }
  CommonModeRejection(results);
  // Range 0 is left out for a TLV 1 probe in the offset, 1 pF and noise tests.
  const int firstRange = results.IsTlv1Probe ? 1 : 0;
  Offsets(results, firstRange);
  ProbeOut(results);
  if (!Test1pF(results, firstRange)) return Abort();
  Test10pF(results);
  // The outcome is kept until the end, so that the trim step and the withdrawal of the buttons
  // still come after an unfinished noise loop.
  const bool noiseDone = NoiseLoop(results, firstRange);
  RefGainTrimStep(results);
  T3TestGraphics::Activate(false, false, false, false, false);
  // Aborted is asked once more because the operator may also have aborted during the trim step.
  return noiseDone && !TestBase::Aborted && inputPassed;
}

}  // namespace T3TestProbe
