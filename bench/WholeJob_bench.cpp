// The calibration program's whole job in the running program (headless, on
// the virtual clock) on the simulated racks: Initialize, Calibrate (All),
// Full Test (All) and Save Protocol (All), the technician at the bench
// doing each request the moment it is shown and the full test's operator
// answering (the calibration tests' one). The rack
// is the rack file MERETH_BENCH_RACK names, else the largest system: two
// racks of four boards on the QRN 5+5 pair, each rack behind a selector of
// sixteen probes (the most a selector's chip announces, each kept). Only
// the job is timed, not the program's start or its end. Columns:
//   positions   boards and selector positions, each calibrated, tested and
//               saved
//   hw_min      simulated minutes of the job, the operator's waits included
//   wall_share  wall time per simulated time: the share of the hardware's
//               time the job takes on the simulators
//   cpu_share   process CPU time per simulated time
//   peak_MiB    the process's peak resident memory
// A job that does not end with "Calibration successful.", a status alert
// per board and a protocol file per position stops it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/RunningProgram.h"
#include "bench/SimulatedTime.h"
#include "calibration/ShippedFiles.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "calibration/tests/FullTestOperator_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogUt.h"
#include "foundation/IOBase.h"
#include "foundation/platform/Clock.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "sim/SimRackFile.h"

namespace {

constexpr int kInitializeItem = 4;  // the main dialog's "Initialize"
// A request shown this often in a row is one the bench cannot satisfy: the
// job gives it up rather than loop.
constexpr int kMostRepeats = 10;

constexpr char kLargestSystem[] =
    "racks = 2\nboards_per_rack = 4\n"
    "selectors.0.rack = 0\nselectors.0.boards = 4\nselectors.0.probes = 16\n"
    "selectors.0.eeprom_text = 123456F04x16\n"
    "selectors.1.rack = 1\nselectors.1.boards = 4\nselectors.1.probes = 16\n"
    "selectors.1.eeprom_text = 123456F04x16\n";

// What the operator saw beside what the full test's operator keeps.
struct Seen {
  bool calibrated = false;
  std::string last;
  int repeats = 0;
};
Seen seen;

// The full test's operator answers every request of the job; a request
// that comes back again and again is given up.
int Operator(std::string_view message) {
  seen.repeats = message == seen.last ? seen.repeats + 1 : 0;
  seen.last = message;
  if (seen.repeats >= kMostRepeats) return 0;
  if (message.find("Calibration successful.") != std::string_view::npos) seen.calibrated = true;
  return FullTestOperator::Operator(message);
}

// A menu command as the operator gives it: the program's waits with no
// step queued asked it to quit, but the operator is still there.
void Give(void (*command)()) {
  MacEnv::Terminated = false;
  command();
}

// The boards and selector positions of the racks: a board behind a
// selector counts each of its probes, any other board once.
int Positions(const AmplifierRackConfig& rack, int& boards) {
  boards = rack.racks * rack.boards_per_rack;
  int positions = 0;
  for (int r = 0; r < rack.racks; ++r) {
    for (int b = 0; b < rack.boards_per_rack; ++b) {
      int probes = 1;
      for (const ProbeSelectorConfig& selector : rack.selectors) {
        if (selector.rack == r && b >= selector.first_board && b < selector.first_board + selector.boards) {
          probes = selector.probes;
        }
      }
      positions += probes;
    }
  }
  return positions;
}

int ProtocolFiles(const std::filesystem::path& folder) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Selftest") && entry.path().extension() == ".txt") ++files;
  }
  return files;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Job {
  benchmark::State* state = nullptr;
  int boards = 0;
  int positions = 0;
};
Job job;

// Inside the running program: the job as the menus run it, once per
// iteration.
void Steps(void*) {
  benchmark::State& state = *job.state;
  // The range files ship beside the program, which copies them into its
  // folder at start; this program lies elsewhere.
  ShippedFiles::CopyMissing(MERETH_SHIPPED_RANGES);
  const std::filesystem::path home = IOBase::DefaultDir;
  double hardwareSeconds = 0.0;
  double cpuSeconds = 0.0;
  double wallSeconds = 0.0;
  for (auto _ : state) {
    seen = {};
    const double start = Platform::ElapsedSeconds();
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    FullTestOperator::bench = FullTestOperator::Bench{};
    Alert::SetAnswerProc(Operator);
    Give([] { ModDialogUt::ItemOf(&Tlv3Base::Dialog, kInitializeItem)->ExecuteProc(); });
    Give(T3CalibMenu::Tlv4Calibration);
    Give(T3CalibMenu::TestAll);
    Alert::SetAnswerProc(nullptr);
    Alert::ClearAnswers();
    // Return to the defaults: with several positions All and the program's
    // folder, else the position's file there.
    const std::string defaults = job.positions > 1 ? "await\nkey return\nawait\nkey return\n" : "await\nkey return\n";
    Headless::RunScript(defaults);
    Give(T3CalibMenu::WriteAllProtocolFiles);
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpuSeconds += ProcessCpuSeconds() - cpuStart;
    hardwareSeconds += Platform::ElapsedSeconds() - start;
    const int files = ProtocolFiles(home);
    const int statuses = static_cast<int>(FullTestOperator::bench.statuses.size());
    if (!seen.calibrated || statuses != job.boards || files != job.positions) {
      std::fprintf(stderr, "calibrated: %s, status alerts: %d of %d, protocol files: %d of %d, last request: %s\n",
                   seen.calibrated ? "yes" : "no", statuses, job.boards, files, job.positions,
                   seen.last.c_str());
      state.SkipWithError("the job did not calibrate, test and save every position");
      break;
    }
  }
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["positions"] = job.positions;
  state.counters["hw_min"] = hardwareSeconds / 60.0 / runs;
  state.counters["wall_share"] = hardwareSeconds > 0.0 ? wallSeconds / hardwareSeconds : 0.0;
  state.counters["cpu_share"] = hardwareSeconds > 0.0 ? cpuSeconds / hardwareSeconds : 0.0;
  state.counters["peak_MiB"] = PeakMiB();
  Headless::Quit();
}

void BM_WholeJob(benchmark::State& state) {
  std::string rack = kLargestSystem;
  if (const char* file = std::getenv("MERETH_BENCH_RACK")) {
    std::ifstream in(file);
    if (!in) {
      state.SkipWithError("MERETH_BENCH_RACK names no readable file");
      return;
    }
    rack.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mereth_wholejob_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  SimRackFile::Config config;
  std::string error;
  std::ofstream(folder / "rack.txt") << rack;
  if (!SimRackFile::Load((folder / "rack.txt").string(), config, error)) {
    state.SkipWithError(("the rack file is refused: " + error).c_str());
  } else {
    job = Job{&state};
    job.positions = Positions(config.rack, job.boards);
    if (!RunProgram(folder, rack, Steps)) state.SkipWithError("the program failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WholeJob)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
