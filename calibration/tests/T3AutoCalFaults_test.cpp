// Broken boards on the simulated rack: a step that fails its check ends the
// whole calibration FALSE with "Calibration failed - " and the first
// failure's text (the later steps still run); a finding that is only odd
// is logged, the field kept or defaulted, and the run succeeds.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <string_view>

#include "AutoCalRack_fixture.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Scale.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "dialogs/Alert.h"
#include "foundation/Encode.h"
#include "selftest/TestIO.h"

namespace {

constexpr int kAbort = 2;
constexpr int kOK = 3;
// "Yes" to re-applying the external gain factors.
constexpr int kReapply = 2;

class AutoCalFaults : public AutoCalRackTest {
 protected:
  // A sound board again, then the row's fault.
  void StartBroken(const std::function<void()>& breakIt, std::uint16_t options = 0) {
    analog_ = AmplifierAnalogTruths{};
    faults_ = AmplifierBoardFaults{};
    dac_faults_ = CalibrationDacFaults{};
    mux_ = {};
    mux_gain_ = 1.0;
    breakIt();
    StartBoard(options);
  }
  // The run's result with the text of its last alert ("" without one); the
  // operator gives up when told of something on the head stage.
  bool CalibrateAll(std::string& alert) {
    T3CalHF::HFResults hf = DefaultLimits();
    return CalibrateAll(alert, hf);
  }
  // The same with the HF limits of hf, which gets the HF results.
  bool CalibrateAll(std::string& alert, T3CalHF::HFResults& hf) {
    alert.clear();
    Alert::SetAnswerProc([&](std::string_view message) {
      alert = message;
      return message.find("head stage") != std::string_view::npos ? kAbort : kOK;
    });
    const bool ok = T3AutoCal::CalibAll_NoVrefX2(hf);
    Alert::SetAnswerProc(nullptr);
    return ok;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, AutoCalFaults, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(AutoCalFaults, AFailingStepEndsTheRunWithTheFirstFailuresText) {
  const struct {
    const char* text;
    std::function<void()> breakIt;
    const char* later;  // a step's heading logged after the failure
  } rows[] = {
      {"Error in InitialSetup: StimDac to Mux gain is wrong", [&] { mux_gain_ = 0.85; }, nullptr},
      {"CFast1 gain is too low.", [&] { faults_.c_fast1_dead = true; }, "CFast2Lin.Add[]:"},
      {"CFast2 gain is too low.", [&] { faults_.c_fast2_dead = true; }, "CSlowLin.Add[]:"},
      {"CSlow gain is too low.", [&] { faults_.c_slow_dead = true; }, "kGSeries = "},
      // The last entry's code conducts nothing: its response has no time
      // constant, only the settled codes' drift.
      {"Error measuring tau in LoadGSeriesLin.", [&] { faults_.g_series_codes_flat = 1; }, " Starting tau (ms)"},
      {"AutoGain did not settle.", [&] { mux_[4].gain_step_per_sweep = 2.0; }, "Filter2 Offset Dac Imon:"},
      {"Injection Capacitor: Measured value out of range.", [&] { analog_.scale.injection_farads[2] = 3.5e-12; },
       nullptr},
      {"Injection Capacitor: Measured value out of range.", [&] { faults_.integrator_at_rail = true; }, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    StartBroken(row.breakIt);
    const std::size_t first = NotebookSize();
    std::string alert;
    EXPECT_FALSE(CalibrateAll(alert));
    EXPECT_EQ(alert, std::string("Calibration failed - ") + row.text);
    const std::string log = Notebook(first);
    EXPECT_EQ(log.find("HF-CALIBRATION:"), std::string::npos) << log;
    if (row.later != nullptr) { EXPECT_NE(log.find(row.later), std::string::npos) << log; }
  }
}

// The steps' acceptance windows, by boards whose readings lie just inside
// and just outside them; the last, the gain trim word's span, which the
// operator's external gain factor must keep the word in, with a word an
// earlier calibration left (set once the board is started).
TEST_P(AutoCalFaults, AReadingJustOutsideItsWindowFailsAndJustInsidePasses) {
  // The leak step's gain: the nominal 0.9742 at the truth's factor, less the
  // open probe's capacitive transient (0.0056), which does not scale.
  const auto leakGain = [&](double gain) { analog_.scale.g_leak_factor *= 0.9742 / (gain + 0.0056); };
  // The high range's trim word 3400 with the factor the operator re-applies:
  // the word becomes 3400 / factor, at most 4093.
  const auto highRangeFactor = [](double factor) {
    return [factor] {
      T3Scale::Scale.Range[2].GainTrimDac = 3400;
      T3Scale::Scale.ExtGain = {1.0, 1.0, factor};
      Alert::PushAnswer(kReapply);
    };
  };
  const struct {
    const char* name;
    std::function<void()> breakIt;
    const char* text;  // nullptr: inside
    std::function<void()> started = [] {};
  } rows[] = {
      {"mux gain 0.89", [&] { mux_gain_ = 0.89; }, "Error in InitialSetup: StimDac to Mux gain is wrong"},
      {"mux gain 0.91", [&] { mux_gain_ = 0.91; }, nullptr},
      {"mux gain 1.09", [&] { mux_gain_ = 1.09; }, nullptr},
      {"mux gain 1.11", [&] { mux_gain_ = 1.11; }, "Error in InitialSetup: StimDac to Mux gain is wrong"},
      {"stimulus 0.079", [&] { analog_.stimulus_gain = 0.79; }, "Error in InitialSetup: StimDac to Vref gain is wrong"},
      {"stimulus 0.081", [&] { analog_.stimulus_gain = 0.81; }, nullptr},
      {"stimulus 0.119", [&] { analog_.stimulus_gain = 1.19; }, nullptr},
      {"stimulus 0.121", [&] { analog_.stimulus_gain = 1.21; }, "Error in InitialSetup: StimDac to Vref gain is wrong"},
      {"G-leak 0.69", [&] { leakGain(0.69); }, "kGLeak could not be assigned."},
      {"G-leak 0.71", [&] { leakGain(0.71); }, nullptr},
      {"trim word 4146", [] {}, "An external gain factor was not applied.", highRangeFactor(0.82)},
      {"trim word 4048", [] {}, nullptr, highRangeFactor(0.84)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StartBroken(row.breakIt);
    row.started();
    const bool calibrated = T3AutoCal::DoCalibrateNoHF(false);
    EXPECT_EQ(calibrated, row.text == nullptr) << TestIO::ErrorText;
    if (row.text != nullptr) { EXPECT_STREQ(TestIO::ErrorText, row.text); }
  }
}

// A dead V-ref x2 switch fails the doubled-reference pass alone.
TEST_P(AutoCalFaults, ADeadDoubledReferenceFailsItsOwnPassOnly) {
  StartBroken([&] { faults_.vref_x2_dead = true; }, kVrefX2Option);
  EXPECT_TRUE(T3AutoCal::DoCalibrateNoHF(false)) << TestIO::ErrorText;
  std::string alert;
  Alert::SetAnswerProc([&](std::string_view message) {
    alert = message;
    return kOK;
  });
  EXPECT_FALSE(T3AutoCal::Calib_VrefX2());
  // Its stimulus keeps the normal reference's gain.
  EXPECT_EQ(alert, "Calibration failed - Error in InitialSetup: StimDac to Vref gain is wrong");
}

// The HF compensation's failures end the whole calibration with their own
// texts, after the steps before it ran through.
TEST_P(AutoCalFaults, AnHFCompensationFailureEndsTheRunWithItsText) {
  const struct {
    const char* text;
    std::function<void()> breakIt;
  } rows[] = {
      {"Test integrator did not settle.", [&] { faults_.auto_zero_stuck_volts = 0.5; }},
      {"HF compensation does not respond.", [&] { analog_.hf_plant.selection_dead = true; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    StartBroken([&] {
      analog_.hf.on = true;
      row.breakIt();
    });
    const std::size_t first = NotebookSize();
    std::string alert;
    EXPECT_FALSE(CalibrateAll(alert));
    EXPECT_EQ(alert, std::string("Calibration failed - ") + row.text);
    const std::string log = Notebook(first);
    const std::size_t hf = log.find("HF-CALIBRATION:");
    EXPECT_NE(log.find("Injection capacitors:"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("Error! ") + row.text, hf), std::string::npos) << log;
  }
}

// A range that stays further from flat than its limit allows ends the run
// with both deviations, each in seven characters of engineering notation
// (the micro sign is the program's character set's).
TEST_P(AutoCalFaults, AnHFRangeBeyondItsLimitNamesBothDeviations) {
  StartBroken([&] { analog_.hf.on = true; });
  T3CalHF::HFResults hf = DefaultLimits();
  hf[1].MaxDeviation = 1e-6;
  std::string alert;
  EXPECT_FALSE(CalibrateAll(alert, hf));
  std::smatch peakText;
  ASSERT_TRUE(std::regex_match(alert, peakText,
                               std::regex(R"(Calibration failed - PeakDev \((.{7})\) > MaxDev \( 1\.000\xB5\))")))
      << alert;
  double peak = 0.0;
  ASSERT_LT(Encode::Engineering(peakText.str(1), peak), 0) << alert;
  EXPECT_NEAR(peak, hf[1].PeakDeviation, 1e-3 * hf[1].PeakDeviation) << alert;
}

// A stimulus path far too weak already fails the leak pre-check, which runs
// before the initial setup: the operator is told of something on the head
// stage and gives up. The sequence alone stops at the initial setup.
TEST_P(AutoCalFaults, AWeakStimulusIsSeenByTheLeakPreCheckFirst) {
  StartBroken([&] { analog_.stimulus_gain *= 0.125; });
  std::string alert;
  EXPECT_FALSE(CalibrateAll(alert));
  EXPECT_EQ(alert, "It seems that there is something connected to the head stage. Remove it and try again!");
  EXPECT_FALSE(T3AutoCal::DoCalibrateNoHF(false));
  EXPECT_STREQ(TestIO::ErrorText, "Error in InitialSetup: StimDac to Vref gain is wrong");
}

// Odd findings only logged: the sequence succeeds with the field kept (or
// its default) and the line in the notebook.
TEST_P(AutoCalFaults, AnOddFindingIsLoggedAndTheFieldKept) {
  const struct {
    const char* line;
    std::function<void()> breakIt;
    std::function<bool(const T3Scale::ScaleRecord& found, const T3Scale::ScaleRecord& before)> kept;
    std::uint16_t options = 0;
  } rows[] = {
      {" no convergence of F2Offset_Imon. Final value:", [&] { faults_.filter2_offset_dac_dead = true; },
       [](const T3Scale::ScaleRecord& s, const T3Scale::ScaleRecord&) { return s.F2OffsetDac[0] == 0 || s.F2OffsetDac[0] == 255; }},
      {"Error determining bStimScale. Default used.", [&] { dac_faults_.stim_scale_stuck = 40; },
       [](const T3Scale::ScaleRecord& s, const T3Scale::ScaleRecord&) { return s.StimScaleOffset == 130.0; }},
      {"Vp offset span is too small:", [&] { dac_faults_.vp_offset_dac_dead = true; },
       [](const T3Scale::ScaleRecord& s, const T3Scale::ScaleRecord& d) {
         return s.VpOffsetZero == 2048.0 && s.VpOffsetScale == d.VpOffsetScale;
       }},
      {"kRs could not be assigned; IMonGain= ", [&] { mux_[15].gain = 0.1; },
       [](const T3Scale::ScaleRecord& s, const T3Scale::ScaleRecord& d) { return s.RsFactor == d.RsFactor; }},
      // A dead voltage monitor answers the x100 gain with nothing.
      {"Vmon gain could not be assigned; x100 gain= ", [&] { faults_.voltage_monitor_stuck_volts = 0.0; },
       [](const T3Scale::ScaleRecord& s, const T3Scale::ScaleRecord& d) { return s.VmonFactor == d.VmonFactor; },
       kVmonOption},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    StartBroken(row.breakIt, row.options);
    const T3Scale::ScaleRecord before = T3Scale::Scale;
    const std::size_t first = NotebookSize();
    EXPECT_TRUE(T3AutoCal::DoCalibrateNoHF(false)) << TestIO::ErrorText;
    const std::string log = Notebook(first);
    EXPECT_NE(log.find(row.line), std::string::npos) << log;
    EXPECT_TRUE(row.kept(T3Scale::Scale, before));
  }
}

}  // namespace
