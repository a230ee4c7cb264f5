#include "dialogs/LoopDialog.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModalAnswer.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "platform/Events.h"
#include "platform/Geometry.h"
#include "platform/Port.h"
#include "platform/PortState.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/Text.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"
#include "terminal/ANSITerm.h"

namespace LoopDialog {

char Text1Buffer[128] = "";
char Text2Buffer[80] = "";

namespace {

using namespace ModDialogUt;

constexpr int kStartItem = 1;
constexpr int kAbortItem = 2;
constexpr int kSecondLine = 3;
constexpr int kFirstLine = 4;
constexpr int kItemCount = 4;
// The dialog's usual width, and its lines' margins: their left edge and
// the indent of their text.
constexpr int kUsualWidth = 536;
constexpr int kLineLeft = 14;
constexpr int kLineIndent = 3;
constexpr int kFontSize = 12;
constexpr int kUsualLeft = 100;
// The two buttons, this far apart about the middle.
constexpr int kButtonWidth = 80;
constexpr int kButtonGap = 30;
// Blinks: the second line while running, the first while idle.
constexpr double kRunningBlink = 0.333;
constexpr double kIdleBlink = 2.0;
constexpr char kEscape = 27;

// The caller's procedures and texts, read when shown: a procedure may
// rewrite a text for the next time it is shown.
struct Caller {
  StartProc start = nullptr;
  StopProc stop = nullptr;
  AbortProc abort = nullptr;
  DoneProc done = nullptr;
  LoopProc loop = nullptr;
  std::span<const char> runningText;
  std::span<const char> idleText;
  std::span<const char> startText;
  std::span<const char> stopText;
  std::span<const char> abortText;
  std::span<const char> message1;
  std::span<const char> message2;
  bool beep = false;
};

Caller caller;
DialogRecord Dialog;
DialogItem* ItemVector[kItemCount + 1] = {};
bool WaitingForEvent = false;  // the operation runs
bool UpdatePending = false;    // the blinking line changed: redrawn at its next blink
RealTime::TimeSeconds InvertTime = 0;
// Show runs; a second Show is refused.
bool running = false;
// The done procedure said done: anything else that ends the run is an abort.
bool finished = false;
// The operation goes on to its end though the program quits.
bool outlastQuit = false;
// The start or abort procedure ended the dialog.
bool exited = false;
// A scripted press of Abort, kept until the next pass of a dialog.
bool abortPressed = false;
// The dialog's width as it opened (Width).
int width = kUsualWidth;

bool OnScreen() { return Dialog.Open; }

// The dialog's width: its usual one, or as much wider as the widest of the
// caller's texts needs in the lines' bold font, as far as the screen goes.
int Width() {
  Port::GrafPort measuring;
  const PortState::Scope scope(&measuring);
  Port::TextFont(Graphics::Helvetica);
  Port::TextSize(kFontSize);
  Port::TextFace(Port::kBold);
  int widest = 0;
  for (std::span<const char> text : {caller.message1, caller.message2, caller.idleText, caller.runningText}) {
    widest = std::max(widest, Text::StringWidth(text));
  }
  const int needed = widest + 2 * (kLineLeft + kLineIndent);
  return std::clamp(needed, kUsualWidth, std::max(Geometry::Width(Screen::AvailableBounds()), kUsualWidth));
}

void Redraw(int item) {
  if (OnScreen()) ModDialog::UpdateItem(&Dialog, item);
}

void SetItemText(int item, std::span<const char> text) {
  if (OnScreen() && ItemOf(&Dialog, item) != nullptr) Strings::Assign(Dialog.Items[item]->Text, text);
}

void HideItem(int item) {
  if (!OnScreen() || ItemOf(&Dialog, item) == nullptr) return;
  ModDialog::HideItem(&Dialog, item);
  Dialog.Items[item]->Visible = false;
}

// Ends the dialog as aborted.
void DoExit() {
  Dialog.Stop = true;
  Dialog.Interrupted = true;
  WaitingForEvent = false;
  exited = true;
}

// The Start/Stop switch has toggled WaitingForEvent already.
void DoStart() {
  if (WaitingForEvent) {
    Mouse::SetWatchCursor();
    InvertTime = 0;
    if (!caller.start()) DoExit();
    Strings::Assign(Text1Buffer, caller.message2);
    Strings::Assign(Text2Buffer, caller.runningText);
    SetItemText(kStartItem, caller.stopText);
  } else {
    caller.stop();
    Strings::Assign(Text1Buffer, caller.message1);
    Strings::Assign(Text2Buffer, caller.idleText);
    SetItemText(kStartItem, caller.startText);
    Mouse::SetArrowCursor();
  }
  Redraw(kStartItem);
  Redraw(kFirstLine);
  Redraw(kSecondLine);
}

void DoAbort() {
  if (caller.abort()) DoExit();
}

void Blink(int item, double interval) {
  if (OnScreen()) {
    if (UpdatePending) ModDialog::UpdateItem(&Dialog, item);
    ModDialog::InvertItem(&Dialog, item);
  }
  InvertTime = RealTime::GetTime() + interval;
  UpdatePending = false;
}

void ProcessEvents() {
  if (abortPressed && Strings::Length(caller.abortText) > 0) {
    abortPressed = false;
    if (OnScreen()) {
      ModDialog::Execute(&Dialog, kAbortItem);
    } else {
      DoAbort();
    }
  }
  const RealTime::TimeSeconds t = RealTime::GetTime();
  if (WaitingForEvent) {
    Mouse::SetWatchCursor();
    if (t > InvertTime) Blink(kSecondLine, kRunningBlink);
    if (!Dialog.Stop && caller.done()) {
      finished = true;
      Dialog.Stop = true;
    }
  } else if (t > InvertTime) {
    Blink(kFirstLine, kIdleBlink);
    if (caller.beep) Alert::Beep();
  }
  caller.loop();
}

void FillItem(DialogRecord* d, int n, int type, const char* name, std::span<const char> text, int left, int bottom,
              int width, int justification) {
  if (Strings::Length(text) == 0) return;
  FillItemField(d, n, type, std::string_view(name), false, text, left, bottom, width, 18, 3, 13, 12, 1,
                justification, false, 65535, 65535, 65535);
}

// The buttons centred, the lines across the dialog.
void Fill() {
  DialogRecord* d = &Dialog;
  const int middle = width / 2;
  FillItem(d, kStartItem, kSwitch, "Start", caller.startText, middle - kButtonGap / 2 - kButtonWidth, 100,
           kButtonWidth, 1);
  FillItem(d, kAbortItem, kButton, "Abort", caller.abortText, middle + kButtonGap / 2, 100, kButtonWidth, 1);
  FillItem(d, kSecondLine, kText, "Select", caller.idleText, kLineLeft, 54, width - 2 * kLineLeft, 1);
  FillItem(d, kFirstLine, kText, "Message", caller.message1, kLineLeft, 34, width - 2 * kLineLeft, 1);
  SetCommandKey(d, kStartItem, kCharacterKey, '\r', 0, true, true);
  SetCommandKey(d, kAbortItem, kCharacterKey, kEscape, 0, true, true);
}

void Bind() {
  DialogRecord* d = &Dialog;
  FillProcField(d, kStartItem, &WaitingForEvent, DoStart, nullptr);
  FillProcField(d, kAbortItem, nullptr, DoAbort, nullptr);
  FillEdittextField(d, kSecondLine, Text2Buffer, static_cast<int>(sizeof Text2Buffer) - 1);
  FillEdittextField(d, kFirstLine, Text1Buffer, static_cast<int>(sizeof Text1Buffer) - 1);
}

bool OpenDialog(std::span<const char> title) {
  ClearRecord(&Dialog);
  width = Width();
  // A wider dialog moves left, centred on the screen when it must.
  const int left = std::min(kUsualLeft, (Geometry::Width(Screen::AvailableBounds()) - width) / 2);
  if (!InitializeRecord(&Dialog, ItemVector, true, false, title, "LoopDialog", Graphics::Helvetica, kFontSize,
                        kItemCount, left, 278, width, 118, 0) ||
      !ModDialog::Initialize(&Dialog, 2, Fill, NoProc, false, false, true, true, true, "")) {
    return false;
  }
  Bind();
  return true;
}

void WriteText(std::span<const char> text) {
  const int length = Strings::Length(text);
  for (int i = 0; i < length; ++i) std::fputc(text[i] == Alert::LF[0] ? '\n' : text[i], stderr);
}

// Passes without input, each waiting up to a tick as the dialog's wait for
// an event would, until the dialog stops or, unless the operation outlasts
// it, the program quits.
void RunWithoutInput() {
  if (MacEnv::Terminated.load() && outlastQuit && !finished && !exited) {
    // The quit asked every dialog to stop; this one outlasts it, taking no
    // input: its Abort would do nothing.
    Dialog.Stop = false;
    Dialog.Interrupted = false;
    HideItem(kAbortItem);
  }
  for (;;) {
    const bool quitting = MacEnv::Terminated.load();
    if (Dialog.Stop || (quitting && !outlastQuit)) return;
    if (quitting) Session::NoteEnding();
    ProcessEvents();
    Events::Idle(1.0 / Platform::kTicksPerSecond);
  }
}

// Off screen nobody sees the dialog or waits at its Start button: the title
// and first message go to stderr and the operation starts at once.
void RunUnseen(std::span<const char> title) {
  WriteText(title);
  std::fputs(": ", stderr);
  WriteText(caller.message1);
  std::fputc('\n', stderr);
  if (!WaitingForEvent) {
    WaitingForEvent = true;
    DoStart();
  }
  RunWithoutInput();
}

}  // namespace

bool Show(std::span<const char> title, StartProc start, StopProc stop, AbortProc abort,
          DoneProc done, LoopProc loop, std::span<const char> runningText,
          std::span<const char> idleText, std::span<const char> startText,
          std::span<const char> abortText, std::span<const char> message1,
          std::span<const char> message2, bool& aborted, bool beep, std::span<const char> stopText) {
  aborted = false;
  if (running || start == nullptr || stop == nullptr || abort == nullptr || done == nullptr || loop == nullptr) {
    Alert::OK("Cannot setup Loop Dialog");
    return false;
  }
  const int cursor = Mouse::GetCursorShape();
  caller = Caller{start, stop, abort, done, loop, runningText, idleText, startText, stopText, abortText,
                  message1, message2, beep};
  WaitingForEvent = false;
  UpdatePending = false;
  InvertTime = 0;
  finished = false;
  outlastQuit = false;
  exited = false;
  // Dialog windows need the terminal layer started, as the program's
  // start-up does; a tool run on the bare UI layer shows nothing.
  const bool onScreen = ModalAnswer::OnScreen() && ANSITerm::TerminalHeap != nullptr;
  if (onScreen && !OpenDialog(title)) {
    Alert::OK("Cannot setup Loop Dialog");
    return false;
  }
  if (onScreen && !ModDialog::BringToFront(&Dialog)) {
    Alert::OK("BringToFront failed.");
    Shutdown();
    return false;
  }
  running = true;
  Dialog.Stop = false;
  Dialog.Interrupted = false;
  Strings::Assign(Text1Buffer, message1);
  Strings::Assign(Text2Buffer, idleText);
  if (Strings::Length(startText) == 0) {
    WaitingForEvent = true;
    DoStart();
  }
  if (!onScreen) {
    RunUnseen(title);
  } else if (!Dialog.Stop) {
    ModDialogLoop::ModalPoll(&Dialog, ProcessEvents, true);
    RunWithoutInput();
  }
  aborted = Dialog.Interrupted || !finished;
  Shutdown();
  running = false;
  if (outlastQuit) Session::NoteOutlastingWork(false);
  Mouse::SetCursorShape(cursor);
  return true;
}

void NewMessages(std::span<const char> first, std::span<const char> second) {
  if (Strings::Length(first) > 0) {
    Strings::Assign(Text1Buffer, first);
    if (WaitingForEvent) {
      Redraw(kFirstLine);
    } else {
      UpdatePending = true;
    }
  }
  if (Strings::Length(second) > 0) {
    Strings::Assign(Text2Buffer, second);
    if (WaitingForEvent) {
      UpdatePending = true;
    } else {
      Redraw(kSecondLine);
    }
  }
}

void HideStartItem() { HideItem(kStartItem); }

void OutlastQuit() {
  outlastQuit = true;
  Session::NoteOutlastingWork(true);
}

void ToFront() {
  if (!OnScreen()) return;
  // Brought forward, a dialog is asked to run again: this one runs on as it
  // did.
  const bool stop = Dialog.Stop;
  ModDialog::BringToFront(&Dialog);
  Dialog.Stop = stop;
  ModDialog::Update(&Dialog);
}

void InitModule() {
  ClearRecord(&Dialog);
  caller = Caller{};
  WaitingForEvent = false;
  UpdatePending = false;
  InvertTime = 0;
  running = false;
  finished = false;
  outlastQuit = false;
  exited = false;
  abortPressed = false;
  Strings::Clear(Text1Buffer);
  Strings::Clear(Text2Buffer);
}

void Shutdown() { ModDialog::Shutdown(&Dialog); }

void End() { DoExit(); }

void PushAbort() { abortPressed = true; }

}  // namespace LoopDialog
