// Replays the kept inputs of the file-set journal's fuzz target through its
// entry point: each put back or kept as its name says, every invariant
// held; one that breaks is named with its input.
#include "fuzz/FileSetJournalFuzz.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/FileReplace.h"
#include "foundation/tests/FuzzCorpus.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using FileSetJournalCorpus = TempDirectoryTest;

// One line for each input that breaks an invariant or is not taken as its
// name says: its name, then what went wrong.
std::vector<std::string> Replay(const std::vector<FuzzInput>& inputs, const std::string& scratch) {
  std::vector<std::string> faults;
  for (const FuzzInput& input : inputs) {
    const FileSetJournalFuzz::Outcome outcome = FileSetJournalFuzz::Settle(input.bytes, scratch);
    if (!outcome.broken.empty()) faults.push_back(input.name + ": this does not hold: " + outcome.broken);
    if (input.taken && outcome.taken != *input.taken) {
      faults.push_back(input.name + (outcome.taken ? ": put back, but" : ": kept, but") + " its name says otherwise");
    }
  }
  return faults;
}

TEST_F(FileSetJournalCorpus, EveryKeptJournalIsPutBackOrKeptAsNamed) {
  const std::vector<FuzzInput> inputs = FuzzCorpus(MERETH_FUZZ_CORPUS_DIR, "FileSetJournal");
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(Replay(inputs, Dir()), std::vector<std::string>{});
}

// An input whose settle breaks an invariant (here out changes beneath it,
// as a settle that reached out would leave it) is named with the
// invariant, and so is one not taken as its name says.
std::string victim;
int ChangeOut(const char*, FileReplace::DiskStep step) {
  if (step == FileReplace::DiskStep::kLock) FileSetJournalFuzz::Put(victim, "changed");
  return 0;
}

TEST_F(FileSetJournalCorpus, ABrokenInvariantIsNamedWithItsInput) {
  const std::string junk = "junk";
  const std::vector<FuzzInput> inputs = {{"taken_junk", {junk.begin(), junk.end()}, true}};
  EXPECT_EQ(Replay(inputs, Dir()), std::vector<std::string>{"taken_junk: kept, but its name says otherwise"});
  victim = FileSetJournalFuzz::FoldersIn(Dir()).out + "victim.txt";
  FileReplace::SetDiskProc(ChangeOut);
  const std::vector<std::string> faults = Replay(inputs, Dir());
  FileReplace::SetDiskProc(nullptr);
  EXPECT_EQ(faults, (std::vector<std::string>{"taken_junk: this does not hold: nothing in out changes",
                                              "taken_junk: kept, but its name says otherwise"}));
}

}  // namespace
