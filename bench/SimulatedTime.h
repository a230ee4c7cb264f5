// The runs of a benchmark on the virtual clock with the simulated time they
// took beside the machine's work, as the counters
//   hw_s       simulated seconds per run, waits included
//   cpu_share  the process's CPU time per simulated second (the goal of the
//              benchmarks on the simulated hardware: at most 0.01)
// A run that gives FALSE stops the benchmark with `why`; `after` runs
// untimed after each run, to put back what the run changed.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>

#include "foundation/platform/Clock.h"

inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Run, typename After = void (*)()>
void RunOnTheLines(benchmark::State& state, Run run, const char* why = "the test stopped", After after = [] {}) {
  double hardwareSeconds = 0.0;
  double cpuSeconds = 0.0;
  for (auto _ : state) {
    const double start = Platform::ElapsedSeconds();
    const double cpuStart = ProcessCpuSeconds();
    if (!run()) {
      state.SkipWithError(why);
      break;
    }
    cpuSeconds += ProcessCpuSeconds() - cpuStart;
    hardwareSeconds += Platform::ElapsedSeconds() - start;
    state.PauseTiming();
    after();
    state.ResumeTiming();
  }
  state.counters["hw_s"] = hardwareSeconds / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["cpu_share"] = hardwareSeconds > 0.0 ? cpuSeconds / hardwareSeconds : 0.0;
}
