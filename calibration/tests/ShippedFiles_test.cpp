/*
 * Checks how files that ship with the program are copied into its own folder at start. Each test
 * fills a "shipped" folder, calls CopyMissing on it and then looks at the files in "home" and at
 * the records the call logged. CopyMissing is given only the source; the destination is the
 * directory that SetUp selects beforehand.
 */
#include "calibration/ShippedFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/IOFiles.h"
#include "foundation/tests/Console_fixture.h"

namespace {

class ShippedFilesTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    std::filesystem::create_directories(Path("shipped"));
    std::filesystem::create_directories(Path("home"));
    // The folder must exist before it is selected. Its closing slash shows up again in the logged
    // lines, which the tests compare as Path("home/").
    ASSERT_TRUE(IOFiles::SetDirectory(Text(Path("home/"))));
  }
  void Ship(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // CopyMissing runs.
    std::ofstream(Path("shipped/" + name)) << content;
  }
  bool Noted(const std::string& part) const {
    const std::vector<std::string> records = Records();
    return std::any_of(records.begin(), records.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
  }
};

// The operator's own file stays; a missing one comes from what ships.
TEST_F(ShippedFilesTest, CopiesOnlyWhatTheProgramsFolderLacks) {
  Ship("Selftest_A.TLV", "shipped A");
  Ship("Selftest_B.TLV", "shipped B");
  std::filesystem::create_directories(Path("shipped/sub"));
  PutFile("home/Selftest_B.TLV", "the maker's B");
  ShippedFiles::CopyMissing(Path("shipped"));
  EXPECT_EQ(FileContent("home/Selftest_A.TLV"), "shipped A");
  EXPECT_EQ(FileContent("home/Selftest_B.TLV"), "the maker's B");
  EXPECT_FALSE(FileExists("home/sub"));
  EXPECT_TRUE(Noted("Copied Selftest_A.TLV into " + Path("home/")));
  EXPECT_FALSE(Noted("Selftest_B.TLV"));
  // A second start copies nothing.
  const std::size_t lines = Records().size();
  ShippedFiles::CopyMissing(Path("shipped"));
  EXPECT_EQ(Records().size(), lines);
}

TEST_F(ShippedFilesTest, AFileThatCannotBeCopiedIsNamedWithWhy) {
  Ship("Selftest_A.TLV", "shipped A");
  // A folder of the same name blocks the copy whatever rights the test runs with, and it does not
  // count as a file already there.
  std::filesystem::create_directories(Path("home/Selftest_A.TLV"));
  ShippedFiles::CopyMissing(Path("shipped"));
  EXPECT_TRUE(std::filesystem::is_directory(Path("home/Selftest_A.TLV")));
  EXPECT_TRUE(Noted("Cannot copy Selftest_A.TLV into " + Path("home/") + ": "));
}

TEST_F(ShippedFilesTest, NoShippedFolderCopiesNothing) {
  const std::size_t lines = Records().size();
  ShippedFiles::CopyMissing(Path("none"));
  // An empty path is passed over as silently as a folder that does not exist.
  ShippedFiles::CopyMissing("");
  EXPECT_EQ(Records().size(), lines);
}

}  // namespace
