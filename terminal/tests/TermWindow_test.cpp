// The notebook window: its menu, saving with the ".txt" rule and "Clear
// when Saved", the line limit, merging and loading files of any kind
// without losing the notebook, its events, and the console lines of a
// simulated interface shown, saved and read back.
#include "terminal/TermWindow.h"

#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/Buffer.h"
#include "foundation/BufferText.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/RealTime.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"
#include "platform/Windows.h"
#include "platform/Desktop.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Shell.h"
#include "terminal/ANSIBase.h"
#include "terminal/EditMenus.h"
#include "terminal/EditState.h"
#include "terminal/tests/Notebook_fixture.h"
#include "terminal/tests/SimulatedQRN55.h"
#include "acquisition/ADMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace ANSIBase;

// The span includes the terminating zero. It points into the string, so a temporary passed here
// lives only to the end of the calling statement.
std::span<const char> Z(const std::string& text) { return {text.c_str(), text.size() + 1}; }

std::string ItemText(int menu, int item) {
  char text[ModMenus::kTextSize] = "";
  ModMenus::GetItemText(menu, item, text);
  return text;
}

// Answers the next number alert with the text typed over its field.
void AnswerNumber(const std::string& typed) {
  // The delete key clears the number the field opens with, so the typed one does not join it. The
  // answer has to be queued before the menu item runs, as the alert is answered while the item's
  // procedure is running.
  const std::string script = "key delete\ntype " + typed + "\nkey return\n";
  ASSERT_TRUE(Headless::RunScript(Z(script))) << Headless::ErrorLine();
}

// Calls the menu's procedure directly, with no click on the menu bar; effects can be checked as
// soon as it returns.
void RunItem(int item) { ModMenus::ExecuteMenuProc(TermWindow::Menu, item); }

// One event to the notebook.
void Send(int code, char character = 0) {
  int modifiers = 0;
  TermWindow::ProcessEvent(code, character, modifiers);
}

class TermWindowTest : public NotebookTest {};

TEST_F(TermWindowTest, TheMenuHasItsItemsWithAndWithoutFormatAndOpen) {
  EXPECT_EQ(ItemText(TermWindow::Menu, TermWindow::iLength), "Set Length... (20000)");
  EXPECT_EQ(ItemText(TermWindow::Menu, TermWindow::iFormat), "File Format");
  EXPECT_FALSE(ModMenus::GetItemEnabled(TermWindow::Menu, TermWindow::iFormat));
  EXPECT_EQ(TermWindow::FormatMenu, 0);
  // Item numbers depend on what is installed: without File Format the items after it move up by
  // one, so Zoom In is 13 and not 14. An item left out has number 0, and the count equals the
  // number of the last item present.
  const struct {
    bool withOpen, withFormat;
    int font, format, zoomIn, zoomOut, open, count;
  } cases[] = {{true, true, 11, 12, 14, 15, 16, 16},
               {true, false, 11, 0, 13, 14, 15, 15},
               {false, true, 11, 12, 14, 15, 0, 15},
               {false, false, 11, 0, 13, 14, 0, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.withOpen) + std::to_string(c.withFormat));
    // The menu installed by the fixture, or by the case before, has to go before another is built
    // in its place.
    ModMenus::DeleteMenu(TermWindow::Menu);
    TermWindow::InstallMenu(c.withOpen, c.withFormat);
    EXPECT_EQ(TermWindow::iFont, c.font);
    EXPECT_EQ(TermWindow::iFormat, c.format);
    EXPECT_EQ(TermWindow::iZoomIn, c.zoomIn);
    EXPECT_EQ(TermWindow::iZoomOut, c.zoomOut);
    EXPECT_EQ(TermWindow::iOpen, c.open);
    EXPECT_EQ(ModMenus::CountItems(TermWindow::Menu), c.count);
    EXPECT_EQ(ItemText(TermWindow::Menu, TermWindow::iZoomOut), "Zoom Out");
    if (c.withOpen) { EXPECT_EQ(ItemText(TermWindow::Menu, TermWindow::iOpen), "Show Notebook"); }
  }
  // Check marks follow their settings.
  RunItem(TermWindow::iClearEnable);
  EXPECT_TRUE(TermWindow::ClearingEnabled);
  EXPECT_TRUE(ModMenus::GetItemChecked(TermWindow::Menu, TermWindow::iClearEnable));
  RunItem(TermWindow::iLineNumbers);
  EXPECT_TRUE(EditState::ShowLineNumbers);
  EXPECT_TRUE(ModMenus::GetItemChecked(TermWindow::Menu, TermWindow::iLineNumbers));
  // Running the item again switches the setting back, so the mark must go as well.
  RunItem(TermWindow::iLineNumbers);
  EXPECT_FALSE(ModMenus::GetItemChecked(TermWindow::Menu, TermWindow::iLineNumbers));
}

// The date and time of day are the calendar's, whatever the program's
// clock says.
TEST_F(TermWindowTest, ClearingLeavesTheDateAndTimeAndAnEmptyLineUnderTheDefaultTitle) {
  // The notebook's line is compared down to the second with a time read later, so both must come
  // from one calendar setting. It is set here and handed back to the computer's before the
  // comparisons.
  Platform::SetCalendar(Platform::UtcSeconds());
  PutProgramClockBehind();
  TermWindow::ClearNotebook();
  TermWindow::SetDefaultTitle();
  char now[25] = "";
  RealTime::ToAltDate(RealTime::GetCalendarTime(), now, true, false);
  // Without the time the date takes 11 characters, as in "11-Dec-2026", which with the terminating
  // zero fills the array exactly.
  char today[12] = "";
  RealTime::ToAltDate(RealTime::GetCalendarTime(), today, false, false);
  Platform::UseComputerCalendar();
  EXPECT_EQ(Lines(), (std::vector<std::string>{now, ""}));
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d\d-[A-Z][a-z][a-z]-\d{4} \d\d:\d\d:\d\d)"))) << now;
  EXPECT_EQ(std::string(Shell::ListTitle), std::string("Notebook_") + today);
}

TEST_F(TermWindowTest, SavingNamesTheFileByTheTxtRuleAndReadsBackLineForLine) {
  const std::vector<std::string> text = {"first", "", "third line"};
  // Only a dot in the last part of the path counts as an extension: "notes.log" keeps its name,
  // while "dotted.d/plain" gets ".txt" although its folder has a dot. The file named after the
  // title has no folder and lands in the current directory, the scratch folder.
  const struct {
    std::string fileName;  // TermWindow::FileName before Save
    std::string written;   // the file that results
  } cases[] = {
      {"", std::string(Shell::ListTitle) + ".txt"},
      {Path("notes"), Path("notes.txt")},
      {Path("notes.log"), Path("notes.log")},
      {Path("dotted.d/plain"), Path("dotted.d/plain.txt")},
  };
  // Made beforehand, because saving into a folder that does not exist fails.
  std::filesystem::create_directories(folder / "dotted.d");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    SetLines(text);
    Strings::Assign(TermWindow::FileName, Z(c.fileName));
    RunItem(TermWindow::iSave);
    EXPECT_EQ(FileLines(c.written), text);
  }
  // Save As proposes and keeps the chosen name.
  FileSelect::PushChoice(Z(Path("chosen")));
  EXPECT_TRUE(TermWindow::SaveNotebookAs());
  EXPECT_EQ(FileLines(Path("chosen.txt")), text);
  // The name is kept as chosen; ".txt" is added when the file is written and does not become part
  // of FileName.
  EXPECT_EQ(std::string(TermWindow::FileName), Path("chosen"));
  EXPECT_FALSE(TermWindow::SaveNotebookAs());  // cancelled: nothing queued
}

// A second run of the day saves under the first one's name: the notebook
// it holds is replaced only when the operator says so, Cancel the default
// (as a quit request or nobody at the screen answer), and the notebook
// stays whole meanwhile even with "Clear when Saved" on.
TEST_F(TermWindowTest, SavingOverAFileOfTheNameAsksFirst) {
  const std::string name = std::string(Shell::ListTitle) + ".txt";
  {
    // The inner block closes the stream, so the earlier file is complete on disk before the
    // notebook is saved over it.
    std::ofstream earlier(Path(name));
    earlier << "Scale file saved.\n";
  }
  // Set without the extension; the question must still be about the ".txt" file that would be
  // replaced.
  Strings::Assign(TermWindow::FileName, Z(Path(Shell::ListTitle)));
  TermWindow::SetClearEnable(true);
  const std::vector<std::string> text = {"second", "run"};
  SetLines(text);
  // The order matters, as the cases share one file and one notebook: the two refusals must leave
  // both as they were, and only the last answer, 2, replaces the file and clears the notebook.
  const struct {
    int answer;  // 0: none queued
    std::vector<std::string> file;
  } cases[] = {{0, {"Scale file saved."}}, {1, {"Scale file saved."}}, {2, text}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    if (c.answer != 0) Alert::PushAnswer(c.answer);
    // On the headless screen the text of an alert goes to the standard error stream, where it can
    // be read back.
    testing::internal::CaptureStderr();
    RunItem(TermWindow::iSave);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find(name + " already exists. Do you want to replace it?"), std::string::npos) << shown;
    EXPECT_EQ(FileLines(Path(name)), c.file);
    EXPECT_EQ(Lines() == text, c.answer != 2) << "the notebook is cleared only once saved";
  }
}

TEST_F(TermWindowTest, ClearWhenSavedClearsOnlyAfterASuccessfulSave) {
  TermWindow::SetClearEnable(true);
  const std::vector<std::string> text = {"kept", "lines"};
  SetLines(text);
  testing::internal::CaptureStderr();
  // The folder is missing, so the save fails. Clearing is on, and yet the lines must remain, as
  // this is their only copy.
  EXPECT_FALSE(TermWindow::StoreNotebook(Z(Path("missing/folder/nb"))));
  const std::string alert = testing::internal::GetCapturedStderr();
  char error[81] = "";
  // IOBase::Result still holds the error of the failed save; its message is fetched here to
  // compare it with the one in the alert.
  IOFiles::Message(IOBase::Result, error);
  EXPECT_NE(alert.find(std::string("Saving Failed:: ") + error), std::string::npos) << alert;
  EXPECT_NE(IOBase::Result, 0);
  EXPECT_EQ(Lines(), text);

  EXPECT_TRUE(TermWindow::StoreNotebook(Z(Path("nb"))));
  EXPECT_EQ(FileLines(Path("nb.txt")), text);
  const std::vector<std::string> after = Lines();
  // A cleared notebook is not empty: it has a line with the date and time and an empty line after
  // it.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(after[0], "kept");
  EXPECT_EQ(after[1], "");
}

TEST_F(TermWindowTest, SetLengthIsClampedAndAnUnchangedAnswerDoesNothing) {
  // Limits run from 100 to 100000, so 50 and -3 become 100 and 200000 becomes 100000. The second
  // 5000 equals the limit in force and must leave the limit and the item's text as they are.
  const struct {
    const char* typed;
    std::int32_t limit;
  } cases[] = {{"50", 100}, {"200000", 100000}, {"5000", 5000}, {"5000", 5000}, {"-3", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    AnswerNumber(c.typed);
    RunItem(TermWindow::iLength);
    EXPECT_EQ(TermWindow::GetMaxLength(), c.limit);
    EXPECT_EQ(ItemText(TermWindow::Menu, TermWindow::iLength), "Set Length... (" + std::to_string(c.limit) + ")");
  }
}

TEST_F(TermWindowTest, AtItsLimitTheNotebookKeepsTheLastLines) {
  for (int n = 1; n <= 25000; ++n) TermIO::WriteLine(Z("line " + std::to_string(n)));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 20000u);
  // Of 25000 lines the last 20000 stay, so the first one left is 25000 - 20000 + 1 = 5001. The
  // date line and the empty line of the cleared notebook have been pushed out too.
  EXPECT_EQ(lines.front(), "line 5001");
  EXPECT_EQ(lines.back(), "line 25000");
}

TEST_F(TermWindowTest, FontSizesStayWithin6To48) {
  // Sizes outside the range are taken to its nearer end: 0 and -4 give 6, and 99 gives 48.
  const struct {
    const char* typed;
    int size;
  } cases[] = {{"0", 6}, {"99", 48}, {"-4", 6}, {"14", 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    AnswerNumber(c.typed);
    RunItem(TermWindow::iFont);
    ModWindow::WindowParameters p;
    TermWindow::GetWindowParameters(p);
    EXPECT_EQ(p.fontSize, c.size);
    int lines = 0, columns = 0;
    ANSITerm::GetSize(TermWindow::Terminal, lines, columns);
    // Even at size 48 the window has to hold at least one row and one column.
    EXPECT_GT(lines, 0);
    EXPECT_GT(columns, 0);
  }
}

TEST_F(TermWindowTest, MergeAppendsAnyFileOrFailsKeepingTheNotebook) {
  // Each part tries one rule: a zero byte is dropped and a carriage return before the line feed
  // removed, giving "binary"; 1000 characters are split into three lines of 256 and one of 232;
  // the last line counts although no line feed ends it.
  std::string binary = "bin";
  // Appended as a character, since a literal with a zero inside would end there when turned into a
  // string.
  binary += '\0';
  binary += "ary\r\n";
  binary += std::string(1000, 'x') + "\n";
  binary += std::string("\x01\xff tail");
  { std::ofstream(Path("binary.dat"), std::ios::binary) << binary; }
  // A folder can be chosen like a file but cannot be read as one, so merging it must fail just as
  // a missing file does.
  std::filesystem::create_directories(folder / "sub");
  const std::vector<std::string> before = {"notebook line"};
  const struct {
    std::string name;
    bool merged;
    std::vector<std::string> lines;  // after "Merged file: "
  } cases[] = {
      {Path("binary.dat"),
       true,
       {"binary", std::string(256, 'x'), std::string(256, 'x'), std::string(256, 'x'), std::string(232, 'x'),
        "\x01\xff tail"}},
      {Path("missing.txt"), false, {}},
      {Path("sub"), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, so the lines one merge added are not there for the next.
    SetLines(before);
    FileSelect::PushChoice(Z(c.name));
    testing::internal::CaptureStderr();
    RunItem(TermWindow::iMerge);
    const std::string alert = testing::internal::GetCapturedStderr();
    std::vector<std::string> expected = before;
    if (c.merged) {
      expected.push_back("");
      expected.push_back("Merged file: " + c.name);
      expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    }
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(alert.find("Merge failed") != std::string::npos, !c.merged) << alert;
  }
}

// A heap the platform gives no block above 4 MB.
class SmallHeapNotebook : public TermWindowTest {
 protected:
  void SetUp() override {
    // Blocks must go back to the functions they came from, so the buffers are shut down before the
    // memory functions are exchanged. The fixture's set-up comes after that and runs on the small
    // heap.
    Buffer::Shutdown();
    // Exactly 4 MB is still granted; only a larger request gets a null pointer.
    Buffer::SetSystemMemory(
        {[](std::size_t size) -> void* { return size > (std::size_t{4} << 20) ? nullptr : std::malloc(size); },
         std::free});
    TermWindowTest::SetUp();
  }
  void TearDown() override {
    // The notebook is taken down while its heap still exists. The usual memory functions follow,
    // and the buffer module is started again for the tests that run later in this program.
    TermWindowTest::TearDown();
    Buffer::Shutdown();
    Buffer::SetSystemMemory({std::malloc, std::free});
    Buffer::InitModule();
  }
};

TEST_F(SmallHeapNotebook, AFileTooLargeForTheHeapIsNotMergedAndSaysWhy) {
  { std::ofstream(Path("huge.txt"), std::ios::binary) << std::string(std::size_t{8} << 20, 'h'); }
  SetLines({"notebook line"});
  FileSelect::PushChoice(Z(Path("huge.txt")));
  testing::internal::CaptureStderr();
  RunItem(TermWindow::iMerge);
  const std::string alert = testing::internal::GetCapturedStderr();
  // The file of 8 MB is above the largest block the heap gives. The failed merge must leave no
  // trace, neither part of the text nor the "Merged file" heading.
  EXPECT_EQ(Lines(), std::vector<std::string>{"notebook line"});
  EXPECT_NE(alert.find("Merge failed: memory full (open) or file will not fit (load)"), std::string::npos) << alert;
}

TEST_F(TermWindowTest, AMergedFileKeepsAtMostTheLineLimit) {
  TermWindow::SetMaxLength(100);
  {
    std::ofstream file(Path("long.txt"));
    for (int n = 1; n <= 500; ++n) file << "row " << n << "\n";
  }
  // Under the limit of 100 the last rows of the file win: of 500 the first one kept is 500 - 100 +
  // 1 = 401.
  ASSERT_TRUE(TermWindow::Revert(Z(Path("long.txt")), false));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.front(), "row 401");
  EXPECT_EQ(lines.back(), "row 500");
}

TEST_F(TermWindowTest, AppendedNotebookLoadsBackAndALoadBeyondTheEndIsRefused) {
  const std::vector<std::string> text = {"alpha", "", "gamma " + std::string(300, 'g')};
  const std::string name = Path("block.bin");
  IOBytes::FileHandle file;
  ASSERT_TRUE(IOBytes::Open(Z(name), nullptr, IOBytes::ModeRead | IOBytes::ModeWrite | IOBytes::ModeCreate, file));
  std::int32_t count = 5;
  // These five bytes stand in front of the notebook's block, so the block begins at position 5,
  // the offset given to the calls below.
  ASSERT_TRUE(IOBytes::Write(file, count, "HEAD:"));
  SetLines(text);
  std::int32_t size = 0;
  ASSERT_TRUE(TermWindow::AppendNotebook(file, 5, size));
  EXPECT_GT(size, 0);

  SetLines({"other"});
  const std::vector<std::string> other = Lines();
  testing::internal::CaptureStderr();
  // Both calls ask for one byte more than the file has, once through the size and once through the
  // start. The notebook must be unchanged after each refusal, so the range has to be checked
  // before the old lines go.
  EXPECT_FALSE(TermWindow::LoadNotebook(file, 5, size + 1));
  EXPECT_FALSE(TermWindow::LoadNotebook(file, 6, size));
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_NE(alerts.find("Loading notebook failed:: end of file"), std::string::npos) << alerts;
  EXPECT_EQ(Lines(), other);

  ASSERT_TRUE(TermWindow::LoadNotebook(file, 5, size));
  // The third line has 306 characters and comes back in two: "gamma " with 250 letters makes 256,
  // and the other 50 follow on a line of their own.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha", "", "gamma " + std::string(250, 'g'), std::string(50, 'g')}));
  // A block of size 0 is valid and gives a notebook with no lines, not even the date line that
  // clearing writes.
  EXPECT_TRUE(TermWindow::LoadNotebook(file, 0, 0));
  EXPECT_TRUE(Lines().empty());

  SetLines(text);
  ASSERT_TRUE(IOBytes::SetPosition(file, 0, 0));
  ASSERT_TRUE(TermWindow::StoreRange(file, 1, 2));
  IOBytes::Close(file);
  EXPECT_EQ(FileLines(name).front(), "alpha");
}

TEST_F(TermWindowTest, FunctionKeysAreIgnoredAndTheCloseBoxHides) {
  Send(KeyActivate);
  EXPECT_TRUE(TermWindow::InPollLoop);
  const std::vector<std::string> before = Lines();
  const auto cursor = std::make_pair(EditState::CursorLine, EditState::CursorColumn);
  // F5 would undelete a line, F11 start GOLD, F15 nothing; none reaches the editor.
  for (const int key : {KeyF1 + 3, KeyF1 + 4, KeyF1 + 10, KeyF15}) {
    Send(key);
    Send(KeyCharacter, 'x');
  }
  std::vector<std::string> typed = before;
  typed.back() = "xxxx";
  EXPECT_EQ(Lines(), typed);
  EXPECT_NE(cursor, std::make_pair(EditState::CursorLine, EditState::CursorColumn));
  Send(KeyWindowClose);
  EXPECT_FALSE(TermWindow::Visible);
  EXPECT_FALSE(Windows::IsVisible(ModWindow::GetMacWindow(TermWindow::Window)));
  // Closing only hides the window; the same notebook can be brought back without installing it
  // again.
  TermWindow::ToFront();
  EXPECT_TRUE(TermWindow::Visible);
  EXPECT_TRUE(TermWindow::IsInFront());
  Send(KeyWindowClose);
  RunItem(TermWindow::iOpen);
  EXPECT_TRUE(TermWindow::IsInFront());
  EXPECT_TRUE(TermWindow::InPollLoop);
  // The notebook stands in for the console window.
  EXPECT_FALSE(Windows::IsVisible(ModWindow::GetMacWindow(Shell::RootWindow)));
}

TEST_F(TermWindowTest, ActivationEnablesTheEditMenuAndMovesToTheNewLines) {
  Send(KeyDeactivate);
  EXPECT_FALSE(TermWindow::InPollLoop);
  // Switched off by hand, so that the check below can only succeed if activation switches it on.
  ModMenus::EnableItem(EditMenus::Menu, EditMenus::kCut, false);
  for (int n = 1; n <= 80; ++n) TermIO::WriteLine(Z("new " + std::to_string(n)));
  Send(KeyActivate);
  EXPECT_TRUE(TermWindow::InPollLoop);
  EXPECT_TRUE(ModMenus::GetItemEnabled(EditMenus::Menu, EditMenus::kCut));
  // The 80 lines arrived while the notebook was inactive; activation takes the cursor to the start
  // of the last one.
  EXPECT_EQ(EditState::CursorLine, TermWindow::GetLength());
  EXPECT_EQ(EditState::CursorColumn, 1);
  EXPECT_EQ(TermWindow::ActiveLines, TermWindow::GetLength());
}

// The notebook's terminal rows as shown, trailing blanks cut.
std::vector<std::string> ShownRows() {
  int rows = 0, columns = 0;
  ANSITerm::GetSize(TermWindow::Terminal, rows, columns);
  std::vector<std::string> shown;
  char row[ANSITerm::kMaxColumns + 1] = "";
  for (int r = 1; r <= rows; ++r) {
    // Terminal rows count from 1, while the vector returned counts from 0.
    ANSITerm::ScreenLine(TermWindow::Terminal, r, row);
    shown.emplace_back(row);
  }
  return shown;
}

// Lines written while the notebook is hidden (a run's) show when "Show
// Notebook" brings it back (bound to ToFront by the program, to DoOpen by
// default): a short notebook from its first line, a long one down to its
// last; no row stays blank that a line belongs in.
TEST_F(TermWindowTest, ShowingTheNotebookDrawsTheLinesWrittenWhileItWasHidden) {
  for (const auto show : {TermWindow::ToFront, TermWindow::DoOpen}) {
    // Two lines leave rows free in the window, while 60 are more than it can show, so both ways of
    // placing the text are covered.
    for (const int written : {2, 60}) {
      SCOPED_TRACE(written);
      TermWindow::Close();
      TermWindow::ClearNotebook();
      // The window is closed by now, so these lines reach the buffer without being seen; drawing
      // them is left to the call that shows it.
      for (int n = 1; n <= written; ++n) TermIO::WriteLine(Z("run line " + std::to_string(n)));
      TermIO::Flush();
      show();
      ASSERT_TRUE(TermWindow::Visible);
      const std::vector<std::string> lines = Lines();
      const std::vector<std::string> shown = ShownRows();
      ASSERT_FALSE(shown.empty());
      // A notebook longer than the window is expected to end in its last row: with 62 lines and 20
      // rows, the first row shows the line at index 42. A shorter one starts at index 0, and the
      // loop stops at its last line.
      const std::size_t first = lines.size() > shown.size() ? lines.size() - shown.size() : 0;
      for (std::size_t r = 0; r < shown.size() && first + r < lines.size(); ++r) {
        EXPECT_EQ(shown[r], lines[first + r]) << "row " << r + 1;
      }
    }
  }
}

// A long line the program writes itself goes into lines that the window
// shows whole at its size as installed, broken at blanks; a word wider
// than the window keeps a line of its own.
TEST_F(TermWindowTest, ALongLineWrittenToFitIsShownWhole) {
  const std::string wide(100, 'x');
  const std::string texts[] = {
      "Calibration aborted.   No new records stored: every position keeps its records of before.",
      "The file " + wide + " is named whole.",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TermWindow::ClearNotebook();
    // Clearing leaves lines of its own; the count taken here tells them from the lines that
    // WriteFitting adds.
    const std::size_t before = Lines().size();
    TermWindow::WriteFitting(Z(text));
    TermIO::Flush();
    TermWindow::ToFront();
    int rows = 0, columns = 0;
    ANSITerm::GetSize(TermWindow::Terminal, rows, columns);
    // The text must be wider than the window, or nothing would need to be broken and the checks
    // below would prove little.
    ASSERT_GT(text.size(), static_cast<std::size_t>(columns));
    const std::vector<std::string> lines = Lines();
    const std::vector<std::string> written(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    ASSERT_GE(written.size(), 2u);
    std::string joined;
    for (const std::string& line : written) {
      // One blank is put back for each break, so the joined lines can be compared with the text
      // written.
      joined += (joined.empty() ? "" : " ") + line;
      if (line.find(wide) == std::string::npos) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
        const std::vector<std::string> shown = ShownRows();
        EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line;
      } else {
        EXPECT_EQ(line, wide);
      }
    }
    std::string single = text;
    // Of a run of blanks only one is kept, so the expected text has "aborted. No" where the
    // original has three blanks. std::unique moves the kept characters forward, and erase cuts off
    // what is left behind them.
    single.erase(std::unique(single.begin(), single.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                 single.end());
    EXPECT_EQ(joined, single);
  }
}

TEST_F(TermWindowTest, WindowPlacementFitsTheScreen) {
  ModWindow::WindowParameters p;
  // The window is asked for 15 from the left and 82 from the top, 507 wide and 280 high; the edges
  // checked below follow from these.
  TermWindow::ClipWindow(p, 15, 82, 100, 507, 80, 280);
  EXPECT_EQ(p.left, 15);
  EXPECT_EQ(p.top, 20 + 82);
  EXPECT_EQ(p.right, 15 + 507);
  EXPECT_EQ(p.bottom, 102 + 280);
  // Offsets beyond the screen keep the minimum distances.
  TermWindow::ClipWindow(p, 900, 900, 100, 507, 80, 280);
  EXPECT_EQ(p.left, 0);
  // With the offset too large, the top stops at 480 - 80 = 400, which keeps the minimum of 80
  // given in the call.
  EXPECT_EQ(p.top, 480 - 80);
  EXPECT_EQ(p.bottom, 480 + 6);
  // Zoom Out fills the screen, Zoom In gives the window back.
  ModWindow::WindowParameters installed, zoomed, back;
  TermWindow::GetWindowParameters(installed);
  RunItem(TermWindow::iZoomOut);
  TermWindow::GetWindowParameters(zoomed);
  // Heights are compared and not fixed numbers, so the check does not depend on the size that
  // zooming arrives at.
  EXPECT_GT(zoomed.bottom - zoomed.top, installed.bottom - installed.top);
  RunItem(TermWindow::iZoomIn);
  TermWindow::GetWindowParameters(back);
  EXPECT_EQ(back.bottom - back.top, installed.bottom - installed.top);
  TermWindow::ToFront();
  TermWindow::ResetFrontWindowPosition();
  ModWindow::WindowParameters moved;
  TermWindow::GetWindowParameters(moved);
  EXPECT_EQ(moved.top, 64);
  EXPECT_EQ(moved.left, 64);
}

TEST_F(TermWindowTest, ConsoleLinesOfASimulatedInterfaceAreShownSavedAndReadBack) {
  {
    // The inner block ends the interface before the notebook is examined, so the lines must
    // outlast the device that produced them.
    const SimulatedQRN55 interface("NOTEBK01");
    ASSERT_TRUE(interface.Open());
    ADMeasure::TestWriteMode = 3;
    for (const double amplitude : {0.5, 1.0, 2.0}) {
      TermIO::WriteString("Square wave on DAC 0, ADC 0:");
      TermIO::WriteRealFixed(ADMeasure::Gain(0, 0, amplitude, 2e-5), 9, 4);
      TermIO::WriteLn();
    }
  }
  TermWindow::Update();
  const std::vector<std::string> lines = Lines();
  // Three measured lines come after the two of a cleared notebook, which makes at least five.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines.back().find("Square wave on DAC 0, ADC 0:"), std::string::npos);
  // The notebook window shows the last lines.
  char row[ANSITerm::kMaxColumns + 1] = "";
  int rows = 0, columns = 0;
  ANSITerm::GetSize(TermWindow::Terminal, rows, columns);
  bool shown = false;
  for (int r = 1; r <= rows; ++r) {
    ANSITerm::ScreenLine(TermWindow::Terminal, r, row);
    // A row may show only the beginning of a line wider than the window, so it is enough that the
    // line begins with the row's text. An empty row would match any line and is left out.
    shown = shown || (lines.back().rfind(row, 0) == 0 && row[0] != 0);
  }
  EXPECT_TRUE(shown);
  // The date of the day would change the picture.
  TermWindow::SetTitle("Notebook_11-Dec-2026");
  // The date line is given a fixed text of the same form, so the picture is the same on whatever
  // day the test runs.
  BufferText::Replace(Shell::List, 1, "11-Dec-2026 10:00:00");
  TermWindow::Update();
  EXPECT_TRUE(MatchesGolden(Desktop::Compose(), "notebook_window"));

  ASSERT_TRUE(TermWindow::StoreNotebook(Z(Path("run"))));
  // Read after saving: "Clear when Saved" is off here, so the notebook still holds the lines that
  // went into the file.
  const std::vector<std::string> saved = Lines();
  EXPECT_EQ(FileLines(Path("run.txt")), saved);
  // With the notebook cleared, the lines compared at the end can only have come from the file.
  TermWindow::ClearNotebook();
  ASSERT_TRUE(TermWindow::Revert(Z(Path("run.txt")), false));
  EXPECT_EQ(Lines(), saved);
}

}  // namespace
