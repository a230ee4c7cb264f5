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
//   succeeded    1 when the run ended with "Calibration successful."
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "acquisition/ZRVLibrary.h"
#include "amplifier/T3Types.h"
#include "bench/SimulatedTime.h"
#include "calibration/Program.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/IOFiles.h"
#include "foundation/platform/Clock.h"
#include "platform/Session.h"
#include "platform/headless/Headless.h"
#include "selftest/T3Tester.h"
#include "shell/MacEnv.h"
#include "shell/Startup.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace {

constexpr int kCancel = 2;
constexpr int kContinue = 3;
constexpr int kAll = 3;
constexpr int kInitializeItem = 4;

// The calibration's rack: the HF stage on, the test integrator as the
// calibration expects it, noise off.
constexpr char kBoard[] = "analog = true\nboards.0.analog.hf.on = true\nboards.0.analog.integrator_drive = -1\n";
constexpr char kThreeBoards[] =
    "analog = true\nboards_per_rack = 3\n"
    "boards.0.analog.hf.on = true\nboards.0.analog.integrator_drive = -1\n"
    "boards.1.analog.hf.on = true\nboards.1.analog.integrator_drive = -1\n"
    "boards.2.analog.hf.on = true\nboards.2.analog.integrator_drive = -1\n";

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

// The version's range file in the current folder, from the self-tests'
// fixture.
void PutRangeFile() {
  std::ifstream file(std::string(SELFTEST_TEST_DATA_DIR) + "/Selftest_cc_true.TLV");
  std::stringstream read;
  read << file.rdbuf();
  std::string content = read.str();
  const std::size_t version = content.find("Version ");
  content.replace(version, content.find('\n', version) - version, T3Tester::RangeVersion);
  char name[256] = {};
  T3Tester::MakeRangesName("Selftest_", name);
  std::ofstream(name) << content;
}

benchmark::State* running = nullptr;
std::filesystem::path folder;

bool Calibrate() {
  outcome = {};
  T3CalibMenu::Tlv4Calibration();
  return outcome.succeeded;
}

// Inside the running program: a first start without records, then the
// timed runs.
void Steps(void*) {
  IOFiles::SetDirectory(folder.string());
  PutRangeFile();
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
  Platform::UseVirtualClock(1000.0);
  folder = std::filesystem::temp_directory_path() / ("mereth_calibrate_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "volumes");
  std::ofstream(folder / "rack.txt") << rack;
  setenv("MERETH_SIM_RACK", (folder / "rack.txt").c_str(), 1);
  setenv("MERETH_SIM_STATE", (folder / "state").c_str(), 1);
  setenv("MERETH_QRN55_VOLUMES", (folder / "volumes").c_str(), 1);
  setenv(ZRVLibrary::kPathVariable, MERETH_ZRV_STANDIN, 1);
  if (!Session::OpenHeadless()) {
    state.SkipWithError("no headless session");
    return;
  }
  running = &state;
  Headless::ClearSteps();
  Headless::Wait(2.0);
  Headless::Call(Steps, nullptr);
  MacEnv::Terminated = false;
  MacEnv::RegisterProgram(Program::Define);
  char name[] = "mereth";
  char* argv[] = {name, nullptr};
  char* envp[] = {nullptr};
  if (Startup::Main(1, argv, envp) != 0) state.SkipWithError("the program failed");
  MacEnv::RegisterProgram(nullptr);
  Headless::ClearSteps();
  Session::Close();
  Platform::UseRealClock();
  std::filesystem::remove_all(folder);
}

void BM_CalibrateOneBoard(benchmark::State& state) { RunCalibrate(state, kBoard); }
BENCHMARK(BM_CalibrateOneBoard)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

void BM_CalibrateThreeBoards(benchmark::State& state) { RunCalibrate(state, kThreeBoards); }
BENCHMARK(BM_CalibrateThreeBoards)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace
