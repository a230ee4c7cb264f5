// Settling a folder flooded with journals of replacements cut short, which
// anyone who can write in the program's folder may leave there: 1,000 and
// 10,000 journals that name files outside it, a hundred kept, their
// makers' locks asked for, read and refused, the rest left unread (only
// the ten the settle names are looked at), and the whole said in twelve
// lines. Beside it the least any settle costs: the folder listed and every
// journal read. Then the same flood, each journal beside a temporary file
// of its process, settled for a reader of records: the journals left
// unread are read for the files they name, which a reader must not take
// for whole. Then 10,000 sets truly cut short, of which a start puts back
// a hundred (two flushes of the folder each) and leaves the others unread,
// or a start that reads records reads them for their files; and a journal
// that names an 8 GiB file (sparse) on each of its lines. Then the
// hundred sets a start puts back, of as many processes, beside a chain of
// a hundred held sets of one run, each folded into the last only through
// the one before it. Last, a replacement begun and abandoned, its
// temporary file made unnamed and named once locked, or (a volume that
// makes no unnamed files) made under its name. Goal: the floods within a
// few times their peer, well under a second for 10,000 journals, the
// flood that is read for its files within a few times its peer too; the
// sets settled no slower than when a settle looked at each journal it
// left (about a tenth of a second, idle), read for their files well under
// the 10 s a start may take, as the large file is; the chain within a
// small factor of the hundred processes' sets (it took twenty times their
// instructions while each fold went over every journal again until none
// was left); a replacement's beginning in tens of microseconds either way.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>

#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"

namespace {

// A folder of that many journals, each naming a file elsewhere, and where
// asked, each beside a temporary file of its process; removed when it
// goes.
class Flood {
 public:
  explicit Flood(std::int64_t journals, bool besideTheirFiles = false) {
    std::string made = (std::filesystem::temp_directory_path() / "mereth-flood-XXXXXX").string();
    if (mkdtemp(made.data()) != nullptr) folder_ = made + "/";
    for (std::int64_t n = 0; n < journals && !folder_.empty(); ++n) {
      const std::string number = std::to_string(n + 1);
      std::ofstream(folder_ + ".X." + number + ".1.set")
          << "FileReplace set " << number << " 1\njournal " << folder_ << ".X." << number << ".1.set\n"
          << "file 1 2 /elsewhere/victim.txt /elsewhere/.victim.txt." << number << ".1.tmp -\n";
      if (besideTheirFiles) std::ofstream(folder_ + ".X." + number + ".2.tmp") << "half";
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

void BM_SettleAFloodBesideTheirFiles(benchmark::State& state) {
  const Flood flood(state.range(0), true);
  std::size_t unsettled = 0;
  for (auto _ : state) unsettled = FileReplace::SettleBeforeReading(flood.Folder()).unsettled.size();
  state.counters["unsettled"] = static_cast<double>(unsettled);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A folder of that many sets cut short after their renames, each a file
// holding its new content and its old content's link, with its journal.
void LaySetsCutShort(const std::string& folder, std::int64_t sets) {
  for (std::int64_t n = 0; n < sets; ++n) {
    const std::string file = std::string("f").append(std::to_string(n));
    const std::string hidden = folder + "." + file + "." + std::to_string(n + 1) + ".1.";
    std::ofstream(folder + file) << "new";
    std::ofstream(hidden + "old") << "old";
    // "new": its 3 bytes and their FNV-1a hash.
    std::ofstream(hidden + "set") << "FileReplace set " << n + 1 << " 1\njournal " << hidden << "set\nfile 3 "
                                  << 2393897505926526769ULL << ' ' << folder << file << ' ' << hidden << "tmp "
                                  << hidden << "old\n";
  }
}

// The folder emptied and laid anew, outside the time measured.
void Relay(benchmark::State& state, const std::string& folder, void (*lay)(const std::string&, std::int64_t),
           std::int64_t sets) {
  state.PauseTiming();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
  lay(folder, sets);
  state.ResumeTiming();
}

// The sets settled by a start (argument 0), or by one that reads records
// (1), which reads the journals it leaves unread for the files they name.
void BM_SettleSetsCutShort(benchmark::State& state) {
  const Flood flood(0);
  const bool reading = state.range(1) != 0;
  std::size_t lines = 0;
  std::size_t unsettled = 0;
  for (auto _ : state) {
    Relay(state, flood.Folder(), LaySetsCutShort, state.range(0));
    if (reading) {
      const FileReplace::Settled settled = FileReplace::SettleBeforeReading(flood.Folder());
      lines = settled.lines.size();
      unsettled = settled.unsettled.size();
    } else {
      lines = FileReplace::SettleFolder(flood.Folder()).size();
    }
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["unsettled"] = static_cast<double>(unsettled);
}

// The size and FNV-1a hash of a file's content, as a set's journal gives
// them.
std::string SizeAndHash(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  FileReplaceJournal::ContentHash(fd, size, hash);
  close(fd);
  return std::to_string(size) + ' ' + std::to_string(hash);
}

// Sets of one run of a process held one over the other, each made one
// with the one before it, cut short before any journal went: the last
// names the file "f" as it was before the first (a link to its node), the
// first the same node, and each between the content its predecessor put
// in place, in a file of its own. Only once the one before it is folded
// into the last does a set fold in; their numbers ascend along the chain,
// so that a look at the later sets first finds one to fold a pass.
void LayAChainOfSets(const std::string& folder, std::int64_t sets) {
  const std::string hidden = folder + ".f.4242.";
  const auto path = [&](std::int64_t serial, const char* kind) {
    return hidden + std::to_string(serial) + "." + kind;
  };
  std::ofstream(path(1, "old")) << "content 0";
  for (std::int64_t n = 2; n < sets; ++n) std::ofstream(path(n, "old")) << "content " << n - 1;
  std::filesystem::create_hard_link(path(1, "old"), path(sets, "old"));
  std::ofstream(folder + "f") << "content " << sets;
  for (std::int64_t n = 1; n <= sets; ++n) {
    const std::string placed = n == sets ? folder + "f" : path(n + 1, "old");
    std::ofstream(path(n, "set")) << "FileReplace set 4242 " << n << "\nrun 1700000000000000000\njournal "
                                  << path(n, "set") << "\nfile " << SizeAndHash(placed) << ' ' << folder << "f "
                                  << path(n, "tmp") << ' ' << path(n, "old") << '\n';
  }
}

// A hundred sets cut short, settled: of as many processes, each over a
// file of its own (argument 0), or a chain of one run over one file (1),
// all folded into the last, which goes back alone.
void BM_SettleAHundredSets(benchmark::State& state) {
  const Flood flood(0);
  const auto lay = state.range(0) != 0 ? LayAChainOfSets : LaySetsCutShort;
  std::size_t lines = 0;
  for (auto _ : state) {
    Relay(state, flood.Folder(), lay, 100);
    lines = FileReplace::SettleFolder(flood.Folder()).size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_SettleALargeFileNamedOnEveryLine(benchmark::State& state) {
  const Flood flood(0);
  const std::string large = flood.Folder() + "large";
  std::ofstream(large).close();
  std::filesystem::resize_file(large, std::uintmax_t{8} << 30);
  std::ofstream journal(flood.Folder() + ".large.7.1.set");
  journal << "FileReplace set 7 1\njournal " << flood.Folder() << ".large.7.1.set\n";
  for (int line = 0; line < state.range(0); ++line) {
    journal << "file " << (std::uintmax_t{8} << 30) << " 1 " << large << ' ' << flood.Folder() << ".large.7." << line
            << ".tmp -\n";
  }
  journal.close();
  std::size_t lines = 0;
  for (auto _ : state) lines = FileReplace::SettleFolder(flood.Folder()).size();
  state.counters["lines"] = static_cast<double>(lines);
}

int NoUnnamedFiles(const char*, FileReplace::DiskStep step) {
  return step == FileReplace::DiskStep::kMakeUnnamed ? EOPNOTSUPP : 0;
}

// A replacement of a file begun and abandoned: its temporary file made,
// locked and removed. Argument 0: on a volume that makes no unnamed files.
void BM_BeginAReplacement(benchmark::State& state) {
  const Flood flood(0);
  const std::string target = flood.Folder() + "target";
  std::ofstream(target) << "old";
  FileReplace::SetDiskProc(state.range(0) != 0 ? nullptr : NoUnnamedFiles);
  for (auto _ : state) {
    FileReplace::Replacement replacement;
    benchmark::DoNotOptimize(FileReplace::Begin(std::span(target.c_str(), target.size() + 1), nullptr, replacement));
  }
  FileReplace::SetDiskProc(nullptr);
}

BENCHMARK(BM_ListAndReadEveryJournal)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFloodedFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAFloodBesideTheirFiles)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleSetsCutShort)->Args({10000, 0})->Args({10000, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleAHundredSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettleALargeFileNamedOnEveryLine)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeginAReplacement)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
