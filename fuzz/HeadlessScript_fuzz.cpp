// libFuzzer target: any bytes as a headless step script. A script that
// cannot be read names a line it has; the steps of one that can be are
// played through the event loop (unless it takes snapshots, which would
// write where the script says), and then the button is up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/platform/Clock.h"
#include "platform/EventQueue.h"
#include "platform/Events.h"
#include "platform/UIPlatform.h"
#include "platform/headless/Headless.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Each idle lets virtual time run on to the next step (up to a while); the
// steps of a script that waits longer than all of them are dropped.
constexpr int kMostIdles = 1000;
constexpr double kIdleSeconds = 1000.0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Platform::UseVirtualClock(1000.0);
  Require(UIPlatform::InitModule(Headless::Ops(), 640, 480));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  Headless::ClearSteps();
  const bool read = Headless::RunScript({script.c_str(), script.size() + 1});
  if (!read) {
    const int lines = static_cast<int>(std::count(script.begin(), script.end(), '\n')) + 1;
    Require(Headless::ErrorLine() >= 1 && Headless::ErrorLine() <= lines);
  }
  if (script.find("snapshot") != std::string::npos) {
    Headless::ClearSteps();
    return 0;
  }
  for (int idles = 0; Headless::PendingSteps() > 0 && idles < kMostIdles; ++idles) Events::Idle(kIdleSeconds);
  Headless::ClearSteps();
  EventQueue::EventRecord event;
  while (Events::WaitNextEvent(EventQueue::kEveryEvent, event, 0)) {
  }
  Require(!Events::Button());
  return 0;
}
