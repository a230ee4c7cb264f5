// The nominal simulated board (sim/amplifier/AmplifierNominalBoard.h) as
// the calibration steps see it: each probe program sets the elements as a
// step sets them, through the program's own setters and panel, and measures
// as the step measures, noise off. What it reads is what the program's
// scale defaults expect of a board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/AmplifierCore_fixture.h"
#include "sim/amplifier/AmplifierCalibrationTruths.h"
#include "sim/amplifier/AmplifierNominalBoard.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

class ProbePrograms : public SimulatedBoardTest {
 protected:
  void UseWiring() override {
    AmplifierRackConfig config;
    config.interface = static_cast<RackInterface>(Board());
    config.analog = true;
    config.boards[0] = board_;
    rack_ = std::make_unique<AmplifierRackWiring>(config);
    SetWiring(rack_.get(), rack_->Unit(0));
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimulatedBoardTest::SetUp());
    StartAmplifierCore('R');
    T3Base::TesterMode = true;
    T3Set::SendToHardware = true;
    VrnlBoards::SetProperties(true, false);
    T3Panel::SetT3BoardLatch(0);
    InitHardware();
  }

  static void InitHardware() {
    T3Set::InitHardware();
    VrnlBoards::FlushCache();
    ASSERT_EQ(ZRV::GetLastError(), 0) << ZRVBase::ErrorText;
    ASSERT_EQ(T3Error::Error, 0);
  }

  // A square step from the stimulus DAC, or the test DAC with its output
  // switched off, to the multiplexer.
  static double StimulusGain(double amplitude) {
    return T3Measure::Gain(T3Types::State.StimDac, T3Types::State.MuxAdc, amplitude, false, true);
  }
  static double TestGain(double amplitude) {
    return T3Measure::Gain(T3Types::State.ExtStimDac, T3Types::State.MuxAdc, amplitude, true, true);
  }
  static double StimulusTau(double amplitude, double interval) {
    double tau = 0.0;
    double amp = 0.0;
    double base = 0.0;
    EXPECT_TRUE(T3Measure::TimeConstant(T3Types::State.StimDac, T3Types::State.MuxAdc, amplitude, interval, 1, tau,
                                        amp, base, false, true));
    return tau;
  }
  static double MuxMean() {
    double mean = 0.0;
    double rms = 0.0;
    T3Measure::MeanAndRms(T3Types::State.MuxAdc, 5e-5, 512, mean, rms, true);
    return mean;
  }

  // The settings of the steps' probes.
  static void CFast1(std::int32_t dac, std::int32_t code) {
    T3Set::CFastAmp1Switches(code);
    T3Set::CFastAmp1Dac(dac);
    T3Panel::SetMux(4);
  }
  static void CSlowNetwork(std::int32_t c_slow_dac, std::int32_t g_series_dac, std::int32_t g_series_code,
                           std::int32_t fraction = 0) {
    T3Set::CSlowSwitches(0);
    T3Set::CSlowDac(c_slow_dac);
    T3Set::GSeriesDac(g_series_dac);
    T3Set::GSeriesSwitches(g_series_code);
    T3Set::CSlowFractionDac(fraction);
    T3Panel::SetMux(3);
  }
  // The test DAC at the probe (path 1) on channel 15, then the Rs
  // compensation on at full scale showing on channel 0: the first gain.
  static double RsOverTestAtProbe() {
    T3Panel::SetTestDacPath(1);
    T3Panel::SetMux(15);
    const double atProbe = TestGain(5.0);
    T3Panel::SetStimScale(0);
    T3Panel::SetMux(0);
    T3Set::RsCompSwitch(false);
    T3Set::RsCompSlow(false);
    T3Set::RsCompDac(4095);
    T3Panel::SetRsOn(true);
    return atProbe;
  }
  static double StimScaleGain(std::int32_t a, std::int32_t b, double amplitude) {
    T3Panel::SetTestDacPath(3);
    T3Panel::SetMux(0);
    T3Set::StimScaleDacs(a, b);
    return TestGain(amplitude);
  }
  // The G-leak step's path: the stimulus to current monitor 1 with the
  // G-leak DAC at full scale, relative to the test DAC's gain.
  static double GLeakGain(bool x10) {
    T3AD::SetDac(T3Types::State.ExtStimDac, 0, true);
    T3Panel::SetTestDacPath(1);
    T3Panel::SetGain(0);
    T3Panel::SetMux(14);
    T3Set::GLeakDac(4095);
    T3Set::GLeakSwitch(x10);
    return StimulusGain(x10 ? 0.5 : 5.0);
  }
  // The injection capacitors' step: range 0 at x 40 with the gain trim at
  // 1240, the test DAC into the integrator through the capacitor of the
  // test range.
  static double IntegratorGain(std::int32_t test_range) {
    T3Panel::SetMode(0);
    T3Panel::SetRange(0);
    T3Panel::SetGain(5);
    T3Panel::SetTestDacPath(4);
    T3Panel::SetMux(14);
    T3Set::GainTrimDac(1240);
    T3Panel::SetTestRange(test_range);
    VrnlBoards::Wait(1.0);
    return TestGain(8.0);
  }
  // The offset searches' levels against the multiplexer's channel-5 level:
  // filter 2's offset DAC on the current monitor with the multiplexer
  // through filter 2, the probe offset DAC on current monitor 1 at x 40,
  // the stimulus DAC (DAC units) on channel 10.
  static double Filter2OffsetLevel(std::int32_t code) {
    T3Set::F2Part1Dacs(50);
    T3Set::F2Part2Dacs(50);
    T3Set::Filter2HighQ(true);
    T3Panel::SetTestDacPath(0);
    T3Panel::SetMux(5);
    T3Set::Filter2Source(false, true, false);
    T3Set::F2ImonBypass(false);
    T3Set::F2OffsetDac(code);
    VrnlBoards::Wait(2.0);
    double mean = 0.0;
    double rms = 0.0;
    T3Measure::MeanAndRms(T3Types::State.ImonAdc, 5e-5, 512, mean, rms, false);
    return mean - MuxMean();
  }
  static double ProbeOffsetLevel(std::int32_t code) {
    T3Panel::SetMux(5);
    const double zero = MuxMean();
    T3Panel::SetGain(5);
    T3Panel::SetMux(14);
    T3Set::ProbeOffsetDac(code);
    VrnlBoards::Wait(0.1);
    return MuxMean() - zero;
  }
  static double StimulusOffsetLevel(std::int32_t code) {
    T3Panel::SetMux(5);
    const double zero = MuxMean();
    T3Panel::SetMux(10);
    T3AD::SetDac(T3Types::State.StimDac, code, false);
    return MuxMean() - zero;
  }
  static double VpOffsetSpan() {
    T3Panel::SetMux(0);
    T3Set::VpOffsetDac(0);
    const double low = MuxMean();
    T3Set::VpOffsetDac(4095);
    return MuxMean() - low;
  }

  AmplifierBoardConfig board_ = [] {
    AmplifierBoardConfig board;
    board.analog = NominalAnalogTruths();
    return board;
  }();
  std::unique_ptr<AmplifierRackWiring> rack_;
};

INSTANTIATE_TEST_SUITE_P(Boards, ProbePrograms, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

struct Field {
  std::string name;
  double read;
  double truth;
  // Beside 0.5 % of the truth.
  double volts = 0.0;
};

struct ProbeRow {
  std::string path;
  std::function<double()> program;
  double expect;
  double tolerance;
};

TEST_P(ProbePrograms, NominalBoardReadsWhatTheDefaultsExpect) {
  const ProbeRow rows[] = {
      {"mux 4, C-fast 1 DAC 255", [] { CFast1(255, 0); return StimulusGain(8.0); }, 0.1 * 255 / 170.667, 0.002},
      {"mux 3, C-slow 4095, G-series 1/1024", [] { CSlowNetwork(4095, 1024, 1); return StimulusGain(2.0); },
       -0.1 * 10000 / 4095, 0.003},
      {"mux 3, C-slow 1000, G-series 4095, entry 1", [] { CSlowNetwork(1000, 4095, 3); return StimulusTau(6.0, 2e-5); },
       1.0e-3, 0.02e-3},
      {"mux 3, C-slow 1000, G-series 4095, entry 0", [] { CSlowNetwork(1000, 4095, 7); return StimulusTau(6.0, 2e-4); },
       3.34e-3, 0.05e-3},
      {"mux 3, C-slow 1024, G-series 1500, fraction 0",
       [] { CSlowNetwork(1024, 1500, 3); return StimulusTau(0.5, 2e-4); }, 2.67e-3, 0.05e-3},
      {"mux 3, C-slow 1024, G-series 1500, fraction 155",
       [] { CSlowNetwork(1024, 1500, 3, 155); return StimulusTau(0.5, 1e-4) / 2.67e-3; }, 0.1, 0.01},
      {"path 1: mux 15, the test DAC at the probe upright (RsComp assigns kRs above 0.2)",
       [] { return RsOverTestAtProbe(); }, 1.0, 0.01},
      {"path 1: mux 0 with Rs on at 4095 over mux 15",
       [] {
         const double atProbe = RsOverTestAtProbe();
         return TestGain(4.0) / atProbe;
       },
       -4095 / 20500.0, 0.003},
      {"Rs x-switch",
       [] {
         RsOverTestAtProbe();
         const double low = TestGain(4.0);
         T3Set::RsCompSwitch(true);
         return TestGain(0.8) / low;
       },
       5.0, 0.05},
      {"mux 14, G-leak 4095, switch off", [] { return GLeakGain(false); }, -1.0, 0.01},
      {"mux 14, G-leak 4095, switch on", [] { return GLeakGain(true); }, -10.0, 0.1},
      {"mux 0, path 3, scale DACs (0, 255)", [] { return StimScaleGain(0, 255, 8.0); }, 128.0 / 2550.0, 0.0005},
      {"mux 0, path 3, scale DACs (128, 32)", [] { return StimScaleGain(128, 32, 10.0); }, 0.0, 0.001},
      {"mux 0, path 3, scale DACs (136, 32) over (120, 32)",
       [] { return StimScaleGain(136, 32, 10.0) - StimScaleGain(120, 32, 10.0); }, -16.0 / 320.0, 0.0005},
      {"range 0, gain 5, trim 1240, path 4, mux 14, test range 2", [] { return IntegratorGain(2); }, -0.05, 0.0005},
      {"range 0, gain 5, trim 1240, path 4, mux 14, test range 3", [] { return IntegratorGain(3); }, -0.5, 0.005},
      {"mux 0, V_p-offset DAC 0 to 4095", [] { return VpOffsetSpan(); }, 4095 / 10240.0, 0.002},
  };
  for (const ProbeRow& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_NO_FATAL_FAILURE(InitHardware());
    const double read = row.program();
    VrnlBoards::FlushCache();
    EXPECT_EQ(ZRV::GetLastError(), 0) << ZRVBase::ErrorText;
    EXPECT_NEAR(read, row.expect, row.tolerance);
  }
}

// Each offset search's element puts its monitor at the channel-5 level at
// the nominal board's code and moves it the way its search expects.
TEST_P(ProbePrograms, OffsetSearchesFindTheChannelFiveLevelAtTheirCodes) {
  const struct {
    std::string path;
    double (*level)(std::int32_t);
    std::int32_t zero;
    std::int32_t step;
    double tolerance;
  } rows[] = {
      {"F2 offset (I-mon ADC)", Filter2OffsetLevel, 26, 10, 1e-3},
      {"probe offset (mux 14)", ProbeOffsetLevel, 2048, 256, 1e-3},
      {"stimulus, falling (mux 10)", StimulusOffsetLevel, 0, -64, 1e-3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    ASSERT_NO_FATAL_FAILURE(InitHardware());
    EXPECT_NEAR(row.level(row.zero), 0.0, row.tolerance);
    EXPECT_LT(row.level(row.zero - row.step), row.level(row.zero + row.step));
  }
}

// A board with the default truths, a few per cent off the nominal ones,
// and a multiplexer whose channels differ: each step's formula on what it
// measures gives the truth in closed form.
class StepTruths : public ProbePrograms {
 protected:
  StepTruths() {
    board_.analog = AmplifierAnalogTruths{};
    board_.mux_gain = 0.97;
    board_.mux_channels[0].gain = 1.01;
    board_.mux_channels[4].gain = 1.02;
    board_.mux_channels[13].gain = 0.99;
    board_.mux_channels[5].offset_volts = 0.001;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, StepTruths, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(StepTruths, EachStepsFormulaGivesItsTruth) {
  CalibrationPass pass;
  pass.adc_units_per_volt = ZRVBase::AdcUnitsPerVolt[T3Types::State.MuxAdc];
  pass.dac_units_per_volt = ZRVBase::DacUnitsPerVolt[T3Types::State.StimDac];
  const AmplifierCalibrationTruths truths = CalibrationTruths(board_, 0, pass);

  T3Panel::SetMux(13);
  const double muxAmpGain = TestGain(5.0);
  T3AD::SetDac(T3Types::State.ExtStimDac, 0, true);
  T3Panel::SetMux(5);
  const double muxZero = MuxMean();
  T3Panel::SetMux(0);
  const double stimDacGain = StimulusGain(8.0);
  const auto autoGain = [&](double amplitude) { return StimulusGain(amplitude) / muxAmpGain; };

  ASSERT_NO_FATAL_FAILURE(InitHardware());
  CFast1(255, 0);
  const double cFast0 = StimulusGain(8.0);
  CFast1(0, 3);
  const double cFast1Add3 = 255.0 / cFast0 * autoGain(8.0);

  ASSERT_NO_FATAL_FAILURE(InitHardware());
  CSlowNetwork(4095, 1024, 1);
  const double kCSlow = 4095.0 * -autoGain(2.0) / stimDacGain;

  ASSERT_NO_FATAL_FAILURE(InitHardware());
  const double cSlowDac = std::round(kCSlow / 10.0);
  CSlowNetwork(static_cast<std::int32_t>(cSlowDac), 4095, 3);
  const double kGSeries = 4095.0 * StimulusTau(6.0, 2e-5) * cSlowDac / kCSlow;

  ASSERT_NO_FATAL_FAILURE(InitHardware());
  const double atProbe = RsOverTestAtProbe();
  const double kRs = -4095.0 / (TestGain(4.0) / atProbe);

  ASSERT_NO_FATAL_FAILURE(InitHardware());
  const double kStimScale = -(truths.StimScaleOffset / (StimScaleGain(0, 255, 8.0) / muxAmpGain * 255.0));

  ASSERT_NO_FATAL_FAILURE(InitHardware());
  const double kVpOffset = 4095.0 / VpOffsetSpan();

  const Field fields[] = {
      {"StimDacGain", muxAmpGain, truths.StimDacGain},
      {"StimDacOffset", muxZero, truths.StimDacOffset, 1.0 / pass.adc_units_per_volt},
      {"StimDacScale", stimDacGain, truths.StimDacScale},
      {"CFastFactor", 255.0 / (cFast0 / stimDacGain), truths.CFastFactor},
      {"CFast1Table[3]", cFast1Add3, truths.CFast1Table[3]},
      {"CSlowFactor", kCSlow, truths.CSlowFactor},
      {"GSeriesFactor", kGSeries, truths.GSeriesFactor},
      {"RsFactor", kRs, truths.RsFactor},
      {"StimScaleSlope", kStimScale, truths.StimScaleSlope},
      {"VpOffsetScale", kVpOffset, truths.VpOffsetScale},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_NEAR(field.read, field.truth, std::max(0.005 * std::fabs(field.truth), field.volts));
  }
}

}  // namespace
