// The progress dialog on screen (the headless layer): scripted Start, Stop
// and Escape, the blinking lines, its end by done, abort, refused start and
// termination.
#include "dialogs/LoopDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/ModDialog_fixture.h"
#include "platform/Beep.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"

namespace {

// Passed to Show as the first line of the idle dialog. Stop rewrites the buffer while the dialog
// is up, and the new text appears when it is idle again.
char message1[80] = "";
int passes = 0;
// The pass from which Done answers true; 0 means never, so such a run needs another way to end.
int donePass = 0;
bool startResult = true;
bool abortResult = true;
// The pass in which Loop ends the program; 0 means never.
int terminateAt = 0;
std::vector<std::string> firstLines;  // the first line at each change
// A plain function pointer takes only lambdas without captures, so the hooks below keep their
// results in globals or static locals.
void (*duringPass)() = nullptr;

bool Start() { return startResult; }
void Stop() { std::strcpy(message1, "stopped once"); }
bool Abort() { return abortResult; }
bool Done() { return donePass > 0 && passes >= donePass; }
// Called in idle passes as well as running ones, which is how "waiting" gets into firstLines. The
// count goes up first, so a hook sees the first pass as 1, and termination comes before the hook
// of the same pass.
void Loop() {
  ++passes;
  // Only a change from the last entry is added. A text that returns later is listed again, as
  // "measuring" is in the first test.
  if (firstLines.empty() || firstLines.back() != LoopDialog::Text1Buffer) firstLines.emplace_back(LoopDialog::Text1Buffer);
  if (terminateAt > 0 && passes == terminateAt) ModDialogLoop::Terminate();
  if (duringPass != nullptr) duringPass();
}

class LoopDialogTest : public ModDialogTest {
 protected:
  // The procedures work on globals, so each one is put back to its default before a test sets what
  // it needs.
  void SetUp() override {
    ModDialogTest::SetUp();
    ModDialogLoop::InitAllModules();
    std::strcpy(message1, "waiting");
    passes = 0;
    donePass = 0;
    startResult = true;
    abortResult = true;
    terminateAt = 0;
    firstLines.clear();
    duringPass = nullptr;
    Beep::ResetCount();
  }
  void TearDown() override {
    // Terminate leaves this flag set; without the reset the next test would start in a program
    // that is already ending.
    MacEnv::Terminated = false;
    ModDialogLoop::ShutAllModules();
    ModDialogTest::TearDown();
  }

  // With the default start text the dialog waits idle for its key; with an empty one it runs at
  // once.
  static bool Run(bool& aborted, const char* startText = "Start", bool beep = false) {
    return LoopDialog::Show("Identify", Start, Stop, Abort, Done, Loop, "running", "idle", std::string_view(startText), "Abort",
                            message1, "measuring", aborted, beep);
  }
};

TEST_F(LoopDialogTest, StopAndStartAgainShowTheTextsTheStopProcedureRewrote) {
  // The three Returns start, stop and start again, and Escape aborts. The pauses give Loop passes
  // in which to record each text.
  Script("wait 0.3\nkey return\nwait 0.3\nkey return\nwait 0.3\nkey return\nwait 0.3\nkey escape\n");
  bool aborted = false;
  ASSERT_TRUE(Run(aborted));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(firstLines, (std::vector<std::string>{"waiting", "measuring", "stopped once", "measuring"}));
}

TEST_F(LoopDialogTest, WithoutAStartTextItRunsAtOnceUntilDone) {
  donePass = 5;
  bool aborted = true;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_FALSE(aborted);
  // The fifth pass makes Done true, and one more pass of Loop runs before the dialog closes: 5 +
  // 1.
  EXPECT_EQ(passes, 6);
  EXPECT_EQ(firstLines, (std::vector<std::string>{"measuring"}));
}

TEST_F(LoopDialogTest, ARefusedStartEndsItAsAborted) {
  startResult = false;
  bool aborted = false;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
  // The refusal may be noticed before or after the first pass, so both 0 and 1 are accepted.
  EXPECT_LE(passes, 1);
}

TEST_F(LoopDialogTest, AnAbortTheProcedureRefusesChangesNothing) {
  abortResult = false;
  donePass = 60;
  Script("key escape\n");
  bool aborted = true;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_FALSE(aborted);
  // The refused Escape costs nothing: the run goes to its 60 passes and the one that follows, as
  // if no key had come.
  EXPECT_EQ(passes, 61);
}

TEST_F(LoopDialogTest, PushAbortPressesAbortThroughTheDialog) {
  donePass = 1000;
  duringPass = [] {
    // Pushed during pass 3, the abort takes effect after one further pass, hence 4 below. Done at
    // 1000 is too far off to end the run first.
    if (passes == 3) LoopDialog::PushAbort();
  };
  bool aborted = false;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(passes, 4);
}

TEST_F(LoopDialogTest, IdleItBeepsEveryTwoSecondsWhenAsked) {
  // The half second past 4 keeps the third beep inside the wait, well before one due at 6 seconds.
  Script("wait 4.5\nkey escape\n");
  bool aborted = false;
  ASSERT_TRUE(Run(aborted, "Start", true));
  EXPECT_EQ(Beep::Count(), 3);  // at 0, 2 and 4 s
}

// The second line's first pixel column: inverted or not.
int inversions = 0;
Surface::Pixel lastPixel;

TEST_F(LoopDialogTest, RunningTheSecondLineBlinksEveryThirdOfASecond) {
  inversions = 0;
  lastPixel = Surface::Pixel{};
  donePass = 60;  // a second of passes
  duringPass = [] {
    const Surface::Pixel p = Windows::PixelsOf(Windows::FrontWindow()).At(16, 40);
    // The first pass has no earlier pixel to compare with, so counting starts at the second.
    if (passes > 1 && !(p == lastPixel)) ++inversions;
    lastPixel = p;
  };
  bool aborted = true;
  ASSERT_TRUE(Run(aborted, ""));
  // One second holds about three changes at one every third of a second; the bounds allow one more
  // or less for timing.
  EXPECT_GE(inversions, 2);
  EXPECT_LE(inversions, 4);
}

TEST_F(LoopDialogTest, NewMessagesWithAnEmptyFirstChangesOnlyTheSecondLine) {
  donePass = 5;
  duringPass = [] {
    // The empty first text means keep the old line, so "measuring" is still there at the end.
    if (passes == 2) LoopDialog::NewMessages("", "half way");
  };
  bool aborted = true;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_STREQ(LoopDialog::Text1Buffer, "measuring");
  EXPECT_STREQ(LoopDialog::Text2Buffer, "half way");
}

TEST_F(LoopDialogTest, ASecondShowIsRefusedAndTheRunningOneGoesOn) {
  donePass = 5;
  static bool nested = true;
  // The initialiser of a static runs only once, so the value is set again for repeated runs. True
  // is the wrong answer here, so false must come from the inner Show.
  nested = true;
  duringPass = [] {
    if (passes != 2) return;
    bool inner = false;
    nested = LoopDialog::Show("Nested", Start, Stop, Abort, Done, Loop, "", "", "", "", "", "", inner, false);
  };
  bool aborted = true;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_FALSE(nested);
  EXPECT_FALSE(aborted);
  // The same 5 + 1 passes as an undisturbed run, so the refused inner call neither ended nor
  // restarted the outer one.
  EXPECT_EQ(passes, 6);
}

TEST_F(LoopDialogTest, TheProgramsEndEndsItAsAborted) {
  donePass = 1000;
  // The quit comes in pass 3, far from the 1000 passes that would end the run as done.
  terminateAt = 3;
  bool aborted = false;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
}

// An operation that must not be cut short: the quit leaves the dialog
// on screen, in front, without its Abort, until the operation is done;
// only then does it end, as done.
TEST_F(LoopDialogTest, AnOperationThatOutlastsTheQuitEndsAsDoneInFront) {
  donePass = 40;
  terminateAt = 3;
  static bool abortShown = true;
  static bool inFront = false;
  abortShown = true;
  inFront = false;
  duringPass = [] {
    // Asked for in pass 1, before the quit of pass 3. Pass 20 then looks at the dialog between the
    // quit and the end at 40.
    if (passes == 1) LoopDialog::OutlastQuit();
    if (passes != 20) return;
    ModDialogUt::DialogRecord* front = nullptr;
    inFront = ModDialog::FrontDialog(front) && std::string_view(front->IDName) == "LoopDialog";
    // The record and its item 2 are tested for null first, so a missing dialog fails the inFront
    // check and does not crash.
    abortShown = front != nullptr && ModDialogUt::ItemOf(front, 2) != nullptr && front->Items[2]->Visible;
  };
  bool aborted = true;
  ASSERT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(MacEnv::Terminated);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(passes, 41);
  EXPECT_TRUE(inFront);
  EXPECT_FALSE(abortShown);
}

TEST_F(LoopDialogTest, TheIdleDialog) {
  // Queued ahead of the Escape, so the picture is taken while the dialog is still on screen.
  Headless::Call([](void*) { EXPECT_TRUE(MatchesGolden(Windows::PixelsOf(Windows::FrontWindow()), "loop_dialog")); },
                 nullptr);
  Script("key escape\n");
  bool aborted = false;
  ASSERT_TRUE(Run(aborted));
  EXPECT_TRUE(aborted);
}

// A message wider than the dialog's usual width widens it, centred on the
// screen, and shows whole.
TEST_F(LoopDialogTest, ALongMessageShowsWhole) {
  // The text has 76 characters; with its terminator it fits the 80 bytes of the buffer.
  std::strcpy(message1, "Can take more than 15 min. Once started, aborting leaves TLV6 inoperational.");
  Headless::Call(
      [](void*) { EXPECT_TRUE(MatchesGolden(Windows::PixelsOf(Windows::FrontWindow()), "loop_dialog_wide")); },
      nullptr);
  Script("key escape\n");
  bool aborted = false;
  ASSERT_TRUE(Run(aborted));
  EXPECT_TRUE(aborted);
}

}  // namespace
