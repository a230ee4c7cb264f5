// The HF compensation's calibration of the medium and the high range and
// the C-fast table against the time they take on the instrument: one TLV 4
// USB board ('R') with its HF stage, analog model and noise behind a
// simulated QRN 5+5, the probe open, on the virtual clock. Each range
// starts from codes far from the board's. Goal: the CPU time at most 1 %
// of the simulated time; the sweeps dominate it.
// Columns:
//   sweeps      long acquisitions (1,000 points and more) per run
//   references  of them the references (defaults, predicted amplitudes)
//   direct      the direct scans' (six per computed cell)
//   simplex     the simplex passes' and its final response
//   first_ok    the simplex pass whose peak first met the allowed deviation
//   peak        the final peak deviation
//   halvings    the C-fast table's sweeps beyond six per time constant: the
//               step amplitude halved after a saturated response
//   hw_s, cpu_share   simulated seconds per run, CPU seconds per simulated
//               second (bench/SimulatedTime.h)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Scale.h"
#include "bench/SimulatedQRN55.h"
#include "bench/SimulatedTime.h"
#include "calibration/T3CalHF.h"
#include "calibration/T3MakeAuto.h"
#include "calibration/tests/HFOddCodes.h"
#include "foundation/Buffer.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/TextBufferLines.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/TestBase.h"
#include "selftest/tests/RackBoard.h"
#include "shell/Shell.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

// Counts the unit's long acquisitions on their way to the rack.
class SweepCounter final : public QRN55SimWiring {
 public:
  explicit SweepCounter(QRN55SimWiring* rack) : _rack(rack) {}
  void Frame(const QRN55SimOutputs& outputs, QRN55SimInputs& inputs) override {
    if (outputs.sweep_seconds == 0.0) Close();
    ++_frames;
    _rack->Frame(outputs, inputs);
  }
  std::uint8_t ClippingLines(double clock_seconds) override { return _rack->ClippingLines(clock_seconds); }
  long Sweeps() {
    Close();
    return _sweeps;
  }

 private:
  static constexpr long kLongSweep = 1000;
  void Close() {
    if (_frames >= kLongSweep) ++_sweeps;
    _frames = 0;
  }
  QRN55SimWiring* _rack;
  long _frames = 0;
  long _sweeps = 0;
};

// The rack behind the unit, its sweeps counted.
struct SimulatedBoard {
  SimulatedBoard() {
    AmplifierRackConfig config;
    config.boards[0].letter = 'R';
    config.analog = true;
    config.noise = true;
    AmplifierAnalogTruths& analog = config.boards[0].analog;
    analog.hf.on = true;
    // The step through the integrator and the 1 pF capacitor reaches the
    // monitor (inverted) by 5 V per pF in the high range at its default codes.
    analog.integrator_drive = 5.0 / (analog.integrator_rate[0] * 1e-12 * analog.range_gain[2]);
    rack = std::make_unique<AmplifierRackWiring>(config);
    counter = std::make_unique<SweepCounter>(rack->Unit(0));
    unit = std::make_unique<SimulatedQRN55>(counter.get());
  }

  std::unique_ptr<AmplifierRackWiring> rack;
  std::unique_ptr<SweepCounter> counter;
  std::unique_ptr<SimulatedQRN55> unit;
};

bool StartBoard(SimulatedBoard& sim) {
  if (!OpenQRN55Interface()) return false;
  StartRackBoard('R', ZRVBase::BoardQRN55, 0);
  // The scale record holds the board's calibrated capacitances.
  const AmplifierScaleTruths& truths = sim.rack->Rack(0).Model(0)->Truths().scale;
  T3Scale::Scale.InjectionCap = truths.injection_farads;
  T3Scale::Scale.CFastTau = truths.c_fast_tau_seconds;
  T3Scale::Scale.CFastFactor = truths.c_fast_factor;
  T3Base::TesterMode = true;
  TestBase::InitModule();
  T3TestGraphics::InitModule();
  ADMeasure::TestWriteMode = 1;
  return T3CalHF::Initialize();
}

void StopBoard() {
  T3CalHF::Shutdown();
  ZRV::Shutdown();
  TermIO::InitModule();
  Shell::List = nullptr;
  Buffer::Shutdown();
  Platform::UseRealClock();
}

// The simplex's passes from its table in the notebook: their count and the
// first whose peak (per cent) met maxDev.
void SimplexPasses(const std::vector<std::string>& lines, double maxDev, long& passes, long& firstOk) {
  passes = 0;
  firstOk = -1;
  std::size_t line = 0;
  while (line < lines.size() && lines[line].rfind(" n   max dev", 0) != 0) ++line;
  for (++line; line < lines.size() && lines[line].find('%') != std::string::npos; ++line) {
    const long pass = std::strtol(lines[line].c_str(), nullptr, 10);
    const double peak = std::atof(lines[line].c_str() + 3) / 100.0;
    if (firstOk < 0 && peak <= maxDev) firstOk = pass;
    ++passes;
  }
}

void CalibrateRange(benchmark::State& state, std::int32_t range) {
  SimulatedBoard sim;
  if (!StartBoard(sim)) {
    state.SkipWithError("no simulated QRN 5+5");
    return;
  }
  long sweeps = 0;
  std::size_t notebookStart = 0;
  T3CalHF::HFResults results{};
  RunOnTheLines(
      state,
      [&] {
        SetOddHFCodes(T3Scale::Scale.Range[static_cast<std::size_t>(range)]);
        results = {};
        results[1].MaxDeviation = 0.02;
        results[2].MaxDeviation = 0.025;
        notebookStart = TextBufferLines(Shell::List).size();
        const long before = sim.counter->Sweeps();
        const bool passed = T3CalHF::CompleteCalibration(results, range == 1, range == 2);
        sweeps = sim.counter->Sweeps() - before;
        return passed;
      },
      "the range failed");
  long passes = 0;
  long firstOk = -1;
  const std::vector<std::string> lines = TextBufferLines(Shell::List);
  SimplexPasses(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(notebookStart), lines.end()), results[static_cast<std::size_t>(range)].MaxDeviation, passes, firstOk);
  long cells = 0;
  for (const auto& row : T3CalHF::ErrorMatrix) {
    for (const float cell : row) cells += cell != 0.0f ? 1 : 0;
  }
  const long simplex = passes + 1;
  state.counters["sweeps"] = static_cast<double>(sweeps);
  state.counters["direct"] = static_cast<double>(6 * cells);
  state.counters["simplex"] = static_cast<double>(simplex);
  state.counters["references"] = static_cast<double>(sweeps - 6 * cells - simplex);
  state.counters["first_ok"] = static_cast<double>(firstOk);
  state.counters["peak"] = results[static_cast<std::size_t>(range)].PeakDeviation;
  StopBoard();
}

void BM_HFMediumRange(benchmark::State& state) { CalibrateRange(state, 1); }
void BM_HFHighRange(benchmark::State& state) { CalibrateRange(state, 2); }
BENCHMARK(BM_HFMediumRange)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();
BENCHMARK(BM_HFHighRange)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

void BM_CFastTable(benchmark::State& state) {
  SimulatedBoard sim;
  if (!StartBoard(sim)) {
    state.SkipWithError("no simulated QRN 5+5");
    return;
  }
  T3MakeAuto::InitModule();
  long sweeps = 0;
  RunOnTheLines(
      state,
      [&] {
        const long before = sim.counter->Sweeps();
        const bool made = T3MakeAuto::MakeCFastTable(false) == T3MakeAuto::kTableMade;
        sweeps = sim.counter->Sweeps() - before;
        return made;
      },
      "the table had a condition");
  // Three tables of six sweeps for each of 14 time constants (the noise's
  // are short).
  constexpr long kPlannedSweeps = 3 * 14 * 6;
  state.counters["sweeps"] = static_cast<double>(sweeps);
  state.counters["halvings"] = static_cast<double>(sweeps - kPlannedSweeps);
  StopBoard();
}
BENCHMARK(BM_CFastTable)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
