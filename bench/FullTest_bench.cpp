// "Full Test" of the Calibrate menu in the running program (Startup::Main
// with Program::Define, headless, on the virtual clock), measured on the
// simulated rack with its analog model: one TLV 4 USB board, and "All" on a
// rack of three; an operator at the bench plugs the cables, moves the model
// circuit and answers. Only the item is timed, not the program's start,
// its Initialize or its end. Columns:
//   hw_s        simulated time of the item, waits included
//   cpu_share   process CPU time per simulated second (goal: at most 0.01)
//   board_s     simulated time per board, beside the program's "4 min"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/RunningProgram.h"
#include "bench/SimulatedTime.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "calibration/tests/FullTestOperator_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"

namespace {

constexpr int kInitialize = 4;  // the main dialog's "Initialize"
constexpr int kYes = 1;

struct Run {
  std::filesystem::path folder;
  int boards = 1;
  double hardwareSeconds = 0.0;
  double cpuSeconds = 0.0;
};
Run run;

// The range file of the connection tests, as the version names it, beside
// the records.
void PutRangeFile() {
  Strings::Assign(T3CalibMenu::RangesName, std::string_view(PutVersionRangeFile(run.folder, "Selftest_external.TLV")));
}

void Steps(void*) {
  const std::string folder = run.folder.string() + "/";
  IOFiles::SetDirectory(std::span<const char>(folder.c_str(), folder.size() + 1));
  Alert::SetAnswerProc(FullTestOperator::Operator);
  ModDialogUt::ItemOf(&Tlv3Base::Dialog, kInitialize)->ExecuteProc();
  MacEnv::Terminated = false;
  PutRangeFile();
  if (run.boards == 1) Alert::PushAnswer(kYes);
  const double start = Platform::ElapsedSeconds();
  const double cpuStart = ProcessCpuSeconds();
  T3CalibMenu::TestAll();
  run.cpuSeconds += ProcessCpuSeconds() - cpuStart;
  run.hardwareSeconds += Platform::ElapsedSeconds() - start;
  Alert::SetAnswerProc(nullptr);
  Headless::Wait(1.0);
  Headless::Quit();
}

// One program run on the rack the text describes.
bool RunFullTest(const std::string& rack) {
  FullTestOperator::bench = FullTestOperator::Bench{};
  // Limits that a board does not meet go into its verdicts, not round again.
  FullTestOperator::bench.onFailure = FullTestOperator::kGoOn;
  return RunProgram(run.folder, rack, Steps) &&
         FullTestOperator::bench.statuses.size() == static_cast<std::size_t>(run.boards);
}

void FullTest(benchmark::State& state, const std::string& rack, int boards) {
  run = Run{};
  run.folder = std::filesystem::temp_directory_path() / ("mereth_fulltest_bench_" + std::to_string(getpid()));
  run.boards = boards;
  std::int64_t runs = 0;
  for (auto _ : state) {
    if (!RunFullTest(rack)) {
      state.SkipWithError("the full test did not end with its status alerts");
      break;
    }
    ++runs;
  }
  std::filesystem::remove_all(run.folder);
  if (runs == 0) return;
  state.counters["hw_s"] = run.hardwareSeconds / static_cast<double>(runs);
  state.counters["cpu_share"] = run.hardwareSeconds > 0.0 ? run.cpuSeconds / run.hardwareSeconds : 0.0;
  state.counters["board_s"] = run.hardwareSeconds / static_cast<double>(runs * boards);
}

void BM_FullTestOneBoard(benchmark::State& state) {
  FullTest(state, "analog = true\nboards.0.eeprom = small\n", 1);
}
BENCHMARK(BM_FullTestOneBoard)->Unit(benchmark::kSecond)->Iterations(1);

void BM_FullTestThreeBoards(benchmark::State& state) {
  FullTest(state,
           "analog = true\nboards_per_rack = 3\nboards.0.eeprom = small\nboards.1.eeprom = small\n"
           "boards.2.eeprom = small\n",
           3);
}
BENCHMARK(BM_FullTestThreeBoards)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
