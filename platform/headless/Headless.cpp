#include "platform/headless/Headless.h"

#include "foundation/platform/Clock.h"
#include "platform/AppleEvents.h"
#include "platform/Dialogs.h"
#include "platform/Desktop.h"
#include "platform/EventQueue.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "platform/MacRoman.h"
#include "platform/Png.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <sstream>
#include <string>
#include <string_view>

namespace Headless {

namespace {

enum class Kind { kMove, kDown, kUp, kKey, kPress, kRelease, kFocus, kQuit, kOpen, kSnapshot, kCall, kItem, kAwait };

struct Step {
  Kind kind = Kind::kMove;
  double due = 0.0;
  Geometry::Point at;
  int virtualKey = 0;
  unsigned char character = 0;
  int modifiers = 0;
  bool flag = false;
  std::string path;
  Callback callback = nullptr;
  void* user = nullptr;
  // An await's operator step, which the script names to be told where its
  // answers and the program's requests fell apart; empty: none named.
  std::string operatorStep;
  Waiter waiter = Waiter::kRequest;
};

Step Of(Kind kind) {
  Step s;
  s.kind = kind;
  return s;
}

std::deque<Step> steps;
// When the script's first quit step was due (the operator's moment, however
// late the program took it), and when the program took it, on the platform
// clock; below zero: none came.
double quitAt = -1.0;
double quitTaken = -1.0;
double lastDue = 0.0;
double pendingWait = 0.0;
int errorLine = 0;
int calling = 0;
// The operator step of the last named await taken: the one whose answers
// come now.
std::string currentStep;
// A request waits for the operator: the last loop that waited for the
// operator was a request's, and no step has answered since.
bool requestWaits = false;
// The first place where the script and the program fell apart since the
// backend opened (FellApart).
std::string fellApart;

// A line on stderr of where the script and the program fell apart.
void TellFellApart(const std::string& why) {
  std::fprintf(stderr, "mereth: script: %s\n", why.c_str());
  std::fflush(stderr);
  if (fellApart.empty()) fellApart = why;
}

// The steps that give the program input it may take as an answer; a move,
// a look at the screen or a held modifier answers nothing.
bool Answers(Kind kind) {
  return kind == Kind::kKey || kind == Kind::kDown || kind == Kind::kUp || kind == Kind::kItem ||
         kind == Kind::kQuit || kind == Kind::kOpen;
}

void Add(Step step) {
  if (steps.empty()) lastDue = Platform::ElapsedSeconds();
  step.due = lastDue + pendingWait;
  lastDue = step.due;
  pendingWait = 0.0;
  steps.push_back(std::move(step));
}

ItemLocator itemLocator = nullptr;

// The modifier keys a key step holds for its modifier bits.
constexpr int kModifierKeys[] = {KeyCodes::kCommand, KeyCodes::kShift, KeyCodes::kOption, KeyCodes::kControl};

// Presses the item of the front dialog where it is now; the release
// follows as the next step.
void PressItem(int item) {
  Geometry::Point at;
  if (!Dialogs::ItemCenter(Dialogs::FrontDialog(), item, at) &&
      (itemLocator == nullptr || Dialogs::FrontDialog() != nullptr || !itemLocator(item, at))) {
    return;
  }
  Input::MouseMoved(at);
  Input::MouseButton(true);
  Step up = Of(Kind::kUp);
  up.due = Platform::ElapsedSeconds();
  steps.push_front(up);
}

// A key step for each character; a character no key types comes with key 0.
void AddTyping(std::string_view chars) {
  for (const char ch : chars) {
    const auto c = static_cast<unsigned char>(ch);
    KeyCodes::Key k{0, c};
    KeyCodes::ForCharacter(c, k);
    Key(k.virtualKey, c, 0);
  }
}

void Apply(const Step& s) {
  if (Answers(s.kind)) requestWaits = false;
  switch (s.kind) {
    case Kind::kMove:
      Input::MouseMoved(s.at);
      break;
    case Kind::kDown:
      Input::MouseButton(true);
      break;
    case Kind::kUp:
      Input::MouseButton(false);
      break;
    case Kind::kKey:
      for (int k : kModifierKeys) {
        if ((s.modifiers & KeyCodes::ModifierBit(k)) != 0) Input::Key(k, 0, true, false);
      }
      Input::Key(s.virtualKey, s.character, true, false);
      Input::Key(s.virtualKey, s.character, false, false);
      for (int k : kModifierKeys) {
        if ((s.modifiers & KeyCodes::ModifierBit(k)) != 0) Input::Key(k, 0, false, false);
      }
      break;
    case Kind::kPress:
      Input::Key(s.virtualKey, s.character, true, false);
      break;
    case Kind::kRelease:
      Input::Key(s.virtualKey, s.character, false, false);
      break;
    case Kind::kFocus:
      Input::Focus(s.flag);
      break;
    case Kind::kQuit:
      if (quitAt < 0.0) {
        quitAt = s.due;
        quitTaken = Platform::ElapsedSeconds();
      }
      AppleEvents::PostQuit();
      break;
    case Kind::kOpen:
      AppleEvents::PostOpenDocument(std::span<const char>(s.path.data(), s.path.size()));
      break;
    case Kind::kSnapshot:
      // Nobody sees a headless screen: a snapshot that is not written is
      // said where its log goes.
      if (!Desktop::SavePNG(std::span<const char>(s.path.data(), s.path.size() + 1))) {
        std::fprintf(stderr, "snapshot \"%s\" not written: %s\n", s.path.c_str(), Png::ErrorText());
      }
      break;
    case Kind::kCall:
      ++calling;
      s.callback(s.user);
      --calling;
      break;
    case Kind::kItem:
      PressItem(s.modifiers);
      break;
    case Kind::kAwait:
      break;
  }
}

bool OpenDisplay(int, int) {
  requestWaits = false;
  fellApart.clear();
  return true;
}
// A run in no time shows in its real time nothing of what the program
// spends of its own clock: after a quit step, the log says how late the
// program took it (it takes a step only when it looks at its input) and
// how long it went on after it.
void CloseDisplay() {
  if (quitAt >= 0.0) {
    std::fprintf(stderr, "mereth: took the script's quit %.2f s after its time\n", quitTaken - quitAt);
    std::fprintf(stderr, "mereth: ended %.2f s after the script's quit\n", Platform::ElapsedSeconds() - quitAt);
  }
  const auto named = std::ranges::find_if(
      steps, [](const Step& s) { return s.kind == Kind::kAwait && !s.operatorStep.empty(); });
  if (named != steps.end()) TellFellApart("the program ended before \"" + named->operatorStep + "\" came");
  std::fflush(stderr);
  ClearSteps();
}

// The await of a named operator step against who took it.
void TellWhereAnswersFellApart(const Step& await, Waiter waiter) {
  if (await.operatorStep.empty()) return;
  if (await.waiter != waiter) {
    if (waiter == Waiter::kMainLoop) {
      TellFellApart("an answer of \"" + await.operatorStep + "\" is left over: no request waited for it");
    } else {
      TellFellApart("\"" + currentStep + "\" lacks an answer: a request still waited when \"" + await.operatorStep +
                    "\" came");
    }
  }
  currentStep = await.operatorStep;
}

Backend::WaitResult WaitInput(double seconds) {
  const double now = Platform::ElapsedSeconds();
  if (steps.empty()) {
    if (Input::ButtonDown()) {
      Input::MouseButton(false);
      return Backend::WaitResult::kInput;
    }
    Platform::SleepSeconds(seconds);
    return Backend::WaitResult::kExhausted;
  }
  // The steps behind an await come only once the program waits for the
  // operator (WaitingForOperator), however long it works.
  if (steps.front().kind == Kind::kAwait || steps.front().due > now + seconds) {
    Platform::SleepSeconds(seconds);
    return Backend::WaitResult::kTimeout;
  }
  if (steps.front().due > now) Platform::SleepSeconds(steps.front().due - now);
  const Step s = std::move(steps.front());
  steps.pop_front();
  Apply(s);
  return Backend::WaitResult::kInput;
}

// Keys and the quit reach a window while the program works; a snapshot
// only looks. A step that acts on what the program shows (the pointer, an
// item) or waits for it (await) holds back the steps behind it until the
// program waits.
bool ArrivesDuringWork(Kind kind) { return kind == Kind::kKey || kind == Kind::kQuit || kind == Kind::kSnapshot; }

void FeedArrived() {
  const double now = Platform::ElapsedSeconds();
  while (!steps.empty() && steps.front().due <= now && ArrivesDuringWork(steps.front().kind)) {
    const Step s = std::move(steps.front());
    steps.pop_front();
    Apply(s);
  }
}

void Warp(Geometry::Point) {}
void SetCursor(const Cursor::Image&, bool) {}

constexpr Backend::Ops kOps{"headless", OpenDisplay, CloseDisplay, WaitInput, nullptr, Warp,
                            SetCursor,  nullptr,     nullptr,      nullptr,   FeedArrived};

bool ParseKey(std::istringstream& in, Step& s) {
  std::string key;
  if (!(in >> key)) return false;
  KeyCodes::Key k;
  if (key.size() == 1) {
    if (!KeyCodes::ForCharacter(static_cast<unsigned char>(key[0]), k)) return false;
  } else if (!KeyCodes::ForName(key, k) || KeyCodes::ModifierBit(k.virtualKey) != 0) {
    return false;
  }
  s.virtualKey = k.virtualKey;
  s.character = k.character;
  for (std::string mod; in >> mod;) {
    KeyCodes::Key m;
    if (!KeyCodes::ForName(mod, m) || KeyCodes::ModifierBit(m.virtualKey) == 0) return false;
    s.modifiers |= KeyCodes::ModifierBit(m.virtualKey);
  }
  return true;
}

bool ParseLine(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  Step s = Of(Kind::kMove);
  std::string rest;
  if (word == "move" || word == "click") {
    if (!(in >> s.at.h >> s.at.v)) return false;
    Add(s);
    if (word == "click") {
      Add(Of(Kind::kDown));
      Add(Of(Kind::kUp));
    }
  } else if (word == "down" || word == "up") {
    Add(Of(word == "down" ? Kind::kDown : Kind::kUp));
  } else if (word == "wait") {
    double seconds = 0.0;
    if (!(in >> seconds) || seconds < 0.0) return false;
    Wait(seconds);
  } else if (word == "key") {
    s.kind = Kind::kKey;
    if (!ParseKey(in, s)) return false;
    Add(s);
  } else if (word == "hold" || word == "release") {
    KeyCodes::Key k;
    if (!(in >> rest) || !KeyCodes::ForName(rest, k) || KeyCodes::ModifierBit(k.virtualKey) == 0) return false;
    s.kind = word == "hold" ? Kind::kPress : Kind::kRelease;
    s.virtualKey = k.virtualKey;
    Add(s);
  } else if (word == "focus") {
    if (!(in >> rest) || (rest != "in" && rest != "out")) return false;
    s.kind = Kind::kFocus;
    s.flag = rest == "in";
    Add(s);
  } else if (word == "item") {
    s.kind = Kind::kItem;
    if (!(in >> s.modifiers) || s.modifiers < 1) return false;
    Add(s);
  } else if (word == "type") {
    std::getline(in >> std::ws, rest);
    std::string chars;
    if (rest.empty() || !MacRoman::FromUtf8(rest, chars, 0)) return false;
    AddTyping(chars);
    return true;
  } else if (word == "quit") {
    Add(Of(Kind::kQuit));
  } else if (word == "await") {
    s.kind = Kind::kAwait;
    if (in >> rest) {
      if (rest != "request" && rest != "main") return false;
      s.waiter = rest == "request" ? Waiter::kRequest : Waiter::kMainLoop;
      std::getline(in >> std::ws, s.operatorStep);
      if (s.operatorStep.empty()) return false;
    }
    Add(s);
    return true;
  } else if (word == "open" || word == "snapshot") {
    std::getline(in >> std::ws, s.path);
    if (s.path.empty()) return false;
    s.kind = word == "open" ? Kind::kOpen : Kind::kSnapshot;
    Add(s);
  } else {
    return false;
  }
  std::string extra;
  return word == "key" || word == "open" || word == "snapshot" || !(in >> extra);
}

}  // namespace

const Backend::Ops& Ops() { return kOps; }

void MoveTo(Geometry::Point global) {
  Step s = Of(Kind::kMove);
  s.at = global;
  Add(s);
}

void Down() { Add(Of(Kind::kDown)); }
void Up() { Add(Of(Kind::kUp)); }

void Click(Geometry::Point global) {
  MoveTo(global);
  Down();
  Up();
}

void Key(int virtualKey, unsigned char character, int modifiers) {
  Step s = Of(Kind::kKey);
  s.virtualKey = virtualKey;
  s.character = character;
  s.modifiers = modifiers;
  Add(s);
}

void Press(int virtualKey) {
  Step s = Of(Kind::kPress);
  s.virtualKey = virtualKey;
  Add(s);
}

void Release(int virtualKey) {
  Step s = Of(Kind::kRelease);
  s.virtualKey = virtualKey;
  Add(s);
}

void Wait(double seconds) {
  if (seconds > 0.0) pendingWait += seconds;
}

void Focus(bool active) {
  Step s = Of(Kind::kFocus);
  s.flag = active;
  Add(s);
}

void Quit() { Add(Of(Kind::kQuit)); }

void Await() { Add(Of(Kind::kAwait)); }

void WaitingForOperator(Waiter waiter) {
  requestWaits = waiter == Waiter::kRequest;
  if (steps.empty() || steps.front().kind != Kind::kAwait) return;
  TellWhereAnswersFellApart(steps.front(), waiter);
  const double late = Platform::ElapsedSeconds() - steps.front().due;
  steps.pop_front();
  if (late <= 0.0) return;
  for (Step& s : steps) s.due += late;
  lastDue += late;
}

void Open(std::span<const char> path) {
  Step s = Of(Kind::kOpen);
  s.path.assign(path.begin(), std::find(path.begin(), path.end(), '\0'));
  Add(s);
}

void Snapshot(std::span<const char> path) {
  Step s = Of(Kind::kSnapshot);
  s.path.assign(path.begin(), std::find(path.begin(), path.end(), '\0'));
  Add(s);
}

void SetItemLocator(ItemLocator locator) { itemLocator = locator; }

void ClickItem(int item) {
  Step s = Of(Kind::kItem);
  s.modifiers = item;
  Add(s);
}

void Type(std::span<const char> chars) {
  AddTyping(std::string_view(chars.data(), static_cast<std::size_t>(std::find(chars.begin(), chars.end(), '\0') - chars.begin())));
}

void Call(Callback callback, void* user) {
  if (callback == nullptr) return;
  Step s = Of(Kind::kCall);
  s.callback = callback;
  s.user = user;
  Add(s);
}

bool RunScript(std::span<const char> script) {
  const std::string text(script.begin(), std::find(script.begin(), script.end(), '\0'));
  std::istringstream lines(text);
  errorLine = 0;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (!ParseLine(line)) {
      errorLine = number;
      return false;
    }
  }
  return true;
}

bool CheckScript(std::span<const char> script) {
  // The steps queued before it stay, as they were due.
  const std::deque<Step> queued = steps;
  const double queuedLastDue = lastDue;
  const double queuedWait = pendingWait;
  const bool readable = RunScript(script);
  steps = queued;
  lastDue = queuedLastDue;
  pendingWait = queuedWait;
  return readable;
}

int ErrorLine() { return errorLine; }

bool Calling() { return calling > 0; }

std::size_t PendingSteps() { return steps.size(); }

void StepsRanOut() {
  if (!requestWaits) return;
  if (currentStep.empty()) {
    TellFellApart("the steps ran out while a request waited");
  } else {
    TellFellApart("\"" + currentStep + "\" lacks an answer: the steps ran out while a request waited");
  }
}

const std::string& FellApart() { return fellApart; }

void ClearSteps() {
  steps.clear();
  currentStep.clear();
  requestWaits = false;
  pendingWait = 0.0;
  quitAt = -1.0;
  quitTaken = -1.0;
}

}  // namespace Headless
