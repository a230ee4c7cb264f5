#include "calibration/SimulatedHardware.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/ZRVLibrary.h"
#include "foundation/tests/Setting_fixture.h"
#include "foundation/tests/TempDirectory_fixture.h"

namespace {

using HardwareChoice::Hardware;

class SimulatedHardwareTest : public TempDirectoryTest {
 protected:
  void SetUp() override {
    TempDirectoryTest::SetUp();
    std::filesystem::create_directories(Path("volumes"));
    Set("MERETH_SIM_STATE", Path("state"));
    Set("MERETH_QRN55_VOLUMES", Path("volumes"));
    Set(ZRVLibrary::kPathVariable, MERETH_ZRV_STANDIN);
    Unset("MERETH_TLV6_PORT");
    Unset("MERETH_TLV6_VENDOR_ID");
  }
  void TearDown() override {
    SimulatedHardware::Detach();
    ZRVLibrary::SetAccept(ZRVLibrary::Accept::kAny);
    ZRVLibrary::InitModule();
    settings_.clear();
    TempDirectoryTest::TearDown();
  }
  void Set(const char* name, const std::string& value) {
    settings_.push_back(std::make_unique<Setting>(name, value.c_str()));
  }
  void Unset(const char* name) { settings_.push_back(std::make_unique<Setting>(name, nullptr)); }
  void Attach(const std::string& rack, Hardware hardware) {
    std::ofstream(Path("rack.txt")) << rack;
    SimRackFile::Config config;
    std::string error;
    ASSERT_TRUE(SimRackFile::Load(Path("rack.txt"), config, error)) << error;
    ZRVLibrary::InitModule();
    SimulatedHardware::Attach(config, hardware);
  }

 private:
  std::vector<std::unique_ptr<Setting>> settings_;
};

constexpr char kLargest[] = "racks = 2\nboards_per_rack = 4\n"
                            "selectors.0.rack = 0\nselectors.0.boards = 4\nselectors.0.probes = 16\n"
                            "selectors.1.rack = 1\nselectors.1.boards = 4\nselectors.1.probes = 16\n";

constexpr char kThreeBoards[] = "interface = qrn2400\nboards_per_rack = 3\nboards.1.letter = E\nboards.2.letter = T\n"
                                "selectors.0.probes = 4\n";

// What stands in for the amplifier type chosen, by the hardware choice.
TEST_F(SimulatedHardwareTest, TellsWhichDevicesOfTheChosenTypeStandIn) {
  struct Case {
    Hardware hardware;
    const char* rack;
    ZRVBase::BoardType board;
    const char* amplifier;
    const char* devices;
  };
  const Case cases[] = {
      {Hardware::kFound, "", ZRVBase::BoardQRN55, "TLV 4 USB", "Simulated: QRN 5+5 unit, TLV 4 USB board R"},
      {Hardware::kFound, "", ZRVBase::BoardQRN55, "", "Simulated: QRN 5+5 unit"},
      {Hardware::kFound, "", ZRVBase::BoardNone, "", "Simulated: TLV 6"},
      // The rack hangs on the QRN 5+5: the QRN 2400's lines lead nowhere.
      {Hardware::kFound, "", ZRVBase::BoardQRN2400, "TLV 4", "Simulated: QRN 2400 board"},
      {Hardware::kFound, kThreeBoards, ZRVBase::BoardQRN2400, "TLV 4",
       "Simulated: QRN 2400 board, 3 TLV 4 boards S, E, T, probe selector"},
      {Hardware::kFound, "racks = 2\nboards_per_rack = 2\nboards.0.present = false\npotentiostat.pk510.present = true\n",
       ZRVBase::BoardQRN55, "TLV 4 USB", "Simulated: 2 QRN 5+5 units, 3 TLV 4 USB boards R, PK 510 board"},
      // The largest system, whose title names all (the main dialog's title
      // holds 79 characters, "Mereth - " and these).
      {Hardware::kFound, kLargest, ZRVBase::BoardQRN55, "TLV 4 USB",
       "Simulated: 2 QRN 5+5 units, 8 TLV 4 USB boards R, 2 probe selectors"},
      {Hardware::kSimulated, "", ZRVBase::BoardQRN55, "TLV 4 USB", "Simulated: QRN 5+5 unit, TLV 4 USB board R"},
      {Hardware::kSimulated, kThreeBoards, ZRVBase::BoardZRV24, "TLV 3", "Simulated: ZRV-24 board"},
      {Hardware::kReal, "", ZRVBase::BoardQRN55, "TLV 4 USB", ""},
      {Hardware::kReal, "", ZRVBase::BoardNone, "", ""},
      {Hardware::kReal, kThreeBoards, ZRVBase::BoardQRN2400, "TLV 4", ""},
  };
  for (const Case& c : cases) {
    Attach(c.rack, c.hardware);
    EXPECT_EQ(SimulatedHardware::Devices(c.board, c.amplifier), c.devices) << c.rack << " / " << c.amplifier;
    EXPECT_EQ(SimulatedHardware::Rack() == nullptr, c.hardware == Hardware::kReal);
  }
}

// The program starts on the interface the simulated rack hangs on, where
// the rack stands in for it.
TEST_F(SimulatedHardwareTest, TheRackBoardIsTheInterfaceOfTheRackThatStandsIn) {
  const struct {
    Hardware hardware;
    const char* rack;
    ZRVBase::BoardType board;
  } cases[] = {
      {Hardware::kFound, "", ZRVBase::BoardQRN55},
      {Hardware::kFound, "interface = qrn2400\n", ZRVBase::BoardQRN2400},
      {Hardware::kSimulated, "interface = zrv24\n", ZRVBase::BoardZRV24},
      {Hardware::kSimulated, "interface = zrv28\n", ZRVBase::BoardZRV28},
      {Hardware::kReal, "interface = qrn2400\n", ZRVBase::BoardQRN55},
  };
  for (const auto& c : cases) {
    Attach(c.rack, c.hardware);
    EXPECT_EQ(SimulatedHardware::RackBoard(), c.board) << c.rack;
  }
}

// A folder of volumes the operator named but that holds no unit is said to
// be empty before the simulated unit stands in; a simulated choice asks
// for none.
TEST_F(SimulatedHardwareTest, AnEmptyFolderOfVolumesIsNamed) {
  Attach("", Hardware::kFound);
  ASSERT_EQ(SimulatedHardware::Notes().size(), 1U);
  EXPECT_EQ(SimulatedHardware::Notes()[0],
            "No QRN 5+5 unit found in " + Path("volumes") + ": a simulated unit stands in.");
  Attach("", Hardware::kSimulated);
  EXPECT_TRUE(SimulatedHardware::Notes().empty());
}

// Said once, at start, in an alert (and the notebook): a state folder that
// cannot be used, a unit's state file refused; the file left as it is.
TEST_F(SimulatedHardwareTest, WhatKeepsTheStateFromLastingIsSaidOnce) {
  std::ofstream(Path("plain")) << "a file, not a folder";
  std::filesystem::create_directories(Path("state"));
  const std::string unitFile = Path("state/qrn55-0.eeprom");
  std::ofstream(unitFile) << std::string(1000, 'x');
  struct Case {
    std::string state;
    std::string said;
  } cases[] = {
      {Path("plain"), "The simulated hardware's state folder cannot be made ("},
      {Path("plain/state"), "The simulated hardware's state folder cannot be made ("},
      {Path("state"), "\"" + unitFile + "\" is refused (holds 1000 bytes, not 16384; the unit stays off)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Set("MERETH_SIM_STATE", c.state);
    Attach("", Hardware::kSimulated);
    testing::internal::CaptureStderr();
    SimulatedHardware::ReportStateProblems();
    const std::string alert = testing::internal::GetCapturedStderr();
    EXPECT_NE(alert.find(c.said), std::string::npos) << alert;
    testing::internal::CaptureStderr();
    SimulatedHardware::ReportStateProblems();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SimulatedHardware::Detach();
  }
  std::ifstream unit(unitFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unit), {}), std::string(1000, 'x'));
}

// A rack file's relative port record is taken from the folder the program
// is started in, where the start's check found it may be made, although
// the program works in its own folder by the time it attaches the rack.
TEST_F(SimulatedHardwareTest, ARelativePortRecordIsTakenFromTheFolderTheProgramStartsIn) {
  std::filesystem::create_directories(Path("started"));
  std::filesystem::create_directories(Path("home"));
  std::ofstream(Path("rack.txt")) << "port_record = ports.txt\n";
  Set(SimulatedHardware::kRackVariable, Path("rack.txt"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Path("started"));
  SimRackFile::Config config;
  std::string why;
  EXPECT_TRUE(SimulatedHardware::RackConfig(Path("rack.txt"), config, why)) << why;
  std::filesystem::current_path(Path("home"));
  std::string error;
  const bool chosen = SimulatedHardware::ChosenConfig(config, error);
  std::filesystem::current_path(before);
  EXPECT_TRUE(chosen) << error;
  EXPECT_EQ(config.rack.port_record, Path("started/ports.txt"));
}

}  // namespace
