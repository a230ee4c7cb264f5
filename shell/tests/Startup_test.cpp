// The program's whole life, headless on the virtual clock, with a test
// definition registered in place of the program's.
#include "shell/Startup.h"

#include "dialogs/Alert.h"
#include "foundation/Buffer.h"
#include "foundation/BufferText.h"
#include "foundation/Strings.h"
#include "platform/Gestalt.h"
#include "platform/Resources.h"
#include "platform/Scrap.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/Shell.h"
#include "shell/UserQueue.h"
#include "shell/tests/Session_fixture.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the test's start procedure does, and what it saw.
using Body = void (*)();
// Set by a test before Run and called by TestStart; when null, the start procedure returns at
// once.
Body body = nullptr;
std::string events;  // what ran, in order
std::vector<std::string> notebook;
bool logoShownAtStart = false;
bool logoWindowAtStart = false;

// Has to run inside the start procedure: the shell's buffers are gone once Main returns, so tests
// look for lines in this copy. Records count from 1.
void KeepNotebook() {
  notebook.clear();
  for (std::int32_t n = 1; n <= BufferText::RecordCount(Shell::List); ++n) {
    char text[256];
    BufferText::Get(Shell::List, n, text);
    notebook.emplace_back(text);
  }
}

// The logo's state is taken before the body runs, because a body such as AboutLogo may change it.
// The notebook is copied after the body, so it also holds what the body printed.
bool TestStart() {
  events += "start;";
  logoShownAtStart = MacEnv::LogoShown;
  logoWindowAtStart = MacEnv::LogoWindowPtr != nullptr;
  if (body != nullptr) body();
  KeepNotebook();
  return true;
}

void TestDefine() {
  Strings::Assign(MacEnv::LongName, "Tester");
  Strings::Assign(MacEnv::ShortName, "Tester");
  MacEnv::StartupProc = TestStart;
}

// Console input until the program is to end, the codes kept.
std::vector<int> codes;
// The code of the call during which Terminated gets set is kept too, so it is the last one in
// codes. If the flag is already set on entry, nothing is read and codes stays empty.
void ReadUntilTerminated() {
  while (!MacEnv::Terminated) {
    char character = 0;
    int code = 0;
    ANSITerm::Input(Shell::RootTerminal, character, code);
    codes.push_back(code);
  }
}

void ExitP() { events += "p;"; }
void ExitQ() { events += "q;"; }
void ExitR() {
  // The exit procedures run before the heap and the logo go.
  events += Buffer::Lookup("/Shell/List") != nullptr ? "r(heap" : "r(no heap";
  events += MacEnv::LogoWindowPtr != nullptr ? ",logo);" : ",no logo);";
}

// Runs Startup::Main in the test's own process, with TestDefine supplying the program. Steps for
// Headless are queued before Run, and the results are read afterwards from the globals above,
// which SetUp clears because they are shared by the tests.
class StartupTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    body = nullptr;
    events.clear();
    notebook.clear();
    codes.clear();
    MacEnv::RegisterProgram(TestDefine);
  }
  void TearDown() override {
    MacEnv::RegisterProgram(nullptr);
    // One test loads a resource text of its own; without this the tests after it would start with
    // those resources.
    Resources::Load(Resources::ShippedText());
    SessionTest::TearDown();
  }

  // Runs the program with the arguments (argument 0 added); the alerts'
  // text goes to stderr, which is returned, the exit status to status.
  static std::string Run(std::vector<std::string> arguments, int& status) {
    // Argument 0 goes in before the pointers are taken, since an insertion moves the strings and
    // would leave earlier pointers dangling. The strings are this function's own copies, so Main
    // gets writable text that lasts for the whole call.
    arguments.insert(arguments.begin(), "tester");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    testing::internal::CaptureStderr();
    // The count includes argument 0 but not the null pointer that closes argv.
    status = Startup::Main(static_cast<int>(arguments.size()), argv.data(), envp);
    return testing::internal::GetCapturedStderr();
  }
  // A run that ends normally, with exit status 0.
  static std::string Run(std::vector<std::string> arguments) {
    int status = -1;
    std::string shown = Run(std::move(arguments), status);
    EXPECT_EQ(status, 0);
    return shown;
  }
};

TEST_F(StartupTest, CommandLines) {
  Run({});
  EXPECT_STREQ(MacEnv::CommandLine, "");
  Run({"x"});
  EXPECT_STREQ(MacEnv::CommandLine, "\"x\"");
  // A document opened from outside follows the arguments after a bare comma, while arguments are
  // parted by a comma and a space. The next run no longer shows "d": an opened document is used up
  // by one run.
  Headless::Open("d");
  Run({"x"});
  EXPECT_STREQ(MacEnv::CommandLine, "\"x\",\"d\"");
  Run({"-a", "b c"});
  EXPECT_STREQ(MacEnv::CommandLine, "\"-a\", \"b c\"");
}

TEST_F(StartupTest, ArgumentsThatDoNotFitAreLeftOutWholeAndReported) {
  // 4 x 250 characters of arguments fill 4 x 252 + 3 x 2 = 1,014; the
  // fifth and everything after it stay out, also the short last one.
  const std::string long1(250, 'a');
  // The fifth argument would add 2 + 16 = 18 characters and bring the line to 1,032. The "6" would
  // add only 5, but it is counted as left out as well, hence 2 in the report.
  Run({long1, long1, long1, long1, "fifth-argument", "6"});
  EXPECT_EQ(Strings::Length(MacEnv::CommandLine), 1014);
  EXPECT_EQ(std::string(MacEnv::CommandLine).back(), '"');
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "The command line is full: 2 arguments left out."),
            notebook.end());

  // The two documents fail for different reasons, each with its own report: the first path is over
  // 255 bytes by itself, the second is short enough but finds the line already full at 1,014.
  Headless::Open(std::string(300, 'p'));
  Headless::Open(std::string(20, 'q'));
  Run({long1, long1, long1, long1});
  EXPECT_EQ(Strings::Length(MacEnv::CommandLine), 1014);
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "1 document not opened: a path is longer than 255 bytes."),
            notebook.end());
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), "The command line is full: 1 argument left out."),
            notebook.end());
}

TEST_F(StartupTest, NoLogoInAnyCaseAndAnywhere) {
  Run({"x"});
  EXPECT_TRUE(logoShownAtStart);
  for (const char* argument : {"-NOLOGO", "-nologo", "/home/a-NoLoGo-b/doc.txt"}) {
    // TestStart notes the logo window before it calls this body, so the check below concerns the
    // logo of the start-up and not one that AboutLogo might open.
    body = MacEnv::AboutLogo;
    Run({"x", argument});
    EXPECT_FALSE(logoWindowAtStart) << argument;
    EXPECT_TRUE(MacEnv::LogoSuppressed);
  }
}

TEST(GetFromCommandLine, FetchesTheArgumentAKeyEnds) {
  char program[] = "m";
  char x[] = "-X";
  char abc[] = "abc";
  char* argv[] = {program, x, abc};
  MacEnv::BuildCommandLine(3, argv);
  struct Case {
    const char* key;
    bool found;
    const char* result;
  };
  // The match ignores case, but the result keeps the command line's spelling: "-x" gives "-X". The
  // key "ab" ends inside the last argument and is not found. A failed search leaves the result
  // alone, which the "old" put there beforehand shows.
  for (const Case c : {Case{"-X", true, "-X"}, Case{"-x", true, "-X"}, Case{"-Y", false, "old"},
                       Case{"ab", false, "old"}, Case{"", false, "old"}}) {
    char result[256] = "old";
    EXPECT_EQ(MacEnv::GetFromCommandLine(result, std::string_view(c.key)), c.found) << c.key;
    EXPECT_STREQ(result, c.result) << c.key;
  }
  // A key that ends inside a quoted argument that goes on: the next
  // separator gives an empty result.
  char result[256] = "old";
  Strings::Assign(MacEnv::CommandLine, "\"abc\", \"x\"");
  EXPECT_TRUE(MacEnv::GetFromCommandLine(result, "a"));
  EXPECT_STREQ(result, "");
  // Without quotes, a space or a comma ends an argument. Here a key may be just the start of one:
  // "file" fetches all of "file.txt". The last argument, "-g", is ended by the end of the line.
  Strings::Assign(MacEnv::CommandLine, "-f file.txt,-g");
  EXPECT_TRUE(MacEnv::GetFromCommandLine(result, "-f"));
  EXPECT_STREQ(result, "-f");
  EXPECT_TRUE(MacEnv::GetFromCommandLine(result, "file"));
  EXPECT_STREQ(result, "file.txt");
  EXPECT_TRUE(MacEnv::GetFromCommandLine(result, "-g"));
  EXPECT_STREQ(result, "-g");
}

TEST(AlertAndExit, AnEmptyMessageOnlySetsTheFlag) {
  // No fixture resets the flag for this test, so it is cleared here and again at the end, where a
  // leftover true would reach later tests.
  MacEnv::Terminated = false;
  testing::internal::CaptureStderr();
  MacEnv::AlertAndExit("");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(MacEnv::Terminated);
  MacEnv::Terminated = false;
}

TEST_F(StartupTest, TheCarbonLibVersionCheck) {
  struct Case {
    bool answers;
    std::int32_t version;
    bool fails;
  };
  // 0x15F is the last value below the limit and 0x160 the first that passes. Neither a missing
  // answer nor an answer of 0 counts as too old.
  for (const Case c : {Case{true, 0x15F, true}, Case{true, 0x160, false}, Case{false, 0, false},
                       Case{true, 0, false}}) {
    // An answer stays set until cleared, so the case without one would otherwise see the version
    // of the case before it.
    Gestalt::ClearAnswers();
    if (c.answers) Gestalt::SetAnswer(0x63626F6E, c.version);
    int status = -1;
    const std::string shown = Run({}, status);
    EXPECT_EQ(shown.find("CarbonLib version 1.6 or later required!") != std::string::npos, c.fails) << c.version;
    EXPECT_EQ(MacEnv::Terminated.load(), c.fails) << c.version;
    // A program that cannot go on does not end as if it had succeeded.
    EXPECT_EQ(status, c.fails ? MacEnv::kExitFailed : 0) << c.version;
  }
}

TEST_F(StartupTest, WithoutMenuBar129TheProgramEndsAndStillShutsDown) {
  // The resources hold a menu and a window but no menu bar, so start-up fails at that point only.
  ASSERT_TRUE(Resources::Load("menu 1 \"Mereth\"\n  1 item \"About Mereth...\"\nwindow 143 at 4 44 size 500 300 proc 8 "
                              "title \"List\"\n"));
  body = [] {
    UserQueue::InstallAfterProc(ExitP);
    ReadUntilTerminated();
  };
  // This key is never read: Terminated is already set when the body starts, so its loop does not
  // run once. That is why codes is empty and a step is still pending, although the start and exit
  // procedures both ran.
  Headless::Wait(5);
  Headless::Key('a', 'a', 0);
  int status = -1;
  const std::string shown = Run({}, status);
  EXPECT_NE(shown.find("Menu resource could not be loaded!"), std::string::npos);
  EXPECT_EQ(status, MacEnv::kExitFailed);
  EXPECT_EQ(events, "start;p;");
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(Headless::PendingSteps(), 1u);
  EXPECT_EQ(Windows::FirstWindow(), nullptr);
}

TEST_F(StartupTest, AStartProcedureThatReturnsAtOnceGetsTheWholeShutDown) {
  // Exit procedures run last installed first. ExitR goes first and still finds the heap and the
  // logo, both of which are gone when Run returns.
  body = [] {
    UserQueue::InstallAfterProc(ExitP);
    UserQueue::InstallAfterProc(ExitQ);
    UserQueue::InstallAfterProc(ExitR);
  };
  Run({});
  EXPECT_EQ(events, "start;r(heap,logo);q;p;");
  EXPECT_EQ(MacEnv::LogoWindowPtr, nullptr);
  EXPECT_EQ(Windows::FirstWindow(), nullptr);
  EXPECT_EQ(Buffer::Lookup("/Shell"), nullptr);
  EXPECT_EQ(MacEnv::theMenuBar, nullptr);
}

TEST_F(StartupTest, TheStartProcedureFindsTheClipboardsTextInThePasteBuffer) {
  const char text[] = "first\rsecond";
  // The size leaves out the literal's closing zero, which is not part of the clipboard's text. The
  // carriage return parts the two records expected below.
  ASSERT_EQ(Scrap::PutScrapFlavor(Scrap::kText, std::span<const char>(text, sizeof text - 1)), Scrap::kNoErr);
  body = [] {
    const BufferText::TextBuffer paste = Buffer::Lookup("/User/Edit.Paste");
    // A failed ASSERT leaves only this lambda, not the test; "paste;" is then missing from events.
    ASSERT_NE(paste, nullptr);
    ASSERT_EQ(BufferText::RecordCount(paste), 2);
    char line[256];
    BufferText::Get(paste, 2, line);
    EXPECT_STREQ(line, "second");
    events += "paste;";
  };
  Run({});
  EXPECT_EQ(events, "start;paste;");
}

void Go() { events += ModMenus::ExecutingMenuProc() ? "go(in menu);" : "go;"; }

TEST_F(StartupTest, AMenuItemRunsInsideInputWhichThenGivesTheMenuCode) {
  body = [] {
    ModMenus::CreateMenu(ModMenus::FileMenu, "File");
    ModMenus::AppendItem(ModMenus::FileMenu, "Go");
    ModMenus::SetItemProc(ModMenus::FileMenu, 1, Go);
    ModMenus::SetCommandKey(ModMenus::FileMenu, 1, 'G');
    ModMenus::AppendMenu(ModMenus::FileMenu);
    ReadUntilTerminated();
  };
  // The File menu's title follows the application menu's "Mereth".
  Headless::RunScript(
      "wait 2\n"
      "key g cmd\n"
      "move 88 10\n"
      "down\n"
      "move 95 30\n"
      "up\n");
  Run({});
  EXPECT_EQ(events, "start;go(in menu);go(in menu);");
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ANSIBase::KeyMenu), 2) << testing::PrintToString(codes);
  EXPECT_EQ(codes.back(), ANSIBase::KeyNone);
}

TEST_F(StartupTest, TheQuitRequestCallsTheQuitProcedure) {
  body = [] {
    ModMenus::CreateMenu(ModMenus::FileMenu, "File");
    // The first procedure belongs to the menu item, the second to a quit request from outside. The
    // script's quit must reach only the second, whose Terminate ends the loop before the key that
    // comes 100 seconds later, so that key stays pending.
    ModMenus::AddQuitMenu([] { events += "quit item;"; }, [] {
      events += "quit request;";
      MacEnv::Terminate();
    });
    ReadUntilTerminated();
  };
  Headless::RunScript("wait 2\nquit\nwait 100\nkey a\n");
  Run({});
  EXPECT_EQ(events, "start;quit request;");
  EXPECT_EQ(Headless::PendingSteps(), 1u);
}

// The about box, opened by the start procedure; what happens next is the
// script's. Probes record whether it is still open.
std::string probes;
void Probe(void*) { probes += MacEnv::LogoShown ? "open;" : "closed;"; }
// Forces a redraw of part of the logo while the about box is open; an update must not close it.
void InvalidateLogo(void*) { Windows::InvalRect(MacEnv::LogoWindowPtr, Geometry::SetRect(0, 0, 50, 50)); }

// SetUp queues what the box has to survive: a redraw and a command-drag of another window. Each
// test then adds the one step that should close it and calls ExpectClosedBy, which queues a last
// probe and only then runs the program.
class AboutBoxTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    probes.clear();
    body = [] {
      MacEnv::AboutLogo();
      probes += "returned;";
    };
    Headless::Wait(2);
    Headless::Call(InvalidateLogo, nullptr);
    Headless::Wait(0.5);
    Headless::Call(Probe, nullptr);
    // The console window moved, by a command-drag of its title bar.
    Headless::Press(55);
    Headless::MoveTo(Geometry::Point{250, 33});
    Headless::Down();
    Headless::MoveTo(Geometry::Point{260, 60});
    Headless::Up();
    Headless::Release(55);
    Headless::Wait(0.5);
    Headless::Call(Probe, nullptr);
  }
  void ExpectClosedBy() {
    Headless::Wait(0.5);
    Headless::Call(Probe, nullptr);
    Run({});
    // The two probes from SetUp find the box open. The third leaves no trace, because the program
    // has ended before it is due; a box that stayed open would add another "open;" ahead of
    // "returned;".
    EXPECT_EQ(probes, "open;open;returned;");
    EXPECT_FALSE(MacEnv::LogoShown);
  }
};

TEST_F(AboutBoxTest, ClosesOnAKey) {
  Headless::Key('x', 'x', 0);
  ExpectClosedBy();
}

TEST_F(AboutBoxTest, ClosesOnAClickInIt) {
  Headless::Click(Geometry::Point{300, 200});
  ExpectClosedBy();
}

TEST_F(AboutBoxTest, ClosesOnAClickInAnotherWindow) {
  Headless::Click(Geometry::Point{60, 300});
  ExpectClosedBy();
}

TEST_F(AboutBoxTest, ClosesWhenTheProgramIsToEnd) {
  Headless::Quit();
  ExpectClosedBy();
  EXPECT_TRUE(MacEnv::Terminated);
}

}  // namespace
