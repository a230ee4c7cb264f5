// What a start says of a records folder: the temporary scale files a
// calibration that was not stored left there, each named printable, and
// past the tenth only counted.
#include "amplifier/T3RecordFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using T3RecordFoldersTest = TempDirectoryTest;

// The lines of the alert a settle of the folder shows.
std::vector<std::string> AlertLines(const std::string& folder) {
  T3RecordFolders::InitModule();
  testing::internal::CaptureStderr();
  T3RecordFolders::Settle(Text(folder + "SCALE-123456.TLV"));
  std::istringstream said(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(said, line);) {
    if (line.find("temporary scale file") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST_F(T3RecordFoldersTest, AFloodOfTemporaryScaleFilesIsSaidInAFewPrintableLines) {
  // A name may hold any byte but '/': a line break and a quote would forge
  // a line of their own.
  for (int n = 0; n < 25; ++n) {
    PutFile("SCALE-1" + std::to_string(10 + n) + "\nThe temporary scale file \"x\".TLV_temp", "left");
  }
  const std::vector<std::string> lines = AlertLines(Dir());
  ASSERT_EQ(lines.size(), 11u) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::ranges::all_of(line, [](char c) { return c >= ' ' && c < 0x7F; })) << line;
  }
  EXPECT_NE(std::ranges::find(lines, "The temporary scale file \"" + Path("SCALE-110\\x0AThe temporary scale file ") +
                                         "\\x22x\\x22.TLV_temp\" of a calibration that was not stored is kept: a " +
                                         "calibration of its probe replaces it."),
            lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "And 15 more temporary scale files in \"" + Dir() + "\" are kept.");
}

}  // namespace
