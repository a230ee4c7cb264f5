#include "dialogs/ModalAnswer.h"

#include "platform/AppleEvents.h"
#include "platform/Backend.h"
#include "platform/Events.h"
#include "platform/Session.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"

#include <deque>
#include <string>
#include <thread>

namespace ModalAnswer {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

namespace {

// Static initialisation runs on the main thread.
const std::thread::id mainThread = std::this_thread::get_id();

std::deque<int>& Answers() {
  static std::deque<int> answers;
  return answers;
}

// The program's session wraps the headless backend in its own operations, so
// both the bare backend (tests) and a headless session count.
bool HeadlessBackend() { return Backend::Current() == &Headless::Ops() || ::Session::IsHeadless(); }

// The requests made already, a quit above all, before a headless run
// answers by default; no time passes.
void TakeRequests() {
  EventQueue::EventRecord event;
  while (Events::WaitNextEvent(EventQueue::kHighLevelEventMask, event, 0)) AppleEvents::Process(event);
}

AbortKeyProc abortKeyProc = nullptr;
// The session of the box in front, nil while none runs.
Session* shownSession = nullptr;

bool TakeLocked(int& answer) {
  const std::lock_guard<std::mutex> lock(Mutex());
  return Take(answer);
}

}  // namespace

void Push(int answer) {
  const std::lock_guard<std::mutex> lock(Mutex());
  Answers().push_back(answer);
}

void Clear() {
  const std::lock_guard<std::mutex> lock(Mutex());
  Answers().clear();
}

bool Take(int& answer) {
  std::deque<int>& answers = Answers();
  if (answers.empty()) return false;
  answer = answers.front();
  answers.pop_front();
  return true;
}

bool OnScreen() { return Backend::Current() != nullptr && std::this_thread::get_id() == mainThread; }

bool Quitting() { return MacEnv::Terminated.load(); }

bool Unseen() { return !OnScreen() || HeadlessBackend(); }

void SetAbortKeyProc(AbortKeyProc proc) { abortKeyProc = proc; }

bool AbortKeyPresses(char character, bool commandKey, bool offersAbort) {
  return abortKeyProc != nullptr && !commandKey && abortKeyProc(character, offersAbort) && offersAbort;
}

void SayAtRequest(std::string_view line) {
  if (shownSession == nullptr || shownSession->messageItem_ <= 0) return;
  Dialogs::Dialog* box = shownSession->dialog_;
  if (box == nullptr || box != Dialogs::FrontDialog()) return;
  char text[Dialogs::kMaxItemText + 1] = "";
  Dialogs::GetItemText(box, shownSession->messageItem_, text);
  std::string said(text);
  said.append(1, '\r').append(line);
  // A line cut short would say something else.
  if (said.size() > static_cast<std::size_t>(Dialogs::kMaxItemText)) return;
  Dialogs::SetItemText(box, shownSession->messageItem_, std::span<const char>(said.c_str(), said.size() + 1));
}

Session::Session(Dialogs::ModalFilter filter, ItemOfAnswer itemOf, const void* context, int defaultItem,
                 int messageItem)
    : filter_(filter),
      itemOf_(itemOf),
      context_(context),
      defaultItem_(defaultItem),
      dialog_(Dialogs::FrontDialog()),
      messageItem_(messageItem),
      outer_(shownSession) {
  shownSession = this;
}

Session::~Session() { shownSession = outer_; }

int Session::Next() {
  for (;;) {
    if (Quitting()) return 0;
    int answer = 0;
    if (HeadlessBackend()) {
      if (Headless::PendingSteps() == 0) {
        if (itemOf_ != nullptr && TakeLocked(answer)) {
          Headless::ClickItem(itemOf_(answer, context_));
        } else {
          TakeRequests();
          if (Quitting() || defaultTaken_ || defaultItem_ <= 0) return 0;
          defaultTaken_ = true;
          return defaultItem_;
        }
      }
    } else if (itemOf_ != nullptr && TakeLocked(answer)) {
      if (const int item = itemOf_(answer, context_); Dialogs::IsItemVisible(Dialogs::FrontDialog(), item)) return item;
      continue;
    }
    int item = 0;
    Dialogs::ModalDialog(filter_, item);
    if (!Dialogs::ModalEnded()) {
      if (item > 0) return item;
      continue;
    }
    // Scripted input ran out inside the dialog: the queued answers go on.
    if (!(HeadlessBackend() && Events::InputEnded())) return 0;
  }
}

}  // namespace ModalAnswer
