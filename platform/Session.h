// The program's screen and input: which backend the UI layer runs on, and
// the two ways an outside party asks the program to quit besides closing
// its window (SIGTERM, and a headless script that has run out).
//
// Backend choice: the SDL2 window when a display opens (SdlDisplay says
// what counts as one), else headless. The environment forces headless:
// MERETH_UI_SCRIPT names a script file of headless steps
// (Headless::RunScript) to play, MERETH_UI_HEADLESS (any value, the empty
// one too) runs headless without one. Headless runs on the virtual clock.
//
// Quit requests become the quit event (AppleEvents::PostQuit) inside the
// event wait: SIGTERM sets a flag that the next wait turns into the event,
// and a headless backend whose steps are all played posts it once when it
// finds no more (again only after further steps have been queued and
// played; a step that calls back is played when its callback returns).
// A script that runs out so while a request waits, the program neither
// quitting otherwise nor at work that outlasts a quit, ended short of its
// job (Headless::StepsRanOut).
//
// A quit that does not come to its end is cut short: a second SIGTERM, or
// a SIGTERM more than kPatienceSeconds after the program began to quit
// (NoteQuit) or last said that it still works toward its end (NoteEnding),
// ends the program at once. The next event wait (or Close, when no wait
// comes before it) then runs the procedure that puts the hardware in a
// safe state (SetRestoreHardware) and the process ends by SIGTERM, without
// the rest of the orderly end. A first SIGTERM sooner asks for the quit
// under way: the program ends as that quit ends it.
// Main thread only, except RequestQuit, QuitSignalled and NoteQuit.
#pragma once

#include <span>
#include <string>

namespace Session {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

inline constexpr char kHeadlessVariable[] = "MERETH_UI_HEADLESS";
inline constexpr char kScriptVariable[] = "MERETH_UI_SCRIPT";

// What the environment asks of the screen.
struct Screen {
  bool headless = false;  // forced: either setting is set
  std::string script;     // the steps of the script file, as read
};

// Reads the two settings, the script file once. FALSE, with the line that
// refuses the script's setting (Platform::SettingRefusal), when the file
// cannot be read or a line of it is no step; nothing is queued yet.
bool ReadScreen(Screen& screen, std::string& refusal);
// Starts the UI layer on the backend chosen as above, the script's steps
// queued, and installs the SIGTERM handler. False, with the reason in
// ErrorText, when the layer cannot start.
bool Open(const Screen& screen);
// Starts the UI layer headless (tests): the steps queued before or after
// are played, and running out of them asks to quit. The caller chooses the
// clock.
bool OpenHeadless();
// Why Open went headless unasked (no display: SdlDisplay::WhyNoDisplay);
// empty when the environment forced headless or a window opened.
const std::string& NoDisplay();
// Shuts the layer down and restores the default SIGTERM handling.
void Close();
const char* ErrorText();

// Async-signal-safe, what SIGTERM does: the next event wait posts the
// quit event; or, as above, ends the program at once.
void RequestQuit();
// TRUE while a SIGTERM's quit request waits for the next event wait.
// Any thread.
bool QuitSignalled();
// The program has begun to quit, however it was asked to (the first call
// counts). Any thread.
void NoteQuit();
// The program, quitting, still works toward its end (records it writes
// whole first, at a chip's pace): the patience counts from now. Any
// thread.
void NoteEnding();
inline constexpr double kPatienceSeconds = 10.0;
// Run before the program ends at once; nil for nothing. Main thread.
void SetRestoreHardware(void (*restore)());
// The program works at what a quit does not cut short (a dialog that
// outlasts the quit, LoopDialog::OutlastQuit), from on until off: a
// script that runs out meanwhile lost no answer, as that work ends by
// itself. Main thread.
void NoteOutlastingWork(bool on);

// The backend in use is the headless one.
bool IsHeadless();

// Where the script's steps and the program fell apart (Headless::FellApart:
// named steps whose answers went astray, or the steps run out while a
// request waited), the first time; empty where they kept together or no
// script was played. Also after Close.
std::string ScriptFellApart();

}  // namespace Session
