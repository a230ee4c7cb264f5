/*
 * Brings the application environment up, takes it down again and carries the request to end.
 * Initialize sets the defaults and starts the base modules, then lets the registered program
 * definition run before the menu bar, logo, console and dialogs are set up. Quit requests go
 * through QuitProc and fatal problems through AlertAndExit; with the default QuitProc both end in
 * Terminate, which raises a flag and returns. Shutdown then undoes the start-up, with the exit
 * procedures run first.
 */
#include "shell/MacEnv.h"

#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/FileSelect.h"
#include "foundation/Buffer.h"
#include "foundation/EncodeUt.h"
#include "foundation/IOBase.h"
#include "foundation/LogUtil.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "numerics/LongMath.h"
#include "platform/AppleEvents.h"
#include "platform/Events.h"
#include "platform/Gestalt.h"
#include "platform/MenuBar.h"
#include "platform/Session.h"
#include "shell/Graphics.h"
#include "shell/ModMenus.h"
#include "shell/ModSound.h"
#include "shell/Mouse.h"
#include "shell/Printer.h"
#include "shell/ScrollBars.h"
#include "shell/Shell.h"
#include "shell/UserQueue.h"
#include "terminal/LineEditor.h"

#include <cstdio>
#include <string>

namespace MacEnv {

StartProcedure StartupProc = nullptr;
Procedure QuitProc = Terminate;
std::atomic<bool> Terminated{false};
int ExitStatus = 0;
bool gInBackground = false;
EventQueue::EventRecord theEvent;
char LongName[kNameSize] = "";
char ShortName[kNameSize] = "";
VrnlTypes::FourCharCode Creator = 0;
char Version[80] = "";
double WinToMacScaling = 1.0;
double ScreenFactor = 1.0;
double FontFactor = 1.0;
std::int32_t AdrNegOne = -1;
bool CombinedNames = false;
MenuBar::Bar* theMenuBar = nullptr;
Windows::Window* theWindowPtr = nullptr;

namespace {

Procedure programDefinition = nullptr;

constexpr int kMenuBarResource = 129;
constexpr char kVersionNumber[] = "v0.9.1";
constexpr char kVersionDate[] = "10-Dec-2026";

constexpr std::uint32_t kGestaltCarbonVersion = 0x63626F6E;  // 'cbon'
constexpr std::int32_t kLeastCarbonVersion = 0x160;
// How long start-up waits for each high-level event the launch left.
constexpr std::uint32_t kPendingEventTicks = 60;

// Has to run before the program definition: run later, it would undo a quit procedure, scale or
// CombinedNames setting made there.
void Defaults() {
  CombinedNames = false;
  WinToMacScaling = 1.0;
  theWindowPtr = nullptr;
  LogoWindowPtr = nullptr;
  QuitProc = Terminate;
  Terminated = false;
  ExitStatus = 0;
  gInBackground = false;
  LogoSuppressed = false;
  LogoShown = false;
  ScreenFactor = WinToMacScaling;
  FontFactor = 1.0;
  AdrNegOne = -1;
}

void BaseModules() {
  Mouse::Initialize();
  VrnlTypes::InitModule();
  UserQueue::InitModule();
  Buffer::InitModule();
  Graphics::InitModule();
  IOBase::Initialize();
  EncodeUt::InitModule();
  RealTime::InitModule();
  ModMenus::InitModule();
  TermIO::InitModule();
  LogUtil::InitModule();
}

// The test TakeFirst applies to queued events. A quit arrives in two shapes: a high-level event
// with the quit code in message, or a key-down with the command key whose character, the low byte
// of message, is the quit key.
bool IsQuitRequest(const EventQueue::EventRecord& e) {
  if (e.what == EventQueue::kHighLevelEvent) return e.message == AppleEvents::kQuitApplication;
  return e.what == EventQueue::kKeyDown && (e.modifiers & EventQueue::kCmdKey) != 0 &&
         ModMenus::IsQuitKey(static_cast<char>(e.message & 0xFF));
}

// Reads QuitProc at the moment of the request, so a procedure installed after the handler was
// registered is still the one called.
void QuitRequested() {
  if (QuitProc != nullptr) QuitProc();
}

void LoadMenuBar() {
  theMenuBar = MenuBar::GetNewMBar(kMenuBarResource);
  if (theMenuBar == nullptr) AlertAndExit("Menu resource could not be loaded!");
  MenuBar::SetMenuBar(theMenuBar);
}

void CheckPlatformVersion() {
  std::int32_t version = 0;
  // Only a reported version from 1 up to 0x15F is refused; 0x160, which stands for 1.6.0, passes,
  // and so does a reported 0.
  if (Gestalt::Gestalt(kGestaltCarbonVersion, version) && version > 0 && version < kLeastCarbonVersion) {
    AlertAndExit("CarbonLib version 1.6 or later required!");
  }
}

// Without its folder the program would leave its files wherever it was
// started from.
void CheckProgramFolder() {
  if (IOBase::DefaultDir[0] != '\0') return;
  const std::string message = "The program's folder cannot be made: " + IOBase::StartDirectoryError();
  AlertAndExit(Strings::Text(message), kExitRefusedSetting);
}

// Documents given at launch join the command line before the logo test.
void ProcessPendingHighLevelEvents() {
  EventQueue::EventRecord event;
  // Each pass waits up to 60 ticks, about a second, and the first wait that brings no event ends
  // the loop.
  while (Events::WaitNextEvent(EventQueue::kHighLevelEventMask, event, kPendingEventTicks)) {
    if (event.what == EventQueue::kHighLevelEvent) AppleEvents::Process(event);
  }
}

// LongName must already be set. At its longest the text takes 39 + 1 + 6 + 2 + 11 = 59 characters,
// which fits the 80 of Version with its terminator.
void SetVersion() {
  Strings::Assign(Version, LongName);
  Strings::Concat(Version, " ");
  Strings::Concat(Version, kVersionNumber);
  Strings::Concat(Version, ", ");
  Strings::Concat(Version, kVersionDate);
}

}  // namespace

void RegisterProgram(Procedure define) { programDefinition = define; }

void Initialize() {
  Defaults();
  BaseModules();
  if (programDefinition != nullptr) programDefinition();
  Mouse::SetWaitOrWatchCursor();
  // Both handlers must be in place before the pending events are processed below, or documents
  // given at launch would not reach AppendDocument.
  AppleEvents::SetQuitHandler(QuitRequested);
  AppleEvents::SetOpenHandler(AppendDocument);
  LoadMenuBar();
  CheckPlatformVersion();
  CheckProgramFolder();
  ProcessPendingHighLevelEvents();
  LogoSuppressed = Strings::SearchCap(CommandLine, "-NOLOGO", 0) >= 0;
  SetVersion();
  char message[80] = "Initializing ";
  Strings::Concat(message, LongName);
  Strings::Concat(message, "...");
  ShowLogo(message);
  MarkLogo('1');
  LongMath::InitModule();
  ModSound::InitModule();
  DialogUtils::InitModule();
  ScrollBars::InitModule();
  LineEditor::InitModule();
  Printer::Initialize();
  MarkLogo('2');
  FileSelect::Initialize();
  MarkLogo('3');
  Shell::Initialize();
  MarkLogo('4');
  MarkLogo('5');
  // Waits until the shell has started, because the lines go to the console.
  ReportCommandLine();
  // Floating-point exceptions are masked by default here.
  MarkLogo('6');
}

// The exit procedures come first, while sound, printer, shell and buffers are still up. The menu
// bar is unset before it is disposed of, so that no freed bar stays current.
void Shutdown() {
  UserQueue::ExecuteAfterStack();
  ModSound::Off();
  Printer::Shutdown();
  Shell::Shutdown();
  Buffer::Shutdown();
  DisposeLogo();
  FileSelect::Shutdown();
  MenuBar::SetMenuBar(nullptr);
  MenuBar::DisposeMenuBar(theMenuBar);
}

void Terminate() {
  Session::NoteQuit();
  Terminated.store(true);
}

// The request is carried out by the same route as its kind would normally take: the event through
// its handler, the key through the menus. TRUE says that a request was taken; whether the program
// is ending is told by Terminated.
bool TakeArrivedQuit() {
  EventQueue::EventRecord request;
  if (!EventQueue::TakeFirst(IsQuitRequest, request)) return false;
  if (request.what == EventQueue::kHighLevelEvent) {
    AppleEvents::Process(request);
  } else {
    ModMenus::ProcessMenuKey(static_cast<char>(request.message & 0xFF));
  }
  return true;
}

void AlertAndExit(std::span<const char> message, int status) {
  // The first problem keeps its status: after a refused folder (2), a later failure with status 1
  // leaves 2 in place.
  if (ExitStatus == 0) ExitStatus = status;
  if (Strings::Length(message) > 0) {
    Alert::Beep();
    Alert::OK(message);
  }
  Terminate();
}

void SetFrameWindow(Windows::Window*) {}

}  // namespace MacEnv
