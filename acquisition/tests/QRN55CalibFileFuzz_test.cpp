// Replays the kept inputs of the calibration text file's fuzz target
// through its entry point: each taken or refused as its name says.
#include "fuzz/QRN55CalibFileFuzz.h"

#include <gtest/gtest.h>

#include "foundation/Buffer.h"
#include "foundation/TermIO.h"
#include "foundation/tests/FuzzCorpus.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

class QRN55CalibFileCorpus : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    Buffer::InitModule();
    TermIO::InitModule();
  }
  void TearDown() override {
    Buffer::Shutdown();
    TempDirectoryTest::TearDown();
  }
};

TEST_F(QRN55CalibFileCorpus, EveryKeptFileIsTakenOrRefusedAsNamed) {
  const std::vector<FuzzInput> inputs = FuzzCorpus(MERETH_FUZZ_CORPUS_DIR, "QRN55CalibFile");
  ASSERT_FALSE(inputs.empty());
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const bool taken = QRN55CalibFileFuzz::CalibFile(input.bytes, Dir());
    if (input.taken) {
      EXPECT_EQ(taken, *input.taken);
    }
  }
}

}  // namespace
