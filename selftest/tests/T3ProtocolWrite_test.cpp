// Writing a board's results as a report in the range file's layout.

#include "Golden_fixture.h"
#include "Selftest_fixture.h"
#include <algorithm>
#include <limits>

#include "acquisition/ADMeasure.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "foundation/Strings.h"
#include "foundation/tests/FileSizeLimit_fixture.h"
#include "selftest/Protocol.h"
#include "selftest/T3Protocol.h"

namespace {

using namespace TestResultsBlock;
using Protocol::MeasuredValue;

void Centre(MeasuredValue& v) { v.Value = (v.Lower + v.Upper) / 2; }
void Centre(TransferValues& v) {
  Centre(v.Gain);
  Centre(v.Offset);
  Centre(v.Noise);
}
void Centre(FrequencyResponseValues& v) {
  Centre(v.Fo);
  Centre(v.Q);
}

class ReportFileTest : public SelftestTest {
 protected:
  void SetUp() override {
    SelftestTest::SetUp();
    Protocol::ShowLimits = false;
    HFRangeResult hf[kHFRanges]{};
    ASSERT_TRUE(T3Protocol::ReadProtocol(Text(DataFile("Selftest_plain.TLV")), mux_, results_, hf));
    Strings::Assign(T3Base::Title, "TLV4_USB");
    Strings::Assign(T3Base::SerialNumber, "510123");
    T3Base::AmplKind = T3Types::KindTlv4USB;
    T3Protocol::FillInfo(results_);
    results_.External.End = ConnectionTestEnd::kMeasured;
    for (TransferValues& t : mux_.Transfer) Centre(t);
    for (int i = 0; i < 4; ++i) {
      Centre(results_.CurrentMonitor.Filter1Transfer[i]);
      Centre(results_.CurrentMonitor.Filter1Response[i]);
    }
    Centre(results_.StimulusPath.CurrentClamp.CCStepResponse[0]);
    Centre(results_.StimulusPath.GLeakFeedThru);
    for (MeasuredValue& v : results_.Probe.Offsets) Centre(v);
    results_.Probe.ProbeOut[1].Value = 5.0;
    results_.DacTests[0] = {0, true, true};
    results_.DacTests[17] = {0, true, false};
    T3MakeAuto::Nominal.Med10kHz.Value = 4.5e-12;
  }

  // The report as written to a file, and the result.
  std::string Write(bool created, bool trigger = false, int testNumber = 0) {
    written_ = T3Protocol::WriteProtocol("Selftest.txt", mux_, results_, false, created, trigger,
                                         false, false, testNumber);
    return FileContent("Selftest.txt");
  }

  static bool Has(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
  }

  MuxTestResults mux_{};
  SelfTestResults results_{};
  bool written_ = false;
};

TEST_F(ReportFileTest, OneBoard) {
  const std::string text = Write(true, false, 12);
  EXPECT_TRUE(written_);
  EXPECT_TRUE(MatchesGolden(text, "result_one_board.txt"));
  EXPECT_NE(Notebook().find("Failed parameters: "), std::string::npos);
}

// Values whose limits the range file lacks, or gives as no number, are
// neither passed nor failed: each block says so once, and the summary
// counts them as warnings.
TEST_F(ReportFileTest, MissingLimitsAreReportedAndCountedAsWarnings) {
  T3Base::HardwareVersion = 0x4000;
  std::string range = ReadWhole(DataFile("Selftest_vrefx2.TLV"));
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"V-ref_x2", "V-ref x2"},
                                 {" Gain 1 # 2%    Offset < 2      Noise 0 / 0.5\n\nTLV3",
                                  " Gain nan    Offset < 2      Noise 0 / 0.5\n\nTLV3"}}) {
    const std::size_t at = range.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    range.replace(at, from.size(), to);
  }
  PutFile("Selftest_2x3.TLV", range);
  HFRangeResult hf[kHFRanges]{};
  ASSERT_TRUE(T3Protocol::ReadProtocol(Text(Path("Selftest_2x3.TLV")), mux_, results_, hf));
  results_.StimulusPath.VrefX2.Gain.Value = 7.0;
  results_.Filter2.VmonFilter.Gain.Value = -3.0;
  const std::string text = Write(true);
  EXPECT_TRUE(Has(text, "limits missing: V-ref_x2 not checked")) << text;
  EXPECT_TRUE(Has(text, "limits missing: VmonFilter not checked")) << text;
  EXPECT_NE(text.find("\nWarnings: 2 (limits missing, values not checked)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("GAIN    7.000"), std::string::npos) << "not checked, not failed: " << text;
  EXPECT_EQ(Protocol::Warnings, 2);
}

// A template has every block's limits, also of connections never tested.
TEST_F(ReportFileTest, Template) {
  results_.External.End = ConnectionTestEnd::kNotRun;
  EXPECT_TRUE(MatchesGolden(Write(false), "result_template.txt"));
}

// The connections by the board's layout and kind; none on a tetral rack,
// which has no connection tests, nor for a block they did not run for (a
// further selector position), whose never measured values would fail. The
// external CC stimulus is there on the TLV 4 kinds, and wherever the test
// measured it.
TEST_F(ReportFileTest, ConnectionLabelsByLayoutAndKind) {
  constexpr ConnectionTestEnd kRun = ConnectionTestEnd::kMeasured;
  struct Case {
    bool multiBoard;
    bool tetral;
    ConnectionTestEnd end;
    T3Types::AmplifierKind kind;
    bool extCCStimMeasured;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {false, false, kRun, T3Types::KindTlv4USB, false,
       {"Dac-0 to Test Input", "Dac-1 to Stim Input", "VMon to Adc-0", "IMon1 to Adc-1",
        "IMon2 to Adc-2"},
       {"TestDac-S&H", "ExtCCStim", "VMon to VMonAdc"}},
      {false, false, kRun, T3Types::KindTlv4USB, true, {"IMon2 to Adc-2", "ExtCCStim"}, {"TestDac-S&H"}},
      {true, false, kRun, T3Types::KindTlv4USB, true, {"IMon2 to Adc-2/4/6", "ExtCCStim"}, {"TestDac-S&H"}},
      {true, false, kRun, T3Types::KindTlv3, false,
       {"Dac1/2 to Test Input", "Dac-3 to Stim Input", "VMon to ADC-0/2/4", "IMon1 to Adc-6",
        "IMon2 to Adc-1/3/5", "TLV4_USB Serial # 510123 - R,      1. board"},
       {"TestDac-S&H", "ExtCCStim"}},
      {true, false, kRun, T3Types::KindTlv4Plus, false,
       {"VMon to ADC-1/3/5", "IMon1 to Adc-0", "IMon2 to Adc-2/4/6", "TestDac-S&H", "ExtCCStim"},
       {}},
      {false, false, kRun, T3Types::KindTlv4, true, {"TestDac-S&H", "ExtCCStim"}, {}},
      {true, true, kRun, T3Types::KindTlv4, false,
       {"CSlow to 10 pF"},
       {"Dac1/2 to Test Input", "Dac-3 to Stim Input", "TestDac-S&H"}},
      {false, false, ConnectionTestEnd::kNotRun, T3Types::KindTlv4, false,
       {"CSlow to 10 pF", "TLV3: Input10M"},
       {"Dac-0 to Test Input", "Dac-1 to Stim Input", "IMon2 to Adc-2", "TestDac-S&H", "ExtCCStim",
        "Connection test"}},
  };
  for (const Case& c : cases) {
    results_.Info.MultiBoard = c.multiBoard;
    results_.Info.TetralRack = c.tetral;
    results_.External.End = c.end;
    results_.External.ExtCCStimMeasured = c.extCCStimMeasured;
    results_.Info.AmplKind = c.kind;
    const std::string text = Write(true);
    for (const std::string& line : c.present) {
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    for (const std::string& line : c.absent) {
      EXPECT_EQ(text.find(line), std::string::npos) << line;
    }
  }
}

TEST_F(ReportFileTest, HardwareConditions) {
  T3Base::HardwareVersion = 0x4000 | 0x100 | 0x40 | 0x200;
  T3Types::State.HasCFastHigh = true;
  std::string text = Write(true);
  for (const char* line : {"VmonFilter", "V-ref_x2", "CCGains", "CFastAmp1_100pF",
                           "CFastAmp2_100pF", "VMon to VMonAdc", "IMon2 to IMonAdc"}) {
    EXPECT_TRUE(Has(text, line)) << line;
  }
  EXPECT_FALSE(Has(text, "CCVmon")) << "0x100 writes the tracking instead";
  EXPECT_NE(text.find("\nCCTracking   0.000E+00\n                 0.000E+00\n"), std::string::npos);
  T3Base::HardwareVersion = 0;
  T3Types::State.HasCFastHigh = false;
  text = Write(true);
  EXPECT_NE(text.find("\nCCStim GAIN    0.000  FAILED\n       GAIN    0.000  FAILED\n"), std::string::npos)
      << text;
  EXPECT_FALSE(Has(text, "VmonFilter"));
  EXPECT_FALSE(Has(text, "CFastAmp1_100pF"));
}

TEST_F(ReportFileTest, ABoardWithAReferenceGainTrim) {
  T3Base::BoardVersion = 'Y';
  results_.Info.BoardVersion = 'Y';
  const std::string text = Write(true);
  EXPECT_FALSE(Has(text, "R Series"));
  EXPECT_FALSE(Has(text, "Rs comp tau"));
  EXPECT_NE(text.find("\nRefGainTrimDac    0.000E+00   0.000E+00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nRefGainTrimSpan    0.000E+00   0.000E+00\n"), std::string::npos);
  EXPECT_NE(text.find(" Serial # 510123 - Y\n"), std::string::npos);
}

// A trim a full test could not find with the board not at fault (NaN and
// its reason) says so and why, and is judged neither way: a good board's
// file holds no failed trim for it, and the count is that of a file whose
// trims passed; one whose range's records did not load counts as not
// measured, the board not wholly checked. A NaN without a reason is
// judged, and fails.
TEST_F(ReportFileTest, ATrimTheTestCouldNotFindReadsNotFoundWithWhyAndIsNotJudged) {
  T3Base::BoardVersion = 'Y';
  results_.Info.BoardVersion = 'Y';
  RefGainTrimValues& trim = results_.Probe.RefGainTrim;
  trim.Value[2] = {2500.0, 1000.0, 3000.0};
  trim.Value[3] = {2400.0, 1100.0, 3100.0};
  Write(true);
  const std::int32_t passedErrors = Protocol::TestErrors;
  struct Case {
    TrimNotFound why;
    const char* line;  // from its label on
    std::int32_t errors;
    bool unchecked;
  };
  const Case cases[] = {
      {TrimNotFound::kNoRecords, "RefGainTrimDac    2.500E+03   not found (its stimulus range's records did not load)", 0,
       true},
      {TrimNotFound::kCutShort, "RefGainTrimDac    2.500E+03   not found (the test was cut short)", 0, false},
      {TrimNotFound::kFound, "RefGainTrimDac    2.500E+03         NAN  FAILED", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    trim.Value[3].Value = std::numeric_limits<double>::quiet_NaN();
    trim.NotFound[1] = c.why;
    const std::string text = Write(true);
    EXPECT_NE(text.find("\n" + std::string(c.line) + "\n"), std::string::npos) << text;
    EXPECT_EQ(Protocol::TestErrors, passedErrors + c.errors);
    EXPECT_EQ(Protocol::Unchecked(), c.unchecked);
    EXPECT_EQ(Has(text, "Not measured: 1 (the board's records did not load)"), c.unchecked) << text;
  }
}

// A position whose records did not load when its full test looked says so
// in its result file, ahead of its values, and the summary counts the
// records as not measured for that reason; a range-file template, which
// must keep the range file's layout, holds no such line, nor does a block
// whose identification is taken anew.
TEST_F(ReportFileTest, RecordsThatDidNotLoadAreALineOfTheResultFileNotMeasured) {
  results_.Info.RecordsNotLoaded = true;
  const std::string result = Write(true);
  EXPECT_NE(result.find("\n\nRecords    not loaded\n\nMuxTransfer\n"), std::string::npos) << result;
  EXPECT_TRUE(Has(result, "Not measured: 1 (the board's records did not load)")) << result;
  EXPECT_TRUE(Protocol::Unchecked());
  EXPECT_EQ(Write(false).find("Records "), std::string::npos);
  T3Protocol::FillInfo(results_);
  EXPECT_EQ(Write(true).find("Records "), std::string::npos);
  EXPECT_FALSE(Protocol::Unchecked());
}

// A value written on the line that says a block was not checked fails by
// itself alone: that line's mark kept the errors-only report, and made an
// unchecked neighbour's value read FAILED without counting it.
TEST_F(ReportFileTest, AValueBesideAnUncheckedOneFailsOnlyByItsOwnLimits) {
  T3Base::BoardVersion = 'Y';
  results_.Info.BoardVersion = 'Y';
  MeasuredValue* trim = results_.Probe.RefGainTrim.Value;
  Protocol::SetMissingLimits(trim[2]);
  std::int32_t errors[2] = {};
  for (const int fails : {0, 1}) {
    trim[3] = {fails != 0 ? 2.0 : 0.5, 0.0, 1.0};
    const std::string text = Write(true);
    const std::size_t from = text.find("\nRefGainTrimDac ");
    const std::string lines = text.substr(from, text.find("\nRefGainTrimSpan ") - from);
    EXPECT_NE(lines.find("\nlimits missing: RefGainTrimDac not checked"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("FAILED") != std::string::npos, fails != 0) << lines;
    errors[fails] = Protocol::TestErrors;
  }
  EXPECT_EQ(errors[1], errors[0] + 1) << "the value beyond its limits counted once";
}

// Each value on a line of two fails by its own limits alone: a trim whose
// search found no null (-1) failed the line, and the other setting's trim
// beside it read FAILED too, within its limits, uncounted.
TEST_F(ReportFileTest, AValueBesideAFailedOneFailsOnlyByItsOwnLimits) {
  T3Base::BoardVersion = 'Y';
  results_.Info.BoardVersion = 'Y';
  MeasuredValue* trim = results_.Probe.RefGainTrim.Value;
  trim[2] = {-1.0, 1000.0, 3000.0};
  std::int32_t errors[2] = {};
  for (const int fails : {0, 1}) {
    trim[3] = {fails != 0 ? 3500.0 : 2400.0, 1100.0, 3100.0};
    const std::string text = Write(true);
    const std::size_t from = text.find("\nRefGainTrimDac ");
    ASSERT_NE(from, std::string::npos) << text;
    const std::string line = text.substr(from + 1, text.find('\n', from + 1) - from - 1);
    std::size_t marks = 0;
    for (std::size_t at = line.find("FAILED"); at != std::string::npos; at = line.find("FAILED", at + 1)) ++marks;
    EXPECT_EQ(marks, 1u + fails) << line;
    EXPECT_EQ(line.find("2.400E+03") != std::string::npos, fails == 0) << line;
    errors[fails] = Protocol::TestErrors;
  }
  EXPECT_EQ(errors[1], errors[0] + 1) << "the second value beyond its limits counted once";
}

TEST_F(ReportFileTest, ATlv1Probe) {
  results_.Probe.IsTlv1Probe = true;
  const std::string text = Write(true);
  EXPECT_TRUE(Has(text, "TLV1: Input10M") || text.find("TLV1: Input10M\n") != std::string::npos);
  EXPECT_EQ(text.find("- low :"), std::string::npos);
  EXPECT_NE(text.find("\nOffsets - med :"), std::string::npos);
  EXPECT_NE(text.find("\nNoise   - med :"), std::string::npos);
  const std::size_t test1 = text.find("Test1pF\n");
  const std::size_t test10 = text.find("Test10pF\n");
  ASSERT_NE(test1, std::string::npos);
  const std::string block = text.substr(test1, test10 - test1);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 4) << block;
}

TEST_F(ReportFileTest, ASelectorPositionAndATestNumber) {
  results_.Info.Selector = 2;
  const std::string text = Write(true, false, 3);
  EXPECT_NE(text.find("\nTest # 3\nTLV4_USB Serial # 510123 - R, Selector = 2\n"),
            std::string::npos)
      << text;
  results_.Info.BoardNumber = 2;
  results_.Info.SerialNumber[0] = 0;
  EXPECT_EQ(Write(true, false, 3).find("\nTLV4_USB Serial # ............ - R, Selector = 2\n"), 0u)
      << "no test number after the first board";
}

TEST_F(ReportFileTest, ATriggerTestNotPerformedCountsOneError) {
  Write(true, false);
  const int without = Protocol::TestErrors;
  const std::string text = Write(true, true);
  EXPECT_EQ(Protocol::TestErrors, without + 1);
  EXPECT_NE(text.find("\n\nTrigger test FAILED: NOT PERFORMED\n"), std::string::npos);
  results_.TriggerCheck = {true, true};
  EXPECT_NE(Write(true, true).find("\n\nTrigger test is OK\n"), std::string::npos);
  EXPECT_EQ(Protocol::TestErrors, without);
}

TEST_F(ReportFileTest, ALongerOldFileKeepsNoTail) {
  PutFile("Selftest.txt", std::string(100000, '~'));
  const std::string text = Write(true);
  EXPECT_EQ(text.find('~'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 30), Write(true).substr(text.size() - 30));
}

TEST_F(ReportFileTest, AFullDiskKeepsTheOldFile) {
  PutFile("Selftest.txt", "old results\n");
  ADMeasure::TestWriteMode = 1;
  {
    FileSizeLimit limit(2000);
    EXPECT_FALSE(T3Protocol::WriteProtocol("Selftest.txt", mux_, results_, false, true, false,
                                           false, false, 0));
  }
  EXPECT_EQ(FileContent("Selftest.txt"), "old results\n");
  EXPECT_EQ(Listing(), "Selftest.txt");
  const std::string notebook = Notebook();
  const std::string whole = Write(true);
  EXPECT_NE(notebook.find("CSlow to 10 pF"), std::string::npos);
  EXPECT_NE(notebook.find("Failed parameters: "), std::string::npos);
  EXPECT_GT(whole.size(), 2000u);
}

}  // namespace
