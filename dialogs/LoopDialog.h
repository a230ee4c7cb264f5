// The modal progress dialog for long operations that must stay
// interruptible: two message lines, a Start/Stop button (Return) and an
// Abort button (Escape). The caller's loop procedure runs on every pass of
// the dialog's loop, so the work advances in small steps between events;
// its done procedure ends the dialog, its abort procedure agrees to an
// abort. While idle the first line blinks every 2 s (with a beep when
// asked), while running the second line every 0.333 s; a changed blinking
// line shows at its next blink. The caller's texts are read when shown, so
// a procedure may rewrite them for the next time; the dialog is as wide as
// the widest of them needs, within the screen. One dialog at a time, main
// thread only.
//
// Off screen (no UI layer, or the terminal layer of dialog windows not
// started) nothing is drawn: the title and the first message go to stderr,
// Start is pressed at once, and the passes run until the done procedure
// says so, an Abort the abort procedure agrees to, or the program's end,
// each waiting up to a tick as the dialog's wait for its next event would.
// The two lines as shown are kept in Text1Buffer and Text2Buffer.
//
// The program's end ends the dialog, unless the operation under way must
// not be cut short (OutlastQuit): the dialog then stays on screen, taking
// no input, its passes running as the unseen ones do, the quit noted on
// each as still working toward its end (Session::NoteEnding), until the
// done procedure says so.
#pragma once

#include <span>

namespace LoopDialog {

using StartProc = bool (*)();  // FALSE ends the dialog as aborted
using StopProc = void (*)();
using AbortProc = bool (*)();  // TRUE ends the dialog as aborted
using DoneProc = bool (*)();   // TRUE ends the dialog (not aborted)
using LoopProc = void (*)();

// The first line and the second line as shown.
extern char Text1Buffer[128];
extern char Text2Buffer[80];

// Runs the dialog to its end: TRUE when it ran (aborted tells how it
// ended: anything but the done procedure, the program's end too, is an
// abort), FALSE with the alert "Cannot setup Loop Dialog" when it could not
// be set up or a dialog runs already (which goes on undisturbed). While
// idle the second line is the idle text and the first message 1; while
// running the running text and message 2. The Start/Stop button reads the
// start text while idle and the stop text while running: a caller whose
// button steps its operation on at each press ("Next") gives it the same
// text twice. An empty start text leaves the Start button out and starts
// at once; an empty abort text leaves Abort out.
bool Show(std::span<const char> title, StartProc start, StopProc stop, AbortProc abort,
          DoneProc done, LoopProc loop, std::span<const char> runningText,
          std::span<const char> idleText, std::span<const char> startText,
          std::span<const char> abortText, std::span<const char> message1,
          std::span<const char> message2, bool& aborted, bool beep,
          std::span<const char> stopText = "Stop");
// From one of the caller's procedures: ends the dialog as aborted, as a
// start procedure's FALSE does.
void End();
// A line whose argument is empty stays as it is.
void NewMessages(std::span<const char> first, std::span<const char> second);
// Hides the Start/Stop button: once started the operation can only be
// aborted.
void HideStartItem();
// From now until the dialog ends, the program's end does not end it: the
// operation goes on to its end first (see above), and a script that runs
// out meanwhile has lost no answer (Session::NoteOutlastingWork).
void OutlastQuit();
// Brings the dialog in front of every other window (nothing off screen).
void ToFront();
void InitModule();
void Shutdown();

// Test seam: the operator presses Abort on the next pass (through the
// dialog when it is on screen).
void PushAbort();

}  // namespace LoopDialog
