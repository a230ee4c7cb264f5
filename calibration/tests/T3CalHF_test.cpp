// The HF calibration's arithmetic: codes from the model and back, the
// compression bins, the convolution, the amplitude limits, the grids, the
// best cell, the transfer of the codes and the report.
#include "calibration/T3CalHF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "TestOutput_fixture.h"
#include "acquisition/ADMeasure.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/AmplifierCore_fixture.h"

namespace {

using T3CalHF::Codes;

// Fixture for the steps that work on the program's global records: AssignParams,
// LoadParamsFromScale and SendParams take no range argument, so a test must call Select first. The
// plain TESTs in between set up the globals they use themselves.
class T3CalHFSteps : public TestOutputTest {
 protected:
  void SetUp() override {
    TestOutputTest::SetUp();
    StartAmplifierCore('R');
  }
  // Sets only the range number in the amplifier state; the codes and switches in
  // T3Scale::Scale.Range stay as they were.
  static void Select(int range) { T3Types::State.Range = static_cast<std::uint8_t>(range); }
};

TEST_F(T3CalHFSteps, AssignParamsCodesTheModel) {
  struct Case {
    T3CalHF::Amplitudes4 a;
    double fast;
    double slow;
    std::uint16_t bits;
    Codes codes;  // H0..H5
  };
  // Main codes: H0 = 2048 * a0 / a1 and H1 = 4095 / a1, so {2, 0.5} gives 8192 and 8190, past a
  // 12-bit DAC, since clamping is left to SendParams. H4 is 255 * 5.8e-5 / fast with bit 0 set, or
  // 255 * 8.2e-6 / fast without it; H5 does the same with 1e-3 and 1e-4 under bit 1. The last row
  // sits on the edges: 5.8e-5 sets its bit, 9.99e-4 does not.
  for (const Case& c : {
           Case{{1, 1, 0, 0}, 1e-4, 1e-3, 3, {2048, 4095, 128, 128, 147.9f, 255}},
           Case{{2, 0.5f, 0.1f, -0.1f}, 2e-5, 5e-4, 0, {8192, 8190, 128 - 0.3f * 104.55f, 128 + 0.3f * 51, 104.55f, 51}},
           Case{{1, 1, 0, 0}, 5.8e-5, 9.99e-4, 1, {2048, 4095, 128, 128, 255, 25.5255f}},
       }) {
    Select(1);
    // The upper bits are filled beforehand to show that coding replaces only the two time-constant
    // switches and keeps the rest of the word.
    T3Scale::Scale.Range[1].RangeSwitches = 0xF0;
    Codes p{};
    T3CalHF::AssignParams(c.a, c.fast, c.slow, p);
    EXPECT_EQ(T3Scale::Scale.Range[1].RangeSwitches, 0xF0 | c.bits) << c.fast << " " << c.slow;
    for (int k = 0; k < T3CalHF::kCodes; ++k) EXPECT_NEAR(p[k], c.codes[k], 2e-3f) << "H" << k << " " << c.fast;
  }
  // The main code is the double constant's single.
  Codes p{};
  T3CalHF::AssignParams({1, 1, 0, 0}, 1e-4, 1e-3, p);
  EXPECT_EQ(p[T3CalHF::H1], 4095.0f);
}

TEST_F(T3CalHFSteps, DecodeTausOfTheDefaultsAndOfAssignedCodes) {
  T3Scale::LoadDefaults();
  struct Case {
    int range;
    double gain;
    double mainTau;
  };
  // The expected values are rounded to four digits, hence the wider tolerances here than for the
  // assigned codes below.
  for (const Case& c : {Case{1, 0.7674, 189.7e-6}, Case{2, 0.6919, 1.320e-3}}) {
    Select(c.range);
    Codes p{};
    T3CalHF::LoadParamsFromScale(p);
    const T3CalHF::Decoded d = T3CalHF::DecodeTaus(p, T3Scale::Scale.Range[c.range].RangeSwitches, c.range);
    EXPECT_NEAR(d[0], c.gain, 5e-5);
    EXPECT_NEAR(d[1], c.mainTau, c.mainTau * 5e-4);
    EXPECT_EQ(d[2], 0.0);
    EXPECT_EQ(d[4], 0.0);
  }
  // Coding by 255 and 1/3, decoding by 256 and 0.3.
  Select(1);
  Codes p{};
  // Coding and decoding are not exact inverses. The amplitudes 1.2 and 0.8 give H0 = 3072 and H1 =
  // 5118.75, which decode to a gain of 0.600 and a main time constant of 2.2e-5 * 4096 / 3072 =
  // 29.3 us. The slow amplitudes come back times 3 * 0.3 = 0.9, their time constants times 256 /
  // 255.
  T3CalHF::AssignParams({1.2f, 0.8f, 0.1f, -0.05f}, 3e-5, 2e-3, p);
  const T3CalHF::Decoded d = T3CalHF::DecodeTaus(p, T3Scale::Scale.Range[1].RangeSwitches, 1);
  EXPECT_NEAR(d[0], 1.2 * 2048 / 4095, 1e-6);
  EXPECT_NEAR(d[1], 2.2e-5 * 4096 * 0.8 / (2048 * 1.2), 1e-9);
  EXPECT_NEAR(d[2], 0.9 * 0.1, 1e-6);
  EXPECT_NEAR(d[3], 3e-5 * 256 / 255, 1e-10);
  EXPECT_NEAR(d[4], 0.9 * -0.05, 1e-6);
  EXPECT_NEAR(d[5], 2e-3 * 256 / 255, 1e-9);
}

TEST(T3CalHFBins, CompressionFromStartFourAndTwo) {
  struct Case {
    int start;
    int bins;
    std::vector<std::pair<int, int>> first;
    int lastStart;
  };
  // Widths come in pairs that double from 1 to 16 samples, then stay at 32. From start 4 the last
  // bin covers samples 418 to 449, from start 2 samples 480 to 511, both inside the half period of
  // 513.
  for (const Case& c : {Case{4, 22, {{4, 1}, {5, 1}, {6, 2}, {8, 2}, {10, 4}, {14, 4}, {18, 8}, {26, 8}, {34, 16},
                                     {50, 16}, {66, 32}, {98, 32}, {130, 32}}, 418},
                        Case{2, 24, {{2, 1}, {3, 1}, {4, 2}, {6, 2}, {8, 4}, {12, 4}, {16, 8}, {24, 8}, {32, 16},
                                     {48, 16}, {64, 32}, {96, 32}, {128, 32}}, 480}}) {
    T3CalHF::Sample.halfPeriod = 513;
    T3CalHF::SetCompression(c.start);
    ASSERT_EQ(T3CalHF::CNumPoints, c.bins);
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(T3CalHF::CStart[i], c.first[i].first) << i;
      EXPECT_EQ(T3CalHF::CLength[i], c.first[i].second) << i;
    }
    // Past the listed bins each one must begin where the one before it ended, without gap or
    // overlap.
    for (int i = static_cast<int>(c.first.size()); i < c.bins; ++i) {
      EXPECT_EQ(T3CalHF::CLength[static_cast<std::size_t>(i)], 32);
      EXPECT_EQ(T3CalHF::CStart[static_cast<std::size_t>(i)], T3CalHF::CStart[static_cast<std::size_t>(i - 1)] + 32);
    }
    EXPECT_EQ(T3CalHF::CStart[static_cast<std::size_t>(c.bins - 1)], c.lastStart);
  }
}

// A steady input after a half period at its negative: the relaxation at
// each bin's end is the exact exponential 1 - 2 exp(-t / tau).
TEST(T3CalHFBins, ConvolutionFollowsTheExactExponential) {
  // Sample is shared by the whole program, so the test sets both fields itself and does not depend
  // on which test ran before.
  T3CalHF::Sample.halfPeriod = 513;
  T3CalHF::Sample.interval = 2e-5;
  for (const int start : {2, 4}) {
    T3CalHF::SetCompression(start);
    const auto n = static_cast<std::size_t>(T3CalHF::CNumPoints);
    for (const double tau : {1e-5, 1e-4, 3e-3}) {
      std::vector<float> in(n, 1.0f);
      std::vector<float> out(n, 0.0f);
      T3CalHF::GetConvolution(in, tau, out);
      double t = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        // Time runs from the first bin's beginning, not from sample 0. With tau 1e-4 the first bin
        // ends at 2e-5 s, where the output is 1 - 2 * 0.819 = -0.637.
        t += T3CalHF::Sample.interval * T3CalHF::CLength[i];
        EXPECT_NEAR(out[i], 1.0 - 2.0 * std::exp(-t / tau), 2e-6) << tau << " bin " << i;
      }
    }
  }
}

TEST(T3CalHFModel, AmplitudesLimitedToWhatTheCodesMake) {
  struct Case {
    float fast;
    float slow;
    float a2;
    float a3;
    float a2After;
    float a3After;
  };
  // In the last row the fast code is 255 * 5.8e-5 / 1e-4 = 147.9 and the amplitude code 3 * 0.1 *
  // 147.9 = 44.4. Cutting the first to 127 while keeping the second raises the amplitude to 44.4 /
  // (3 * 127) = 0.116.
  for (const Case& c : {// Within the codes: unchanged.
                        Case{2e-4f, 4e-3f, 0.1f, -0.2f, 0.1f, -0.2f},
                        // Past them: a third of the main amplitude, either sign.
                        Case{2e-4f, 4e-3f, 1.0f, -1.0f, 1.0f / 3, -1.0f / 3},
                        // A time-constant code past 127 is cut there, its
                        // amplitude code not.
                        Case{1e-4f, 1e-3f, 0.1f, 0.0f, 0.1f * 147.9f / 127, 0.0f}}) {
    float a2 = c.a2;
    float a3 = c.a3;
    T3CalHF::LimitSlowAmplitudes(c.fast, c.slow, a2, a3);
    EXPECT_NEAR(a2, c.a2After, 1e-5f) << c.fast << " " << c.a2;
    EXPECT_NEAR(a3, c.a3After, 1e-5f) << c.slow << " " << c.a3;
  }
}

TEST(T3CalHFGrid, SizesAndTimeConstants) {
  EXPECT_EQ(T3CalHF::FastGridSize(1.5625), 9);
  EXPECT_EQ(T3CalHF::SlowGridSize(1.5625), 9);
  // 1.25 squared is 1.5625, so 18 fine fast steps end at the same time constant as 9 coarse ones;
  // the slow grid has room for one fine step more.
  EXPECT_EQ(T3CalHF::FastGridSize(1.25), 18);
  EXPECT_EQ(T3CalHF::SlowGridSize(1.25), 19);
  T3CalHF::SetTauValues(9, 9, 1.5625);
  EXPECT_NEAR(T3CalHF::FastTau, 555e-6, 1e-6);
  EXPECT_NEAR(T3CalHF::SlowTau, 6.66e-3, 1e-5);
}

TEST(T3CalHFGrid, BestCellTiesBordersAndInvalidCells) {
  // At equal indices the slow time constant is 12 times the fast one. 1.5625^5 = 9.3 keeps the
  // fast one below it, 1.5625^6 = 14.6 would not.
  constexpr double f = 1.5625;  // valid cells: fast index - slow index <= 5
  const int nf = T3CalHF::FastGridSize(f);
  const int ns = T3CalHF::SlowGridSize(f);
  auto fill = [&](float value) {
    T3CalHF::ClearTheMatrix();
    // The grid sizes are the last valid indices, not counts, so both loops include them.
    for (int i = 0; i <= nf; ++i) {
      for (int j = 0; j <= ns; ++j) {
        if (i - j <= 5) T3CalHF::ErrorMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = value;
      }
    }
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::pair<int, int>, float>> cells;
    int i;
    int j;
    bool inside;
  };
  // A zero marks a cell not yet computed: it never wins as the smallest error, but beside the best
  // cell it makes the answer false, as (6, 5) does for (5, 5). Grid edges and invalid cells do
  // not, so (9, 4) and (6, 1) count as inside.
  for (const Case& c : {
           Case{"tie keeps the first in fast, then slow order", {{{4, 6}, 0.01f}, {{3, 8}, 0.01f}, {{4, 5}, 0.01f}}, 3, 8, true},
           Case{"corner of the grid", {{{0, 0}, 0.01f}}, 0, 0, true},
           Case{"border beside invalid cells", {{{9, 4}, 0.01f}}, 9, 4, true},
           Case{"a neighbour not computed", {{{5, 5}, 0.01f}, {{6, 5}, 0.0f}}, 5, 5, false},
           Case{"an invalid neighbour does not count", {{{6, 1}, 0.01f}}, 6, 1, true},
       }) {
    SCOPED_TRACE(c.name);
    fill(0.05f);
    for (const auto& [cell, value] : c.cells) {
      T3CalHF::ErrorMatrix[static_cast<std::size_t>(cell.first)][static_cast<std::size_t>(cell.second)] = value;
    }
    int i = -1;
    int j = -1;
    EXPECT_EQ(T3CalHF::BestIsInside(nf, ns, f, i, j), c.inside);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(j, c.j);
    // The best cell's time constants are worked out first, so that the exact comparison shows them
    // in force after the search.
    T3CalHF::SetTauValues(c.i, c.j, f);
    const double fast = T3CalHF::FastTau;
    const double slow = T3CalHF::SlowTau;
    T3CalHF::BestIsInside(nf, ns, f, i, j);
    EXPECT_EQ(T3CalHF::FastTau, fast);
    EXPECT_EQ(T3CalHF::SlowTau, slow);
  }
}

TEST_F(T3CalHFSteps, SendParamsWritesTheFirstNCodesAndCountsClamps) {
  Select(2);
  T3Scale::RangeVars& group = T3Scale::Scale.Range[2];
  struct Case {
    int n;
    Codes p;
    int clamped;
    std::array<std::uint16_t, 6> group;  // H0..H5 after
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // H0 and H1 are held to 0..4095, the others to 0..255. Fractions are cut off, not rounded, and
  // are not counted: 1234.9 becomes 1234. A NaN becomes 0 and counts as a clamp, so the second row
  // has three: -3, NaN and 300.
  for (const Case& c : {Case{2, {5000, 1234.9f, 1, 2, 3, 4}, 1, {4095, 1234, 7, 7, 7, 7}},
                        Case{5, {-3, nan, 300, 12.5f, 99.99f, 4}, 3, {0, 0, 255, 12, 99, 7}},
                        Case{6, {1, 2, 3, 4, 5, 256}, 1, {1, 2, 3, 4, 5, 255}}}) {
    // The 7 shows which codes were left alone: with n = 2 all four of these must keep it.
    group.TFastDacA = group.TSlowDacA = group.TFastDacB = group.TSlowDacB = 7;
    Codes p = c.p;
    EXPECT_EQ(T3CalHF::SendParams(c.n, p, T3CalHF::MaxParams), c.clamped) << c.n;
    EXPECT_EQ((std::array<std::uint16_t, 6>{group.HFCompDac, group.GainTrimDac, group.TFastDacA, group.TSlowDacA,
                                            group.TFastDacB, group.TSlowDacB}),
              c.group)
        << c.n;
  }
}

TEST_F(T3CalHFSteps, ResultReportAndItsVerdict) {
  T3CalHF::HFResults results{};
  T3CalHF::WriteResults(results);
  EXPECT_EQ(Text(), "") << "nothing without the medium range";

  auto range = [](double peak, double maxDev) {
    TestResultsBlock::HFRangeResult r{0.7674, 189.7e-6, 0.0123, 1.2e-4, -0.0045, 2.5e-3, 1.25e-3, peak, 4.5e-3, maxDev};
    return r;
  };
  // A peak equal to its limit still passes, so this report must not contain FAILED; the high range
  // below lies just above its own limit.
  results[1] = range(0.02, 0.02);
  T3CalHF::WriteResults(results);
  const std::string medium = Text();
  EXPECT_EQ(medium,
            "\n"
            "Final results:\n"
            "\n"
            "MEDIUM range:\n"
            "  Theoretical rms error    : 1.250E-03\n"
            "  Peak deviation (<= 0.020): 2.000E-02\n"
            "  Rms deviation            : 4.500E-03\n"
            "  Final values: \n"
            "    0.77  0.190 ms    0.01  0.120 ms   -0.00  2.500 ms  \n");
  results[2] = range(0.0251, 0.025);
  T3CalHF::WriteResults(results);
  // Text() keeps what was written before, so the first report is cut off, except for its final
  // newline.
  const std::string both = Text().substr(medium.size() - 1);
  EXPECT_NE(both.find("HIGH range:\n"), std::string::npos);
  EXPECT_NE(both.find("  Peak deviation (<= 0.025): 2.510E-02  FAILED!\n"), std::string::npos);
}

}  // namespace
