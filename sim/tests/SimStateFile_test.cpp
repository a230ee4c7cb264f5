// The simulated chips' state files: what a chip does with a file it cannot
// take, and a save that fails.
#include "sim/SimStateFile.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "foundation/tests/FileSizeLimit_fixture.h"
#include "sim/QRN55SimUnit.h"
#include "sim/amplifier/AmplifierRackConfig.h"
#include "sim/amplifier/SerialEEPROM.h"
#include "sim/tests/AmplifierRack_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kNoRightsToGiveUp[] = "root's rights cannot be given up here";

// What `work` says in a process without root's rights: where the tests run
// as root, a child process that has become "nobody" (root reads any file
// whatever its mode). kNoRightsToGiveUp where that cannot be done.
std::string WithoutRootRights(const std::function<std::string()>& work) {
  if (geteuid() != 0) return work();
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return kNoRightsToGiveUp;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    constexpr id_t kNobody = 65534;
    const std::string said = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0
                                 ? work()
                                 : kNoRightsToGiveUp;
    const ssize_t written = write(pipe_ends[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string said;
  char block[256];
  for (ssize_t n; (n = read(pipe_ends[0], block, sizeof block)) > 0;) said.append(block, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kNoRightsToGiveUp;
  return said;
}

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
  static void PutBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // What stands at the path: a file's bytes, or what else is there.
  static std::string Snapshot(const std::string& path) {
    const std::filesystem::file_status status = std::filesystem::symlink_status(path);
    if (std::filesystem::is_symlink(status)) return "a link to " + std::filesystem::read_symlink(path).string();
    if (std::filesystem::is_directory(status)) return "a folder";
    if (!std::filesystem::is_regular_file(status)) return "neither file nor folder";
    const Bytes bytes = Read(path);
    return std::string(bytes.begin(), bytes.end());
  }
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

// Each file a board's chip cannot take: the chip runs from the image it was
// made with, says why once, and writes nothing over the file.
TEST_F(SimStateFileTest, ABoardFileTheChipCannotTakeIsNamedWithItsReasonAndLeftAlone) {
  const Bytes made = FreshPageImage("123456R");
  struct Case {
    const char* name;
    void (*put)(const std::string& path);
    const char* why;
  };
  const Case cases[] = {
      {"empty", [](const std::string& path) { PutBytes(path, {}); }, "(holds 0 bytes, not 131072)"},
      {"short", [](const std::string& path) { PutBytes(path, Bytes(100, 0x5A)); }, "(holds 100 bytes, not 131072)"},
      {"long", [](const std::string& path) { PutBytes(path, Bytes(PageEEPROM::kSize + 1, 0x5A)); },
       "(holds 131073 bytes, not 131072)"},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
       "(cannot be read: Is a directory)"},
      {"a link to itself", [](const std::string& path) { std::filesystem::create_symlink(path, path); },
       "(cannot be read: Too many levels of symbolic links)"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "(cannot be read: not a plain file but a FIFO)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string("board0-") + c.name + ".eeprom");
    c.put(path);
    const auto before = Snapshot(path);
    {
      PageEEPROM chip(made, path);
      EXPECT_EQ(chip.Image(), made);
      EXPECT_NE(OneProblemAbout(path).find("The simulated chip's state file \"" + path + "\" is refused " + c.why +
                                           " and left as it is."),
                std::string::npos);
      ChipBanger bang(chip);
      bang.PageCommand(0x06);
      bang.PageProgram(0x10, {0xAB});
      bang.Wait(0.01);
      EXPECT_EQ(chip.Image()[0x10], 0xAB);
    }
    EXPECT_EQ(Snapshot(path), before);
    EXPECT_TRUE(SimStateFile::TakeProblems().empty());
  }
  // The small chip's file of the page chip's size is no small chip's.
  const std::string page = Path("board0-page.eeprom");
  PutBytes(page, made);
  MicrowireEEPROM small(FreshSmallImage("123456A"), page);
  EXPECT_EQ(small.Image(), FreshSmallImage("123456A"));
  EXPECT_NE(OneProblemAbout(page).find("(holds 131072 bytes, not 128)"), std::string::npos);
}

// A file the program may not read is refused for that reason. Root reads
// any file, so where the tests run as root the chip is made in a child
// process that has given up root's rights.
TEST_F(SimStateFileTest, AFileThatMayNotBeReadIsRefusedForThatReason) {
  const std::string path = Path("board0-0.eeprom");
  PutBytes(path, Bytes(PageEEPROM::kSize, 0x5A));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const std::string said = WithoutRootRights([&path] {
    PageEEPROM chip({}, path);
    const std::vector<std::string> problems = SimStateFile::TakeProblems();
    return problems.size() == 1 ? problems[0] : std::to_string(problems.size()) + " problems";
  });
  if (said == kNoRightsToGiveUp) GTEST_SKIP() << said;
  EXPECT_NE(said.find("\"" + path + "\" is refused (cannot be read: Permission denied)"), std::string::npos) << said;
}

// A record takes several page programs, and the program reads back every
// block it writes: the file takes the writes together once the chip is
// read again, so that it holds a record whole or not at all, and a save
// that a full disk cuts short leaves the last whole image, which the chip
// then says it cannot keep.
TEST_F(SimStateFileTest, TheFileTakesWholeRecordsAndAFullDiskLeavesTheLastWholeImage) {
  const std::string path = Path("board0-0.eeprom");
  PageEEPROM chip({}, path);
  ChipBanger bang(chip);
  const auto record = [&bang](int page, std::uint8_t value) {
    for (const int at : {page, page + 1}) {
      bang.PageCommand(0x06);
      bang.PageProgram(at * PageEEPROM::kPageSize, Bytes(PageEEPROM::kPageSize, value));
      bang.Wait(0.01);
    }
    bang.PageRead(page * PageEEPROM::kPageSize, 1);
  };
  bang.PageCommand(0x06);
  bang.PageProgram(4 * PageEEPROM::kPageSize, Bytes(PageEEPROM::kPageSize, 0xAB));
  bang.Wait(0.01);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a record's first page alone";
  bang.PageCommand(0x06);
  bang.PageProgram(5 * PageEEPROM::kPageSize, Bytes(PageEEPROM::kPageSize, 0xAB));
  bang.Wait(0.01);
  bang.PageRead(4 * PageEEPROM::kPageSize, 1);
  const Bytes whole = Read(path);
  ASSERT_EQ(whole, chip.Image());
  EXPECT_EQ(chip.Unkept(), "");
  {
    FileSizeLimit limit(4096);
    record(20, 0xCD);
  }
  EXPECT_EQ(chip.Image()[20 * PageEEPROM::kPageSize], 0xCD);
  EXPECT_EQ(Read(path), whole);
  EXPECT_NE(OneProblemAbout(path).find("cannot be written"), std::string::npos);
  EXPECT_TRUE(chip.Unkept().starts_with("The simulated chip's state file \"" + path + "\" cannot be written ("))
      << chip.Unkept();
  // Room again: the next record takes the one before with it.
  record(40, 0xEF);
  EXPECT_EQ(Read(path), chip.Image());
  EXPECT_EQ(chip.Unkept(), "");
}

// A board's chip holds its version in its first page from the day it is
// made: a file without it, zeros or junk, is refused and left as it is;
// an erased chip holds nothing to lose and becomes the board's new chip.
TEST_F(SimStateFileTest, ABoardsChipFileWithoutItsVersionIsRefusedUnlessErased) {
  const Bytes made = FreshPageImage("123456R");
  Bytes junk(PageEEPROM::kSize);
  std::mt19937 random(86);
  for (std::uint8_t& byte : junk) byte = static_cast<std::uint8_t>(random());
  const char* noVersion = "is refused (holds no board version: its first page does not begin with \"EEPROM_Tlv\") "
                          "and left as it is.";
  struct Case {
    const char* name;
    Bytes bytes;
    const char* said;
    bool replaced;
  };
  const Case cases[] = {
      {"zeros", Bytes(PageEEPROM::kSize, 0), noVersion, false},
      {"junk", junk, noVersion, false},
      {"erased", Bytes(PageEEPROM::kSize, 0xFF),
       "holds an erased chip, without the version its board was made with: the new chip takes its place.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string("board0-") + c.name + ".eeprom");
    PutBytes(path, c.bytes);
    {
      PageEEPROM chip(made, path, {}, BoardPageImageVerdict);
      EXPECT_EQ(chip.Image(), made);
      EXPECT_NE(OneProblemAbout(path).find("The simulated chip's state file \"" + path + "\" " + c.said),
                std::string::npos);
    }
    EXPECT_EQ(Read(path), c.replaced ? made : c.bytes);
  }
  // A chip the program wrote keeps what it holds beyond its first page.
  Bytes calibrated = made;
  std::fill_n(calibrated.begin() + 4 * PageEEPROM::kPageSize, 16, 0x5A);
  const std::string path = Path("board0-calibrated.eeprom");
  PutBytes(path, calibrated);
  PageEEPROM chip(made, path, {}, BoardPageImageVerdict);
  EXPECT_EQ(chip.Image(), calibrated);
  EXPECT_TRUE(SimStateFile::TakeProblems().empty());
}

// A unit's file that is not a unit's EEPROM: the unit stays off, it is said
// as the unit's with why, and the file keeps what it holds, whatever the
// unit is asked to write and however often it is powered.
TEST_F(SimStateFileTest, AUnitFileThatIsNoUnitsEEPROMIsRefusedAndTheUnitStaysOff) {
  QRN55SimUnitConfig config;
  const auto image = [&config](void (*edit)(Bytes&)) {
    Bytes eeprom(QRN55SimUnit::kEEPROMSize, 0xFF);
    const auto record = config.record.Encode();
    std::ranges::copy(record, eeprom.begin() + QRN55SimDeviceRecord::kEEPROMAddress);
    edit(eeprom);
    return eeprom;
  };
  std::mt19937 random(83);
  Bytes junk(QRN55SimUnit::kEEPROMSize);
  for (std::uint8_t& byte : junk) byte = static_cast<std::uint8_t>(random());
  junk[QRN55SimDeviceRecord::kEEPROMAddress] = 0x41;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* why;
  };
  const Case cases[] = {
      {"short", Bytes(1000, 0x5A), "(holds 1000 bytes, not 16384; the unit stays off)"},
      {"long", Bytes(QRN55SimUnit::kEEPROMSize + 1, 0xFF), "(holds 16385 bytes, not 16384; the unit stays off)"},
      {"junk", junk, "(holds no unit record: its unit serial number's length byte is 65, not an even 26 to 32"},
      {"zeros", Bytes(QRN55SimUnit::kEEPROMSize, 0),
       "(holds no unit record: its unit serial number's length byte is 0, not an even 26 to 32; the unit stays off)"},
      {"erased", Bytes(QRN55SimUnit::kEEPROMSize, 0xFF), "its unit serial number's length byte is -1"},
      {"descriptor type", image([](Bytes& e) { e[QRN55SimDeviceRecord::kEEPROMAddress + 1] = 4; }),
       "its unit serial number's type byte is 4, not 3"},
      {"serial letter", image([](Bytes& e) { e[QRN55SimDeviceRecord::kEEPROMAddress + 2] = 'a'; }),
       "its unit serial number holds a character that is no digit or capital letter"},
      {"model", image([](Bytes& e) { e[QRN55SimDeviceRecord::kEEPROMAddress + 96] = 2; }), "its model is 2, not 0 to 1"},
      {"unit index", image([](Bytes& e) { e[QRN55SimDeviceRecord::kEEPROMAddress + 104] = 1; }),
       "its unit index is 1, not 0 to 0"},
      {"no FIFO", image([](Bytes& e) { std::fill_n(e.begin() + QRN55SimDeviceRecord::kEEPROMAddress + 112, 4, 0); }),
       "its output FIFO size is 0, not above 0"},
      {"delay", image([](Bytes& e) { e[QRN55SimDeviceRecord::kEEPROMAddress + 116] = 101; }),
       "its sequence counter delay is 101, not 0 to 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string("qrn55-") + c.name + ".eeprom");
    PutBytes(path, c.bytes);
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
    EXPECT_EQ(Read(path), c.bytes);
    const std::string said = OneProblemAbout(path);
    EXPECT_TRUE(said.starts_with("The simulated QRN 5+5 unit's state file \"" + path + "\" is refused (")) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with("; the unit stays off) and left as it is.")) << said;
  }
  // A record the program would judge wrong (its CRC, a text) is still a
  // record: the unit is seen, and the program says what is wrong.
  const std::string path = Path("qrn55-crc.eeprom");
  PutBytes(path, image([](Bytes& e) { e[QRN55SimDeviceRecord::kEEPROMAddress + 400] ^= 1; }));
  config.eeprom_file = path;
  QRN55SimUnit unit(config);
  EXPECT_TRUE(unit.IsPlugged());
  EXPECT_TRUE(SimStateFile::TakeProblems().empty());
}

// A unit's save cut off part-way, as by a power cut, with no chance to
// clean up: the file holds the last whole EEPROM.
TEST_F(SimStateFileTest, AUnitSaveCutOffPartWayLeavesTheLastWholeEEPROM) {
  QRN55SimUnitConfig config;
  config.eeprom_file = Path("qrn55-0.eeprom");
  QRN55SimUnit unit(config);
  unit.WriteEEPROM(0x100, Bytes{1, 2, 3});
  const Bytes whole = Read(config.eeprom_file);
  ASSERT_EQ(whole, unit.ReadEEPROM(0, QRN55SimUnit::kEEPROMSize));
  EXPECT_TRUE(CutAtFileSize(4096, [&unit] { unit.WriteEEPROM(0x200, Bytes{4, 5, 6}); }));
  EXPECT_EQ(Read(config.eeprom_file), whole);
}

// A save cut short (the program killed) leaves its temporary file beside
// the chip's file: the next start removes it and says so, and leaves the
// files of other chips alone.
TEST_F(SimStateFileTest, WhatASaveCutShortLeftGoesAtTheNextLoad) {
  const std::string dead = std::to_string(1 << 22 | 4321);  // beyond any pid the kernel gives
  const std::string left = Path(".board0-0.eeprom." + dead + ".3.tmp");
  const std::string other = Path(".board0-1.eeprom." + dead + ".4.tmp");
  PutBytes(left, Bytes(16, 1));
  PutBytes(other, Bytes(16, 2));
  PageEEPROM chip({}, Path("board0-0.eeprom"));
  EXPECT_NE(OneProblemAbout(left).find("left by a replacement cut short, was removed"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(other));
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
    bang.PageRead(address, 1);
  }
  EXPECT_EQ(chip.Image()[0x20], 0xAB);
  EXPECT_NE(OneProblemAbout(path).find("cannot be written"), std::string::npos);
}

}  // namespace
