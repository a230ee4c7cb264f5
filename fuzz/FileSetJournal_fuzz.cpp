// libFuzzer target: any bytes as the journal of a set of files found in a
// folder, settled beside a folder whose files must not change.
#include <cstddef>
#include <cstdint>

#include "fuzz/FileSetJournalFuzz.h"
#include "fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FileSetJournalFuzz::Settle({data, size}, ScratchFolder::Path());
  return 0;
}
