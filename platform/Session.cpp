#include "platform/Session.h"

#include "foundation/platform/Clock.h"
#include "foundation/platform/EscapedText.h"
#include "foundation/platform/PlainFile.h"
#include "platform/AppleEvents.h"
#include "platform/Fonts.h"
#include "platform/UIPlatform.h"
#include "platform/headless/Headless.h"
#include "platform/sdl/SdlDisplay.h"

#include <time.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace Session {

namespace {

volatile std::sig_atomic_t quitSignalled = 0;
volatile std::sig_atomic_t endAtOnce = 0;
// SIGTERMs taken, and the real (monotonic) time in milliseconds of the
// first quit, or of the last word since that the quit still works toward
// its end; -1 before it. Read and written by the signal handler.
std::atomic<int> sigterms{0};
std::atomic<std::int64_t> quitSince{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free);
void (*restoreHardware)() = nullptr;

const Backend::Ops* inner = nullptr;
Backend::Ops wrapped{};
bool headless = false;
// Played from a script of steps (the program's MERETH_UI_SCRIPT), not from
// steps a test queues.
bool scripted = false;
// NoteOutlastingWork.
bool outlasting = false;
bool exhaustionPosted = false;
std::string errorText;
std::string noDisplay;

void OnSigterm(int) { RequestQuit(); }

// clock_gettime is async-signal-safe.
std::int64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void NoteQuitAt(std::int64_t now) {
  std::int64_t none = -1;
  quitSince.compare_exchange_strong(none, now);
}

// The hardware made safe, then the end a SIGTERM gives.
[[noreturn]] void EndAtOnce() {
  endAtOnce = 0;
  if (void (*restore)() = restoreHardware; restore != nullptr) {
    restoreHardware = nullptr;
    restore();
  }
  std::signal(SIGTERM, SIG_DFL);
  std::raise(SIGTERM);
  std::_Exit(128 + SIGTERM);
}

Backend::WaitResult Wait(double seconds) {
  if (endAtOnce != 0) EndAtOnce();
  if (quitSignalled != 0) {
    quitSignalled = 0;
    AppleEvents::PostQuit();
    return Backend::WaitResult::kInput;
  }
  const Backend::WaitResult result = inner->wait(seconds);
  if (!headless) return result;
  if (result == Backend::WaitResult::kInput) {
    exhaustionPosted = false;
  } else if (result == Backend::WaitResult::kExhausted && !exhaustionPosted && !Headless::Calling()) {
    exhaustionPosted = true;
    // Running out is the program's end only where it had not begun to
    // quit otherwise (a quit step, the quit key, a SIGTERM), and cuts
    // short only what does not outlast a quit.
    if (scripted && quitSince.load() < 0 && !outlasting) Headless::StepsRanOut();
    AppleEvents::PostQuit();
    return Backend::WaitResult::kInput;
  }
  return result;
}

bool Start(const Backend::Ops& backend, bool isHeadless) {
  inner = &backend;
  wrapped = backend;
  wrapped.wait = Wait;
  headless = isHeadless;
  scripted = false;
  outlasting = false;
  exhaustionPosted = false;
  quitSignalled = 0;
  endAtOnce = 0;
  sigterms = 0;
  quitSince = -1;
  if (!UIPlatform::InitModule(wrapped, kScreenWidth, kScreenHeight)) {
    inner = nullptr;
    return false;
  }
  std::signal(SIGTERM, OnSigterm);
  return true;
}

// An operator's steps are a few hundred lines; a file far beyond is none.
constexpr std::size_t kLongestScript = 1 << 20;

// The whole file; FALSE with why.
bool ReadScript(const char* path, std::string& script, std::string& why) {
  return Platform::ReadPlainFile(path, kLongestScript, script, why);
}

}  // namespace

bool ReadScreen(Screen& screen, std::string& refusal) {
  refusal.clear();
  screen = Screen();
  const char* path = std::getenv(kScriptVariable);
  screen.headless = path != nullptr || std::getenv(kHeadlessVariable) != nullptr;
  if (path == nullptr) return true;
  std::string why;
  if (!ReadScript(path, screen.script, why)) {
    refusal = Platform::SettingRefusal(kScriptVariable, path, why);
    return false;
  }
  const std::span<const char> steps(screen.script.c_str(), screen.script.size() + 1);
  if (!Headless::CheckScript(steps)) {
    refusal = Platform::SettingRefusal(kScriptVariable, path,
                                       "is refused: line " + std::to_string(Headless::ErrorLine()) + " is no step");
    return false;
  }
  return true;
}

bool Open(const Screen& screen) {
  errorText.clear();
  noDisplay.clear();
  if (!screen.headless) {
    if (Start(SdlDisplay::Ops(), false)) return true;
    noDisplay = SdlDisplay::WhyNoDisplay();
  }
  Platform::UseVirtualClock(0.0);
  if (!OpenHeadless()) return false;
  if (!Headless::RunScript(std::span<const char>(screen.script.c_str(), screen.script.size() + 1))) {
    errorText = "line " + std::to_string(Headless::ErrorLine()) + " of the script cannot be read";
    Close();
    return false;
  }
  scripted = !screen.script.empty();
  return true;
}

bool OpenHeadless() {
  if (Start(Headless::Ops(), true)) return true;
  errorText = Fonts::ErrorText();
  return false;
}

void Close() {
  if (inner == nullptr) return;
  // A second SIGTERM that came after the last event wait still ends the
  // program by the signal: the orderly end it overtook is cut short here.
  if (endAtOnce != 0) EndAtOnce();
  std::signal(SIGTERM, SIG_DFL);
  restoreHardware = nullptr;
  UIPlatform::Shutdown();
  inner = nullptr;
}

const std::string& NoDisplay() { return noDisplay; }

const char* ErrorText() { return errorText.c_str(); }

void RequestQuit() {
  const std::int64_t now = NowMilliseconds();
  const std::int64_t since = quitSince.load();
  const bool impatient = since >= 0 && now - since > static_cast<std::int64_t>(kPatienceSeconds * 1000.0);
  if (sigterms.fetch_add(1) > 0 || impatient) {
    endAtOnce = 1;
    return;
  }
  NoteQuitAt(now);
  quitSignalled = 1;
}

bool QuitSignalled() { return quitSignalled != 0; }

void NoteQuit() { NoteQuitAt(NowMilliseconds()); }

void NoteEnding() {
  if (quitSince.load() >= 0) quitSince.store(NowMilliseconds());
}

void SetRestoreHardware(void (*restore)()) { restoreHardware = restore; }

void NoteOutlastingWork(bool on) { outlasting = on; }

bool IsHeadless() { return inner != nullptr && headless; }

std::string ScriptFellApart() { return scripted ? Headless::FellApart() : std::string(); }

}  // namespace Session
