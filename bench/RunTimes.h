// The main of a benchmark program that compares our code with a peer:
//   int main(int argc, char** argv) {
//     return RunBenchmarks(argc, argv, [](const RunTimes& times) { ...print ratios... });
//   }
// runs the benchmarks the command line selects, prints them as usual, then
// hands the runs' times to the figures printed after them. A run's time is
// its real time per iteration in seconds, kept by function name and
// arguments ("256" for a run of range 256); with repetitions the median
// stands for the run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RunTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) {
        _seconds[{run.run_name.function_name, run.run_name.args}] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 for a run that was not reported (filtered out, skipped or failed).
  double Seconds(const std::string& function, const std::string& args = "") const {
    const auto found = _seconds.find({function, args});
    return found == _seconds.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, double> _seconds;
};

template <typename Figures>
int RunBenchmarks(int argc, char** argv, Figures figures) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  figures(static_cast<const RunTimes&>(times));
  benchmark::Shutdown();
  return 0;
}
