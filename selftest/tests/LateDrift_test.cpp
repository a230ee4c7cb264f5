// The bounds of a tracking drift read late, against drifts read on time
// from the same tracking: a monitor that falls from the hold's step toward
// its rest, read through a converter that rounds to its count, with noise
// from a seeded generator, by a host that stalls once in the hold's word or
// in the first reading, before or after its conversion.

#include "selftest/LateDrift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr double kCount = 1.0 / 3200;
constexpr double kRest = 0.0025;
constexpr double kSettling = 0.01;
constexpr LateDrift::Limits kTau1 = {5, 0.5};

// From the hold's step on the monitor stands height e^(-t/tau) above its
// rest. Before, it came back toward its rest from `below` volts under it,
// for the seconds the tracking has at the hold.
struct Tracking {
  double height;
  double tau;
  double below = 0.0;
};

// Where the host loses the processor for its stall: nowhere, in the first
// reading's step before or after the conversion, or in the hold's word,
// which leaves at once (the host learns late that it has) or at the end.
// Unless it leaves at once, the word steps the hold as its quickest step
// ends: an on-time run reads first as soon as the hold has settled.
enum class Stall { kNone, kBeforeFirstConversion, kAfterFirstConversion, kWordLeftAtOnce, kWordHeld };

struct Host {
  Stall stall;
  double seconds;
  // Each reading takes this step; its conversion comes halfway.
  double step;
};

class Converter {
 public:
  Converter(double noise, unsigned seed) : noise_(-noise, noise), generator_(seed) {}
  double Read(double volts) { return std::round((volts + noise_(generator_)) / kCount) * kCount; }

 private:
  std::uniform_real_distribution<double> noise_;
  std::mt19937 generator_;
};

// One drift's readings as the program takes them; readings within the
// spread of the rest no longer fall.
LateDrift::Readings Read(const Tracking& k, const LateDrift::Limits& limits, const Host& host, Converter& adc,
                         double spread) {
  const auto monitor = [&](double sinceStep) { return kRest + k.height * std::exp(-sinceStep / k.tau); };
  const double left = adc.Read(kRest - k.below);
  const double rest = adc.Read(kRest - k.below * std::exp(-LateDrift::kReturnSeconds / k.tau));
  const bool wordStalls = host.stall == Stall::kWordLeftAtOnce || host.stall == Stall::kWordHeld;
  const double flush = host.step + (wordStalls ? host.seconds : 0.0);
  const double stepped = host.stall == Stall::kWordLeftAtOnce ? 0.0 : flush;
  const double due = flush + kSettling;
  LateDrift::ReadingPace pace(due, flush);
  double before = host.stall == Stall::kBeforeFirstConversion ? host.seconds : 0.0;
  double after = host.stall == Stall::kAfterFirstConversion ? host.seconds : 0.0;
  double now = due;
  const auto reading = [&] {
    const double volts = adc.Read(monitor(now + before + host.step / 2 - stepped));
    now += before + host.step + after;
    before = after = 0.0;
    pace.Note(now);
    return volts;
  };
  const double first = reading();
  const double t0 = now;
  double last = first;
  double falling = 0.0;
  do {
    last = reading();
    if (last - rest > spread) falling = now - t0;
  } while (std::fabs(first - last) < limits.volts && now - t0 < limits.seconds);
  return {rest, first, last, now - t0, falling, pace, rest - left};
}

std::string Case(const Tracking& k, const Host& host, double noise) {
  return "tau " + std::to_string(k.tau) + " height " + std::to_string(k.height) + " stall " +
         std::to_string(static_cast<int>(host.stall)) + " of " + std::to_string(host.seconds) + " step " +
         std::to_string(host.step) + " noise " + std::to_string(noise);
}

// Every tracking from ten times too fast to a thousand times too slow, of
// a third to three times the height, back at its rest or still well short
// of it, read late by each lag at each place of the host's stall: the
// drift read on time lies within the bounds, also as shown to four digits.
// The readings a count above the rest after a long lag (a tau of 0.1 s
// after 757-759 ms) are among them.
TEST(LateDriftBounds, HoldTheDriftReadOnTime) {
  const double taus[] = {0.01, 0.02, 0.033, 0.07, 0.095, 0.1, 0.105, 0.15, 1.0, 100.0};
  const double lags[] = {0.0005, 0.001, 0.004, 0.01, 0.04, 0.1, 0.3, 0.6, 0.757, 0.758, 0.759, 1.0};
  const Stall stalls[] = {Stall::kBeforeFirstConversion, Stall::kAfterFirstConversion, Stall::kWordLeftAtOnce,
                          Stall::kWordHeld};
  struct Reading {
    double noise;
    double step;
  };
  int bounded = 0;
  for (const auto& [noise, step] : {Reading{0.0, 0.19e-3}, Reading{0.5e-3, 1e-3}}) {
    const double spread = kCount + 2 * noise;
    for (const double tau : taus) {
      for (const auto& [height, below] : {std::pair{0.35, 0.0}, std::pair{0.905, 0.45}, std::pair{3.0, 0.0}}) {
        const Tracking k{height, tau, below};
        Converter adc(noise, 7);
        const double onTime = Read(k, kTau1, {Stall::kNone, 0.0, step}, adc, spread).VoltsPerSecond();
        for (const double lag : lags) {
          for (const Stall stall : stalls) {
            const Host host{stall, lag, step};
            const std::optional<LateDrift::Bounds> bounds =
                LateDrift::OnTimeBounds(kTau1, Read(k, kTau1, host, adc, spread), spread);
            if (!bounds) continue;
            ++bounded;
            const double lowest = LateDrift::Rounded(bounds->lowest, 4, false);
            const double highest = LateDrift::Rounded(bounds->highest, 4, true);
            EXPECT_LE(lowest, onTime) << Case(k, host, noise);
            EXPECT_GE(highest, onTime) << Case(k, host, noise);
            if (HasFailure()) return;
          }
        }
      }
    }
  }
  EXPECT_GT(bounded, 1000);
}

// The bounds are worth having: a tracker five times too fast is at least
// above the limits (6.5 V/s) up to a lag of a fifth of a second, however
// its last reading stood at the rest; one ten times too slow is at most
// below them (5.9 V/s) up to a second, and one a thousand times too slow
// reads at most a fiftieth of them.
TEST(LateDriftBounds, JudgeFaultyTrackersAtLongLags) {
  struct Row {
    double tau;
    double lag;
    double atLeast;
    double atMost;
  };
  const Row rows[] = {
      {0.02, 0.01, 6.5, INFINITY}, {0.02, 0.1, 6.5, INFINITY},  {0.02, 0.2, 6.5, INFINITY},
      {1.0, 0.1, -INFINITY, 5.9},  {1.0, 0.4, -INFINITY, 5.9},  {100, 1.0, -INFINITY, 0.1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "tau " << row.tau << ", lag " << row.lag);
    Converter adc(0.5e-3, 11);
    const Host host{Stall::kAfterFirstConversion, row.lag, 0.19e-3};
    const double spread = kCount + 1e-3;
    const std::optional<LateDrift::Bounds> bounds =
        LateDrift::OnTimeBounds(kTau1, Read({1.0, row.tau}, kTau1, host, adc, spread), spread);
    ASSERT_TRUE(bounds);
    EXPECT_GT(bounds->lowest, row.atLeast);
    EXPECT_LE(bounds->highest, row.atMost);
  }
}

// Readings below the rest, or rising, or after a rest come back to from
// above, are no tracking's curve.
TEST(LateDriftBounds, NoneForReadingsThatAreNoTrackingsCurve) {
  LateDrift::ReadingPace pace(0.0, 1e-4);
  pace.Note(0.002);
  pace.Note(0.003);
  const double spread = kCount;
  EXPECT_FALSE(LateDrift::OnTimeBounds(kTau1, {0.1, 0.05, 0.04, 0.001, 0.001, pace, std::nullopt}, spread));
  EXPECT_FALSE(LateDrift::OnTimeBounds(kTau1, {0.0, 0.3, 0.4, 0.001, 0.001, pace, std::nullopt}, spread));
  EXPECT_FALSE(LateDrift::OnTimeBounds(kTau1, {0.0, 0.3, 0.2, 0.001, 0.001, pace, -0.1}, spread));
  EXPECT_TRUE(LateDrift::OnTimeBounds(kTau1, {0.0, 0.3, 0.3 + kCount, 0.001, 0.001, pace, 0.0}, spread));
}

// A lag within a hundredth of the time the readings fell is none; a drift
// over within its first readings is read as it is only on time.
TEST(LateDriftAsRead, ALagWithinAHundredthOfTheFallIsNone) {
  struct Row {
    double tau;
    Host host;
    bool asRead;
  };
  const Row rows[] = {
      {0.1, {Stall::kAfterFirstConversion, 0.0005, 0.19e-3}, true},
      {0.1, {Stall::kAfterFirstConversion, 0.001, 0.19e-3}, false},
      {0.033, {Stall::kNone, 0.0, 0.19e-3}, true},
      {0.033, {Stall::kWordLeftAtOnce, 0.04, 0.19e-3}, false},
      {100, {Stall::kAfterFirstConversion, 0.04, 0.19e-3}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Case({1.0, row.tau}, row.host, 0.0));
    Converter adc(0.0, 3);
    EXPECT_EQ(LateDrift::AsRead(Read({1.0, row.tau}, kTau1, row.host, adc, kCount)), row.asRead);
  }
}

TEST(LateDriftRounded, ToTheDigitsOutward) {
  EXPECT_DOUBLE_EQ(LateDrift::Rounded(6.52349, 4, false), 6.523);
  EXPECT_DOUBLE_EQ(LateDrift::Rounded(6.52349, 4, true), 6.524);
  EXPECT_DOUBLE_EQ(LateDrift::Rounded(9.9996, 4, true), 10.0);
  EXPECT_DOUBLE_EQ(LateDrift::Rounded(-0.0123456, 3, false), -0.0124);
  // A decimal already there may show one unit further out, never inward.
  EXPECT_LE(LateDrift::Rounded(6.5, 4, false), 6.5);
  EXPECT_GE(LateDrift::Rounded(6.5, 4, true), 6.5);
  EXPECT_TRUE(std::isinf(LateDrift::Rounded(INFINITY, 4, true)));
}

}  // namespace
