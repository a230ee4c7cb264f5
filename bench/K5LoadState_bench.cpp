// The replay of a whole PK state (K5Panel::LoadTheState) against the time
// it takes on the instrument: its words on the wire, the settling waits and
// the booster measurement, all on the virtual clock. A PK 512 pair is
// replayed, both amplifiers; goal: the CPU time at most 1 % of the
// simulated time.
//
// The board is the stand-in library's ZRV-28 (bench/StandInBoard.h).
// Columns (bench/SimulatedTime.h):
//   hw_s        one replay's time on the virtual clock
//   cpu_share   the CPU time of a replay per simulated time (goal: 0.01)
#include <benchmark/benchmark.h>

#include "acquisition/VrnlBoards.h"
#include "bench/SimulatedTime.h"
#include "bench/StandInBoard.h"
#include "potentiostat/K5Panel.h"
#include "potentiostat/K5Set.h"

namespace {

void BM_LoadTheState(benchmark::State& state) {
  if (!OpenStandInBoard(ZRVBase::BoardZRV28, &K5Panel::InitAllModules)) {
    state.SkipWithError("no simulated board");
    return;
  }
  VrnlBoards::SetProperties(true, false);
  K5Set::SendToHardware = true;
  K5Panel::AssignVersion('B');
  K5Panel::SetActiveAmpl(0);
  RunOnTheLines(state, [] {
    K5Panel::LoadTheState();
    return true;
  });
  CloseStandInBoard();
}
BENCHMARK(BM_LoadTheState)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
