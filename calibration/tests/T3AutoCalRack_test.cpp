// The automatic calibration's steps on a simulated TLV 4 USB 'R' board:
// what each finds against the board's truths, the faults that stop or only
// log, and the sequence's answers.
#include <gtest/gtest.h>

#include "AutoCalRack_fixture.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "foundation/Strings.h"
#include "calibration/T3AutoCal.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"
#include "sim/amplifier/AmplifierCell.h"
#include "selftest/tests/Golden_fixture.h"

namespace {

using AutoCalRack = AutoCalRackTest;

// The name is fixed, which works while a suite holds a single board. gtest rejects duplicate names
// in one instantiation, so a second entry in Values needs names drawn from the parameter.
std::string BoardName(const ::testing::TestParamInfo<ZRVBase::BoardType>&) { return "QRN55"; }

INSTANTIATE_TEST_SUITE_P(Boards, AutoCalRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// Within share of the truth.
void ExpectNear(double found, double truth, double share, const char* name) {
  // The tolerance is relative: a truth of 0.0994 with a share of 0.02 allows about 0.002 either
  // way. fabs keeps it positive for a negative truth, and a truth of zero would demand an exact
  // match.
  EXPECT_NEAR(found, truth, std::fabs(truth) * share) << name;
}

TEST_P(AutoCalRack, TheNominalBoardCalibratesItsFactorsTablesAndOffsets) {
  StartBoard();
  // A recognizable word, looked for again after the run to show that the gain trim was left alone.
  T3Scale::Scale.Range[1].GainTrimDac = 2000;
  const std::size_t first = NotebookSize();
  ASSERT_TRUE(T3AutoCal::DoCalibrateNoHF(false)) << TestIO::ErrorText << Notebook(first);
  ExpectCalibrated(Expected(), 0.005, 0.05);
  const T3Scale::ScaleRecord& s = T3Scale::Scale;
  const AmplifierScaleTruths& truths = Model().Truths().scale;
  const AmplifierAnalogTruths& analog = Model().Truths();
  ExpectNear(s.StimDacGain, 1.0, 0.02, "StimDacGain");
  // The truth is a tenth of the board's stimulus gain: a gain of 0.994 asks for a scale within 2 %
  // of 0.0994.
  ExpectNear(s.StimDacScale, 0.1 * analog.stimulus_gain, 0.02, "StimDacScale");
  ExpectNear(s.CFastFactor, truths.c_fast_factor, 0.02, "CFastFactor");
  ExpectNear(s.CSlowFactor, truths.c_slow_factor, 0.02, "CSlowFactor");
  ExpectNear(s.GSeriesFactor, truths.g_series_factor, 0.02, "GSeriesFactor");
  ExpectNear(s.RsFractionFactor, truths.rs_fraction_factor, 0.05, "RsFractionFactor");
  ExpectNear(s.VpOffsetScale, truths.vp_offset_scale, 0.02, "VpOffsetScale");
  ExpectNear(s.InjectionCap[2], truths.injection_farads[2], 0.02, "InjectionCap[2]");
  // The table counts from 1, and its first entry is the reference the others are divided by, so it
  // has to be exactly 1 and not merely close.
  EXPECT_DOUBLE_EQ(s.GSeriesTable.Factors[1], 1.0);
  // Starts behind the reference entry and includes Size itself, as the entries are 1-based.
  for (int step = 2; step <= s.GSeriesTable.Size; ++step) {
    const auto code = s.GSeriesTable.Codes[static_cast<std::size_t>(step)];
    // Hides the outer first, the notebook mark, which is needed again after the loop. The truths
    // are indexed by DAC code and not normalized, hence the division: truths of 1.02 at the first
    // code and 0.99 at this one expect 0.971.
    const auto first = s.GSeriesTable.Codes[1];
    ExpectNear(s.GSeriesTable.Factors[static_cast<std::size_t>(step)],
               truths.g_series_code_factor[code] / truths.g_series_code_factor[first], 0.02, "GSeriesTable");
  }
  // Without the V-ref x2 option the voltage monitor's filter-2 offset is
  // the current monitor's.
  EXPECT_EQ(s.F2OffsetDac[1], s.F2OffsetDac[0]);
  // External factors of 1.0 leave the gain trims as the run found them.
  EXPECT_EQ(s.Range[1].GainTrimDac, 2000);
  const std::string log = Notebook(first);
  EXPECT_TRUE(MatchesGolden(Masked(log), "autocal_notebook.txt"));
  std::size_t at = 0;
  for (const char* head : {"MuxAmp gain =", "CFast1Lin.Add[]:", "CFast2Lin.Add[]:", "CSlowLin.Add[]:", "kGSeries = ",
                           "RsComp", " Starting tau (ms)", "GLGain0 = ", "Filter2 Offset Dac Imon:", "bStimScale:",
                           "StimOffsets:", "  Probe Offset Dac: ", "VpOffset: ", "Injection capacitors:"}) {
    SCOPED_TRACE(head);
    // Each search starts where the previous heading was found, so the headings must appear in this
    // order and not just somewhere in the log.
    at = log.find(head, at);
    ASSERT_NE(at, std::string::npos);
  }
}

// Each case spoils one gain and sets the other to its good value, so the second case doesn't
// inherit the first one's fault. The gains are set before StartBoard, which brings the board up
// with them.
TEST_P(AutoCalRack, AWrongGainStopsTheRunAtTheInitialSetup) {
  const struct {
    double muxGain;
    double stimulusGain;
    const char* text;
  } cases[] = {
      {0.85, 0.994, "Error in InitialSetup: StimDac to Mux gain is wrong"},
      {1.0, 0.125 * 0.994, "Error in InitialSetup: StimDac to Vref gain is wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    mux_gain_ = c.muxGain;
    analog_.stimulus_gain = c.stimulusGain;
    StartBoard();
    // A leftover failure the run must drop at its start. Fail keeps the first text it was given,
    // so without that reset "an earlier error" would still stand where the setup's own text is
    // expected.
    T3AutoCal::Error = true;
    Strings::Assign(TestIO::ErrorText, "an earlier error");
    const std::size_t before = NotebookLines().size();
    EXPECT_FALSE(T3AutoCal::DoCalibrateNoHF(false));
    EXPECT_STREQ(TestIO::ErrorText, c.text);
    const std::string log = Notebook(before);
    EXPECT_NE(log.find(c.text), std::string::npos) << log;
    // The first table's heading is missing, which shows that the run ended before the C-fast
    // steps.
    EXPECT_EQ(log.find("CFast1Lin"), std::string::npos);
  }
}

TEST_P(AutoCalRack, PipetteOffsetsAreFoundPerRangeAndAFailedSearchLeavesZeros) {
  StartBoard();
  Rack().SwitchModelCircuit(0, AmplifierCell::Resistor(10e6));
  // 1.0 lies far outside the 0.05 accepted below, so a range the search didn't write would be
  // noticed.
  T3Scale::Scale.VpOffsetCorr = {1.0, 1.0, 1.0};
  ASSERT_TRUE(T3AutoCal::VpOffsets(false, false));
  const auto& found = T3Scale::Scale.VpOffsetCorr;
  for (const double correction : found) EXPECT_LT(std::fabs(correction), 0.05);
  // Differing values show that the ranges are measured one by one, not filled from a single
  // result.
  EXPECT_NE(found[0], found[2]);

  AmplifierCell beyond = AmplifierCell::Bath();
  // Half a volt at the bath puts the offset out of the search's reach.
  beyond.bath_volts = 0.5;
  Rack().SwitchModelCircuit(0, beyond);
  // Marked again, so that the zeros must come from the failed search and can't be small values
  // left by the successful one.
  T3Scale::Scale.VpOffsetCorr = {1.0, 1.0, 1.0};
  EXPECT_FALSE(T3AutoCal::VpOffsets(false, false));
  EXPECT_EQ(T3Scale::Scale.VpOffsetCorr, (std::array<double, 3>{0.0, 0.0, 0.0}));
}

TEST_P(AutoCalRack, TheDoubledReferencePassRunsOnlyWithItsOptionAndRestoresTheForceFlag) {
  StartBoard();
  const std::size_t before = NotebookLines().size();
  // Without the option there is nothing to calibrate, and that counts as success: TRUE, no
  // notebook line and the record's range flag still off.
  EXPECT_TRUE(T3AutoCal::Calib_VrefX2());
  EXPECT_EQ(NotebookLines().size(), before);
  EXPECT_FALSE(T3Scale::Scale.ExtStimRange);

  StartBoard(kVrefX2Option);
  ASSERT_TRUE(T3Types::State.HasVrefX2);
  ASSERT_TRUE(T3AutoCal::Calib_VrefX2()) << TestIO::ErrorText;
  ExpectCalibrated(Expected(true), 0.005, 0.05);
  EXPECT_TRUE(T3Scale::Scale.ExtStimRange);
  // This tag fills the field's 16 characters, leaving no room for a terminator, so the string is
  // built with the field's size.
  EXPECT_EQ(std::string(T3Scale::Scale.Tag.data(), T3Scale::Scale.Tag.size()), "TLV4_USB/0/0/Ext");
  // StimScaler follows this flag; left set, it would scale the stimulus of later calibrations by
  // 0.2.
  EXPECT_FALSE(T3Base::ForceVrefX2);
}

// A ZRV-24 rack of four old boards: the fourth board's stimulus DAC is its
// test DAC, DAC 0. Its G-leak steps the stimulus with the test DAC kept off
// the probe, and finds the factor and the table of its truths, where the
// test DAC on the probe's output took each step along.
class AutoCalFourOldBoards : public AutoCalRackTest {};

INSTANTIATE_TEST_SUITE_P(Boards, AutoCalFourOldBoards, ::testing::Values(ZRVBase::BoardZRV24),
                         [](const ::testing::TestParamInfo<ZRVBase::BoardType>&) { return "ZRV24"; });

TEST_P(AutoCalFourOldBoards, TheFourthBoardsGLeakIsItsOwnThoughItsStimulusIsItsTestDac) {
  boards_ = 4;
  letter_ = 'A';
  StartBoard();
  T3Base::IsTlv3N = true;
  T3Types::State.IsTlv3N = true;
  // Boards count from 0, so 3 is the fourth.
  T3Panel::SetT3Board(3);
  // GLeak runs alone here, so the setup that the full sequence would do first has to be called by
  // hand.
  ASSERT_TRUE(T3AutoCal::InitialSetup()) << TestIO::ErrorText;
  // Guards the premise: if the two DACs differed, the checks below could pass without touching the
  // case under test.
  ASSERT_EQ(T3Types::State.StimDac, T3Types::State.ExtStimDac);
  // The step's outcome is read from Error, as the full run's return value isn't there to tell it.
  T3AutoCal::GLeak();
  EXPECT_FALSE(T3AutoCal::Error) << TestIO::ErrorText;
  const AmplifierCalibrationTruths truths = Expected();
  ExpectNear(T3Scale::Scale.GLeakFactor, truths.GLeakFactor, 0.01, "GLeakFactor");
  ExpectNear(T3Scale::Scale.GLeakTable.Factors[1], truths.GLeakTable[1], 0.02, "GLeakTable");
  EXPECT_EQ(Elements(3)[30] & 0x8, 0) << "the test DAC's shunt left on";
}

}  // namespace
