// The main loop and what dialogs do with events: scripted events on the
// virtual clock.
#include "dialogs/ModDialogLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModalAnswer.h"
#include "dialogs/tests/ModDialog_fixture.h"
#include "foundation/platform/Clock.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"

namespace {

using namespace ModDialogUt;

// The filter, the key procedures and the item procedure are free functions that cannot reach the
// fixture, so they report through this one record. SetUp puts a fresh one in place before each
// test. lastCode stays -1 until the filter sees a code of at least KeyCharacter.
struct Counts {
  int filter = 0;
  int filterInMainLoop = 0;
  int key1 = 0;
  int key2 = 0;
  int key3 = 0;
  int executed = 0;
  int lastCode = -1;
};
Counts counts;
// Execute is handed this flag and the filter sets it from inside a pass, which is how most runs
// here end.
bool stop = false;
// Zero means no deadline: the filter then leaves stop alone, so a test that calls Execute must set
// either this or stop first.
double stopAt = 0;

void CountingFilter(ANSITerm::TerminalRecord*, DialogRecord*, int& code, char&, int&, bool mainLoop) {
  ++counts.filter;
  if (mainLoop) ++counts.filterInMainLoop;
  // Lower codes are passed over, so an event of another sort that follows a key does not wipe out
  // the key's code.
  if (code >= ANSIBase::KeyCharacter) counts.lastCode = code;
  // The deadline is in virtual seconds, so a run does not depend on the speed of the machine.
  if (stopAt > 0 && Platform::ElapsedSeconds() >= stopAt) stop = true;
}
void Key1(char&, int&, int&) { ++counts.key1; }
void Key2(char&, int&, int&) { ++counts.key2; }
void Key3(char&, int&, int&) { ++counts.key3; }
void Executed() { ++counts.executed; }

class ModDialogLoopTest : public ModDialogTest {
 protected:
  void SetUp() override {
    ModDialogTest::SetUp();
    ModDialogLoop::InitModule();
    counts = Counts{};
    stop = false;
    stopAt = 0;
  }
  void TearDown() override {
    // Execute leaves its filter installed after it returns, so without this the next test would
    // start with CountingFilter still in place.
    ModDialogTools::UserEventFilter = NoFilterProc;
    ModDialogTest::TearDown();
  }

  // A main dialog with a button (item 1, F1 as its key), a drag number
  // and an edittext; counting key procedures.
  Dialog& MainDialog(const char* name = "Main", bool frontOnly = false) {
    Dialog& dialog = Make();
    EXPECT_TRUE(Open(
        dialog, name,
        {{kButton, "Go", "Go", 10, 40}, {kDrag, "Volts", "", 10, 80}, {kEditText, "Name", "", 10, 120}},
        [](DialogRecord* d) { SetCommandKey(d, 1, ANSIBase::KeyF1, 0, 0, false, false); }, "",
        frontOnly));
    DialogRecord* d = &dialog.record;
    // The button has no variable; Executed is its only effect, so counts.executed is the number of
    // times item 1 ran.
    FillProcField(d, 1, nullptr, Executed, nullptr);
    // The three procedures are counted apart because they are called at different points: the
    // first and third for each routed event, the second only for an event that no dialog used.
    d->KeyProc1 = Key1;
    d->KeyProc2 = Key2;
    d->KeyProc3 = Key3;
    return dialog;
  }

  // The window events of the openings, taken as a loop would.
  static void TakeWindowEvents(const Dialog& dialog) {
    int code = 0;
    char character = 0;
    int modifiers = 0;
    // The events are thrown away. Twenty is a fixed number of calls, not a wait until the queue is
    // empty.
    for (int i = 0; i < 20; ++i) ANSITerm::NextEvent(dialog.record.Terminal, code, character, modifiers);
  }

  // The main loop over the dialog for half a second of virtual time.
  static void Run(Dialog& dialog) {
    // Cleared here so that a second run in the same test does not end after one pass.
    stop = false;
    stopAt = Platform::ElapsedSeconds() + 0.5;
    ModDialogLoop::Execute(dialog.record.Terminal, &dialog.record, CountingFilter, stop);
  }

  // Gives a script line that clicks the middle of the item. The coordinates are fixed when the
  // string is built, so a window has to be moved before this is called.
  static std::string ClickOn(const Dialog& dialog, int item) {
    const Geometry::Rect& r = dialog.record.Items[item]->Rect;
    Geometry::Point p;
    // The cast only fits the non-const parameter; the item's Rect is in the dialog's coordinates,
    // while the script needs global ones.
    ModDialogTools::LocalToGlobal(const_cast<DialogRecord*>(&dialog.record), (r.left + r.right) / 2,
                                  (r.top + r.bottom) / 2, p);
    return "click " + std::to_string(p.h) + " " + std::to_string(p.v) + "\n";
  }
};

TEST_F(ModDialogLoopTest, TheFilterRunsOncePerPassAboutSixtyTimesAnIdleSecond) {
  Dialog& dialog = MainDialog();
  const double start = Platform::ElapsedSeconds();
  stopAt = start + 1.0;
  ModDialogLoop::Execute(dialog.record.Terminal, &dialog.record, CountingFilter, stop);
  // Equal counts mean that no call came with mainLoop false.
  EXPECT_EQ(counts.filter, counts.filterInMainLoop);
  // The range leaves room around 60 passes, as the exact number depends on how the passes fall
  // against the deadline.
  EXPECT_GE(counts.filter, 50);
  EXPECT_LE(counts.filter, 70);
  // Execute leaves the dialog and the filter behind in these globals. They are the same ones the
  // Poll test fills by hand.
  EXPECT_EQ(ModDialogLoop::ActiveDialogPtr, &dialog.record);
  EXPECT_EQ(ModDialogTools::UserEventFilter, CountingFilter);
}

// The flag is looked at after a pass, not before it: stop is true from the start and stopAt is 0,
// yet the filter still runs once.
TEST_F(ModDialogLoopTest, AStopFlagAlreadySetLetsOnePassRun) {
  Dialog& dialog = MainDialog();
  stop = true;
  ModDialogLoop::Execute(dialog.record.Terminal, &dialog.record, CountingFilter, stop);
  EXPECT_EQ(counts.filter, 1);
}

TEST_F(ModDialogLoopTest, WithoutADialogEventsReachOnlyTheFilter) {
  Dialog& dialog = MainDialog();
  // Clears out the events of the opening, so that the scripted key is what the filter has to
  // report.
  TakeWindowEvents(dialog);
  Script("key x\n");
  stopAt = Platform::ElapsedSeconds() + 0.5;
  ModDialogLoop::Execute(dialog.record.Terminal, nullptr, CountingFilter, stop);
  EXPECT_EQ(ModDialogLoop::ActiveDialogPtr, nullptr);
  EXPECT_EQ(counts.lastCode, ANSIBase::KeyCharacter);
  // The key procedures belong to the dialog record, so with a null dialog none of them is reached
  // even though MainDialog is open.
  EXPECT_EQ(counts.key1 + counts.key2 + counts.key3, 0);
}

TEST_F(ModDialogLoopTest, KeysGoThroughTheKeyProceduresAndCommandKeysRunTheirItems) {
  Dialog& dialog = MainDialog();
  // F1 is the command key of item 1 and is used up there; "z" belongs to no item and falls through
  // to KeyProc2.
  Script("key f1\nkey z\n");
  stopAt = Platform::ElapsedSeconds() + 0.5;
  ModDialogLoop::Execute(dialog.record.Terminal, &dialog.record, CountingFilter, stop);
  EXPECT_EQ(counts.executed, 1);
  // A lower bound only, since other events may be routed besides the two keys.
  EXPECT_GE(counts.key1, 2);
  EXPECT_EQ(counts.key1, counts.key3);  // every routed event
  EXPECT_EQ(counts.key2, 1);            // only "z": no dialog used it
}

TEST_F(ModDialogLoopTest, AClickOnTheButtonRunsItOnce) {
  Dialog& dialog = MainDialog();
  Script(ClickOn(dialog, 1));
  stopAt = Platform::ElapsedSeconds() + 0.5;
  ModDialogLoop::Execute(dialog.record.Terminal, &dialog.record, CountingFilter, stop);
  EXPECT_EQ(counts.executed, 1);
  // The button is inverted while it is held, so this checks that the click also restored its look.
  EXPECT_FALSE(dialog[1].Inverted);
}

TEST_F(ModDialogLoopTest, AClickInAnotherWindowWhileAFrontOnlyDialogIsInFrontIsDropped) {
  Dialog& other = MainDialog("Other");
  // Has to come before ClickOn(other, 1), which works out global coordinates from where the window
  // is at that moment.
  ModDialog::SetWindowPos(&other.record, 0, 500, 0, 0);
  Dialog& front = MainDialog("Front", true);
  ModDialogLoop::ActiveTerminal = front.record.Terminal;
  ModDialogLoop::ActiveDialogPtr = &front.record;
  ModDialog::BringToFront(&front.record);
  // Without this precondition the checks below could hold for the wrong reason, so the test stops
  // here if it fails.
  ASSERT_TRUE(front.record.InFront);
  Script(ClickOn(other, 1));
  stopAt = Platform::ElapsedSeconds() + 0.5;
  ModDialogLoop::Execute(front.record.Terminal, &front.record, CountingFilter, stop);
  EXPECT_EQ(ModDialogLoop::ActiveDialogPtr, &front.record);
  EXPECT_EQ(counts.executed, 0);
  // The dropped click is not passed on as an unused event either, so KeyProc2 stays silent.
  EXPECT_EQ(counts.key2, 0);
  EXPECT_EQ(counts.key1, counts.key3);
}

TEST_F(ModDialogLoopTest, PollStartsAtMostOnePassPerIncrement) {
  Dialog& dialog = MainDialog();
  // Poll takes no arguments and no Execute has run, so the terminal, the dialog and the filter it
  // works with are set by hand.
  ModDialogLoop::ActiveTerminal = dialog.record.Terminal;
  ModDialogLoop::ActiveDialogPtr = &dialog.record;
  ModDialogTools::UserEventFilter = CountingFilter;
  Script("key x\nkey y\n");
  Platform::Advance(0.2);
  EXPECT_TRUE(ModDialogLoop::Poll());
  // Key y is still waiting, but a waiting event does not make a pass start earlier: the filter
  // count stays at 1.
  EXPECT_FALSE(ModDialogLoop::Poll());  // within 0.1 s of the pass
  EXPECT_EQ(counts.filter, 1);
  // Just over the 0.1 s increment, counted from the pass that the first Poll ran.
  Platform::Advance(0.11);
  EXPECT_TRUE(ModDialogLoop::Poll());
  EXPECT_EQ(counts.filter, 2);
}

TEST_F(ModDialogLoopTest, ModalPollRunsTheLoopProcedureUntilTheDialogStops) {
  Dialog& dialog = MainDialog();
  // Static because a lambda used as a plain procedure can capture nothing. Both variables are set
  // again below, since statics keep their values when the test is repeated.
  static DialogRecord* record = nullptr;
  static int passes = 0;
  record = &dialog.record;
  passes = 0;
  ModDialogTools::UserEventFilter = CountingFilter;
  ModDialogLoop::ModalPoll(
      &dialog.record,
      [] {
        if (++passes == 10) record->Stop = true;
      },
      true);
  EXPECT_EQ(passes, 10);
  // One less than the passes: the loop procedure ran ten times, but the filter was not called for
  // one of them.
  EXPECT_EQ(counts.filter, 9);
  EXPECT_EQ(counts.filter, counts.filterInMainLoop);
}

// The program's abort key at a dialog of its own, as at an alert: a typed
// character goes to it first, with whether the dialog offers to give up
// (a button titled "Abort" or "Cancel"); taken, it presses that button. A
// dialog without one, a key not taken and a command key go on as before:
// Return presses "Done".
std::string keysSeen;
bool TakesQ(char character, bool offersAbort) {
  // Return is logged as a word to keep the expected strings readable. With a Cancel button, "x" is
  // logged as "x+ " and Return as "return+ ".
  keysSeen += character == '\r' ? std::string("return") : std::string(1, character);
  keysSeen += offersAbort ? "+ " : "- ";
  return character == 'q';
}
// The number of the button that ran last, or 0 if none did.
int pressed = 0;

TEST_F(ModDialogLoopTest, ModalPollGivesATypedCharacterToTheAbortKeyFirst) {
  struct Case {
    const char* what;
    const char* giveUp;  // the second button's title
    const char* script;
    const char* seen;
    int pressed;
  };
  // Each script ends with Return so that the dialog stops even when the first key does nothing. In
  // the first two rows q already presses button 2, so Return is never logged; "abort" shows that
  // the case of the title does not matter. With "Next", TakesQ answers true for q, but there is no
  // button to press, so Return presses button 1. The command key never reaches TakesQ at all.
  const Case cases[] = {
      {"a dialog with Cancel", "Cancel", "key q\nkey return\n", "q+ ", 2},
      {"a dialog with Abort", "abort", "key q\nkey return\n", "q+ ", 2},
      {"another key", "Cancel", "key x\nkey return\n", "x+ return+ ", 1},
      {"a dialog that offers none", "Next", "key q\nkey return\n", "q- return- ", 1},
      {"a command key", "Cancel", "key q cmd\nkey return\n", "return+ ", 1},
  };
  ModalAnswer::SetAbortKeyProc(TakesQ);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog& dialog = Make();
    ASSERT_TRUE(Open(dialog, c.what, {{kButton, "Done", "Done", 10, 40}, {kButton, "Other", c.giveUp, 120, 40}},
                     [](DialogRecord* d) { SetCommandKey(d, 1, kCharacterKey, '\r', 0, true, true); }));
    // Pointed at the current dialog in each round; the two lambdas below capture nothing and find
    // the dialog through it.
    static DialogRecord* record = nullptr;
    record = &dialog.record;
    FillProcField(record, 1, nullptr, [] { pressed = 1; record->Stop = true; }, nullptr);
    FillProcField(record, 2, nullptr, [] { pressed = 2; record->Stop = true; }, nullptr);
    keysSeen.clear();
    pressed = 0;
    Script(c.script);
    // With no loop procedure and no deadline, only a button that sets Stop ends this call.
    ModDialogLoop::ModalPoll(record, NoProc, false);
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(keysSeen, c.seen);
    // Where q ended the dialog, the Return step is still queued and would otherwise be played into
    // the next case's dialog.
    Headless::ClearSteps();
  }
  // The abort key procedure outlives the dialogs and TearDown does not clear it, so it is removed
  // here.
  ModalAnswer::SetAbortKeyProc(nullptr);
}

TEST_F(ModDialogLoopTest, TerminateStopsEveryDialogAndEndsTheLoops) {
  Dialog& dialog = MainDialog();
  ModDialogLoop::Terminate();
  EXPECT_TRUE(dialog.record.Stop);
  EXPECT_TRUE(dialog.record.Interrupted);
  EXPECT_TRUE(MacEnv::Terminated);
  // After Terminate a dialog reports false even for an ordinary character.
  EXPECT_FALSE(ModDialog::Process(&dialog.record, ANSIBase::KeyCharacter, 'x', 0, ModDialogLoop::UpdateBackground));
  // A global flag: left set, it would carry over into the tests that follow.
  MacEnv::Terminated = false;
}

// ---- What a dialog does with events ----------------------------------------------

TEST_F(ModDialogLoopTest, TabEditsTheNextEditableItemAndShiftTabIsACommandKey) {
  Dialog& dialog = MainDialog();
  double volts = 0;
  DialogRecord* d = &dialog.record;
  FillDragField(d, 2, "", kFixed, kDouble, 8, 2, 0.1, -5, 5, 1, false, 0);
  FillProcField(d, 2, &volts, nullptr, nullptr);
  // Shift-Tab now runs the button, so it must not be taken as the Tab that looks for an item to
  // edit.
  SetCommandKey(d, 1, kCharacterKey, '\t', ANSIBase::kShift, false, false);
  // Tab passes over the button and opens item 2, the typed 2.5 lies within -5 to 5 and Return
  // stores it; Shift-Tab then runs item 1.
  Script("key tab\ntype 2.5\nkey return\nkey tab shift\n");
  Run(dialog);
  EXPECT_EQ(volts, 2.5);
  // Running the button by its key does not move the current item away from the number.
  EXPECT_EQ(d->CurrentItem, 2);
  EXPECT_EQ(counts.executed, 1);
}

TEST_F(ModDialogLoopTest, TabWithoutAnEditableItemDoesNothing) {
  Dialog& dialog = Make();
  ASSERT_TRUE(Open(dialog, "Buttons", {{kButton, "a", "A", 10, 40}, {kButton, "b", "B", 10, 80}}));
  FillProcField(&dialog.record, 1, nullptr, Executed, nullptr);
  FillProcField(&dialog.record, 2, nullptr, Executed, nullptr);
  EXPECT_TRUE(ModDialog::Process(&dialog.record, ANSIBase::KeyCharacter, '\t', 0, ModDialogLoop::UpdateBackground));
  EXPECT_EQ(counts.executed, 0);
  // Items count from 1, so 0 means that no item became current.
  EXPECT_EQ(dialog.record.CurrentItem, 0);
}

// Separate counters, because Executed could not tell which of the two dialogs ran its button.
int firstRuns = 0;
int secondRuns = 0;
void FirstRuns() { ++firstRuns; }
void SecondRuns() { ++secondRuns; }

TEST_F(ModDialogLoopTest, ACommandKeyOfTwoDialogsGoesToTheReceiverElseToTheNewest) {
  Dialog& first = MainDialog("First");
  Dialog& second = MainDialog("Second");
  FillProcField(&first.record, 1, nullptr, FirstRuns, nullptr);
  FillProcField(&second.record, 1, nullptr, SecondRuns, nullptr);
  // SetUp does not touch these two counters.
  firstRuns = secondRuns = 0;
  Dialog& third = Make();
  // This dialog has no command key, so F1 sent to it has to look for an owner elsewhere. It is
  // opened last, so being the newest is not enough: Second is the newest that has the key.
  ASSERT_TRUE(Open(third, "Third", {{kText, "t", "T", 10, 40}}));
  ModDialog::Process(&first.record, ANSIBase::KeyF1, 0, 0, ModDialogLoop::UpdateBackground);
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(secondRuns, 0);
  ModDialog::Process(&third.record, ANSIBase::KeyF1, 0, 0, ModDialogLoop::UpdateBackground);
  EXPECT_EQ(firstRuns, 1);
  EXPECT_EQ(secondRuns, 1);
  // The receiver stays the current dialog, although the button that ran belongs to Second.
  EXPECT_EQ(ModDialog::DialogPtr, &third.record);
}

TEST_F(ModDialogLoopTest, AButtonReleasedOutsideIsNotRunAndShowsUninverted) {
  Dialog& dialog = MainDialog();
  const Geometry::Rect& r = dialog[1].Rect;
  Geometry::Point in;
  Geometry::Point out;
  ModDialogTools::LocalToGlobal(&dialog.record, (r.left + r.right) / 2, (r.top + r.bottom) / 2, in);
  ModDialogTools::LocalToGlobal(&dialog.record, r.right + 40, r.bottom + 40, out);
  // The waits let the loop see the button held inside and then the pointer outside before the
  // release comes.
  Script("move " + std::to_string(in.h) + " " + std::to_string(in.v) + "\ndown\nwait 0.2\nmove " +
         std::to_string(out.h) + " " + std::to_string(out.v) + "\nwait 0.2\nup\n");
  Run(dialog);
  EXPECT_EQ(counts.executed, 0);
  EXPECT_FALSE(dialog[1].Inverted);
}

TEST_F(ModDialogLoopTest, AnOptionClickOnADialogThatCannotBeConfiguredHitsNothing) {
  Dialog& dialog = MainDialog();
  dialog.record.Configurable = false;
  ModDialogTools::ConfigMode = 1;
  Script("hold option\n" + ClickOn(dialog, 1) + "release option\n");
  // A copy and not a reference, as otherwise the comparison after the run would compare the
  // rectangle with itself.
  const Geometry::Rect before = dialog[1].Rect;
  Run(dialog);
  EXPECT_EQ(counts.executed, 0);
  EXPECT_EQ(dialog[1].Rect, before);
  // ConfigMode is global and outlives the dialog, so it does not stay at 1 for the next test.
  ModDialogTools::ConfigMode = 2;
}

TEST_F(ModDialogLoopTest, AMulticheckClickBetweenBoxesChangesNothing) {
  std::uint16_t bits = 0;
  Dialog& dialog = Make();
  ASSERT_TRUE(Open(dialog, "Boxes", {{kMultiCheck, "m", "", 10, 40, 200, 16}}));
  DialogRecord* d = &dialog.record;
  FillProcField(d, 1, &bits, Executed, nullptr);
  dialog[1].Digits = 4;
  const BoxData& box = dialog[1].Area.Box;
  const auto clickAt = [&](int h) {
    Geometry::Point p;
    ModDialogTools::LocalToGlobal(d, h, (box.BoxRect.top + box.BoxRect.bottom) / 2, p);
    return "click " + std::to_string(p.h) + " " + std::to_string(p.v) + "\nwait 0.6\n";
  };
  // A point in the middle of the space after the first box. For a box 12 wide at a pitch of 16,
  // the space is 4 and the point lies (16 - 12) / 2 + 1 = 3 past the right edge.
  const int gap = box.BoxRect.right + (box.BoxPitch - Geometry::Width(box.BoxRect)) / 2 + 1;
  Script(clickAt(box.BoxRect.left + 1 + 2 * box.BoxPitch) + clickAt(gap));
  Run(dialog);
  // Two pitches from the first box is the third box, which is bit 2.
  EXPECT_EQ(bits, 0b100);
  EXPECT_EQ(counts.executed, 1);
}

TEST_F(ModDialogLoopTest, AListsTwoKeysStepOverOneDisabledEntryAndNeverWrap) {
  std::uint8_t index = 0;
  Dialog& dialog = Make();
  ASSERT_TRUE(Open(dialog, "List", {{kList, "l", "", 10, 40, 150, 20}}, [](DialogRecord* d) {
    CreateMenuList(d, 1, "Kind");
    for (const char* entry : {"a", "b", "c", "d"}) AddListItem(d, 1, std::string_view(entry));
    SetListCommandKeys(d, 1, ANSIBase::KeyF1, 0, ANSIBase::KeyF1 + 1, 0, 0, false, false);
  }));
  DialogRecord* d = &dialog.record;
  FillProcField(d, 1, &index, Executed, nullptr);
  // Entries count from 1 here, while the variable counts from 0: entry 2 is "b", which is index 1.
  EnableItemInList(d, 1, 2, false);
  // The rows build on each other, with index starting at 0. A step that finds no entry leaves both
  // the index and the run count as they were; one that passes over "b" still counts as one run.
  const struct {
    int key;
    int index;
    int executed;
  } steps[] = {
      {ANSIBase::KeyF1 + 1, 0, 0},  // no entry before the first
      {ANSIBase::KeyF1, 2, 1},      // "b" is disabled
      {ANSIBase::KeyF1, 3, 2},
      {ANSIBase::KeyF1, 3, 2},      // no wrap
      {ANSIBase::KeyF1 + 1, 2, 3},
      {ANSIBase::KeyF1 + 1, 0, 4},
  };
  for (const auto& s : steps) {
    ModDialog::Process(d, s.key, 0, 0, ModDialogLoop::UpdateBackground);
    EXPECT_EQ(index, s.index);
    EXPECT_EQ(counts.executed, s.executed);
  }
}

// ---- Replay -------------------------------------------------------------------------

TEST_F(ModDialogLoopTest, HostileReplayRecordsStayWithinTheirItemsAndVariables) {
  std::uint8_t byte = 0;
  std::int16_t shortValue = 0;
  std::uint16_t set = 0;
  std::uint8_t index = 0;
  char text[6] = "";
  Dialog& dialog = Make();
  ASSERT_TRUE(Open(dialog, "Replay",
                   {{kDrag, "byte"}, {kDrag, "short", "", 10, 60}, {kMultiCheck, "set", "", 10, 90, 200, 16},
                    {kList, "list", "", 10, 120}, {kEditText, "text", "", 10, 150}},
                   [](DialogRecord* d) {
                     CreateMenuList(d, 4, "Kind");
                     for (const char* entry : {"a", "b", "c"}) AddListItem(d, 4, std::string_view(entry));
                   }));
  DialogRecord* d = &dialog.record;
  // Maximum is 1000, well beyond a byte, so it is the type of the variable and not the item's
  // range that has to stop the value.
  FillDragField(d, 1, "", kInteger, kByte, 4, 3, 1, 0, 1000, 1, false, 0);
  FillProcField(d, 1, &byte, nullptr, nullptr);
  FillDragField(d, 2, "", kInteger, kInt16, 6, 5, 1, -1e9, 1e9, 1, false, 0);
  FillProcField(d, 2, &shortValue, nullptr, nullptr);
  FillProcField(d, 3, &set, nullptr, nullptr);
  FillProcField(d, 4, &index, nullptr, nullptr);
  // Five characters and the terminator fill text[6] exactly.
  FillEdittextField(d, 5, text, 5);
  // The cases run in order on the same five variables, so moving or removing one changes what the
  // later ones should give.
  const struct {
    int item;
    bool relative;
    double number;
    int setBit;
    const char* text;
  } cases[] = {
      {1, false, 200, 0, ""},   {1, true, 100, 0, ""},     // 300: the byte holds 255
      {2, false, 30000, 0, ""}, {2, true, 30000, 0, ""},   // saturates at 32767
      {2, true, -1e12, 0, ""},                             // and at -32768
      {3, true, 0, 3, ""},      {3, true, 0, 40, ""},      // bit 40 is no bit of the set
      {3, true, 0, -3, ""},                                //
      {4, false, 2, 0, ""},     {4, true, 5, 0, ""},       // kept inside the entries
      {4, false, 9, 0, ""},                                // no such entry: unchanged
      {5, false, 0, 0, "much too long"},                   // cut to the variable
      {99, false, 1, 0, ""},    {-7, false, 1, 0, ""},     // no such item
  };
  // The whole state after each case, so a write into the wrong variable shows as well. Bit 3 makes
  // the set 8 and -3 clears that bit again; 2 plus 5 stays at 2, the last of three entries; "much
  // too long" keeps its first five characters.
  const struct {
    int byte, shortValue, set, index;
    const char* text;
  } after[] = {
      {200, 0, 0, 0, ""},   {255, 0, 0, 0, ""},      {255, 30000, 0, 0, ""}, {255, 32767, 0, 0, ""},
      {255, -32768, 0, 0, ""}, {255, -32768, 8, 0, ""}, {255, -32768, 8, 0, ""}, {255, -32768, 0, 0, ""},
      {255, -32768, 0, 2, ""}, {255, -32768, 0, 2, ""}, {255, -32768, 0, 2, ""}, {255, -32768, 0, 2, "much "},
      {255, -32768, 0, 2, "much "}, {255, -32768, 0, 2, "much "},
  };
  // The tables are matched by position, so a case added without its result does not compile.
  static_assert(std::size(cases) == std::size(after));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    StoredValue action;
    action.Item = static_cast<std::int16_t>(c.item);
    // Value holds the raw bytes of a double, hence a copy instead of an assignment.
    std::memcpy(action.Value, &c.number, sizeof c.number);
    action.Number = c.setBit;
    std::strncpy(action.Text, c.text, sizeof action.Text - 1);
    // Whether the number is a change or a new value reaches PlaybackItem through this global, so
    // it has to be set before each call.
    ModDialogTools::WasRelativeChange = c.relative;
    ModDialog::PlaybackItem(d, action, true);
    EXPECT_EQ(byte, after[i].byte) << i;
    EXPECT_EQ(shortValue, after[i].shortValue) << i;
    EXPECT_EQ(set, after[i].set) << i;
    EXPECT_EQ(index, after[i].index) << i;
    EXPECT_STREQ(text, after[i].text) << i;
  }
}

}  // namespace
