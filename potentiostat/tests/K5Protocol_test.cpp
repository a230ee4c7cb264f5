// The PK test-results file: both written forms against golden texts, and
// range files written by hand read back into the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs/Alert.h"
#include "potentiostat/K5Protocol.h"
#include "potentiostat/K5Scale.h"
#include "potentiostat/PKTypes.h"
#include "selftest/Protocol.h"
#include "selftest/tests/Golden_fixture.h"
#include "selftest/tests/Selftest_fixture.h"

namespace {

using K5Protocol::Results;

// Gives each test cleared results and a fixed instrument, a PK 512 with serial number 654321,
// because name, version and serial number end up in the written file.
class K5ProtocolFile : public SelftestTest {
 protected:
  void SetUp() override {
    SelftestTest::SetUp();
    // The modules are initialised before the instrument is named, since their start resets the
    // records that the lines below fill.
    PKTypes::InitModule();
    K5Scale::InitModule();
    K5Protocol::InitModule();
    std::strcpy(PKTypes::State.Name, "PK512_USB");
    std::memcpy(PKTypes::State.SerialNumber, "654321", 6);
    PKTypes::State.Version = 'B';
  }

  // A few measured values, two of them outside their limits (the cleared
  // record's limits are 0..0).
  static void Measured() {
    // The three numbers of a value are measured, lower and upper limit: 1.002 lies within 0.99 to
    // 1.01. InternalGround at 0.002 exceeds its 0.001, the first of the two errors.
    Results.MuxTransfer[0] = {{1.002, 0.99, 1.01}, {0.0012, -0.005, 0.005}, {0.0002, 0, 0.001}};
    Results.TenVRef = {10.01, 9.9, 10.1};
    Results.InternalGround = {0.002, -0.001, 0.001};
    Results.CurrentOffsetDac[2] = {{2100, 1800, 2300}, {0.0001, -0.01, 0.01}, {0.0003, 0, 0.002}, true};
    // Only the value is set, so 1999 is judged against 0 to 0 and makes the second error.
    Results.CurrentOffsetDac[11].Dac.Value = 1999;
    Results.SubtrDacFactor[1][2] = {0.97, 0.9, 1.1};
    Results.VoltageFilterTau[3] = {{5.3e-5, 4e-5, 6e-5}, {1.01, 0.9, 1.1}, {0.001, -0.1, 0.1}};
    Results.VoltageFilterFreq[3] = {{3010, 2800, 3200}, {1, 0, 2}};
  }

  // FillInfo has to run before Write, so that the file describes the instrument as the record has
  // it now. The third argument of Write picks the report form.
  std::string Written(bool reportMode) {
    K5Protocol::FillInfo();
    EXPECT_TRUE(K5Protocol::Write(Path("results.txt"), false, reportMode, 0));
    return ReadWhole(Path("results.txt"));
  }

  bool ReadFile(const std::string& text) {
    PutFile("range.txt", text);
    return K5Protocol::Read(Path("range.txt"));
  }
};

TEST_F(K5ProtocolFile, WritesBothFormsInTheFileOrder) {
  Measured();
  EXPECT_TRUE(MatchesGolden(Written(false), "results_range.txt"));
  // Write does the judging too: the count is the number of values outside their limits.
  EXPECT_EQ(Protocol::TestErrors, 2);
  // The report is written without a serial number, so its golden text also fixes how a missing one
  // looks.
  std::memset(PKTypes::State.SerialNumber, 0, sizeof PKTypes::State.SerialNumber);
  EXPECT_TRUE(MatchesGolden(Written(true), "results_report.txt"));
  // Both output switches have to be down again, or later output would still be diverted.
  EXPECT_FALSE(Protocol::Buffering);
  EXPECT_FALSE(Protocol::WriteToPrinter);
}

// An empty name is no failure. The protocol still runs to its end marker, but in the notebook
// only.
TEST_F(K5ProtocolFile, AnEmptyFileNameWritesNoFile) {
  EXPECT_TRUE(K5Protocol::Write("", false, false, 0));
  EXPECT_FALSE(FileExists("results.txt"));
  EXPECT_NE(Notebook().find("END of SELFTEST"), std::string::npos);
}

TEST_F(K5ProtocolFile, HandWrittenRangeFilesFillTheLimits) {
  // Reading fills the Lower and Upper fields; the measured values are not the subject here.
  ASSERT_TRUE(K5Protocol::Read(DataFile("PKRange_disk.txt")));
  EXPECT_EQ(Results.MuxTransfer[0].Gain.Lower, 0.99);
  EXPECT_EQ(Results.MuxTransfer[0].Gain.Upper, 1.01);
  EXPECT_DOUBLE_EQ(Results.MuxTransfer[0].Offset.Upper, 0.005);
  EXPECT_EQ(Results.TenVRef.Lower, 9.9);
  EXPECT_EQ(Results.InternalGround.Upper, 0.003);
  EXPECT_EQ(Results.CurrentOffsetDac[2].Dac.Lower, 1500);
  EXPECT_EQ(Results.CurrentOffsetDac[11].Dac.Upper, 3300);
  EXPECT_DOUBLE_EQ(Results.VoltageFilterTau[0].Tau.Upper, 8.8e-3);
  EXPECT_EQ(Results.VoltageFilterTau[0].Amp.Lower, -1.1);
  EXPECT_EQ(Results.VoltageFilterFreq[0].Fo.Lower, 18);
  EXPECT_EQ(Results.SubtrDacFactor[0][0].Lower, 45);
  EXPECT_EQ(Results.SubtrDacFactor[1][2].Upper, 1.2);
  // Limits may be negative. Upper is then the one nearer to zero, not the one with the larger
  // magnitude.
  EXPECT_EQ(Results.ClampGain[8].Gain.Upper, -1.865);
  // A lone "?" is no limit text: those values are not checked. The disk
  // has no common-mode trims and no open-cell-potential offset DAC.
  EXPECT_TRUE(Protocol::LimitsMissing(Results.CMR1));
  EXPECT_TRUE(Protocol::LimitsMissing(Results.OCPOffsetDac));
  // The ring's limits its own open-cell-potential offset, and none of the
  // control amplifier's, clamp's and IR compensation's tests, nor the
  // galvanostatic subtraction factor, which it does not measure.
  ASSERT_TRUE(K5Protocol::Read(DataFile("PKRange_ring.txt")));
  EXPECT_EQ(Results.OCPOffsetDac.Lower, 63);
  EXPECT_EQ(Results.CMR2.Upper, 3100);
  EXPECT_TRUE(Protocol::LimitsMissing(Results.ClampGain[0].Gain));
  // The disk's file had set this upper limit to 1.2. That it is missing now shows that Read clears
  // the old limits before it fills in new ones.
  EXPECT_TRUE(Protocol::LimitsMissing(Results.SubtrDacFactor[1][2]));
}

TEST_F(K5ProtocolFile, WrittenValueLinesGiveNoLimits) {
  Measured();
  Written(false);
  // Clears the limits Measured has set; otherwise they would still stand in the record and hide
  // what the file gives.
  K5Protocol::InitModule();
  // Reading succeeds although nothing is taken over: a line with a measured value is valid but is
  // no limit text.
  ASSERT_TRUE(K5Protocol::Read(Path("results.txt")));
  EXPECT_TRUE(Protocol::LimitsMissing(Results.MuxTransfer[0].Gain));
  EXPECT_TRUE(Protocol::LimitsMissing(Results.TenVRef));
}

TEST_F(K5ProtocolFile, ReadFailuresAndTheVersionQuestion) {
  const std::string hand = ReadWhole(DataFile("PKRange_ring.txt"));
  // Both version texts have 11 characters, so the copy differs from the good file in the version
  // number and nowhere else.
  const std::string otherVersion = [&] {
    std::string text = hand;
    text.replace(text.find("Version 1.0"), 11, "Version 0.9");
    return text;
  }();
  struct Row {
    const char* name;
    std::string text;
    int answer;  // to the version question, 0: none asked
    bool read;
    const char* console;
  };
  // The first row loses its heading, the second is cut just before the end marker, and the last
  // two differ only in the answer, where 1 is Yes and 2 is No.
  const Row rows[] = {
      {"report form", ReadWhole(DataFile("PKRange_ring.txt")).replace(hand.find("Test Results:"), 13, "Results"), 0,
       false, "ERROR (1) reading range file."},
      {"no end marker", hand.substr(0, hand.find("END of SELFTEST")), 0, false,
       "ERROR (2) reading range file: end string not found!"},
      {"other version, No", otherVersion, 2, false, "ERROR (5): invalid range file version!"},
      {"other version, Yes", otherVersion, 1, true, "ERROR (5): invalid range file version!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    K5Protocol::InitModule();
    // Answers are queued globally, so one left over from an earlier row would reply to the wrong
    // question.
    Alert::ClearAnswers();
    if (row.answer != 0) Alert::PushAnswer(row.answer);
    EXPECT_EQ(ReadFile(row.text), row.read);
    // FileError must mirror the return value. The version message appears for Yes as well, where
    // the file is accepted all the same.
    EXPECT_EQ(Protocol::FileError, !row.read);
    EXPECT_NE(Notebook().find(row.console), std::string::npos);
    if (row.read) { EXPECT_EQ(Results.TenVRef.Lower, 9.9); }
  }
  EXPECT_NE(Notebook().find("       Tester Version 1.0"), std::string::npos);
}

}  // namespace
