// The Calibrate menu's QRN 5+5 service items in the running program on the
// simulated units: the firmware item's refusals and its one path that
// writes, behind the record's backup; joining and splitting.
#include "calibration/T3CalibMenuService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/QRN55Firmware.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Panel.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Menus.h"
#include "calibration/tests/Mereth_fixture.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/SingleBlockFile.h"
#include "platform/KeyCodes.h"
#include "platform/Windows.h"
#include "platform/headless/Headless.h"
#include "sim/QRN55SimUnit.h"

namespace {

constexpr int kOK = 3;  // the join and split alerts' "OK" stands third
constexpr int kCancel = 1;
// The missing records' alert: "Cancel" goes on without them.
constexpr int kWithoutRecords = 2;
constexpr int kType = 1;  // the main dialog's amplifier type and its TLV 4 entry
constexpr int kTlv4 = 1;
constexpr char kPowerCycle[] = "Power now the unit off and on again.";
// The release the test's image reports, above the program's own.
constexpr std::uint16_t kNewRelease = 9;

// A firmware file of the program's image under the release given: the
// single-block header, then the image with the release in its bytes 5-6.
std::string FirmwareFile(std::uint16_t release, std::size_t imageLength = 0) {
  const std::uint8_t* image = nullptr;
  std::int32_t length = 0;
  std::int32_t checksum = 0;
  std::int32_t version = 0;
  QRN55Firmware::InitModule();
  QRN55Firmware::Get(image, length, checksum, version);
  std::vector<std::byte> file(SingleBlockFile::kHeaderSize + std::max<std::size_t>(imageLength, length));
  std::transform(image, image + length, file.begin() + SingleBlockFile::kHeaderSize,
                 [](std::uint8_t b) { return std::byte{b}; });
  file[SingleBlockFile::kHeaderSize + 5] = std::byte(release & 0xFF);
  file[SingleBlockFile::kHeaderSize + 6] = std::byte(release >> 8);
  SingleBlockFile::MakeHeader(Text("QRN55-Firmware"), file,
                              static_cast<std::uint32_t>(file.size() - SingleBlockFile::kHeaderSize),
                              static_cast<std::int32_t>(file.size()), release);
  return {reinterpret_cast<const char*>(file.data()), file.size()};
}

// A single-block file of another kind.
std::string ScaleFile() {
  std::vector<std::byte> file(SingleBlockFile::kHeaderSize + 1024);
  SingleBlockFile::MakeHeader(Text("TLV-Scale"), file, 1024, static_cast<std::int32_t>(file.size()), 1);
  return {reinterpret_cast<const char*>(file.data()), file.size()};
}

// The unit's whole EEPROM as the driver reads it.
std::vector<std::uint8_t> UnitEEPROM() {
  std::vector<std::uint8_t> bytes(QRN55Tools::DeviceInfoAddress + QRN55Tools::DeviceInfoSize);
  EXPECT_TRUE(QRN55Tools::OpenIfNotOpen()) << QRN55Tools::ErrorMessage;
  EXPECT_EQ(QRN55Tools::ReadFromEEPROM(0, bytes, 0), 0);
  return bytes;
}

class ServiceItems : public MerethTest {
 protected:
  bool Has(const std::string& part) const { return Alerts().find(part) != std::string::npos; }
  // Chooses the file and runs the Calibrate menu's firmware item.
  static void WriteFirmwareFrom(const std::string& path) {
    FileSelect::PushChoice(Text(path));
    T3CalibMenu::QRN55_WriteFirmware();
  }
  static std::string InterfaceInfo() {
    char text[128] = {};
    Tlv3Menus::AppendInterfaceInfo(text);
    return text;
  }
  // The AD/DA interface alone: the main dialog's type "QRN 5+5".
  static void InitializeInterface() {
    Choose(1, 5);
    Initialize();
  }
};

TEST_F(ServiceItems, OneUnitGetsTheChosenFirmwareAfterItsRecordIsBackedUp) {
  PutFile("new.TLV", FirmwareFile(kNewRelease));
  // A kept backup of another calibration is no backup of this one.
  PutFile("QRN55Calib_123450.txt", "an older record\n");
  const std::string dir = Dir();
  Run([dir] {
    WriteFirmwareFrom(dir + "new.TLV");
    const std::string line = LineWith(Notebook(), "QRN55-Calibration saved to: ");
    EXPECT_EQ(line.rfind("QRN55-Calibration saved to: \"" + dir + "QRN55Calib_123450_", 0), 0u) << line;
  });
  EXPECT_TRUE(Has(kPowerCycle)) << Alerts();
  EXPECT_EQ(FileContent("QRN55Calib_123450.txt"), "an older record\n");
  // Powered off and on, the unit runs the new image.
  Run([] {
    ASSERT_TRUE(QRN55Tools::OpenIfNotOpen()) << QRN55Tools::ErrorMessage;
    EXPECT_NE(InterfaceInfo().find("Firmware: " + std::to_string(kNewRelease)), std::string::npos)
        << InterfaceInfo();
  });
}

struct BadFile {
  const char* name;
  std::string content;
  const char* message;
};

TEST_F(ServiceItems, ABadFirmwareFileIsRefusedAndTheUnitKeepsItsEEPROM) {
  std::string flipped = FirmwareFile(kNewRelease);
  flipped[SingleBlockFile::kHeaderSize + 100] ^= 0x10;
  const std::string good = FirmwareFile(kNewRelease);
  const BadFile files[] = {
      {"a scale file", ScaleFile(), "Not a firmware file."},
      {"a flipped byte", flipped, "CRC error in firmware header."},
      {"a truncated file", good.substr(0, good.size() - 200), "Error in firmware header."},
      {"an image too long", FirmwareFile(kNewRelease, QRN55Tools::MaxFirmwareLength + 64), " bytes refused"},
  };
  for (const BadFile& file : files) PutFile(file.name, file.content);
  const std::string dir = Dir();
  Run([&files, dir] {
    const std::vector<std::uint8_t> before = UnitEEPROM();
    for (const BadFile& file : files) {
      std::string shown;
      Alert::SetAnswerProc([&shown](std::string_view message) {
        if (shown.empty()) shown = message;
        return 1;
      });
      WriteFirmwareFrom(dir + file.name);
      Alert::SetAnswerProc(nullptr);
      EXPECT_NE(shown.find(file.message), std::string::npos) << file.name << ": " << shown;
      EXPECT_EQ(UnitEEPROM(), before) << file.name;
    }
  });
}

TEST_F(ServiceItems, WithoutABackupOrWithTheWrongDeviceNothingIsWritten) {
  UseRack("qrn55.units = 2\n");
  const std::string dir = Dir();
  PutFile("new.TLV", FirmwareFile(kNewRelease));
  Run([dir] {
    // A joined device, then the two devices it splits into.
    std::vector<std::uint8_t> before = UnitEEPROM();
    WriteFirmwareFrom(dir + "new.TLV");
    EXPECT_EQ(UnitEEPROM(), before);
    for (int answer : {kOK, kOK}) Alert::PushAnswer(answer);
    T3CalibMenu::SplitUnits();
    // The split ends with the units switched off; the operator switches
    // them on again to go on.
    for (int unit : {0, 1}) SimulatedHardware::Unit(unit)->PowerOn();
    before = UnitEEPROM();
    WriteFirmwareFrom(dir + "new.TLV");
    // No choice of a file ends at once.
    FileSelect::ClearChoices();
    T3CalibMenu::QRN55_WriteFirmware();
    EXPECT_EQ(UnitEEPROM(), before);
  });
  EXPECT_TRUE(Has("Error: this device has more than one unit. Split it first!")) << Alerts();
  EXPECT_TRUE(Has("Error: multiple QRN5+5 device connected - only one allowed!")) << Alerts();
  EXPECT_FALSE(Has(kPowerCycle)) << Alerts();

  UseRack("qrn55.units = 0\n");
  Run([dir] { WriteFirmwareFrom(dir + "new.TLV"); });
  // The driver finds no device to open.
  EXPECT_TRUE(Has("No Device. Please, check power and connections.")) << Alerts();
  EXPECT_FALSE(Has(kPowerCycle)) << Alerts();

  // An unreadable record: its CRC no longer holds.
  UseRack("qrn55.units = 1\n");
  std::string eeprom = FileContent("state/qrn55-0.eeprom");
  ASSERT_GT(eeprom.size(), static_cast<std::size_t>(QRN55Tools::DeviceInfoAddress + 40));
  eeprom[QRN55Tools::DeviceInfoAddress + 40] ^= 0x01;
  PutFile("state/qrn55-0.eeprom", eeprom);
  Run([dir] { WriteFirmwareFrom(dir + "new.TLV"); });
  EXPECT_EQ(FileContent("state/qrn55-0.eeprom"), eeprom);
  EXPECT_TRUE(Has("QRN55 device information could not be read.")) << Alerts();
  EXPECT_FALSE(Has(kPowerCycle)) << Alerts();
}

TEST_F(ServiceItems, JoiningAsksTheOperatorAndReleasesTheAmplifier) {
  Run([] {
    InitializeInterface();
    ASSERT_GT(ZRV::Status(), 0);
    Alert::PushAnswer(kCancel);
    T3CalibMenu::JoinUnits();
    EXPECT_LT(ZRV::Status(), 1);
    T3CalibMenu::WriteFPGA();
  });
  EXPECT_TRUE(Has("Function requires \"Windows\".")) << Alerts();
}

// The answers to the question before the writes.
constexpr int kYes = 1;
constexpr int kNo = 2;

struct UpgradeCase {
  const char* name;
  const char* rack;
  bool initialize;
  int answer;                       // to the question, 0 when none is asked
  std::vector<std::string> alerts;  // in this order
  std::vector<std::string> versions;  // every board's version record afterwards
  const char* absent;                 // an alert that may not show
};

TEST_F(ServiceItems, UpgradingTheBoardVersionWritesTheRecordIntoEveryBoard) {
  // 'F' boards hang on the QRN 2400 rack interface.
  const UpgradeCase cases[] = {
      {"one F board", "interface = qrn2400\nboards.0.letter = F\n", true, kYes,
       {"Write the board version \"123456I\" into the EEPROM of the TLV4?\n  [2 Yes] [[1 No]] -> Yes",
        "Upgrading board 123456I successful.", "Amplifier re-initialized!"},
       {"123456I"}, "Upgrading version failed."},
      {"two F boards", "interface = qrn2400\nboards_per_rack = 2\nboards.0.letter = F\nboards.1.letter = F\n", true,
       kYes,
       {"Upgrading board 123456I2/0 successful.", "Upgrading board 123456I2/1 successful.",
        "Amplifier re-initialized!"},
       {"123456I2", "123456I2"}, "Upgrading version failed."},
      {"board 1 takes no write",
       "interface = qrn2400\nboards_per_rack = 2\nboards.0.letter = F\nboards.1.letter = F\n"
       "boards.1.eeprom_faults.writes_lost = true\n",
       true, kYes, {"Upgrading board 123456I2/0 successful.", "Upgrading version failed.", "Amplifier re-initialized!"},
       {"123456I2", "123456F2"}, "/1 successful."},
      {"the question answered No",
       "interface = qrn2400\nboards_per_rack = 2\nboards.0.letter = F\nboards.1.letter = F\n", true, kNo,
       {"Write the board version \"123456I2\" into the EEPROM of the TLV4/2 (boards 1 to 2)?\n  [2 Yes] [[1 No]] -> No"},
       {"123456F2", "123456F2"}, "Upgrading"},
      {"another letter", "", true, 0, {"The version of this TLV does not need to be upgraded."}, {"123456R"},
       "Upgrading"},
      {"the interface closed", "interface = qrn2400\nboards.0.letter = F\n", false, 0,
       {"The TLV is not yet initialized."}, {}, "Upgrading"},
  };
  for (const UpgradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case on new boards: the chips keep what the last one wrote.
    std::filesystem::remove_all(Path("state"));
    UseRack(c.rack);
    const bool initialize = c.initialize;
    const bool rackInterface = std::string(c.rack).find("qrn2400") != std::string::npos;
    const int answer = c.answer;
    std::vector<std::string> versions;
    Run([initialize, rackInterface, answer, &versions] {
      // Fresh boards have no records: every initialisation goes on without.
      Alert::SetAnswerProc([](std::string_view message) {
        return message.find("No SCALE") == 0 || message.find("is empty") != std::string_view::npos ? kWithoutRecords
                                                                                                 : 1;
      });
      if (initialize) {
        if (rackInterface) Choose(kType, kTlv4);
        Initialize();
      }
      KeepRunning();
      if (answer != 0) Alert::PushAnswer(answer);
      T3CalibMenu::UpgradeBoardVersion();
      Alert::ClearAnswers();
      for (int board = 0; initialize && board < T3Base::T3Boards; ++board) {
        T3Panel::SetT3Board(board);
        char version[T3Base::kTextSize] = {};
        EXPECT_TRUE(T3EEPROM::ReadVersion(version, false));
        versions.emplace_back(version);
      }
      Alert::SetAnswerProc(nullptr);
    });
    std::size_t at = 0;
    for (const std::string& alert : c.alerts) {
      at = Alerts().find(alert, at);
      EXPECT_NE(at, std::string::npos) << alert << "\n" << Alerts();
    }
    EXPECT_FALSE(Has(c.absent)) << Alerts();
    EXPECT_EQ(versions, c.versions);
  }
}

char identifyTitle[256] = "";

TEST_F(ServiceItems, IdentifyingJoinedUnitsShowsTheIdentificationDialog) {
  UseRack("racks = 2\n");
  Run([] {
    Alert::PushAnswer(kWithoutRecords);
    Alert::PushAnswer(kWithoutRecords);
    Initialize();
    KeepRunning();
    Alert::ClearAnswers();
    Headless::Wait(0.5);
    Headless::Call([](void*) { Windows::GetTitle(Windows::FrontWindow(), identifyTitle); }, nullptr);
    // Escape is the dialog's "Continue".
    Headless::Key(KeyCodes::kEscape, 27, 0);
    T3CalibMenu::IdentifyBoard();
  });
  EXPECT_STREQ(identifyTitle, "Identify Amplifier Unit");
}

}  // namespace
