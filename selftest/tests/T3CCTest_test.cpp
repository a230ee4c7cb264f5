// The current-clamp tests on simulated boards of the three generations:
// the true current clamp ('R', and 'E' and 'F' on the QRN 2400), the fast
// option ('D') and the old amplifier ('A'), judged by the hand-written range files of their
// hardware variants; the tracking against the rack's drift, the stimulus
// offsets against the rack's nulls, and the rack's broken elements.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "CurrentClampRack_fixture.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "selftest/Protocol.h"
#include "selftest/T3CCTest.h"
#include "selftest/T3Tester.h"
#include "selftest/tests/StallingHost_fixture.h"

namespace {

using namespace TestResultsBlock;
using Protocol::MeasuredValue;

bool Fails(const MeasuredValue& v) { return !(v.Value >= v.Lower && v.Value <= v.Upper); }
bool FellBehind(const MeasuredValue& v) { return v.Unmeasured == Protocol::NotMeasuredReason::kFellBehind; }
bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The lines of the report from the heading's line on, up to the next blank
// line.
std::vector<std::string> Section(const std::string& report, const std::string& heading) {
  std::vector<std::string> lines;
  std::size_t at = report.find(heading);
  if (at == std::string::npos) return lines;
  at = report.rfind('\n', at) + 1;
  while (at < report.size()) {
    const std::size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end - at);
    if (line.empty()) break;
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The numbers the listing shows after each " iterations" label.
std::vector<int> Iterations(const std::string& listing, const std::string& label) {
  std::vector<int> counts;
  for (std::size_t at = listing.find(label); at != std::string::npos; at = listing.find(label, at + 1)) {
    if (label.front() == ' ' && label.back() == ':') {
      counts.push_back(std::stoi(listing.substr(at + label.size())));
    } else {
      const std::size_t start = listing.rfind('\n', at) + 1;
      counts.push_back(std::stoi(listing.substr(start, at - start)));
    }
  }
  return counts;
}

// The measured values of a generation; each fails exactly when it is the
// value the fault breaks.
using Pick = std::function<MeasuredValue&(CurrentClampResults&)>;
void ExpectOnlyFailing(CurrentClampResults& group, const std::vector<Pick>& measured, const MeasuredValue* failing) {
  for (std::size_t k = 0; k < measured.size(); ++k) {
    const MeasuredValue& v = measured[k](group);
    EXPECT_EQ(Fails(v), &v == failing) << "value " << k << ": " << v.Value << " in " << v.Lower << " .. " << v.Upper;
  }
}

std::vector<Pick> TransferPicks(TransferValues CurrentClampResults::*member, int index = -1) {
  const auto of = [member, index](CurrentClampResults& g) -> TransferValues& {
    return index < 0 ? g.*member : (&(g.*member))[index];
  };
  return {[of](CurrentClampResults& g) -> MeasuredValue& { return of(g).Gain; },
          [of](CurrentClampResults& g) -> MeasuredValue& { return of(g).Offset; }};
}

std::vector<Pick> CommonPicks() {
  std::vector<Pick> picks = TransferPicks(&CurrentClampResults::CCFeedThru);
  picks.push_back([](CurrentClampResults& g) -> MeasuredValue& { return g.CCStepResponse[0]; });
  picks.push_back([](CurrentClampResults& g) -> MeasuredValue& { return g.CCStepResponse[1]; });
  return picks;
}

std::vector<Pick> StimulusPicks() {
  std::vector<Pick> picks = CommonPicks();
  picks.push_back([](CurrentClampResults& g) -> MeasuredValue& { return g.CCVmon; });
  for (int i = 0; i < 3; ++i) picks.push_back([i](CurrentClampResults& g) -> MeasuredValue& { return g.CCStim[i]; });
  return picks;
}

std::vector<Pick> TrueCCPicks(int lastTracking) {
  std::vector<Pick> picks = CommonPicks();
  for (int g = 0; g < 4; ++g) {
    picks.push_back([g](CurrentClampResults& r) -> MeasuredValue& { return r.CCGains[g].Gain; });
    picks.push_back([g](CurrentClampResults& r) -> MeasuredValue& { return r.CCGains[g].Offset; });
  }
  for (int i = 0; i <= lastTracking; ++i) {
    picks.push_back([i](CurrentClampResults& r) -> MeasuredValue& { return r.CCTracking[i]; });
  }
  return picks;
}

// ---- The true current clamp ------------------------------------------------------

class TrueCC : public TrueCCRack {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TrueCCRack::SetUp());
    ASSERT_TRUE(ReadRange("Selftest_cc_true.TLV"));
  }
  // A bus that takes no time: the first reading of a drift comes when the
  // hold has settled, where RackDrift takes it.
  void ConfigureUnit(QRN55SimUnitConfig& config) override { config.transfer_seconds = 0.0; }
  BlockRun RunTrackingAndCC() {
    return Run([&] { return T3CCTest::CCTrack(Group()) && T3Tester::CCTest(Group()); });
  }
  // The tracking and the current-clamp test on the nominal board: every
  // line, none failed.
  void ExpectNominal() {
    Group().CCTrackMax = 0;
    const BlockRun run = RunTrackingAndCC();
    EXPECT_TRUE(run.passed);
    for (const std::string& text : {run.report, run.notebook}) {
      EXPECT_EQ(Count(text, "FAILED"), 0u) << text;
      for (const char* heading : {"CC FeedThru", "CCStepResponse", "CCGains", "CCTracking", "   TauOff: "}) {
        EXPECT_TRUE(Has(text, heading)) << heading;
      }
      EXPECT_FALSE(Has(text, "Tau1:"));
      EXPECT_FALSE(Has(text, "CCVmon"));
      EXPECT_EQ(Section(text, "CCGains").size(), 5u) << text;
    }
    ExpectOnlyFailing(Group(), TrueCCPicks(0), nullptr);
  }

  // The tracking test of TauOff and Tau1 with the host on the board's lines
  // from the model circuit's request on.
  BlockRun RunTauOffAndTau1(StallingHost& host) {
    answer_ = [&](std::string_view message) {
      host.Arm(true);
      return Dutiful(message);
    };
    SetWiring(nullptr, &host);
    Group().CCTrackMax = 1;
    const BlockRun run = Run([&] { return T3CCTest::CCTrack(Group()); });
    SetWiring(nullptr, record_->Unit(0));
    return run;
  }

  // The rack's drift after the hold steps to 0.1 V at the index's time
  // constant, as the loop's limits cut it (V/s).
  double RackDrift(int index, double seconds, double volts) {
    const double tau = Truths().tracking_tau[static_cast<std::size_t>(index)] *
                       Faults().tracking_tau[static_cast<std::size_t>(index)];
    const double s0 = Truths().tracking_gain * 0.1 * std::exp(-0.01 / tau);
    double t = seconds;
    if (s0 > volts) t = std::min(t, -tau * std::log(1 - volts / s0));
    return s0 * (1 - std::exp(-t / tau)) / t;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, TrueCC, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(TrueCC, NominalBoardWritesEveryLineAndFailsNone) { ExpectNominal(); }

// The QRN 2400's E and F boards with the same options pass the same file.
template <char kLetter>
class TrueCCOf : public TrueCC {
 protected:
  char BoardLetter() const override { return kLetter; }
};
using TrueCCE = TrueCCOf<'E'>;
using TrueCCF = TrueCCOf<'F'>;
INSTANTIATE_TEST_SUITE_P(Boards, TrueCCE, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, TrueCCF, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);
TEST_P(TrueCCE, NominalBoardWritesEveryLineAndFailsNone) { ExpectNominal(); }
TEST_P(TrueCCF, NominalBoardWritesEveryLineAndFailsNone) { ExpectNominal(); }

TEST_P(TrueCC, TrackingFollowsTheRacksDriftForEveryTimeConstantUpToFive) {
  // A maximum beyond the six values tests the six.
  Group().CCTrackMax = 9;
  const BlockRun run = Run([&] { return T3CCTest::CCTrack(Group()); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
  struct Limit {
    const char* label;
    double seconds;
    double volts;
  };
  const Limit limits[] = {{"TauOff:", 2, 0.5}, {"Tau1:", 5, 0.5},   {"Tau3:", 10, 0.2},
                          {"Tau10:", 10, 0.2}, {"Tau30:", 20, 0.2}, {"Tau100:", 40, 0.2}};
  for (int i = 0; i < kCCTrackingValues; ++i) {
    SCOPED_TRACE(limits[i].label);
    EXPECT_EQ(Count(run.report, limits[i].label), 1u);
    const double drift = RackDrift(i, limits[i].seconds, limits[i].volts);
    EXPECT_NEAR(Group().CCTracking[i].Value, drift, 0.02 * drift);
  }
  // Voltage clamp again, the tracking off.
  EXPECT_EQ(T3Types::State.Mode, 1);
  EXPECT_EQ(T3Types::State.CCTrackTau, 0);
}

// A drift whose first reading came late is measured again; the host late
// once is on time the second time, and the drift is the one read on time.
TEST_P(TrueCC, ADriftWhoseReadingsFellBehindOnceIsMeasuredAgain) {
  // From the model circuit's request on: the short wait after it, TauOff's
  // first reading, which its slow drift takes in its stride, and Tau1's
  // first attempt.
  StallingHost host(*record_->Unit(0), 3, false);
  const BlockRun run = RunTauOffAndTau1(host);
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(host.Stalled(), 3);
  for (int i = 0; i <= 1; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(FellBehind(Group().CCTracking[i]));
    const double drift = RackDrift(i, i == 0 ? 2 : 5, 0.5);
    EXPECT_NEAR(Group().CCTracking[i].Value, drift, 0.02 * drift);
  }
  EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
  EXPECT_EQ(Count(run.report, "not measured"), 0u) << run.report;
  EXPECT_EQ(Count(run.notebook, "CCTracking Tau1: readings fell behind real time by 10."), 1u) << run.notebook;
  EXPECT_EQ(Count(run.notebook, " V/s: measured again."), 1u) << run.notebook;
  EXPECT_EQ(Count(run.notebook, "drift not measured"), 0u) << run.notebook;
}

// A hold's word that took long to leave the command cache stepped the hold
// before the settling was counted, so that the first reading came late
// however promptly it was taken: Tau1's first attempt is measured again,
// and its drift is the one read on time. TauOff takes the lateness in its
// stride.
TEST_P(TrueCC, AHoldWordThatLeftLateIsMeasuredAgain) {
  // After the tracking's two seconds back at the hold: TauOff's word, then
  // Tau1's first.
  StallingHost host(*record_->Unit(0), 2, false, 1.5, 2.5, StallingHost::kStall, true);
  const BlockRun run = RunTauOffAndTau1(host);
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(host.Stalled(), 2);
  for (int i = 0; i <= 1; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(FellBehind(Group().CCTracking[i]));
    const double drift = RackDrift(i, i == 0 ? 2 : 5, 0.5);
    EXPECT_NEAR(Group().CCTracking[i].Value, drift, 0.02 * drift);
  }
  EXPECT_EQ(Count(run.notebook, "CCTracking Tau1: readings fell behind real time by"), 1u) << run.notebook;
  EXPECT_EQ(Count(run.notebook, " V/s: measured again."), 1u) << run.notebook;
}

// A host late at every drift's first reading by more than the drift's
// fall takes: its readings end after that one step, which may have taken
// any part of the lag, and the tracking may be as quick as any. Each of the
// five attempts names the least drift an on-time run can have read; with
// no more than that the nominal drift is not measured.
TEST_P(TrueCC, AReadingLateByMoreThanTheFallTakesNamesTheLeastDriftOnTime) {
  StallingHost host(*record_->Unit(0), -1, false, StallingHost::kShortestPause, StallingHost::kLongestPause, 0.15);
  const BlockRun run = RunTauOffAndTau1(host);
  EXPECT_TRUE(run.passed);
  EXPECT_TRUE(FellBehind(Group().CCTracking[1]));
  EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
  const std::string line = "CCTracking Tau1: readings fell behind real time by 150.0 ms; on time at least ";
  EXPECT_EQ(Count(run.notebook, line), 5u) << run.notebook;
  EXPECT_EQ(Count(run.notebook, " V/s: drift not measured."), 2u) << run.notebook;
}

// A host late at every drift's start, by each lag from a millisecond to a
// second, under boards whose Tau1 tracking is x times as slow as nominal
// (6.21 V/s, limits 5.9-6.5): late in the time of the first reading (taken
// on time and timed late, the drift reads high) or in the hold's word (the
// readings start late, the drift reads low). A good board is never FAILED;
// a faulty one is FAILED wherever its first and last readings prove it,
// whichever way the lag moved them, and not measured where a tracking that
// passes could have given readings as alike as a count of the converter
// and the noise the range file allows: where the first conversion may have
// come late in its step, or the readings fell to the rest before they could
// show how quick the tracking is. Every drift the notebook names as one an
// on-time run can have read holds against the drift this board reads on
// time, and a drift judged on a bound is written as that bound. The bus
// takes no time here, as for TrueCC: the good trackers read on time what
// the rack's drift gives.
class LateTracking : public TrueCC {
 protected:
  static constexpr double kReadingLags[] = {0.001, 0.01, 0.04, 0.1,   0.2,   0.3,   0.4, 0.5,
                                            0.6,   0.68, 0.74, 0.757, 0.758, 0.759, 1.0};
  static constexpr double kWordLags[] = {0.001, 0.01, 0.04, 0.1, 0.2, 0.3};
  // The verdicts of a board's Tau1, on time and then a letter a lag of the
  // list: O passed, F failed, N not measured; '-' where its neighbours say
  // it all (a drift over before its readings began reads for five seconds,
  // five times).
  struct Board {
    double tauFactor;
    char onTime;
    const char* verdicts;
  };

  // Tau1 of the board under a lag (none: on time).
  struct Outcome {
    Protocol::MeasuredValue tau1;
    // Its lines in the notebook and in the report.
    std::vector<std::string> lines;
    std::string reportLine;
    char Verdict() const { return FellBehind(tau1) ? 'N' : Fails(tau1) ? 'F' : 'O'; }
  };

  Outcome Late(double seconds, bool holdWord) {
    // From the model circuit's request on: every drift's first reading, or
    // every hold's word after the tracking's two seconds back at the hold.
    StallingHost host(*record_->Unit(0), seconds > 0 ? -1 : 0, false,
                      holdWord ? 1.5 : StallingHost::kShortestPause, holdWord ? 2.5 : StallingHost::kLongestPause,
                      seconds, holdWord);
    const BlockRun run = RunTauOffAndTau1(host);
    EXPECT_TRUE(run.passed);
    const std::vector<std::string> report = Lines(run.report, "   Tau1:");
    return {Group().CCTracking[1], Lines(run.notebook, "CCTracking Tau1: readings fell behind real time by"),
            report.empty() ? std::string() : report.front()};
  }

  // Every board under every lag of the kind.
  void ExpectVerdicts(std::initializer_list<Board> boards, bool holdWord) {
    const std::span<const double> lags = holdWord ? std::span<const double>(kWordLags) : kReadingLags;
    for (const Board& board : boards) {
      SCOPED_TRACE(testing::Message() << "tracking x" << board.tauFactor);
      ASSERT_EQ(std::strlen(board.verdicts), lags.size());
      // TauOff, read first, falls as quick as a good Tau1 (its readings take
      // a tenth of a second instead of two) and is judged on any bounds its
      // readings give.
      ChangeFaults([&](CurrentClampFaults& faults) {
        faults = {};
        faults.tracking_tau[0] = 0.005;
        faults.tracking_tau[1] = board.tauFactor;
      });
      Group().CCTracking[0].Lower = Protocol::kNoLower;
      Group().CCTracking[0].Upper = Protocol::kNoUpper;
      const Outcome onTime = Late(0, false);
      ASSERT_TRUE(onTime.lines.empty()) << onTime.lines.front();
      EXPECT_EQ(onTime.Verdict(), board.onTime) << onTime.tau1.Value << " V/s";
      for (std::size_t k = 0; k < lags.size(); ++k) {
        if (board.verdicts[k] == '-') continue;
        SCOPED_TRACE(testing::Message() << (holdWord ? "hold word " : "first reading ") << 1000 * lags[k]
                                        << " ms late");
        ExpectVerdict(Late(lags[k], holdWord), Settles(board) ? onTime.tau1.Value : NAN, board.verdicts[k]);
        // The first board and lag that fail say enough.
        if (HasFailure()) return;
      }
    }
  }

  // Whether the board's Tau1 comes back within a count of its rest in the
  // two seconds at the hold: then every run starts where an on-time one
  // does. One that does not starts where its runs before left it, and reads
  // on time as much more or less (its bounds hold for its own start:
  // LateDriftBounds.HoldTheDriftReadOnTime).
  bool Settles(const Board& board) {
    const double tau = Truths().tracking_tau[1] * board.tauFactor;
    return std::exp(-2.0 / tau) < 1.0 / 3200;
  }

  // onTime: the drift the board reads on time from where this run started
  // (NaN: not known).
  void ExpectVerdict(const Outcome& late, double onTime, char expected) {
    const Protocol::MeasuredValue& tau1 = late.tau1;
    const char verdict = late.Verdict();
    EXPECT_EQ(verdict, expected) << tau1.Value << " V/s\n" << Joined(late.lines);
    EXPECT_EQ(std::isnan(tau1.Value), FellBehind(tau1));
    EXPECT_EQ(Has(late.reportLine, "FAILED"), verdict == 'F') << late.reportLine;
    EXPECT_EQ(Has(late.reportLine, "not measured"), verdict == 'N') << late.reportLine;
    for (const std::string& line : late.lines) {
      if (std::isnan(onTime)) break;
      const Shown shown = ShownBounds(line);
      EXPECT_LE(shown.lowest, onTime) << line;
      EXPECT_GE(shown.highest, onTime) << line;
    }
    // Five attempts before a drift is not measured; a lag within a
    // hundredth of the time the readings fell is none, and the drift is as
    // read.
    if (verdict == 'N') {
      ASSERT_EQ(late.lines.size(), 5u) << Joined(late.lines);
      for (std::size_t n = 0; n < 4; ++n) EXPECT_TRUE(late.lines[n].ends_with(": measured again.")) << late.lines[n];
      EXPECT_TRUE(late.lines[4].ends_with(": drift not measured.")) << late.lines[4];
      return;
    }
    if (late.lines.empty()) {
      EXPECT_EQ(tau1.Bound, Protocol::ValueBound::kNone);
      EXPECT_FALSE(Has(late.reportLine, " at ")) << late.reportLine;
      return;
    }
    // Measured again until judged.
    ASSERT_LE(late.lines.size(), 5u) << Joined(late.lines);
    for (std::size_t n = 0; n + 1 < late.lines.size(); ++n) {
      EXPECT_TRUE(late.lines[n].ends_with(": measured again.")) << late.lines[n];
    }
    EXPECT_TRUE(late.lines.back().ends_with(" V/s: judged on that.")) << late.lines.back();
    // The bound it was judged on: the most where that is below the limits,
    // else the least.
    const Shown shown = ShownBounds(late.lines.back());
    const bool atMost = shown.highest < tau1.Lower;
    EXPECT_EQ(tau1.Bound, atMost ? Protocol::ValueBound::kAtMost : Protocol::ValueBound::kAtLeast);
    EXPECT_NEAR(tau1.Value, atMost ? shown.highest : shown.lowest, 1e-9 * std::fabs(tau1.Value));
    EXPECT_TRUE(Has(late.reportLine, atMost ? " at most" : " at least")) << late.reportLine;
  }

  // The least and the most drift on time a notebook line names.
  struct Shown {
    double lowest = -INFINITY;
    double highest = INFINITY;
  };
  static Shown ShownBounds(const std::string& line) {
    Shown shown;
    const std::size_t at = line.find("; on time ");
    if (at == std::string::npos) return shown;
    const std::string bounds = line.substr(at + 10);
    if (bounds.starts_with("at least ")) {
      shown.lowest = std::stod(bounds.substr(9));
    } else if (bounds.starts_with("at most ")) {
      shown.highest = std::stod(bounds.substr(8));
    } else {
      shown.lowest = std::stod(bounds);
      shown.highest = std::stod(bounds.substr(bounds.find(" to ") + 4));
    }
    return shown;
  }

  // The lines of the text that begin so.
  static std::vector<std::string> Lines(const std::string& text, const std::string& beginning) {
    std::vector<std::string> lines;
    for (std::size_t at = text.find(beginning); at != std::string::npos; at = text.find(beginning, at + 1)) {
      lines.push_back(text.substr(at, text.find('\n', at) - at));
    }
    return lines;
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

// The unit's bus as it comes: a reading takes 1.7 ms, as on a unit on its
// cable, and a drift's five seconds a sixth of the readings they take on a
// bus that takes no time. A good tracker near a limit would read across it
// there (x1.05 reads 5.82 V/s on time).
class LateTrackingOnTheUnitsBus : public LateTracking {
 protected:
  void ConfigureUnit(QRN55SimUnitConfig&) override {}
};

INSTANTIATE_TEST_SUITE_P(Boards, LateTracking, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, LateTrackingOnTheUnitsBus, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// Good boards: nominal, near the upper limit (x0.95 reads 6.47 V/s on
// time) and near the lower (x1.05: 5.95 V/s). Late in their first reading
// their bounds straddle a limit at every lag; the last reading a count or
// two above the rest after 600-759 ms no longer makes the least exceed it.
TEST_P(LateTracking, AGoodTrackerIsNeverFailedHoweverLateItsFirstReading) {
  ExpectVerdicts({{1.0, 'O', "NNNNNNNNNNNNNNN"},
                  {0.95, 'O', "NNNNNNNNNNNNNNN"},
                  {0.96, 'O', "NNNNNNNNNNNNNNN"},
                  {0.97, 'O', "NNNNNNNNNNNNNNN"},
                  {1.05, 'O', "NNNNNNNNNNNNNNN"}},
                 false);
}

// A hold's word a millisecond late leaves nominal and x0.97 within the
// limits; from 60 ms on the first reading comes below the drift's 0.5 V,
// and the readings run their five seconds, five times.
TEST_P(LateTracking, AGoodTrackerIsNeverFailedHoweverLateItsHoldWord) {
  ExpectVerdicts({{1.0, 'O', "ONN---"},
                  {0.95, 'O', "NNN---"},
                  {0.96, 'O', "NNN---"},
                  {0.97, 'O', "ONN---"},
                  {1.05, 'O', "NNN---"}},
                 true);
}

TEST_P(LateTracking, ANominalTrackerIsNeverFailedHoweverLongItsHoldWordIsHeld) {
  ExpectVerdicts({{1.0, 'O', "---N-N"}}, true);
}

TEST_P(LateTracking, ATrackerNearALimitIsNeverFailedHoweverLongItsHoldWordIsHeld) {
  ExpectVerdicts({{0.95, 'O', "-----N"}, {1.05, 'O', "-----N"}}, true);
}

// Too fast: x0.8 reads 7.23 V/s on time on this bus, x0.2 to x0.33 11-12
// V/s; the later the first reading, the nearer the rest the last one and
// the less its fall proves. x0.1 falls before its first reading and reads
// 0.06 V/s on time; read late, a tracking quick enough to have stood above
// the limit on time gives the same two readings.
TEST_P(LateTrackingOnTheUnitsBus, ATooFastTrackerIsFailedWhereItsReadingsProveItLateItsFirstReading) {
  ExpectVerdicts({{0.8, 'F', "FFFFFFFNNNNNNNN"},
                  {0.33, 'F', "FFFFFFNNNNNNNNN"},
                  {0.3, 'F', "FFFFFFNNNNNNNNN"},
                  {0.25, 'F', "FFFFFNNNNNNNNNN"},
                  {0.2, 'F', "FFFFNNNNNNNNNNN"},
                  {0.1, 'F', "NN-N----N-N---N"}},
                 false);
}

// A hold's word late by 10 ms or more puts their first reading on the flat
// end of the fall, which may as well be the end of a passing one.
TEST_P(LateTrackingOnTheUnitsBus, ATooFastTrackerIsFailedWhereItsReadingsProveItLateItsHoldWord) {
  ExpectVerdicts({{0.8, 'F', "FNN--N"},
                  {0.33, 'F', "FN---N"},
                  {0.3, 'F', "FN---N"},
                  {0.25, 'F', "FN---N"},
                  {0.2, 'F', "FN---N"},
                  {0.1, 'F', "N----N"}},
                 true);
}

// Too slow: x1.08 reads 5.65 V/s on time on this bus, just under the
// floor, x1.5 4.29, x3 2.27, x10 0.62; x100 and x1000, whose rest the two
// seconds at the hold do not reach, 0.04 and 0.004 V/s or less. The slower,
// the longer a lag its readings see through.
TEST_P(LateTrackingOnTheUnitsBus, ATooSlowTrackerIsFailedWhereItsReadingsProveItLateItsFirstReading) {
  ExpectVerdicts({{1.08, 'F', "NNNNNNNNNNNNNNN"},
                  {1.5, 'F', "FFNNNNNNNNNNNNN"},
                  {3, 'F', "FFFNNNNNNNNNNNN"},
                  {10, 'F', "FFFFFFFNNNNNNNN"},
                  {100, 'F', "FFFFFFFFFFFFFFF"},
                  {1000, 'F', "FFFFFFFFFFFFFFF"}},
                 false);
}

TEST_P(LateTrackingOnTheUnitsBus, ATooSlowTrackerIsFailedWhereItsReadingsProveItLateItsHoldWord) {
  ExpectVerdicts({{1.08, 'F', "NNNNNN"},
                  {1.5, 'F', "FFFNNN"},
                  {3, 'F', "FFFFNN"},
                  {10, 'F', "FFFFFF"},
                  {100, 'F', "FFFFFF"},
                  {1000, 'F', "FFFFFF"}},
                 true);
}

TEST_P(TrueCC, AbortAtTheModelCircuitRequestMeasuresNothing) {
  answer_ = [](std::string_view) { return 1; };
  const BlockRun run = Run([&] { return T3CCTest::CCTrack(Group()); });
  EXPECT_FALSE(run.passed);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(Has(messages_.front(), "0.5 GOhm position"));
  EXPECT_FALSE(Has(run.report, "CCTracking"));
}

TEST_P(TrueCC, WithoutTheGainBitsOnlyTheHeadingOfTheGains) {
  T3Base::HardwareVersion &= static_cast<std::uint16_t>(~0xB0);
  const BlockRun run = Run([&] { return T3Tester::CCTest(Group()); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(Section(run.report, "CCGains"), std::vector<std::string>{"CCGains"}) << run.report;
}

TEST_P(TrueCC, BrokenElementsFailTheirLines) {
  struct Knob {
    const char* name;
    std::function<void(CurrentClampFaults&)> set;
    int lastTracking;
    Pick failing;
  };
  const Knob knobs[] = {
      {"step time constant x3", [](CurrentClampFaults& f) { f.step_tau = 3; }, 0,
       [](CurrentClampResults& g) -> MeasuredValue& { return g.CCStepResponse[0]; }},
      {"CC gain 2 off by 20 %", [](CurrentClampFaults& f) { f.gain[2] = 0.8; }, 0,
       [](CurrentClampResults& g) -> MeasuredValue& { return g.CCGains[2].Gain; }},
      {"Tau30 ten times slower", [](CurrentClampFaults& f) { f.tracking_tau[4] = 10; }, 4,
       [](CurrentClampResults& g) -> MeasuredValue& { return g.CCTracking[4]; }},
  };
  for (const Knob& knob : knobs) {
    SCOPED_TRACE(knob.name);
    ChangeFaults([&](CurrentClampFaults& faults) {
      faults = {};
      knob.set(faults);
    });
    Group().CCTrackMax = static_cast<std::uint8_t>(knob.lastTracking);
    const BlockRun run = RunTrackingAndCC();
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(Count(run.report, "FAILED"), 1u) << run.report;
    ExpectOnlyFailing(Group(), TrueCCPicks(knob.lastTracking), &knob.failing(Group()));
  }
}

TEST_P(TrueCC, OffsetCalibrationFindsTheRacksNullOfEveryGain) {
  // The rack's nulls, by reading multiplexer 14 at both ends of the offset
  // DAC: the current monitor is a straight line of the word.
  T3Set::InitHardware();
  T3Panel::SetMode(2);
  T3Panel::SetMux(14);
  const std::int32_t adc = T3Types::State.MuxAdc;
  std::vector<double> nulls;
  for (int gain = 0; gain < 4; ++gain) {
    T3Panel::SetCCGain(gain);
    T3Set::HFCompSwitches(0);
    double low = 0;
    double high = 0;
    double rms = 0;
    T3Set::CCOffsetDac(0);
    T3Measure::MeanAndRms(adc, 1e-4, 1000, low, rms, true);
    T3Set::CCOffsetDac(4095);
    T3Measure::MeanAndRms(adc, 1e-4, 1000, high, rms, true);
    nulls.push_back(4095 * (T3CCTest::kCCOffsetTargetVolts - low) / (high - low));
  }
  const BlockRun run = Run([] { return T3CCTest::CCStimOffsets(); });
  EXPECT_TRUE(run.passed);
  const std::vector<int> counts = Iterations(run.notebook, " iterations:");
  ASSERT_EQ(counts.size(), 4u) << run.notebook;
  for (int gain = 0; gain < 4; ++gain) {
    SCOPED_TRACE(gain);
    EXPECT_GT(nulls[gain], 0);
    EXPECT_LT(nulls[gain], 4095);
    EXPECT_NEAR(T3Scale::Scale.CCOffsetDac[gain], nulls[gain], 16);
    EXPECT_LE(counts[gain], 26);
  }
  for (const char* label : {" CC1pA", " CC10pA", " CC100pA", " CC1000pA", " mV"}) {
    EXPECT_TRUE(Has(run.notebook, label)) << label;
  }
  EXPECT_EQ(T3Types::State.Mode, 1);
}

// A CC offset DAC too weak for the probe's offsets: gains 0 and 2 have no
// null within the DAC's words.
class WeakOffsetDac : public TrueCCRack {
 protected:
  void Configure(AmplifierRackConfig& config) override {
    TrueCCRack::Configure(config);
    config.boards[0].analog.cc_offset_span_volts = 0.005;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, WeakOffsetDac, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(WeakOffsetDac, ANullOutOfReachStopsAtTheBoundWithTheWordStored) {
  T3Scale::Scale.CCOffsetDac = {1111, 1111, 1111, 1111};
  const BlockRun run = Run([] { return T3CCTest::CCStimOffsets(); });
  const std::vector<int> counts = Iterations(run.notebook, " iterations:");
  ASSERT_EQ(counts.size(), 4u) << run.notebook;
  for (int gain : {0, 2}) {
    SCOPED_TRACE(gain);
    EXPECT_EQ(T3Scale::Scale.CCOffsetDac[gain], 0);
    EXPECT_LE(counts[gain], 26);
  }
}

// ---- The fast option -------------------------------------------------------------

class FastCC : public FastCCRack {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FastCCRack::SetUp());
    ASSERT_TRUE(ReadRange("Selftest_cc_fast.TLV"));
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, FastCC, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(FastCC, NominalBoardWritesTheVoltageMonitorAndThreeStimulusGains) {
  const BlockRun run = Run([&] { return T3Tester::CCTest(Group()); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
  EXPECT_TRUE(Has(run.report, "CCVmon"));
  EXPECT_EQ(Section(run.report, "CCStimGain").size(), 3u) << run.report;
  EXPECT_EQ(Count(Section(run.report, "CCStimGain").front(), " Gain "), 1u);
  EXPECT_FALSE(Has(run.report, "CCGains"));
  ExpectOnlyFailing(Group(), StimulusPicks(), nullptr);
}

TEST_P(FastCC, ADeadStimulusPathFailsItsGain) {
  ChangeFaults([](CurrentClampFaults& faults) { faults.fast_stimulus_dead[1] = true; });
  const BlockRun run = Run([&] { return T3Tester::CCTest(Group()); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(Count(run.report, "FAILED"), 1u) << run.report;
  ExpectOnlyFailing(Group(), StimulusPicks(), &Group().CCStim[1]);
}

// ---- The old amplifier -------------------------------------------------------------

class OldCC : public OldCCRack {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OldCCRack::SetUp());
    ASSERT_TRUE(ReadRange("Selftest_cc_old.TLV"));
  }
  // The stimulus DAC word at which the stage's voltage monitor reads 3
  // codes through the multiplexer (its own offset included), by the CC
  // scale's gain.
  double RackNull(double gain) const {
    const CurrentClampTruths& t = rack_->Config().boards[0].current_clamp;
    const double muxOffset = rack_->Config().boards[0].analog.mux_offset_volts;
    const double stimulus = ((muxOffset - 3 / 3200.0) / t.old_vmon_current_gain - t.old_offset_volts) / gain;
    return stimulus * 3200;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, OldCC, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(OldCC, NominalBoardWritesTheStepValuesTheVoltageMonitorAndThreeStimulusGains) {
  const BlockRun run = Run([&] { return T3Tester::CCTest(Group()); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
  EXPECT_EQ(Section(run.report, "CCStepResponse").size(), 3u) << run.report;
  EXPECT_TRUE(Has(run.report, "CCVmon"));
  EXPECT_EQ(Section(run.report, "CCStim ").size(), 3u) << run.report;
  EXPECT_FALSE(Has(run.report, "Short CC"));
  ExpectOnlyFailing(Group(), StimulusPicks(), nullptr);
}

TEST_P(OldCC, ShortTimeConstantsTakeTheRatiosFromTheFirstSample) {
  ChangeFaults([](CurrentClampFaults& faults) { faults.old_tau = 0.02; });
  const BlockRun run = Run([&] { return T3Tester::CCTest(Group()); });
  EXPECT_TRUE(run.passed);
  EXPECT_TRUE(Has(run.report, "### Short CC time constants? ###")) << run.report;
  // Settled by sample 12: the second step value is the first, limits and
  // all, and the ratios are those of the settled stage.
  EXPECT_EQ(Group().CCStepResponse[1].Value, Group().CCStepResponse[0].Value);
  EXPECT_EQ(Group().CCStepResponse[1].Lower, Group().CCStepResponse[0].Lower);
  const CurrentClampTruths& t = Truths();
  const double vmon = (t.old_vmon_gain + t.old_vmon_current_gain * t.old_offset_volts) /
                      (t.old_step_gain + t.old_offset_volts);
  EXPECT_NEAR(Group().CCVmon.Value, vmon, 0.01 * vmon);
  EXPECT_NEAR(Group().CCStim[0].Value, (t.old_stimulus_gains[0] + t.old_offset_volts) /
                                           (t.old_step_gain + t.old_offset_volts), 0.01);
}

TEST_P(OldCC, StimulusOffsetsOfBothScalesLandOnTheRacksNulls) {
  const BlockRun run = Run([] { return T3CCTest::CCStimOffsets(); });
  EXPECT_TRUE(run.passed);
  const std::vector<int> counts = Iterations(run.notebook, " iterations");
  ASSERT_EQ(counts.size(), 2u) << run.notebook;
  const CurrentClampTruths& t = Truths();
  // x1 is scale 1, x10 scale 3.
  EXPECT_NEAR(T3Scale::Scale.CCStimDacOffset[0], RackNull(t.old_stimulus_gains[1]), 1);
  EXPECT_NEAR(T3Scale::Scale.CCStimDacOffset[1], RackNull(t.old_stimulus_gains[3]), 1);
  for (int count : counts) EXPECT_LE(count, 21);
  EXPECT_EQ(Count(run.notebook, " CCStimDacOffset = "), 2u);
  for (const char* label : {" CCx1", " CCx10", " mV)"}) EXPECT_TRUE(Has(run.notebook, label)) << label;
}

// A ZRV-24 rack of four old current clamps (A): the fourth board's
// stimulus DAC is DAC 0, and so is its test DAC. Its stimulus gains step
// the stimulus with the test DAC at 0 V, and its stimulus offsets search
// the stimulus with the test DAC holding the probe's output, on which its
// stage charges, at 0 V: neither is measured there, for that reason, and
// nothing fails; every other value reads as the first board's.
class FourOldCC : public OldCC {
 protected:
  static constexpr int kFourth = 3;
  void Configure(AmplifierRackConfig& config) override {
    OldCC::Configure(config);
    RackOfLikeBoards(config, 4, BoardLetter());
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OldCC::SetUp());
    CountTetralRack();
  }
  void Select(int board) {
    T3Panel::SetT3Board(board);
    T3Set::InitHardware();
  }
  // The board's current-clamp test on the range file's limits.
  BlockRun TestOf(int board, CurrentClampResults& group) {
    Select(board);
    group = Group();
    return Run([&] { return T3Tester::CCTest(group); });
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, FourOldCC, ::testing::Values(ZRVBase::BoardZRV24), BoardName);

TEST_P(FourOldCC, TheFourthBoardsStimulusGainsAreNotMeasuredAndItsOtherValuesReadAsTheFirstBoards) {
  CurrentClampResults first{};
  const BlockRun firstRun = TestOf(0, first);
  ASSERT_NE(T3Types::State.StimDac, T3Types::State.ExtStimDac);
  CurrentClampResults fourth{};
  const BlockRun fourthRun = TestOf(kFourth, fourth);
  ASSERT_EQ(T3Types::State.StimDac, T3Types::State.ExtStimDac);
  EXPECT_TRUE(fourthRun.passed);
  EXPECT_EQ(Count(firstRun.report, "FAILED"), 0u) << firstRun.report;
  EXPECT_EQ(Count(fourthRun.report, "FAILED"), 0u) << fourthRun.report;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first.CCStim[i].Unmeasured, Protocol::NotMeasuredReason::kMeasured);
    EXPECT_FALSE(Fails(first.CCStim[i]));
    EXPECT_EQ(fourth.CCStim[i].Unmeasured, Protocol::NotMeasuredReason::kStimulusIsTestDac);
  }
  EXPECT_NEAR(fourth.CCVmon.Value, first.CCVmon.Value, 0.02 * std::fabs(first.CCVmon.Value));
  for (int j = 0; j < 2; ++j) {
    EXPECT_NEAR(fourth.CCStepResponse[j].Value, first.CCStepResponse[j].Value,
                0.02 * std::fabs(first.CCStepResponse[j].Value))
        << j;
  }
  EXPECT_EQ(Section(fourthRun.report, "CCStim ").size(), 3u) << fourthRun.report;
  EXPECT_EQ(Count(fourthRun.report, "Gain not measured"), 3u) << fourthRun.report;
  EXPECT_TRUE(Has(fourthRun.report, "\nNo error conditions found among the values measured.\nNot measured: 3 (the "
                                    "board's stimulus DAC is its test DAC at its place in the rack)\n"))
      << fourthRun.report;
  EXPECT_TRUE(Has(fourthRun.notebook, "CCStim not measured: the board's stimulus DAC is its test DAC at its place in "
                                      "the rack.\n"))
      << fourthRun.notebook;
  EXPECT_FALSE(Protocol::TestAgain());
}

TEST_P(FourOldCC, TheFourthBoardsStimulusOffsetsAreNotSearchedAndKeepTheirWords) {
  Select(kFourth);
  T3Scale::Scale.CCStimDacOffset = {123, -45, 0, 0};
  const BlockRun run = Run([] { return T3CCTest::CCStimOffsets(); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(T3Scale::Scale.CCStimDacOffset, (std::array<std::int16_t, 4>{123, -45, 0, 0}));
  EXPECT_TRUE(Iterations(run.notebook, " iterations").empty()) << run.notebook;
  EXPECT_TRUE(run.notebook.starts_with(" CCStimDacOffset not measured: the board's stimulus DAC is its test DAC at its "
                                      "place in the rack.\n"))
      << run.notebook;
}

// An offset current the stimulus DAC cannot null at scale x1.
class FarOffset : public OldCCRack {
 protected:
  void Configure(AmplifierRackConfig& config) override {
    OldCCRack::Configure(config);
    config.boards[0].current_clamp.old_offset_volts = 0.5;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, FarOffset, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(FarOffset, ANullOutOfReachStopsAfterTwentyOneTrialsWithTheWordStored) {
  T3Scale::Scale.CCStimDacOffset[0] = 1234;
  const BlockRun run = Run([] { return T3CCTest::CCStimOffsets(); });
  const std::vector<int> counts = Iterations(run.notebook, " iterations");
  ASSERT_EQ(counts.size(), 2u) << run.notebook;
  EXPECT_EQ(counts[0], 21);
  EXPECT_NE(T3Scale::Scale.CCStimDacOffset[0], 1234);
  EXPECT_LT(T3Scale::Scale.CCStimDacOffset[0], -2000);
}

}  // namespace
