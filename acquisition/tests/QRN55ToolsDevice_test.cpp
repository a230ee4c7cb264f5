// The device information record against a simulated unit with a persistent
// EEPROM: read, validation, repair, write with read-back compare and its
// retries, and the debug dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/QRN55Interface.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/tests/QRN55Tools_fixture.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/FrozenClock_fixture.h"

namespace {

using QRN55Tools::DeviceInformation;

// Both constants are start addresses of 0x200000-sized regions, whatever the second one's name
// says. Writes compares them with rounded-down addresses, so they must stay multiples of 0x200000.
constexpr std::uint64_t kEEPROMWindow = 0x600000;
constexpr std::uint64_t kDataTransferSize = 0x1200000;

std::string Message() { return Str(QRN55Tools::ErrorMessage); }

std::string WorkingSerial() {
  char serial[16];
  QRN55Tools::GetUnitSerialNumber(serial);
  return Str(serial);
}

// The working copy in the unit's own 512-byte layout, so a single comparison with a stored record
// covers each field and the gaps between them.
std::vector<std::uint8_t> WorkingImage() {
  std::vector<std::uint8_t> image(512);
  QRN55Tools::RecordToImage(DeviceInformation, std::span<std::uint8_t, 512>(image.data(), 512));
  return image;
}

// Counts the write transfers that fall anywhere in one region. The integer division rounds an
// address down: 0x600040 / 0x200000 is 3, times 0x200000 gives 0x600000. A region that is not such
// a multiple would match nothing.
int Writes(const std::vector<QRN55SimTransfer>& trace, std::uint64_t region) {
  int count = 0;
  for (const QRN55SimTransfer& transfer : trace) {
    if (transfer.write && transfer.address / 0x200000 * 0x200000 == region) ++count;
  }
  return count;
}

// A file that cannot be opened gives an empty string, so a missing dump shows up as a failed
// search in the caller.
std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Opens the unit but reads no record: each test decides first what the working copy and the EEPROM
// hold.
class DeviceRecordTest : public QRN55ToolsTest {
 protected:
  void SetUp() override {
    QRN55ToolsTest::SetUp();
    unit_ = Plug(SingleUnit("111111"), " A");
    ASSERT_TRUE(QRN55Tools::OpenIfNotOpen()) << Message();
  }
  QRN55SimUnit* unit_ = nullptr;
};

TEST_F(DeviceRecordTest, ARecordIsReadWrittenAndReadBackAfterAPowerCycle) {
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  EXPECT_EQ(WorkingSerial(), Serial("111111", 7, 0));
  EXPECT_EQ(DeviceInformation.firmware, 7);

  // Values unlike the defaults, at indices other than 0, so that a wrong field offset or element
  // size shows up below.
  DeviceInformation.inputCalibrationScale[3] = 0.00031;
  DeviceInformation.outputCalibrationOffset[4] = 0.0123;
  // Emptied so that the write itself has to fill it in. The unit serial is expected in its place
  // in the stored record.
  Strings::Clear(DeviceInformation.deviceSerialNumber);
  // Dated by the calendar, whatever the program's clock says.
  Platform::SetCalendar(Platform::UtcSeconds());
  // With the two clocks apart, a date taken from the program's clock would not match the expected
  // text.
  PutProgramClockBehind();
  char now[32] = "";
  RealTime::ToAltDate(RealTime::GetCalendarTime(), now, true, false);
  // The result is kept and asserted only after the calendar is put back, because a failing ASSERT
  // leaves the test at once and would skip that step.
  const bool written = QRN55Tools::WriteDeviceInformation(0);
  Platform::UseComputerCalendar();
  ASSERT_TRUE(written) << Message();
  const std::vector<std::uint8_t> stored = StoredRecord(*unit_);
  EXPECT_EQ(stored, WorkingImage()) << "the unit holds the working copy";
  EXPECT_EQ(DoubleAt(stored, 128 + 3 * 8), 0.00031);
  EXPECT_EQ(DoubleAt(stored, 312 + 4 * 8), 0.0123);
  EXPECT_EQ(TextAt(stored, 32, 32), Serial("111111", 7, 0)) << "a master's device serial";
  EXPECT_EQ(TextAt(stored, 396, 4), "v03");
  // The sum sits at byte 400 as four bytes. Int32At reads them signed, hence the cast before
  // comparing with the unsigned sum.
  EXPECT_EQ(static_cast<std::uint32_t>(Int32At(stored, 400)), RecordSum(stored));
  EXPECT_EQ(TextAt(stored, 404, 32), now) << "dd-Mon-yyyy hh:mm:ss";
  // 11 characters of date, a space and 8 of time. This also rules out that two empty strings
  // matched above.
  EXPECT_EQ(std::string(now).size(), 20u);
  const std::vector<std::uint8_t> below = unit_->ReadEEPROM(0, QRN55Tools::DeviceInfoAddress);
  EXPECT_EQ(std::count(below.begin(), below.end(), 0xFF), QRN55Tools::DeviceInfoAddress)
      << "nothing below the record is touched";

  unit_->PowerCycle();
  // Clears the values still in memory, so the match after the next read can only come from what
  // the EEPROM kept through the power cycle.
  QRN55Tools::InitDeviceInformation(0, 1, "");
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  EXPECT_EQ(WorkingImage(), stored);
  double scale = 0;
  double offset = 0;
  QRN55Interface::GetAdcScale(0, 3, scale, offset);
  EXPECT_EQ(scale, 0.00031) << "a read hands the scaling to the backend";
  QRN55Interface::GetDacScale(0, 4, scale, offset);
  EXPECT_EQ(offset, 0.0123);
}

// Each case spoils one field of an otherwise good record. With fixCRC set the sum is made to fit
// the spoiled record, so the field's own check has to reject it; only the CRC case leaves the sum
// wrong.
TEST_F(DeviceRecordTest, EveryValidationFailureLeavesTheWorkingCopy) {
  struct Case {
    const char* field;
    void (*edit)(std::vector<std::uint8_t>&);
    bool fixCRC;
  };
  const Case cases[] = {
      {"unit_serial_number_1", [](std::vector<std::uint8_t>& r) { r[7] = 0x30; }, true},
      {"unit_serial_number_2", [](std::vector<std::uint8_t>& r) { r[0] = 30, r[30] = 0; }, true},
      {"device_serial_number", [](std::vector<std::uint8_t>& r) { r[40] = 'D'; }, true},
      {"description", [](std::vector<std::uint8_t>& r) { r[64] = 'W'; }, true},
      {"EEPROM_version", [](std::vector<std::uint8_t>& r) { r[397] = '9'; }, true},
      {"EEPROM_CRC", [](std::vector<std::uint8_t>& r) { r[400] ^= 0x10; }, false},
  };
  // A serial that differs from the stored 111111, so even a partly copied record would change the
  // image.
  QRN55Tools::InitDeviceAndVrnlInformation(0, 1, 3, 4, 5, "999999");
  const std::vector<std::uint8_t> before = WorkingImage();
  const std::vector<std::uint8_t> sound = StoredRecord(*unit_);
  for (const Case& c : cases) {
    // A fresh copy for each case, otherwise the earlier defects would pile up and the first of
    // them would be the one reported.
    std::vector<std::uint8_t> record = sound;
    c.edit(record);
    StoreRecord(*unit_, record, c.fixCRC);
    EXPECT_FALSE(QRN55Tools::ReadDeviceInformation(0)) << c.field;
    EXPECT_EQ(Message(), "Compare failed (" + std::string(c.field) + ").");
    EXPECT_EQ(WorkingImage(), before) << c.field;
  }
}

TEST_F(DeviceRecordTest, OldRecordsReadWhateverTheirCRC) {
  std::vector<std::uint8_t> record = StoredRecord(*unit_);
  // Byte 396 starts the version text, so this turns "v03" into "v01". The wrong sum 4711 is then
  // accepted, and the working copy gets the computed sum in its place.
  record[398] = '1';
  PutInt32(record, 400, 4711);
  StoreRecord(*unit_, record, false);
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  EXPECT_EQ(DeviceInformation.crc, RecordSum(record));

  record[398] = '3';
  PutInt32(record, 400, 0);
  StoreRecord(*unit_, record, false);
  EXPECT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << "a CRC of 0 is not checked";
}

TEST_F(DeviceRecordTest, ACalibrationValueThatIsNoNumberIsPutBackAndNamed) {
  std::vector<std::uint8_t> record = StoredRecord(*unit_);
  // Element 3 of the input scales, at 128 + 24 = 152; the next line hits element 1 of the output
  // offsets, at 312 + 8 = 320. Scales fall back to 0.0003125, offsets to 0.
  PutDouble(record, 128 + 3 * 8, std::numeric_limits<double>::quiet_NaN());
  PutDouble(record, 312 + 1 * 8, -std::numeric_limits<double>::infinity());
  StoreRecord(*unit_, record);
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  EXPECT_EQ(DeviceInformation.inputCalibrationScale[3], 0.0003125);
  EXPECT_EQ(DeviceInformation.outputCalibrationOffset[1], 0.0);
  double scale = 0;
  double offset = 0;
  // The backend must have received the repaired value, not the NaN that was stored.
  QRN55Interface::GetAdcScale(0, 3, scale, offset);
  EXPECT_EQ(scale, 0.0003125);
  const std::vector<std::string> lines = ConsoleLines();
  const auto said = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  // The message counts units from 1 but channels from 0: unit index 0 is "unit 1", while element 3
  // stays "scale3".
  EXPECT_TRUE(said("QRN5+5 unit 1: input_calibration_scale3 was no number, set to its default."));
  EXPECT_TRUE(said("QRN5+5 unit 1: output_calibration_offset1 was no number, set to its default."));
  // The repaired record can be written back.
  ASSERT_TRUE(QRN55Tools::WriteDeviceInformation(0)) << Message();
  EXPECT_EQ(DoubleAt(StoredRecord(*unit_), 128 + 3 * 8), 0.0003125);
}

TEST_F(DeviceRecordTest, AReadBackThatDiffersIsRetriedSixTimes) {
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  DeviceInformation.inputCalibrationScale[0] = 0.0003;
  // Byte 130 lies inside the first input scale (128 to 135). The compare fails only while that
  // byte of the value written is not 0x5A, so the 0.0003 above matters.
  unit_->InjectStuckEEPROMByte(QRN55Tools::DeviceInfoAddress + 130, 0x5A);
  unit_->SetTracing(true);
  EXPECT_FALSE(QRN55Tools::WriteDeviceInformation(0));
  EXPECT_EQ(Message(), "Compare failed (EEPROM_compare).");
  EXPECT_EQ(Str(QRN55Tools::CompareError), "EEPROM_compare");
  // A record of 512 bytes goes out in chunks of 64, which makes 8 writes per attempt and 48 in
  // all. Tracing starts after the initial read, and read-backs are not counted.
  EXPECT_EQ(Writes(unit_->TakeTrace(), kEEPROMWindow), 6 * 8) << "six attempts of 8 chunks";
  EXPECT_NE(DeviceInformation.crc, 0u) << "the working copy keeps its date and CRC";
  EXPECT_GT(Strings::Length(DeviceInformation.writeDate), 0);
}

TEST_F(DeviceRecordTest, AWriteThatFailsAtItsFirstChunkIsNotRetried) {
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  unit_->InjectFault(QRN55SimFault::kWriteError, kEEPROMWindow);
  unit_->SetTracing(true);
  EXPECT_FALSE(QRN55Tools::WriteDeviceInformation(0));
  char expected[128];
  QRN55Interface::GetErrorText(QRN55_ERROR_FileIO(), expected);
  EXPECT_EQ(Message(), Str(expected));
  // Counted at the address that is written ahead of each chunk, not in the EEPROM window where the
  // fault sits. One such write means that neither a second chunk nor a second attempt was begun.
  EXPECT_EQ(Writes(unit_->TakeTrace(), kDataTransferSize), 1) << "one attempt, one chunk";
}

TEST_F(DeviceRecordTest, WritesUnlockTheEEPROMAndLockItAgain) {
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  unit_->SetTracing(true);
  ASSERT_TRUE(QRN55Tools::WriteDeviceInformation(0)) << Message();
  const std::vector<QRN55SimTransfer> trace = unit_->TakeTrace();
  int unlocked = 0;
  for (const QRN55SimTransfer& transfer : trace) {
    // Byte 6 carries the unlock flag, 1 when set, so adding it up counts the unlocked transfers: 8
    // written plus 8 read back.
    if (transfer.write && transfer.address == kDataTransferSize) unlocked += transfer.bytes[6];
  }
  EXPECT_EQ(unlocked, 16) << "eight chunks written and read back, unlocked";
  // The next transfer goes out locked: a write now is ignored by the unit.
  const std::vector<std::uint8_t> stored = StoredRecord(*unit_);
  std::uint8_t chunk[64] = {1, 2, 3};
  // Goes straight to the driver, past the tools' unlocking. The call still returns 0, so only
  // comparing the stored record shows that the write had no effect.
  EXPECT_EQ(QRN55_ServiceWriteEEPROM(QRN55Interface::Driver, QRN55Interface::DeviceIndex, 0,
                                     QRN55Tools::DeviceInfoAddress, 64, chunk),
            0);
  EXPECT_EQ(StoredRecord(*unit_), stored);
}

TEST_F(DeviceRecordTest, EveryReadAndWriteIsDumpedWhenAskedFor) {
  QRN55Tools::DebugWrite = true;
  ASSERT_TRUE(QRN55Tools::ReadDeviceInformation(0)) << Message();
  std::vector<std::uint8_t> record = StoredRecord(*unit_);
  record[64] = 'W';
  StoreRecord(*unit_, record);
  // The rejected read is dumped too, with the spoiled description as read and the error text after
  // the caller's name. The working copy keeps the first read's data, which the write below then
  // stores.
  EXPECT_FALSE(QRN55Tools::DoReadDeviceInformation("JoinUnits-Read-1", 0));
  ASSERT_TRUE(QRN55Tools::WriteDeviceInformation(0)) << Message();

  const std::string first = ReadFile(Directory() + "QRN55Calib_111111_000.txt");
  EXPECT_NE(first.find("unit_serial_number \"" + Serial("111111", 7, 0) + "\""), std::string::npos)
      << first;
  EXPECT_NE(first.find("\nCRC "), std::string::npos);
  EXPECT_NE(first.find("Function \"ReadDeviceInformation\""), std::string::npos);
  const std::string second = ReadFile(Directory() + "QRN55Calib_111111_001.txt");
  EXPECT_NE(second.find("description \"WRNL QRN55\""), std::string::npos) << second;
  EXPECT_NE(second.find("Function \"JoinUnits-Read-1: Compare failed (description).\""),
            std::string::npos)
      << second;
  const std::string third = ReadFile(Directory() + "QRN55Calib_111111_002.txt");
  EXPECT_NE(third.find("Function \"WriteDeviceInformation\""), std::string::npos) << third;
  // The index has moved past the three dumps, 000 to 002, and is the number the next one would
  // take.
  EXPECT_EQ(QRN55Tools::DebugIndex, 3);
}

TEST_F(QRN55ToolsTest, WithoutTheDriverNothingIsTransferred) {
  EXPECT_FALSE(QRN55Tools::ReadDeviceInformation(0));
  EXPECT_EQ(Message(), "Driver not opened.");
  // Starts as true so that the call has to clear it itself when it gives up before the first
  // chunk.
  bool wroteAny = true;
  const std::uint8_t data[64] = {};
  EXPECT_EQ(QRN55Tools::WriteToEEPROM(0, data, 0, wroteAny), QRN55Interface::kNotOpen);
  EXPECT_FALSE(wroteAny);
}

// No unit is plugged in here: the refusal comes with its own message and not with the one for an
// unopened driver.
TEST_F(QRN55ToolsTest, WindowsOnlyOperationsRefuse) {
  EXPECT_FALSE(QRN55Tools::InitializeEEPROM(0, 0, 0, 0));
  EXPECT_EQ(Message(), "Function requires \"Windows\".");
}

}  // namespace
