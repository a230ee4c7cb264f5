// libFuzzer target: any bytes as the journal of a store of a board's
// EEPROM blocks, with the board's backups beside it.
#include <cstddef>
#include <cstdint>

#include "fuzz/ScratchFolder.h"
#include "fuzz/StoreJournalFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StoreJournalFuzz::PutBackups(ScratchFolder::Path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StoreJournalFuzz::Journal({data, size}, ScratchFolder::Path());
  return 0;
}
