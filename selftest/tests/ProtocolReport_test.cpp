// The report: routing and the line buffer, number formats, the checks and
// their counting, the group writers, the headers and the report file.

#include <cmath>
#include <limits>

#include "Golden_fixture.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "Selftest_fixture.h"
#include "foundation/tests/FileSizeLimit_fixture.h"
#include "selftest/Protocol.h"
#include "selftest/TestIO.h"
#include "terminal/ANSITerm.h"

namespace {

using Protocol::MeasuredValue;

// Protocol keeps the report's state in globals: the line buffer, the error counts and the
// switches. Within a test they carry over from one report to the next, which is why the loops
// below reset TestErrors for each pass.
class ReportTest : public SelftestTest {
 protected:
  // The text that the writer puts into a report file.
  template <class Write>
  std::string Report(Write write) {
    Protocol::Buffering = true;
    EXPECT_TRUE(Protocol::OpenOutFile("report.txt"));
    write();
    // The writers given to Report need no Flush of their own: closing writes out what is still
    // buffered and ends the text with a blank line, so PutString("short") alone comes back as
    // "\nshort\n\n".
    Protocol::CloseOutFile();
    Protocol::Buffering = false;
    return FileContent("report.txt");
  }
};

// Limits one below and one above the value. They apply before scaling, so for an Offset, printed
// times 1000, Passing(0) shows as -1000.00/1000.00.
constexpr MeasuredValue Passing(double value) { return {value, value - 1, value + 1}; }
// The value lies one below its lower limit: Failing(1) is 1 against 2 to 3.
constexpr MeasuredValue Failing(double value) { return {value, value + 1, value + 2}; }

// Both limits belong to the permitted range. nextafter gives the closest doubles outside it, so
// any tolerance in the comparison would make these two cases pass and the test fail.
TEST_F(ReportTest, AValueOnALimitPassesOneJustOutsideFailsAndNaNFails) {
  const double below = std::nextafter(1.0, 0.0);
  const double above = std::nextafter(2.0, 3.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    bool fails;
  };
  for (const Case c : {Case{1.0, false}, Case{2.0, false}, Case{below, true}, Case{above, true},
                       Case{nan, true}}) {
    Protocol::TestErrors = 0;
    // Failed is a mark for a whole line, so each case starts a line of its own; the mark of the
    // case before could otherwise still stand.
    Protocol::WriteLn();
    Protocol::PutAndCompare(" ", "Gain", {c.value, 1.0, 2.0}, 1, 9, 3);
    EXPECT_EQ(Protocol::TestErrors, c.fails ? 1 : 0) << c.value;
    EXPECT_EQ(Protocol::Failed[Protocol::OutputIndex], c.fails);
  }
  // With comparing switched off, the same NaN that has just failed is neither counted nor marked.
  Protocol::DoCompare = false;
  Protocol::TestErrors = 0;
  Protocol::WriteLn();
  Protocol::PutAndCompare(" ", "Gain", {nan, 1.0, 2.0}, 1, 9, 3);
  EXPECT_EQ(Protocol::TestErrors, 0);
  EXPECT_FALSE(Protocol::Failed[Protocol::OutputIndex]);
}

// Buffering is left off, so the text goes straight to the simulated terminal, where both
// characters and highlighting can be read back.
TEST_F(ReportTest, AnUnbufferedFailureIsHighlightedOnTheConsole) {
  Protocol::ShowLimits = false;
  Protocol::WriteTransfer({Failing(1), Passing(0.001), Passing(0.0002)});
  TestIO::WriteLn();
  // The row is found by the capitals that only a failed Gain gets, so a row of 0 means that the
  // failure was not marked at all.
  int row = 0;
  for (int line = 1; line <= kLines; ++line) {
    char text[kColumns + 1];
    ANSITerm::ScreenLine(terminal_, line, text);
    if (std::string(text).find("GAIN") != std::string::npos) row = line;
  }
  ASSERT_GT(row, 0) << Notebook();
  char text[kColumns + 1];
  ANSITerm::ScreenLine(terminal_, row, text);
  const std::string line(text);
  // Gain is printed as it stands, Offset and Noise times 1000: 0.001 shows as 1.00 and 0.0002 as
  // 0.20.
  EXPECT_EQ(line, " GAIN    1.000    Offset     1.00    Noise   0.20  FAILED");
  auto rendition = [&](const std::string& word) {
    // find counts from 0, screen columns from 1.
    return ANSITerm::ScreenRendition(terminal_, row, static_cast<int>(line.find(word)) + 1);
  };
  EXPECT_EQ(rendition("GAIN"), ANSITerm::kHighlight);
  EXPECT_EQ(rendition("1.000"), ANSITerm::kHighlight) << "the failed value goes with its name";
  EXPECT_EQ(rendition("Offset"), 0);
  EXPECT_EQ(rendition("FAILED"), ANSITerm::kHighlight);
}

// The count goes by members and the mark by lines: two failures in one transfer add 2 to
// TestErrors but print a single FAILED.
TEST_F(ReportTest, EveryFailedMemberCountsAndItsNameIsInCapitals) {
  Protocol::ShowLimits = false;
  const std::string text = Report([] {
    Protocol::WriteTransfer({Failing(1), Passing(0.001), Failing(0.002)});
  });
  EXPECT_EQ(Protocol::TestErrors, 2);
  EXPECT_EQ(text, " GAIN    1.000    Offset     1.00    NOISE   2.00  FAILED\n\n");
}

// Negative digits choose the scientific format with that many decimals, and trim drops the leading
// blanks. The text needs a field wider than itself: 1.235E+04 has 9 characters and fits a width of
// 11, while a width of 9 gives asterisks.
TEST_F(ReportTest, NumberFormats) {
  struct Case {
    double x;
    int width;
    int digits;
    bool trim;
    const char* text;
  };
  for (const Case c : {Case{1.5, 9, 3, false, "    1.500"}, Case{1.5, 9, 3, true, "1.500"},
                       Case{12345.678, 11, -3, false, "  1.235E+04"},
                       Case{-0.00125, 12, -3, false, "  -1.250E-03"},
                       Case{12345.678, 9, -3, false, "*********"},
                       Case{0.5, 11, -3, true, "5.000E-01"}}) {
    Protocol::InitModule();
    Protocol::Buffering = true;
    Protocol::WriteReal(c.x, c.width, c.digits, c.trim);
    EXPECT_STREQ(Protocol::OutputBuffer[0], c.text) << c.x << " " << c.width << "." << c.digits;
  }
}

// A number as wide as its field or wider (the fixed format gives way to
// the scientific one) still stands apart from its name, and is judged by
// its limits like any other.
TEST_F(ReportTest, ANumberThatFillsItsFieldStandsApartFromItsNameAndIsChecked) {
  Protocol::ShowLimits = false;
  const std::string text = Report([] {
    Protocol::PutString("Rs factor");
    // Tau is printed times 1e6: 0.11879596 becomes 118795.96, and 12.5 would become 12500000.00,
    // which gives way to 1.25E+07. The same number passes with limits of -1 to 10 and fails with 0
    // to 1e-3, so the judgement comes from the unscaled value and not from the printed text.
    Protocol::WriteExponential({{0.11879596, -1, 10}, Passing(0), Passing(0)});
    Protocol::WriteExponential({{0.11879596, 0, 1e-3}, Passing(0), Passing(0)});
    Protocol::WriteExponential({{12.5, -1, 10}, Passing(0), Passing(0)});
  });
  EXPECT_EQ(Protocol::TestErrors, 2);
  EXPECT_EQ(text,
            "\nRs factor"
            "\n Tau 118795.96   Amp     0.00   Base     0.00"
            "\n TAU 118795.96   Amp     0.00   Base     0.00  FAILED"
            "\n TAU 1.25E+07   Amp     0.00   Base     0.00  FAILED\n\n");
}

// A value not measured is neither passed nor failed, whatever its limits:
// its field says it was not measured, the summary counts it under its
// reason, only a value the computer could not take in time asks the
// operator to test again, and only one whose board's records did not load
// leaves the board not wholly checked.
struct NotMeasuredCase {
  // name becomes part of the test's name, so it must be unique and made of characters that
  // GoogleTest accepts there. why is the exact wording of the summary.
  const char* name;
  Protocol::NotMeasuredReason reason;
  const char* why;
  bool testAgain;
  bool unchecked;
};

class NotMeasuredReport : public ReportTest, public ::testing::WithParamInterface<NotMeasuredCase> {};

TEST_P(NotMeasuredReport, AValueNotMeasuredIsNeitherPassedNorFailedAndCountedUnderItsReason) {
  MeasuredValue missed{std::numeric_limits<double>::quiet_NaN(), 5.9, 6.5};
  // The reason is what keeps this value from failing: a NaN without one counts as an error.
  missed.Unmeasured = GetParam().reason;
  const std::string text = Report([&] {
    Protocol::PutString("CCTracking");
    // "not measured" has 12 characters, as wide as a value's field. After the label an extra blank
    // keeps them apart, while after the blanks written below none is added, so the column lines up
    // with 4.700E-02.
    Protocol::WriteRealValue(missed);
    Protocol::WriteLn();
    Protocol::WriteString("              ");
    Protocol::WriteRealValue(missed);
    Protocol::WriteLn();
    Protocol::WriteString("              ");
    Protocol::WriteRealValue(Passing(0.047));
    Protocol::PutString("MuxTransfer");
    // The failing Noise is the single error. It also brings in the line of limits, where the Gain
    // that was not measured still shows its own.
    Protocol::WriteTransfer({missed, Passing(0), Failing(0)});
    Protocol::WriteErrorNumber();
  });
  EXPECT_EQ(Protocol::TestErrors, 1);
  // missed was written three times, twice by itself and once as a Gain. All three must be counted
  // under its own reason, and the other reasons must stay at 0.
  for (std::size_t reason = 0; reason < Protocol::NotMeasured.size(); ++reason) {
    EXPECT_EQ(Protocol::NotMeasured[reason], reason == static_cast<std::size_t>(GetParam().reason) ? 3 : 0) << reason;
  }
  EXPECT_EQ(Protocol::TestAgain(), GetParam().testAgain);
  EXPECT_EQ(Protocol::Unchecked(), GetParam().unchecked);
  EXPECT_EQ(text, std::string("\nCCTracking not measured"
                              "\n              not measured"
                              "\n                 4.700E-02"
                              "\n\nMuxTransfer"
                              "\n Gain not measured    Offset     0.00    NOISE   0.00  FAILED"
                              "\n Gain 5.900/6.500  Offset -1000.00/1000.00  Noise 1000.00/2000.00"
                              "\n\nFailed parameters: 1"
                              "\nNot measured: 3 (") +
                      GetParam().why + ")\n\n");
}

// One case for each effect on the operator: FellBehind asks for another test, NoRecords leaves the
// board unchecked, and StimulusIsTestDac does neither, since repeating the test would not change
// the board's place.
INSTANTIATE_TEST_SUITE_P(
    Reasons, NotMeasuredReport,
    ::testing::Values(NotMeasuredCase{"FellBehind", Protocol::NotMeasuredReason::kFellBehind,
                                      "the computer fell behind real time; test again", true, false},
                      NotMeasuredCase{"StimulusIsTestDac", Protocol::NotMeasuredReason::kStimulusIsTestDac,
                                      "the board's stimulus DAC is its test DAC at its place in the rack", false,
                                      false},
                      NotMeasuredCase{"NoRecords", Protocol::NotMeasuredReason::kNoRecords,
                                      "the board's records did not load", false, true}),
    [](const ::testing::TestParamInfo<NotMeasuredCase>& info) { return std::string(info.param.name); });

// The notebook hears of a step not measured on a line of its own, in the
// summary's words.
TEST_F(ReportTest, AStepNotMeasuredIsToldInTheNotebook) {
  // Leaves the terminal in the middle of a line, so TellNotMeasured has to end that line before it
  // writes its own.
  TermIO::WriteString("CCStim");
  Protocol::TellNotMeasured("CCStim", Protocol::NotMeasuredReason::kStimulusIsTestDac);
  EXPECT_EQ(Notebook(), "CCStim\nCCStim not measured: the board's stimulus DAC is its test DAC at its place in the "
                        "rack.\n");
}

// A value that is a bound of the quantity says so behind its number, ahead
// of its limits and failure mark, and is judged as it stands.
TEST_F(ReportTest, ABoundSaysWhichItIs) {
  // The number itself is compared, not what the bound might allow: "at least" 13.82 fails above
  // 6.5, and "at most" 0.3 fails below 5.9.
  MeasuredValue least{13.82, 5.9, 6.5};
  least.Bound = Protocol::ValueBound::kAtLeast;
  MeasuredValue most{0.3, 5.9, 6.5};
  most.Bound = Protocol::ValueBound::kAtMost;
  // Inside its limits, this bound passes: it keeps its "at least" but prints no limits and no
  // mark.
  MeasuredValue within{6.1, 5.9, 6.5};
  within.Bound = Protocol::ValueBound::kAtLeast;
  const std::string text = Report([&] {
    Protocol::PutString("CCTracking");
    Protocol::WriteRealValue(least);
    Protocol::WriteLn();
    Protocol::WriteString("              ");
    Protocol::WriteRealValue(most);
    Protocol::WriteLn();
    Protocol::WriteString("              ");
    Protocol::WriteRealValue(within);
  });
  EXPECT_EQ(Protocol::TestErrors, 2);
  EXPECT_EQ(text,
            "\nCCTracking   1.382E+01 at least (5.900E+00/6.500E+00)   FAILED"
            "\n                 3.000E-01 at most (5.900E+00/6.500E+00)   FAILED"
            "\n                 6.100E+00 at least\n\n");
}

TEST_F(ReportTest, TheBufferKeepsLine31ForEveryFurtherLineEnd) {
  Protocol::Buffering = true;
  Protocol::WriteString("lost before the first line end");
  for (int i = 1; i <= 40; ++i) {
    Protocol::WriteLn();
    Protocol::WriteString("line ");
    char number[8] = "";
    Decode::Integer(i, number, 0);
    Protocol::WriteString(number);
  }
  EXPECT_EQ(Protocol::OutputIndex, 31);
  EXPECT_STREQ(Protocol::OutputBuffer[31], "line 40");
  std::string longText(200, 'x');
  Protocol::WriteString(Text(longText));
  EXPECT_EQ(Strings::Length(Protocol::OutputBuffer[31]), 127);
  Protocol::Flush();
  const std::string notebook = Notebook();
  EXPECT_EQ(notebook.find("lost"), std::string::npos);
  EXPECT_NE(notebook.find("line 30\nline 40xxx"), std::string::npos);
  EXPECT_EQ(Protocol::OutputIndex, 0);
}

TEST_F(ReportTest, ErrorsOnlyFlushesTheFirstTwoAndTheFailedLinesOfAFailedBuffer) {
  Protocol::Buffering = true;
  Protocol::ErrorsOnly = true;
  Protocol::PutString("Block");
  Protocol::WriteTransfer({Passing(1), Passing(0), Passing(0)});
  // Nothing in this buffer failed, so the flush drops it whole, heading included, and leaves the
  // buffer free for the next block.
  Protocol::Flush();
  EXPECT_EQ(Notebook().find("Block"), std::string::npos);
  Protocol::PutString("Other");
  Protocol::WriteTransfer({Passing(1), Passing(0), Passing(0)});
  Protocol::WriteTransfer({Failing(1), Passing(0), Passing(0)});
  Protocol::WriteTransfer({Passing(2), Passing(0), Passing(0)});
  // This buffer has one failure among three transfers. The heading stays to show where it belongs,
  // followed by the failed Gain and its limits; the passing transfers on either side are left out.
  Protocol::Flush();
  EXPECT_EQ(Notebook(),
            "\nOther\n GAIN    1.000\n Gain 2.000/3.000  Offset -1000.00/1000.00  Noise "
            "-1000.00/1000.00\n")
      << "the passing lines stay out, and so do the zero values";
}

TEST_F(ReportTest, GroupWritersWithAndWithoutLimits) {
  for (const bool showLimits : {true, false}) {
    Protocol::ShowLimits = showLimits;
    // Reset for each pass, because both passes must reach the same count: showing limits changes
    // the text, not the judgement.
    Protocol::TestErrors = 0;
    const std::string text = Report([] {
      Protocol::PutString("Transfer");
      Protocol::WriteTransfer({Passing(1), Passing(0.0015), Passing(0.0002)});
      Protocol::WriteTransfer({Failing(1), Passing(-0.0015), Failing(0.0002)});
      Protocol::PutString("OffsetDac");
      Protocol::WriteOffsetDac({Failing(2048), Passing(0.001), Passing(0.0001), false});
      Protocol::PutString("Span");
      Protocol::WriteSpan({Failing(10.2), Passing(-10.1), Passing(0.002), Passing(0.0003)});
      Protocol::PutString("FQ");
      Protocol::WriteFQ({Failing(2950), Passing(0.71)});
      Protocol::PutString("Risetime");
      Protocol::WriteRisetime({Passing(1), Failing(0.1), Passing(0.5), Passing(0.9)});
      Protocol::PutString("Exponential");
      // Here the limits are written out: 1e-4 lies below 2e-4, so Tau fails, while the other two
      // pass.
      Protocol::WriteExponential({{1e-4, 2e-4, 3e-4}, Passing(1), Passing(0.01)});
      Protocol::PutString("Single");
      Protocol::WriteGain(Failing(0.99));
      Protocol::WriteLn();
      Protocol::WriteRealValue(Failing(1.25e-12));
      Protocol::WriteLn();
      Protocol::WriteRealScaled("   0V:", Failing(0.0042), 1000, 9, 2);
      Protocol::WriteBool("Check", {true, true}, true);
      Protocol::WriteBool("Failing check", {false, true}, false);
      // The second member says whether the check was made at all. Here it is false, so the false
      // result is not counted as a failure.
      Protocol::WriteBool("Not performed", {false, false}, false);
      Protocol::WriteErrorNumber();
    });
    // Two from the second transfer, one each from OffsetDac, Span, FQ, Risetime and Exponential,
    // then the gain, the real value, the scaled value and the failing check: 2 + 5 + 4 = 11.
    EXPECT_EQ(Protocol::TestErrors, 11);
    EXPECT_TRUE(MatchesGolden(text, showLimits ? "groups_limits.txt" : "groups.txt"));
  }
}

// No error conditions is said without a qualification only where every
// value was measured.
TEST_F(ReportTest, TheSummaryLine) {
  // Returns a reference into the global counters, so the assignments below set what
  // WriteErrorNumber reports.
  const auto count = [](Protocol::NotMeasuredReason reason) -> std::int32_t& {
    return Protocol::NotMeasured[static_cast<std::size_t>(reason)];
  };
  Protocol::Buffering = true;
  Protocol::WriteErrorNumber();
  count(Protocol::NotMeasuredReason::kStimulusIsTestDac) = 3;
  Protocol::WriteErrorNumber();
  // The earlier count of 3 stays, so the next summary has two reasons. They are listed in a fixed
  // order and not as they were set: this one comes first.
  count(Protocol::NotMeasuredReason::kFellBehind) = 2;
  Protocol::TestErrors = 3;
  Protocol::WriteErrorNumber();
  Protocol::NotMeasured = {};
  Protocol::WriteErrorNumber();
  // Without comparing there is nothing to sum up: this fifth call adds no text, and the expected
  // notebook ends with the fourth summary.
  Protocol::DoCompare = false;
  Protocol::WriteErrorNumber();
  Protocol::Flush();
  EXPECT_EQ(Notebook(),
            "\nNo error conditions found.\n"
            "\nNo error conditions found among the values measured."
            "\nNot measured: 3 (the board's stimulus DAC is its test DAC at its place in the rack)\n"
            "\nFailed parameters: 3"
            "\nNot measured: 2 (the computer fell behind real time; test again)"
            "\nNot measured: 3 (the board's stimulus DAC is its test DAC at its place in the rack)\n"
            "\nFailed parameters: 3\n");
}

TEST_F(ReportTest, Headers) {
  Strings::Assign(Protocol::TesterName, "A. Tester");
  const std::string created = Report([] {
    Protocol::WriteHeader(true, "Test # 7", "TLV4_USB Serial # 123456 - R", "Version 2.3");
  });
  EXPECT_TRUE(MatchesGolden(created, "header_created.txt"));
  // The name is global and would carry over, so it is emptied to have the second header written
  // without a tester.
  Protocol::TesterName[0] = 0;
  const std::string legend = Report([] { Protocol::WriteHeader(false, "", "Line two", "Version 2.3"); });
  EXPECT_TRUE(MatchesGolden(legend, "header_legend.txt"));
  Protocol::Buffering = true;
  Protocol::WriteHeader(true, "", "", "no file, no printer");
  EXPECT_EQ(Protocol::OutputIndex, 0);
}

// The old file is far longer than the new text, so writing over it in place without cutting it
// would leave a tail of "o". The listing shows that no helper file remains beside the report.
TEST_F(ReportTest, AReportReplacesALongerOldFileWhole) {
  PutFile("report.txt", std::string(5000, 'o') + "\n");
  const std::string text = Report([] { Protocol::PutString("short"); });
  EXPECT_EQ(text, "\nshort\n\n");
  EXPECT_EQ(Listing(), "report.txt");
}

TEST_F(ReportTest, AFullDiskKeepsTheOldFileAndTheTerminalGetsEverything) {
  const std::string old = "the old report\n";
  PutFile("report.txt", old);
  {
    // The 100 lines of 40 characters below are well over these 1000 bytes, so writing fails
    // partway through the report. The inner block ends the limit's life before the checks.
    FileSizeLimit limit(1000);
    Protocol::Buffering = true;
    ASSERT_TRUE(Protocol::OpenOutFile("report.txt"));
    for (int i = 0; i < 100; ++i) {
      Protocol::PutString("a line of the report that fills the disk");
    }
    Protocol::PutString("the last line");
    Protocol::CloseOutFile();
  }
  // After the failure the report gives up its file and goes on to the terminal, so the last line
  // still arrives there. The old report is unchanged, which means that the new text must not be
  // written over it before it is complete.
  EXPECT_TRUE(Protocol::FileError);
  EXPECT_FALSE(Protocol::WriteToFile);
  EXPECT_EQ(FileContent("report.txt"), old);
  EXPECT_NE(Notebook().find("the last line"), std::string::npos);
  EXPECT_EQ(Listing(), "report.txt");
}

}  // namespace
