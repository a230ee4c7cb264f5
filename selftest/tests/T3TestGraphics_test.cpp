// The test plot window on the headless layer: its panes, its buttons and
// command keys, the abort poll with and without the window, the plots.

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "TestPlot_fixture.h"
#include "foundation/TermIO.h"
#include "platform/WindowFrame.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "platform/tests/Golden_fixture.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"

namespace {

using namespace T3TestGraphics;

// Drives the test plot window on the headless layer and checks what its panes, flags and polls do.
// The tests share global state: GraphDialog, the pane pointers and the flags of TestBase, which
// buttons and command keys set. A test usually calls Initialize for a layout, chooses the buttons
// on offer with Activate, queues a key or click, and then calls the poll that reads it. Input has
// to be queued before the poll, and flags preset before it, or the checks say nothing. Tables hold
// the cases, and their loops put back by hand what one round would leave to the next.
struct PaneCase {
  bool data, top, bottom;
  // top and bottom pixel of each shown pane; 0, 0 for a hidden one
  std::array<int, 6> edges;
};

// H = 232 with the control icons.
const PaneCase kPaneCases[] = {
    {true, true, true, {2, 114, 118, 172, 176, 230}},
    {true, true, false, {2, 152, 157, 230, 0, 0}},
    {true, false, true, {2, 152, 0, 0, 157, 230}},
    {true, false, false, {2, 230, 0, 0, 0, 0}},
    {false, true, true, {0, 0, 2, 114, 118, 230}},
    {false, true, false, {0, 0, 2, 230, 0, 0}},
    {false, false, true, {0, 0, 0, 0, 2, 230}},
    {false, false, false, {0, 0, 0, 0, 0, 0}},
};

// A pane that is not shown has a null pointer; it reads as 0, 0, so it compares with the table
// like the others.
std::array<int, 2> Edges(Graphics::GraphicsWindow w) {
  if (w == nullptr) return {0, 0};
  return {w->top, w->bottom};
}

TEST_F(TestPlotTest, PanesStackWithTheirMargins) {
  for (const PaneCase& c : kPaneCases) {
    SCOPED_TRACE(::testing::Message() << c.data << c.top << c.bottom);
    // Each round lays the panes out anew over the window of the round before. With the icons the
    // window opens even without a pane, as the last row expects.
    Initialize(c.data, c.top, c.bottom, true);
    ASSERT_TRUE(DialogOpen());
    const auto d = Edges(DataWindow);
    const auto t = Edges(TopWindow);
    const auto b = Edges(BottomWindow);
    // The lowest shown pane ends 2 pixels above H: 230 of 232 here, 254 of 256 without the icons.
    EXPECT_EQ((std::array<int, 6>{d[0], d[1], t[0], t[1], b[0], b[1]}), c.edges);
    if (DataWindow != nullptr) {
      EXPECT_EQ(DataWindow->right - DataWindow->left, 503);
    }
  }
  // Without the icons H is 256.
  Initialize(true, true, true, false);
  EXPECT_EQ(Edges(DataWindow), (std::array<int, 2>{2, 126}));
  EXPECT_EQ(Edges(BottomWindow), (std::array<int, 2>{194, 254}));
  EXPECT_FALSE(GraphDialog.items[1].shown);
}

TEST_F(TestPlotTest, TheWindowSitsWhereItsRecordSaysWithAbortAndWriteState) {
  Initialize(true, false, false, true);
  const Geometry::Rect content = Windows::ContentRect(ModWindow::GetMacWindow(GraphDialog.root));
  EXPECT_EQ(content.left, 16);
  EXPECT_EQ(content.bottom, 336);
  EXPECT_EQ(content.right - content.left, 507);
  // The height stays 256 with the icons: the panes get 232 and the icons the remaining 24.
  EXPECT_EQ(content.bottom - content.top, 256);
  // Items count from 1, so entry 0 is only a filler. Items 1 and 6 are shown without any call of
  // Activate.
  const std::array<bool, 7> shown{false, true, false, false, false, false, true};
  for (int item = 1; item <= 6; ++item) EXPECT_EQ(GraphDialog.items[item].shown, shown[item]) << item;
  EXPECT_TRUE(TestPlotDialog::IsInFront(GraphDialog));
  // Hide drops the pane pointers but keeps the dialog open; only Shutdown closes it.
  Hide();
  EXPECT_EQ(DataWindow, nullptr);
  EXPECT_TRUE(DialogOpen());
  EXPECT_FALSE(TestPlotDialog::IsShown(GraphDialog));
  Shutdown();
  EXPECT_FALSE(DialogOpen());
}

TEST_F(TestPlotTest, InitializeWithNothingClearsTheFlagsAndOpensNothing) {
  // All four start true, so that a false below is the work of Initialize. Repeat is the one it
  // leaves alone.
  TestBase::Aborted = TestBase::Stopped = TestBase::Continue = TestBase::Repeat = true;
  Initialize(false, false, false, false);
  EXPECT_FALSE(TestBase::Aborted);
  EXPECT_FALSE(TestBase::Stopped);
  EXPECT_FALSE(TestBase::Continue);
  EXPECT_TRUE(TestBase::Repeat);
  EXPECT_FALSE(DialogOpen());
  EXPECT_EQ(Windows::FrontWindow(), nullptr);
}

struct ConsoleCase {
  const char* what;
  int character;  // -1: no key
  // What Abort returns: true only for the abort keys, while stop and continue show in their flags
  // alone.
  bool result;
  bool aborted, stopped, cont;
};

const ConsoleCase kConsoleCases[] = {
    {"no key", -1, false, false, false, false},
    {"q", 'q', true, true, false, false},
    {"Q", 'Q', true, true, false, false},
    {"character 2", 2, true, true, false, false},
    {"s", 's', false, false, true, false},
    {"S", 'S', false, false, true, false},
    {"x", 'x', false, false, false, true},
};

// The console's screen shows the line.
bool ConsoleShows(std::string_view line) {
  // Rows count from 1. The text is sought within one row at a time, so a line wrapped over two
  // rows would not be found.
  for (int row = 1; row <= EditState::ListConsole->lines; ++row) {
    std::array<char, 256> text{};
    ANSITerm::ScreenLine(EditState::ListConsole, row, text);
    if (std::string_view(text.data()).find(line) != std::string_view::npos) return true;
  }
  return false;
}

TEST_F(TestPlotTest, WithoutTheWindowTheConsoleAnswersTheAbortPoll) {
  for (const ConsoleCase& c : kConsoleCases) {
    SCOPED_TRACE(c.what);
    // Aborted is sticky, so the round after a "q" depends on this reset.
    TestBase::InitModule();
    // Wipes the abort line of an earlier round, which ConsoleShows would otherwise find again.
    TermIO::ClearScreen();
    // Set after InitModule and before the poll: a flag that ends false was cleared by Abort
    // itself, as the row without a key shows.
    TestBase::Stopped = TestBase::Continue = TestBase::Repeat = true;
    if (c.character >= 0) Headless::Key(0, static_cast<unsigned char>(c.character), 0);
    EXPECT_EQ(Abort(false), c.result);
    EXPECT_EQ(TestBase::Aborted, c.aborted);
    EXPECT_EQ(ConsoleShows(kAbortTaken), c.aborted) << "the key answered in the notebook";
    EXPECT_EQ(TestBase::Stopped, c.stopped);
    EXPECT_EQ(TestBase::Continue, c.cont);
    EXPECT_FALSE(TestBase::Repeat);
    // Drops any step left unread, so that it cannot answer the next round's poll.
    Headless::ClearSteps();
  }
  // Aborted is sticky: the next key stays unread.
  TestBase::Aborted = true;
  Script("key x\n");
  EXPECT_TRUE(Abort(false));
  EXPECT_EQ(Headless::PendingSteps(), 1u);
}

// The abort key typed at a request: the request's own key while no run
// works; in a working run taken as between two steps, said once, and the
// Abort (or a dialog's Cancel) of a request that offers one.
TEST_F(TestPlotTest, TheAbortKeyAtARequestIsTheRunsWhileItWorks) {
  struct Case {
    const char* what;
    bool working;
    char character;
    bool offersAbort;
    // The expected return value, then the expected flag. They differ at the OK box: the run is
    // aborted, but there is no Abort for the key to press.
    bool presses, aborted;
  };
  const Case cases[] = {
      {"no run works", false, 'q', true, false, false},
      {"q at a request", true, 'q', true, true, true},
      {"Q at an OK box", true, 'Q', false, false, true},
      {"another key", true, 'x', true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBase::InitModule();
    TermIO::ClearScreen();
    SetRunWorking(c.working);
    EXPECT_EQ(AbortKeyAtRequest(c.character, c.offersAbort), c.presses);
    EXPECT_EQ(TestBase::Aborted, c.aborted);
    EXPECT_EQ(ConsoleShows(kAbortTaken), c.aborted);
    if (!c.aborted) continue;
    // Typed again, it is not said again.
    TermIO::ClearScreen();
    EXPECT_EQ(AbortKeyAtRequest(c.character, c.offersAbort), c.presses);
    EXPECT_FALSE(ConsoleShows(kAbortTaken));
  }
  // The setting is global and would outlast this test.
  SetRunWorking(false);
}

struct ButtonCase {
  int item;
  bool* flag;
  // In the script's notation, with the modifier after the key.
  const char* key;
};

const ButtonCase kButtons[] = {
    {1, &TestBase::Aborted, "q"},   {2, &TestBase::Stopped, "S shift"}, {3, &TestBase::Continue, "c"},
    {4, &TestBase::Repeat, "space"}, {5, &TestBase::GeneratorOn, "g"}, {6, &TestBase::WriteState, "? shift"},
};

TEST_F(TestPlotTest, ClicksAndCommandKeysSetEachFlag) {
  Initialize(true, false, false, true);
  for (const ButtonCase& b : kButtons) {
    SCOPED_TRACE(b.item);
    Activate(true, true, true, true, false);
    // Cleared by hand, so that a value left by the previous row cannot pass the check below.
    TestBase::Aborted = TestBase::WriteState = false;
    Script(std::string("key ") + b.key + "\n");
    NextInput();
    EXPECT_TRUE(*b.flag);
    // Item 6 lies below the window's bottom edge: it has only its key.
    if (b.item == 6) continue;
    // The key has just set the flag; it has to be down again for the click to prove anything.
    Activate(true, true, true, true, false);
    TestBase::Aborted = false;
    ClickItem(GraphDialog, b.item);
    NextInput();
    EXPECT_TRUE(*b.flag);
  }
  // A hidden button's key is no command: it continues.
  Activate(false, false, false, false, false);
  Script("key g\n");
  NextInput();
  EXPECT_FALSE(TestBase::GeneratorOn);
  EXPECT_TRUE(TestBase::Continue);
}

TEST_F(TestPlotTest, AnyOtherKeyEndsTheWaitWhileContinueIsShown) {
  Initialize(true, false, false, true);
  Activate(false, false, true, false, false);
  Script("key x\n");
  WaitForInput();
  EXPECT_TRUE(TestBase::Continue);
  EXPECT_EQ(Headless::PendingSteps(), 0u);
  // Wait offers Continue and withdraws it, clearing the flag again.
  TestBase::Pausing = true;
  Script("key x\n");
  Wait();
  // The empty queue is the proof that Wait took the key, since the flag is already cleared again.
  EXPECT_EQ(Headless::PendingSteps(), 0u);
  EXPECT_FALSE(GraphDialog.items[ContinueItem].shown);
  EXPECT_FALSE(TestBase::Continue);
  // Abort with wait offers Continue the same way; "q" aborts.
  Script("key q\n");
  EXPECT_TRUE(Abort(true));
}

TEST_F(TestPlotTest, RepeatIsTakenOnce) {
  Initialize(true, false, false, true);
  // Repeat has to be on offer, or the space would count as any other key and set Continue instead.
  Activate(true, false, true, false, false);
  EXPECT_FALSE(DoRepeat());
  Script("key space\n");
  EXPECT_TRUE(DoRepeat());
  EXPECT_FALSE(TestBase::Repeat);
  EXPECT_FALSE(DoRepeat());
}

TEST_F(TestPlotTest, TheWaitEndsWhenTheProgramEnds) {
  Initialize(true, false, false, true);
  MacEnv::Terminated = true;
  Activate(false, false, true, false, false);
  // No input is queued: only Terminated can end this wait, and it does so without setting
  // Continue.
  WaitForInput();
  EXPECT_FALSE(TestBase::Continue);
}

// The program's quit aborts the run in progress as the Abort button does,
// with the window and without it.
TEST_F(TestPlotTest, TheProgramsQuitAbortsTheRun) {
  // The console comes first, because the window stays open once Initialize has run.
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "the window" : "the console");
    if (window) Initialize(true, false, false, true);
    TestBase::InitModule();
    MacEnv::Terminated = true;
    EXPECT_TRUE(Abort(false));
    EXPECT_TRUE(TestBase::Aborted);
    // Lowered again so that DoAbort has to raise it itself.
    TestBase::Aborted = false;
    EXPECT_TRUE(DoAbort());
    EXPECT_TRUE(TestBase::Aborted);
    MacEnv::Terminated = false;
  }
}

TEST_F(TestPlotTest, TheWindowRefusesToClose) {
  Initialize(true, false, false, true);
  const Geometry::Rect box = WindowFrame::CloseBox(Windows::ContentRect(ModWindow::GetMacWindow(GraphDialog.root)));
  Headless::Click(Geometry::Point{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  NextInput();
  EXPECT_TRUE(TestPlotDialog::IsShown(GraphDialog));
  // The click is not taken as an answer, whereas a key that is no command would continue.
  EXPECT_FALSE(TestBase::Continue);
}

TEST_F(TestPlotTest, AnotherDialogCanCarryTheButtons) {
  Initialize(true, false, false, true);
  TestPlotDialog::DialogRecord other;
  other.title = "Noise";
  other.rect = {40, 300, 300, 120};
  other.itemCount = 5;
  bool* flags[] = {&TestBase::Aborted, &TestBase::Stopped, &TestBase::Continue, &TestBase::Repeat,
                   &TestBase::GeneratorOn};
  const char* names[] = {"Abort", "Stop", "Continue", "Repeat", "Generator"};
  for (int i = 1; i <= 5; ++i) {
    TestPlotDialog::Item& it = other.items[i];
    it.type = TestPlotDialog::ItemType::Switch;
    it.text = names[i - 1];
    // Buttons 50 wide at a pitch of 55: item 5 runs from 230 to 280, inside the dialog's width of
    // 300.
    it.rect = {10 + 55 * (i - 1), 100, 50, 16};
    // The same globals the plot window's buttons set, so Abort sees a click in either dialog.
    it.flag = flags[i - 1];
  }
  ASSERT_TRUE(TestPlotDialog::Open(other));
  TestPlotDialog::BringToFront(other);
  // The numbers are item numbers of the new dialog. The call closes the plot window and hides
  // every button but Abort.
  SetAbortDialog(&other, 1, 2, 3, 4, 5);
  EXPECT_FALSE(TestPlotDialog::IsOpen(GraphDialog));
  EXPECT_EQ(DataWindow, nullptr);
  for (int item = 2; item <= 5; ++item) EXPECT_FALSE(other.items[item].shown) << item;
  ClickItem(other, 1);
  EXPECT_TRUE(Abort(false));
  // The record is a local whose address was handed over above, so it is closed before it goes out
  // of scope.
  TestPlotDialog::Shutdown(other);
  EXPECT_FALSE(DialogOpen());
}

TEST_F(TestPlotTest, MarkForUpdateMarksTheShownPanes) {
  Initialize(true, false, true, false);
  MarkForUpdate();
  EXPECT_TRUE(GraphDialog.needsUpdate);
  EXPECT_TRUE(GraphDialog.items[DataWindowControl].needsRedraw);
  EXPECT_FALSE(GraphDialog.items[TopWindowControl].needsRedraw);
  EXPECT_TRUE(GraphDialog.items[BottomWindowControl].needsRedraw);
}

TEST_F(TestPlotTest, TheRawGridStepGivesAtLeastTenLines) {
  Initialize(true, false, false, false);
  const struct {
    double range, step;
  } cases[] = {{0.35, 0.025}, {2.0, 0.2}, {10.0, 1.0}, {0.8, 0.05}, {1.0, 0.1}};
  for (const auto& c : cases) {
    Graphics::SetScaling(DataWindow, -0.1, 0, 1, c.range);
    EXPECT_NEAR(LabelAxes(DataWindow), c.step, 1e-12) << c.range;
    // The same range with its ends exchanged; the step has to stay positive.
    Graphics::SetScaling(DataWindow, -0.1, c.range, 1, 0);
    EXPECT_NEAR(LabelAxes(DataWindow), c.step, 1e-12) << "reversed " << c.range;
  }
}

// Phases 350 and 10 lie 20 degrees apart only by wrapping: no line joins
// them across the pane, while 170 and 190 are joined.
TEST_F(TestPlotTest, PhasesApartByWrappingAreNotJoined) {
  Initialize(false, true, true, false);
  const int n = 8;
  for (const auto& [first, second, joined] : {std::tuple{350.f, 10.f, false}, std::tuple{170.f, 190.f, true}}) {
    // The phases fill the second half. The filler of 1 degree lies near 350 and 10 by wrapping, so
    // it should draw nothing across the middle in the first case.
    std::vector<float> response(2 * n, 1.0f);
    response[n + 1] = first;
    response[n + 2] = second;
    response[n + 3] = second;
    Graphics::SetScaling(TopWindow, 0, -1, 1, 1);
    Graphics::SetScaling(BottomWindow, -0.5, 0, 1, 360);
    // Removes earlier ink, which would count as a joining line.
    Graphics::ClearWindow(BottomWindow);
    PlotGainAndPhase(n, response, 0.1, TopWindow, BottomWindow);
    int h = 0;
    int top = 0;
    int bottom = 0;
    // The strip from 100 to 260 degrees is searched for ink. Phases 350, 10 and 1 lie outside it,
    // so only a line across the pane could mark it; 170 and 190 lie within it.
    Graphics::WindowToLocal(BottomWindow, 0, 100, h, bottom);
    Graphics::WindowToLocal(BottomWindow, 0, 260, h, top);
    const auto ink = Inked(BottomWindow, Geometry::SetRect(BottomWindow->left, top, BottomWindow->right, bottom));
    EXPECT_EQ(!ink.empty(), joined) << first << " to " << second;
  }
}

}  // namespace
