// Settling a folder flooded with journals of replacements cut short, which
// anyone who can write in the program's folder may leave there: 1,000 and
// 10,000 journals that name files outside it, each kept, its maker's lock
// asked for, read and refused, and the whole said in eleven lines. Beside
// it the least any settle costs: the folder listed and every journal read.
// Goal: the settle within a few times its peer, well under a second for
// 10,000 journals.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "foundation/FileReplace.h"

namespace {

// A folder of that many journals, each naming a file elsewhere; removed
// when it goes.
class Flood {
 public:
  explicit Flood(std::int64_t journals) {
    std::string made = (std::filesystem::temp_directory_path() / "mereth-flood-XXXXXX").string();
    if (mkdtemp(made.data()) != nullptr) folder_ = made + "/";
    for (std::int64_t n = 0; n < journals && !folder_.empty(); ++n) {
      const std::string number = std::to_string(n + 1);
      std::ofstream(folder_ + ".X." + number + ".1.set")
          << "FileReplace set " << number << " 1\njournal " << folder_ << ".X." << number << ".1.set\n"
          << "file 1 2 /elsewhere/victim.txt /elsewhere/.victim.txt." << number << ".1.tmp -\n";
    }
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  ~Flood() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

void BM_ListAndReadEveryJournal(benchmark::State& state) {
  const Flood flood(state.range(0));
  char text[4096];
  for (auto _ : state) {
    DIR* listing = opendir(flood.Folder().c_str());
    std::int64_t read = 0;
    while (const dirent* item = readdir(listing)) {
      const int fd = open((flood.Folder() + item->d_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      read += ::read(fd, text, sizeof text);
      close(fd);
    }
    closedir(listing);
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SettleAFloodedFolder(benchmark::State& state) {
  const Flood flood(state.range(0));
  std::size_t lines = 0;
  for (auto _ : state) lines = FileReplace::SettleFolder(flood.Folder()).size();
  state.counters["lines"] = static_cast<double>(lines);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ListAndReadEveryJournal)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFloodedFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
