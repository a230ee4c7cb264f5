// The sampling clock of the simulated boards: the clock handed over by
// ZRVSim_UseClock, or the monotonic clock until one is; and the hook that
// moves a virtual clock on by the time a call holds the host (handed over
// by ZRVSim_UseClockAdvance; a running clock is waited on instead).
#pragma once

#include <cstdint>

namespace ZRVSimClock {

using Source = double (*)();

void Use(Source source);  // nil: the monotonic clock
double Now();

using AdvanceHook = void (*)(double seconds);
void UseAdvance(AdvanceHook hook);  // nil: time moves by itself
// Holds the host for the seconds on the boards' clock: charges them to a
// clock that stands until moved, through the hook, and waits them out on
// one that runs by itself (a standing clock with no hook moves not at all).
void Advance(double seconds);

// Whole nanoseconds from `start` to now (0 when the clock is behind it).
std::int64_t NanosecondsSince(double start);

}  // namespace ZRVSimClock
