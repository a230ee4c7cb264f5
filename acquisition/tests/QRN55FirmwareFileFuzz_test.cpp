// Replays the kept inputs of the QRN 5+5 firmware-file fuzz target through
// its entry point, so that the sanitizer build of the tests covers them.
#include "fuzz/QRN55FirmwareFileFuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/tests/TempDirectory_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using QRN55FirmwareFileCorpus = TempDirectoryTest;

// Files named "valid..." are accepted, every other one refused.
TEST_F(QRN55FirmwareFileCorpus, EveryKeptFileIsAcceptedOnlyWhenWellFormed) {
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(fs::path(MERETH_FUZZ_CORPUS_DIR) / "QRN55FirmwareFile")) {
    inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  QRN55FirmwareFileFuzz::FirmwareUnit unit(Dir());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    EXPECT_EQ(unit.Write(Bytes(input)), input.filename().string().starts_with("valid"));
  }
}

}  // namespace
