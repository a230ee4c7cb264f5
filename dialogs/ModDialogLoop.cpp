/*
 * Carries each event from the event source to whichever window it concerns. DoPoll takes it with
 * ANSITerm::NextEvent, FollowActiveWindow finds its terminal and dialog and may change its code,
 * the global filter runs, and Route delivers it. Execute, ModalDialog and Poll all work through
 * DoPoll and share ActiveTerminal and ActiveDialogPtr; ModalPoll is a loop of its own that reads
 * its dialog's terminal and leaves that pair alone. Redraws asked for by window go through
 * DoUpdateKnownWindow, which tells the kind of window from the record its RefCon points to.
 * InitModule has to run before the loops, as it sets the shared state and the default loop
 * procedure.
 */
#include "dialogs/ModDialogLoop.h"

#include "dialogs/InputDialog.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogConfig.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModalAnswer.h"
#include "dialogs/ShownDialogs.h"
#include "foundation/Bytes.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "shell/HelpDialog.h"
#include "shell/MacEnv.h"
#include "shell/MacrosTools.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditUtility.h"
#include "terminal/TermWindow.h"

#include <cstring>

namespace ModDialogLoop {

using namespace ANSIBase;

ANSITerm::TerminalRecord* ActiveTerminal = nullptr;
DialogRecord* ActiveDialogPtr = &ModDialogTools::RootDialog;
double PollIncrement = 0.1;
RealTime::TimeSeconds PollTime = 0;
bool DoProtocol = false;
bool AllowAsyncUpdates = true;

namespace {

bool IsNotebook(const ANSITerm::TerminalRecord* terminal) {
  // The nil test matters: without it, a nil terminal would count as the notebook whenever
  // TermWindow::Terminal is nil too.
  return terminal != nullptr && terminal == TermWindow::Terminal;
}

Windows::Window* NotebookWindow() { return TermWindow::Terminal != nullptr ? TermWindow::Terminal->window : nullptr; }

// Where a script's "item N" clicks in the front window when that is a
// dialog of the framework: the centre of its shown item.
bool FrontItem(int item, Geometry::Point& global) {
  const DialogRecord* dialog = ModDialogTools::MacWindowToDialogPtr(Windows::FrontWindow());
  if (dialog == nullptr || !dialog->Open || item < 1 || item > dialog->ItemCount) return false;
  const ModDialogUt::DialogItem* it = ModDialogUt::ItemOf(dialog, item);
  if (it == nullptr || !it->Visible) return false;
  const Geometry::Rect content = Windows::ContentRect(dialog->MacWindow);
  // Item rectangles are relative to the window's content, so its corner is added. With
  // content.left 100 and an item from 20 to 60, the click falls at 100 + 40 = 140.
  global = {content.left + (it->Rect.left + it->Rect.right) / 2, content.top + (it->Rect.top + it->Rect.bottom) / 2};
  return true;
}

// The terminal and dialog of the window of the event just delivered: a
// dialog's own, the notebook's, or (any other window) no dialog and the
// terminal as it was.
void FindEventWindow(ANSITerm::TerminalRecord*& terminal, DialogRecord*& dialog) {
  Windows::Window* window = ANSITerm::ActiveWindow();
  dialog = nullptr;
  if (window == nullptr) return;
  if (DialogRecord* owner = ModDialogTools::MacWindowToDialogPtr(window)) {
    dialog = owner;
    terminal = owner->Terminal;
  } else if (window == NotebookWindow()) {
    terminal = TermWindow::Terminal;
  }
}

void DeactivateWindow(ANSITerm::TerminalRecord* terminal, DialogRecord* dialog) {
  if (IsNotebook(terminal)) {
    TermWindow::Deactivate();
    return;
  }
  if (dialog == nullptr || !dialog->Active) return;
  // While gInBackground is set, the dialog keeps Active and InFront and its DeactivateProc does
  // not run; only the icon is redone below.
  if (!MacEnv::gInBackground) {
    dialog->DeactivateProc();
    dialog->Active = false;
    dialog->InFront = false;
  }
  if (dialog->Shown) ModDialogTools::ResizeIcon(dialog, 0, false);
}

// The bookkeeping of the active window; a click in a back window while a
// front-only dialog keeps the front becomes code 1 (dropped).
void FollowActiveWindow(int& code, ANSITerm::TerminalRecord*& terminal, DialogRecord*& dialog) {
  switch (code) {
    case KeyDeactivate:
    case KeyWindowClose:
      FindEventWindow(terminal, dialog);
      DeactivateWindow(terminal, dialog);
      break;
    case KeyActivate:
      FindEventWindow(terminal, dialog);
      // Must come before the two assignments below, because it is the old pair that has to be
      // deactivated.
      if (terminal != ActiveTerminal) DeactivateWindow(ActiveTerminal, ActiveDialogPtr);
      ActiveTerminal = terminal;
      ActiveDialogPtr = dialog;
      if (dialog != nullptr && dialog->Open && dialog->Iconized) {
        ModDialogUt::UpdateWindowPosition(dialog);
        ModDialog::Unpack(dialog);
      }
      break;
    // These events can concern a back window, so only the local terminal and dialog are looked up;
    // the active pair stays as it is.
    case KeyUpdate:
    case KeyMoved:
    case KeyIconize:
    case KeyResized:
      FindEventWindow(terminal, dialog);
      break;
    case KeyWindow:
      if (ActiveDialogPtr != nullptr && ActiveDialogPtr->WindowVisible && ActiveDialogPtr->FrontOnly &&
          ActiveDialogPtr->InFront) {
        // Leaves before FindEventWindow, so the active pair is unchanged and the pass goes on with
        // the front dialog instead of the window clicked.
        code = KeyConsumed;
        break;
      }
      FindEventWindow(terminal, dialog);
      DeactivateWindow(ActiveTerminal, ActiveDialogPtr);
      ActiveTerminal = terminal;
      ActiveDialogPtr = dialog;
      break;
    default:
      break;
  }
}

// For a dialog, KeyProc1 runs before and KeyProc3 after ModDialog::Process, whatever the code.
// KeyProc2 is the fallback: it runs only for codes from KeyCharacter up that Process did not take.
// Events of a window that is neither notebook nor dialog end here, after the filter has had its
// turn.
void Route(ANSITerm::TerminalRecord* terminal, DialogRecord* dialog, int& code, char& character, int& modifiers) {
  if (IsNotebook(terminal)) {
    TermWindow::ProcessEvent(code, character, modifiers);
    return;
  }
  if (dialog == nullptr) return;
  dialog->KeyProc1(character, code, modifiers);
  if (code >= KeyCharacter &&
      !ModDialog::Process(dialog, code, character, modifiers, UpdateBackground)) {
    dialog->KeyProc2(character, code, modifiers);
  }
  dialog->KeyProc3(character, code, modifiers);
}

void Protocol(std::span<const char> line) {
  if (!DoProtocol) return;
  TermIO::WriteString("ProcUpdate: ");
  TermIO::WriteLine(line);
}

// The result is true for the logo and for dialogs, and EditUtility's answer for other terminal
// windows. For the notebook it is false although the window has been redrawn, so false does not
// mean that nothing was drawn.
bool DoUpdateKnownWindow(Windows::Window* window) {
  void* reference = window != nullptr ? Windows::GetRefCon(window) : nullptr;
  if (window != nullptr && window == MacEnv::LogoWindowPtr) {
    Windows::BeginUpdate(window);
    MacEnv::UpdateLogo();
    Protocol("Logo");
    Windows::EndUpdate(window);
    return true;
  }
  if (reference == nullptr) return false;
  // The first four bytes of the record tell its type before the cast. DialogRecord must therefore
  // keep its "DIAL" tag at the very start, and a RefCon that is not nil must point to at least
  // four readable bytes.
  if (std::memcmp(reference, "DIAL", 4) == 0) {
    auto* dialog = static_cast<DialogRecord*>(reference);
    Windows::BeginUpdate(window);
    ModDialog::Update(dialog);
    Windows::EndUpdate(window);
    Protocol(dialog->IDName);
    return true;
  }
  if (std::memcmp(reference, "ANSI", 4) != 0) return false;
  Windows::BeginUpdate(window);
  if (window == NotebookWindow()) {
    TermWindow::Update();
    Windows::EndUpdate(window);
    Protocol("Notebook");
    return false;
  }
  const bool updated = EditUtility::UpdateMacWindow(window);
  Windows::EndUpdate(window);
  if (DoProtocol) {
    TermIO::WriteString("ProcUpdate (ANSI)    wind:");
    TermIO::WriteAddress(window, 0);
    TermIO::WriteLine("");
  }
  return updated;
}

// Only marks the dialog. A ModalDialog or ModalPoll loop that still holds the pointer sees Stop at
// its next test and leaves by itself.
void FlagShutdown(DialogRecord* dialog) {
  dialog->Stop = true;
  dialog->Interrupted = true;
}

void ShutDialog(DialogRecord* dialog) { ModDialog::Shutdown(dialog); }

void UpdateDialog(DialogRecord* dialog) { ModDialog::Update(dialog); }

void EmptyFilterPass(ANSITerm::TerminalRecord* terminal, DialogRecord* dialog) {
  int code = KeyNone;
  char character = 0;
  int modifiers = 0;
  ModDialog::GlobalEventFilter(terminal, dialog, code, character, modifiers, false);
}

// The button that gives up what the dialog asks: the first shown one that
// can run titled "Abort" or "Cancel"; 0 for none.
int GiveUpItem(const DialogRecord* dialog) {
  // Titles are the outer loop, so "Abort" wins wherever it stands: with Cancel as item 2 and Abort
  // as item 5, the result is 5.
  for (const char* title : {"Abort", "Cancel"}) {
    for (int i = 1; i <= dialog->ItemCount; ++i) {
      const ModDialogUt::DialogItem* item = ModDialogUt::ItemOf(dialog, i);
      if (item != nullptr && item->Type == ModDialogUt::kButton && ModDialog::IsExecutable(dialog, i) &&
          Strings::EqualCap(item->Text, std::span<const char>(title, std::strlen(title) + 1))) {
        return i;
      }
    }
  }
  return 0;
}

// The program's abort key at the dialog, as at an alert: TRUE when it
// pressed the dialog's Abort or Cancel, which has run.
bool PressedByAbortKey(DialogRecord* dialog, int code, char character, int modifiers) {
  if (code != KeyCharacter) return false;
  const int giveUp = GiveUpItem(dialog);
  if (!ModalAnswer::AbortKeyPresses(character, (modifiers & kCommand) != 0, giveUp > 0)) return false;
  ModDialog::Execute(dialog, giveUp);
  // ModalPoll cleared this before the event; setting it makes the button count as pressed there,
  // so that ShownDialogs is told.
  ModDialog::LastSelectedItem = giveUp;
  return true;
}

}  // namespace

void InitModule() {
  Headless::SetItemLocator(FrontItem);
  ActiveTerminal = nullptr;
  ActiveDialogPtr = &ModDialogTools::RootDialog;
  PollIncrement = 0.1;
  PollTime = 0;
  DoProtocol = false;
  AllowAsyncUpdates = true;
  ModDialogTools::DefaultLoopProc = CallGlobalFilter;
}

void InitAllModules() {
  InitModule();
  Bytes::InitModule();
  ModDialog::InitModule();
  ModDialogConfig::InitModule();
  TermWindow::InitModule();
  MacrosTools::InitModule();
  InputDialog::InitModule();
  LoopDialog::InitModule();
  HelpDialog::InitModule();
}

void ShutAllModules() {
  // Done while the dialogs still exist, before ForAllDo shuts them down.
  if (ModDialog::RecordingActive) {
    MacrosTools::SetRecordMode(false, MacrosTools::NoNotify, ModDialogUt::NoProc, ModDialogUt::NoProc, "", -1);
  }
  ForAllDo(ShutDialog);
  Headless::SetItemLocator(nullptr);
  HelpDialog::Shutdown();
  LoopDialog::Shutdown();
  InputDialog::Shutdown();
  TermWindow::Shutdown();
  ModDialogConfig::Shutdown();
}

// The stop flag is a reference and is read again after each pass, so a handler can end the loop by
// setting the caller's variable, which must outlive the call.
void Execute(ANSITerm::TerminalRecord* terminal, DialogRecord* dialog, ModDialogUt::FilterProc filter,
             const bool& stop) {
  ModDialogTools::UserEventFilter = filter;
  ActiveTerminal = terminal;
  ActiveDialogPtr = dialog;
  // Looked up once per call; creating or removing the file while the loop runs has no effect.
  DoProtocol = TellTaleFile::Exists("WriteKey.On");
  MacEnv::HideLogo();
  if (ActiveDialogPtr != nullptr) ModDialog::BringToFront(ActiveDialogPtr);
  do {
    Headless::WaitingForOperator(Headless::Waiter::kMainLoop);
    DoPoll(true);
  } while (!stop && !MacEnv::Terminated);
}

bool DoPoll(bool mainLoop) {
  ANSITerm::TerminalRecord* terminal = ActiveTerminal;
  DialogRecord* dialog = ActiveDialogPtr;
  // Counted from the start of the pass, in the main loop too: a pass begun at 10.0 with an
  // increment of 0.1 makes Poll return at once until 10.1.
  PollTime = RealTime::GetTime() + PollIncrement;
  int code = KeyNone;
  char character = 0;
  int modifiers = 0;
  const bool taken = ANSITerm::NextEvent(ActiveTerminal, code, character, modifiers);
  if (taken) {
    // Written before FollowActiveWindow can change the code, so the log shows the event as it was
    // taken.
    if (DoProtocol && mainLoop) ModDialogTools::WriteKey(code, character, modifiers);
    FollowActiveWindow(code, terminal, dialog);
  }
  if (MacEnv::Terminated) return false;
  // The filter gets the active pair, while Route gets the pair of the event's own window. The two
  // differ, for example, when a back window needs an update.
  ModDialog::GlobalEventFilter(ActiveTerminal, ActiveDialogPtr, code, character, modifiers, mainLoop);
  Route(terminal, dialog, code, character, modifiers);
  // Tested after Route, which is where the dialog can get closed. Clearing the pointer keeps later
  // passes from treating a closed dialog as active; closing a dialog other than the active one
  // leaves it alone.
  if (taken && code == KeyWindowClose && dialog == ActiveDialogPtr && dialog != nullptr && !dialog->Open) {
    ActiveDialogPtr = nullptr;
  }
  // Runs without an event as well, so changes made by the filter's background work are also shown.
  ModDialogTools::ForAllDo(ModDialogTools::ConditionalUpdate);
  return taken;
}

bool Poll() {
  if (RealTime::GetTime() < PollTime) return false;
  if (ANSITerm::Poll(ActiveTerminal)) return DoPoll(false);
  EmptyFilterPass(ActiveTerminal, ActiveDialogPtr);
  return false;
}

// The wait starts afresh from now: 0.5 set at time 20 puts the next possible pass at 20.5,
// whatever PollTime was.
void SetPollIncrement(double seconds) {
  PollIncrement = seconds;
  PollTime = RealTime::GetTime() + seconds;
}

void CallGlobalFilter(int) { EmptyFilterPass(ActiveTerminal, ActiveDialogPtr); }

// Stop is not cleared here, unlike in ModalPoll, so a dialog whose Stop is already set gets no
// pass. The saved pair lets calls nest: an inner dialog gives the outer one back its place.
void ModalDialog(DialogRecord* dialog, const bool& stop) {
  if (!dialog->Open) return;
  ANSITerm::TerminalRecord* const terminal = ActiveTerminal;
  DialogRecord* const active = ActiveDialogPtr;
  ActiveTerminal = dialog->Terminal;
  ActiveDialogPtr = dialog;
  MacEnv::HideLogo();
  ModDialog::BringToFront(dialog);
  while (!dialog->Stop && !stop && !MacEnv::Terminated) DoPoll(true);
  ActiveTerminal = terminal;
  ActiveDialogPtr = active;
}

void ModalPoll(DialogRecord* dialog, ModDialogUt::Proc loop, bool callFilter) {
  dialog->Stop = false;
  dialog->Interrupted = false;
  ModDialog::Update(dialog);
  ShownDialogs::TellDialog(*dialog);
  for (;;) {
    Headless::WaitingForOperator(Headless::Waiter::kRequest);
    int code = KeyNone;
    char character = 0;
    int modifiers = 0;
    if (ANSITerm::NextEvent(dialog->Terminal, code, character, modifiers)) {
      // Cleared for each event, so a value above 0 afterwards belongs to this event and an earlier
      // press is not reported twice.
      ModDialog::LastSelectedItem = 0;
      if (!PressedByAbortKey(dialog, code, character, modifiers)) {
        ModDialog::Process(dialog, code, character, modifiers, UpdateBackground);
      }
      if (ModDialog::LastSelectedItem > 0) ShownDialogs::TellPressed(*dialog, ModDialog::LastSelectedItem);
    }
    if (MacEnv::Terminated) return;
    // Runs before Stop is tested, so it still gets its turn in the pass where a button set Stop,
    // and can end the loop at once by setting Stop itself. The filter is skipped in that last
    // pass.
    loop();
    if (dialog->Stop) return;
    if (callFilter) ModDialog::GlobalEventFilter(dialog->Terminal, dialog, code, character, modifiers, true);
  }
}

void Terminate() {
  ForAllDo(FlagShutdown);
  MacEnv::Terminate();
}

void ForAllDo(void (*procedure)(DialogRecord* dialog)) { ModDialogTools::ForAllDo(procedure); }

void UpdateAll() {
  ForAllDo(UpdateDialog);
  ModDialogTools::DialogContext context;
  // The notebook is drawn only when the state could be saved, so ResetState always has a matching
  // GetState.
  if (ModDialogTools::GetState(context, ModDialog::DialogPtr)) {
    TermWindow::Update();
    ModDialogTools::ResetState(context);
  }
}

// AllowAsyncUpdates holds back only this entry; UpdateBackground redraws regardless of it.
bool UpdateKnownWindow(Windows::Window* window) { return AllowAsyncUpdates && DoUpdateKnownWindow(window); }

bool UpdateBackground() { return DoUpdateKnownWindow(ANSITerm::ActiveWindow()); }

bool ForceActive(DialogRecord* dialog) {
  if (!ModDialog::BringToFront(dialog)) return false;
  // This may be the same dialog. If it was Active and the program is not in the background, it is
  // deactivated here and its ActivateProc runs again below.
  if (ActiveDialogPtr != nullptr) DeactivateWindow(ActiveTerminal, ActiveDialogPtr);
  ActiveTerminal = dialog->Terminal;
  ActiveDialogPtr = dialog;
  if (dialog->Iconized) ModDialog::Unpack(dialog);
  ModDialogTools::ResizeIcon(dialog, 0, true);
  if (!dialog->Active) dialog->ActivateProc();
  dialog->Active = true;
  dialog->InFront = true;
  return true;
}

bool WindowNameToDialogPtr(std::span<const char> name, DialogRecord*& dialog) {
  // The search starts behind RootDialog, which only heads the list and is never returned. The out
  // parameter is the loop variable itself, so it ends as nil when nothing matches; the first of
  // several equal names wins.
  for (dialog = ModDialogTools::RootDialog.NextDialog; dialog != nullptr; dialog = dialog->NextDialog) {
    if (Strings::EqualCap(dialog->IDName, name)) return true;
  }
  return false;
}

void CloseFrontWindow() {
  DialogRecord* dialog = nullptr;
  if (ModDialog::FrontDialog(dialog)) {
    // The nil test on the notebook's window keeps a missing notebook from matching when there is
    // no front window either.
    ModDialog::Close(dialog);
  } else if (NotebookWindow() != nullptr && Windows::FrontWindow() == NotebookWindow()) {
    TermWindow::Close();
  }
}

}  // namespace ModDialogLoop
