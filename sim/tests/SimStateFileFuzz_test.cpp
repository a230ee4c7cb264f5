// Replays the kept inputs of the state-file fuzz target through its entry
// point: each taken or refused as its name says.
#include "fuzz/SimStateFileFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tests/FuzzCorpus.h"

namespace {

TEST(SimStateFileCorpus, EveryKeptFileIsTakenOrRefusedAsNamed) {
  const std::string folder = testing::TempDir() + "SimStateFileCorpus/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  const std::vector<FuzzInput> inputs = FuzzCorpus(MERETH_FUZZ_CORPUS_DIR, "SimStateFile");
  ASSERT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const bool taken = SimStateFileFuzz::StateFile(input.bytes, folder);
    if (input.taken) {
      EXPECT_EQ(taken, *input.taken);
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
