/*
 * Drives the debug log of the acquisition boards through its states, using real files in a
 * temporary directory and two recorders in place of the timer task's and the interface driver's
 * hooks. Activate looks for the switch file "ZRVDebug.On", picks a name from the board type and
 * the stopped calendar, and leaves a status that ResumeLines, PauseLines and DebugWrite then act
 * on. "ADTaskDebug.On" decides whether a text log starts out writing or paused. The tests compare
 * the status, the order of the recorded hook calls and the files left on disk, reading the files
 * after Shutdown.
 */
#include "acquisition/ZRVDebug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using Calls = std::vector<std::string>;
// Filled by both recorders in the order of the calls, so one comparison checks which hooks ran and
// in what sequence. SetUp empties it, and a test that checks it after several activations has to
// empty it before each.
Calls hookCalls;

void RecordSetDebug(bool on) { hookCalls.push_back(on ? "SetDebug(TRUE)" : "SetDebug(FALSE)"); }
void RecordActivateLogging() { hookCalls.push_back("ActivateLogging"); }

// Each test runs in a fresh directory, made the program's current one, with
// the clock and the calendar standing still so that the log names are
// known in advance, the clock kProgramClockBehind the calendar.
class ZRVDebugTest : public TempDirectoryTest {
 protected:
  // The directory comes first, and if it fails the rest of the setup is left out. Both clocks are
  // stopped before RealTime::InitModule, so the program's time starts from the frozen values. The
  // recorders are in place before ZRVDebug::InitModule and before a test can activate a log.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    // The virtual clock takes over at the reading just taken, so elapsed time stops without
    // jumping.
    Platform::UseVirtualClock(Platform::ElapsedSeconds());
    Platform::SetCalendar(Platform::UtcSeconds());
    RealTime::InitModule();
    PutProgramClockBehind();
    hookCalls.clear();
    ZRVDebug::TimerTaskSetDebug = RecordSetDebug;
    ZRVDebug::InterfaceActivateLogging = RecordActivateLogging;
    ZRVDebug::InitModule();
  }

  // Resets the debug module while the recorders are still installed, then puts back the hooks that
  // do nothing and the real clocks. The base class comes last here, as it came first in SetUp.
  void TearDown() override {
    ZRVDebug::InitModule();
    ZRVDebug::TimerTaskSetDebug = ZRVDebug::NoSetDebug;
    ZRVDebug::InterfaceActivateLogging = ZRVDebug::NoActivateLogging;
    Platform::UseComputerCalendar();
    Platform::UseRealClock();
    TempDirectoryTest::TearDown();
  }

  // A switch file.
  void PutFile(const std::string& name) const { TempDirectoryTest::PutFile(name, "1\n"); }

  // The stopped calendar a second on.
  static void NextSecond() { Platform::SetCalendar(Platform::UtcSeconds() + 1.0); }

  // The date and time part of a log name made now: 2026-12-07_22-13-12.
  static std::string Stamp() {
    char date[21];
    RealTime::ToDate(RealTime::GetCalendarTime(), date, true, false);
    std::string stamp = date;
    // A slash would split the file name into directories, so the separators of the date are
    // replaced: a time of 22:13:12 becomes 22-13-12 and the space before it an underscore. As the
    // calendar stands still, a stamp made after Activate equals the one in the log's name.
    for (char& c : stamp) {
      if (c == ' ') c = '_';
      if (c == '/' || c == ':' || c == '.') c = '-';
    }
    return stamp;
  }

};

// The second switch alone has no effect: the timer task is still told FALSE, but the status stays
// off. Resuming and writing afterwards must not create a file either, which the listing shows by
// holding just the switch.
TEST_F(ZRVDebugTest, WithoutTheSwitchNothingIsOpened) {
  PutFile("ADTaskDebug.On");
  ZRVDebug::Activate(ZRVBase::BoardZRV24);
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusOff);
  EXPECT_FALSE(ZRVDebug::DebugOn);
  EXPECT_STREQ(ZRVDebug::DebugFile, "");
  EXPECT_EQ(hookCalls, (Calls{"SetDebug(FALSE)"}));
  ZRVDebug::ResumeLines();
  ZRVDebug::DebugWrite("ReadData");
  EXPECT_EQ(Listing(), "ADTaskDebug.On");
}

TEST_F(ZRVDebugTest, FileNamesByBoardType) {
  struct Case {
    int board;
    std::string name;  // before the stamp
    std::string extension;
  };
  // Boards 0 to 2 have text logs and board 3 an HTML one. The values 4 and 200 have no name of
  // their own and check that such a board still gets a usable text log with question marks in its
  // name.
  const std::vector<Case> cases = {
      {0, "ZRV24_", ".txt"},  {1, "ZRV28_", ".txt"}, {2, "ZRV2400_", ".txt"},
      {3, "QRN55_", ".html"}, {4, "ZRV??_", ".txt"}, {200, "ZRV??_", ".txt"},
  };
  PutFile("ZRVDebug.On");
  for (const Case& c : cases) {
    // A new second for each board, so that no name needs a number.
    NextSecond();
    hookCalls.clear();
    ZRVDebug::Activate(static_cast<ZRVBase::BoardType>(c.board));
    const std::string name = c.name + Stamp() + c.extension;
    // DebugFile has to be compared before the Shutdown further down, which empties it.
    EXPECT_EQ(std::string(ZRVDebug::DebugFile), Dir() + name) << c.board;
    EXPECT_TRUE(ZRVDebug::DebugOn);
    if (c.board == ZRVBase::BoardQRN55) {
      // The interface driver opens its own log under the name.
      EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusEnabled);
      EXPECT_EQ(hookCalls, (Calls{"SetDebug(FALSE)", "ActivateLogging"}));
      EXPECT_FALSE(std::filesystem::exists(Dir() + name));
    } else {
      // The file is made at once and stays empty without "ADTaskDebug.On".
      EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusPaused) << c.board;
      EXPECT_EQ(hookCalls, (Calls{"SetDebug(FALSE)"}));
      ZRVDebug::DebugWrite("ReadData");
      ZRVDebug::Shutdown();
      EXPECT_TRUE(std::filesystem::exists(Dir() + name)) << name;
      EXPECT_EQ(FileContent(name), "");
    }
  }
  // Ten characters of date, one underscore and eight of time make 19, so a stamp with fractions of
  // a second or a two-digit year would fail here.
  EXPECT_EQ(Stamp().size(), 19u);
}

TEST_F(ZRVDebugTest, LinesAreWrittenWhileTheTimerTaskRuns) {
  PutFile("ZRVDebug.On");
  PutFile("ADTaskDebug.On");
  ZRVDebug::Activate(ZRVBase::BoardZRV28);
  const std::string name = "ZRV28_" + Stamp() + ".txt";
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusWriting);
  // Activate first switches the timer task's debugging off, whatever it was before, and switches
  // it on again once the log is ready for writing.
  EXPECT_EQ(hookCalls, (Calls{"SetDebug(FALSE)", "SetDebug(TRUE)"}));

  char line[256];
  // DebugTitleAndTime puts one space after the padded title and two after the time. With the three
  // that begin the appended text, five spaces stand before 1024 in the expected line.
  ZRVDebug::DebugTitleAndTime("ReadData         ", line);
  Strings::Concat(line, "   1024 - 0");
  ZRVDebug::DebugWrite(line);
  ZRVDebug::PauseLines();  // the timer task stops
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusPaused);
  // A line written during a pause is dropped, not kept for later: the file must go straight from
  // the first line to "Stop".
  ZRVDebug::DebugWrite("not while paused");
  ZRVDebug::ResumeLines();  // the next run starts
  ZRVDebug::DebugWrite("Stop");
  ZRVDebug::Shutdown();

  char time[13];
  // Twelve characters of time, milliseconds included, and the closing null fill the array. The
  // stopped calendar makes this the same time as in the line written above.
  RealTime::ToTime(RealTime::GetCalendarTime(), time, true);
  EXPECT_EQ(FileContent(name), "ReadData          " + std::string(time) + "     1024 - 0\nStop\n");
  EXPECT_EQ(std::string(time).size(), 12u);
}

TEST_F(ZRVDebugTest, TitleAndTimeKeepToTheLine) {
  char time[13];
  RealTime::ToTime(RealTime::GetCalendarTime(), time, true);
  // The old text shows that the function replaces what the buffer holds instead of appending to
  // it.
  char line[256] = "stale";
  ZRVDebug::DebugTitleAndTime("Start            ", line);
  EXPECT_EQ(std::string(line), "Start             " + std::string(time) + "  ");
  // Ten places hold nine characters and the closing null, so the title is cut to "AppendDat" and
  // the time no longer fits at all.
  char shortLine[10];
  ZRVDebug::DebugTitleAndTime("AppendData       ", shortLine);
  EXPECT_STREQ(shortLine, "AppendDat");
}

// Shutdown leaves the status at enabled, not off, and this is what lets the next Activate open a
// log without its switch. The new log is only paused, because writing at once still depends on
// "ADTaskDebug.On".
TEST_F(ZRVDebugTest, ShutdownKeepsAnOpenedLogEnabled) {
  PutFile("ZRVDebug.On");
  PutFile("ADTaskDebug.On");
  ZRVDebug::Activate(ZRVBase::BoardZRV24);
  const std::string first = "ZRV24_" + Stamp() + ".txt";
  ZRVDebug::DebugWrite("first");
  ZRVDebug::Shutdown();
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusEnabled);
  EXPECT_STREQ(ZRVDebug::DebugFile, "");
  ZRVDebug::DebugWrite("after the shutdown");

  // The switches are gone, but the next activation still opens a log.
  std::filesystem::remove(Dir() + "ZRVDebug.On");
  std::filesystem::remove(Dir() + "ADTaskDebug.On");
  // Gives the second log a stamp of its own; within the same second it would get a number.
  NextSecond();
  ZRVDebug::Activate(ZRVBase::BoardZRV24);
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusPaused);
  const std::string second = "ZRV24_" + Stamp() + ".txt";
  EXPECT_EQ(std::string(ZRVDebug::DebugFile), Dir() + second);
  ZRVDebug::Shutdown();
  EXPECT_EQ(FileContent(first), "first\n");
  EXPECT_EQ(FileContent(second), "");
}

TEST_F(ZRVDebugTest, LogsWithinOneSecondGetNumbersInsteadOfReplacingEachOther) {
  PutFile("ZRVDebug.On");
  PutFile("ADTaskDebug.On");
  const std::string stamp = Stamp();
  // No Shutdown comes between the rounds, so Activate itself has to leave the previous log
  // complete and move on to a new file. The plain name counts as the first, hence the numbering
  // starts at _2.
  for (const std::string text : {"one", "two", "three"}) {
    ZRVDebug::Activate(ZRVBase::BoardZRV24);
    ZRVDebug::DebugWrite(Text(text));
  }
  ZRVDebug::Shutdown();
  EXPECT_EQ(FileContent("ZRV24_" + stamp + ".txt"), "one\n");
  EXPECT_EQ(FileContent("ZRV24_" + stamp + "_2.txt"), "two\n");
  EXPECT_EQ(FileContent("ZRV24_" + stamp + "_3.txt"), "three\n");

  // The driver's HTML log is named the same way.
  PutFile("QRN55_" + stamp + ".html");
  ZRVDebug::Activate(ZRVBase::BoardQRN55);
  EXPECT_EQ(std::string(ZRVDebug::DebugFile), Dir() + "QRN55_" + stamp + "_2.html");
}

TEST_F(ZRVDebugTest, AFailedLogStaysFailed) {
  PutFile("ZRVDebug.On");
  PutFile("ADTaskDebug.On");
  // A directory under the log's name: the name is free of files, yet the
  // open fails.
  const std::string name = "ZRV28_" + Stamp() + ".txt";
  std::filesystem::create_directory(Dir() + name);
  testing::internal::CaptureStderr();
  ZRVDebug::Activate(ZRVBase::BoardZRV28);
  const std::string alert = testing::internal::GetCapturedStderr();
  char error[128];
  // The expected text is built from the same message table, so the test checks that the alert
  // carries the reason for this error code and doesn't depend on its wording.
  IOFiles::Message(-43, error);
  EXPECT_NE(alert.find("ADTimerTask Debug file not created: " + std::string(error)),
            std::string::npos)
      << alert;
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusFailed);
  EXPECT_FALSE(ZRVDebug::DebugOn);
  // Although "ADTaskDebug.On" is present, a log that failed to open must not turn the timer task's
  // debugging on.
  EXPECT_EQ(hookCalls, (Calls{"SetDebug(FALSE)"}));

  // Neither the timer task's start nor its stop revives it.
  ZRVDebug::ResumeLines();
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusFailed);
  ZRVDebug::PauseLines();
  ZRVDebug::ResumeLines();
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusFailed);
  ZRVDebug::Shutdown();
  EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusFailed);
}

// Sets the status directly, with no log open, so only the transitions count. Resume starts again
// from the row's first status, not from what Pause left. Enabled stays as it is in both
// directions, since there the module has no file of its own to write to.
TEST_F(ZRVDebugTest, TheTimerTaskMovesOnlyBetweenWritingAndPaused) {
  struct Case {
    std::uint8_t before;
    std::uint8_t afterPause;
    std::uint8_t afterResume;
  };
  using ZRVDebug::StatusEnabled, ZRVDebug::StatusFailed, ZRVDebug::StatusOff,
      ZRVDebug::StatusPaused, ZRVDebug::StatusWriting;
  const std::vector<Case> cases = {
      {StatusOff, StatusOff, StatusOff},
      {StatusFailed, StatusFailed, StatusFailed},
      {StatusEnabled, StatusEnabled, StatusEnabled},
      {StatusWriting, StatusPaused, StatusWriting},
      {StatusPaused, StatusPaused, StatusWriting},
  };
  for (const Case& c : cases) {
    ZRVDebug::DebugStatus = c.before;
    ZRVDebug::PauseLines();
    // The braces turn the byte into an int; streamed as it is, it would print as a character.
    EXPECT_EQ(ZRVDebug::DebugStatus, c.afterPause) << int{c.before};
    ZRVDebug::DebugStatus = c.before;
    ZRVDebug::ResumeLines();
    EXPECT_EQ(ZRVDebug::DebugStatus, c.afterResume) << int{c.before};
  }
}

TEST_F(ZRVDebugTest, ALogPathTooLongFailsInsteadOfUsingACutName) {
  PutFile("ZRVDebug.On");
  // A directory whose path leaves too little room for a log name.
  // Room for the switch's name, none for a log's.
  std::string deep = Dir();
  while (deep.size() + 11 < 240) deep += "d123456789/";
  // The loop adds steps of 11 characters and stops at a length of 229 to 239; the filler and the
  // slash bring it to exactly 240. The switch's path then has 251 characters and is still found,
  // while a text log's would have 240 + 29 = 269 and an HTML log's 270.
  deep += std::string(239 - deep.size(), 'e') + "/";
  ASSERT_EQ(deep.size(), 240u);
  std::filesystem::create_directories(deep);
  // Activate looks for the switch in the current directory, which the next line changes.
  std::filesystem::copy_file(Dir() + "ZRVDebug.On", deep + "ZRVDebug.On");
  ASSERT_EQ(IOBase::SetDirectory(Text(deep)), 0);
  // Board 0 has its file opened by the module and board 3 by the interface driver. Both must
  // refuse the long path, and for board 3 ActivateLogging must not be called.
  for (int board : {0, 3}) {
    hookCalls.clear();
    testing::internal::CaptureStderr();
    ZRVDebug::Activate(static_cast<ZRVBase::BoardType>(board));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ADTimerTask Debug file not created"),
              std::string::npos);
    EXPECT_EQ(ZRVDebug::DebugStatus, ZRVDebug::StatusFailed);
    EXPECT_STREQ(ZRVDebug::DebugFile, "");
    EXPECT_EQ(hookCalls, (Calls{"SetDebug(FALSE)"}));
  }
  std::vector<std::string> logs;
  // Searches the whole tree, as a log under a shortened path could land in any of the directories
  // above the deepest one.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ZRV24_", 0) == 0 || name.rfind("QRN55_", 0) == 0) logs.push_back(name);
  }
  EXPECT_TRUE(logs.empty());
}

}  // namespace
