// Where the dialogs of this folder get the operator's answer.
//
// On screen (the UI layer runs and the call comes from the main thread)
// a dialog is drawn and runs the layer's modal loop. Scripted input goes
// first; when none is left, the next answer that tests queued (Push)
// becomes a click on that answer's item, so it runs through the same loop;
// with no answer queued either, a headless run takes the requests made
// already (a quit request among them ends the dialog), then the dialog's
// default item once, and after that ends as a quit request would. On a real
// display the operator answers; a queued answer is taken as a hit at once.
// Once the program quits no dialog waits any more: each ends at once, as
// a quit request ends it, and its caller takes its cancelling choice.
//
// Off screen (no UI layer, or another thread) nothing is drawn: the caller
// writes its text to stderr and takes Take's answer or its default.
//
// The program's abort key is the same at every request that waits for the
// operator: an alert (Alert) and a dialog of the program's own
// (ModDialogLoop::ModalPoll) each offer it a typed character first.
#pragma once

#include "platform/Dialogs.h"

#include <mutex>
#include <string_view>

namespace ModalAnswer {

void Push(int answer);
void Clear();
// The next queued answer; false when there is none. The caller holds
// Mutex.
bool Take(int& answer);
// Held by off-screen callers around their text and answer, so that
// threads do not mix them.
std::mutex& Mutex();

bool OnScreen();
// The program quits (MacEnv::Terminated): dialogs take their cancelling
// choice instead of asking.
bool Quitting();
// True when nobody sees the dialogs (headless or off screen): their text
// then goes to stderr.
bool Unseen();

// The program's abort key at a request on screen (nil, the default: none).
// A character typed without the command key goes to it first, with
// whether the request offers to give up what it asks (an alert's "Abort",
// a dialog's "Abort" or "Cancel"); TRUE presses that button. Any other
// answer leaves the key to the request, which then waits on as before: the
// procedure may have taken the key for later, and says so itself.
using AbortKeyProc = bool (*)(char character, bool offersAbort);
void SetAbortKeyProc(AbortKeyProc proc);
// TRUE when the key typed at a request presses its abort (see above).
bool AbortKeyPresses(char character, bool commandKey, bool offersAbort);
// What the procedure took the key for, said where the operator looks: a
// line added under the message of the box in front (a Session's with a
// message item), which grows to hold it, while the box waits on. Nothing
// where no such box runs (a dialog of the program's own does not change),
// nor where the message and the line pass the item's 255 characters.
void SayAtRequest(std::string_view line);

// Maps a queued answer to the item it clicks (an item not shown: the
// answer is skipped, as a click beside the buttons would be). Nil for a
// dialog that takes no queued answers (a box with only OK).
using ItemOfAnswer = int (*)(int answer, const void* context);

// The hits of one on-screen dialog, the front one. Its message item (0:
// none) is where SayAtRequest adds its line while the session lasts.
class Session {
 public:
  Session(Dialogs::ModalFilter filter, ItemOfAnswer itemOf, const void* context, int defaultItem,
          int messageItem = 0);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // The next item hit (never 0 from a filter that only swallowed a key);
  // 0 when a quit request, or a headless run out of answers, ends the
  // dialog, and at once while the program quits.
  int Next();

 private:
  Dialogs::ModalFilter filter_;
  ItemOfAnswer itemOf_;
  const void* context_;
  int defaultItem_;
  Dialogs::Dialog* dialog_;
  int messageItem_;
  bool defaultTaken_ = false;
  Session* outer_;
  friend void SayAtRequest(std::string_view line);
};

}  // namespace ModalAnswer
