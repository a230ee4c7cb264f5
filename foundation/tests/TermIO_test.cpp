/*
 * Checks how console output is gathered into lines and delivered to two places, the notebook's
 * records and the terminal screen. Pieces collect in TermIO::BufferString until a line end or
 * Flush stores them as a record, while Written and NewLine tell how far the current line has come.
 * The tests write through TermIO and then compare Records() with Screen(), Bottom() and the
 * rendition of single screen cells.
 */
#include "foundation/TermIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Console_fixture.h"
#include "foundation/RealTime.h"
#include "foundation/BufferText.h"
#include "shell/Shell.h"
#include "terminal/EditState.h"

namespace {

using TermIOTest = ConsoleTest;
using Lines = std::vector<std::string>;

TEST_F(TermIOTest, EachLineBecomesARecordAndATerminalLine) {
  TermIO::WriteLine("abc");
  TermIO::WriteLine("def");
  EXPECT_EQ(Records(), (Lines{"abc", "def"}));
  // Text enters at the bottom of the screen, so the row above two lines is still blank.
  EXPECT_EQ(Bottom(3), (Lines{"", "abc", "def"}));
}

TEST_F(TermIOTest, PiecesMakeOneLine) {
  TermIO::WriteString("a");
  TermIO::Write('b');
  TermIO::WriteString("");
  // Width 3 pads 12 to " 12", which supplies the blank in "ab 12". No record exists until the line
  // is ended.
  TermIO::WriteInt(12, 3);
  EXPECT_STREQ(TermIO::BufferString, "ab 12");
  EXPECT_TRUE(Records().empty());
  TermIO::WriteLn();
  EXPECT_EQ(Records(), (Lines{"ab 12"}));
  EXPECT_EQ(Bottom(1), (Lines{"ab 12"}));
}

TEST_F(TermIOTest, TwoLineEndsMakeAnEmptyLine) {
  TermIO::WriteLine("x");
  TermIO::WriteLn();
  TermIO::WriteLine("y");
  EXPECT_EQ(Records(), (Lines{"x", "", "y"}));
  EXPECT_EQ(Bottom(4), (Lines{"", "x", "", "y"}));
}

TEST_F(TermIOTest, WithTheNotebookWindowClosedTextStillReachesTheNotebook) {
  // Without these two windows the terminal receives nothing, so the screen must stay blank while
  // the records go on growing.
  EditState::ListConsole = nullptr;
  EditState::Console = nullptr;
  TermIO::WriteLine("one");
  TermIO::WriteLn();
  TermIO::WriteAlertLine("alert");
  TermIO::ClearScreen();
  EXPECT_EQ(Records(),
            (Lines{"one", "", "alert", "",
                   " (* ------------------------------------------------------------ *) "}));
  EXPECT_EQ(Screen(), Lines(kLines, ""));
}

// The day's record says once that its limit began to drop lines.
TEST_F(TermIOTest, TheFirstDroppedLineIsNotedOnceWhenAsked) {
  for (const bool noted : {false, true}) {
    SCOPED_TRACE(noted);
    // Starts the console state afresh for the second round, so that the note can be given again.
    TermIO::InitModule();
    TermIO::NoteDroppedLines = noted;
    // Emptied first, so that the limit of 5 counts only the lines written below.
    BufferText::Remove(Shell::List, 1, BufferText::RecordCount(Shell::List));
    BufferText::SetMaxRecords(Shell::List, 5);
    for (int line = 1; line <= 7; ++line) TermIO::WriteLine(Text(std::to_string(line)));
    TermIO::Flush();
    const Lines kept = noted ? Lines{"4", "5", "older lines dropped: limit 5 lines", "6", "7"}
                             : Lines{"3", "4", "5", "6", "7"};
    EXPECT_EQ(Records(), kept);
  }
}

TEST_F(TermIOTest, ALongLineIsCutInTheNotebookOnly) {
  const std::string text(300, 'z');
  TermIO::WriteString(Text(text.substr(0, 200)));
  TermIO::WriteString(Text(text.substr(200)));
  // The buffer holds at most 255 characters, so the second piece adds 55 of its 100.
  EXPECT_EQ(std::string(TermIO::BufferString), text.substr(0, 255));
  TermIO::WriteLn();
  EXPECT_EQ(Records(), (Lines{text.substr(0, 255)}));
  // The terminal receives all 300 characters and counts them, although the screen row shows only
  // kColumns.
  EXPECT_EQ(terminal_->cursorColumn, 300);
  EXPECT_EQ(Bottom(1), (Lines{text.substr(0, kColumns)}));
}

TEST_F(TermIOTest, FormattedWrites) {
  struct Case {
    std::function<void()> write;
    std::string text;
  };
  // This is 47133.25 seconds since midnight, written as 13:05:33.250.
  const double time = 13 * 3600 + 5 * 60 + 33.25;
  // The width is a minimum, filled with blanks on the left. A number too wide for it turns into
  // asterisks with WriteInt and WriteReal, but WriteHex widens instead: 0x10000000 in width 2
  // keeps its eight digits. The sets print the highest bit first, so 5 in four places is "0101".
  // The second address needs more than 32 bits, which shows that none are cut off.
  const std::vector<Case> cases = {
      {[] { TermIO::WriteBoolean(true); }, " TRUE"},
      {[] { TermIO::WriteBoolean(false); }, "FALSE"},
      {[] { TermIO::WriteInt(-42, 6); }, "   -42"},
      {[] { TermIO::WriteInt(123456, 4); }, " ***"},
      {[] { TermIO::WriteCard(4294967295u, 0); }, "4294967295"},
      {[] { TermIO::WriteAddress(nullptr, 3); }, "  0"},
      {[] { TermIO::WriteAddress(reinterpret_cast<void*>(0x123456789ull), 12); }, "  4886718345"},
      {[] { TermIO::WriteHex(255, 1); }, "FF"},
      {[] { TermIO::WriteHex(0, 0); }, "0"},
      {[] { TermIO::WriteHex(10, 4); }, "   A"},
      {[] { TermIO::WriteHex(0x10000000u, 2); }, "10000000"},
      {[] { TermIO::WriteReal(1.5, 5, 3); }, "*****"},
      {[] { TermIO::WriteReal(1.5, 12, 3); }, "   1.500E+00"},
      {[] { TermIO::WriteReal(-1.5, 10, 3); }, "-1.500E+00"},
      {[] { TermIO::WriteRealFixed(2.5, 6, 2); }, "  2.50"},
      {[] { TermIO::WriteEngineering(12345.0, 10, 8); }, "   12.345k"},
      {[] { TermIO::WriteSet16(5, 4); }, "0101"},
      {[] { TermIO::WriteSet32(0x80000001u, 32); }, "10000000000000000000000000000001"},
      {[time] { TermIO::WriteTime(time); }, "13:05:33.250"},
      {[] { TermIO::WriteDate(0); }, "1990/01/01 00:00:00.000"},
  };
  for (const Case& c : cases) {
    c.write();
    // Read before WriteLn, while the text is still the pending line.
    EXPECT_EQ(std::string(TermIO::BufferString), c.text);
    TermIO::WriteLn();
  }
}

TEST_F(TermIOTest, AnAlertLineStandsHighlightedOnItsOwnLine) {
  TermIO::WriteString("part");
  // The alert closes the unfinished "part" first, so the two do not share a line.
  TermIO::WriteAlertLine("WARNING");
  TermIO::WriteLine("after");
  EXPECT_EQ(Records(), (Lines{"part", "WARNING", "after"}));
  EXPECT_EQ(Bottom(3), (Lines{"part", "WARNING", "after"}));
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines - 1, 1), ANSITerm::kHighlight);
  // "WARNING" fills columns 1 to 7, so both of its ends are tested. The rows above and below must
  // stay normal.
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines - 1, 7), ANSITerm::kHighlight);
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines, 1), ANSITerm::kNormal);
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines - 2, 1), ANSITerm::kNormal);
  EXPECT_EQ(terminal_->rendition, ANSITerm::kNormal);
}

TEST_F(TermIOTest, SetHighlightMarksTheTextThatFollows) {
  TermIO::WriteString("ok ");
  TermIO::SetHighlight(true);
  TermIO::WriteString("FAILED");
  TermIO::SetHighlight(false);
  TermIO::WriteLn();
  EXPECT_EQ(Records(), (Lines{"ok FAILED"}));
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines, 1), ANSITerm::kNormal);
  // "ok " takes columns 1 to 3, which puts "FAILED" in columns 4 to 9. The record holds the plain
  // text without any highlighting.
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines, 4), ANSITerm::kHighlight);
  EXPECT_EQ(ANSITerm::ScreenRendition(terminal_, kLines, 9), ANSITerm::kHighlight);
}

TEST_F(TermIOTest, FlushStoresThePendingLine) {
  EXPECT_FALSE(TermIO::Written);
  TermIO::WriteString("abc");
  EXPECT_TRUE(TermIO::Written);
  EXPECT_FALSE(TermIO::NewLine);
  TermIO::Flush();
  EXPECT_FALSE(TermIO::Written);
  EXPECT_TRUE(TermIO::NewLine);
  // With nothing pending, a second Flush adds no empty record.
  TermIO::Flush();
  TermIO::WriteLine("def");
  EXPECT_TRUE(TermIO::Written);
  EXPECT_EQ(Records(), (Lines{"abc", "def"}));
  EXPECT_EQ(Bottom(2), (Lines{"abc", "def"}));
}

TEST_F(TermIOTest, ClearScreenKeepsTheNotebook) {
  TermIO::WriteLine("kept");
  TermIO::WriteString("pending");
  // The open line is ended by this call and then the separator is stored. The next call finds no
  // open line, so its line end leaves an empty record before its separator.
  TermIO::ClearScreen();
  EXPECT_EQ(Screen(), Lines(kLines, ""));
  TermIO::ClearScreen();
  TermIO::WriteLine("next");
  const std::string separator =
      " (* ------------------------------------------------------------ *) ";
  EXPECT_EQ(Records(), (Lines{"kept", "pending", separator, "", separator, "next"}));
  EXPECT_EQ(Bottom(2), (Lines{"", "next"}));
}

TEST_F(TermIOTest, InitModuleStartsAFreshLine) {
  TermIO::WriteString("stale");
  // Drops the unfinished text from the buffer, so the next write begins a new line.
  TermIO::InitModule();
  EXPECT_STREQ(TermIO::BufferString, "");
  EXPECT_TRUE(TermIO::NewLine);
  EXPECT_FALSE(TermIO::Written);
}

}  // namespace
