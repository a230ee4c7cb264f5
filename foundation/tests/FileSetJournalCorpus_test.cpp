// Replays the kept inputs of the file-set journal's fuzz target through its
// entry point: each put back or kept as its name says.
#include "fuzz/FileSetJournalFuzz.h"

#include <gtest/gtest.h>

#include "foundation/tests/FuzzCorpus.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using FileSetJournalCorpus = TempDirectoryTest;

TEST_F(FileSetJournalCorpus, EveryKeptJournalIsPutBackOrKeptAsNamed) {
  const std::vector<FuzzInput> inputs = FuzzCorpus(MERETH_FUZZ_CORPUS_DIR, "FileSetJournal");
  ASSERT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const bool taken = FileSetJournalFuzz::Settle(input.bytes, Dir());
    if (input.taken) {
      EXPECT_EQ(taken, *input.taken);
    }
  }
}

}  // namespace
