// The simulated chips' state files: what a chip does with a file it cannot
// take, and a save that fails.
#include "sim/SimStateFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/tests/FileSizeLimit_fixture.h"
#include "sim/QRN55SimUnit.h"
#include "sim/amplifier/SerialEEPROM.h"
#include "sim/tests/AmplifierRack_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SimStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: ctest runs them side by side.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              (std::string("sim_state_files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    SimStateFile::TakeProblems();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  static Bytes Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // The one problem said, which must name the file.
  static std::string OneProblemAbout(const std::string& path) {
    const std::vector<std::string> problems = SimStateFile::TakeProblems();
    EXPECT_EQ(problems.size(), 1u);
    if (problems.empty()) return "";
    EXPECT_NE(problems[0].find("\"" + path + "\""), std::string::npos) << problems[0];
    return problems[0];
  }

  std::filesystem::path folder_;
};

TEST_F(SimStateFileTest, AChipWhoseFileIsAFolderRunsFromMemoryAndLeavesItAlone) {
  const std::string path = Path("board0-0.eeprom");
  std::filesystem::create_directory(path);
  PageEEPROM chip({}, path);
  EXPECT_EQ(chip.Image(), Bytes(PageEEPROM::kSize, 0xFF));
  EXPECT_NE(OneProblemAbout(path).find("is refused (cannot be read: Is a directory)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(SimStateFileTest, ASaveCutShortByAFullDiskLeavesTheLastWholeImage) {
  const std::string path = Path("board0-0.eeprom");
  PageEEPROM chip({}, path);
  ChipBanger bang(chip);
  bang.PageCommand(0x06);
  bang.PageProgram(0x10, {0xAB});
  bang.Wait(0.01);
  const Bytes whole = Read(path);
  ASSERT_EQ(whole, chip.Image());
  {
    FileSizeLimit limit(4096);
    bang.PageCommand(0x06);
    bang.PageProgram(0x20, {0xCD});
    bang.Wait(0.01);
  }
  EXPECT_EQ(chip.Image()[0x20], 0xCD);
  EXPECT_EQ(Read(path), whole);
  EXPECT_NE(OneProblemAbout(path).find("cannot be written"), std::string::npos);
}

TEST_F(SimStateFileTest, AUnitFileShorterThanTheEEPROMIsRefusedKeptAndTheUnitStaysOff) {
  const std::string path = Path("qrn55-0.eeprom");
  const Bytes stored(1000, 0x5A);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stored.data()), 1000);
  QRN55SimUnitConfig config;
  config.eeprom_file = path;
  {
    QRN55SimUnit unit(config);
    EXPECT_FALSE(unit.IsPlugged());
    std::uint8_t byte = 0;
    EXPECT_EQ(unit.Read(0, &byte, 1), -ENODEV);
    unit.WriteEEPROM(0x200, Bytes{1, 2, 3});
    unit.PowerCycle();
    EXPECT_FALSE(unit.IsPlugged());
  }
  EXPECT_EQ(Read(path), stored);
  EXPECT_NE(OneProblemAbout(path).find("is refused (holds 1000 bytes, not 16384; the unit stays off)"),
            std::string::npos);
}

TEST_F(SimStateFileTest, AFailedSaveIsSaidOnceAndTheChipRunsOn) {
  std::ofstream(Path("plain")) << "a file, not a folder";
  const std::string path = Path("plain/board0-0.eeprom");
  PageEEPROM chip({}, path);
  ChipBanger bang(chip);
  for (const int address : {0x10, 0x20}) {
    bang.PageCommand(0x06);
    bang.PageProgram(address, {0xAB});
    bang.Wait(0.01);
  }
  EXPECT_EQ(chip.Image()[0x20], 0xAB);
  EXPECT_NE(OneProblemAbout(path).find("cannot be written"), std::string::npos);
}

}  // namespace
