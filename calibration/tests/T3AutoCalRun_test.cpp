// The whole calibration of one position on the simulated rack: the nominal
// board against its truths with the HF compensation, the leak pre-check
// with the operator clearing the head stage or giving up, the dry run, and
// the operator's abort between steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "AutoCalRack_fixture.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Selector.h"
#include "amplifier/T3Types.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "amplifier/T3Init.h"
#include "calibration/Tlv3Files.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/RealTime.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "selftest/Protocol.h"
#include "selftest/TestBase.h"
#include "selftest/TestIO.h"
#include "sim/amplifier/AmplifierCell.h"

namespace {

constexpr int kAbort = 2;
constexpr int kRetry = 3;
constexpr int kYes = 2;
// The answers of a yes/no question.
constexpr int kAgree = 1;
constexpr int kRefuse = 2;
constexpr char kHeadStage[] = "It seems that there is something connected to the head stage";

// The program's clock kProgramClockBehind the calendar, by which the
// record is dated.
class AutoCalRun : public AutoCalRackTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AutoCalRackTest::SetUp());
    PutProgramClockBehind();
  }
  static std::string Text(const std::array<char, T3Scale::kTagLength>& field) {
    return std::string(field.data(), strnlen(field.data(), field.size()));
  }
  // The record as it is, stored as the scale file the stand-alone
  // calibrations offer to load (and read back, as the file holds it), and
  // queued as the operator's choice.
  static void OfferAsScaleFile() {
    T3Base::ScaleFromDisk = true;
    T3Init::ScaleFileName[0] = 0;
    T3Init::DefaultScaleName(T3Init::ScaleFileName, false);
    ASSERT_TRUE(Tlv3Files::SaveScaleFile());
    ASSERT_TRUE(Tlv3Files::LoadScaleFile());
    Alert::PushAnswer(kAgree);
    FileSelect::PushChoice(T3Init::ScaleFileName);
  }
  static std::string Today() {
    char date[T3Scale::kDateLength] = {};
    RealTime::ToAltDate(RealTime::GetCalendarTime(), date, false, false);
    return date;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, AutoCalRun, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// The medium range's final response is still on the pane when the high
// range reports the state before its first measurement.
bool mediumShown = false;
void ShowMediumOnce() {
  if (mediumShown || T3Types::State.Range != 2) return;
  mediumShown = true;
  ExpectResponsePaneFlatAtOne("autocal_hf_medium.png");
}

TEST_P(AutoCalRun, TheNominalBoardCalibratesWithItsHFCompensationAgainstItsTruths) {
  analog_.hf.on = true;
  noise_ = true;
  StartBoard(kVmonOption);
  ASSERT_NO_FATAL_FAILURE(ShowResponses());
  void (*const writeState)() = Protocol::WriteStateProc;
  Protocol::WriteStateProc = ShowMediumOnce;
  TestBase::WriteState = true;
  mediumShown = false;
  T3CalHF::HFResults hf = DefaultLimits();
  const std::string today = Today();
  const std::size_t first = NotebookSize();
  const bool calibrated = T3AutoCal::CalibAll_NoVrefX2(hf);
  TestBase::WriteState = false;
  Protocol::WriteStateProc = writeState;
  ASSERT_TRUE(calibrated) << TestIO::ErrorText << Notebook(first);
  EXPECT_TRUE(mediumShown);
  ExpectResponsePaneFlatAtOne("autocal_hf_high.png");
  const T3Scale::ScaleRecord& s = T3Scale::Scale;
  const AmplifierCalibrationTruths truths = Expected();
  ExpectCalibrated(truths, 0.02, 0.05);
  for (std::size_t setting = 0; setting < 4; ++setting) {
    EXPECT_NEAR(s.F1Bandwidth[setting], truths.F1Bandwidth[setting], 0.05 * truths.F1Bandwidth[setting]) << setting;
  }
  EXPECT_EQ(Text(s.Tag), "TLV4_USB/0/0");
  EXPECT_EQ(std::string(s.CalibDate.data()), today);
  EXPECT_EQ(s.CalibADBoard, 3);
  EXPECT_FALSE(s.ExtStimRange);
  for (const std::size_t r : {1u, 2u}) EXPECT_LE(hf[r].PeakDeviation, hf[r].MaxDeviation);
  // The pipette offset corrections on the 10 MOhm, with the words this run
  // found.
  Rack().SwitchModelCircuit(0, AmplifierCell::Resistor(10e6));
  ASSERT_TRUE(T3AutoCal::VpOffsets(false, false));
  for (int r = 0; r < 3; ++r) {
    const auto ur = static_cast<std::size_t>(r);
    EXPECT_NEAR(s.VpOffsetCorr[ur],
                VpOffsetCorrWith(truths, r, s.Range[ur].ProbeOffsetDac, s.VpOffsetZero, s.VpOffsetScale), 1e-3)
        << r;
  }
  const std::string log = Notebook(first);
  std::size_t at = 0;
  for (const char* head : {"GLGain0 = ", "MuxAmp gain =", "Injection capacitors:", "HF-CALIBRATION:", "  Probe Offset Dac: ",
                           "Filter 1 Bandwidth:"}) {
    SCOPED_TRACE(head);
    at = log.find(head, at);
    ASSERT_NE(at, std::string::npos) << log;
  }
}

// The reference gain trim's board ('Y') has no Rs compensation to
// calibrate and one filter-1 setting less.
TEST_P(AutoCalRun, ABoardWithTheReferenceGainTrimSkipsRsCompAndTheLastFilter1Setting) {
  letter_ = 'Y';
  StartBoard();
  const T3Scale::ScaleRecord defaults = T3Scale::Scale;
  const std::size_t first = NotebookSize();
  ASSERT_TRUE(T3AutoCal::DoCalibrateNoHF(false)) << TestIO::ErrorText << Notebook(first);
  EXPECT_EQ(T3AutoCal::F1Bandwidth(), 2);
  const T3Scale::ScaleRecord& s = T3Scale::Scale;
  EXPECT_EQ(s.RsFactor, defaults.RsFactor);
  EXPECT_EQ(s.RsTable, defaults.RsTable);
  EXPECT_EQ(s.F1Bandwidth[3], defaults.F1Bandwidth[3]);
  for (std::size_t setting = 0; setting < 3; ++setting) EXPECT_GT(s.F1Bandwidth[setting], 0.0);
  EXPECT_EQ(Notebook(first).find("RsComp"), std::string::npos);
}

// A probe behind the selector is calibrated against its own truths, and
// its tag names its position.
TEST_P(AutoCalRun, AProbeBehindTheSelectorCalibratesAgainstItsOwnTruths) {
  AmplifierAnalogTruths second = analog_;
  second.scale.c_fast_factor *= 1.1;
  second.scale.c_slow_factor *= 0.95;
  second.scale.g_series_factor *= 1.05;
  second.stimulus_gain *= 1.02;
  probes_ = {analog_, second};
  StartBoard();
  T3Base::MaxSelectors = 8;
  T3Types::State.Selector = 2;
  T3Selector::SetPosition(2);
  ASSERT_TRUE(T3AutoCal::DoCalibrateNoHF(false)) << TestIO::ErrorText;
  const AmplifierCalibrationTruths truths = Expected();
  ExpectCalibrated(truths, 0.005, 0.05);
  EXPECT_NEAR(T3Scale::Scale.CFastFactor, 1.1 * CalibrationTruths(RackConfig().boards[0], 1, {}).CFastFactor,
              0.005 * truths.CFastFactor);
  T3AutoCal::SetATag("");
  EXPECT_EQ(Text(T3Scale::Scale.Tag), "TLV4_USB/0/2");
}

// A step's power-on words rest the outputs, the selector's port among
// them: the board not calibrated keeps the probe its record holds.
TEST_P(AutoCalRun, AStepLeavesTheOtherBoardsProbeWhereItsRecordSays) {
  boards_ = 2;
  probes_ = {analog_, analog_, analog_};
  StartBoard();
  T3Base::MaxSelectors = 8;
  T3Panel::SetSelector(3);
  T3Panel::SetT3Board(1);
  T3Panel::SetSelector(2);
  T3AutoCal::CFast1();
  VrnlBoards::FlushCache();
  EXPECT_EQ(Rack().ProbePosition(0), 3);
  EXPECT_EQ(Rack().ProbePosition(1), 2);
}

// Something on the probe lets the leak pre-check fail; the operator clears
// it and retries, or gives up. The error count of before stands either way.
TEST_P(AutoCalRun, TheLeakPreCheckRetriesOnceClearedOrAbortsWithTheCountOfBefore) {
  PutFile("TlvTest.Off", "");
  for (const int answer : {kRetry, kAbort}) {
    SCOPED_TRACE(answer == kRetry ? "Retry" : "Abort");
    StartBoard();
    Rack().SwitchModelCircuit(0, AmplifierCell::Resistor(50e6));
    int alerts = 0;
    Alert::SetAnswerProc([&](std::string_view message) {
      if (message.find(kHeadStage) == std::string_view::npos) return 3;
      ++alerts;
      if (answer == kRetry) Rack().SwitchModelCircuit(0, AmplifierCell::Open());
      return answer;
    });
    Protocol::TestErrors = 7;
    T3CalHF::HFResults hf = DefaultLimits();
    EXPECT_EQ(T3AutoCal::CalibAll_NoVrefX2(hf), answer == kRetry);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(Protocol::TestErrors, 7);
    Alert::SetAnswerProc(nullptr);
  }
}

// Measurements off: the pre-check alone, the defaults dated today.
TEST_P(AutoCalRun, ADryRunMeasuresOnlyThePreCheck) {
  PutFile("TlvTest.Off", "");
  StartBoard();
  T3AutoCal::Error = true;
  T3Scale::Scale.CSlowFactor = 1.0;
  const std::size_t first = NotebookSize();
  T3CalHF::HFResults hf = DefaultLimits();
  ASSERT_TRUE(T3AutoCal::CalibAll_NoVrefX2(hf)) << TestIO::ErrorText;
  T3Scale::ScaleRecord defaults = T3Scale::Scale;
  T3Scale::LoadDefaults();
  EXPECT_EQ(defaults.CSlowFactor, T3Scale::Scale.CSlowFactor);
  EXPECT_EQ(defaults.CFastFactor, T3Scale::Scale.CFastFactor);
  EXPECT_EQ(std::string(defaults.CalibDate.data()), Today());
  const std::string log = Notebook(first);
  EXPECT_NE(log.find("GLGain0 = "), std::string::npos) << log;
  EXPECT_EQ(log.find("MuxAmp gain ="), std::string::npos) << log;
  EXPECT_NE(log.find("HF-CALIBRATION:"), std::string::npos) << log;
}

// The operator's abort ("Q", or the test window's Abort) is seen at the
// poll after the step it came in: FALSE, "Aborted", the gain trims not
// rescaled (the external factor 1.1 would rescale range 0's) and what the
// finished steps wrote kept.
void AbortNow() { TestBase::Aborted = true; }

TEST_P(AutoCalRun, AnAbortBetweenStepsEndsTheRunWithoutFixGainKeepingWhatWasFound) {
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "after InjectionCapacitors" : "after CFast1");
    StartBoard();
    T3Scale::Scale.ExtGain = {1.1, 1.0, 1.0};
    const T3Scale::ScaleRecord defaults = T3Scale::Scale;
    Alert::PushAnswer(kYes);
    void (*const writeState)() = Protocol::WriteStateProc;
    if (last) {
      // The extended C-fast range's state report comes inside the last step.
      T3Base::ForceCFastHigh = true;
      TestBase::WriteState = true;
      Protocol::WriteStateProc = AbortNow;
    } else {
      AbortNow();
    }
    const std::size_t first = NotebookSize();
    EXPECT_FALSE(T3AutoCal::DoCalibrateNoHF(false));
    T3Base::ForceCFastHigh = false;
    TestBase::WriteState = false;
    Protocol::WriteStateProc = writeState;
    EXPECT_STREQ(TestIO::ErrorText, "Aborted");
    const T3Scale::ScaleRecord& s = T3Scale::Scale;
    EXPECT_NE(s.CFastFactor, defaults.CFastFactor);
    const std::string log = Notebook(first);
    if (last) {
      EXPECT_NE(log.find("Extended CFast"), std::string::npos) << log;
      EXPECT_EQ(s.Range[0].GainTrimDac, 3055);
    } else {
      EXPECT_EQ(s.CFast2Table, defaults.CFast2Table);
      EXPECT_EQ(log.find("CFast2Lin.Add[]:"), std::string::npos) << log;
    }
  }
}

// Stand-alone: a loaded file's medium and high range records come back
// after the run, which recalibrated range 0's; then something on the head
// stage ends the sequence with its alert and "Calibration failed!".
TEST_P(AutoCalRun, TheStandAloneCalibrationKeepsTheLoadedUpperRangesAndStopsAtTheHeadStageAlert) {
  StartBoard();
  T3Scale::Scale.Range[1].GainTrimDac = 1111;
  T3Scale::Scale.Range[2].GainTrimDac = 2222;
  OfferAsScaleFile();
  const T3Scale::RangeVars medium = T3Scale::Scale.Range[1];
  const T3Scale::RangeVars high = T3Scale::Scale.Range[2];
  T3Scale::LoadDefaults();
  Alert::PushAnswer(kRefuse);
  EXPECT_TRUE(T3AutoCal::CalibrateNoHF()) << TestIO::ErrorText;
  EXPECT_EQ(T3Scale::Scale.Range[1], medium);
  EXPECT_EQ(T3Scale::Scale.Range[2], high);
  EXPECT_EQ(T3Scale::Scale.Range[0].GainTrimDac, 3055);

  Rack().SwitchModelCircuit(0, AmplifierCell::Resistor(50e6));
  std::string alerts;
  Alert::SetAnswerProc([&](std::string_view message) {
    alerts += std::string(message) + "\n";
    return message.find("Load the") != std::string_view::npos ? kRefuse : 3;
  });
  EXPECT_FALSE(T3AutoCal::CalibrateNoHF());
  EXPECT_NE(alerts.find(kHeadStage), std::string::npos) << alerts;
  EXPECT_NE(alerts.find("Calibration failed!"), std::string::npos) << alerts;
  EXPECT_EQ(alerts.find("Save the"), std::string::npos) << alerts;
}

// Quick: the loaded record's HF main components and probe offsets.
TEST_P(AutoCalRun, TheQuickCalibrationSetsTheMainComponentsOfALoadedRecord) {
  analog_.hf.on = true;
  StartBoard();
  UseTruthScale();
  OfferAsScaleFile();
  T3Scale::LoadDefaults();
  Alert::PushAnswer(kRefuse);
  const std::size_t first = NotebookSize();
  EXPECT_TRUE(T3AutoCal::QuickCalibration()) << TestIO::ErrorText << Notebook(first);
  const std::string log = Notebook(first);
  std::size_t at = 0;
  for (const char* line : {"Medium range", "... successful", "High range", "... successful", "  Probe Offset Dac: "}) {
    SCOPED_TRACE(line);
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << log;
  }
}

}  // namespace
