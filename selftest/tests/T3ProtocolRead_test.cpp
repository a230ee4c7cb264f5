// Reading range files into a board's results: every hardware variant, and
// the files that cannot be read whole.

#include <cmath>
#include <functional>

#include "Selftest_fixture.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "dialogs/Alert.h"
#include "selftest/Protocol.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3Tester.h"

namespace {

using namespace TestResultsBlock;
using Protocol::kNoLower;
using Protocol::kNoUpper;

// Feeds range files, whole or damaged on purpose, to T3Protocol::ReadProtocol and checks the
// limits that arrive, the result returned, and what the notebook and stderr say. A test first sets
// the globals that steer the reader (hardware and board version, interface kind), then reads a
// fixture or an edited copy of one, then looks at the results. The fixture class holds the blocks
// the reader fills, zeroed at the start, so a limit still 0 means its label was not read. Some
// values land outside these blocks, in T3MakeAuto::Nominal and ADMeasure, and are checked there.
class RangeFileTest : public SelftestTest {
 protected:
  void SetUp() override {
    SelftestTest::SetUp();
    // A start value other than zero, set before each test, so that a deviation of 0.02 or 0.025
    // found afterwards can only come from the file.
    for (HFRangeResult& range : hf_) range.MaxDeviation = 0.5;
  }

  // Returns the reader's own verdict. A test that reads twice gets the second file on top of the
  // first one's results unless it clears results_ between.
  bool Read(const std::string& path) {
    return T3Protocol::ReadProtocol(Text(path), mux_, results_, hf_);
  }

  // A copy of a fixture in the test's directory, changed by edit.
  std::string Edited(const std::string& fixture, const std::function<void(std::string&)>& edit) {
    // The whole file is edited in memory and stored under one fixed name, so a second call in the
    // same test overwrites the first copy. The version alerts in BadFileTest expect this very
    // name.
    std::string content = ReadWhole(DataFile(fixture));
    edit(content);
    PutFile("Selftest_2x3.TLV", content);
    return Path("Selftest_2x3.TLV");
  }

  MuxTestResults mux_{};
  SelfTestResults results_{};
  HFRangeResult hf_[kHFRanges]{};
};

// Changes the first occurrence only, so the text sought must be long enough to hit the right
// block, as with "Probe To IMon1\n Gain". ASSERT_NE needs a function returning void. When the text
// is absent it fails the test but leaves only this function, and the caller goes on with the
// unedited text.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST_F(RangeFileTest, APlainBoardsFile) {
  // A value the file does not hold, so that the -3 at the end of the test proves that the read
  // replaced it.
  ADMeasure::SampleCorrection = 7;
  ASSERT_TRUE(Read(DataFile("Selftest_plain.TLV")));
  EXPECT_TRUE(results_.RangeFileRead);
  EXPECT_NE(Notebook().find("Reading '" + DataFile("Selftest_plain.TLV") + "'... successful."),
            std::string::npos)
      << Notebook();
  EXPECT_DOUBLE_EQ(T3MakeAuto::Nominal.Med10kHz.Upper, 4.5e-12);
  EXPECT_DOUBLE_EQ(T3MakeAuto::Nominal.High30kHz.Lower, 0.26e-12);
  EXPECT_DOUBLE_EQ(hf_[0].MaxDeviation, 0.5);
  EXPECT_DOUBLE_EQ(hf_[1].MaxDeviation, 0.02);
  EXPECT_DOUBLE_EQ(hf_[2].MaxDeviation, 0.025);
  EXPECT_DOUBLE_EQ(mux_.Transfer[3].Gain.Lower, 60.8);
  const CurrentMonitorResults& cm = results_.CurrentMonitor;
  EXPECT_DOUBLE_EQ(cm.Filter1Response[3].Fo.Upper, 110e3);
  // The file gives this span in thousandths of the unit kept: its line "Min -10500 / -9500"
  // becomes a Minimum from -10.5 to -9.5.
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDac.Minimum.Lower, -10.5);
  // With a single span line in the file, its limits go to both the ordinary and the wide-range
  // probe. ASecondProbeOffsetSpanIsTheWideProbesOwn covers the file with two.
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDacWide.Minimum.Lower, -10.5) << "a wide-range probe: the same span";
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDacWide.Maximum.Upper, cm.ProbeOffsetDac.Maximum.Upper);
  EXPECT_DOUBLE_EQ(cm.SlowTau[3].Tau.Lower, 80e-6);
  EXPECT_DOUBLE_EQ(cm.HFGain.Upper, 1.1);
  EXPECT_DOUBLE_EQ(cm.OutputAmp[5].Gain.Upper, 40.8);
  EXPECT_DOUBLE_EQ(cm.Filter1RiseTime.Y3.Upper, 0.95);
  EXPECT_DOUBLE_EQ(results_.Filter2.F2Response[5].Fo.Lower, 90e3);
  EXPECT_DOUBLE_EQ(results_.Filter2.VmonFilter.Gain.Lower, 0) << "no 0x4000: not read";
  EXPECT_DOUBLE_EQ(results_.Integrator.AutoZero.Fo.Upper, 1760);
  const StimulusPathResults& sp = results_.StimulusPath;
  EXPECT_DOUBLE_EQ(sp.CurrentClamp.CCStepResponse[1].Lower, 0.9);
  EXPECT_DOUBLE_EQ(sp.CurrentClamp.CCStim[2].Upper, 1.02);
  EXPECT_DOUBLE_EQ(sp.GLeakFeedThru.Upper, 0.01);
  EXPECT_DOUBLE_EQ(sp.StimTo10pF.Lower, 0.95);
  EXPECT_DOUBLE_EQ(sp.RsCompTau[1].Amp.Upper, 1.5);
  EXPECT_DOUBLE_EQ(results_.CFastCSlow.CSlowToTest[5].Noise.Upper, 0.0005);
  EXPECT_DOUBLE_EQ(results_.CFastCSlow.CFastAmp1_100pF[0].Gain.Lower, 0) << "not read";
  EXPECT_DOUBLE_EQ(results_.External.Connection[kVMonToAdc].Gain.Lower, 0.98);
  EXPECT_DOUBLE_EQ(results_.External.Connection[kVMonX100ToVMonAdc].Gain.Lower, 98);
  // Reading sets the value of each DAC test but must not make it look performed, so both flags
  // stay false.
  for (int i = 0; i < kDacTests; ++i) {
    EXPECT_EQ(results_.DacTests[i].Value, 100 + i);
    EXPECT_FALSE(results_.DacTests[i].Passed);
    EXPECT_FALSE(results_.DacTests[i].Done);
  }
  const ProbeTestResults& pr = results_.Probe;
  EXPECT_DOUBLE_EQ(pr.Offsets[2].Upper, 5);
  EXPECT_DOUBLE_EQ(pr.ProbeOut[1].Lower, 4.99);
  EXPECT_DOUBLE_EQ(pr.Noise[2][3].Upper, 2e-3);
  EXPECT_DOUBLE_EQ(results_.NoiseTest.Noise100.Upper, 60e-15);
  // The file has a section for each kind of interface, with delays of 1.5, 2.5, 3.5 and 4.5
  // microseconds, so a section taken by mistake shows in this number.
  EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 4.5e-6) << "the QRN 5+5 section";
  EXPECT_DOUBLE_EQ(ADMeasure::SampleCorrection, -3);
}

// One hardware variant: the fixture to read, the globals that must be set before reading it, and a
// check of limits that depend on them.
struct Variant {
  const char* file;
  std::uint16_t hardware;
  char boardVersion;
  bool cfastHigh;
  std::function<void(const SelfTestResults&)> check;
};

class VariantTest : public RangeFileTest, public ::testing::WithParamInterface<Variant> {};

// The globals come before the read because they decide which labels the reader looks for. A label
// sought but absent, or limits it cannot read, would show as a failed read or a warning, so even
// the plain file with its empty check tests something.
TEST_P(VariantTest, ReadsWhole) {
  const Variant& v = GetParam();
  T3Base::HardwareVersion = v.hardware;
  T3Base::BoardVersion = v.boardVersion;
  T3Types::State.HasCFastHigh = v.cfastHigh;
  ASSERT_TRUE(Read(DataFile(v.file))) << Notebook();
  EXPECT_EQ(Notebook().find("WARNING"), std::string::npos) << Notebook();
  v.check(results_);
}

// No name function is given here, so the cases are named by their position, and inserting one
// renames those after it.
INSTANTIATE_TEST_SUITE_P(
    HardwareVariants, VariantTest,
    ::testing::Values(
        Variant{"Selftest_fastcc.TLV", 0x8, 'R', false,
                [](const SelfTestResults& r) {
                  EXPECT_DOUBLE_EQ(r.StimulusPath.CurrentClamp.CCStepResponse[1].Upper, 1.2);
                  EXPECT_DOUBLE_EQ(r.StimulusPath.CurrentClamp.CCStim[2].Lower, 0.97);
                }},
        Variant{"Selftest_truecc.TLV", 0x100, 'R', false,
                [](const SelfTestResults& r) {
                  const CurrentClampResults& cc = r.StimulusPath.CurrentClamp;
                  EXPECT_DOUBLE_EQ(r.CurrentMonitor.HFGain.Lower, 0.8);
                  EXPECT_DOUBLE_EQ(cc.CCStepResponse[1].Upper, 1.3);
                  EXPECT_DOUBLE_EQ(cc.CCGains[3].Gain.Lower, 0.98);
                  // The file's CCTrackMax is the last index read, not a count: with 3, entries 0
                  // to 3 get limits while 4 and 5 keep their zeros.
                  EXPECT_EQ(cc.CCTrackMax, 3);
                  EXPECT_DOUBLE_EQ(cc.CCTracking[0].Upper, 0.01);
                  EXPECT_DOUBLE_EQ(cc.CCTracking[3].Upper, 0.02);
                  EXPECT_DOUBLE_EQ(cc.CCTracking[4].Upper, 0);
                  EXPECT_DOUBLE_EQ(cc.CCTracking[5].Lower, 0);
                  EXPECT_DOUBLE_EQ(r.External.SampleAndHoldStep[0].Gain.Upper, 0.01);
                  EXPECT_DOUBLE_EQ(r.External.SampleAndHoldFeedThru[1].Maximum.Lower, 9.5);
                  EXPECT_DOUBLE_EQ(r.External.Connection[kExtCCStim].Gain.Lower, 0.095);
                }},
        Variant{"Selftest_vrefx2.TLV", 0x4000, 'R', false,
                [](const SelfTestResults& r) {
                  EXPECT_DOUBLE_EQ(r.StimulusPath.VrefX2.Gain.Lower, 1.96);
                  EXPECT_DOUBLE_EQ(r.Filter2.VmonFilter.Gain.Lower, 0.98);
                }},
        Variant{"Selftest_trim.TLV", 0, 'Y', false,
                [](const SelfTestResults& r) {
                  EXPECT_DOUBLE_EQ(r.CurrentMonitor.Filter1Response[2].Fo.Lower, 27e3);
                  // Board version 'Y' ends the filter 1 settings at index 2, as
                  // T3Tester::LastF1Filter also tells, so entry 3 is left at zero here and in the
                  // output amplifier filter below.
                  EXPECT_DOUBLE_EQ(r.CurrentMonitor.Filter1Response[3].Fo.Lower, 0);
                  EXPECT_DOUBLE_EQ(r.CurrentMonitor.OutputAmpFilter[3].Gain.Lower, 0);
                  const auto& trim = r.Probe.RefGainTrim.Value;
                  EXPECT_DOUBLE_EQ(trim[2].Lower, 1000);
                  EXPECT_DOUBLE_EQ(trim[3].Upper, 3100);
                  EXPECT_DOUBLE_EQ(trim[0].Upper, 1);
                  EXPECT_DOUBLE_EQ(trim[1].Upper, 2);
                }},
        Variant{"Selftest_cfasthigh.TLV", 0, 'R', true,
                [](const SelfTestResults& r) {
                  EXPECT_DOUBLE_EQ(r.CFastCSlow.CFastAmp1_100pF[4].Gain.Lower, 0.98);
                  EXPECT_DOUBLE_EQ(r.CFastCSlow.CFastAmp2_100pF[5].Noise.Upper, 0.0005);
                }},
        Variant{"Selftest_plain.TLV", 0, 'R', false, [](const SelfTestResults&) {}}));

// A second span line under "Probe Offset Dac" holds the limits of the
// probes with a wide offset range; the labels after it are read as before.
TEST_F(RangeFileTest, ASecondProbeOffsetSpanIsTheWideProbesOwn) {
  const std::string path = Edited("Selftest_plain.TLV", [](std::string& t) {
    // The replaced text takes in the label and the full span line, so the new second line stands
    // directly under the first, where the reader looks for the wide probes' limits.
    Replace(t, "Probe Offset Dac\n Min -10500 / -9500    Max 9500 / 10500    Offset < 5    Noise 0 / 1\n",
            "Probe Offset Dac\n Min -300 / -260    Max 280 / 320    Offset < 5    Noise 0 / 1\n"
            " Min -750 / -670    Max 690 / 770    Offset < 5    Noise 0 / 1\n");
  });
  ASSERT_TRUE(Read(path));
  const CurrentMonitorResults& cm = results_.CurrentMonitor;
  // The same scaling by a thousand as in the plain file: -300 becomes -0.3 and 770 becomes 0.77,
  // each line going to its own set of limits.
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDac.Minimum.Lower, -0.3);
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDac.Maximum.Upper, 0.32);
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDacWide.Minimum.Lower, -0.75);
  EXPECT_DOUBLE_EQ(cm.ProbeOffsetDacWide.Maximum.Upper, 0.77);
  // A label further on still gets its usual limit, which shows that the extra line did not put the
  // reader out of step.
  EXPECT_DOUBLE_EQ(cm.SlowTau[3].Tau.Lower, 80e-6);
  EXPECT_TRUE(results_.RangeFileRead);
}

// The section read is put in force again after a replay of the state has
// put the program's own corrections back, for the interface it was read
// for only, until the module is started afresh.
TEST_F(RangeFileTest, TheBoardSectionReadComesBackForItsInterfaceOnly) {
  // The interface kind is kept in two places, and the tests that read for a chosen interface set
  // both before the read.
  ZRV::SetBoardType(ZRVBase::BoardQRN55);
  T3Base::ADBoard = ZRVBase::BoardQRN55;
  ASSERT_TRUE(Read(DataFile("Selftest_plain.TLV")));
  // Wipes what the read has just set, so that the 4.5e-6 below can only come from
  // ApplyCalibFactors.
  ADMeasure::DacToAdcDelay = 0;
  Protocol::ApplyCalibFactors();
  EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 4.5e-6);
  EXPECT_DOUBLE_EQ(ADMeasure::InputFilterTau, 4.25e-6);
  EXPECT_DOUBLE_EQ(ADMeasure::SampleCorrection, -3);
  // Only the interface kind changes, with no new read. The remembered section belongs to
  // BoardQRN55, so ApplyCalibFactors must leave the delay at the zero set next.
  ZRV::SetBoardType(ZRVBase::BoardZRV28);
  ADMeasure::DacToAdcDelay = 0;
  Protocol::ApplyCalibFactors();
  EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 0);
  ZRV::SetBoardType(ZRVBase::BoardQRN55);
  // The interface again matches the section read, so a delay that stays 0 shows that InitModule
  // has dropped that section.
  Protocol::InitModule();
  Protocol::ApplyCalibFactors();
  EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 0);
}

// The lines of the AD/DA board's kind, under the rise time's prefix, take
// the place of the common lines of their blocks; the other kinds' and the
// blocks without a line of the kind keep the common ones.
TEST_F(RangeFileTest, TheLinesOfTheBoardsKindReplaceTheCommonOnes) {
  // Adds lines with two prefixes to the plain file: TLV4- for the output amplifier filter and HF,
  // TLV4USB- for the stimulus filter and filter 1. No block gets both, so each board below should
  // mix replaced and common limits.
  const std::string path = Edited("Selftest_plain.TLV", [](std::string& t) {
    std::string kinds =
        "\nTLV4-Output Amp Filter\n";
    // Four lines, because the test expects the replaced limits in each entry of OutputAmpFilter,
    // not just the first.
    for (int f = 0; f < 4; ++f) kinds += " Gain 0.6 / 0.7    Offset < 2      Noise 0 / 0.5\n";
    kinds += "TLV4-HF  Gain 0.7 / 0.8\n"
             "TLV4USB-Stim Filter\n Fo 40E3 / 45E3    Q  0.6 / 0.8\n Fo 9E3 / 11E3    Q  0.4 / 0.5\n"
             "TLV4USB-Filter1 Response\n";
    for (int f = 0; f < 4; ++f) {
      kinds += " Gain -1.1 / -0.9    Offset < 2      Noise 0 / 0.5\n Fo 55E3 / 60E3    Q  0.4 / 0.6\n";
    }
    // The new blocks go in just before the first board section, after the common lines whose place
    // they take.
    Replace(t, "\nZRV24-Calib", kinds + "\nZRV24-Calib");
  });
  struct Case {
    ZRVBase::BoardType board;
    double outputFilter, hf, stimFilter, filter1;
  };
  // BoardQRN2400 takes the TLV4- lines (0.6 and 0.7) and keeps the common 1800 and 2610.
  // BoardQRN55 takes the TLV4USB- lines (40e3 and 55e3) and keeps the common 0.98 and 0.9.
  // BoardZRV24 matches neither prefix and keeps the four common values.
  for (const Case c : {Case{ZRVBase::BoardQRN2400, 0.6, 0.7, 1800, 2610}, Case{ZRVBase::BoardQRN55, 0.98, 0.9, 40e3, 55e3},
                       Case{ZRVBase::BoardZRV24, 0.98, 0.9, 1800, 2610}}) {
    SCOPED_TRACE(static_cast<int>(c.board));
    // Clears the limits of the board before, which could otherwise pass for ones read in this
    // round.
    results_ = {};
    ZRV::SetBoardType(c.board);
    T3Base::ADBoard = c.board;
    ASSERT_TRUE(Read(path)) << Notebook();
    const CurrentMonitorResults& cm = results_.CurrentMonitor;
    for (const TransferValues& f : cm.OutputAmpFilter) EXPECT_DOUBLE_EQ(f.Gain.Lower, c.outputFilter);
    EXPECT_DOUBLE_EQ(cm.HFGain.Lower, c.hf);
    EXPECT_DOUBLE_EQ(results_.StimulusPath.StimFilter[0].Fo.Lower, c.stimFilter);
    EXPECT_DOUBLE_EQ(cm.Filter1Response[0].Fo.Lower, c.filter1);
  }
  EXPECT_EQ(Notebook().find("WARNING"), std::string::npos) << Notebook();
  // A block without a line of the board's kind must fall back quietly to its common line and not
  // be reported as lacking limits.
  EXPECT_EQ(Notebook().find("limits missing"), std::string::npos) << Notebook();
}

TEST_F(RangeFileTest, TheBoardSectionFollowsTheInterface) {
  struct Case {
    ZRVBase::BoardType board;
    double delay;
  };
  // One file serves the four interfaces. Each case expects the delay of its own section, so a
  // reader that took the first section for everyone would pass only for one of them.
  for (const Case c : {Case{ZRVBase::BoardZRV24, 1.5e-6}, Case{ZRVBase::BoardZRV28, 2.5e-6},
                       Case{ZRVBase::BoardQRN2400, 3.5e-6}, Case{ZRVBase::BoardQRN55, 4.5e-6}}) {
    ZRV::SetBoardType(c.board);
    T3Base::ADBoard = c.board;
    ASSERT_TRUE(Read(DataFile("Selftest_plain.TLV")));
    EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, c.delay);
  }
}

TEST_F(RangeFileTest, LineEndsOfEveryKind) {
  const std::string lf = ReadWhole(DataFile("Selftest_truecc.TLV"));
  T3Base::HardwareVersion = 0x100;
  // The zero byte needs the constructor with a count: std::string("\0") would stop at the
  // terminator and give an empty string, joining the lines with nothing between them.
  for (const std::string& end : {std::string("\r"), std::string("\r\n"), std::string(1, '\0')}) {
    std::string content;
    for (const char c : lf) {
      if (c == '\n') {
        content += end;
      } else {
        content += c;
      }
    }
    PutFile("ends.TLV", content);
    results_ = {};
    ASSERT_TRUE(Read(Path("ends.TLV"))) << Notebook();
    // Limits from two separate blocks are checked, so a line end that is understood at first but
    // lets the reader drift later is noticed too.
    EXPECT_DOUBLE_EQ(results_.StimulusPath.CurrentClamp.CCTracking[3].Upper, 0.02);
    EXPECT_DOUBLE_EQ(results_.Probe.Noise[2][3].Upper, 2e-3);
  }
}

// One damaged file and what reading it must yield. The edit is applied to a copy of the fixture,
// and the texts are fragments to be found, not whole outputs.
struct BadFile {
  // Becomes the test's name through the function at the end of the suite, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  const char* fixture;
  std::function<void(std::string&)> edit;
  // In the two cases with another version, 1 loads the file all the same and the read succeeds,
  // while 2 refuses it and the read fails.
  int answer;  // to the version question, 0 none
  bool result;
  std::vector<std::string> alerts;    // in this order on stderr
  std::vector<std::string> notebook;  // each somewhere in the notebook
};

class BadFileTest : public RangeFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, ResultAlertsAndNotebook) {
  const BadFile& b = GetParam();
  // The CCTrackMax cases need the hardware bit that makes the reader look for the tracking values.
  // The other fixture is read as a plain board.
  T3Base::HardwareVersion = std::string(b.fixture) == "Selftest_truecc.TLV" ? 0x100 : 0;
  const std::string path = Edited(b.fixture, b.edit);
  // Queued before the read, since the question comes up in the middle of it.
  if (b.answer != 0) Alert::PushAnswer(b.answer);
  // The capture spans the read alone. The check inside it is an EXPECT, because an ASSERT would
  // leave the test with stderr still captured.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Read(path), b.result);
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_EQ(results_.RangeFileRead, b.result);
  // Each search starts behind the last match, which enforces the order. NoModifications, for
  // example, must report ERROR (6) before ERROR (4). A text not found leaves the start where it
  // was, so the remaining ones are still looked for.
  std::size_t from = 0;
  for (const std::string& alert : b.alerts) {
    const std::size_t at = alerts.find(alert, from);
    EXPECT_NE(at, std::string::npos) << alert << "\nin\n" << alerts;
    if (at != std::string::npos) from = at + alert.size();
  }
  // An empty list is a claim of its own: the file may cause warnings in the notebook, but no error
  // alert.
  if (b.alerts.empty()) {
    EXPECT_EQ(alerts.find("ERROR"), std::string::npos) << alerts;
  }
  for (const std::string& line : b.notebook) {
    EXPECT_NE(Notebook().find(line), std::string::npos) << line << "\nin\n" << Notebook();
  }
}

const std::string kReading = "Reading '";

// Three outcomes are covered: a missing table, label or end string fails the read with a numbered
// error; another version asks the user; a limit or factor that cannot be used costs only a
// notebook warning at most, and the read still succeeds.
INSTANTIATE_TEST_SUITE_P(
    RangeFiles, BadFileTest,
    ::testing::Values(
        BadFile{"NoCFastTable", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "CFast Table:", "CFast Tables"); }, 0, false,
                {"ERROR (1) reading range file."},
                {"...\nERROR (1) reading range file.\n failed.\n"}},
        BadFile{"NoHFCal", "Selftest_plain.TLV", [](std::string& t) { Replace(t, "HFCal:", "HF:"); },
                0, false, {"ERROR (2) reading range file."}, {"ERROR (2) reading range file.\n"}},
        BadFile{"NoTestResults", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "Test Results:", "Results:"); }, 0, false,
                {"ERROR (3) reading range file."}, {"ERROR (3) reading range file.\n"}},
        BadFile{"NoModifications", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "Modifications:", "Changes:"); }, 0, false,
                {"ERROR (6) reading range file: Modifications not found.",
                 "ERROR (4) reading range file: end string not found!"},
                {"ERROR (6) reading range file: Modifications not found.\n"
                 "ERROR (4) reading range file: end string not found!\n"}},
        BadFile{"NoEnd", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "END of SELFTEST", "END"); }, 0, false,
                {"ERROR (4) reading range file: end string not found!"},
                {"ERROR (4) reading range file: end string not found!\n"}},
        BadFile{"OtherVersionLoaded", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "Version 2.3", "Version 2.2"); }, 1, true,
                {"ERROR (5): Invalid Version in \"", "Selftest_2x3.TLV\".", "Load anyway?"},
                {"failed.\nERROR (5): invalid range file version!\n"
                 "   file: \"Selftest_2x3.TLV\"   Tester Version 2.3\n",
                 " successful."}},
        BadFile{"OtherVersionRefused", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "Version 2.3", "Version 2.2"); }, 2, false,
                {"ERROR (5): Invalid Version in \""}, {"ERROR (5): invalid range file version!\n"}},
        BadFile{"MissingLabel", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "Rs factor", "Rs fraction"); }, 0, false,
                {"ERROR (6)", "ERROR (4)"}, {"ERROR (4) reading range file: end string not found!\n"}},
        BadFile{"TabBeforeALimit", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "G-Leak FeedThru  < 0.01", "G-Leak FeedThru\t< 0.01"); },
                0, true, {},
                {"WARNING: TABs are not allowed here! Please uses SPACEs instead.\n", " successful."}},
        BadFile{"RefusedLimits", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "CCVmon  Gain 0.98 / 1.02", "CCVmon  Gain 1e308 # 1e308"); },
                0, true, {},
                {"WARNING: limits under \"CCVmon\" at \"Gain\" not readable in \"CCVmon  Gain 1e308 # 1e308\"; "
                 "limits missing, not checked.\n"}},
        BadFile{"LongLineCutsAKey", "Selftest_plain.TLV",
                [](std::string& t) {
                  // The 124 spaces push "Gain" to characters 125 to 128 of its line. However the
                  // reader divides so long a line, the read must still succeed.
                  Replace(t, "Probe To IMon1\n Gain", "Probe To IMon1\n" + std::string(124, ' ') + "Gain");
                },
                0, true, {}, {" successful."}},
        BadFile{"CCTrackMaxAbove", "Selftest_truecc.TLV",
                [](std::string& t) { Replace(t, "CCTrackMax 3", "CCTrackMax 9"); }, 0, true, {},
                {"WARNING: \"CCTrackMax\" lies beyond 0 to 5; 5 is taken.\n"}},
        BadFile{"CCTrackMaxBelow", "Selftest_truecc.TLV",
                [](std::string& t) { Replace(t, "CCTrackMax 3", "CCTrackMax -2"); }, 0, true, {},
                {"WARNING: \"CCTrackMax\" lies beyond 0 to 5; 0 is taken.\n"}},
        BadFile{"CCTrackMaxAbsent", "Selftest_truecc.TLV",
                [](std::string& t) { Replace(t, "CCTrackMax 3", "CCTrackMax"); }, 0, true, {},
                {" successful."}},
        BadFile{"FactorBeyondADouble", "Selftest_plain.TLV",
                [](std::string& t) { Replace(t, "InFilterTau   4.25E-6", "InFilterTau   1e999"); }, 0,
                true, {}, {"WARNING: \"InFilterTau\" of the board section", " successful."}}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(RangeFileTest, CCTrackMaxDecidesHowManyTrackingValuesAreRead) {
  T3Base::HardwareVersion = 0x100;
  struct Case {
    const char* line;
    int last;
  };
  // 9 is cut to 5 and -2 raised to 0, the ends of the permitted range. A label without a number
  // counts as 5, so every value is read, and 1.4 is taken as 1.
  for (const Case c : {Case{"CCTrackMax 9", 5}, Case{"CCTrackMax -2", 0}, Case{"CCTrackMax", 5},
                       Case{"CCTrackMax 1.4", 1}}) {
    const std::string path = Edited("Selftest_truecc.TLV", [&](std::string& t) {
      Replace(t, "CCTrackMax 3", c.line);
    });
    ASSERT_TRUE(Read(path));
    const CurrentClampResults& cc = results_.StimulusPath.CurrentClamp;
    EXPECT_EQ(cc.CCTrackMax, c.last) << c.line;
    for (int i = 0; i < kCCTrackingValues; ++i) {
      // results_ is not cleared between the cases, so the read itself must put the unused entries
      // back to zero: after 9 has filled entries 0 to 5, the case -2 passes only if 1 to 5 are
      // zero again.
      EXPECT_EQ(cc.CCTracking[i].Upper != 0, i <= c.last) << c.line << " " << i;
    }
  }
}

TEST_F(RangeFileTest, AMissingLabelLeavesItsLimitsAndTheRestAdmitAll) {
  const std::string path = Edited("Selftest_plain.TLV", [](std::string& t) {
    // The new spelling does not contain the old one, "Thro" against "Thru", so the reader cannot
    // find the label by its beginning.
    Replace(t, "G-Leak FeedThru", "G-Leak FeedThrough");
  });
  EXPECT_FALSE(Read(path));
  // The label that was not found and those after it get limits that admit any value, not zeros,
  // which would make measured values fail. What was read before the gap, such as GLeak, keeps its
  // limits.
  EXPECT_DOUBLE_EQ(results_.StimulusPath.GLeakFeedThru.Upper, kNoUpper);
  EXPECT_DOUBLE_EQ(results_.StimulusPath.Vref.Gain.Upper, kNoUpper);
  EXPECT_DOUBLE_EQ(results_.Probe.Noise[0][0].Upper, kNoUpper);
  EXPECT_DOUBLE_EQ(results_.StimulusPath.GLeak[1].Gain.Upper, 1.02) << "read before";
}

// The optional labels: one that is missing is named and left without
// limits, and hides none of the others.
TEST_F(RangeFileTest, AMissingModificationsLabelIsNamedAndTheOthersAreRead) {
  // This hardware bit makes the reader look for both V-ref_x2 and VmonFilter, so one can be absent
  // while the other is still read.
  T3Base::HardwareVersion = 0x4000;
  T3Base::ADBoard = 3;
  const std::string path = Edited("Selftest_vrefx2.TLV", [](std::string& t) { Replace(t, "V-ref_x2", "V-ref x2"); });
  // Unlike the missing label of the test before, an optional one does not fail the read. It is
  // named in the notebook and its limits are marked as missing.
  EXPECT_TRUE(Read(path));
  EXPECT_NE(Notebook().find("limits missing: V-ref_x2 not checked\n"), std::string::npos) << Notebook();
  EXPECT_TRUE(Protocol::LimitsMissing(results_.StimulusPath.VrefX2.Gain));
  EXPECT_TRUE(Protocol::LimitsMissing(results_.StimulusPath.VrefX2.Noise));
  EXPECT_DOUBLE_EQ(results_.Filter2.VmonFilter.Gain.Lower, 0.98);
  EXPECT_DOUBLE_EQ(results_.CurrentMonitor.Filter1RiseTime.Y3.Upper, 0.95);
  EXPECT_EQ(Notebook().find("VmonFilter not checked"), std::string::npos) << Notebook();
}

TEST_F(RangeFileTest, TheRangeFilesName) {
  char name[256] = "";
  // The version's "2.3" appears in the name as "2x3". A dot in the given prefix is turned into an
  // x as well, so the only dot left is the one before the extension.
  T3Tester::MakeRangesName("Selftest_", name);
  EXPECT_STREQ(name, "Selftest_2x3.TLV");
  T3Tester::MakeRangesName("Self.test_", name);
  EXPECT_STREQ(name, "Selfxtest_2x3.TLV");
  EXPECT_STREQ(T3Tester::RangeVersion, "Version 2.3");
  EXPECT_EQ(T3Tester::LastF1Filter(), 3);
  // The last filter index follows the board version at the time of the call: 3 before this line, 2
  // once the version is 'Y'.
  T3Base::BoardVersion = 'Y';
  EXPECT_EQ(T3Tester::LastF1Filter(), 2);
}

}  // namespace
