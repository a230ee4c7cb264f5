// The headless backend: no display; the screen is composed only when asked
// (Desktop::SavePNG), and input comes from steps that a test or a script
// queues. The event loop feeds one step per wait, in order; a step becomes
// due when the waits given before it (Wait, "wait") have passed on the
// platform clock, so under the virtual clock a script runs in no time.
// When the steps run out while the button is held, the backend lets the
// button go (so that no tracking loop waits forever). While the program
// works between two waits (Events::FeedArrivedInput), the key, quit and
// snapshot steps that are due arrive as they would in a window; any other
// step waits, with those behind it, until the program waits. Closed after
// a quit step, it writes to stderr how late the program took the step and
// how long it went on after the step's time, on the platform clock
// ("mereth: took the script's quit 0.05 s after its time", "mereth: ended
// 0.40 s after the script's quit").
#pragma once

#include "platform/Backend.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <span>
#include <string>

namespace Headless {

const Backend::Ops& Ops();

// Steps.
void MoveTo(Geometry::Point global);
void Down();
void Up();
// MoveTo, Down, Up.
void Click(Geometry::Point global);
// A key press with the modifier bits (EventQueue) held for it: key-down and
// key-up.
void Key(int virtualKey, unsigned char character, int modifiers);
// Holds or lets go of a key (modifier keys stay held across steps).
void Press(int virtualKey);
void Release(int virtualKey);
// The next step becomes due this many seconds after the one before.
void Wait(double seconds);
void Focus(bool active);
void Quit();
// The steps after it wait until the program waits for the operator: a
// modal dialog or the main loop asks for input (WaitingForOperator),
// however long the program works before; their waits count from then.
void Await();
void Open(std::span<const char> path);
void Snapshot(std::span<const char> path);
// Clicks item N of the front dialog where it is when the step comes
// (nothing when there is no such shown item).
void ClickItem(int item);
// Where item N of the front window is, global, when the front window is no
// template dialog (Dialogs) but a dialog the layer above draws itself;
// false when it has no such shown item. Nil: only template dialogs.
using ItemLocator = bool (*)(int item, Geometry::Point& global);
void SetItemLocator(ItemLocator locator);
// A key step for each character (8-bit) before the first NUL.
void Type(std::span<const char> chars);
using Callback = void (*)(void* user);
void Call(Callback callback, void* user);
// True while the callback of a Call step runs: the script has not run out
// before it returns, whatever steps are left.
bool Calling();

// Queues the steps of a script, one a line ('#' starts a comment):
//   move H V | down | up | click H V | wait SECONDS
//   key KEY [cmd] [shift] [option] [control]  (KEY: one character, or a
//       name of KeyCodes::ForName)
//   hold NAME | release NAME  (modifier keys by name)
//   focus in | focus out | quit | open PATH | snapshot PATH | await
//   await request STEP | await main STEP  (an await whose steps answer a
//       request of the operator's step STEP, or begin STEP in the main
//       loop: see WaitingForOperator)
//   item N  (click item N of the front dialog)
//   type TEXT  (TEXT in UTF-8, to the end of the line: a key per character)
// False at the first line that cannot be read (its number in ErrorLine);
// the steps of the lines before it stay queued.
bool RunScript(std::span<const char> script);
// Reads the script as RunScript does, but queues none of its steps.
bool CheckScript(std::span<const char> script);
int ErrorLine();

std::size_t PendingSteps();
void ClearSteps();

// Who waits for the operator: a request (an alert, a file chooser, a modal
// dialog of the program's own) or the main loop.
enum class Waiter { kRequest, kMainLoop };

// Called by the loops that wait for the operator (the modal dialogs', the
// main loop): lets the steps behind an await come. A script that names
// its operator's steps is told where its answers and the program's
// requests fell apart, a line on stderr each, so that a spare answer does
// not pass unseen as a key the main loop drops, nor a missing one as a
// command that clicks beside the request:
//   mereth: script: an answer of "STEP" is left over: no request waited for it
//       (an `await request` that the main loop took)
//   mereth: script: "STEP" lacks an answer: a request still waited when "NEXT" came
//       (an `await main` that a request took; STEP the step before)
//   mereth: script: the program ended before "STEP" came
//       (an await that names its step still queued at the close)
void WaitingForOperator(Waiter waiter);
// The steps have run out before the program began to quit (Session: the
// quit that running out asks for is the program's end). Where a request
// waited for the operator then, no step having answered it since it last
// waited, the script ended short of its job, and stderr says so:
//   mereth: script: "STEP" lacks an answer: the steps ran out while a request waited
//   mereth: script: the steps ran out while a request waited
//       (STEP the last named await taken; the second where none was)
void StepsRanOut();
// The first of the lines above since the backend opened, without its
// "mereth: script: "; empty while the script and the program kept together.
const std::string& FellApart();

}  // namespace Headless
