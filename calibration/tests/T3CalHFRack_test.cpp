// The HF calibration on the simulated rack: the fit and the simplex reach
// the allowed peak deviation from any codes, with and without noise and
// with the plant's tails; the codes themselves where only one set gives
// the best response; the failures each reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "HFRack_fixture.h"
#include "acquisition/ADMeasure.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalHF.h"
#include "foundation/Buffer.h"
#include "selftest/TestIO.h"
#include "sim/amplifier/AmplifierHFPlant.h"

namespace {

class T3CalHFRack : public HFRackTest {
 protected:
  // Codes far from the board's in both ranges: the calibration must not
  // depend on what the record held.
  static void OddCodes() {
    for (const int r : {1, 2}) {
      T3Scale::RangeVars& group = T3Scale::Scale.Range[static_cast<std::size_t>(r)];
      group.HFCompDac = 3000;
      group.GainTrimDac = 900;
      group.TFastDacA = 40;
      group.TFastDacB = 20;
      group.TSlowDacA = 200;
      group.TSlowDacB = 230;
      group.RangeSwitches = 1;
    }
  }
  // Calibrates both ranges and checks the first and the final peaks;
  // remeasure gives the final peak of each range again on the board.
  void CalibrateBoth(bool remeasureWithoutNoise) {
    OddCodes();
    T3CalHF::HFResults results = DefaultLimits();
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
  CalibrateBoth(false);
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
  CalibrateBoth(true);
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The integrator's output on its multiplexer channel (4) held at 0.5 V.
    mux_ = {};
    if (row.autoZeroStuck) mux_[4] = {0.0, 0.5};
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
  }
}

}  // namespace
