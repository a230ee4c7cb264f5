// The second group of steps: filter 2's offsets and sections, the external
// stimulus scale, the stimulus, probe and pipette offsets, the voltage
// monitor and the injection capacitors; then what the full calibration
// measures after them (filter 1's bandwidths) and two procedures kept for
// the bench.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>
#include <vector>

#include "acquisition/ChirpReal.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "calibration/T3AutoCalSteps.h"
#include "foundation/RealTime.h"
#include "selftest/Protocol.h"
#include "selftest/T3CCTest.h"
#include "selftest/T3ChirpReal.h"
#include "selftest/T3Tester.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"
#include "shell/Mouse.h"

namespace T3AutoCal {

using namespace Steps;

namespace {

// Finds offsets by search and filter corners by chirp. In a search, a callback sets a DAC word,
// measures and returns a signed error that the search drives to zero. For a filter, an averaged
// chirp response becomes a transfer function from which a corner or -3 dB frequency is read. These
// steps need StimDacOffset and StimDacGain from InitialSetup, and VpOffset also needs the word
// VCStimOffsets finds. Filter2 and F1Bandwidth share the chirp and sample buffers, so a response
// has to be evaluated before the other one runs.
constexpr int kFilter2LeastIterations = 6;
constexpr int kFilter2MostIterations = 21;
constexpr double kFilter2Settle = 2.0;
constexpr std::int32_t kChirpPoints = 256;
constexpr std::int32_t kChirpRepeats = 4;
constexpr double kReferencePhase = -270.0;
constexpr double kIntegratorLimit = 2.0;
constexpr double kIntegratorPatience = 10.0;
constexpr double kIntegratorPoll = 0.05;

std::array<float, 4 * kChirpPoints> ChirpArray{};
// Second buffer for Filter2, which still needs the first section's response when it evaluates the
// whole filter.
std::array<float, 4 * kChirpPoints> ChirpArray2{};
std::array<std::int16_t, 1280> IntArray{};

T3Scale::ScaleRecord& Scale() { return T3Scale::Scale; }

void WriteState() {
  // The hook is optional: it runs only when state output is on and a procedure is installed.
  if (TestBase::WriteState && Protocol::WriteStateProc != nullptr) Protocol::WriteStateProc();
}

// The averaged chirp response from dac to adc, negated when asked, as a
// transfer function at the start of the chirp's buffer; the transform
// takes transformAdc's time shift and filters. FALSE when it saturated.
bool ChirpResponse(std::span<float> chirp, std::int32_t adc, std::int32_t transformAdc, double interval, bool muxToAdc,
                   bool negate) {
  std::int32_t codes = 0;
  if (!T3ChirpReal::AcquireAverage(TestDac(), adc, 3.0, interval, kChirpPoints, kChirpRepeats, 1, chirp, IntArray,
                                   codes, true, muxToAdc)) {
    return false;
  }
  if (negate) {
    // Negated before the transform, which turns the response's phase by 180 degrees.
    for (float& sample : ChirpReal::SetPointers(kChirpPoints, chirp).Real1) sample = -sample;
  }
  return ChirpReal::TransformResponse(kChirpPoints, codes, kReferencePhase, TestDac(), transformAdc, interval, chirp);
}

// The transfer function takes the first 512 of the buffer's 1024 values.
std::span<const float> Transfer(std::span<const float> chirp) { return chirp.first(2 * kChirpPoints); }

// One filter-2 offset word searched until the monitor's error (volts, from
// its mean) vanishes.
template <class ErrorOf>
void SearchFilter2Offset(std::span<const char> heading, std::span<const char> noConvergence, std::uint16_t& word,
                         std::int32_t adc, ErrorOf errorOf) {
  TestIO::WriteString(heading);
  TestIO::WriteLn();
  double x = 90.0;
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, 255.0, 32.0, 4.0, 32.0, search);
  Search(x, search, kFilter2LeastIterations, kFilter2MostIterations, [&](double& value) {
    LogFixed("", value, 10, 1);
    // The record's word follows every trial, so after the search it holds the last word tried,
    // also when there was no convergence. The bounds 0 to 255 keep the cast in range.
    word = static_cast<std::uint16_t>(value);
    T3Set::F2OffsetDac(word);
    // The filter has to settle on the new word before its mean is read.
    VrnlBoards::Wait(kFilter2Settle);
    const double error = errorOf(Mean(adc, 5e-5, 512, false));
    LogFixed("", error * 1000.0, 10, 2);
    TestIO::WriteString(" mV");
    TestIO::WriteLn();
    return error;
  });
  if (search.AtLimit) {
    LogInt(noConvergence, word, 4);
    TestIO::WriteLn();
  }
}

// The section's factor w / f from the corner where the phase falls
// through -90 degrees; entry 0 gets it times the factor of the other law.
void SectionFactor(std::span<const float> chirp, double interval, double w, double otherLaw, double T3Scale::F2VarType::*field,
                   std::span<const char> label, std::span<const char> notFound) {
  double corner = 0.0;
  double q = 0.0;
  // The corner > 0 test guards the divisions below; on either failure both entries keep their old
  // factors.
  if (!ChirpReal::FindCornerFrequencyAndQ(interval, kChirpPoints, Transfer(chirp), -90.0, 3000.0, corner, q) ||
      !(corner > 0.0)) {
    TestIO::WriteString(notFound);
    TestIO::WriteLn();
    return;
  }
  // With w = 50 and a corner of 5000 the factor is 0.01; with the other law's 1.417, entry 0 gets
  // 0.01417.
  Scale().F2Var[1].*field = w / corner;
  Scale().F2Var[0].*field = otherLaw * (w / corner);
  LogReal(label, w / corner, 10, 3);
  TestIO::WriteLn();
}

}  // namespace

void Filter2() {
  T3Scale::ScaleRecord& scale = Scale();
  double q = 0.0;
  // The law found here also selects the test word w, which both sections get and which
  // SectionFactor divides by the corner.
  scale.Filter2Law = T3Tester::IsF2Orig(q) ? 1 : 2;
  const std::int32_t w = scale.Filter2Law == 1 ? 5 : 50;
  T3Set::InitHardware();
  T3Set::F2Part1Dacs(w);
  T3Set::F2Part2Dacs(w);
  T3Set::Filter2HighQ(true);
  T3Panel::SetTestDacPath(0);
  T3Panel::SetMux(5);
  T3Set::Filter2Source(false, true, false);
  T3Set::F2ImonBypass(false);
  VrnlBoards::Wait(kFilter2Settle);
  // The current monitor is trimmed to the multiplexer's zero from InitialSetup.
  const double zero = scale.StimDacOffset;
  SearchFilter2Offset("Filter2 Offset Dac Imon:", " no convergence of F2Offset_Imon. Final value:", scale.F2OffsetDac[0],
                      ImonAdc(), [&](double mean) { return mean - zero; });
  if (T3Types::State.HasVrefX2) {
    // Read before the filter's source is switched over, so the voltage monitor is later trimmed to
    // its own level from before the switch.
    const double reference = Mean(VmonAdc(), 5e-5, 512, false);
    T3Set::Filter2Source(false, false, true);
    T3Set::F2ImonBypass(true);
    VrnlBoards::Wait(kFilter2Settle);
    // The error has the opposite sign to the current monitor's search above.
    SearchFilter2Offset("Filter2 Offset Dac Vmon:", " no convergence of F2Offset_Vmon. Final value:",
                        scale.F2OffsetDac[1], VmonAdc(), [&](double mean) { return reference - mean; });
    // Puts the source and bypass back as they were for the current monitor, which the second chirp
    // response is read from.
    T3Set::Filter2Source(true, false, false);
    T3Set::F2ImonBypass(false);
    VrnlBoards::Wait(kFilter2Settle);
  } else {
    // Without the option the voltage monitor's word is not measured; the copy keeps the entry
    // usable.
    scale.F2OffsetDac[1] = scale.F2OffsetDac[0];
  }
  T3Panel::SetGain(0);
  T3Panel::SetF2Source(0);
  T3Panel::SetTestDacPath(2);
  T3Panel::SetFilter1(0);
  T3Panel::SetMux(8);
  ChirpReal::MakeChirp(kChirpPoints, ChirpArray);
  ChirpReal::MakeChirp(kChirpPoints, ChirpArray2);
  constexpr double kInterval = 2e-5;
  double interval = kInterval;
  if (!ChirpResponse(ChirpArray, MuxAdc(), MuxAdc(), interval, true, false)) {
    TestIO::WriteString("Error acquiring signal OutAmp to Filter 2 Pol 1");
    TestIO::WriteLn();
    // Leaves with the offset words already stored and the section factors as they were.
    return;
  }
  SectionFactor(ChirpArray, interval, w, 1.417, &T3Scale::F2VarType::Factor1, "Filter 2: kSection1 = ",
                "Error in FindCornerFrequency for Filter 2 section 1");
  double interval2 = kInterval;
  // Read at the current monitor, but transformed with the multiplexer channel's corrections like
  // the first response, and negated.
  if (!ChirpResponse(ChirpArray2, ImonAdc(), MuxAdc(), interval2, false, true)) {
    TestIO::WriteString("Error acquiring signal OutAmp to Filter 2");
    TestIO::WriteLn();
    return;
  }
  // This response covers both sections; dividing it by the first section's response leaves the
  // second one.
  ChirpReal::TransferFunctionRatio(kChirpPoints, ChirpArray2, Transfer(ChirpArray), kReferencePhase);
  SectionFactor(ChirpArray2, interval2, w, 1.589, &T3Scale::F2VarType::Factor2, "          kSection2 = ",
                "Error in FindCornerFrequency for Filter 2 section 2");
}

void StimScale() {
  T3Scale::ScaleRecord& scale = Scale();
  T3Set::InitHardware();
  T3Panel::SetTestDacPath(3);
  T3Panel::SetMux(0);
  // The search starts 8 steps below the stored offset, cut to a whole number.
  double offset = std::trunc(scale.StimScaleOffset) - 8.0;
  TestIO::WriteString("bStimScale:");
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, 255.0, 16.0, 8.0, 16.0, search);
  Search(offset, search, 1, 21, [&](double& value) {
    // The 0.1 keeps a value that lies just under a whole number, such as 129.99, from being cut to
    // 129.
    T3Set::StimScaleDacs(static_cast<std::int32_t>(value + 0.1), 32);
    const double gain = Gain(TestDac(), MuxAdc(), 10.0, true, true);
    LogFixed("", value, 10, 2);
    // The wanted offset is the word at which the gain passes through zero; the sign gives the
    // search its direction.
    return -gain;
  });
  TestIO::WriteLn();
  if (search.AtLimit) {
    offset = 130.0;
    TestIO::WriteString("Error determining bStimScale. Default used.");
    TestIO::WriteLn();
  }
  scale.StimScaleOffset = offset;
  // The other extreme: offset DAC at 0 and the second DAC at full scale, for a gain large enough
  // to take the slope from.
  T3Set::StimScaleDacs(0, 255);
  const double gain = Gain(TestDac(), MuxAdc(), 8.0, true, true) / scale.StimDacGain;
  if (!(std::fabs(gain) >= 0.03)) {
    LogFixed("StimScale gain is too low:", gain, 10, 3);
    TestIO::WriteLn();
  } else {
    // With offset 130 and gain -0.5 the slope is 130 / 127.5, about 1.02.
    scale.StimScaleSlope = -(offset / (gain * 255.0));
  }
  LogReal("kStimScale = ", scale.StimScaleSlope, 10, 2);
  TestIO::WriteLn();
  // Reached on both branches, so the test DAC's path and the stimulus scale go back to 0 also when
  // the gain was too low.
  T3Panel::SetTestDacPath(0);
  T3Panel::SetStimScale(0);
}

void VCStimOffsets() {
  T3Scale::ScaleRecord& scale = Scale();
  T3Set::InitHardware();
  TestIO::WriteString("StimOffsets:");
  TestIO::WriteLn();
  T3Panel::SetMux(10);
  double x = 0.0;
  LinSearch::LinSearchState search{};
  LinSearch::Init(-3200.0, 3200.0, 64.0, 4.0, 64.0, search);
  const int iterations = Search(x, search, 1, kSearchIterations, [&](double& value) {
    // Cut to a whole word just as the result is stored below, so the record holds a word the DAC
    // was given in the same way. The bounds of 3200 either way fit the 16-bit field.
    T3AD::SetDac(StimDac(), static_cast<std::int32_t>(value), false);
    return scale.StimDacOffset - Mean(MuxAdc(), 5e-5, 512, true);
  });
  LogInt(" VC ", iterations, 3);
  TestIO::WriteString(" iterations");
  scale.VCStimDacOffset = static_cast<std::int16_t>(x);
  LogInt(" VCStimDacOffset =", scale.VCStimDacOffset, 6);
  LogFixed("   (", 1000.0 * scale.VCStimDacOffset / ZRVBase::DacUnitsPerVolt[StimDac()], 6, 1);
  TestIO::WriteString(" mV)");
  TestIO::WriteLn();
}

bool CCStimOffsets() { return T3CCTest::CCStimOffsets(); }

std::int32_t SimpleProbeOffset() {
  T3Panel::SetMux(5);
  // The reference has to be read on channel 5 before the multiplexer moves to channel 14.
  const double reference = Mean(MuxAdc(), 1e-4, 1000, true);
  // The gain depends on the state's range, so the caller must select the range first, as
  // ProbeOffset does.
  T3Panel::SetGain(T3Types::State.Range > 1 ? 3 : 5);
  TestIO::WriteString("  Probe Offset Dac: ");
  T3Panel::SetMux(14);
  double x = 2048.0;
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, 4095.0, 256.0, 16.0, 256.0, search);
  const int iterations = Search(x, search, 1, kSearchIterations, [&](double& value) {
    const auto word = static_cast<std::int32_t>(value);
    T3Set::ProbeOffsetDac(word);
    VrnlBoards::Wait(0.1);
    double sum = 0.0;
    // Averages eight means of 1000 samples each, to bring the noise down at this high gain.
    for (int i = 0; i < 8; ++i) sum += Mean(MuxAdc(), 1e-4, 1000, true);
    LogInt("   ", word, 6);
    return sum / 8.0 - reference;
  });
  // The word is set once more, because the search's result need not be the last word it tried.
  const auto word = std::clamp(static_cast<std::int32_t>(x), 0, 4095);
  T3Set::ProbeOffsetDac(word);
  LogInt(" iterations:", iterations, 3);
  LogInt("", word, 6);
  // Logged as 0.15 mV for each step away from the middle: 2148 reads as 15.0 mV.
  LogFixed("   ", (word - 2048) * 0.15, 10, 1);
  TestIO::WriteString(" mV");
  TestIO::WriteLn();
  T3Panel::SetGain(0);
  return word;
}

void ProbeOffset() {
  T3Set::InitHardware();
  for (int range = 0; range < T3Scale::kGainRanges; ++range) {
    // Comes before the measurement because SimpleProbeOffset takes its gain from the selected
    // range.
    T3Panel::SetRange(range);
    Scale().Range[static_cast<std::size_t>(range)].ProbeOffsetDac = static_cast<std::uint16_t>(SimpleProbeOffset());
  }
}

void VpOffset() {
  T3Scale::ScaleRecord& scale = Scale();
  TestIO::WriteString("VpOffset: ");
  T3Set::InitHardware();
  // The stimulus sits at its own zero, so VCStimOffsets must have run before; otherwise its offset
  // would be counted as the pipette's.
  T3AD::SetDac(StimDac(), scale.VCStimDacOffset, false);
  T3Panel::SetMux(6);
  const double estimate = (scale.StimDacOffset - Mean(MuxAdc(), 5e-5, 512, true)) * 1.33;
  LogFixed("Estimated probe offset [mV] = ", 1000.0 * estimate, 8, 1);
  TestIO::WriteLn();
  T3Panel::SetMux(0);
  double zero = std::trunc(scale.VpOffsetZero);
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, 4095.0, 16.0, 16.0, 256.0, search);
  Search(zero, search, 1, kSearchIterations, [&](double& value) {
    T3Set::VpOffsetDac(static_cast<std::int32_t>(value));
    // Looks for the word where channel 0 reads StimDacOffset minus the estimate. With
    // StimDacOffset 0 and 3 mV on channel 6 the estimate is about -4 mV, so the search ends at
    // about +4 mV.
    return Mean(MuxAdc(), 5e-5, 512, true) + estimate - scale.StimDacOffset;
  });
  if (search.AtLimit) {
    TestIO::WriteString("No convergence of bVpOffset. Using default");
    TestIO::WriteLn();
    zero = 2048.0;
  }
  scale.VpOffsetZero = zero;
  LogFixed("  bVpOffset = ", zero, 10, 1);
  T3Panel::SetMux(0);
  // The span is measured between the DAC's two ends, with a pause for settling at each.
  T3Set::VpOffsetDac(0);
  VrnlBoards::Wait(0.1);
  const double m0 = Mean(MuxAdc(), 5e-5, 512, true);
  T3Set::VpOffsetDac(4095);
  VrnlBoards::Wait(0.1);
  const double m1 = Mean(MuxAdc(), 5e-5, 512, true);
  LogFixed("  span:", m0, 10, 3);
  LogFixed("", m1, 10, 3);
  TestIO::WriteLn();
  // Also false for a reversed span or one that is not a number; the old scale is then kept.
  if (m1 - m0 > 0.1) {
    // DAC steps per volt: a span of 0.2 V gives 20475.
    scale.VpOffsetScale = 4095.0 / (m1 - m0);
  } else {
    LogReal("Vp offset span is too small:", m1 - m0, 10, 3);
    TestIO::WriteLn();
  }
  LogFixed("  kVpOffset = ", scale.VpOffsetScale, 10, 2);
  TestIO::WriteLn();
  // The span measurement left the DAC at 4095, so it is put back to the zero.
  T3Set::VpOffsetDac(static_cast<std::int32_t>(scale.VpOffsetZero));
}

void VmonGainAndOffset() {
  T3Scale::ScaleRecord& scale = Scale();
  T3Set::InitHardware();
  if ((T3Base::HardwareVersion & 0x200) == 0) {
    scale.VmonFactor = 0.01;
    scale.VmonOffset = 0.0;
    return;
  }
  const double m0 = Mean(VmonAdc(), 5e-5, 512, false);
  const double g1 = Gain(StimDac(), VmonAdc(), 5.0, false, false);
  T3Panel::SetVmonX100(true);
  const double m1 = Mean(VmonAdc(), 5e-5, 512, false);
  // A tenth of the amplitude used for g1, because the monitor now amplifies far more.
  const double g100 = Gain(StimDac(), VmonAdc(), 0.5, false, false);
  T3Panel::SetVmonX100(false);
  // A gain of 0 would make the factor infinite; the old one stays instead.
  if (std::isfinite(g100) && g100 != 0.0) {
    // A gain of 10 gives 0.01, the same as the default on boards without the bit.
    scale.VmonFactor = 0.1 / g100;
  } else {
    LogFixed("Vmon gain could not be assigned; x100 gain= ", g100, 6, 3);
    TestIO::WriteLn();
  }
  // The shift of the monitor's zero between the normal and the x100 setting.
  scale.VmonOffset = m0 - m1;
  LogFixed(" Vmon gain =", g1, 6, 3);
  LogFixed(" /", g100, 6, 3);
  TestIO::WriteLn();
}

void WaitForIntegrator() {
  // Saved because SetMux below changes the setting; callers rely on finding their own channel
  // selected afterwards.
  const std::uint8_t mux = T3Types::State.Mux;
  T3Panel::SetMux(4);
  const RealTime::TimeSeconds start = RealTime::GetTime();
  auto railed = [] { return std::fabs(T3AD::ReadAdcReal(MuxAdc(), true)) > kIntegratorLimit; };
  if (railed()) {
    TestIO::WriteString("waiting for the test integrator to settle..");
    bool late = false;
    do {
      Mouse::SetWatchCursor();
      VrnlBoards::Wait(kIntegratorPoll);
      // The limit only ends the waiting: it is logged but sets no error, and the caller measures
      // anyway.
      late = RealTime::GetTime() - start > kIntegratorPatience;
    } while (railed() && !late);
    TestIO::WriteString(late ? std::string_view("..did not settle!") : std::string_view("done."));
    TestIO::WriteLn();
  }
  T3Panel::SetMux(mux);
}

// Only the 1 pF measurement takes factor into its amplitude; the 10 pF one is always made with 8 V
// times the scaler.
void MeasureCapacitors(double& c1, double& c10, double factor) {
  const double scaler = StimScaler();
  T3Panel::SetTestRange(2);
  double sum = 0.0;
  for (int i = 0; i < 5; ++i) sum += Gain(TestDac(), MuxAdc(), factor * 8.0 * scaler, true, true);
  // Five gains divided by 5 times 5e10: five times -0.05 add up to -0.25 and give 1e-12 F. The
  // scaler comes in again because gains from the stimulus reference are 1 / scaler times larger in
  // the extended range, as InitialSetup expects.
  c1 = sum * scaler / -2.5e11;
  T3Panel::SetTestRange(3);
  c10 = -Gain(TestDac(), MuxAdc(), 8.0 * scaler, true, true) * scaler / 5e10;
}

void InjectionCapacitors() {
  T3Scale::ScaleRecord& scale = Scale();
  T3Set::InitHardware();
  TestIO::WriteString("Injection capacitors:");
  TestIO::WriteLn();
  // The result is not stored; the call is made for the word it leaves on the hardware.
  SimpleProbeOffset();
  T3Scale::RangeVars& low = scale.Range[0];
  // Kept aside because the whole record is replaced on the next line; the other values are given
  // by position and depend on the order of the fields in RangeVars.
  const std::uint16_t probeOffset = low.ProbeOffsetDac;
  low = T3Scale::RangeVars{0, 0, probeOffset, 255, 128, 255, 128, 0, 4095, 3055, 5048000.0};
  T3Panel::SetMode(0);
  T3Panel::SetRange(0);
  T3Panel::SetGain(5);
  T3Panel::SetTestDacPath(4);
  T3Panel::SetMux(14);
  T3Set::GainTrimDac(1240);
  // The integrator has to be back in range before a gain is measured through it.
  WaitForIntegrator();
  // The normal values have to be measured in the normal C-fast range, even when the high one is
  // forced.
  if (T3Base::ForceCFastHigh) T3Set::CFastHigh(false);
  double c1 = 0.0;
  double c10 = 0.0;
  MeasureCapacitors(c1, c10, 1.0);
  LogReal("  1 pF: ", c1, 10, 3);
  if (!(c1 >= 3e-13 && c1 <= 3e-12)) {
    Fail("Injection Capacitor: Measured value out of range.");
    TestIO::WriteString(" -> Injection Capacitor: Measured value out of range.");
    // Going on with 1 pF keeps the first two capacitors finite: 0.319 pF and the corrected 1 pF.
    c1 = 1e-12;
  }
  LogReal(" 10 pF: ", c10, 10, 3);
  TestIO::WriteLn();
  scale.InjectionCap[1] = 0.319 * c1;
  scale.InjectionCap[2] = CGainCorrection1pF * c1;
  // This one is checked only for being a number, not for its size.
  if (std::isfinite(c10)) {
    scale.InjectionCap[3] = CGainCorrection10pF * c10;
  } else {
    TestIO::WriteString("10 pF capacitor not measured; kept.");
    TestIO::WriteLn();
  }
  // What follows is only logged; the record is already complete, so overwriting c10 does no harm.
  if (!T3Base::ForceCFastHigh) return;
  T3Set::CFastHigh(true);
  WriteState();
  double c7 = 0.0;
  // The capacitor is now several times larger, so its amplitude is cut to a fifth.
  MeasureCapacitors(c7, c10, 0.2);
  LogReal("7.7 pF: ", c7, 10, 3);
  TestIO::WriteString("    Extended CFast");
  TestIO::WriteLn();
  LogReal(" 10 pF: ", c10, 10, 3);
  TestIO::WriteString("    Extended CFast");
  TestIO::WriteLn();
}

void FullHFCompensation(T3CalHF::HFResults& hf) {
  // An error from an earlier step skips the calibration, and the report below then shows hf as the
  // caller passed it.
  if (!Error) Error = !T3CalHF::CompleteCalibration(hf, true, true);
  // Runs only after a successful calibration, and resets the hardware in doing so.
  if (!Error) ProbeOffset();
  T3CalHF::WriteResults(hf);
}

void QuickHFCompensation() {
  for (const std::int32_t range : {1, 2}) {
    TestIO::WriteLn();
    TestIO::WriteString(range == 1 ? std::string_view("Medium range") : std::string_view("High range"));
    TestIO::WriteLn();
    // The high range is tried even when the medium one failed; Error is only ever set here, so an
    // earlier one stays.
    if (T3CalHF::SetMainComponent(range)) {
      TestIO::WriteString("... successful");
    } else {
      TestIO::WriteString("... unsuccessful!");
      Error = true;
    }
    TestIO::WriteLn();
  }
}

std::int32_t F1Bandwidth() {
  TestIO::WriteString("Filter 1 Bandwidth:");
  TestIO::WriteLn();
  T3Set::InitHardware();
  T3Panel::SetTestDacPath(1);
  T3Panel::SetMux(7);
  ChirpReal::MakeChirp(kChirpPoints, ChirpArray);
  const std::int32_t last = T3Tester::LastF1Filter();
  for (std::int32_t setting = 0; setting <= last; ++setting) {
    double& bandwidth = Scale().F1Bandwidth[static_cast<std::size_t>(setting)];
    // Cleared first, so that a setting whose acquisition fails does not keep its old bandwidth; it
    // is then logged as 0.00 kHz.
    bandwidth = 0.0;
    T3Panel::SetFilter1(setting);
    WriteState();
    double interval = 5e-6;
    std::int32_t codes = 0;
    if (T3ChirpReal::AcquireAverage(TestDac(), MuxAdc(), 3.0, interval, kChirpPoints, kChirpRepeats, 1, ChirpArray,
                                    IntArray, codes, true, true)) {
      if (!ChirpReal::TransformResponse(kChirpPoints, codes, kReferencePhase, TestDac(), MuxAdc(), interval,
                                        ChirpArray) ||
          !ChirpReal::FindMinus3db(interval, kChirpPoints, Transfer(ChirpArray), 5000.0, bandwidth)) {
        // Set to 0 again in case the failed search has already written to it.
        bandwidth = 0.0;
        TestIO::WriteString("Error in FindMinus3db for Filter1");
        TestIO::WriteLn();
      }
    }
    LogFixed("", bandwidth / 1000.0, 10, 2);
    TestIO::WriteString(" kHz");
    TestIO::WriteLn();
  }
  return last;
}

std::int32_t TLVProbeType() {
  TestIO::WriteString("TLV Probe");
  TestIO::WriteLn();
  T3Set::InitHardware();
  T3Panel::SetMode(0);
  T3Set::HFCompDac(4000);
  T3Set::GainTrimDac(3000);
  T3Panel::SetTestDacPath(4);
  T3Panel::SetMux(15);
  T3Panel::SetTestRange(3);
  WaitForIntegrator();
  // The gain is read directly as gigaohms; outside 0.1 to 2.5 the probe counts as unknown and the
  // low range is not measured.
  const double medium = Gain(TestDac(), MuxAdc(), 5.0, true, true);
  LogFixed("med range R = ", medium, 10, 3);
  TestIO::WriteString(" Gohm");
  TestIO::WriteLn();
  if (!(medium >= 0.1 && medium <= 2.5)) return 0;
  T3Set::LowGainCClamp(false);
  T3Set::ProbeSpeed(true);
  T3Set::ProbeResistor(0);
  // Changing the resistor can drive the integrator out of range again, so it is waited for a
  // second time.
  WaitForIntegrator();
  const double low = Gain(TestDac(), MuxAdc(), 10.0, true, true);
  LogFixed("low range R = ", 1000.0 * low, 10, 2);
  TestIO::WriteString(" Mohm");
  TestIO::WriteLn();
  if (low < 0.002) return 0;
  // With 0.5 Gohm in the medium range the limit is 50 Mohm: 40 Mohm gives 9 and 60 Mohm gives 7.
  return low < 0.1 * medium ? 9 : 7;
}

void EditAddLin(T3Scale::AddLinType& table) {
  // Size is limited to the last index the arrays have.
  const int size = std::min<int>(table.Size, T3Scale::kAddLinSteps - 1);
  // Works on a list of indices, so the table stays untouched until the final copy. Index 0 is left
  // out of the sorting and remains the reference in front.
  std::vector<int> order(static_cast<std::size_t>(size) + 1);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) {
    return table.Offsets[static_cast<std::size_t>(a)] < table.Offsets[static_cast<std::size_t>(b)];
  });
  // Calculated from the current order at each call, so it remains right after entries are dropped.
  auto step = [&](std::size_t i) {
    return table.Offsets[static_cast<std::size_t>(order[i])] - table.Offsets[static_cast<std::size_t>(order[i - 1])];
  };
  double largest = 0.0;
  for (std::size_t i = 1; i < order.size(); ++i) largest = std::max(largest, step(i));
  // A step above Max leaves a gap the DAC cannot bridge; it is only logged.
  if (largest > table.Max) {
    LogReal("Step is too large: ", largest, 1, 3);
    LogReal("  while max DAC value is ", table.Max, 1, 3);
    TestIO::WriteLn();
  }
  // Dropping an entry merges two steps, so the smallest one is looked for anew each time. With Max
  // 4000 and offsets 0, 1000, 2500 and 4500 the steps are 1000, 1500 and 2000; entry 1 goes,
  // leaving 2500 and 2000, and since 2000 is not below 2000 the loop ends with Size 2.
  while (order.size() > 1) {
    std::size_t smallest = 1;
    for (std::size_t i = 2; i < order.size(); ++i) {
      if (step(i) < step(smallest)) smallest = i;
    }
    if (!(step(smallest) < table.Max / 2.0)) break;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(smallest));
  }
  // The copy is needed because entries change places and would otherwise be overwritten before
  // they are read. Codes move along with their offsets, and entries above the new Size keep their
  // old values.
  const T3Scale::AddLinType before = table;
  table.Size = static_cast<std::uint16_t>(order.size() - 1);
  for (std::size_t i = 1; i < order.size(); ++i) {
    table.Offsets[i] = before.Offsets[static_cast<std::size_t>(order[i])];
    table.Codes[i] = before.Codes[static_cast<std::size_t>(order[i])];
  }
}

}  // namespace T3AutoCal
