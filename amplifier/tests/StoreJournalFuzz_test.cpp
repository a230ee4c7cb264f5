// Replays the kept inputs of the store journal's fuzz target through its
// entry point: each taken or refused as its name says.
#include "fuzz/StoreJournalFuzz.h"

#include <gtest/gtest.h>

#include "foundation/tests/FuzzCorpus.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using StoreJournalCorpus = TempDirectoryTest;

TEST_F(StoreJournalCorpus, EveryKeptJournalIsTakenOrRefusedAsNamed) {
  StoreJournalFuzz::PutBackups(Dir());
  const std::vector<FuzzInput> inputs = FuzzCorpus(MERETH_FUZZ_CORPUS_DIR, "StoreJournal");
  ASSERT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const bool taken = StoreJournalFuzz::Journal(input.bytes, Dir());
    if (input.taken) {
      EXPECT_EQ(taken, *input.taken);
    }
  }
}

}  // namespace
