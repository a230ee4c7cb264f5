// The automatic calibration of one board position on a simulated rack
// behind the stand-in ZRV-28: one 'Q' board with its analog model, its HF
// stage, noise and the V-ref x2 option, on the virtual clock. One run is
// what the calibration run does per position: the whole calibration in the
// normal range with the HF compensation, the doubled-reference pass, and
// the pipette-offset corrections on the 10 MOhm circuit. Printed after the
// runs, per entry point: simulated seconds, CPU seconds and sweeps, the
// total beside the "about 10 min" the operator is told. Counters:
//   hw_s       simulated seconds per run
//   cpu_share  CPU seconds per simulated second (goal: at most 0.01)
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "acquisition/ADMeasure.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "bench/SimulatedTime.h"
#include "bench/StandInBoard.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/tests/RackBoard.h"
#include "sim/amplifier/AmplifierCell.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

constexpr std::uint16_t kVrefX2Option = 1u << 14;

// The rack, counting the sweeps the program starts: a sweep's conversions
// count their instants from its start.
class SweepCounter final : public ZRVSimWiring {
 public:
  explicit SweepCounter(ZRVSimWiring& rack) : rack_(rack) {}
  void Sample(const ZRVSimOutputs& outputs, ZRVSimInputs& inputs) override {
    if (outputs.sweep_seconds < last_) ++sweeps;
    last_ = outputs.sweep_seconds;
    rack_.Sample(outputs, inputs);
  }
  std::uint16_t ClippingLines(double clockSeconds) override { return rack_.ClippingLines(clockSeconds); }
  std::int64_t sweeps = 0;

 private:
  ZRVSimWiring& rack_;
  double last_ = 0.0;
};

struct Part {
  const char* name;
  bool (*run)();
  double hardwareSeconds = 0.0;
  double cpuSeconds = 0.0;
  std::int64_t sweeps = 0;
};

T3CalHF::HFResults HF;

bool CalibrateAll() {
  HF = {};
  HF[1].MaxDeviation = 0.02;
  HF[2].MaxDeviation = 0.025;
  return T3AutoCal::CalibAll_NoVrefX2(HF);
}
bool VpOffsets() { return T3AutoCal::VpOffsets(false, false); }

void BM_CalibrateOnePosition(benchmark::State& state) {
  AmplifierRackConfig config;
  config.interface = RackInterface::kZRV28;
  config.boards[0].letter = 'Q';
  config.boards[0].analog.hf.on = true;
  config.analog = true;
  config.noise = true;
  AmplifierRackWiring rack(config);
  SweepCounter counter(rack);
  if (!OpenStandInBoard()) {
    state.SkipWithError("no simulated board");
    return;
  }
  ZRVSim_SetWiring(&counter);
  StartRackBoard('Q', ZRVBase::BoardZRV28, kVrefX2Option);
  T3Types::State.HasVrefX2 = true;
  ADMeasure::TestWriteMode = 0;
  T3Base::TesterMode = true;
  TestBase::InitModule();
  T3TestGraphics::InitModule();
  T3CalHF::InitModule();
  T3AutoCal::InitModule();
  std::array<Part, 3> parts = {{{"CalibAll_NoVrefX2", CalibrateAll}, {"Calib_VrefX2", T3AutoCal::Calib_VrefX2},
                                {"VpOffsets", VpOffsets}}};
  RunOnTheLines(
      state,
      [&] {
        rack.Rack(0).SwitchModelCircuit(0, AmplifierCell::Open());
        for (Part& part : parts) {
          if (part.run == VpOffsets) rack.Rack(0).SwitchModelCircuit(0, AmplifierCell::Resistor(10e6));
          const double start = Platform::ElapsedSeconds();
          const double cpuStart = ProcessCpuSeconds();
          const std::int64_t sweeps = counter.sweeps;
          if (!part.run()) return false;
          part.hardwareSeconds += Platform::ElapsedSeconds() - start;
          part.cpuSeconds += ProcessCpuSeconds() - cpuStart;
          part.sweeps += counter.sweeps - sweeps;
        }
        return true;
      },
      "a calibration step failed");
  const double runs = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  double hardwareSeconds = 0.0;
  double cpuSeconds = 0.0;
  std::int64_t sweeps = 0;
  std::printf("%-20s %12s %10s %8s\n", "per run", "simulated s", "CPU s", "sweeps");
  for (const Part& part : parts) {
    std::printf("%-20s %12.1f %10.2f %8.0f\n", part.name, part.hardwareSeconds / runs, part.cpuSeconds / runs,
                static_cast<double>(part.sweeps) / runs);
    hardwareSeconds += part.hardwareSeconds;
    cpuSeconds += part.cpuSeconds;
    sweeps += part.sweeps;
  }
  std::printf("%-20s %12.1f %10.2f %8.0f   (the operator is told about 10 min = 600 s)\n", "total",
              hardwareSeconds / runs, cpuSeconds / runs, static_cast<double>(sweeps) / runs);
  T3CalHF::Shutdown();
  T3Base::TesterMode = false;
  ZRVSim_SetWiring(nullptr);
  CloseStandInBoard();
}
BENCHMARK(BM_CalibrateOnePosition)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->Iterations(1);

}  // namespace
