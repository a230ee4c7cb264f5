// The board test's blocks on nominal simulated racks: each runs to its
// end, writes every line under its heading and, judged by limits around
// earlier runs of the same board, fails none.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "BoardBlocks_fixture.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "foundation/platform/Clock.h"
#include "platform/headless/Headless.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3Tester.h"
#include "selftest/TestBase.h"

namespace {

using namespace TestResultsBlock;

class NominalR : public BoardBlocks {
 protected:
  // Earlier runs of the block (three unless asked) set the limits of the
  // last. The wide-range probe's limits are those of the nominal one.
  static void AfterLimits(CurrentMonitorResults& group) { group.ProbeOffsetDacWide = group.ProbeOffsetDac; }
  template <class Group>
  static void AfterLimits(Group&) {}

  template <class Group>
  BlockRun JudgedRun(Group& group, bool (*block)(Group&), int limitRuns = 3) {
    std::vector<Group> runs;
    for (int k = 0; k < limitRuns; ++k) {
      Group run = group;
      EXPECT_TRUE(block(run));
      runs.push_back(run);
    }
    LimitsAround(group, runs);
    AfterLimits(group);
    return Run([&] { return block(group); });
  }

  // The multiplexer test and the five blocks, judged by the limits of a
  // range file from the test data: each TRUE, none FAILED.
  void PassesRangeFile(const char* file) {
    TestResultsBlock::MuxTestResults mux{};
    std::array<HFRangeResult, kHFRanges> hf{};
    ASSERT_TRUE(T3Protocol::ReadProtocol(std::string(SELFTEST_TEST_DATA_DIR) + "/" + file, mux, results_, hf));
    const BlockRun run = Run([&] {
      bool passed = T3Tester::Mux(mux.Transfer, true);
      passed = T3Tester::CurrentMonitor(results_.CurrentMonitor) && passed;
      passed = T3Tester::Filter2(results_.Filter2) && passed;
      passed = T3Tester::Integrator(results_.Integrator) && passed;
      passed = T3Tester::StimulusPath(results_.StimulusPath) && passed;
      return T3Tester::CFastAndSlow(results_.CFastCSlow) && passed;
    });
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
    EXPECT_NE(run.report.find("No error conditions found."), std::string::npos) << run.report;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, NominalR, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(NominalR, TheCurrentMonitorWritesEveryLineAndFailsNone) {
  CurrentMonitorResults& group = results_.CurrentMonitor;
  const BlockRun run = JudgedRun(group, T3Tester::CurrentMonitor);
  EXPECT_TRUE(run.passed);
  for (const std::string& text : {run.report, run.notebook}) {
    for (const char* heading : {"Filter1 Response", "Probe Offset Dac", "Slow Tau", "HF Comp", "HF  Gain",
                                "Probe To IMon1", "Output Amp", "Output Amp Filter", "Filter 2", "Clipping"}) {
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
    }
    EXPECT_EQ(Count(text, " Fo "), 4u);
    EXPECT_EQ(Count(text, " Tau "), 4u);
    EXPECT_EQ(Count(text, " Gain "), 4u + 3 + 1 + 1 + 6 + 4 + 3);
    EXPECT_EQ(Count(text, "FAILED"), 0u) << text;
    EXPECT_NE(text.find("No error conditions found."), std::string::npos) << text;
  }
  for (Protocol::MeasuredValue* v : Values(group)) EXPECT_TRUE(std::isfinite(v->Value));
  EXPECT_EQ(group.Filter1Response[0].Q.Value, 0.5);
  // The clipping detector trips just past 10 V behind the output gain of 2.
  EXPECT_NEAR(group.Clipping.Maximum.Value, 10.2, 0.25);
  EXPECT_NEAR(group.Clipping.Minimum.Value, -10.2, 0.25);
}

// The same board behind each interface, with the interface's own letter.
class EveryInterface : public NominalR {
 protected:
  char BoardLetter() const override {
    switch (GetParam()) {
      case ZRVBase::BoardZRV24: return 'D';
      case ZRVBase::BoardZRV28: return 'Q';
      case ZRVBase::BoardQRN2400: return 'S';
      default: return 'R';
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, EveryInterface,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28, ZRVBase::BoardQRN2400,
                                           ZRVBase::BoardQRN55),
                         BoardName);

// The two fast "Slow Tau" steps fit the T-fast network they set: its codes
// (160, 64) on the fast test range and (0, 255) on the slow one give tails
// of -1/6 and +1/6 of the step at 8.2 us x 255 / 64 and 58 us x 255 / 255.
// Each interface sees the edge after its own delay: a fit that starts
// where the step is still moving gives a failed fit or the edge's own time
// constant.
TEST_P(EveryInterface, TheFastTimeConstantsFitTheirNetwork) {
  struct Step {
    double tau;
    double amplitude;
  };
  constexpr Step kSteps[] = {{8.2e-6 * 255.0 / 64.0, -1.0 / 6.0}, {58e-6, 1.0 / 6.0}};
  CurrentMonitorResults& group = results_.CurrentMonitor;
  ASSERT_TRUE(Run([&] { return T3Tester::CurrentMonitor(group); }).passed);
  for (std::size_t k = 0; k < std::size(kSteps); ++k) {
    SCOPED_TRACE(k);
    const ExponentialValues& fit = group.SlowTau[k];
    EXPECT_GT(fit.Tau.Value, kSteps[k].tau / 1.5);
    EXPECT_LT(fit.Tau.Value, kSteps[k].tau * 1.5);
    EXPECT_GT(fit.Amp.Value / kSteps[k].amplitude, 1.0 / 1.5);
    EXPECT_LT(fit.Amp.Value / kSteps[k].amplitude, 1.5);
  }
}

// The readings of the blocks that an interface's timing moved, on every
// interface the same: the HF stage's derivative read behind filter 1 at 10
// kHz (its 2 kHz sine's gain 2 pi 2 kHz x B x 4096 / 1024 less filter 1's
// 1.5 %), the series resistance's loop lag (10 us with filter 1 at 10 kHz)
// and the time constants' amplitudes at the step, fitted where it has
// settled; the C-fast path's own delay found on the QRN 2400 too, whose
// first sample after the step lies past half of it.
TEST_P(EveryInterface, TheReadingsAnInterfacesTimingMovedAreTheSameOnEvery) {
  CurrentMonitorResults& cm = results_.CurrentMonitor;
  StimulusPathResults& sp = results_.StimulusPath;
  CFastCSlowResults& cf = results_.CFastCSlow;
  ASSERT_TRUE(Run([&] {
                return T3Tester::CurrentMonitor(cm) && T3Tester::StimulusPath(sp) && T3Tester::CFastAndSlow(cf);
              }).passed);
  EXPECT_NEAR(cm.HFComp[1].Gain.Value, 1.076, 0.01);
  EXPECT_NEAR(cm.HFComp[2].Gain.Value, 16.13, 0.15);
  EXPECT_NEAR(sp.RsCompTau[0].Tau.Value, 10e-6, 0.15e-6);
  EXPECT_NEAR(sp.RsCompTau[0].Amp.Value, 0.76, 0.015);
  EXPECT_NEAR(sp.RsCompTau[1].Tau.Value, 100e-6, 1e-6);
  EXPECT_NEAR(cm.SlowTau[0].Amp.Value, -0.21, 0.01);
  EXPECT_NEAR(cm.SlowTau[1].Amp.Value, 0.184, 0.01);
  EXPECT_NEAR(cf.GSeries[0].Amp.Value, 0.513, 0.01);
  EXPECT_GT(cf.CFastTaus[0].Tau.Value, 0.5e-6);
  EXPECT_LT(cf.CFastTaus[0].Tau.Value, 1.5e-6);
}

// The series resistance's loop lag 25 % off either way: its time constant
// follows it on every interface.
template <int kPercent>
class LaggingRs : public EveryInterface {
 protected:
  void Configure(AmplifierRackConfig& config) override {
    EveryInterface::Configure(config);
    for (double& lag : config.boards[0].analog.rs_lag_seconds) lag *= kPercent / 100.0;
  }
  void ExpectItsTimeConstant() {
    StimulusPathResults& sp = results_.StimulusPath;
    ASSERT_TRUE(Run([&] { return T3Tester::StimulusPath(sp); }).passed);
    EXPECT_NEAR(sp.RsCompTau[0].Tau.Value, kPercent * 0.1e-6, kPercent * 1.5e-9);
  }
};
using FastRsLoop = LaggingRs<75>;
using SlowRsLoop = LaggingRs<125>;
const auto kInterfaces = ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28, ZRVBase::BoardQRN2400,
                                           ZRVBase::BoardQRN55);
INSTANTIATE_TEST_SUITE_P(Boards, FastRsLoop, kInterfaces, BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, SlowRsLoop, kInterfaces, BoardName);
TEST_P(FastRsLoop, TheRsCompensationsTimeConstantIsItsLoopsLag) { ExpectItsTimeConstant(); }
TEST_P(SlowRsLoop, TheRsCompensationsTimeConstantIsItsLoopsLag) { ExpectItsTimeConstant(); }

// The range file's section of the board's interface holds for the blocks,
// whose state replays put the program's own corrections back: an input
// filter of the section 3 us slow lifts every chirp's gain near 66.7 kHz
// by the 0.6 of that filter there (0.4 on the QRN 5+5, whose input stage
// counts twice), where the interface's own corrections leave it.
TEST_P(EveryInterface, TheRangeFilesBoardSectionHoldsForTheBlocks) {
  static constexpr const char* kSections[] = {"ZRV24-Calib", "ZRV28-Calib", "QRN2400-Calib", "QRN55-Calib"};
  std::ifstream in(std::string(SELFTEST_TEST_DATA_DIR) + "/Selftest_external.TLV", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string sound = content.str();
  std::string slow = sound;
  const std::size_t section = slow.find(kSections[GetParam()]);
  ASSERT_NE(section, std::string::npos);
  const std::size_t key = slow.find("InFilterTau", section);
  slow.replace(key, slow.find('\n', key) - key, "InFilterTau   3E-6");
  double gains[2] = {};
  for (int k = 0; k < 2; ++k) {
    PutFile("Selftest_section.TLV", k == 0 ? sound : slow);
    TestResultsBlock::MuxTestResults mux{};
    std::array<HFRangeResult, kHFRanges> hf{};
    ASSERT_TRUE(T3Protocol::ReadProtocol("Selftest_section.TLV", mux, results_, hf));
    ASSERT_TRUE(Run([&] { return T3Tester::CurrentMonitor(results_.CurrentMonitor); }).passed);
    gains[k] = results_.CurrentMonitor.OutputAmpFilter[0].Gain.Value;
  }
  EXPECT_DOUBLE_EQ(ADMeasure::InputFilterTau, 3e-6);
  EXPECT_GT(gains[1] / gains[0], 1.4) << gains[0] << " " << gains[1];
}

TEST_P(NominalR, Filter2WritesItsKindAndEveryLine) {
  T3Scale::Scale.Filter2Law = 0;
  Filter2Results& group = results_.Filter2;
  const BlockRun run = JudgedRun(group, T3Tester::Filter2);
  EXPECT_TRUE(run.passed);
  EXPECT_NE(T3Scale::Scale.Filter2Law, 0);
  EXPECT_NE(run.notebook.find(" F2 filter: "), std::string::npos) << run.notebook;
  for (const std::string& text : {run.report, run.notebook}) {
    for (const char* heading : {"Mux Source", "VmonFilter", "F2 Response", "Offset Dac"})
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_EQ(Count(text, " Fo "), 6u);
    EXPECT_EQ(Count(text, "FAILED"), 0u) << text;
  }
  for (Protocol::MeasuredValue* v : Values(group)) EXPECT_TRUE(std::isfinite(v->Value));
}

TEST_P(NominalR, TheIntegratorWritesEveryLine) {
  IntegratorResults& group = results_.Integrator;
  const double start = Platform::ElapsedSeconds();
  const BlockRun run = JudgedRun(group, T3Tester::Integrator);
  EXPECT_TRUE(run.passed);
  EXPECT_NE(run.notebook.find("Waiting for the test integrator to settle..."), std::string::npos);
  EXPECT_NE(run.notebook.find("  This will take 100 seconds..."), std::string::npos) << run.notebook;
  EXPECT_NE(run.notebook.find(" done.  "), std::string::npos) << run.notebook;
  for (const std::string& text : {run.report, run.notebook}) {
    for (const char* heading : {"Out 1 pF", "Out 10 pF", "Auto Zero:"})
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_EQ(Count(text, "FAILED"), 0u) << text;
  }
  for (Protocol::MeasuredValue* v : Values(group)) EXPECT_TRUE(std::isfinite(v->Value));
  EXPECT_GT(Platform::ElapsedSeconds() - start, 3 * 110.0);
  EXPECT_FALSE(ZRVBase::SpinCursor);
}

TEST_P(NominalR, TheStimulusPathWritesEveryLine) {
  StimulusPathResults& group = results_.StimulusPath;
  const BlockRun run = JudgedRun(group, T3Tester::StimulusPath);
  EXPECT_TRUE(run.passed);
  for (const std::string& text : {run.report, run.notebook}) {
    for (const char* heading : {"Stim Buffer", "Stim Scaling", "Stim Dac And Filter", "Stim Filter", "G-Leak",
                                "G-Leak FeedThru", "V-ref", "V-ref_x2", "Vp Offset Dac", "Stim to 10pF",
                                "R Series", "Rs comp tau"})
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_EQ(Count(text, "FAILED"), 0u) << text;
  }
  for (Protocol::MeasuredValue* v : Values(group)) EXPECT_TRUE(std::isfinite(v->Value));
  // The narrow stimulus filter's corner, and the wide one's with the
  // multiplexer's buffer.
  EXPECT_NEAR(group.StimFilter[1].Fo.Value, 9.85e3, 500);
  EXPECT_LT(group.StimFilter[0].Fo.Value, 80e3);
}

// The rack's lines as a loaded machine reaches them: the first conversion
// of every acquisition after a pause of the program holds the program up
// `lag` more on the virtual clock: the conversions are taken on time, the
// program goes on late, and its next acquisition begins that much later.
// A board that is truly noisy adds noise of `noiseVolts` RMS to every
// analog input, from a generator of a fixed seed.
class LateHost {
 public:
  LateHost(ZRVSimWiring& boards, QRN55SimWiring& unit, double lag, double noiseVolts)
      : boards_(*this, boards), unit_(*this, unit), lag_(lag), noise_(0.0, noiseVolts) {}
  ZRVSimWiring* Boards() { return &boards_; }
  QRN55SimWiring* Unit() { return &unit_; }
  int Stalls() const { return stalls_; }

 private:
  // Longer than a conversion's spacing in the sweeps of the blocks.
  static constexpr double kPause = 1e-3;
  void Convert(double at, std::span<double> volts) {
    if (noise_.stddev() > 0.0) {
      for (double& v : volts) v += noise_(draws_);
    }
    const bool afterPause = at - last_ > kPause;
    last_ = std::max(last_, at);
    if (!afterPause || lag_ <= 0.0) return;
    Platform::Advance(lag_);
    last_ += lag_;
    ++stalls_;
  }
  class BoardsWiring final : public ZRVSimWiring {
   public:
    BoardsWiring(LateHost& host, ZRVSimWiring& inner) : host_(host), inner_(inner) {}
    void Sample(const ZRVSimOutputs& outputs, ZRVSimInputs& inputs) override {
      inner_.Sample(outputs, inputs);
      host_.Convert(outputs.clock_seconds, inputs.adc_volts);
    }
    std::uint16_t ClippingLines(double clock_seconds) override { return inner_.ClippingLines(clock_seconds); }

   private:
    LateHost& host_;
    ZRVSimWiring& inner_;
  };
  class UnitWiring final : public QRN55SimWiring {
   public:
    UnitWiring(LateHost& host, QRN55SimWiring& inner) : host_(host), inner_(inner) {}
    void Frame(const QRN55SimOutputs& outputs, QRN55SimInputs& inputs) override {
      inner_.Frame(outputs, inputs);
      host_.Convert(outputs.clock_seconds, {&inputs.multiplexer_volts, 1});
      host_.Convert(outputs.clock_seconds, inputs.adc_volts);
    }
    std::uint8_t ClippingLines(double clock_seconds) override { return inner_.ClippingLines(clock_seconds); }

   private:
    LateHost& host_;
    QRN55SimWiring& inner_;
  };
  BoardsWiring boards_;
  UnitWiring unit_;
  double lag_;
  double last_ = 0.0;
  std::atomic<int> stalls_{0};
  std::mt19937 draws_{12345};
  std::normal_distribution<double> noise_;
};

// Every interface's board under a host late after every acquisition begins,
// by each lag, judged by limits around runs on time. The stimulus path's
// noises and gains are read right after a square wave (the G-Leak's noise
// right after its gain's square): a late host only lets the square's last
// step settle longer, and none of them fails; a board whose noise is truly
// high fails its noises, on time and late alike.
TEST_P(EveryInterface, AHostLateAfterEveryAcquisitionFailsNoNoiseOrGainOfAGoodBoard) {
  StimulusPathResults& group = results_.StimulusPath;
  std::vector<StimulusPathResults> onTime(3, group);
  for (StimulusPathResults& run : onTime) ASSERT_TRUE(T3Tester::StimulusPath(run));
  LimitsAround(group, onTime);
  struct Case {
    double lag;
    double noiseVolts;
  };
  constexpr Case kCases[] = {{0.001, 0.0}, {0.01, 0.0}, {0.04, 0.0}, {0.0, 0.01}, {0.04, 0.01}};
  for (const Case& c : kCases) {
    const bool noisy = c.noiseVolts > 0.0;
    SCOPED_TRACE(testing::Message() << (noisy ? "a noisy board, " : "a good board, ") << 1000 * c.lag << " ms late");
    LateHost host(*record_->Boards(), *record_->Unit(0), c.lag, c.noiseVolts);
    SetWiring(host.Boards(), host.Unit());
    const BlockRun run = Run([&] { return T3Tester::StimulusPath(group); });
    SetWiring(record_->Boards(), record_->Unit(0));
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(host.Stalls() > 0, c.lag > 0);
    if (!noisy) {
      EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
      continue;
    }
    for (int r = 0; r < 2; ++r) {
      const Protocol::MeasuredValue& noise = group.GLeak[r].Noise;
      EXPECT_GT(noise.Value, noise.Upper) << "G-Leak " << r << "\n" << run.report;
    }
  }
}

// The G-leak's noise is the board's noise, as multiplexer 14 shows it with
// the same setting held still: the reading after the gain's square comes a
// bus time after the square's last step, as on a host on the real clock,
// not in that step's tail.
TEST_P(NominalR, TheGLeakNoiseIsTheBoardsNoiseAtRest) {
  StimulusPathResults& group = results_.StimulusPath;
  ASSERT_TRUE(Run([&] { return T3Tester::StimulusPath(group); }).passed);
  T3Set::InitHardware();
  T3Panel::SetTestDacPath(2);
  T3Set::TestDacOutAmpShunt(true);
  T3Set::CCMode(false);
  T3Set::CCFastSpeed(false);
  T3Set::StimFilter(true);
  T3Panel::SetMux(14);
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    T3Panel::SetGain(0);
    T3Set::GLeakDac(4095);
    T3Set::GLeakSwitch(r == 1);
    Platform::WaitSeconds(0.1);
    double mean = 0.0;
    double rms = 0.0;
    T3Measure::MeanAndRms(T3Types::State.MuxAdc, 5e-5, 512, mean, rms, true);
    EXPECT_NEAR(group.GLeak[r].Noise.Value, rms, 0.3 * rms);
  }
}

TEST_P(NominalR, CFastAndSlowWritesEveryLine) {
  CFastCSlowResults& group = results_.CFastCSlow;
  const BlockRun run = JudgedRun(group, T3Tester::CFastAndSlow);
  EXPECT_TRUE(run.passed);
  for (const std::string& text : {run.report, run.notebook}) {
    for (const char* heading : {"CFastAmp1_10pF", "CFastAmp2_10pF", 
                                "CFastTaus", "CSlow", "GSeries", "Rs factor", "CSlow to 1 pF", "CSlow to 10 pF"})
      EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_EQ(Count(text, "FAILED"), 0u) << text;
  }
  for (Protocol::MeasuredValue* v : Values(group)) EXPECT_TRUE(std::isfinite(v->Value));
}

// The G-series' second and fourth settings, and the Rs factor measured at
// the fourth, leave the simulated board's C-slow network without
// conductance: its time constant of seconds is far beyond the half period
// of each measurement, whose three points lie on a straight line within the
// noise. No time constant is found there, whatever the noise; on these
// seeds it made one: the Rs factor 109 ms and the fourth setting 0.74 s
// (seed 10), an Rs factor of 112 ms that filled its field (15), the second
// setting 0.58 ms, inside its half period but of 0.003 % of the step (57).
// The settings with conductance keep theirs.
template <unsigned kSeed>
class SeededR : public NominalR {
 protected:
  SeededR() { seed_ = kSeed; }
  void ExpectNoTimeConstantWithoutConductance() {
    CFastCSlowResults& group = results_.CFastCSlow;
    const BlockRun run = Run([&] { return T3Tester::CFastAndSlow(group); });
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(group.RsFactor.Tau.Value, 0.0);
    EXPECT_EQ(group.GSeries[1].Tau.Value, 0.0);
    EXPECT_EQ(group.GSeries[3].Tau.Value, 0.0);
    // C / G of the network: CSlowFactor x GSeriesFactor / (2048 x 410 x
    // the code's factor, 100 and 10).
    EXPECT_NEAR(group.GSeries[0].Tau.Value, 48.8e-6, 0.5e-6);
    EXPECT_NEAR(group.GSeries[2].Tau.Value, 488e-6, 5e-6);
    EXPECT_NE(run.report.find("Rs factor\n Tau     0.00"), std::string::npos) << run.report;
  }
};
using SeededR10 = SeededR<10>;
using SeededR15 = SeededR<15>;
using SeededR57 = SeededR<57>;
INSTANTIATE_TEST_SUITE_P(Boards, SeededR10, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, SeededR15, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, SeededR57, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
TEST_P(SeededR10, NoTimeConstantWhereTheNetworkHasNoConductance) { ExpectNoTimeConstantWithoutConductance(); }
TEST_P(SeededR15, NoTimeConstantWhereTheNetworkHasNoConductance) { ExpectNoTimeConstantWithoutConductance(); }
TEST_P(SeededR57, NoTimeConstantWhereTheNetworkHasNoConductance) { ExpectNoTimeConstantWithoutConductance(); }

// The 'R' board judged by a range file written around its runs on four
// other seeds: the reader's tables put each limit where the multiplexer
// test and the blocks read it, and none fails.
TEST_P(NominalR, EveryBlockPassesTheRangeFileOfOtherSeeds) { PassesRangeFile("Selftest_rack_R.TLV"); }

// The 'K' boards behind the other AD/DA boards: the program lifts the
// hold's loss near the chirp's top frequency, where the DAC's images fold
// back; the widest filter-1 setting still falls below -3 dB within the
// chirp, as every narrower one does.
class Filter1K : public BoardBlocks {
 protected:
  char BoardLetter() const override { return 'K'; }
};

INSTANTIATE_TEST_SUITE_P(Boards, Filter1K,
                         ::testing::Values(ZRVBase::BoardZRV24, ZRVBase::BoardZRV28, ZRVBase::BoardQRN2400),
                         BoardName);

TEST_P(Filter1K, EveryCornerIsFoundAndTheWidestBelow80kHz) {
  const FrequencyResponseValues (&response)[4] = results_.CurrentMonitor.Filter1Response;
  const BlockRun run = Run([&] { return T3Tester::CurrentMonitor(results_.CurrentMonitor); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(run.notebook.find("Error in"), std::string::npos) << run.notebook;
  EXPECT_LT(response[0].Fo.Value, 80e3);
  EXPECT_GT(response[0].Fo.Value, 1.5 * response[1].Fo.Value);
  EXPECT_NEAR(response[2].Fo.Value, 10e3, 1e3);
}

// A "q" on the console while the block measures: it stops at the next step
// point with the measured values a leading part of the block's order, the
// rest untouched.
TEST_P(NominalR, AnAbortAtAStepPointEndsTheBlockThere) {
  ASSERT_NO_FATAL_FAILURE(StartUi());
  constexpr double kUnmeasured = -7.0;
  CurrentMonitorResults& group = results_.CurrentMonitor;
  // The values in the block's order: the rise time, each filter-1
  // setting's transfer and response, then the rest as the group holds them.
  std::vector<Protocol::MeasuredValue*> values;
  RiseTimeValues& rise = group.Filter1RiseTime;
  values = {&rise.Amp, &rise.Y1, &rise.Y2, &rise.Y3};
  for (int f = 0; f < 4; ++f) {
    TransferValues& transfer = group.Filter1Transfer[f];
    FrequencyResponseValues& response = group.Filter1Response[f];
    values.insert(values.end(), {&transfer.Gain, &transfer.Offset, &transfer.Noise, &response.Fo, &response.Q});
  }
  for (Protocol::MeasuredValue* v : Values(group)) {
    const bool neverMeasured = v == &group.Unused || (v >= &group.ProbeOffsetDacWide.Maximum &&
                                                      v <= &group.ProbeOffsetDacWide.Noise);
    v->Value = kUnmeasured;
    if (!neverMeasured && std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
  }
  ASSERT_TRUE(Headless::RunScript("wait 2\nkey q\n"));
  const BlockRun run = Run([&] { return T3Tester::CurrentMonitor(group); });
  EXPECT_FALSE(run.passed);
  EXPECT_TRUE(TestBase::Aborted);
  std::size_t measured = 0;
  while (measured < values.size() && values[measured]->Value != kUnmeasured) ++measured;
  EXPECT_GT(measured, 0u);
  EXPECT_LT(measured, values.size());
  for (std::size_t k = measured; k < values.size(); ++k) EXPECT_EQ(values[k]->Value, kUnmeasured) << k;
  EXPECT_EQ(Count(run.report, "Clipping"), 0u) << run.report;
}

// A "q" while the integrator settles: the block stops at its first step
// point, before the auto-zero loop, and the spinning cursor is as the
// caller had it.
TEST_P(NominalR, AnAbortInTheIntegratorGivesTheCursorBack) {
  ASSERT_NO_FATAL_FAILURE(StartUi());
  for (const bool spinning : {true, false}) {
    SCOPED_TRACE(spinning);
    TestBase::Aborted = false;
    ZRVBase::SpinCursor = spinning;
    ASSERT_TRUE(Headless::RunScript("wait 5\nkey q\n"));
    const BlockRun run = Run([&] { return T3Tester::Integrator(results_.Integrator); });
    EXPECT_FALSE(run.passed);
    EXPECT_TRUE(TestBase::Aborted);
    EXPECT_NE(run.report.find("Out 1 pF"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("Auto Zero"), std::string::npos) << run.report;
    EXPECT_EQ(ZRVBase::SpinCursor, spinning);
  }
}

// Every block of a board, each judged by limits around one earlier run:
// TRUE, every line under its heading, none FAILED; the report of the five.
class NominalEvery : public NominalR {
 protected:
  std::string RunEveryBlock(int limitRuns = 1) {
    std::string report;
    const auto judge = [&](auto& group, auto block) {
      const BlockRun run = JudgedRun(group, block, limitRuns);
      EXPECT_TRUE(run.passed);
      EXPECT_EQ(Count(run.report, "FAILED"), 0u) << run.report;
      EXPECT_NE(run.report.find("No error conditions found."), std::string::npos) << run.report;
      report += run.report;
    };
    judge(results_.CurrentMonitor, T3Tester::CurrentMonitor);
    judge(results_.Filter2, T3Tester::Filter2);
    judge(results_.Integrator, T3Tester::Integrator);
    judge(results_.StimulusPath, T3Tester::StimulusPath);
    judge(results_.CFastCSlow, T3Tester::CFastAndSlow);
    return report;
  }
  static constexpr double kUnmeasured = -7.0;
};

// The rack's noise comes from the board's seed alone: a fresh rack of the
// same seed gives the same report, one of another seed another.
class SeededK : public NominalEvery {
 protected:
  char BoardLetter() const override { return 'K'; }
};

INSTANTIATE_TEST_SUITE_P(Boards, SeededK, ::testing::Values(ZRVBase::BoardZRV28), BoardName);

TEST_P(SeededK, OneSeedGivesTheSameReportTwice) {
  const std::string first = RunEveryBlock();
  const auto freshRack = [this](unsigned seed) {
    TearDown();
    seed_ = seed;
    results_ = {};
    SetUp();
    return RunEveryBlock();
  };
  EXPECT_EQ(freshRack(seed_), first);
  EXPECT_NE(freshRack(seed_ + 1), first);
}

// A 'Y' board: its probe's reference-gain trim stops the filter-1 loops at
// setting 2 and leaves out the series resistance.
class NominalY : public NominalEvery {
 protected:
  char BoardLetter() const override { return 'Y'; }
};

INSTANTIATE_TEST_SUITE_P(Boards, NominalY, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(NominalY, EveryBlockPassesTheRangeFileOfOtherSeeds) { PassesRangeFile("Selftest_rack_Y.TLV"); }

TEST_P(NominalY, EveryBlockPassesWithFilter1ToSetting2AndNoSeriesResistance) {
  CurrentMonitorResults& monitor = results_.CurrentMonitor;
  for (TransferValues* t : {&monitor.Filter1Transfer[3], &monitor.OutputAmpFilter[3], &results_.StimulusPath.RSeries[0]})
    t->Gain.Value = kUnmeasured;
  const std::string report = RunEveryBlock();
  EXPECT_EQ(Count(report, " Fo "), 3u + 6 + 1 + 2);
  EXPECT_EQ(report.find("R Series"), std::string::npos);
  EXPECT_EQ(report.find("Rs comp tau"), std::string::npos);
  EXPECT_EQ(monitor.Filter1Transfer[3].Gain.Value, kUnmeasured);
  EXPECT_EQ(monitor.OutputAmpFilter[3].Gain.Value, kUnmeasured);
  EXPECT_EQ(results_.StimulusPath.RSeries[0].Gain.Value, kUnmeasured);
}

// Other revisions of the board: every block passes. On the QRN 5+5 with
// V-ref x2, on the QRN 2400 with the true current clamp too; on the ZRV-24 without it, with the fast
// current-clamp option (hardware-version bit 0x8) on the C and Z boards and
// the old current clamp on the A, B and P boards, the P with its x64
// multiplexer gain (bit 0x1).
template <char kLetter, std::uint16_t kVersion = 0x4000>
class NominalOf : public NominalEvery {
 protected:
  char BoardLetter() const override { return kLetter; }
  std::uint16_t HardwareVersion() const override { return kVersion; }
};
constexpr std::uint16_t kFastCurrentClamp = 0x8;
// V-ref x2 with the true current clamp (hardware-version bit 0x100), as the
// E and F boards come.
constexpr std::uint16_t kTrueCurrentClamp = 0x4100;
// On the QRN 2400 the current monitor's first slow-tau fit has a small
// amplitude (-0.15) and scatters by ~10 % between runs: its limits come
// from three.
constexpr int kScatteredFitRuns = 3;
using NominalT = NominalOf<'T'>;
using NominalH = NominalOf<'H'>;
using NominalN = NominalOf<'N'>;
using NominalE = NominalOf<'E', kTrueCurrentClamp>;
using NominalF = NominalOf<'F', kTrueCurrentClamp>;
using NominalC = NominalOf<'C', kFastCurrentClamp>;
using NominalZ = NominalOf<'Z', kFastCurrentClamp>;
using NominalA = NominalOf<'A', 0>;
using NominalB = NominalOf<'B', 0>;
using NominalP = NominalOf<'P', 0x1>;
INSTANTIATE_TEST_SUITE_P(Boards, NominalT, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalH, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalN, ::testing::Values(ZRVBase::BoardQRN55), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalE, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalF, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalC, ::testing::Values(ZRVBase::BoardZRV24), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalZ, ::testing::Values(ZRVBase::BoardZRV24), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalA, ::testing::Values(ZRVBase::BoardZRV24), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalB, ::testing::Values(ZRVBase::BoardZRV24), BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, NominalP, ::testing::Values(ZRVBase::BoardZRV24), BoardName);
TEST_P(NominalT, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalH, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalN, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalE, EveryBlockPasses) { RunEveryBlock(kScatteredFitRuns); }
TEST_P(NominalF, EveryBlockPasses) { RunEveryBlock(kScatteredFitRuns); }
TEST_P(NominalC, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalZ, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalA, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalB, EveryBlockPasses) { RunEveryBlock(); }
TEST_P(NominalP, EveryBlockPasses) { RunEveryBlock(); }

// A 'D' board on the ZRV-24: without the high C-fast range, the Vmon
// filter and V-ref x2 (hardware-version bits 0x1000, 0x4000) it writes no
// lines of theirs and leaves their entries as they were.
class NominalD : public NominalEvery {
 protected:
  char BoardLetter() const override { return 'D'; }
  std::uint16_t HardwareVersion() const override { return 0; }
};

INSTANTIATE_TEST_SUITE_P(Boards, NominalD, ::testing::Values(ZRVBase::BoardZRV24), BoardName);

TEST_P(NominalD, EveryBlockPassesWithoutTheHighCFastRangeTheVmonFilterAndVrefX2) {
  TransferValues* unmeasured[] = {&results_.CFastCSlow.CFastAmp1_100pF[0], &results_.CFastCSlow.CFastAmp2_100pF[5],
                                  &results_.Filter2.VmonFilter, &results_.StimulusPath.VrefX2};
  for (TransferValues* t : unmeasured) t->Gain.Value = kUnmeasured;
  const std::string report = RunEveryBlock();
  for (const char* line : {"100pF", "VmonFilter", "V-ref_x2"}) EXPECT_EQ(report.find(line), std::string::npos) << line;
  for (const TransferValues* t : unmeasured) EXPECT_EQ(t->Gain.Value, kUnmeasured);
  EXPECT_NE(report.find("Stim Filter"), std::string::npos);
}

TEST_P(NominalD, EveryBlockPassesTheRangeFileOfOtherSeeds) { PassesRangeFile("Selftest_rack_D.TLV"); }

// A rack of three 'R' boards: each board, selected in turn and powered on,
// passes the range file; the rack measures the selected one.
class ThreeBoardRack : public NominalR {
 protected:
  static constexpr int kBoards = 3;
  void Configure(AmplifierRackConfig& config) override {
    NominalR::Configure(config);
    RackOfLikeBoards(config, kBoards, BoardLetter());
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NominalR::SetUp());
    CountBoards(kBoards);
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, ThreeBoardRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(ThreeBoardRack, EachBoardPassesTheRangeFile) {
  for (int board = 0; board < kBoards; ++board) {
    SCOPED_TRACE(board);
    T3Panel::SetT3Board(board);
    T3Set::InitHardware();
    ASSERT_EQ(T3Types::State.Board, board);
    ASSERT_EQ(rack_->Rack(0).SelectedBoard(), board);
    PassesRangeFile("Selftest_rack_R.TLV");
  }
}

// The original filter 2: its second section's quality at high Q below 1.
class Filter2Kinds : public BoardBlocks {
 protected:
  void Configure(AmplifierRackConfig& config) override {
    BoardBlocks::Configure(config);
    config.boards[0].analog.filter2_high_q = highQ_;
  }
  double highQ_ = 0.8;
};

INSTANTIATE_TEST_SUITE_P(Boards, Filter2Kinds, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(Filter2Kinds, TheOriginalFilterIsKindOne) {
  double q = 0.0;
  EXPECT_TRUE(T3Tester::IsF2Orig(q));
  EXPECT_NEAR(q, highQ_, 0.05);
  T3Scale::Scale.Filter2Law = 0;
  const BlockRun run = Run([&] { return T3Tester::Filter2(results_.Filter2); });
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(T3Scale::Scale.Filter2Law, 1);
  const std::size_t line = run.notebook.find("Is original F2 filter: ");
  ASSERT_NE(line, std::string::npos) << run.notebook;
  EXPECT_NEAR(std::stod(run.notebook.substr(line + 22)), highQ_, 0.005) << run.notebook;
}

// A rack of four TLV 4 boards on the QRN 2400: the fourth board's
// stimulus DAC is the rack's test DAC, whose paths into the board its
// G-leak lines keep off (the shunt on), so that they read its G-leak as
// the first board's read theirs; the lines after them take the test DAC
// as the stimulus again.
class FourTlv4Rack : public BoardBlocks {
 protected:
  static constexpr int kBoards = 4;
  char BoardLetter() const override { return 'S'; }
  std::uint16_t HardwareVersion() const override { return 16382; }
  void Configure(AmplifierRackConfig& config) override {
    BoardBlocks::Configure(config);
    RackOfLikeBoards(config, kBoards, BoardLetter());
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BoardBlocks::SetUp());
    CountTetralRack();
  }
  StimulusPathResults StimulusPathOf(int board) {
    T3Panel::SetT3Board(board);
    T3Set::InitHardware();
    StimulusPathResults group = results_.StimulusPath;
    EXPECT_TRUE(Run([&] { return T3Tester::StimulusPath(group); }).passed);
    return group;
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, FourTlv4Rack, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(FourTlv4Rack, TheFourthBoardReadsItsOwnGLeakThoughItsStimulusIsTheTestDac) {
  const StimulusPathResults first = StimulusPathOf(0);
  const StimulusPathResults fourth = StimulusPathOf(3);
  ASSERT_EQ(T3Types::State.StimDac, T3Types::State.ExtStimDac);
  for (int r = 0; r < 2; ++r) {
    EXPECT_NEAR(fourth.GLeak[r].Gain.Value, first.GLeak[r].Gain.Value, 0.01 * std::fabs(first.GLeak[r].Gain.Value))
        << r;
  }
  EXPECT_NEAR(fourth.GLeakFeedThru.Value, first.GLeakFeedThru.Value, 0.002);
  EXPECT_LT(std::fabs(first.GLeakFeedThru.Value), 0.01);
  for (int k = 2; k < 4; ++k) {
    EXPECT_NEAR(fourth.RSeries[k].Gain.Value, first.RSeries[k].Gain.Value, 0.01 * std::fabs(first.RSeries[k].Gain.Value))
        << "R Series " << k;
  }
  EXPECT_NEAR(fourth.RsCompTau[0].Tau.Value, first.RsCompTau[0].Tau.Value, 0.05 * first.RsCompTau[0].Tau.Value);
}

TEST_P(NominalR, TheNewFilterIsKindTwo) {
  double q = 0.0;
  EXPECT_FALSE(T3Tester::IsF2Orig(q));
  EXPECT_NEAR(q, 1.3066, 0.05);
  T3Scale::Scale.Filter2Law = 0;
  const BlockRun run = Run([&] { return T3Tester::Filter2(results_.Filter2); });
  EXPECT_EQ(T3Scale::Scale.Filter2Law, 2);
  EXPECT_NE(run.notebook.find("Is new F2 filter:   1.3"), std::string::npos) << run.notebook;
}

}  // namespace
