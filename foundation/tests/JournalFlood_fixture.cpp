/*
 * Fills a folder with junk journals, runs one start over them and returns what it reports as
 * unsettled.
 */
#include "JournalFlood_fixture.h"

#include <filesystem>
#include <fstream>

#include "foundation/FileReplace.h"
#include "foundation/FileReplaceJournal.h"

std::vector<std::string> UnsettledBehindAFlood(const std::string& folder) {
  std::vector<std::string> flood;
  for (std::size_t n = 0; n < FileReplaceJournal::kMostSets; ++n) {
    flood.push_back(folder + ".A.3999999." + std::to_string(100 + n) + ".set");
  }
  flood.push_back(folder + ".A.3999999.1.tmp");
  // Each stream closes at the end of its statement, so the junk is on disk before the start looks.
  for (const std::string& file : flood) std::ofstream(file) << "junk";
  FileReplace::Settled settled = FileReplace::SettleBeforeReading(folder);
  for (const std::string& file : flood) std::filesystem::remove(file);
  return std::move(settled.unsettled);
}
