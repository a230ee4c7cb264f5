// A calibration of one PK amplifier against the time it takes on the
// instrument: every test in the module's order on the disk amplifier of a
// simulated PK 512 pair behind a simulated QRN 5+5, with its analog model
// and noise, then the scale record's parameters, all on the virtual clock
// (the stimuli played, the settling waits, the DAC searches). Goal: the
// CPU time at most 1 % of the simulated time.
// Columns (bench/SimulatedTime.h):
//   hw_s        one calibration's time on the virtual clock
//   cpu_share   its CPU time per simulated time (goal: at most 0.01)
#include <benchmark/benchmark.h>

#include <memory>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Error.h"
#include "bench/SimulatedQRN55.h"
#include "bench/SimulatedTime.h"
#include "foundation/Buffer.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "potentiostat/K5Measure.h"
#include "potentiostat/K5Panel.h"
#include "potentiostat/K5Protocol.h"
#include "potentiostat/K5Set.h"
#include "potentiostat/tests/PKCalibrationOrder.h"
#include "selftest/Protocol.h"
#include "shell/Shell.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

// The simulated unit with the PK pair on its command port.
struct SimulatedPK512 {
  SimulatedPK512() {
    AmplifierRackConfig config;
    config.potentiostat.pk510.present = true;
    config.potentiostat.pk510.version = "123456B";
    config.potentiostat.pk512.present = true;
    config.potentiostat.pk512.version = "654321B";
    rack = std::make_unique<AmplifierRackWiring>(config);
    unit = std::make_unique<SimulatedQRN55>(rack->Unit(0));
  }

  std::unique_ptr<AmplifierRackWiring> rack;
  std::unique_ptr<SimulatedQRN55> unit;
};

bool StartPotentiostat(SimulatedPK512& sim) {
  if (!OpenQRN55Interface(K5Panel::InitAllModules)) return false;
  T3Error::InitModule();
  sim.rack->Rack(0).Potentiostats().UseAnalogModel(7);
  K5Set::SendToHardware = true;
  K5Panel::AssignVersion('B');
  K5Panel::SetActiveAmpl(0);
  VrnlBoards::FlushCache();
  Protocol::InitModule();
  ADMeasure::TestWriteMode = 1;
  return true;
}

void BM_CalibrateDiskAmplifier(benchmark::State& state) {
  SimulatedPK512 sim;
  if (!StartPotentiostat(sim)) {
    state.SkipWithError("no simulated QRN 5+5");
    return;
  }
  RunOnTheLines(state, [] {
    K5Measure::InitModule();
    K5Protocol::InitModule();
    for (const PKCalibrationStep& step : kPKCalibrationOrder) step.run();
    K5Measure::ExtractCalibrationParameters();
    return true;
  });
  ZRV::Shutdown();
  TermIO::InitModule();
  Shell::List = nullptr;
  Buffer::Shutdown();
  Platform::UseRealClock();
}
BENCHMARK(BM_CalibrateDiskAmplifier)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
