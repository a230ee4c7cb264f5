// Replays the kept inputs of the selector text's fuzz target through its
// entry point: each taken or refused as its name says.
#include "fuzz/SelectorTextFuzz.h"

#include <gtest/gtest.h>

#include "foundation/TermIO.h"
#include "foundation/tests/FuzzCorpus.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

class SelectorTextCorpus : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    TermIO::InitModule();
  }
};

TEST_F(SelectorTextCorpus, EveryKeptTextIsTakenOrRefusedAsNamed) {
  const std::vector<FuzzInput> inputs = FuzzCorpus(MERETH_FUZZ_CORPUS_DIR, "SelectorText");
  ASSERT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const bool taken = SelectorTextFuzz::SwitchFile(input.bytes, Dir());
    if (input.taken) {
      EXPECT_EQ(taken, *input.taken);
    }
  }
}

}  // namespace
