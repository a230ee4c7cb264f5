// Opening, choosing and checking QRN 5+5 devices, unit records, texts,
// the tone and the driver's log, against simulated units and, for what a
// real driver never reports, against stand-ins for its configuration calls.
#include "acquisition/QRN55Interface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/QRN55InterfaceState.h"
#include "acquisition/ZRVDebug.h"
#include "acquisition/tests/QRN55Backend_fixture.h"
#include "dialogs/Alert.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"

namespace {

namespace QI = QRN55Interface;

// The span takes in the terminating null and refers to the string's own storage, so a temporary
// string serves only until the end of the call it is passed in.
std::span<const char> Text(const std::string& s) { return {s.c_str(), s.size() + 1}; }

std::string ErrorText(int code) {
  char text[256];
  QI::GetErrorText(code, text);
  return text;
}

// Units 0 and 1 both give the master's serial and 2 the slave's; a unit that is not there gives an
// empty text.
std::string UnitSerial(int unit) {
  char text[80];
  QI::GetUnitSerialNumber(unit, text);
  return text;
}

using QRN55Interface = QRN55BackendTest;

TEST_F(QRN55Interface, OpensOneUnitWithItsCalibration) {
  QRN55SimUnitConfig config = SimUnitConfig("100000010700010");
  // One output scale and one input offset differ from the defaults, so the values read back below
  // must come from this unit's record.
  config.record.output_scale[1] = 0.0004;
  config.record.input_offset[3] = 0.01;
  Plug(config, " A");

  ASSERT_EQ(QI::Open(0, 3), 0);
  EXPECT_TRUE(QI::DriverIsOpen());
  EXPECT_TRUE(QI::DeviceIsOpen());
  std::int32_t fifo = 0, dacs = 0, adcs = 0, units = 0;
  EXPECT_EQ(QI::GetInfo(fifo, dacs, adcs, units), 0);
  EXPECT_EQ(fifo, 65536);
  EXPECT_EQ(dacs, 4);
  EXPECT_EQ(adcs, 8);
  EXPECT_EQ(units, 1);
  EXPECT_EQ(UnitSerial(0), "123450010700010");
  EXPECT_EQ(UnitSerial(1), "123450010700010");
  EXPECT_EQ(UnitSerial(2), "");
  double scale = 0, offset = 0;
  QI::GetDacScale(0, 1, scale, offset);
  EXPECT_DOUBLE_EQ(scale, 0.0004);
  QI::GetAdcScale(0, 3, scale, offset);
  EXPECT_DOUBLE_EQ(offset, 0.01);
  int driverVersion = 0, firmware = 0, logic = 0;
  EXPECT_EQ(QI::GetVersions(0, driverVersion, firmware, logic), 0);
  EXPECT_EQ(driverVersion, 7);
  EXPECT_EQ(firmware, 7);
  EXPECT_EQ(logic, 0);

  QI::Close();
  EXPECT_FALSE(QI::DriverIsOpen());
  EXPECT_FALSE(QI::DeviceIsOpen());
  EXPECT_EQ(UnitSerial(0), "123450010700010");  // the text stays until the next open
  QI::GetDacScale(0, 1, scale, offset);
  // The calibration goes with the device: channel 1 falls back from 0.0004 to the nominal
  // 0.0003125, while the serial text above is kept.
  EXPECT_DOUBLE_EQ(scale, 0.0003125);
}

TEST_F(QRN55Interface, OpensTwoJoinedUnits) {
  // The second unit adds its 4 outputs and 8 inputs to the master's, and its serial has '1' as the
  // sixth character.
  PlugDevice("200000010700010", 2);
  ASSERT_EQ(QI::Open(0, 3), 0);
  std::int32_t fifo = 0, dacs = 0, adcs = 0, units = 0;
  QI::GetInfo(fifo, dacs, adcs, units);
  EXPECT_EQ(dacs, 8);
  EXPECT_EQ(adcs, 16);
  EXPECT_EQ(units, 2);
  EXPECT_EQ(UnitSerial(1), "123450010700010");
  EXPECT_EQ(UnitSerial(2), "123451010700010");
  // Both the reset and the refresh must leave the joined device open for the caller.
  EXPECT_EQ(QI::ResetUSB(), 0);
  EXPECT_TRUE(QI::DeviceIsOpen());
  EXPECT_EQ(QI::DriverRefresh(), 0);
  EXPECT_TRUE(QI::DeviceIsOpen());
}

TEST_F(QRN55Interface, NoDevice) {
  EXPECT_EQ(QI::Open(0, 3), QI::kNoDevice);
  EXPECT_EQ(ErrorText(QI::kNoDevice), "No Device. Please, check power and connections.");
  EXPECT_FALSE(QI::DriverIsOpen());
  // With nothing open a reset still succeeds, while a refresh reports that the driver is not open.
  EXPECT_EQ(QI::ResetUSB(), 0);
  EXPECT_EQ(QI::DriverRefresh(), QI::kNotOpen);
}

// A device that cannot be opened names the unit that is missing, and only
// when the other one is there.
TEST_F(QRN55Interface, MissingUnitOfAJoinedDevice) {
  struct Case {
    std::string serial;
    int plugged;  // the one unit of a device of two that is there
    std::string text;
  };
  const std::vector<Case> cases = {
      {"300000010700010", 0, "Master unit found, Slave unit not available"},
      {"310000010700010", 1, "Slave unit found, Master unit not available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    // Units of earlier cases stay mounted, so each case has a device serial of its own and asks
    // for it by name.
    Plug(SimUnitConfig(c.serial, 2, c.plugged), " " + c.serial);
    QI::SetDeviceSerialNumber(Text(c.serial));
    EXPECT_EQ(QI::Open(0, 3), QRN55_STATUS_DEVICE_NOT_AVAILABLE);
    // The text for this code depends on what the last Open found: the same status gives a
    // different sentence in each case.
    EXPECT_EQ(ErrorText(QRN55_STATUS_DEVICE_NOT_AVAILABLE), c.text);
    EXPECT_FALSE(QI::DriverIsOpen());
  }
}

// A unit that is there but whose record the driver cannot take is named
// with its fault, before a missing unit of the pair.
TEST_F(QRN55Interface, AUnitThatCannotBeUsedIsNamedWithItsFault) {
  struct Case {
    const char* name;
    // Changes a valid configuration in one respect, so that the text expected can come from that
    // fault alone.
    void (*spoil)(QRN55SimUnitConfig& config);
    int unitCount;
    std::string text;
  };
  const Case cases[] = {
      {"no input FIFO", [](QRN55SimUnitConfig& c) { c.record.input_fifo_size = -1; }, 1,
       "Unit 1 cannot be used: its device information record has no input FIFO size."},
      {"magic", [](QRN55SimUnitConfig& c) { c.signature.magic = {'X', 'R', 'N', 'L'}; }, 1,
       "Unit 1 cannot be used: its signature is not \"VRNL\"."},
      {"serial", [](QRN55SimUnitConfig& c) { c.record.unit_serial = "40000001070001x"; }, 1,
       "Unit 1 cannot be used: its EEPROM holds no device information record (a serial number with a character that "
       "is no digit or capital letter)."},
      {"master of two", [](QRN55SimUnitConfig& c) { c.record.sequence_counter_delay = 101; }, 2,
       "Unit 1 cannot be used: its device information record has a sequence counter delay out of its range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRN55SimUnitConfig master = SimUnitConfig("400000010700010", c.unitCount, 0);
    c.spoil(master);
    std::vector<QRN55SimUnit*> units = {Plug(master, std::string(" master ") + c.name)};
    // In the case of a pair the slave is present and sound, so the text must still name unit 1,
    // the master.
    if (c.unitCount == 2) units.push_back(Plug(SimUnitConfig("400000010700010", 2, 1), std::string(" slave ") + c.name));
    QI::SetDeviceSerialNumber(Text(""));
    EXPECT_EQ(QI::Open(0, 3), QRN55_STATUS_DEVICE_NOT_AVAILABLE);
    EXPECT_EQ(ErrorText(QRN55_STATUS_DEVICE_NOT_AVAILABLE), c.text);
    EXPECT_FALSE(QI::DriverIsOpen());
    // All cases use the same device serial, so the units of one must be gone before the next is
    // searched for.
    for (QRN55SimUnit* unit : units) unit->Unplug();
  }
}

TEST_F(QRN55Interface, ChoosesTheDeviceBySerialNumber) {
  for (const char* serial : {"100000010700010", "200000010700010"}) {
    QRN55SimUnitConfig config = SimUnitConfig(serial);
    // SimUnitConfig would give both masters the same unit serial; with the device's own serial
    // here, UnitSerial(0) tells which device was opened.
    config.record.unit_serial = serial;
    Plug(config, std::string(" ") + serial);
  }
  struct Case {
    const char* requested;
    // Modes 1 and 3 accept a serial that differs only in the characters named below; mode 2 does
    // not find the device by such a text.
    int mode;
    int result;
    std::string opened;  // the unit serial of the device opened
  };
  // Characters 8, 9 and 14 tell the units of one device apart.
  const std::vector<Case> cases = {
      {"200000010700010", 3, 0, "200000010700010"},
      {"100000011X00019", 3, 0, "100000010700010"},
      {"200000011X00019", 1, 0, "200000010700010"},
      {"200000011X00019", 2, QI::kDeviceNotFound, ""},
      {"200000110700010", 3, QI::kDeviceNotFound, ""},
      {"", 3, 0, ""},  // any device
  };
  // Positions count from 0. "100000011X00019" differs from the first device at 8, 9 and 14 only
  // and so opens it; "200000110700010" differs from the second at 6, which counts, and finds
  // nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.requested) + " mode " + std::to_string(c.mode));
    QI::SetDeviceSerialNumber(Text(c.requested));
    EXPECT_EQ(QI::Open(0, c.mode), c.result);
    // Successful cases leave their device open and the next Open follows without a Close, so a
    // failed search must also leave no earlier device open.
    EXPECT_EQ(QI::DeviceIsOpen(), c.result == 0);
    if (!c.opened.empty()) {
      EXPECT_EQ(UnitSerial(0), c.opened);
    }
  }
}

// The second pair differs at positions 8, 9 and 14 only and is equal. The fourth lacks the
// character at 14 altogether and is not: the rule ignores what stands there, not whether something
// does.
TEST_F(QRN55Interface, EqualDeviceNumbers) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"123456789ABCDEF", "123456789ABCDEF", true},
      {"12345678XYBCDEF", "1234567800BCDEZ", true},
      {"123456789ABCDEF", "023456789ABCDEF", false},
      {"123456789ABCDEF", "123456789ABCDE", false},
      // A text that ends before position 8 is not lengthened by the rule.
      {"12345678", "123456780", false},
      {"", "", true},
  };
  for (const auto& [a, b, equal] : cases) {
    EXPECT_EQ(QI::EqualDeviceNumbers(Text(a), Text(b)), equal) << a << " / " << b;
    // Asked both ways round, because the answer must not depend on which text is the shorter.
    EXPECT_EQ(QI::EqualDeviceNumbers(Text(b), Text(a)), equal) << b << " / " << a;
  }
}

// The length is held between 65536 and INT32_MAX - 8: 1000 and -5 both become 65536, 65537 and
// 70000 are taken as they are, and INT32_MAX comes back 8 lower.
TEST_F(QRN55Interface, FifoLengthAsked) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {1000, 65536},  {65536, 65536}, {65537, 65537},
      {70000, 70000}, {-5, 65536},    {INT32_MAX, INT32_MAX - 8}};
  for (const auto& [asked, taken] : cases) EXPECT_EQ(QI::SetFIFOLength(asked), taken) << asked;
}

// No driver has been opened in this test, so the version text shows v0/0; after a refused open it
// shows the versions found, as DriverTooOld checks.
TEST_F(QRN55Interface, ErrorTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {QI::kDriverNotFound, "QRN55Driver.dll not found."},
      {QI::kFunctionNotFound, "Function not found in QRN55Driver.dll."},
      {QI::kDriverNotLoaded, "QRN55Driver.dll not loaded."},
      {QI::kDriverTooOld, "QRN55Driver.dll too old."},
      {QI::kNotSupported, "Function not supported."},
      {QI::kNotOpen, "Driver not opened."},
      {QI::kDeviceNotAvailable, "Device is not available. Please, check power and connections."},
      {QI::kDeviceNotFound, "Device not found."},
      {QI::kDriverVersion, "QRN5+5 driver (v0/0) must be at least v7/8."},
      {QI::kSlotConfiguration, "Slot configuration error."},
      {QI::kFIFOOverflow, "FIFO overflow."},
      {QI::kAllocation, "Allocation error."},
      {QI::kInternal, "Internal error."},
      {QI::kAcquisitionTimeout, "Acquisition Timeout."},
      {QRN55_STATUS_IN_USE, "The requested device is in use by another session"},
      {QRN55_STATUS_READ_COUNT,
       "Invalid read count. The requested amount of data is not available"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorText(code), text) << code;
  // Eight characters hold seven of the text and the terminating null, so "Allocation error." is
  // cut to "Allocat".
  char small[8];
  QI::GetErrorText(QI::kAllocation, small);
  EXPECT_EQ(std::string(small), "Allocat");
}

// ---- What a real driver never reports ----------------------------------------

struct StagedDevice {
  // 0 is a free device and 1 one that another session holds; other values still count as
  // candidates.
  int state;
  std::string serial;
};

struct StagedDriver {
  int driverVersion = 7;
  int serviceVersion = 8;
  std::vector<StagedDevice> devices;
  std::vector<StagedDevice> afterRefresh;  // replaces devices at a refresh, when set
  int refreshes = 0;
};

StagedDriver staged;

QRN55Status StagedGetVersion(QRN55DriverHandle, int* driverVersion, int* serviceVersion,
                             char* message, int) {
  *driverVersion = staged.driverVersion;
  *serviceVersion = staged.serviceVersion;
  message[0] = '\0';
  return QRN55_STATUS_SUCCESS;
}

QRN55Status StagedRefresh(QRN55DriverHandle driver) {
  // The real refresh still runs, so the driver's own list of plugged units stays current for an
  // Open that goes on to a real device.
  QI::kRealConfiguration.DriverRefreshConfiguration(driver);
  // The first refresh belongs to the opening scan and leaves the devices alone; from the second
  // on, afterRefresh takes their place, unless it is empty.
  if (++staged.refreshes > 1 && !staged.afterRefresh.empty()) staged.devices = staged.afterRefresh;
  return QRN55_STATUS_SUCCESS;
}

QRN55Status StagedCount(QRN55DriverHandle, int* count) {
  *count = static_cast<int>(staged.devices.size());
  return QRN55_STATUS_SUCCESS;
}

QRN55Status StagedConfiguration(QRN55DriverHandle, int index, int* state, char* serial,
                                int length) {
  // An index past the end leaves state and serial unwritten and reports an invalid device.
  if (index >= static_cast<int>(staged.devices.size())) return QRN55_STATUS_INVALID_DEVICE;
  *state = staged.devices[static_cast<std::size_t>(index)].state;
  // The caller's buffer becomes a span of its stated length, which tells Assign where it ends.
  Strings::Assign(std::span<char>(serial, static_cast<std::size_t>(length)),
                  Text(staged.devices[static_cast<std::size_t>(index)].serial));
  return QRN55_STATUS_SUCCESS;
}

class StagedQRN55Interface : public QRN55BackendTest {
 protected:
  void SetUp() override {
    QRN55BackendTest::SetUp();
    // The search waits a second before it is repeated.
    Platform::UseVirtualClock(Platform::ElapsedSeconds());
    staged = {};
    QI::Configuration = {StagedGetVersion, StagedRefresh, StagedCount, StagedConfiguration};
  }
  void TearDown() override {
    // The backend shuts down while the virtual clock is still in place; the real clock returns
    // after that.
    QRN55BackendTest::TearDown();
    Platform::UseRealClock();
  }
};

TEST_F(StagedQRN55Interface, DriverTooOld) {
  staged.devices = {{0, "S1"}};
  // Each case misses one half of the version only: 6/8 has an old driver, 7/7 an old service.
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {6, 8, "QRN5+5 driver (v6/8) must be at least v7/8."},
      {7, 7, "QRN5+5 driver (v7/7) must be at least v7/8."},
  };
  for (const auto& [driverVersion, serviceVersion, text] : cases) {
    staged.driverVersion = driverVersion;
    staged.serviceVersion = serviceVersion;
    EXPECT_EQ(QI::Open(0, 3), QI::kDriverVersion);
    EXPECT_EQ(ErrorText(QI::kDriverVersion), text);
    EXPECT_FALSE(QI::DriverIsOpen());
  }
}

// The driver reports a device with an open session as state 1.
TEST_F(StagedQRN55Interface, DeviceInUse) {
  // Two real units are plugged so that indexes 0 and 1 of the staged list both stand for a device
  // that the driver can open.
  PlugDevice("100000010700010", 1);
  PlugDevice("200000010700010", 1);
  // Both entries carry the same serial, so the state alone decides between them.
  staged.devices = {{1, "100000010700010"}, {0, "100000010700010"}};
  QI::SetDeviceSerialNumber("100000010700010");
  // Mode 3 stops at the matching device that is in use and reports it, though a free one follows.
  EXPECT_EQ(QI::Open(0, 3), QI::kDeviceNotAvailable);
  EXPECT_FALSE(QI::DriverIsOpen());
  // Mode 1 passes over a device in use.
  EXPECT_EQ(QI::Open(0, 1), 0);
  EXPECT_EQ(QI::DeviceIndex, 1);
  // So does nothing else: a device of any other state is a candidate.
  staged.devices = {{4, "100000010700010"}, {0, "100000010700010"}};
  EXPECT_EQ(QI::Open(0, 1), 0);
  // State 4 at index 0 is not passed over, so the search ends there and does not reach the free
  // device at 1.
  EXPECT_EQ(QI::DeviceIndex, 0);
}

TEST_F(StagedQRN55Interface, SeveralDevicesAbortOrRepeat) {
  const std::vector<StagedDevice> two = {{0, "S1"}, {0, "S2"}};
  char serial[80] = "";
  char message[128] = "";

  staged.devices = two;
  // Answers are queued before the call, which takes them when it would ask the user: 1 stands for
  // Abort and 3 for Repeat.
  Alert::PushAnswer(1);  // Abort
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), QI::kNotSupported);
  EXPECT_EQ(std::string(message), "Multiple Devices found.");
  EXPECT_FALSE(QI::DriverIsOpen());

  // Repeat: the search starts over on a fresh scan, where S2 is gone.
  staged = {};
  // Clearing staged also set the refresh count back to 0; otherwise the first scan would already
  // swap in afterRefresh and no question would arise.
  staged.devices = two;
  staged.afterRefresh = {{0, "S1"}};
  Alert::PushAnswer(3);
  Strings::Clear(message);
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), 0);
  EXPECT_EQ(std::string(serial), "S1");
  // One refresh for the first scan and one for the repeat.
  EXPECT_EQ(staged.refreshes, 2);
  EXPECT_FALSE(QI::DriverIsOpen());

  // Repeat, still two, then Abort.
  staged = {};
  staged.devices = two;
  Alert::PushAnswer(3);
  Alert::PushAnswer(1);
  // The search before this one wrote "S1" here. Left in place, it would ask for that device by
  // name instead of any device.
  Strings::Clear(serial);
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), QI::kNotSupported);
  // The answers are used in the order pushed: 3 causes the second scan, 1 then ends the search
  // without a third.
  EXPECT_EQ(staged.refreshes, 2);
}

TEST_F(StagedQRN55Interface, CheckDeviceNumberWithASerial) {
  staged.devices = {{0, "100000010700010"}, {0, "200000010700010"}};
  // Differs from the second device at positions 8 and 14 only, counted from 0, so it matches; the
  // call then replaces it with the serial the device really has.
  char serial[80] = "200000011700019";
  char message[128] = "";
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), 0);
  EXPECT_EQ(std::string(serial), "200000010700010");

  Strings::Assign(serial, "300000010700010");
  // The message names the serial asked for and the last one in the list, not the nearest match.
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), QI::kDeviceNotFound);
  EXPECT_EQ(std::string(message),
            "Device \"300000010700010\" not found, last was \"200000010700010\".");
  // The device serial a unit's record holds is shown as printable text.
  staged.devices = {{0, "20000001070001\x1B"}};
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), QI::kDeviceNotFound);
  // The single control byte 0x1B appears as the four characters \x1B.
  EXPECT_EQ(std::string(message),
            "Device \"300000010700010\" not found, last was \"20000001070001\\x1B\".");

  // With an empty list the result is kNoDevice, not kDeviceNotFound, whether a serial is asked for
  // or not.
  staged.devices = {};
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), QI::kNoDevice);
  EXPECT_EQ(std::string(message), "No Device. Please, check power and connections.");
  Strings::Clear(serial);
  EXPECT_EQ(QI::CheckDeviceNumber(serial, message), QI::kNoDevice);
}

// ---- Tone, versions, scaling, log ----------------------------------------------

TEST_F(QRN55Interface, Tone) {
  EXPECT_EQ(QI::SoundOn(1000, 0.5), QI::kNotOpen);
  QRN55SimUnit* unit = PlugDevice("100000010700010", 1)[0];
  ASSERT_EQ(QI::Open(0, 3), 0);
  // The open turns the tone off: 0 V pitch, 5 V (no) volume.
  EXPECT_NEAR(unit->ControlOutputVolts(0), 0.0, 0.002);
  EXPECT_NEAR(unit->ControlOutputVolts(1), 5.0, 0.002);
  // Each case gives frequency, volume, pitch volts and volume volts. The volume output runs
  // backwards, as 5 V times (1 - volume): 0 gives 5 V, 0.5 gives 2.5 V and 1 gives 0 V. A NaN
  // gives 0 V on both outputs.
  const std::vector<std::tuple<double, double, double, double>> cases = {
      {100, 0, 0.0, 5.0}, {5000, 1, 5.0, 0.0}, {2100, 0.5, 2.5, 2.5}, {NAN, NAN, 0.0, 0.0}};
  for (const auto& [frequency, volume, pitchVolts, volumeVolts] : cases) {
    EXPECT_EQ(QI::SoundOn(frequency, volume), 0);
    EXPECT_TRUE(QI::SoundIsOn());
    EXPECT_NEAR(unit->ControlOutputVolts(0), pitchVolts, 0.002) << frequency;
    EXPECT_NEAR(unit->ControlOutputVolts(1), volumeVolts, 0.002) << volume;
  }
  EXPECT_EQ(QI::SoundOff(), 0);
  EXPECT_FALSE(QI::SoundIsOn());
  EXPECT_NEAR(unit->ControlOutputVolts(0), 0.0, 0.002);
  EXPECT_NEAR(unit->ControlOutputVolts(1), 5.0, 0.002);
}

TEST_F(QRN55Interface, FpgaVersion) {
  struct Case {
    int firmware;
    int logic;
    bool valid;
    std::string message;
  };
  const std::vector<Case> cases = {
      {7, 0, true, ""},
      {7, 255, true, ""},  // no FPGA loaded
      {8, 16, true, ""},
      {7, 16, false, "Firmware (7) incompatible with FPGA16)"},
      {9, 1, false, "QRN5+5: incorrect FPGA version (1)"},
  };
  QRN55SimUnit* unit = PlugDevice("100000010700010", 1)[0];
  for (const Case& c : cases) {
    QRN55SimSignature signature;
    signature.firmware = static_cast<std::uint8_t>(c.firmware);
    signature.logic = static_cast<std::uint8_t>(c.logic);
    // The signature changes on the unit while it stays plugged, and the Open that follows must
    // read it anew.
    unit->SetSignature(signature);
    // Open accepts every pair, also those that do not fit together; ValidateFpgaVersion is what
    // refuses them.
    ASSERT_EQ(QI::Open(0, 3), 0);
    char message[128] = "";
    EXPECT_EQ(QI::ValidateFpgaVersion(message), c.valid) << c.firmware << "/" << c.logic;
    EXPECT_EQ(std::string(message), c.message);
  }
  QI::Close();
  char message[128] = "";
  EXPECT_TRUE(QI::ValidateFpgaVersion(message));  // no device, nothing to check
}

TEST_F(QRN55Interface, ScalingByTheCaller) {
  QRN55SimUnitConfig config = SimUnitConfig("100000010700010");
  config.record.output_scale[2] = 2 * 0.0003125;
  config.record.output_scale[4] = NAN;
  config.record.input_scale[1] = 0.0003125 / 2;
  config.record.input_scale[8] = 0.0;
  Plug(config, " A");
  ASSERT_EQ(QI::Open(0, 3), 0);
  QI::MapMuxAdc(5, -1);
  double dac[14];
  double adc[22];
  // -1 marks the elements that SetScaling does not write, so the checks below can tell them from
  // scaled ones.
  std::fill(std::begin(dac), std::end(dac), -1.0);
  std::fill(std::begin(adc), std::end(adc), -1.0);
  bool internal = false;
  QI::SetScaling(internal, dac, adc);
  EXPECT_FALSE(internal);
  EXPECT_DOUBLE_EQ(dac[0], 3200.0);
  // For outputs the factor grows with the scale: twice the nominal 0.0003125 gives twice the
  // nominal 3200.
  EXPECT_DOUBLE_EQ(dac[2], 6400.0);
  EXPECT_DOUBLE_EQ(dac[10], 3200.0);  // a scale that is no number counts as none
  EXPECT_DOUBLE_EQ(dac[8], -1.0);     // ports stay unscaled
  EXPECT_DOUBLE_EQ(dac[4], -1.0);     // no slave
  // For inputs it is the reciprocal: half the nominal scale, 0.00015625, gives 1 / 0.00015625 =
  // 6400.
  EXPECT_DOUBLE_EQ(adc[1], 6400.0);
  // Input 5 takes its scale from element 8 of the record, since MapMuxAdc sent it to the
  // multiplexer; the 0 there is replaced by the nominal scale.
  EXPECT_DOUBLE_EQ(adc[5], 3200.0);  // mapped to the multiplexer, scale 0 counts as none
  EXPECT_DOUBLE_EQ(adc[18], 3200.0);
  EXPECT_DOUBLE_EQ(adc[16], -1.0);

  Switch("QRN55_Scale.Off");
  std::fill(std::begin(dac), std::end(dac), -1.0);
  // Set back to false so that the true below must come from the call. With the switch file
  // present, the backend keeps the scaling to itself and leaves the caller's factors alone.
  internal = false;
  QI::SetScaling(internal, dac, adc);
  EXPECT_TRUE(internal);
  EXPECT_DOUBLE_EQ(dac[0], -1.0);
}

TEST_F(QRN55Interface, DriverLogFollowsTheDebugLog) {
  PlugDevice("100000010700010", 1);
  const std::string log = Directory() + "QRN55_log.html";
  ZRVDebug::DebugOn = true;
  Strings::Assign(ZRVDebug::DebugFile, Text(log));

  // Asked for before the driver is open: it opens with the driver.
  ZRVDebug::InterfaceActivateLogging();
  // A request counts as logging even before there is a driver to write the log.
  EXPECT_TRUE(QI::IsLogging());
  ASSERT_EQ(QI::Open(0, 3), 0);
  EXPECT_TRUE(QI::IsLogging());
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(QI::SoundOn(440, 1), 0);  // a command to log
  QI::Close();
  EXPECT_FALSE(QI::IsLogging());
  EXPECT_EQ(std::string(ZRVDebug::DebugFile), "");
  // Read only after Close, when the driver has finished with the file.
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("<"), std::string::npos);

  // Asked for while the driver is open: it opens at once, and SetLogging
  // switches it off and on.
  const std::string second = Directory() + "QRN55_second.html";
  // Close cleared the name, so a second log needs a new one.
  Strings::Assign(ZRVDebug::DebugFile, Text(second));
  ASSERT_EQ(QI::Open(0, 3), 0);
  QI::ActivateLogging();
  EXPECT_TRUE(QI::IsLogging());
  EXPECT_TRUE(std::filesystem::exists(second));
  // The result tells whether the log is on afterwards, so switching it off gives false.
  EXPECT_FALSE(QI::SetLogging(false));
  // The name went with the log: nothing to open again.
  EXPECT_FALSE(QI::SetLogging(true));
}

TEST_F(QRN55Interface, NoLogWithoutTheDebugSwitch) {
  PlugDevice("100000010700010", 1);
  ASSERT_EQ(QI::Open(0, 3), 0);
  // The debug switch is off after SetUp, so the request is refused even though the driver is open.
  EXPECT_FALSE(QI::SetLogging(true));
  EXPECT_FALSE(QI::IsLogging());
}

}  // namespace
