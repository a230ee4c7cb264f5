#include "sim/ZRVLibrary/ZRVSimClock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace ZRVSimClock {

namespace {

std::atomic<Source> chosen{nullptr};
std::atomic<AdvanceHook> advance{nullptr};

double Monotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void Use(Source source) { chosen.store(source); }

double Now() {
  const Source source = chosen.load();
  return source != nullptr ? source() : Monotonic();
}

void UseAdvance(AdvanceHook hook) { advance.store(hook); }

void Advance(double seconds) {
  if (!(seconds > 0.0)) return;
  const double start = Now();
  const double until = start + seconds;
  if (const AdvanceHook hook = advance.load()) hook(seconds);
  // A clock that runs by itself (the monotonic one, or the program's on
  // real time, which the hook leaves alone) is waited out: the host comes
  // back no sooner than the call's time has gone by on it, as from the
  // boards, and the next call's instants follow this one's. A clock that
  // stands, moved by nobody here, is not waited for, nor one that others
  // move slower than real time beyond the seconds.
  using Steady = std::chrono::steady_clock;
  const auto called = Steady::now();
  const auto deadline = called + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  constexpr auto kStandingClock = std::chrono::microseconds(50);
  constexpr double kSpin = 0.002;
  for (double at = Now(); at < until; at = Now()) {
    const auto now = Steady::now();
    if ((at == start && now - called > kStandingClock) || now > deadline) return;
    const double left = until - at;
    if (left > kSpin) {
      std::this_thread::sleep_for(std::chrono::duration<double>(left - kSpin));
    } else {
      std::this_thread::yield();
    }
  }
}

std::int64_t NanosecondsSince(double start) {
  const double elapsed = (Now() - start) * 1e9;
  return elapsed > 0.0 ? std::llround(elapsed) : 0;
}

}  // namespace ZRVSimClock
