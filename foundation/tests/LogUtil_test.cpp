/*
 * Drives the log writer against a real QV_Log.txt in a temporary folder and reads the file back as
 * lines. The fixture starts the time module before the log module, and the stamps are checked
 * against that same time module. Each test then follows the log's life, from before it is opened
 * to after it is closed, and looks at both the handle's open flag and the text on disk.
 */
#include "foundation/LogUtil.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "FrozenClock_fixture.h"
#include "TempDirectory_fixture.h"
#include "foundation/RealTime.h"
#include "foundation/platform/Clock.h"

namespace {

// The text after a time stamp "dd-Mon-yyyy hh:mm:ss.mmm - "; "?" when the
// line has none.
std::string AfterStamp(const std::string& line) {
  // In the form, 9 stands for a digit, A for a capital and a for a small letter; other characters
  // must match exactly.
  const std::string form = "99-Aaa-9999 99:99:99.999 - ";
  if (line.size() < form.size()) return "?";
  for (std::size_t i = 0; i < form.size(); ++i) {
    const unsigned char c = line[i];
    const bool fits = form[i] == '9'   ? std::isdigit(c) != 0
                      : form[i] == 'A' ? std::isupper(c) != 0
                      : form[i] == 'a' ? std::islower(c) != 0
                                       : c == form[i];
    if (!fits) return "?";
  }
  return line.substr(form.size());
}

class LogUtilTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    RealTime::InitModule();
    LogUtil::InitModule();
  }
  void TearDown() override {
    Platform::UseComputerCalendar();
    LogUtil::Shutdown();
    TempDirectoryTest::TearDown();
  }

  std::vector<std::string> LogLines() const {
    std::istringstream in(FileContent("QV_Log.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(LogUtilTest, NothingIsWrittenBeforeOpenLog) {
  LogUtil::WriteToLog("lost");
  LogUtil::WriteToLogInt("n", 1);
  EXPECT_FALSE(FileExists("QV_Log.txt"));
  EXPECT_TRUE(LogUtil::CloseLog());
  EXPECT_FALSE(LogUtil::LogHandle.open);
}

// The stamps are the calendar's, whatever the program's clock says.
TEST_F(LogUtilTest, LinesCarryTheirTimeStamp) {
  // The calendar is set by hand because one stamp, taken once, must match lines written later down
  // to the millisecond.
  Platform::SetCalendar(Platform::UtcSeconds());
  PutProgramClockBehind();
  char stamp[32] = "";
  RealTime::ToAltDate(RealTime::GetCalendarTime(), stamp, true, true);
  // Old content is put there first so that the empty file after OpenLog proves it was cut.
  PutFile("QV_Log.txt", "an older log\n");
  EXPECT_TRUE(LogUtil::OpenLog());
  EXPECT_TRUE(LogUtil::LogHandle.open);
  EXPECT_EQ(FileContent("QV_Log.txt"), "");
  LogUtil::WriteToLog("started");
  LogUtil::WriteToLogString("T3Set", "latch");
  LogUtil::WriteToLogInt("T3Set: T3BoardLatch", 4);
  LogUtil::WriteToLogFixed("gain", 1.5);
  EXPECT_TRUE(LogUtil::CloseLog());
  EXPECT_FALSE(LogUtil::LogHandle.open);
  LogUtil::WriteToLog("after close");

  const std::vector<std::string> lines = LogLines();
  // Stops here on a wrong count, since the loop below indexes texts by line number.
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::string> texts = {
      "started", "T3Set: latch", "T3Set: T3BoardLatch:        4", "gain:         1.5000000000"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(AfterStamp(lines[i]), texts[i]);
    EXPECT_TRUE(lines[i].starts_with(std::string(stamp) + " - ")) << lines[i];
  }
}

TEST_F(LogUtilTest, ReopeningStartsANewLog) {
  LogUtil::OpenLog();
  LogUtil::WriteToLog("first");
  // Opened again without a CloseLog between; only the second text may survive.
  LogUtil::OpenLog();
  LogUtil::WriteToLog("second");
  LogUtil::Shutdown();
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" - second"), std::string::npos);
}

}  // namespace
