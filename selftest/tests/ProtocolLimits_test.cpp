// Reading limit texts, numbers and the board's correction factors.

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Selftest_fixture.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "foundation/Strings.h"
#include "selftest/Protocol.h"

namespace {

using Protocol::kNoLower;
using Protocol::kNoUpper;

// The readers share Protocol's global input state: the open file, the current line in InputBuffer
// and the place in it, InPosition. Each read goes on where the last one stopped, so the order of
// calls in a test is part of what it checks.
class LimitsTest : public SelftestTest {
 protected:
  // Opens a file of the given lines and reads its first line.
  void Open(const std::string& content) {
    PutFile("limits.txt", content);
    ASSERT_TRUE(Protocol::OpenInFile("limits.txt"));
    ASSERT_TRUE(Protocol::ReadLine());
  }
};

// One limit text and what it must give. lower and upper are the limits after scaling by factor;
// where read is false they are not compared.
struct LimitCase {
  const char* line;
  double factor;
  bool read;
  double lower;
  double upper;
};

class LimitTextTest : public LimitsTest, public ::testing::WithParamInterface<LimitCase> {};

// Refused: the limits are missing, whatever lower and upper say.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

TEST_P(LimitTextTest, ReadsTheLimitsOrLeavesThemMissing) {
  const LimitCase& c = GetParam();
  Open(std::string(c.line) + "\n");
  // The 7 must survive the call: reading limits leaves the measured value alone, whether the text
  // is taken or refused.
  Protocol::MeasuredValue value{7, 0, 0};
  EXPECT_EQ(Protocol::ReadRealValue(value, c.factor), c.read);
  EXPECT_EQ(value.Value, 7);
  if (!c.read) {
    EXPECT_TRUE(Protocol::LimitsMissing(value)) << value.Lower << " / " << value.Upper;
    return;
  }
  EXPECT_DOUBLE_EQ(value.Lower, c.lower);
  EXPECT_DOUBLE_EQ(value.Upper, c.upper);
  EXPECT_TRUE(std::isfinite(value.Lower) && std::isfinite(value.Upper));
}

// "< x" is a band around zero and "#" a tolerance, absolute or in percent of the centre's
// magnitude: "-4 # 10%" gives -4 - 0.4 = -4.4 and -4 + 0.4 = -3.6. The bytes B1, F1 and C2 B1 work
// as "#" does. A "?" bound leaves its side open. Refused are inverted limits ("<-0.5" would run
// from 0.5 down to -0.5), negative tolerances, a lone number, tabs, and overflow, in the number
// itself (1e999) or only in the sum: 1e308 + 1e308 is beyond a double.
INSTANTIATE_TEST_SUITE_P(
    LimitTexts, LimitTextTest,
    ::testing::Values(
        LimitCase{"< 0.5", 1, true, -0.5, 0.5}, LimitCase{"> 2", 1, true, 2, kNoUpper},
        LimitCase{"> -2", 1, true, -2, kNoUpper}, LimitCase{"10 # 1", 1, true, 9, 11},
        LimitCase{"10 \xB1 5%", 1, true, 9.5, 10.5}, LimitCase{"10 \xF1 5%", 1, true, 9.5, 10.5},
        LimitCase{"10 \xC2\xB1 5%", 1, true, 9.5, 10.5}, LimitCase{"-3 / -1", 1, true, -3, -1},
        LimitCase{"<2", 0.001, true, -0.002, 0.002}, LimitCase{"10 # 1", 0.001, true, 0.009, 0.011},
        LimitCase{"10 # 5%", 0.001, true, 0.0095, 0.0105},
        LimitCase{"1.5- / 2", 1, true, -1.5, 2}, LimitCase{"2E-3 / 1", 1, true, 0.002, 1},
        LimitCase{"2e-3/1", 1, true, 0.002, 1}, LimitCase{"-4 # 10%", 1, true, -4.4, -3.6},
        LimitCase{"-4 # 1", 1, true, -5, -3},
        LimitCase{"? / 3", 1, true, kNoLower, 3}, LimitCase{"10 # ?%", 1, true, 10, kNoUpper},
        LimitCase{"<-0.5", 1, false, kMissing, kMissing}, LimitCase{"3 / 1", 1, false, kMissing, kMissing},
        LimitCase{"10 # -1", 1, false, kMissing, kMissing}, LimitCase{"10 # -5%", 1, false, kMissing, kMissing},
        LimitCase{"5", 1, false, kMissing, kMissing}, LimitCase{"5 5", 1, false, kMissing, kMissing},
        LimitCase{"", 1, false, kMissing, kMissing}, LimitCase{"nan / 1", 1, false, kMissing, kMissing},
        LimitCase{"1e999 / 2", 1, false, kMissing, kMissing},
        LimitCase{"1e308 # 1e308", 1, false, kMissing, kMissing},
        LimitCase{"-1e308 # 1e308", 1, false, kMissing, kMissing},
        LimitCase{"1e308 # 1e308%", 1, false, kMissing, kMissing},
        LimitCase{"1 / 1e999", 1, false, kMissing, kMissing},
        LimitCase{"\t5 / 6", 1, false, kMissing, kMissing},
        LimitCase{"5 \t/ 6", 1, false, kMissing, kMissing},
        LimitCase{"?%", 1, false, kMissing, kMissing}, LimitCase{"x 5", 1, false, kMissing, kMissing}));

// "Offset 5 5" has no separator and cannot be read; "Offset < -5" can, but yields 5 above -5.
// Either way the reader stops there: Gain before it keeps 1 - 2% = 0.98, and Noise after it is
// left missing although its own text is good.
TEST_F(LimitsTest, RefusedLimitsAreNamedByLabelKeyAndLineAndLeftMissing) {
  struct Case {
    const char* line;
    const char* why;
  };
  for (const Case c : {Case{" Gain 1 # 2%   Offset 5 5   Noise < 1", "not readable"},
                       Case{" Gain 1 # 2%   Offset < -5   Noise < 1", "lower limit above the upper one"}}) {
    SCOPED_TRACE(c.line);
    // Open consumes the heading line, so ReadTransfer takes the line under test as its next one.
    Open(std::string("Output Amp\n") + c.line + "\n");
    // The warning quotes CurrentLabel. No label is searched for here, so the test sets it by hand.
    Strings::Assign(Protocol::CurrentLabel, "Output Amp");
    Protocol::TransferValues values{};
    EXPECT_FALSE(Protocol::ReadTransfer(values));
    EXPECT_DOUBLE_EQ(values.Gain.Lower, 0.98);
    EXPECT_TRUE(Protocol::LimitsMissing(values.Offset));
    EXPECT_TRUE(Protocol::LimitsMissing(values.Noise)) << "the keys after the refused one are not read";
    EXPECT_NE(Notebook().find(std::string("WARNING: limits under \"Output Amp\" at \"Offset\" ") + c.why +
                              " in \"" + c.line + "\"; limits missing, not checked.\n"),
              std::string::npos)
        << Notebook();
    Protocol::CloseInFile();
  }
}

// Each group reader takes the next line of the file, so the calls below must follow the order of
// the lines. Gain, Fo, Q, Dac and the risetime levels are taken as written, while Offset, Noise,
// Min and Max are scaled by 0.001 and Tau by 1e-6: "Offset < 2" gives 0.002, and "Tau 100 # 10%"
// gives 90e-6 as its lower limit.
TEST_F(LimitsTest, GroupReadersTakeTheirKeysInOrderAndStopAtTheFirstMissing) {
  Open("first line\n Gain 1 # 2%   Offset < 2   Noise 0 / 0.5\n"
       " Min -10 / -9  Max 9 / 10  Offset < 1  Noise < 1\n"
       " Fo 1000 # 10%   Q  0.5 / 0.9\n"
       " Tau 100 # 10%   Amp 1 / 2   Base < 0.5\n"
       " Amp 1 / 2  y1  1 / 2  y2  3 / 4  y3 5 / 6\n"
       " Dac 2000 / 2100  Offset < 3  Noise < 2\n"
       " Gain 1 # 1%  Noise < 2\n");
  Protocol::TransferValues t{};
  ASSERT_TRUE(Protocol::ReadTransfer(t));
  EXPECT_DOUBLE_EQ(t.Gain.Lower, 0.98);
  EXPECT_DOUBLE_EQ(t.Offset.Upper, 0.002);
  EXPECT_DOUBLE_EQ(t.Noise.Upper, 0.0005);
  Protocol::SpanValues s{};
  ASSERT_TRUE(Protocol::ReadSpan(s));
  EXPECT_DOUBLE_EQ(s.Minimum.Lower, -0.010);
  EXPECT_DOUBLE_EQ(s.Maximum.Upper, 0.010);
  Protocol::FrequencyResponseValues f{};
  ASSERT_TRUE(Protocol::ReadFQ(f));
  EXPECT_DOUBLE_EQ(f.Fo.Lower, 900);
  EXPECT_DOUBLE_EQ(f.Q.Upper, 0.9);
  Protocol::ExponentialValues e{};
  ASSERT_TRUE(Protocol::ReadExponential(e));
  EXPECT_DOUBLE_EQ(e.Tau.Lower, 90e-6);
  EXPECT_DOUBLE_EQ(e.Base.Upper, 0.5);
  Protocol::RiseTimeValues r{};
  ASSERT_TRUE(Protocol::ReadRisetime(r));
  EXPECT_DOUBLE_EQ(r.Y3.Lower, 5);
  Protocol::OffsetDacValues d{};
  // Set beforehand so that the check below shows the reader clearing it.
  d.Flag = true;
  ASSERT_TRUE(Protocol::ReadOffsetDac(d));
  EXPECT_FALSE(d.Flag);
  EXPECT_DOUBLE_EQ(d.Dac.Upper, 2100);
  // The last line has no Offset. Gain is read (1 - 1% = 0.99), the search for Offset fails and
  // sets InPosition to -1, and Noise stays missing although the line has it.
  Protocol::TransferValues missingOffset{};
  EXPECT_FALSE(Protocol::ReadTransfer(missingOffset));
  EXPECT_DOUBLE_EQ(missingOffset.Gain.Lower, 0.99);
  EXPECT_TRUE(Protocol::LimitsMissing(missingOffset.Offset));
  EXPECT_TRUE(Protocol::LimitsMissing(missingOffset.Noise)) << "the rest of the line is not read";
  EXPECT_EQ(Protocol::InPosition, -1);
  // t still holds the limits of the first line, with 1.02 as Gain's upper one. A read past the end
  // must not leave them standing: they become open, or missing once UnreadIsMissing is set.
  EXPECT_FALSE(Protocol::ReadTransfer(t)) << "the file has ended";
  EXPECT_DOUBLE_EQ(t.Gain.Upper, kNoUpper) << "a line that is not there";
  Protocol::UnreadIsMissing = true;
  EXPECT_FALSE(Protocol::ReadTransfer(t));
  EXPECT_TRUE(Protocol::LimitsMissing(t.Gain)) << "where labels may be left out";
  // A global switch, put back so that it does not reach into later reads.
  Protocol::UnreadIsMissing = false;
}

// A limit that the line's layout has and the file's line lacks is missing,
// as one that could not be read, and the warning names it: the value is
// not checked, never passed unchecked.
TEST_F(LimitsTest, AKeyItsLineLacksLeavesTheLimitsMissingWithAWarning) {
  // firstMissing counts the members in reading order: 0 is Gain, 1 Offset, 2 Noise. The members
  // before it were read and must have limits.
  struct Case {
    const char* line;
    const char* key;
    std::function<bool(Protocol::TransferValues&)> read;
    int firstMissing;
  };
  const Case cases[] = {
      {" Offset < 10      Noise 0 / 0.51", "Gain", [](auto& v) { return Protocol::ReadTransfer(v); }, 0},
      {" Gain -0.01 / 0.01    Noise 0 / 0.51", "Offset", [](auto& v) { return Protocol::ReadTransfer(v); }, 1},
      {" Gain -0.01 / 0.01    Offset < 10", "Noise", [](auto& v) { return Protocol::ReadTransfer(v); }, 2},
      {"", "Gain", [](auto& v) { return Protocol::ReadTransfer(v); }, 0},
      {"        0.039 / 0.043", "Gain", [](auto& v) { return Protocol::ReadGain(v.Gain, true); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The empty line of the fourth case is still a line that lacks its key, so it brings a
    // warning, unlike the end of the file. The last case has limits but no "Gain" in front of
    // them, and they are not taken for Gain's.
    Open(std::string("MuxTransfer\n") + c.line + "\n");
    Strings::Assign(Protocol::CurrentLabel, "MuxTransfer");
    Protocol::TransferValues values{};
    EXPECT_FALSE(c.read(values));
    const Protocol::MeasuredValue* members[] = {&values.Gain, &values.Offset, &values.Noise};
    EXPECT_TRUE(Protocol::LimitsMissing(*members[c.firstMissing]));
    for (int k = 0; k < c.firstMissing; ++k) EXPECT_FALSE(Protocol::LimitsMissing(*members[k])) << k;
    EXPECT_NE(Notebook().find(std::string("WARNING: limits under \"MuxTransfer\" at \"") + c.key +
                              "\" not found in \"" + c.line + "\"; limits missing, not checked.\n"),
              std::string::npos)
        << Notebook();
    Protocol::CloseInFile();
  }
}

// A failed search leaves InPosition at -1, and the readers then refuse without touching x or
// giving a warning. The readable "5 / 6" further on in the line must not be picked up by mistake.
TEST_F(LimitsTest, NothingIsReadFromANegativePosition) {
  Open("Gain < 1   5 / 6\n");
  EXPECT_FALSE(Protocol::FindString("Absent"));
  EXPECT_EQ(Protocol::InPosition, -1);
  Protocol::MeasuredValue value{};
  EXPECT_FALSE(Protocol::ReadRealValue(value, 1));
  EXPECT_FALSE(Protocol::ReadGain(value, false));
  double x = 3;
  EXPECT_FALSE(Protocol::ExtractValue(x, 1));
  EXPECT_EQ(x, 3);
  EXPECT_DOUBLE_EQ(value.Lower, kNoLower);
  EXPECT_EQ(Notebook().find("WARNING"), std::string::npos);
}

TEST_F(LimitsTest, NumbersTakeTheirSignBehindAndKeepOnAQuestionMark) {
  Open("1.5-  2E-3  -2e-2  ???  12x  ?\n");
  double x = 0;
  ASSERT_TRUE(Protocol::ExtractValue(x, 1));
  EXPECT_DOUBLE_EQ(x, -1.5);
  ASSERT_TRUE(Protocol::ExtractValue(x, 1));
  EXPECT_DOUBLE_EQ(x, 0.002);
  ASSERT_TRUE(Protocol::ExtractValue(x, 10));
  EXPECT_DOUBLE_EQ(x, -0.2);
  ASSERT_TRUE(Protocol::ExtractValue(x, 1));
  EXPECT_DOUBLE_EQ(x, -0.2) << "question marks keep the number";
  ASSERT_TRUE(Protocol::ExtractValue(x, 1));
  EXPECT_DOUBLE_EQ(x, 12);
  EXPECT_FALSE(Protocol::ExtractValue(x, 1)) << "x is no number";
}

// A line holds 127 characters: the 126 letters and the "G" fill it, and the remaining "ain < 1"
// comes back from the next ReadLine. A key across the break is split and cannot be found whole.
TEST_F(LimitsTest, LongLinesGoOnAsTheNextLine) {
  std::string longLine(126, 'a');
  longLine += "Gain < 1";
  Open(longLine + "\nnext\n");
  EXPECT_EQ(Strings::Length(Protocol::InputBuffer), 127);
  EXPECT_TRUE(Protocol::ReadLine());
  EXPECT_STREQ(Protocol::InputBuffer, "ain < 1");
  EXPECT_TRUE(Protocol::ReadLine());
  EXPECT_STREQ(Protocol::InputBuffer, "next");
  EXPECT_FALSE(Protocol::ReadLine());
  EXPECT_TRUE(Protocol::FileError);
  EXPECT_FALSE(Protocol::ReadLine()) << "every read after the end fails";
}

TEST_F(LimitsTest, FindBeginningReportsAMissingSectionAndClosesTheFile) {
  Open("one\ntwo\n");
  // The alert text appears on stderr as well as in the notebook, so it is captured to be checked.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Protocol::FindBeginning("Three:", "ERROR (9) no third."));
  const std::string alert = testing::internal::GetCapturedStderr();
  EXPECT_NE(alert.find("ERROR (9) no third."), std::string::npos);
  EXPECT_NE(Notebook().find("ERROR (9) no third.\n"), std::string::npos);
  EXPECT_TRUE(Protocol::FileError);
  // "two" was still unread, but the failed search has used up and closed the file.
  EXPECT_FALSE(Protocol::ReadLine());
}

struct FactorsCase {
  ZRVBase::BoardType board;
  const char* section;
};

// Both sections stand in one file with different numbers, so reading the wrong one shows at once:
// the delay is 1E-6 for ZRV24 and 5E-6 for QRN55. The sections lie behind the current place, yet
// the next ReadLine must return the line after "Modifications:", so ReadCalibFactors has to
// restore the reading position.
TEST_F(LimitsTest, CalibFactorsComeFromTheBoardsSectionAndThePositionStays) {
  const char* content =
      "Modifications:\nrest of the file\n"
      "ZRV24-Calib\n DA-AD_Delay 1E-6\n InFilterTau 2E-6\n OutFilterTau 3E-6\n SampleCorr -1\n"
      "QRN55-Calib\n DA-AD_Delay 5E-6\n InFilterTau ?\n OutFilterTau 7E-6\n SampleCorr 0\n";
  for (const FactorsCase c : {FactorsCase{ZRVBase::BoardZRV24, "ZRV24"},
                              FactorsCase{ZRVBase::BoardQRN55, "QRN55"}}) {
    SCOPED_TRACE(c.section);
    ZRV::SetBoardType(c.board);
    // A value that neither section contains: ZRV24 replaces it with 2e-6, while the "?" of QRN55
    // must leave it at 42.
    ADMeasure::InputFilterTau = 42;
    Open(content);
    ASSERT_TRUE(Protocol::FindString("Modifications:"));
    Protocol::ReadCalibFactors();
    EXPECT_FALSE(Protocol::FileError);
    ASSERT_TRUE(Protocol::ReadLine());
    EXPECT_STREQ(Protocol::InputBuffer, "rest of the file");
    if (c.board == ZRVBase::BoardZRV24) {
      EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 1e-6);
      EXPECT_DOUBLE_EQ(ADMeasure::InputFilterTau, 2e-6);
      EXPECT_DOUBLE_EQ(ADMeasure::SampleCorrection, -1);
    } else {
      EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 5e-6);
      EXPECT_DOUBLE_EQ(ADMeasure::InputFilterTau, 42) << "? keeps the factor";
      EXPECT_DOUBLE_EQ(ADMeasure::OutputFilterTau, 7e-6);
      EXPECT_DOUBLE_EQ(ADMeasure::SampleCorrection, 0);
    }
    Protocol::CloseInFile();
  }
}

// 1e999 is too large for a double, so InFilterTau is refused and stays 2. DA-AD_Delay, read before
// it, has already become 4, and OutFilterTau after it is not reached and stays 3: a refusal leaves
// a mixture of new and old factors, not the old set. The file has only a QRN55 section, so that
// board type must be in force here.
TEST_F(LimitsTest, AFactorThatIsNoFiniteNumberKeepsTheOldValueWithAWarning) {
  ADMeasure::DacToAdcDelay = 1;
  ADMeasure::InputFilterTau = 2;
  ADMeasure::OutputFilterTau = 3;
  Open("start\nQRN55-Calib\n DA-AD_Delay 4\n InFilterTau 1e999\n OutFilterTau 6\n");
  Protocol::ReadCalibFactors();
  EXPECT_DOUBLE_EQ(ADMeasure::DacToAdcDelay, 4);
  EXPECT_DOUBLE_EQ(ADMeasure::InputFilterTau, 2);
  EXPECT_DOUBLE_EQ(ADMeasure::OutputFilterTau, 3) << "reading stops at the refused one";
  EXPECT_NE(Notebook().find("WARNING: \"InFilterTau\""), std::string::npos) << Notebook();
}

}  // namespace
