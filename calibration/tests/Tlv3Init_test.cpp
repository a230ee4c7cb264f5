/*
 * Checks how a SCALE file is read into the shared buffer, how a calibration date is judged and
 * written to the console, and which second button two retry questions offer. The fixture joins a
 * temporary folder to a headless console, so files can be put in place and the written line read
 * back, while alerts are captured from stderr. The date and retry rules depend on globals in GLP
 * and T3Base that are set before the call. Those must not leak into later tests: the fixture
 * resets GLP, and the retry test, which runs without the fixture, cleans up by itself.
 */
#include "calibration/Tlv3Init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "calibration/tests/Mereth_fixture.h"
#include "foundation/GLP.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "shell/tests/Session_fixture.h"

namespace {

// The console and the alerts, headless, in a folder of the test's own.
class Tlv3InitTest : public TempDirectoryTest {
 protected:
  class Console : public ConsoleSessionTest {
   public:
    // GoogleTest leaves TestBody pure virtual; this empty body lets Console be created as a plain
    // member instead of being run as a test.
    void TestBody() override {}
    using ConsoleSessionTest::SetUp;
    using ConsoleSessionTest::TearDown;
    using ConsoleSessionTest::LastLine;
  };
  void SetUp() override {
    TempDirectoryTest::SetUp();
    console_.SetUp();
    RealTime::InitModule();
    GLP::InitModule();
  }
  void TearDown() override {
    // Resets the expiry settings a test has changed, so they do not carry over into the next test
    // of the process.
    GLP::InitModule();
    console_.TearDown();
    TempDirectoryTest::TearDown();
  }
  Console console_;
};

TEST_F(Tlv3InitTest, LoadFileTakesUpToTheBufferAndRefusesOneByteMore) {
  // 10240 bytes still fit; one more must give kWrongFileLength and a length of 0, not a shortened
  // read.
  const struct {
    std::size_t size;
    std::int32_t result;
    std::int32_t length;
  } cases[] = {{0, 0, 0}, {10, 0, 10}, {10240, 0, 10240}, {10241, Tlv3Init::kWrongFileLength, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    PutFile("SCALE-1.TLV", std::string(c.size, 'x'));
    // LoadFile puts the full path into name on success and leaves it alone on a refusal, so it is
    // filled afresh for each size.
    char name[Tlv3Init::kNameSize] = "SCALE-1.TLV";
    std::byte* buffer = nullptr;
    // Starts at -1 so that the 0 expected for the empty and the refused file proves LoadFile has
    // written it.
    std::int32_t length = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Tlv3Init::LoadFile("SCALE", name, buffer, length), c.result);
    const std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_EQ(length, c.length);
    // The memory belongs to T3Init and is handed out even on a refusal; the next load uses the
    // same bytes again.
    EXPECT_EQ(buffer, reinterpret_cast<std::byte*>(T3Init::FileBuffer.data()));
    if (c.result == 0) {
      EXPECT_EQ(std::string(name), Path("SCALE-1.TLV"));
      EXPECT_EQ(alerts, "");
    } else {
      EXPECT_STREQ(name, "SCALE-1.TLV");
      EXPECT_NE(alerts.find("This is not a SCALE file (file too long: 10241 bytes, at most 10240): SCALE-1.TLV"),
                std::string::npos)
          << alerts;
      EXPECT_EQ(alerts.find("no error"), std::string::npos) << alerts;
    }
  }
}

TEST_F(Tlv3InitTest, AMissingFileFailsSilently) {
  char name[Tlv3Init::kNameSize] = "SCALE-2.TLV";
  std::byte* buffer = nullptr;
  std::int32_t length = 0;
  testing::internal::CaptureStderr();
  // The failure reaches the caller through the result alone; the test asks for nonzero, not for a
  // certain code.
  EXPECT_NE(Tlv3Init::LoadFile("SCALE", name, buffer, length), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Tlv3InitTest, CalibrationDatesUnderTheExpiryRule) {
  const struct {
    const char* date;
    bool check;
    bool enforce;
    double expiry;
    bool current;
    const char* line;
  } cases[] = {
      {"", false, false, 0, false, " unavailable - should be recalibrated."},
      {"", true, true, 365, false, " unavailable - should be recalibrated."},
      {"01-Jan-2000", false, false, 365, true, ": 01-Jan-2000"},
      {"01-Jan-2000", true, true, 365, true, ": 01-Jan-2000"},
      {"01-Jan-2000", true, false, 0, true, ": 01-Jan-2000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + (c.check ? " check" : "") + (c.enforce ? " enforce" : ""));
    GLP::Check = c.check;
    GLP::Enforce = c.enforce;
    GLP::CalibExpiry = c.expiry;
    EXPECT_EQ(Tlv3Init::WriteCalibrationDate(std::string_view(c.date)), c.current);
    // WriteCalibrationDate leaves its line open, so it is ended here before LastLine is asked for
    // it.
    TermIO::WriteLn();
    EXPECT_EQ(console_.LastLine(), c.line);
  }
}

TEST_F(Tlv3InitTest, AnExpiredDateSaysHowOld) {
  GLP::Check = true;
  GLP::CalibExpiry = 30;
  char date[16] = {};
  // 40.2 days are 3473280 seconds, about ten days past the limit of 30.
  RealTime::ToAltDate(RealTime::GetCalendarTime() - 40.2 * 86400, date, false, false);
  EXPECT_FALSE(Tlv3Init::WriteCalibrationDate(date));
  TermIO::WriteLn();
  const std::string line = console_.LastLine();
  EXPECT_EQ(line.substr(0, 2 + Strings::Length(date)), std::string(": ") + date);
  // Only the leading 4 is fixed, so 40.2 and 40.9 days both pass, however the date text rounds the
  // time.
  EXPECT_NE(line.find(", too old - is 4"), std::string::npos) << line;
  EXPECT_NE(line.find(" days old, max. is 30 days."), std::string::npos) << line;
}

}  // namespace

namespace {

TEST(Tlv3InitRetry, TheSecondButtonByCondition) {
  // In these rows the default button follows enforce alone: 0 when set, 3 otherwise. A mismatch
  // gives "Use Last Found" only with enforce off: the first row has a mismatch too, yet
  // StartupRetry answers "Continue".
  const struct {
    bool enforce;
    bool tester;
    bool offerExit;
    bool mismatch;
    bool fileError;
    T3Types::AmplifierKind kind;
    const char* interfaceSecond;
    int interfaceDefault;
    const char* startupSecond;
    int startupDefault;
  } cases[] = {
      {true, true, false, true, true, T3Types::KindTlv3, "", 0, "Continue", 0},
      {true, false, true, false, false, T3Types::KindTlv3, "", 0, "", 0},
      {false, true, false, true, false, T3Types::KindTlv4USB, "Use Last Found", 3, "Use Last Found", 3},
      {false, true, false, false, true, T3Types::KindTlv4USB, "", 3, "Cancel", 3},
      {false, true, false, false, false, T3Types::KindTlv3, "Cancel", 3, "Cancel", 3},
      {false, false, false, false, true, T3Types::KindTlv3, "\"Demo\" Mode", 3, "Continue", 3},
      {false, false, true, false, false, T3Types::KindTlv1, "\"Demo\" Mode", 3, "\"Demo\" Mode", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "enforce " << c.enforce << " tester " << c.tester << " exit " << c.offerExit
                                    << " mismatch " << c.mismatch << " file " << c.fileError);
    GLP::Enforce = c.enforce;
    T3Base::TesterMode = c.tester;
    const Tlv3Init::RetryChoice interface = Tlv3Init::InterfaceRetry(c.kind, c.mismatch);
    EXPECT_EQ(interface.second, c.interfaceSecond);
    EXPECT_EQ(interface.defaultButton, c.interfaceDefault);
    const Tlv3Init::RetryChoice startup = Tlv3Init::StartupRetry(c.offerExit, c.mismatch, c.fileError);
    EXPECT_EQ(startup.second, c.startupSecond);
    EXPECT_EQ(startup.defaultButton, c.startupDefault);
  }
  // No fixture stands behind this test, so the globals are put back by hand.
  GLP::InitModule();
  T3Base::TesterMode = false;
}

}  // namespace
