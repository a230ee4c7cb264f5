// The first group of steps: the gains every later step divides by, the
// fast and slow capacitance compensations, the series conductance and
// resistance, and the leak conductance, which also tells whether something
// is connected to the head stage.
#include <array>
#include <cmath>
#include <cstdint>

#include "acquisition/ZRVBase.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3AutoCalSteps.h"
#include "foundation/Strings.h"
#include "selftest/TestIO.h"
#include "shell/Mouse.h"

namespace T3AutoCal {

using namespace Steps;

namespace {

// Turns measured gains and time constants into factors and tables of the working scale record.
// InitialSetup has to run first: AutoGain divides by its StimDacGain, and the fast, slow and leak
// factors use its StimDacScale. GSeries sets its capacitance from CSlowFactor, so CSlow goes
// before it. Each step starts by resetting the hardware, so steps pass results on through the
// scale record and failures through Error. CFast1, CFast2 and CSlow fill their additive tables
// with FillOffsets, while GSeries, RsComp and GLeak build tables of ratios.
constexpr int kAutoGainMeasurements = 10;
// AutoGain both assigns this amplitude and tests for it with ==, so the two places have to use the
// same constant.
constexpr double kAutoGainAmplitude = 8.0;
// CFast1 compares the plain gain with this limit, CFast2 the gain already divided by StimDacGain.
constexpr double kLeastCFastGain = 0.05;
constexpr double kLeastCSlowGain = 0.1;
constexpr double kLeastLeakGain = 0.7;
// Below these gains the series-resistance ratios are noise.
constexpr double kLeastMonitorGain = 0.2;
constexpr double kLeastRsGain = 0.06;
// Stands in for a ratio that could not be measured: above 0, so that 1 / ratio stays finite, and
// below 1.01, so that GSeries logs the entry as not monotonic.
constexpr double kMissingRatio = 1e-4;

T3Scale::ScaleRecord& Scale() { return T3Scale::Scale; }

// InitialSetup's own errors stand even over an earlier one.
void SetupError(std::span<const char> text) {
  Strings::Assign(TestIO::ErrorText, text);
  Error = true;
}

// The additive table's offsets for switch codes 1..Size: each step's gain
// (AutoGain from the previous one) through scale.
template <class GainOf>
void FillOffsets(std::span<const char> heading, T3Scale::AddLinType& table, double start, void (*setCode)(std::int32_t),
                 GainOf offsetOf) {
  TestIO::WriteString(heading);
  // Entry 0 is the reference without a switch and is set, not measured; the loop starts at code 1.
  table.Offsets[0] = 0.0;
  double previous = start;
  for (int i = 1; i <= table.Size; ++i) {
    setCode(table.Codes[static_cast<std::size_t>(i)]);
    // offsetOf gets previous by reference and replaces it with the gain just found, so each code's
    // search starts from its neighbour's gain.
    table.Offsets[static_cast<std::size_t>(i)] = offsetOf(previous);
    LogFixed("", table.Offsets[static_cast<std::size_t>(i)], 10, 1);
  }
  TestIO::WriteLn();
}

}  // namespace

// Aims at 5 V on the output: the next amplitude is 5 / |gain|, or 8 V once the gain is below 1.
// With start 10 the first amplitude is 0.5 V; a measured gain of 20 gives 10 V, outside 3 to 7, so
// 0.25 V follows, gives 5 V and ends the loop. With start 0.25 the first amplitude is 8 V, and a
// gain below 1 is taken at once, however small the output.
double AutoGain(double start) {
  Mouse::SetWatchCursor();
  double amplitude = 0.0;
  double x = start;
  for (int measurement = 1;; ++measurement) {
    // The division is reached only with |x| of at least 1, so it cannot divide by 0 and gives at
    // most 5 V.
    amplitude = std::fabs(x) < 1.0 && amplitude < kAutoGainAmplitude ? kAutoGainAmplitude : std::fabs(5.0 / x);
    x = Gain(StimDac(), MuxAdc(), amplitude, false, true);
    const double product = std::fabs(amplitude * x);
    if ((amplitude == kAutoGainAmplitude && std::fabs(x) < 1.0) || (product >= 3.0 && product < 7.0)) break;
    // A gain that is not a number fails both tests above and makes the next amplitude not a number
    // too; this count is then what ends the loop.
    if (measurement == kAutoGainMeasurements) {
      Fail("AutoGain did not settle.");
      break;
    }
  }
  return x / Scale().StimDacGain;
}

bool InitialSetup() {
  T3Scale::ScaleRecord& scale = Scale();
  const double scaler = StimScaler();
  // Cleared here so that the return value speaks for this step alone.
  Error = false;
  T3Set::InitHardware();
  T3Panel::SetMux(13);
  scale.StimDacGain = Gain(TestDac(), MuxAdc(), 5.0, true, true);
  // The test DAC goes back to 0 before the multiplexer's zero is read.
  T3AD::SetDac(TestDac(), 0, true);
  T3Panel::SetMux(5);
  scale.StimDacOffset = Mean(MuxAdc(), 5e-5, 512, true);
  // The same zero in converter units, rounded to the nearest: the record holds it once in volts
  // and once as an ADC word.
  scale.MuxAdcOffset =
      static_cast<std::int16_t>(std::lround(scale.StimDacOffset * ZRVBase::AdcUnitsPerVolt[MuxAdc()]));
  LogFixed("MuxAmp gain =", scale.StimDacGain, 6, 3);
  // Written as a negated range so that a gain that is not a number is refused too; the other
  // acceptance checks of this form do the same.
  if (!(scale.StimDacGain >= 0.9 && scale.StimDacGain <= 1.1)) {
    SetupError("Error in InitialSetup: StimDac to Mux gain is wrong");
    TestIO::WriteString(" => Error in InitialSetup: StimDac to Mux gain should be 1.0");
  }
  TestIO::WriteLn();
  T3Panel::SetMux(0);
  scale.StimDacScale = Gain(StimDac(), MuxAdc(), 8.0 * scaler, false, true);
  LogFixed("StimDac gain =", scale.StimDacScale, 6, 3);
  // Multiplying by scaler lets one limit serve both stimulus ranges: normally 0.08 to 0.12 passes,
  // and with scaler 0.2 the expected gain is 0.5 and 0.4 to 0.6 passes.
  if (!(std::fabs(scale.StimDacScale * scaler - 0.1) <= 0.02)) {
    SetupError("Error in InitialSetup: StimDac to Vref gain is wrong");
    LogFixed(" => Error in InitialSetup: StimDac to Vref gain should be", 0.1 / scaler, 6, 3);
  }
  TestIO::WriteLn();
  return !Error;
}

void CFast1() {
  T3Scale::AddLinType& table = Scale().CFast1Table;
  T3Set::InitHardware();
  // The second amplifier and all switches are off, so g0 is the gain of the first amplifier's DAC
  // alone at full scale.
  T3Set::CFastAmp2Dac(0);
  T3Set::CFastAmp2Switches(0);
  T3Set::CFastAmp1Switches(0);
  T3Set::CFastAmp1Dac(static_cast<std::int32_t>(table.Max));
  T3Panel::SetMux(4);
  const double g0 = Gain(StimDac(), MuxAdc(), 8.0, false, true);
  if (!(g0 >= kLeastCFastGain)) {
    Fail("CFast1 gain is too low.");
    LogFixed("CFast1 gain is too low: ", g0, 10, 3);
    TestIO::WriteLn();
    return;
  }
  // DAC steps per unit of gain relative to the stimulus DAC: with Max 4000, g0 0.2 and
  // StimDacScale 0.1 it is 4000 / 2 = 2000.
  Scale().CFastFactor = table.Max / (g0 / Scale().StimDacScale);
  LogFixed("kCFastAmp = ", Scale().CFastFactor, 10, 3);
  TestIO::WriteLn();
  // With the DAC at 0 only the switches contribute to the gains that follow.
  T3Set::CFastAmp1Dac(0);
  FillOffsets("CFast1Lin.Add[]:", table, g0, T3Set::CFastAmp1Switches, [&](double& previous) {
    previous = AutoGain(previous);
    // Expresses a switch's gain in DAC steps: with Max 4000 and g0 0.2, a switch gain of 0.1 is
    // worth 2000 steps.
    return table.Max / g0 * previous;
  });
  // FillOffsets leaves the last code switched on.
  T3Set::CFastAmp1Switches(0);
}

void CFast2() {
  T3Scale::AddLinType& table = Scale().CFast2Table;
  T3Set::InitHardware();
  T3Set::CFastAmp1Switches(0);
  T3Set::CFastAmp1Dac(0);
  T3Set::CFastAmp2Switches(table.Codes[0]);
  T3Set::CFastAmp2Dac(static_cast<std::int32_t>(table.Max));
  T3Panel::SetMux(4);
  // Both g0 and the switch gains come from AutoGain here, so StimDacGain cancels out of the
  // table's ratios.
  const double g0 = AutoGain(0.15);
  if (!(g0 >= kLeastCFastGain)) {
    Fail("CFast2 gain is too low.");
    LogFixed("CFast2 gain is too low:", g0, 10, 3);
    TestIO::WriteLn();
    return;
  }
  T3Set::CFastAmp2Dac(0);
  FillOffsets("CFast2Lin.Add[]:", table, g0, T3Set::CFastAmp2Switches, [&](double& previous) {
    previous = AutoGain(previous);
    return table.Max / g0 * previous;
  });
  T3Set::CFastAmp2Switches(0);
}

void CSlow() {
  T3Scale::AddLinType& table = Scale().CSlowTable;
  T3Set::InitHardware();
  T3Set::GSeriesSwitches(1);
  T3Set::GSeriesDac(1024);
  T3Set::CSlowSwitches(0);
  T3Set::CSlowDac(static_cast<std::int32_t>(table.Max));
  T3Panel::SetMux(3);
  // This path inverts; the sign is turned so that the limit and the table work with positive
  // gains.
  const double a0 = -AutoGain(0.25);
  double k = 1.0;
  if (!(a0 >= kLeastCSlowGain)) {
    Fail("CSlow gain is too low.");
    LogFixed("CSlow gain is too low.  Should be 0.25; is:", a0, 10, 3);
    TestIO::WriteLn();
  } else {
    T3Set::CSlowDac(0);
    // Here the offset is inverse to the gain: with Max 4000 and a0 0.25, k is 1000, and a code
    // with gain 0.125 gets 8000.
    k = table.Max * a0;
    FillOffsets("CSlowLin.Add[]:", table, a0, T3Set::CSlowSwitches, [&](double& previous) {
      previous = -AutoGain(previous);
      // A gain of 0.01 or less, or one that is not a number, gets offset 0 instead of a huge or
      // invalid quotient.
      return previous > 0.01 ? k / previous : 0.0;
    });
  }
  Scale().CSlowFactor = k / Scale().StimDacScale;
  LogFixed("kCSlow = ", Scale().CSlowFactor, 10, 3);
  TestIO::WriteLn();
}

void GSeries() {
  T3Scale::ScaleRecord& scale = Scale();
  T3Scale::MulLinType& table = scale.GSeriesTable;
  const double scaler = StimScaler();
  T3Set::InitHardware();
  T3Set::GSeriesSwitches(3);
  double s = scale.CSlowFactor / 10.0;
  // Dac12Val stores the clamped and rounded word back into s, so s / CSlowFactor below is the
  // capacitance really set. A CSlowFactor of 50000 asks for 5000, gets 4095, and the quotient is
  // 0.0819 instead of 0.1.
  T3Set::CSlowDac(Dac12Val(s));
  T3Set::CSlowSwitches(0);
  T3Panel::SetMux(3);
  std::array<double, T3Scale::kMulLinSteps> ratio{};
  for (int p = 1; p <= table.Size; ++p) {
    const auto entry = static_cast<std::size_t>(p);
    // Uses the factors from before this run to keep DAC times factor near 12000: factor 10 gives
    // 1200, factor 1 is clamped to 4095. The table must therefore not be rewritten until this loop
    // is done.
    double d = 12000.0 / table.Factors[entry];
    T3Set::GSeriesDac(Dac12Val(d));
    double tau1 = 0.0;
    double tau2 = 0.0;
    double amplitude = 0.0;
    // Both time constants are taken with the same DAC word and differ only in the switch code, so
    // the word cancels out of tau1 / tau2.
    T3Set::GSeriesSwitches(table.Codes[entry - 1]);
    const bool ok1 = TimeConstant(StimDac(), MuxAdc(), 6.0 * scaler, 2e-4, tau1, amplitude, false, true);
    T3Set::GSeriesSwitches(table.Codes[entry]);
    const bool ok2 = TimeConstant(StimDac(), MuxAdc(), 6.0 * scaler, 2e-5, tau2, amplitude, false, true);
    // Entry 1 is the reference with factor 1, so its time constant alone sets the overall factor;
    // when it is not found, the old factor stays.
    if (p == 1 && ok2) scale.GSeriesFactor = d * tau2 * s / scale.CSlowFactor;
    if (!ok1 || !ok2) {
      Fail("Error measuring tau in LoadGSeriesLin.");
      if (p == 1 && !ok2) {
        TestIO::WriteString("kGSeries could not be estimated:");
        TestIO::WriteLn();
      }
      LogReal("Error measuring tau in LoadGSeriesLin. Tau, amp =", ok1 ? tau2 : tau1, 10, 2);
      LogReal("  ", amplitude, 10, 2);
      TestIO::WriteLn();
    }
    ratio[entry] = ok1 && ok2 ? tau1 / tau2 : kMissingRatio;
  }
  LogReal("kGSeries = ", scale.GSeriesFactor, 10, 3);
  TestIO::WriteLn();
  // Chosen so that the first product below gives 1 for entry 1: ratios of 10 and 10 lead to the
  // factors 0.1, 1 and 10.
  table.Factors[0] = 1.0 / ratio[1];
  LogFixed("GSeriesLin.Factor[]:", table.Factors[0], 10, 3);
  for (int p = 1; p <= table.Size; ++p) {
    const auto entry = static_cast<std::size_t>(p);
    if (ratio[entry] < 1.01) {
      TestIO::WriteLn();
      LogInt("GSeriesLin not monotonic at index ", p, 2);
      TestIO::WriteLn();
    }
    table.Factors[entry] = table.Factors[entry - 1] * ratio[entry];
    LogFixed("", table.Factors[entry], 10, 3);
  }
  TestIO::WriteLn();
}

void RsComp() {
  T3Scale::ScaleRecord& scale = Scale();
  const double scaler = StimScaler();
  TestIO::WriteString("RsComp");
  T3Set::InitHardware();
  T3Panel::SetTestDacPath(1);
  T3Panel::SetMux(15);
  // The current monitor's gain is taken before the compensation is on, as the reference that g1 is
  // divided by.
  const double g0 = Gain(TestDac(), MuxAdc(), 5.0 * scaler, true, true);
  LogFixed("", g0, 10, 3);
  T3Panel::SetStimScale(0);
  T3Panel::SetMux(0);
  T3Set::RsCompSwitch(false);
  T3Set::RsCompSlow(false);
  T3Set::RsCompDac(4095);
  T3Panel::SetRsOn(true);
  const double g1 = Gain(TestDac(), MuxAdc(), 4.0 * scaler, true, true);
  LogFixed("", g1, 10, 3);
  T3Set::RsCompSwitch(true);
  // A fifth of g1's amplitude, because the switch is expected to raise the gain 3 to 8 times; at 5
  // times both outputs are equal.
  const double g2 = Gain(TestDac(), MuxAdc(), 0.8 * scaler, true, true);
  LogFixed("", g2, 10, 3);
  TestIO::WriteLn();
  // Compensation is switched off before the results are judged, so every outcome leaves it off.
  T3Set::RsCompSwitch(false);
  T3Set::RsCompDac(0);
  T3Panel::SetRsOn(false);
  const bool rsGainFound = std::fabs(g1) > kLeastRsGain;
  if (!(g0 > kLeastMonitorGain)) {
    LogFixed("kRs could not be assigned; IMonGain= ", g0, 10, 3);
  } else if (!rsGainFound) {
    LogFixed("kRs could not be assigned; Rs gain= ", g1, 10, 3);
  } else {
    // With g0 0.5 and g1 -0.25 the ratio is -0.5 and the factor 8190.
    scale.RsFactor = -4095.0 / (g1 / g0);
    LogReal("kRs = ", scale.RsFactor, 10, 3);
  }
  TestIO::WriteLn();
  T3Scale::MulLinType& table = scale.RsTable;
  table.Factors[0] = 1.0;
  // Without a usable g1 the quotient would be noise; 0.001 lies outside 3 to 8 and so gets logged
  // below.
  table.Factors[1] = rsGainFound ? g2 / g1 : 0.001;
  LogFixed("RsCompLin.Factor[]:", table.Factors[0], 10, 3);
  LogFixed("", table.Factors[1], 10, 3);
  TestIO::WriteLn();
  if (!(table.Factors[1] >= 3.0 && table.Factors[1] <= 8.0)) {
    LogFixed("RsLin.Factor[1] is out of range: ", table.Factors[1], 10, 3);
    TestIO::WriteLn();
    LogFixed("", g1, 10, 3);
    LogFixed("  ", g2, 10, 3);
    TestIO::WriteLn();
  }
}

void RsFraction() {
  T3Scale::ScaleRecord& scale = Scale();
  const double scaler = StimScaler();
  T3Set::InitHardware();
  T3Set::CSlowDac(1024);
  T3Set::CSlowSwitches(0);
  T3Set::GSeriesDac(1500);
  T3Set::GSeriesSwitches(scale.GSeriesTable.Codes[1]);
  T3Panel::SetMux(3);
  T3Set::CSlowFractionDac(0);
  double tau0 = 0.0;
  double amplitude = 0.0;
  // A failed measurement becomes 0 and so ends in the out-of-range exit below, which keeps the old
  // factor.
  if (!TimeConstant(StimDac(), MuxAdc(), 0.5 * scaler, 2e-4, tau0, amplitude, false, true)) tau0 = 0.0;
  LogFixed(" Starting tau (ms)", 1000.0 * tau0, 10, 3);
  if (tau0 > 0.006 || tau0 < 0.0015) {
    TestIO::WriteLn();
    LogReal("C-Slow time constant out of range.  Should be 3 ms; is", tau0, 10, 3);
    TestIO::WriteLn();
    T3Panel::SetCSlowRange(0);
    return;
  }
  double x = 64.0;
  double tau1 = 0.0;
  LinSearch::LinSearchState search{};
  LinSearch::Init(0.0, 255.0, 16.0, 8.0, 16.0, search);
  Search(x, search, 1, kSearchIterations, [&](double& fraction) {
    // Dac8Val rounds the search variable in place, so the final x is a word that was really set.
    T3Set::CSlowFractionDac(Dac8Val(fraction));
    if (!TimeConstant(StimDac(), MuxAdc(), 0.5 * scaler, 1e-4, tau1, amplitude, false, true)) tau1 = 0.0;
    return 0.1 * tau0 - tau1;
  });
  LogFixed(" tau1 = ", 1000.0 * tau1, 10, 3);
  // A tenth of the time constant means a fraction of 0.9, so this is the DAC word for a fraction
  // of 1: x = 180 gives 200.
  scale.RsFractionFactor = x / 0.9;
  // The miss is judged against tau0, not the target: at 3 ms the target is 0.3 ms, and a miss
  // above 0.15 ms is logged.
  if (std::fabs(0.1 * tau0 - tau1) / tau0 > 0.05) LogFixed(" Poor convergence; Final Dac value", x, 10, 3);
  LogFixed(" kRsFraction = ", scale.RsFractionFactor, 8, 1);
  TestIO::WriteLn();
  T3Panel::SetCSlowRange(0);
}

void GLeak() {
  T3Scale::ScaleRecord& scale = Scale();
  T3Set::InitHardware();
  T3AD::SetDac(TestDac(), 0, true);
  // Where the stimulus DAC is the test DAC too (the fourth board of a rack
  // of four), the test DAC at the probe's output would take each step of
  // the stimulus along and double the gain: it goes to the output
  // amplifier with its shunt on instead, as the full test's G-leak lines
  // have it.
  const bool stimulusIsTestDac = StimDac() == TestDac();
  if (stimulusIsTestDac) {
    T3Panel::SetTestDacPath(2);
    T3Set::TestDacOutAmpShunt(true);
  } else {
    T3Panel::SetTestDacPath(1);
  }
  T3Panel::SetGain(0);
  T3Panel::SetMux(14);
  T3Set::GLeakDac(4095);
  T3Set::GLeakSwitch(false);
  const double a = AutoGain(1.0);
  LogFixed("GLGain0 = ", a, 10, 3);
  T3Set::GLeakSwitch(true);
  // The switch should raise the gain about tenfold; starting at 10 makes the first amplitude 0.5 V
  // instead of 5 V.
  const double b = AutoGain(10.0);
  LogFixed("GLGain1 = ", b, 10, 3);
  TestIO::WriteLn();
  // The leak DAC, its switch and the shunt are reset before the check, so the failing exit leaves
  // them off too.
  T3Set::GLeakDac(0);
  T3Set::GLeakSwitch(false);
  if (stimulusIsTestDac) T3Set::TestDacOutAmpShunt(false);
  if (!(std::fabs(a) > kLeastLeakGain)) {
    Fail("kGLeak could not be assigned.");
    LogFixed("kGLeak could not be assigned; GLGain= ", a, 10, 3);
    TestIO::WriteLn();
    return;
  }
  // With a = -1 and StimDacScale 0.1 the factor is -4095 / -10 = 409.5.
  scale.GLeakFactor = -4095.0 / (a / scale.StimDacScale);
  LogReal("kGLeak = ", scale.GLeakFactor, 10, 3);
  TestIO::WriteLn();
  T3Scale::MulLinType& table = scale.GLeakTable;
  table.Factors[0] = 1.0;
  table.Factors[1] = std::fabs(b) > 7.0 ? b / a : 0.001;
  // Only logged: the ratio stays in the table even when it is out of range.
  if (table.Factors[1] < 7.0 || table.Factors[1] > 15.0) {
    LogFixed("GLeakLin.Factor[1] is out of range: ", table.Factors[1], 10, 3);
    TestIO::WriteLn();
  }
}

}  // namespace T3AutoCal
