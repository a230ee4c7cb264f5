// The C-slow transient fit and subtraction on synthetic responses, with the
// console captured for the test modes' lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <utility>

#include "acquisition/tests/Measurement_fixture.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3CSlowFit.h"
#include "amplifier/T3Types.h"

namespace {

// The test pulse in volts, the sample spacing in seconds and the amperes per code: a step of 20
// mV, 10 us and 1 pA.
constexpr double kStep = 0.02;
constexpr double kInterval = 1e-5;
constexpr double kScale = 1e-12;

// Each test starts from a fresh state with 22 pF behind 1e-7 S, a time constant of 220 us.
// CheckTimeout is set back at both ends because the fit's test modes switch it off.
class CSlowFitTest : public ClosedLayerTest {
 protected:
  void SetUp() override {
    ClosedLayerTest::SetUp();
    T3Types::State = T3Types::AmplifierState{};
    T3Types::State.CSlow = 22e-12;
    T3Types::State.GSeries = 1e-7;
    T3Types::State.Filter1 = 2;
    T3CSlowFit::InitModule();
    T3Auto::CheckTimeout = true;
  }
  void TearDown() override {
    T3CSlowFit::TestMode = 0;
    T3Auto::CheckTimeout = true;
    ClosedLayerTest::TearDown();
  }

  // Counts over everything captured so far in the test, so a caller that runs several fits sees
  // the counts add up.
  static long LinesStarting(const std::string& start) {
    const auto lines = ConsoleLines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
  }

  std::array<std::int32_t, 200> sums_{};
};

TEST_F(CSlowFitTest, SubtractionWithoutAModelChangesNothing) {
  sums_.fill(1000);
  // A model needs both values: neither set, just one of them or a NaN must leave the sums
  // untouched and return false.
  for (const auto& [a, b] : {std::pair{0.0, 0.0}, std::pair{8e-12, 0.0}, std::pair{0.0, 150e6}, std::pair{std::nan(""), 150e6}}) {
    T3Types::State.CSlowFitA = a;
    T3Types::State.CSlowFitB = b;
    EXPECT_FALSE(T3CSlowFit::DoSubtract(sums_, kStep, kInterval, kScale, 50, 3));
    EXPECT_TRUE(std::all_of(sums_.begin(), sums_.end(), [](std::int32_t s) { return s == 1000; }));
  }
}

TEST_F(CSlowFitTest, SubtractionStartsAtTheLatency) {
  sums_.fill(0);
  T3Types::State.CSlowFitA = 8e-12;
  T3Types::State.CSlowFitB = 150e6;
  constexpr std::int32_t kLatency = 4;
  ASSERT_TRUE(T3CSlowFit::DoSubtract(sums_, kStep, kInterval, kScale, 50, kLatency));
  for (std::int32_t i = 0; i < kLatency; ++i) EXPECT_EQ(sums_[static_cast<std::size_t>(i)], 0) << i;
  // I2 = 0.02 V / 150 MOhm, taken off at 0.6 pA per code.
  const double first = 0.02 / 150e6 * std::exp(-(5.9e-5 + kLatency * kInterval) / 1.2e-3) / (0.6 * kScale);
  // The model's time constant is 8 pF * 150 MOhm = 1.2 ms. At 99 us the 133 pA have decayed to
  // about 123 pA, which at 0.6 pA per code takes some 205 codes off.
  EXPECT_NEAR(sums_[kLatency], -first, 1.0);
  // Only 50 points were handed over, so the rest of the array must stay as it was.
  EXPECT_EQ(sums_[60], 0);
  // While a C-slow change is pending the call still reports a model but takes nothing off, so the
  // sums must equal the copy.
  T3Types::State.CSlowPending = true;
  const auto kept = sums_;
  EXPECT_TRUE(T3CSlowFit::DoSubtract(sums_, kStep, kInterval, kScale, 50, kLatency));
  EXPECT_EQ(sums_, kept);
}

TEST_F(CSlowFitTest, FitWithoutAResidualKeepsTheModel) {
  T3Types::State.CSlowFitA = 3e-12;
  T3Types::State.CSlowFitB = 40e6;
  // 2L = 50 of 50 points: nothing to fit.
  EXPECT_FALSE(T3CSlowFit::DoFit(sums_, kStep, kInterval, kScale, 50, 25));
  EXPECT_EQ(T3Types::State.CSlowFitA, 3e-12);
  EXPECT_EQ(T3Types::State.CSlowFitB, 40e6);
}

TEST_F(CSlowFitTest, FitsTwoExponentialsBackIntoTheModel) {
  // A response of 22 pF behind 10 MOhm and 8 pF behind 150 MOhm.
  const double delay = T3Auto::CSlowFilterDelay();
  // The points begin at the filter's delay, not at zero, to match the time axis the fit assumes.
  // The fast part starts near 2000 codes and the slow one near 133, so the slow one is fitted from
  // a small share of the signal.
  for (std::size_t i = 0; i < 50; ++i) {
    const double x = delay + kInterval * static_cast<double>(i);
    const double amperes = kStep / 10e6 * std::exp(-x / 220e-6) + kStep / 150e6 * std::exp(-x / 1.2e-3);
    sums_[i] = static_cast<std::int32_t>(std::lround(amperes / kScale));
  }
  // The start values are off on purpose, 12 MOhm for 10, 20 pF for 22, 10 pF for 8 and 120 MOhm
  // for 150, so a fit that returned its start would miss the 10 % limits.
  T3Types::State.GSeries = 1.0 / 12e6;
  T3Types::State.CSlow = 20e-12;
  T3Types::State.CSlowFitA = 10e-12;
  T3Types::State.CSlowFitB = 120e6;
  ASSERT_TRUE(T3CSlowFit::DoFit(sums_, kStep, kInterval, kScale, 50, 1));
  EXPECT_NEAR(T3Types::State.CSlowFitB, 150e6, 0.1 * 150e6);
  EXPECT_NEAR(T3Types::State.CSlowFitA, 8e-12, 0.1 * 8e-12);
  EXPECT_TRUE(T3Auto::CheckTimeout);
}

// The words of a console line.
std::vector<std::string> Words(const std::string& line) {
  // Splitting at white space makes the comparison independent of the column widths.
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// An engineering number ("12.34k", "220.0" and the micro sign, "1.2E-36").
double Engineering(const std::string& word) {
  static const std::string kPrefixes = "yzafpn\xB5m kMGTPEZY";
  std::size_t used = 0;
  const double number = std::stod(word, &used);
  const std::size_t prefix = used < word.size() ? kPrefixes.find(word[used]) : std::string::npos;
  // The blank at index 8 stands for no prefix, and each step from it is a factor of 1000: k at 9
  // makes 12.34k 12340, p at 4 gives 1e-12. The order of the letters is therefore part of the
  // calculation.
  return prefix == std::string::npos ? number : number * std::pow(1000.0, static_cast<double>(prefix) - 8);
}

// The fit keeps the point it evaluated with the least residual, not the
// one the simplex offers next: the "Fit:" line repeats the values of the
// best iteration line (number, residual, five values).
TEST_F(CSlowFitTest, TheFitKeepsTheBestPointEvaluated) {
  T3CSlowFit::TestMode = 1;
  sums_.fill(0);
  ASSERT_TRUE(T3CSlowFit::DoFit(sums_, kStep, kInterval, kScale, 50, 1));
  double least = HUGE_VAL;
  std::vector<std::string> best;
  std::vector<std::string> fit;
  for (const std::string& line : ConsoleLines()) {
    const std::vector<std::string> words = Words(line);
    if (words.size() == 6 && words[0] == "Fit:") fit.assign(words.begin() + 1, words.end());
    // Iteration lines are told from the rest by their seven words and an all-digit first one; the
    // Fit line has six, its label and five values.
    if (words.size() != 7 || words[0].find_first_not_of("0123456789") != std::string::npos) continue;
    const double residual = Engineering(words[1]);
    // The residuals are compared as numbers since their prefixes differ, but the five values are
    // kept as printed text, so the final comparison needs no tolerance.
    if (residual < least) {
      least = residual;
      best.assign(words.begin() + 2, words.end());
    }
  }
  // If no iteration line was recognised both lists could be empty and equal, and the test would
  // pass without having compared anything.
  ASSERT_FALSE(best.empty());
  EXPECT_EQ(fit, best);
}

TEST_F(CSlowFitTest, TestModesStoreNothing) {
  // The console is not emptied between the two passes, so lines printed in both modes count 1 and
  // then 2, which is mode - 1.
  for (const std::uint8_t mode : {2, 3}) {
    SCOPED_TRACE(static_cast<int>(mode));
    T3CSlowFit::TestMode = mode;
    T3Types::State.CSlowFitA = 3e-12;
    T3Types::State.CSlowFitB = 40e6;
    // The result is true although the model is left alone, so a caller cannot tell from it that
    // new values were stored.
    EXPECT_TRUE(T3CSlowFit::DoFit(sums_, kStep, kInterval, kScale, 50, 2));
    EXPECT_EQ(T3Types::State.CSlowFitA, 3e-12);
    EXPECT_EQ(T3Types::State.CSlowFitB, 40e6);
    EXPECT_FALSE(T3Auto::CheckTimeout);
    EXPECT_EQ(LinesStarting("Input: "), mode - 1);
    EXPECT_EQ(LinesStarting("Fit:   "), mode - 1);
    EXPECT_EQ(LinesStarting("     in"), mode - 1);
    // Test mode 3 ends before the fitted components.
    EXPECT_EQ(LinesStarting("    out"), 1);
  }
}

}  // namespace
