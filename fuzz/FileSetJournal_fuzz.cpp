// libFuzzer target: any bytes as the journal of a set of files found in a
// folder, settled beside a folder whose files must not change.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FileSetJournalFuzz.h"
#include "fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FileSetJournalFuzz::Outcome outcome = FileSetJournalFuzz::Settle({data, size}, ScratchFolder::Path());
  if (!outcome.broken.empty()) {
    // libFuzzer names the input it keeps for the abort.
    std::fprintf(stderr, "FileSetJournal: this does not hold: %s\n", outcome.broken.c_str());
    std::abort();
  }
  return 0;
}
