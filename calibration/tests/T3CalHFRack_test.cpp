// The HF calibration on the simulated rack: the fit and the simplex reach
// the allowed peak deviation from any codes, with and without noise and
// with the plant's tails; the codes themselves where only one set gives
// the best response; the failures each reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "HFOddCodes.h"
#include "HFRack_fixture.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "foundation/Buffer.h"
#include "foundation/RealTime.h"
#include "platform/headless/Headless.h"
#include "selftest/TestIO.h"
#include "selftest/tests/Golden_fixture.h"
#include "sim/amplifier/AmplifierHFPlant.h"
#include "sim/amplifier/AmplifierHFStage.h"
#include "sim/amplifier/AmplifierRack.h"

namespace {

class T3CalHFRack : public HFRackTest {
 protected:
  // Both ranges from odd codes.
  static void OddCodes() {
    for (const int r : {1, 2}) SetOddHFCodes(T3Scale::Scale.Range[static_cast<std::size_t>(r)]);
  }
  // Calibrates both ranges into results and checks the first and the
  // final peaks; remeasure gives the final peak of each range again on the
  // board.
  void CalibrateBoth(bool remeasureWithoutNoise, T3CalHF::HFResults& results) {
    OddCodes();
    results = DefaultLimits();
    const std::size_t first = NotebookSize();
    ASSERT_TRUE(T3CalHF::CompleteCalibration(results, true, true)) << TestIO::ErrorText << Notebook(first);
    const std::vector<double> passZero = FirstPassPeaks(first);
    ASSERT_EQ(passZero.size(), 2u);
    T3Scale::ScaleRecord calibrated = T3Scale::Scale;
    if (remeasureWithoutNoise) {
      noise_ = false;
      StartBoard();
      T3Scale::Scale.Range = calibrated.Range;
      ASSERT_TRUE(T3CalHF::Initialize());
    }
    for (const int r : {1, 2}) {
      SCOPED_TRACE(r);
      const TestResultsBlock::HFRangeResult& result = results[static_cast<std::size_t>(r)];
      EXPECT_LE(passZero[static_cast<std::size_t>(r - 1)], result.MaxDeviation);
      double peak = result.PeakDeviation;
      if (remeasureWithoutNoise) {
        ASSERT_TRUE(T3CalHF::InitAndSelectRange(r));
        float measured = 0.0f;
        T3CalHF::SquaredDeviation(measured);
        peak = measured;
      }
      EXPECT_LE(peak, result.MaxDeviation / 2);
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, T3CalHFRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(T3CalHFRack, TailsWithoutNoise) {
  noise_ = false;
  analog_.hf_plant = SeededHFPlant(3);
  StartBoard();
  T3CalHF::HFResults results{};
  const std::size_t run = NotebookSize();
  ASSERT_NO_FATAL_FAILURE(CalibrateBoth(false, results));
  // The run's texts in their order, whatever it measured.
  EXPECT_TRUE(MatchesGolden(Masked(Notebook(run)), "hf_run_plant3_masked.txt"));
  const std::size_t first = NotebookSize();
  T3CalHF::WriteResults(results);
  EXPECT_TRUE(MatchesGolden(Notebook(first), "hf_results_plant3.txt"));
}

// On a QRN 2400 rack of four the test DAC is the fourth board's stimulus
// DAC too: that board's calibration drives the test DAC with the test-DAC
// output off, and the output's hold keeps the board's holding potential
// while the square wave plays.
class T3CalHFFourBoards : public HFRackTest {};

INSTANTIATE_TEST_SUITE_P(Boards, T3CalHFFourBoards, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(T3CalHFFourBoards, TheFourthBoardCalibratesBehindTheHold) {
  noise_ = false;
  boards_ = 4;
  StartBoard();
  T3Panel::SetT3Board(3);
  UseTruthScale();
  T3CalHF::HFResults results = DefaultLimits();
  ASSERT_TRUE(T3CalHF::CompleteCalibration(results, false, true)) << TestIO::ErrorText;
}

// Five boards with noise and tails of their own, the seed in the name of
// each instantiation; the final codes are measured again without noise.
class T3CalHFNoisyRack : public T3CalHFRack {
 protected:
  static unsigned SeedOfTheSuite() {
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    return static_cast<unsigned>(std::stoul(suite.substr(suite.find_first_of("0123456789"))));
  }
};

INSTANTIATE_TEST_SUITE_P(Seed1, T3CalHFNoisyRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Seed2, T3CalHFNoisyRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Seed3, T3CalHFNoisyRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Seed4, T3CalHFNoisyRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Seed5, T3CalHFNoisyRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(T3CalHFNoisyRack, TailsWithNoise) {
  seed_ = SeedOfTheSuite();
  noise_ = true;
  analog_.hf_plant = SeededHFPlant(seed_);
  StartBoard();
  T3CalHF::HFResults results{};
  CalibrateBoth(true, results);
}

TEST_P(T3CalHFRack, CodesOfTheHighRangeWhereOnlyTheTruthIsFlat) {
  noise_ = false;
  // Nothing after the stage shapes the response.
  analog_.filter1_hz = {2e6, 2e6, 2e6, 2e6};
  StartBoard();
  OddCodes();
  T3CalHF::HFResults results = DefaultLimits();
  ASSERT_TRUE(T3CalHF::CompleteCalibration(results, false, true)) << TestIO::ErrorText;
  const T3Scale::RangeVars& group = T3Scale::Scale.Range[2];
  EXPECT_NEAR(group.HFCompDac, 1024, 10.24);
  EXPECT_NEAR(group.GainTrimDac, 1480, 14.8);
  EXPECT_NEAR(group.TFastDacA, 128, 2);
  EXPECT_NEAR(group.TSlowDacA, 128, 2);
  EXPECT_EQ(results[1].PeakDeviation, 0.0);
}

// The two references the main component is fitted from, in each range:
// the first with the derivative's selection off, the second with the HF
// DAC at 0 and the range's selection on (1 in the medium range, 2 in the
// high one); both at the model's codes for amplitudes 1, 1.
TEST_P(T3CalHFRack, ReferencesSwitchTheRangesDerivative) {
  noise_ = false;
  std::vector<AmplifierHFStage> stages;
  int range = 0;
  AtEachSweep([&](AmplifierRack& rack) {
    stages.push_back(DecodeHFStage(rack.Model(0)->Truths().hf, rack.Board(0), range));
  });
  for (const int r : {1, 2}) {
    SCOPED_TRACE(r);
    range = r;
    StartBoard();
    stages.clear();
    ASSERT_TRUE(T3CalHF::SetMainComponent(r)) << TestIO::ErrorText;
    ASSERT_GE(stages.size(), 3u);
    const double derivative = analog_.hf.derivative_seconds[static_cast<std::size_t>(r - 1)];
    EXPECT_EQ(stages[0].derivative_seconds, 0.0);
    EXPECT_DOUBLE_EQ(stages[0].gain, 2048.0 / 4095);
    EXPECT_EQ(stages[1].gain, 0.0);
    EXPECT_DOUBLE_EQ(stages[1].derivative_seconds, derivative / 4095);
    // The main component's passes with both.
    EXPECT_GT(stages[2].gain, 0.0);
    EXPECT_GT(stages[2].derivative_seconds, 0.0);
  }
}

TEST_P(T3CalHFRack, MainComponentFromCodesTwentyPerCentOff) {
  noise_ = false;
  StartBoard();
  ADMeasure::TestWriteMode = 3;
  T3Scale::Scale.Range[1].HFCompDac = 570;
  T3Scale::Scale.Range[1].GainTrimDac = 495;
  const std::size_t first = NotebookSize();
  EXPECT_TRUE(T3CalHF::SetMainComponent(1)) << TestIO::ErrorText;
  const std::string text = Notebook(first);
  // The deltas in engineering notation: a number and its prefix.
  const auto engineering = [](const char*& at) {
    char* end = nullptr;
    double value = std::strtod(at, &end);
    if (*end == 'm') value *= 1e-3;
    if (*end == 'u') value *= 1e-6;
    if (*end == 'n') value *= 1e-9;
    at = end + 1;
    return value;
  };
  std::size_t passes = 0;
  double last = 1.0;
  for (std::size_t at = text.find("Deltas:"); at != std::string::npos; at = text.find("Deltas:", at + 1)) {
    ++passes;
    const char* p = text.c_str() + at + 7;
    const double d0 = engineering(p);
    const double d1 = engineering(p);
    last = std::fabs(d0) + std::fabs(d1);
  }
  EXPECT_LT(last, 0.01);
  EXPECT_GE(passes, 1u);
  EXPECT_LE(passes, 10u);
  EXPECT_NE(text.find("   Original amplitudes:"), std::string::npos);
  EXPECT_NE(text.find("   New estimates:      "), std::string::npos);
}

// The simplex alone, from the codes the record holds: on a board whose
// tails those codes leave uncorrected it brings the peak under the limit
// without a scan, pass 0 measuring the codes as they were.
TEST_P(T3CalHFRack, OptimizeResponseTunesThePresentCodes) {
  noise_ = false;
  analog_.hf_plant.tails[1] = {0.05, 5e-5, -0.05, 2e-3};
  StartBoard();
  ASSERT_TRUE(T3CalHF::Initialize());
  ASSERT_TRUE(T3CalHF::InitAndSelectRange(1));
  float start = 0.0f;
  T3CalHF::SquaredDeviation(start);
  T3CalHF::HFResults results = DefaultLimits();
  ASSERT_GT(start, results[1].MaxDeviation);
  const std::size_t first = NotebookSize();
  EXPECT_TRUE(T3CalHF::OptimizeResponse(results, 1)) << TestIO::ErrorText;
  const std::string text = Notebook(first);
  for (const char* scan : {"Range :", "Convolution scan", "First direct scan", "Scan3Params"}) {
    EXPECT_EQ(text.find(scan), std::string::npos) << scan;
  }
  const std::vector<double> passZero = FirstPassPeaks(first);
  ASSERT_EQ(passZero.size(), 1u);
  EXPECT_NEAR(passZero[0], start, 1e-3);
  EXPECT_LE(results[1].PeakDeviation, results[1].MaxDeviation);
  EXPECT_EQ(results[2].PeakDeviation, 0.0);
}

// Stopped at its first pass, the simplex still forms its verdict: a final
// peak equal to the limit passes, one just above it fails with both in
// the error. Each run starts on a fresh rack, so that the three runs
// measure alike.
TEST_P(T3CalHFRack, OptimizeResponseVerdictAtTheLimit) {
  noise_ = false;
  ASSERT_NO_FATAL_FAILURE(StartUi());
  double peak = 0.0;
  for (const int run : {0, 1, 2}) {
    SCOPED_TRACE(run);
    StartBoard();
    T3CalHF::HFResults results = DefaultLimits();
    if (run == 1) results[1].MaxDeviation = peak;
    if (run == 2) results[1].MaxDeviation = std::nextafter(peak, 0.0);
    Headless::Key(0, 'S', 0);
    const std::size_t first = NotebookSize();
    const bool passed = T3CalHF::OptimizeResponse(results, 1);
    const std::string text = Notebook(first);
    EXPECT_NE(text.find("    <stop scan...>\n\n"), std::string::npos) << text;
    if (run == 0) {
      peak = results[1].PeakDeviation;
      ASSERT_GT(peak, 0.0);
      continue;
    }
    EXPECT_EQ(results[1].PeakDeviation, peak);
    EXPECT_EQ(passed, run != 2);
    EXPECT_EQ(text.find("  FAILED!") != std::string::npos, run == 2);
    if (run == 2) {
      EXPECT_EQ(std::string(TestIO::ErrorText).rfind("PeakDev (", 0), 0u) << TestIO::ErrorText;
    }
  }
}

TEST_P(T3CalHFRack, FailuresEachWithItsReport) {
  struct Row {
    const char* name;
    bool autoZeroStuck;
    bool selectionDead;
    double injectionFarads;
    const char* error;
  };
  const Row rows[] = {
      {"auto-zero stuck", true, false, 1e-12, "Test integrator did not settle."},
      {"HF selection dead", false, true, 1e-12, "HF compensation does not respond."},
      {"no injection capacitor", false, false, 0.0, "Injection capacitor not calibrated."},
      {"negative injection capacitor", false, false, -1e-12, "Injection capacitor not calibrated."},
      {"injection capacitor no number", false, false, std::numeric_limits<double>::quiet_NaN(),
       "Injection capacitor not calibrated."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    faults_ = {};
    if (row.autoZeroStuck) faults_.auto_zero_stuck_volts = 0.5;
    analog_ = {};
    analog_.hf_plant.selection_dead = row.selectionDead;
    noise_ = false;
    StartBoard();
    T3Scale::Scale.InjectionCap[2] = row.injectionFarads;
    T3CalHF::HFResults results = DefaultLimits();
    const std::size_t first = NotebookSize();
    EXPECT_FALSE(T3CalHF::CompleteCalibration(results, true, true));
    EXPECT_STREQ(TestIO::ErrorText, row.error);
    const std::string text = Notebook(first);
    EXPECT_NE(text.find(std::string("Error! ") + row.error), std::string::npos) << text;
    EXPECT_EQ(text.find("Range :  2"), std::string::npos) << "the high range skipped";
    // A dot for every ten of the 500 reads.
    if (row.autoZeroStuck) {
      EXPECT_NE(text.find("to settle" + std::string(50, '.') + "\nError! "), std::string::npos) << text;
    }
  }
}

// With noise, a dead HF selection either leaves the main component without
// an answer or the simplex without a flat response; either way the range
// fails and says why.
TEST_P(T3CalHFRack, DeadHFSelectionWithNoiseFails) {
  analog_.hf_plant.selection_dead = true;
  StartBoard();
  T3CalHF::HFResults results = DefaultLimits();
  const std::size_t first = NotebookSize();
  EXPECT_FALSE(T3CalHF::CompleteCalibration(results, true, true));
  const std::string error = TestIO::ErrorText;
  const std::string text = Notebook(first);
  if (error.rfind("PeakDev (", 0) == 0) {
    EXPECT_NE(error.find(") > MaxDev ("), std::string::npos) << error;
    EXPECT_NE(text.find("  FAILED!"), std::string::npos) << text;
  } else {
    EXPECT_EQ(error, "HF compensation does not respond.");
    EXPECT_NE(text.find("Error! " + error), std::string::npos) << text;
  }
  EXPECT_EQ(text.find("Range :  2"), std::string::npos) << "the high range skipped";
}

// The operator's keys on the console while the medium range is scanned: S
// ends the scan and keeps what it found, Q ends the calibration.
TEST_P(T3CalHFRack, StopAndAbortFromTheConsole) {
  noise_ = false;
  StartBoard();
  ASSERT_NO_FATAL_FAILURE(StartUi());
  Headless::Key(0, 'S', 0);
  T3CalHF::HFResults results = DefaultLimits();
  std::size_t first = NotebookSize();
  const bool passed = T3CalHF::CompleteCalibration(results, true, false);
  std::string text = Notebook(first);
  EXPECT_NE(text.find("    <stop scan...>\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("<aborted>"), std::string::npos);
  EXPECT_GT(results[1].PeakDeviation, 0.0);
  EXPECT_EQ(passed, results[1].PeakDeviation <= results[1].MaxDeviation);
  EXPECT_EQ(Headless::PendingSteps(), 0u);

  Headless::Key(0, 'Q', 0);
  results = DefaultLimits();
  first = NotebookSize();
  EXPECT_FALSE(T3CalHF::CompleteCalibration(results, true, true));
  text = Notebook(first);
  EXPECT_STREQ(TestIO::ErrorText, "aborted");
  EXPECT_NE(text.find("    <aborted>\n\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" n   max dev"), std::string::npos) << "no simplex after the abort";
  EXPECT_EQ(text.find("Range :  2"), std::string::npos) << "the high range skipped";
  EXPECT_EQ(results[1].PeakDeviation, 0.0);
}

// A fast tail far beyond the calibration grade: the simplex trades it
// against the main gain, which may or may not meet the limit; the run ends
// with its result formed and its codes in their bounds.
TEST_P(T3CalHFRack, FastTailBeyondTheGradeEndsWithAResult) {
  for (const double share : {0.6, -0.6}) {
    SCOPED_TRACE(share);
    noise_ = false;
    analog_ = {};
    analog_.hf_plant.tails[1] = {share, 1e-4, 0.0, 1e-3};
    StartBoard();
    T3CalHF::HFResults results = DefaultLimits();
    const bool passed = T3CalHF::CompleteCalibration(results, true, false);
    EXPECT_GT(results[1].PeakDeviation, 0.0);
    EXPECT_TRUE(std::isfinite(results[1].PeakDeviation));
    EXPECT_EQ(passed, results[1].PeakDeviation <= results[1].MaxDeviation);
    const T3Scale::RangeVars& group = T3Scale::Scale.Range[1];
    EXPECT_LE(group.HFCompDac, 4095);
    EXPECT_LE(group.GainTrimDac, 4095);
    for (const std::uint16_t code : {group.TFastDacA, group.TFastDacB, group.TSlowDacA, group.TSlowDacB}) {
      EXPECT_LE(code, 255);
    }
  }
}

// The heap has room for the first sample array only: the calibration
// fails before it measures; with room again the missing array is made.
class T3CalHFShortHeap : public T3CalHFRack {
 protected:
  static void* NewPtr(std::size_t size) { return refuse_ ? nullptr : std::malloc(size); }
  void SetUp() override {
    Buffer::Shutdown();
    Buffer::SetSystemMemory({NewPtr, std::free});
    refuse_ = false;
    T3CalHFRack::SetUp();
  }
  void TearDown() override {
    refuse_ = false;
    Buffer::Delete(filler_);
    T3CalHFRack::TearDown();
    Buffer::Shutdown();
    Buffer::SetSystemMemory({std::malloc, std::free});
  }
  // Takes what the heap has left but one array's room, and nothing more
  // comes from the system.
  void LeaveRoomForOneArray() {
    Buffer::NamedBuffer room = Buffer::Create("Room", Buffer::kHeap);
    void* block = nullptr;
    Buffer::Allocate(room, 20524, block);
    ASSERT_NE(block, nullptr);
    refuse_ = true;
    filler_ = Buffer::Create("Filler", Buffer::kHeap);
    ASSERT_NE(filler_, nullptr);
    for (std::int32_t size = 1 << 20; size >= 16; size /= 2) {
      for (block = nullptr;; block = nullptr) {
        Buffer::Allocate(filler_, size, block);
        if (block == nullptr) break;
      }
    }
    Buffer::Delete(room);
  }
  static inline bool refuse_ = false;
  Buffer::NamedBuffer filler_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Boards, T3CalHFShortHeap, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(T3CalHFShortHeap, SecondArrayMissingFailsUntilThereIsRoom) {
  noise_ = false;
  StartBoard();
  ASSERT_NO_FATAL_FAILURE(LeaveRoomForOneArray());
  T3CalHF::HFResults results = DefaultLimits();
  const std::size_t first = NotebookSize();
  EXPECT_FALSE(T3CalHF::CompleteCalibration(results, true, true));
  EXPECT_STREQ(TestIO::ErrorText, "Heap creation failed!");
  EXPECT_EQ(Notebook(first).find("Range :"), std::string::npos);
  EXPECT_NE(Buffer::Lookup("T3CalHFHeap"), nullptr);
  EXPECT_FALSE(T3CalHF::Initialize());
  Buffer::Delete(filler_);
  EXPECT_TRUE(T3CalHF::Initialize());
}

// The nominal board from odd codes, range by range, pass 0 within the
// limit and the final peak within half of it. With ShowResponse the test
// window's data pane shows every response; the last one of each range,
// the final response, goes to a PNG file.
TEST_P(T3CalHFRack, NominalBoardFromOddCodesShownFlatAtOne) {
  noise_ = false;
  StartBoard();
  ASSERT_NO_FATAL_FAILURE(ShowResponses());
  for (const int r : {1, 2}) {
    SCOPED_TRACE(r);
    OddCodes();
    T3CalHF::HFResults results = DefaultLimits();
    const std::size_t first = NotebookSize();
    ASSERT_TRUE(T3CalHF::CompleteCalibration(results, r == 1, r == 2)) << TestIO::ErrorText;
    const std::vector<double> passZero = FirstPassPeaks(first);
    ASSERT_EQ(passZero.size(), 1u);
    const TestResultsBlock::HFRangeResult& result = results[static_cast<std::size_t>(r)];
    EXPECT_LE(passZero[0], result.MaxDeviation);
    EXPECT_LE(result.PeakDeviation, result.MaxDeviation / 2);
    ExpectResponsePaneFlatAtOne(r == 1 ? "hf_response_medium.png" : "hf_response_high.png");
  }
}

// From its rail the test integrator's auto-zero loop brings it under 2 V
// within the 10 s the calibration's filter steps wait, and under 0.2 V,
// moving less than 7 ADC units a read, well within the HF calibration's
// 50 s.
TEST_P(T3CalHFRack, TheIntegratorComesOffItsRailWithinBothWaits) {
  StartBoard();
  ASSERT_TRUE(T3CalHF::Initialize());
  const T3Types::AmplifierState& state = T3Types::State;
  T3Panel::SetMode(0);
  T3Panel::SetTestRange(2);
  T3Panel::SetTestDacPath(4);
  T3Panel::SetMux(4);
  T3AD::SetDacReal(state.ExtStimDac, 1.0, false);
  VrnlBoards::Wait(2.0);
  ASSERT_GT(std::fabs(T3AD::ReadAdcReal(state.MuxAdc, true)), 10.0);
  T3AD::SetDacReal(state.ExtStimDac, 0.0, false);
  const RealTime::TimeSeconds start = RealTime::GetTime();
  const std::size_t first = NotebookSize();
  T3AutoCal::WaitForIntegrator();
  EXPECT_LE(std::fabs(T3AD::ReadAdcReal(state.MuxAdc, true)), 2.0);
  EXPECT_LE(RealTime::GetTime() - start, 10.0);
  EXPECT_NE(Notebook(first).find("settle..done."), std::string::npos) << Notebook(first);
  ASSERT_TRUE(T3CalHF::InitAndSelectRange(1)) << Notebook(first);
  EXPECT_LE(RealTime::GetTime() - start, 25.0);
}

}  // namespace

// The board's truths through the program: with the HF codes of the truths
// and the 1 pF capacitance they measured, the calibration's own response
// is 1 in every bin, filter 1 and the output filter wide, on seeded plants
// with tails and pole spread.
TEST_P(T3CalHFRack, TheTruthsCodesGiveAFlatResponse) {
  noise_ = false;
  analog_.filter1_hz = {2e6, 2e6, 2e6, 2e6};
  analog_.output_filter_hz = {5e6, 5e6, 5e6, 5e6};
  for (const unsigned plant : {1u, 2u, 3u}) {
    SCOPED_TRACE(plant);
    analog_.hf_plant = SeededHFPlant(plant);
    StartBoard();
    ASSERT_TRUE(T3CalHF::Initialize());
    const AmplifierCalibrationTruths truths = Expected();
    T3Scale::Scale.InjectionCap[2] = truths.InjectionCap[2];
    for (const int r : {1, 2}) {
      SCOPED_TRACE(r);
      const HFRangeTruths& codes = truths.Range[static_cast<std::size_t>(r)];
      T3Scale::RangeVars& group = T3Scale::Scale.Range[static_cast<std::size_t>(r)];
      const auto code = [](double x) { return static_cast<std::uint16_t>(std::lround(x)); };
      group.HFCompDac = code(codes.HFCompDac);
      group.GainTrimDac = code(codes.GainTrimDac);
      group.TFastDacA = code(codes.TFastDacA);
      group.TFastDacB = code(codes.TFastDacB);
      group.TSlowDacA = code(codes.TSlowDacA);
      group.TSlowDacB = code(codes.TSlowDacB);
      group.RangeSwitches = static_cast<std::uint16_t>(codes.RangeSwitches);
      ASSERT_TRUE(T3CalHF::InitAndSelectRange(r));
      float peak = 1.0f;
      T3CalHF::SquaredDeviation(peak);
      EXPECT_LE(peak, 0.02f);
    }
  }
}
