// "Calibrate" of the Calibrate menu, whole, in the running program on the
// simulated racks on the virtual clock: every position's step sequence with
// its HF compensation and C-fast table, the pipette offsets at the model
// circuit, the store of the records to the boards' EEPROMs and the
// re-initialisation, with an operator who answers every alert and moves
// the model circuit. One board, and the three-board rack.
// Columns:
//   hw_s         simulated time of one run
//   cpu_share    process CPU time per simulated time (goal: at most 0.01)
//   min_per_pos  simulated minutes per position (the question promises
//                "about 10 min")
// A run that does not end with "Calibration successful." stops it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "amplifier/T3Types.h"
#include "bench/RunningProgram.h"
#include "bench/SimulatedTime.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/BufferText.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "platform/headless/Headless.h"
#include "shell/Shell.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace {

constexpr int kCancel = 2;
constexpr int kContinue = 3;
constexpr int kAll = 3;
constexpr int kInitializeItem = 4;

// The calibration's rack: the HF stage on, with noise, which the C-fast
// table's noise limits look for.
constexpr char kBoard[] = "analog = true\nnoise = true\nboards.0.analog.hf.on = true\n";
constexpr char kThreeBoards[] =
    "analog = true\nnoise = true\nboards_per_rack = 3\n"
    "boards.0.analog.hf.on = true\nboards.1.analog.hf.on = true\nboards.2.analog.hf.on = true\n";

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

struct Outcome {
  bool succeeded = false;
};
Outcome outcome;

void MoveModelCircuit(ModelCircuit circuit) {
  SimulatedHardware::Rack()->Rack(0).SwitchModelCircuit(T3Types::State.Board, CellOf(circuit));
}

int Operator(std::string_view message) {
  if (Has(message, "all or the active")) return kAll;
  if (Has(message, "10 MOhm position")) {
    MoveModelCircuit(ModelCircuit::k10MOhm);
    return kContinue;
  }
  if (Has(message, "shield")) {
    MoveModelCircuit(ModelCircuit::kShielded);
    return kContinue;
  }
  if (Has(message, "Calibration successful.")) outcome.succeeded = true;
  return kCancel;
}

benchmark::State* running = nullptr;
std::filesystem::path folder;

// The notebook's lines that say what failed, on stderr.
void ReportFailures() {
  TermIO::Flush();
  for (std::int32_t n = 1; n <= BufferText::RecordCount(Shell::List); ++n) {
    char line[512] = {};
    BufferText::Get(Shell::List, n, line);
    if (Has(line, "failed") || Has(line, "FAILED") || Has(line, "rror") || Has(line, " while ")) std::fprintf(stderr, "%s\n", line);
  }
}

bool Calibrate() {
  outcome = {};
  T3CalibMenu::Tlv4Calibration();
  if (!outcome.succeeded) ReportFailures();
  return outcome.succeeded;
}

// Inside the running program: a first start without records, then the
// timed runs.
void Steps(void*) {
  IOFiles::SetDirectory(folder.string());
  Strings::Assign(T3CalibMenu::RangesName, std::string_view(PutVersionRangeFile(folder, "Selftest_cc_true.TLV")));
  Alert::PushAnswer(kCancel);
  ModDialogUt::ItemOf(&Tlv3Base::Dialog, kInitializeItem)->ExecuteProc();
  Alert::ClearAnswers();
  Alert::SetAnswerProc(Operator);
  benchmark::State& state = *running;
  const int positions = T3Types::State.T3Boards;
  RunOnTheLines(state, Calibrate, "the calibration did not succeed");
  state.counters["min_per_pos"] = state.counters["hw_s"] / 60.0 / positions;
  Alert::SetAnswerProc(nullptr);
  Headless::Quit();
}

void RunCalibrate(benchmark::State& state, const char* rack) {
  folder = std::filesystem::temp_directory_path() / ("mereth_calibrate_bench_" + std::to_string(getpid()));
  running = &state;
  if (!RunProgram(folder, rack, Steps)) state.SkipWithError("the program failed");
  std::filesystem::remove_all(folder);
}

void BM_CalibrateOneBoard(benchmark::State& state) { RunCalibrate(state, kBoard); }
BENCHMARK(BM_CalibrateOneBoard)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

void BM_CalibrateThreeBoards(benchmark::State& state) { RunCalibrate(state, kThreeBoards); }
BENCHMARK(BM_CalibrateThreeBoards)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
