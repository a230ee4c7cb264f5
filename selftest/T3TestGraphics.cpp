/*
 * Puts up the test plot window, with up to three graphics panes and a row of buttons, and lets a
 * running test ask what the operator wants. The dialog's switches write straight into TestBase's
 * flags, so a poll first works off the waiting input with NextInput and then reads a flag. Polls
 * go through AbortDialogPtr and its item numbers, which mean this window until SetAbortDialog
 * names another dialog. Without a dialog to show, Abort reads the list console instead. Initialize
 * lays out the panes and must run before anything is drawn in them; Hide and Shutdown set the pane
 * handles back to null.
 */
#include "selftest/T3TestGraphics.h"

#include "acquisition/ZRV.h"
#include "dialogs/ModalAnswer.h"
#include "foundation/TermIO.h"
#include "platform/Events.h"
#include "selftest/TestBase.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/TermWindow.h"

namespace T3TestGraphics {

TestPlotDialog::DialogRecord GraphDialog;
Graphics::GraphicsWindow DataWindow = nullptr;
Graphics::GraphicsWindow TopWindow = nullptr;
Graphics::GraphicsWindow BottomWindow = nullptr;
std::int32_t DataWindowHeight = 0;
std::int32_t TopWindowHeight = 0;
std::int32_t BottomWindowHeight = 0;
// Positions in GraphDialog.items, which must agree with the places FillDialog gives the three
// panes.
std::int32_t DataWindowControl = 7;
std::int32_t TopWindowControl = 8;
std::int32_t BottomWindowControl = 9;
// The dialog being polled, held by pointer and not owned. Null is allowed and counts as no open
// dialog.
TestPlotDialog::DialogRecord* AbortDialogPtr = &GraphDialog;
std::int32_t AbortItem = 1;
std::int32_t StopItem = 2;
std::int32_t ContinueItem = 3;
std::int32_t RepeatItem = 4;
std::int32_t GeneratorItem = 5;
// The layout last asked of Initialize. GetWindowHeights reads these four flags, so they must be
// set before it is called.
bool InitDataWindow = false;
bool InitTopWindow = false;
bool InitBottomWindow = false;
bool ControlIcons = false;
// Set when Activate turned the wait cursor into the watch while offering Continue, so that
// withdrawing Continue can turn it back.
bool CursorChanged = false;

namespace {

using TestPlotDialog::Item;
using TestPlotDialog::ItemType;

constexpr int kWriteStateItem = 6;
constexpr int kUpdateItem = 10;
constexpr int kPaneLeft = 2;
constexpr int kPaneWidth = 503;
constexpr int kPaneFont = 16;
constexpr int kPaneTextSize = 9;

// The numbers repeat the item positions in FillDialog; change both together.
void PollGraphDialog() {
  AbortDialogPtr = &GraphDialog;
  AbortItem = 1;
  StopItem = 2;
  ContinueItem = 3;
  RepeatItem = 4;
  GeneratorItem = 5;
}

// Clears the handles only and closes no window.
void ForgetPanes() {
  DataWindow = nullptr;
  TopWindow = nullptr;
  BottomWindow = nullptr;
}

bool MayClose() { return false; }

void NotProcessed(int code, char character) { EventNotProcessed(code, character); }

// The item keeps the address of the flag, not a copy, so a press and a change made by the test
// meet in the same variable.
Item SwitchItem(const char* name, const char* text, int left, int bottom, bool* flag, char key) {
  Item it;
  it.type = ItemType::Switch;
  it.name = name;
  it.text = text;
  it.rect = {left, bottom, 80, 16};
  it.flag = flag;
  it.commandKey = key;
  return it;
}

// Bottom and height stay 0 here because they depend on which panes are shown; ShowPane fills them
// in.
Item PaneItem(const char* name) {
  Item it;
  it.type = ItemType::GraphicsPane;
  it.name = name;
  it.rect = {kPaneLeft, 0, kPaneWidth, 0};
  return it;
}

// Positions in the array are the item numbers, counted from 1, and itemCount must cover the last
// one. The order on screen differs: Repeat is item 4 but stands to the left of Continue, item 3.
void FillDialog(TestPlotDialog::DialogRecord& d) {
  d.title = "Test Plot";
  d.idName = "TestPlot";
  d.rect = {16, 336, 507, 256};
  d.fontNumber = Graphics::Helvetica;
  d.fontSize = 12;
  d.itemCount = 10;
  d.items[1] = SwitchItem("Abort", "Abort", 10, 252, &TestBase::Aborted, 'Q');
  d.items[2] = SwitchItem("Stop", "Stop", 100, 252, &TestBase::Stopped, 'S');
  d.items[3] = SwitchItem("Continue", "Continue", 280, 252, &TestBase::Continue, 'C');
  d.items[4] = SwitchItem("Repeat", "Repeat", 190, 252, &TestBase::Repeat, ' ');
  d.items[5] = SwitchItem("Generator", "Generator", 370, 252, &TestBase::GeneratorOn, 'G');
  d.items[6] = SwitchItem("WriteState", "Write State", 370, 276, &TestBase::WriteState, '?');
  d.items[7] = PaneItem("DataWindow");
  d.items[8] = PaneItem("TopWindow");
  d.items[9] = PaneItem("BottomWindow");
  d.items[kUpdateItem].type = ItemType::User;
  d.items[kUpdateItem].name = "UpdateWindow";
  d.items[kUpdateItem].rect = {1, -1, 1, 1};
  d.notProcessed = NotProcessed;
  d.mayClose = MayClose;
}

bool Setup() {
  TestPlotDialog::ClearRecord(GraphDialog);
  FillDialog(GraphDialog);
  return TestPlotDialog::Open(GraphDialog);
}

// The rectangle has to be in the item before its window is created. Gives null for a pane that is
// not wanted or whose window could not be made, so users of the handles must expect null.
Graphics::GraphicsWindow ShowPane(int item, bool shown, std::int32_t bottom, std::int32_t height) {
  TestPlotDialog::ShowItem(GraphDialog, item, shown);
  if (!shown) return nullptr;
  GraphDialog.items[static_cast<std::size_t>(item)].rect = {kPaneLeft, bottom, kPaneWidth, height};
  if (!TestPlotDialog::CreateItemWindow(GraphDialog, item)) return nullptr;
  Graphics::GraphicsWindow w = GraphDialog.items[static_cast<std::size_t>(item)].window;
  Graphics::SetFont(w, kPaneFont, kPaneTextSize, 0);
  return w;
}

// Null for a number outside 1 to itemCount, so a dialog lacking one of the buttons can be polled
// with 0 for it: the button then reads as hidden and unset, and offering it does nothing.
Item* PolledItem(std::int32_t item) {
  if (AbortDialogPtr == nullptr || item < 1 || item > AbortDialogPtr->itemCount) return nullptr;
  return &AbortDialogPtr->items[static_cast<std::size_t>(item)];
}

bool Shown(std::int32_t item) {
  const Item* it = PolledItem(item);
  return it != nullptr && it->shown;
}

bool FlagOf(std::int32_t item) {
  const Item* it = PolledItem(item);
  return it != nullptr && it->flag != nullptr && *it->flag;
}

// One button offered or withdrawn, its flag set; drawn when it changed.
void Offer(std::int32_t item, bool shown, bool value) {
  Item* it = PolledItem(item);
  if (it == nullptr) return;
  // Compared before the flag is overwritten in the next step, otherwise a changed value would
  // never cause a redraw.
  const bool changed = it->shown != shown || (it->flag != nullptr && *it->flag != value);
  if (it->flag != nullptr) *it->flag = value;
  if (!changed) return;
  if (shown) {
    it->shown = true;
    TestPlotDialog::UpdateItem(*AbortDialogPtr, item);
  } else {
    TestPlotDialog::ShowItem(*AbortDialogPtr, item, false);
  }
}

// The program ends, or (headless) no input will come any more.
bool WaitEnds() { return MacEnv::Terminated || Events::InputEnded(); }

// The window shown (brought to the front when it was hidden).
bool ComesToFront() {
  if (!DialogOpen()) return false;
  if (!TestPlotDialog::IsShown(*AbortDialogPtr)) TestPlotDialog::BringToFront(*AbortDialogPtr);
  return TestPlotDialog::IsShown(*AbortDialogPtr);
}

bool IsAbortCharacter(char character) { return character == 2 || character == 'Q' || character == 'q'; }

// The predicate for searching the event queue. Keys held with Command are left in the queue, and
// the character is the low byte of the message.
bool IsAbortKey(const EventQueue::EventRecord& e) {
  return e.what == EventQueue::kKeyDown && (e.modifiers & EventQueue::kCmdKey) == 0 &&
         IsAbortCharacter(static_cast<char>(e.message & 0xFF));
}

bool runWorking = false;
// May be null. TRUE from it means the run has told the operator about the abort itself, and
// TakeAbortKey then leaves out its own line.
AbortTakenProc abortTakenProc = nullptr;

// Where the abort key was taken.
enum class KeyAt { kStep, kRequestItEnds, kRequestThatWaits };

// The key taken: the next poll ends the run, and the operator sees it
// answered at once where they look. The notebook is hidden unless asked
// for, and its line alone would leave the key unanswered on the screen
// until the step in progress ends: it comes to the front while the run
// works, and behind a request, which keeps the front and its answer; one
// that waits on says the line in its box as well. TRUE when the key was
// taken now, not before.
bool TakeAbortKey(KeyAt at) {
  // A second abort key changes nothing and is not announced again.
  if (TestBase::Aborted) return false;
  TestBase::Aborted = true;
  const bool runSaidIt = abortTakenProc != nullptr && abortTakenProc();
  if (at == KeyAt::kStep) {
    if (!runSaidIt) TermWindow::ToFrontSaying({kAbortTaken});
    return true;
  }
  if (!runSaidIt) {
    TermIO::WriteAlertLine(kAbortTaken);
    if (at == KeyAt::kRequestThatWaits) ModalAnswer::SayAtRequest(kAbortTaken);
  }
  TermWindow::ShowBehindFront();
  return true;
}

// TRUE only for an abort. Stop, Continue and Repeat are cleared on each call that gets past the
// abort test, so a key's effect lasts until the next poll. At most one event is read per call: S
// stops, an abort character aborts, any other character continues.
bool ConsolePoll() {
  if (TestBase::Aborted) return true;
  TestBase::Stopped = false;
  TestBase::Continue = false;
  TestBase::Repeat = false;
  int code = 0;
  char character = 0;
  int modifiers = 0;
  if (!ANSITerm::NextEvent(EditState::ListConsole, code, character, modifiers)) return false;
  if (code != ANSIBase::KeyCharacter) return false;
  if (IsAbortCharacter(character)) return TakeAbortKey(KeyAt::kStep);
  if (character == 'S' || character == 's') {
    TestBase::Stopped = true;
  } else {
    TestBase::Continue = true;
  }
  return false;
}

// The abort flag, set first when the program quits.
bool AbortedOrQuitting() {
  if (MacEnv::Terminated) TestBase::Aborted = true;
  return TestBase::Aborted;
}

}  // namespace

// The record is cleared without being shut down, so this belongs before the window is first
// opened.
void InitModule() {
  ForgetPanes();
  PollGraphDialog();
  CursorChanged = false;
  DataWindowHeight = 0;
  TopWindowHeight = 0;
  BottomWindowHeight = 0;
  DataWindowControl = 7;
  TopWindowControl = 8;
  BottomWindowControl = 9;
  TestPlotDialog::ClearRecord(GraphDialog);
}

// Stacks data, top and bottom pane from above. With all three and the icons h is 232: data gets a
// half (116), the others a quarter each (58), with lower edges at 116, 174 and 232. With data and
// one other pane the split is two thirds to one third; without data the others share the full
// height.
void GetWindowHeights(std::int32_t& dataBottom, std::int32_t& topBottom, std::int32_t& bottomBottom) {
  const std::int32_t h = ControlIcons ? 232 : 256;
  const bool both = InitTopWindow && InitBottomWindow;
  const bool one = InitTopWindow != InitBottomWindow;
  DataWindowHeight = both ? h / 2 : one ? h * 2 / 3 : h;
  dataBottom = DataWindowHeight;
  if (InitDataWindow) {
    TopWindowHeight = InitBottomWindow ? h / 4 : h / 3;
    BottomWindowHeight = InitTopWindow ? h / 4 : h / 3;
    topBottom = InitBottomWindow ? h - h / 4 : h;
  } else {
    TopWindowHeight = InitBottomWindow ? h / 2 : h;
    BottomWindowHeight = InitTopWindow ? h / 2 : h;
    topBottom = InitBottomWindow ? h - h / 2 : h;
  }
  bottomBottom = h;
  // Leaves a margin of 2 at each end of a pane. In the example the heights become 112, 54 and 54
  // and the lower edges 114, 172 and 230, so neighbours are 4 apart.
  DataWindowHeight -= 4;
  TopWindowHeight -= 4;
  BottomWindowHeight -= 4;
  dataBottom -= 2;
  topBottom -= 2;
  bottomBottom -= 2;
}

void Initialize(bool data, bool top, bool bottom, bool controlIcons) {
  TestBase::Aborted = false;
  TestBase::Stopped = false;
  TestBase::Continue = false;
  // A call with nothing to show only clears the three flags and leaves the window and its layout
  // alone.
  if (!data && !top && !bottom && !controlIcons) return;
  InitDataWindow = data;
  InitTopWindow = top;
  InitBottomWindow = bottom;
  ControlIcons = controlIcons;
  std::int32_t dataBottom = 0;
  std::int32_t topBottom = 0;
  std::int32_t bottomBottom = 0;
  GetWindowHeights(dataBottom, topBottom, bottomBottom);
  // An open dialog is used again. If opening fails, the handles are left null and the test can go
  // on without panes.
  if (!TestPlotDialog::IsOpen(GraphDialog) && !Setup()) {
    TestPlotDialog::Shutdown(GraphDialog);
    ForgetPanes();
    return;
  }
  TestPlotDialog::ShowItem(GraphDialog, 1, controlIcons);
  TestPlotDialog::ShowItem(GraphDialog, kWriteStateItem, controlIcons);
  // Stop, Continue, Repeat and Generator start hidden; Activate offers them when a step can use
  // them.
  for (int item = 2; item <= 5; ++item) TestPlotDialog::ShowItem(GraphDialog, item, false);
  DataWindow = ShowPane(DataWindowControl, data, dataBottom, DataWindowHeight);
  TopWindow = ShowPane(TopWindowControl, top, topBottom, TopWindowHeight);
  BottomWindow = ShowPane(BottomWindowControl, bottom, bottomBottom, BottomWindowHeight);
  // Takes polling back from a dialog set by SetAbortDialog.
  PollGraphDialog();
  TestPlotDialog::BringToFront(GraphDialog);
  TestPlotDialog::Update(GraphDialog);
}

// Polling returns to GraphDialog even if another dialog was being polled.
void Hide() {
  if (TestPlotDialog::IsOpen(GraphDialog)) TestPlotDialog::Hide(GraphDialog);
  ForgetPanes();
  PollGraphDialog();
}

void Shutdown() {
  Hide();
  if (TestPlotDialog::IsOpen(GraphDialog)) TestPlotDialog::Shutdown(GraphDialog);
}

// Shutdown must come first: through Hide it resets the pointer and item numbers, and would undo
// the assignments if it came later. The dialog has to outlive its use here. The closing Activate
// withdraws its buttons and clears their flags.
void SetAbortDialog(TestPlotDialog::DialogRecord* dialog, std::int32_t abortItem, std::int32_t stopItem,
                    std::int32_t continueItem, std::int32_t repeatItem, std::int32_t generatorItem) {
  Shutdown();
  AbortDialogPtr = dialog;
  AbortItem = abortItem;
  StopItem = stopItem;
  ContinueItem = continueItem;
  RepeatItem = repeatItem;
  GeneratorItem = generatorItem;
  Activate(false, false, false, false, false);
}

bool DialogOpen() { return AbortDialogPtr != nullptr && TestPlotDialog::IsOpen(*AbortDialogPtr); }

// Concerns the plot window even when another dialog is polled. It only sets marks; nothing is
// drawn here.
void MarkForUpdate() {
  if (!TestPlotDialog::IsOpen(GraphDialog)) return;
  for (const std::int32_t item : {DataWindowControl, TopWindowControl, BottomWindowControl}) {
    Item& it = GraphDialog.items[static_cast<std::size_t>(item)];
    if (it.shown && it.window != nullptr) it.needsRedraw = true;
  }
  GraphDialog.needsUpdate = true;
}

// Works off all waiting events, not just one, so the flags read afterwards reflect the latest
// input.
void NextInput() {
  if (!DialogOpen()) return;
  int code = 0;
  char character = 0;
  int modifiers = 0;
  while (ANSITerm::NextEvent(AbortDialogPtr->terminal, code, character, modifiers)) {
    TestPlotDialog::Process(*AbortDialogPtr, code, character);
  }
}

// A key in this code range that the dialog has no use for counts as Continue, whichever character
// it carries. The flag is set even while the button is hidden, but WaitForInput heeds it only when
// shown, and Offer clears it when the button is offered.
void EventNotProcessed(std::int32_t code, char) {
  if (code < ANSIBase::KeyCharacter || code > ANSIBase::KeyDeleteRight) return;
  TestBase::Continue = true;
  if (AbortDialogPtr != nullptr) TestPlotDialog::UpdateItem(*AbortDialogPtr, ContinueItem);
}

bool Abort(bool wait) {
  // On the console wait has no effect: one poll is made and the call returns.
  if (!ComesToFront()) return ConsolePoll() || AbortedOrQuitting();
  if (wait) {
    Activate(false, false, true, false, false);
    WaitForInput();
    // Also clears Stop and Continue, so after a wait only an abort is still visible to the caller.
    Activate(false, false, false, false, false);
  } else {
    const int shape = Mouse::GetCursorShape();
    if (shape == Mouse::kWait || shape == Mouse::kWatch) Mouse::SetWaitOrWatchCursor();
    NextInput();
  }
  return DoAbort();
}

bool DoAbort() {
  NextInput();
  return AbortedOrQuitting();
}

void SetRunWorking(bool working) { runWorking = working; }

bool RunWorking() { return runWorking; }

void SetAbortTakenProc(AbortTakenProc proc) { abortTakenProc = proc; }

// For a step that does not poll: picks the abort key out of the event queue and leaves other
// events there. With a dialog open it does nothing, as NextInput delivers the keys then.
bool TakeArrivedAbortKey() {
  if (!runWorking || DialogOpen() || TestBase::Aborted) return false;
  EventQueue::EventRecord key;
  return EventQueue::TakeFirst(IsAbortKey, key) && TakeAbortKey(KeyAt::kStep);
}

// TRUE tells the request to close as aborted. A request that offers no abort gets FALSE and waits
// on, though the key has been taken and the run will end at its next poll.
bool AbortKeyAtRequest(char character, bool offersAbort) {
  if (!runWorking || !IsAbortCharacter(character)) return false;
  TakeAbortKey(offersAbort ? KeyAt::kRequestItEnds : KeyAt::kRequestThatWaits);
  return offersAbort;
}

// Reads the state without working off input, unlike DoAbort.
bool RunEnds() { return ZRV::Stopping() || TestBase::Aborted; }

bool DoStop() {
  NextInput();
  return TestBase::Stopped;
}

bool DoContinue() {
  NextInput();
  return TestBase::Continue;
}

bool GeneratorOn() {
  NextInput();
  return TestBase::GeneratorOn;
}

// Reports a press once: the flag is reset and the button redrawn, whereas DoStop and DoContinue
// leave theirs set.
bool DoRepeat() {
  NextInput();
  if (!TestBase::Repeat) return false;
  TestBase::Repeat = false;
  if (AbortDialogPtr != nullptr) TestPlotDialog::UpdateItem(*AbortDialogPtr, RepeatItem);
  return true;
}

void Activate(bool repeat, bool stop, bool cont, bool generator, bool generatorOn) {
  if (!DialogOpen()) return;
  // The cursor is settled before the Offer calls because it depends on whether Continue was shown
  // until now.
  if (cont) {
    if (!Shown(ContinueItem) && Mouse::GetCursorShape() == Mouse::kWait) {
      CursorChanged = true;
      Mouse::SetWatchCursor();
    }
  } else if (CursorChanged && Shown(ContinueItem)) {
    Mouse::SetWaitCursor();
  }
  Offer(RepeatItem, repeat, false);
  Offer(StopItem, stop, false);
  Offer(ContinueItem, cont, false);
  Offer(GeneratorItem, generator, generatorOn);
}

void WaitForInput() {
  if (!ComesToFront()) return;
  // The generator switch has two lasting states, so it is a change from the state at entry, in
  // either direction, that ends the wait.
  const bool generatorWas = FlagOf(GeneratorItem);
  const int shape = Mouse::GetCursorShape();
  for (;;) {
    Mouse::SetWatchCursor();
    NextInput();
    if (Shown(GeneratorItem) && FlagOf(GeneratorItem) != generatorWas) break;
    bool pressed = false;
    // Hidden buttons are passed over, so a flag left set on one cannot end the wait.
    for (const std::int32_t item : {AbortItem, RepeatItem, StopItem, ContinueItem}) {
      pressed = pressed || (Shown(item) && FlagOf(item));
    }
    // Without the second test a quitting program or exhausted input would leave this loop running
    // for good.
    if (pressed || WaitEnds()) break;
  }
  Mouse::SetCursorShape(shape);
}

// Pauses only while TestBase::Pausing is set. Nothing is returned, so an abort pressed here is
// found by the caller's next poll.
void Wait() {
  if (!TestBase::Pausing) return;
  Activate(false, false, true, false, false);
  WaitForInput();
  Activate(false, false, false, false, false);
}

}  // namespace T3TestGraphics
