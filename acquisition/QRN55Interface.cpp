// Device access, unit records, texts, logging and the tone of the QRN 5+5
// backend; the sweeps are in QRN55Sweeps.cpp.
#include "acquisition/QRN55Interface.h"

#include <algorithm>
#include <cmath>

#include "acquisition/QRN55InterfaceState.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRVDebug.h"
#include "dialogs/Alert.h"
#include "foundation/Decode.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"

namespace QRN55Interface {

// Opens the driver, looks for a device by serial number, opens it and copies each unit's text,
// FIFO sizes and calibration into Units, which the scaling functions read and change. Driver,
// Device and DeviceIndex are shared by nearly everything here: OpenDriver must run before a
// search, a search sets DeviceIndex, and OpenDevice opens whatever that index names. Close undoes
// this in reverse order, but the causes of a failed open outlive it, so GetErrorText can still
// explain them. The driver's log and the tone have small states of their own that follow the
// opening and closing of the two handles.
bool ScaleDacData = true;
bool ScaleAdcData = true;
// Device is opened through Driver, so it has to be closed first; Close keeps that order and sets
// both back to nullptr.
QRN55DriverHandle Driver = nullptr;
QRN55DeviceHandle Device = nullptr;
// Serves as the search position and as its result: FindDevice leaves it on the device found, and
// OpenDevice and the service calls then use it.
int DeviceIndex = 0;

UnitDescr Units[QRN55SweepPlan::kUnits];
// Never below 1, even while closed, so GetInfo then still gives at least 4 DAC and 8 ADC channels.
// Close does not reset it.
int ActiveUnits = 1;
std::int32_t RequestFifoLength = 0x10000;
std::int32_t MaxPulseDacSamples = 0;
std::int32_t MaxPulseAdcSamples = 0;
// Latched by Checked and cleared when the device is closed or the driver opened, so one file error
// stays visible through later successful calls.
bool FileIOFailed = false;
bool InternalScaling = true;
bool WriteFifoCounter = false;
bool AllowPulsedSlave = true;
int FixAdcDelayOfSlave = 0;
QRN55SweepPlan::MuxMap MappedMuxAdc;

const ConfigurationCalls kRealConfiguration = {
    QRN55_DriverGetVersion, QRN55_DriverRefreshConfiguration, QRN55_DriverGetDeviceCount,
    QRN55_DeviceGetConfiguration};
// The version, refresh, device count and device configuration calls go through this table rather
// than straight to the driver. Replacing it redirects just these four; opening, unit access and
// logging still call the driver directly.
ConfigurationCalls Configuration = kRealConfiguration;

namespace {

constexpr std::int32_t kMinimumFifoLength = 0x10000;
// The device's rings hold a few samples more than the FIFO length asked for.
constexpr std::int32_t kRingMargin = 8;
// A device's state while a session has it open.
constexpr int kDeviceInUse = 1;
// The slave's lag is at most a FIFO's worth of samples.
constexpr double kLongestSlaveLag = 0x10000;
// Control outputs of the tone: 0 V..5 V for 200 Hz..4000 Hz, and for full
// to no volume.
constexpr double kToneVolts = 5.0;
// The tone's volts are (frequency - 200) / 3800 * 5: 200 Hz gives 0 V, 2100 Hz gives 2.5 V and
// 4000 Hz gives 5 V.
constexpr double kLowestTone = 200.0;
constexpr double kToneRange = 3800.0;
// The operator disconnects devices before the search is repeated.
constexpr double kRepeatWait = 1.0;

// Driver logging.
enum LogState : int {
  // The order of the values matters: SetLoggingMode compares with > to tell whether a log is open
  // or being written, so a new state has to be placed accordingly.
  kLogOff = 0,        // not enabled: requests are ignored
  kLogIdle = 1,       // enabled, no log
  kLogRequested = 2,  // asked for while the driver was closed
  kLogOpened = 3,
  kLogDisabled = 4,  // open, not writing
  kLogWriting = 5,
};

char RequestedDeviceSerialNo[kTextSize];
char LastFoundDeviceNumber[kTextSize];
int DriverVersion = 0;
int ServiceVersion = 0;
// Stays set until the next OpenDriver or InitModule; meanwhile GetErrorText adds the driver and
// service versions to its texts.
bool OpenFailed = false;
bool MasterMissing = false;
bool SlaveMissing = false;
// The first unit of a device that could not be opened whose record the
// driver could not take (-1: none), and the driver's status of it.
int FaultyUnit = -1;
int FaultyUnitStatus = 0;
bool SoundActive = false;
int DebugStatus = kLogOff;

// Resets the records of all units, not just the active ones, and the sweep with them. Close passes
// false, so the units' description texts, and with them GetUnitSerialNumber, survive closing;
// calibration goes back to nominal either way.
void InitUnitRecords(bool clearText) {
  for (UnitDescr& unit : Units) {
    if (clearText) Strings::Clear(unit.description);
    std::fill(std::begin(unit.outputScale), std::end(unit.outputScale),
              QRN55SweepPlan::kNominalScale);
    std::fill(std::begin(unit.outputOffset), std::end(unit.outputOffset), 0.0);
    std::fill(std::begin(unit.inputScale), std::end(unit.inputScale),
              QRN55SweepPlan::kNominalScale);
    std::fill(std::begin(unit.inputOffset), std::end(unit.inputOffset), 0.0);
    unit.inputAvailable = 0;
    unit.outputAvailable = 0;
    unit.status = 0;
    unit.clipping = 0;
    unit.overflow = false;
  }
  ResetSweep();
}

// A log failure goes to the console as an alert and no further: it does not fail the open or close
// that moved the log on.
void ReportLogStatus(QRN55Status status) {
  if (status == QRN55_STATUS_SUCCESS) return;
  char text[128];
  GetErrorText(status, text);
  TermIO::WriteAlertLine(text);
}

// Moves the driver's log on (towards writing) or off (closed, idle), as far
// as the driver's state allows.
void SetLoggingMode(bool on, bool off) {
  // ActivateLogging or OpenDriver has to lift the state out of kLogOff first, otherwise a request
  // ends here.
  if (DebugStatus == kLogOff) return;
  QRN55Status status = QRN55_STATUS_SUCCESS;
  if (on) {
    if (DebugStatus == kLogIdle || DebugStatus == kLogRequested) {
      // Without a name there is nothing to open (the debug log was shut).
      if (Strings::Length(ZRVDebug::DebugFile) == 0) return;
      // The request is remembered instead of failing; OpenDriver sees kLogRequested and calls here
      // again once it has tried to open the driver.
      if (Driver == nullptr) {
        DebugStatus = kLogRequested;
        return;
      }
      status = QRN55_ServiceLogOpen(Driver, ZRVDebug::DebugFile);
      // A log that could not be opened falls back to idle, so the next request tries again, and
      // the enabling step below is skipped.
      DebugStatus = status == QRN55_STATUS_SUCCESS ? kLogOpened : kLogIdle;
    }
    if (Driver != nullptr && (DebugStatus == kLogOpened || DebugStatus == kLogDisabled)) {
      status = QRN55_ServiceLogEnable(Driver, -1);
      DebugStatus = kLogWriting;
    }
  }
  if (off) {
    // A log being written is disabled before it is closed. kLogDisabled is above kLogRequested, so
    // the close below still follows.
    if (DebugStatus > kLogDisabled) {
      if (Driver != nullptr) status = QRN55_ServiceLogDisable(Driver);
      DebugStatus = kLogDisabled;
    }
    if (DebugStatus > kLogRequested && Driver != nullptr) status = QRN55_ServiceLogClose(Driver);
    // Reached from every state but kLogOff, so switching off also drops a request that was still
    // waiting for the driver.
    DebugStatus = kLogIdle;
    ZRVDebug::Shutdown();
  }
  ReportLogStatus(status);
}

// A control output's volts as the unit takes them (a value that is no number
// gives 0 V).
double ToneVolts(double volts) {
  // Written as a negated comparison because NaN compares false with everything; volts <= 0.0 would
  // let it through to std::min.
  if (!(volts > 0.0)) return 0.0;
  return std::min(volts, kToneVolts);
}

// Output 1 at 5 V means no volume, so its write alone decides whether the tone counts as off. Both
// writes are tried even when the first fails, and the first failure is the one returned.
int DeactivateSound() {
  const int first = QRN55_ControlOutputWrite(Device, 0, 0, 0.0);
  const int second = QRN55_ControlOutputWrite(Device, 0, 1, kToneVolts);
  if (second == QRN55_STATUS_SUCCESS) SoundActive = false;
  return first != QRN55_STATUS_SUCCESS ? first : second;
}

void CloseDevice() {
  if (Device != nullptr) {
    // The tone is silenced through the device handle, so this has to come before the device is
    // closed.
    SoundOff();
    QRN55_DeviceClose(Device);
  }
  Device = nullptr;
  SoundActive = false;
  FileIOFailed = false;
}

// Finds, from startIndex on, the device whose serial number matches serial
// (see Open for the modes); serial := its exact text.
int FindDevice(std::span<char> serial, int startIndex, int matchMode) {
  // Without a serial number there is nothing to compare, so every mode becomes "any device" and
  // the first one in the list is taken.
  if (Strings::Length(serial) == 0) matchMode = 0;
  DeviceIndex = std::max(startIndex, 0);
  int count = 0;
  int status = Configuration.DriverGetDeviceCount(Driver, &count);
  if (status != QRN55_STATUS_SUCCESS) return status;
  for (;; ++DeviceIndex) {
    // Running past the end tells two cases apart: no devices at all, or devices of which none
    // fitted. With count 1 and startIndex 1 the answer is kDeviceNotFound.
    if (DeviceIndex >= count) return count <= 0 ? kNoDevice : kDeviceNotFound;
    int state = 0;
    status = Configuration.DeviceGetConfiguration(Driver, DeviceIndex, &state,
                                                  LastFoundDeviceNumber, kTextSize);
    if (status != QRN55_STATUS_SUCCESS) return status;
    bool match = true;
    if (matchMode == 2) {
      match = Strings::Equal(LastFoundDeviceNumber, serial);
    } else if (matchMode == 1 || matchMode == 3) {
      match = EqualDeviceNumbers(LastFoundDeviceNumber, serial);
    }
    if (!match) continue;
    if (state != kDeviceInUse) {
      // The caller's text becomes the exact number found. Open passes RequestedDeviceSerialNo
      // here, so after opening "any device" a later ResetUSB looks for that same unit.
      Strings::Assign(serial, LastFoundDeviceNumber);
      return QRN55_STATUS_SUCCESS;
    }
    // Mode 1 alone goes on past a matching device that is in use; the other modes stop at it, mode
    // 0 included.
    if (matchMode != 1) return kDeviceNotAvailable;
  }
}

// Why the driver could not take a unit, by the unit status it gives.
std::string_view UnitFault(int status) {
  // The texts are literals, so the returned view stays valid. Each one completes "Unit n cannot be
  // used: " in GetErrorText, which also adds the full stop.
  switch (status) {
    case 1:
      return "its signature block cannot be read";
    case 2:
      return "its signature is not \"VRNL\"";
    case 3:
      return "its EEPROM cannot be read";
    case 4:
    case 5:
    case 6:
      return "its EEPROM holds no device information record (a serial number of a wrong length)";
    case 8:
      return "its EEPROM holds no device information record (a serial number that is no string descriptor)";
    case 9:
      return "its EEPROM holds no device information record (a serial number with a character that is no digit or "
             "capital letter)";
    case 10:
    case 11:
      return "its device information record names no known model";
    case 12:
      return "its device information record has no unit count";
    case 13:
    case 14:
      return "its device information record has a unit index out of its range";
    case 15:
      return "its device information record has no input FIFO size";
    case 16:
      return "its device information record has no output FIFO size";
    case 17:
    case 18:
      return "its device information record has a sequence counter delay out of its range";
    default:
      return "its unit status is not sound";
  }
}

// The device that could not be opened: its first unit whose record the
// driver could not take, if any.
void FindFaultyUnit() {
  FaultyUnit = -1;
  int count = 0;
  if (QRN55_ServiceGetUnitCount(Driver, DeviceIndex, &count) != QRN55_STATUS_SUCCESS) return;
  for (int unit = 0; unit < count; ++unit) {
    int status = 0;
    if (QRN55_ServiceGetUnitStatus(Driver, DeviceIndex, unit, &status) != QRN55_STATUS_SUCCESS) return;
    // A missing unit is no faulty one; it is reported through MasterMissing and SlaveMissing
    // instead.
    if (status != 0 && status != QRN55_UNIT_STATUS_MISSING) {
      FaultyUnit = unit;
      FaultyUnitStatus = status;
      return;
    }
  }
}

int OpenDevice() {
  MaxPulseDacSamples = 0;
  MaxPulseAdcSamples = 0;
  // SetFIFOLength leaves room for the margin below INT32_MAX, so this sum cannot overflow. The
  // minimum of 65536 asks for 65544.
  int status = QRN55_DeviceOpen(Driver, DeviceIndex, RequestFifoLength + kRingMargin, &Device);
  if (status != QRN55_STATUS_SUCCESS) {
    if (status == QRN55_ERROR_DeviceNotAvailable()) {
      // The text names a unit that is there but cannot be used, else the
      // one unit of two that was found.
      FindFaultyUnit();
      const bool master = QRN55Tools::UnitConnected(0);
      const bool slave = QRN55Tools::UnitConnected(1);
      MasterMissing = slave && !master;
      SlaveMissing = master && !slave;
    }
    // The cause has to be found before this, since Close clears the driver handle and DeviceIndex
    // that FindFaultyUnit uses. The flags and FaultyUnit are left alone and wait for GetErrorText.
    Close();
    return status;
  }
  int count = 0;
  status = QRN55_DeviceGetUnitCount(Device, &count);
  // A failed count leaves 0, which becomes 1 here; the loop still does not run, because it also
  // tests the status.
  ActiveUnits = std::clamp(count, 1, QRN55SweepPlan::kUnits);
  for (int unit = 0; unit < ActiveUnits && status == QRN55_STATUS_SUCCESS; ++unit) {
    UnitDescr& record = Units[unit];
    int inputFifo = 0;
    int outputFifo = 0;
    status = QRN55_UnitGetConfiguration(Device, unit, record.description, kTextSize, &inputFifo,
                                        &outputFifo);
    MaxPulseDacSamples = std::max(MaxPulseDacSamples, outputFifo / 8);
    MaxPulseAdcSamples = std::max(MaxPulseAdcSamples, inputFifo / 8);
    // The driver counts channels from 1 and the records from 0, so channel 1 goes to element 0. A
    // failed call ends this loop, the input loop and the unit loop, and the device is then closed.
    for (int channel = 1; channel <= kOutputChannels && status == QRN55_STATUS_SUCCESS; ++channel) {
      status = QRN55_UnitGetOutputScaling(Device, unit, channel, &record.outputScale[channel - 1],
                                          &record.outputOffset[channel - 1]);
    }
    for (int channel = 1; channel <= kInputChannels && status == QRN55_STATUS_SUCCESS; ++channel) {
      status = QRN55_UnitGetInputScaling(Device, unit, channel, &record.inputScale[channel - 1],
                                         &record.inputOffset[channel - 1]);
    }
  }
  if (status != QRN55_STATUS_SUCCESS) {
    Close();
    return status;
  }
  // Starts the device with the tone silent, whatever its control outputs held before; a failure
  // here counts as a failure to open.
  return DeactivateSound();
}

// The driver looks for devices again; none of ours stays open meanwhile.
int Rescan() {
  // DeviceIndex is kept, so DriverRefresh can open the device at the same place in the new list.
  CloseDevice();
  return Configuration.DriverRefreshConfiguration(Driver);
}

// The one device connected, searched from the first; several make the
// operator choose between giving up and trying again.
int FindOnlyDevice(std::span<char> serial, std::span<char> message) {
  for (;;) {
    char first[kTextSize] = "";
    int status = FindDevice(first, DeviceIndex, 0);
    if (status != QRN55_STATUS_SUCCESS) {
      GetErrorText(status, message);
      return status;
    }
    char second[kTextSize] = "";
    // Looks for a second device behind the first. With one connected, the search starts at index
    // 1, meets the end of the list and fails, which is the good case here.
    if (FindDevice(second, DeviceIndex + 1, 0) != QRN55_STATUS_SUCCESS) {
      Strings::Assign(serial, first);
      SetDeviceSerialNumber(first);
      return QRN55_STATUS_SUCCESS;
    }
    char question[256] = "Multiple QRN 5+5 Devices found.";
    Strings::Concat(question, Alert::LF);
    Strings::Concat(question, Alert::LF);
    Strings::Concat(question, "To identify the correct QRN 5+5 device, ");
    Strings::Concat(question, "power off or disconnect all other QRN 5+5 devices.");
    if (Alert::Choice(question, "Abort", "", "Repeat", 3) != 3) {
      Strings::Assign(message, "Multiple Devices found.");
      return kNotSupported;
    }
    // The second search moved the index on; without this reset the next round would start behind
    // the first device and could miss the only one left.
    DeviceIndex = 0;
    RealTime::Wait(kRepeatWait);
    status = Rescan();
    if (status != QRN55_STATUS_SUCCESS) {
      GetErrorText(status, message);
      return status;
    }
  }
}

void AppendVersions(std::span<char> text) {
  Decode::Integer(DriverVersion, text, 0);
  Strings::Concat(text, "/");
  Decode::Integer(ServiceVersion, text, 0);
}

// A factor that is a number and not 0 replaces the caller's.
void SetFactor(double& factor, double value) {
  if (std::isfinite(value) && value != 0.0) factor = value;
}

// Checks against the size of the record array, not ActiveUnits, so the calibration of an absent
// slave can be read and set too.
bool ValidIndex(int unit, int index, int count) {
  return unit >= 0 && unit < QRN55SweepPlan::kUnits && index >= 0 && index < count;
}

}  // namespace

int Checked(int status) {
  if (status == QRN55_ERROR_FileIO()) FileIOFailed = true;
  return status;
}

void InitModule() {
  Driver = nullptr;
  Device = nullptr;
  DeviceIndex = 0;
  Strings::Clear(RequestedDeviceSerialNo);
  Strings::Clear(LastFoundDeviceNumber);
  DriverVersion = 0;
  ServiceVersion = 0;
  RequestFifoLength = kMinimumFifoLength;
  ActiveUnits = 1;
  MaxPulseDacSamples = 0;
  MaxPulseAdcSamples = 0;
  OpenFailed = false;
  FileIOFailed = false;
  MasterMissing = false;
  SlaveMissing = false;
  FaultyUnit = -1;
  SoundActive = false;
  InternalScaling = true;
  MappedMuxAdc = {};
  DebugStatus = kLogOff;
  InitSweeps();
  InitUnitRecords(true);

  // One switch file turns off both DAC and ADC scaling; SetScaling then insists on internal.
  ScaleDacData = !TellTaleFile::Exists("QRN55_Scale.Off");
  ScaleAdcData = ScaleDacData;
  WriteFifoCounter = TellTaleFile::Exists("QRN55WriteFifoCounter.On");
  AllowPulsedSlave = !TellTaleFile::Exists("QRN55PulsedSlave.Off");
  const double lag = TellTaleFile::Number("QRN55AdcDelaySlave.On");
  FixAdcDelayOfSlave =
      std::isfinite(lag)
          ? static_cast<int>(std::lround(std::clamp(lag, -kLongestSlaveLag, kLongestSlaveLag)))
          : 0;

  ZRVDebug::InterfaceActivateLogging = ActivateLogging;
}

bool DriverIsOpen() { return Driver != nullptr; }
bool DeviceIsOpen() { return Device != nullptr; }

void SetDeviceSerialNumber(std::span<const char> serial) {
  Strings::Assign(RequestedDeviceSerialNo, serial);
}

std::int32_t SetFIFOLength(std::int32_t samples) {
  // A request for 1000 samples becomes 65536. The value takes effect when a device is next opened.
  RequestFifoLength = std::clamp(samples, kMinimumFifoLength, INT32_MAX - kRingMargin);
  return RequestFifoLength;
}

int OpenDriver() {
  Close();
  InitUnitRecords(true);
  // A log asked for while the driver was closed waits for it.
  if (ZRVDebug::DebugOn && DebugStatus == kLogOff) DebugStatus = kLogIdle;
  DriverVersion = 0;
  ServiceVersion = 0;
  OpenFailed = false;
  FileIOFailed = false;
  MasterMissing = false;
  SlaveMissing = false;
  FaultyUnit = -1;

  const QRN55Status opened = QRN55_DriverOpen(&Driver, 1);
  // Opens a log that was asked for while the driver was closed. If the driver did not open, the
  // request simply stays pending.
  SetLoggingMode(DebugStatus == kLogRequested, false);
  char message[kTextSize];
  // Asked even after a failed open, because GetErrorText then shows these versions.
  Configuration.DriverGetVersion(Driver, &DriverVersion, &ServiceVersion, message, kTextSize);
  if (opened != QRN55_STATUS_SUCCESS) {
    OpenFailed = true;
    return opened;
  }
  // Both versions must be high enough: 7/7 is refused as well as 6/8. The driver is left open on
  // this and the later failures; Open and CheckDeviceNumber close it themselves.
  if (DriverVersion < kRequiredDriverVersion || ServiceVersion < kRequiredServiceVersion) {
    return kDriverVersion;
  }
  int status = Configuration.DriverRefreshConfiguration(Driver);
  if (status != QRN55_STATUS_SUCCESS) return status;
  int count = 0;
  status = Configuration.DriverGetDeviceCount(Driver, &count);
  if (status != QRN55_STATUS_SUCCESS) return status;
  return count <= 0 ? kNoDevice : QRN55_STATUS_SUCCESS;
}

int Open(int startIndex, int matchMode) {
  int status = OpenDriver();
  if (status == QRN55_STATUS_SUCCESS) {
    status = FindDevice(RequestedDeviceSerialNo, startIndex, matchMode);
  }
  if (status == QRN55_STATUS_SUCCESS) status = OpenDevice();
  if (status != QRN55_STATUS_SUCCESS) Close();
  return status;
}

int DriverRefresh() {
  if (Driver == nullptr) return kNotOpen;
  const int status = Rescan();
  if (status != QRN55_STATUS_SUCCESS) return status;
  return OpenDevice();
}

int ResetUSB() {
  if (Driver == nullptr || Device == nullptr) return QRN55_STATUS_SUCCESS;
  // Open closes everything first, so calibration set through SetDacScale and SetAdcScale is
  // replaced by what the units report.
  return Open(0, 3);
}

void Close() {
  CloseDevice();
  if (Driver != nullptr) {
    // The log is closed through the driver handle, so this has to come before the driver is
    // closed.
    SetLoggingMode(false, true);
    QRN55_DriverClose(Driver);
    Driver = nullptr;
  }
  DeviceIndex = 0;
  InitUnitRecords(false);
}

void Shutdown() {
  Close();
  FreeCache();
}

int CheckDeviceNumber(std::span<char> serial, std::span<char> message) {
  int status = OpenDriver();
  if (status != QRN55_STATUS_SUCCESS) {
    GetErrorText(status, message);
  } else if (Strings::Length(serial) > 0) {
    status = FindDevice(serial, 0, 3);
    if (status == kDeviceNotFound) {
      // Both numbers come from units' records.
      Strings::Assign(message, "Device \"");
      Strings::ConcatEscaped(message, serial);
      Strings::Concat(message, "\" not found, last was \"");
      Strings::ConcatEscaped(message, LastFoundDeviceNumber);
      Strings::Concat(message, "\".");
    } else if (status != QRN55_STATUS_SUCCESS) {
      GetErrorText(status, message);
    } else {
      SetDeviceSerialNumber(serial);
    }
  } else {
    status = FindOnlyDevice(serial, message);
  }
  // Runs on success too, since this is only a lookup. The requested serial number is kept for a
  // later Open.
  Close();
  return status;
}

bool EqualDeviceNumbers(std::span<const char> a, std::span<const char> b) {
  char first[kTextSize];
  char second[kTextSize];
  Strings::Assign(first, a);
  Strings::Assign(second, b);
  // These characters tell joined units of one device apart (type digit,
  // unit index).
  for (int position : {8, 9, 14}) {
    // The length test keeps the terminator of a shorter text intact. Positions count from 0, so
    // two 15-character numbers that differ only in their last character are equal.
    if (position < Strings::Length(first)) first[position] = '0';
    if (position < Strings::Length(second)) second[position] = '0';
  }
  return Strings::Equal(first, second);
}

int GetInfo(std::int32_t& fifoLength, std::int32_t& dacCount, std::int32_t& adcCount,
            std::int32_t& unitCount) {
  fifoLength = RequestFifoLength;
  dacCount = 4 * ActiveUnits;
  adcCount = 8 * ActiveUnits;
  unitCount = ActiveUnits;
  return QRN55_STATUS_SUCCESS;
}

void GetUnitSerialNumber(int unit, std::span<char> serial) {
  Strings::Clear(serial);
  // With one unit, asking for 2 gives an empty text, while 0 and 1 both give the master's.
  if (unit < 0 || unit > ActiveUnits) return;
  Strings::Assign(serial, Units[unit < 2 ? 0 : 1].description);
}

void MapMuxAdc(std::int32_t adcRack1, std::int32_t adcRack2) {
  // SetScaling uses this mapping to pick the unit and input of a code, so it has to be set before.
  // Closing does not clear it.
  MappedMuxAdc = {adcRack1, adcRack2};
}

void GetDacScale(int unit, int index, double& scale, double& offset) {
  scale = 0.0;
  offset = 0.0;
  if (!ValidIndex(unit, index, kOutputChannels)) return;
  scale = Units[unit].outputScale[index];
  offset = Units[unit].outputOffset[index];
}

void SetDacScale(int unit, int index, double scale, double offset) {
  if (!ValidIndex(unit, index, kOutputChannels)) return;
  // Held in memory only: closing puts the nominal values back, and opening a device reads the
  // unit's own.
  Units[unit].outputScale[index] = scale;
  Units[unit].outputOffset[index] = offset;
}

void GetAdcScale(int unit, int index, double& scale, double& offset) {
  scale = 0.0;
  offset = 0.0;
  if (!ValidIndex(unit, index, kInputChannels)) return;
  scale = Units[unit].inputScale[index];
  offset = Units[unit].inputOffset[index];
}

void SetAdcScale(int unit, int index, double scale, double offset) {
  if (!ValidIndex(unit, index, kInputChannels)) return;
  Units[unit].inputScale[index] = scale;
  Units[unit].inputOffset[index] = offset;
}

void SetScaling(bool& internal, std::span<double, 14> dacUnitsPerVolt,
                std::span<double, 22> adcUnitsPerVolt) {
  // The caller's variable is changed too, so it learns that it must not scale the data itself.
  if (!ScaleDacData || !ScaleAdcData) internal = true;
  InternalScaling = internal;
  if (internal) return;
  constexpr double kCodesPerVolt = 3200.0;
  const auto setDac = [&](std::int32_t code) {
    const QRN55SweepPlan::UnitChannel output = QRN55SweepPlan::DacChannel(code);
    const double scale =
        QRN55SweepPlan::UsableScale(Units[output.unit].outputScale[output.channel - 1]);
    // A nominal scale gives 3200 codes per volt and one 1% larger gives 3232.
    SetFactor(dacUnitsPerVolt[static_cast<std::size_t>(code)],
              scale / QRN55SweepPlan::kNominalScale * kCodesPerVolt);
  };
  const auto setAdc = [&](std::int32_t code) {
    const QRN55SweepPlan::UnitChannel input = QRN55SweepPlan::AdcChannel(code, MappedMuxAdc);
    // The input scale is volts per code, so its reciprocal is wanted: 0.0004 V per code gives 2500
    // codes per volt.
    SetFactor(adcUnitsPerVolt[static_cast<std::size_t>(code)],
              1.0 / QRN55SweepPlan::UsableScale(Units[input.unit].inputScale[input.channel - 1]));
  };
  for (std::int32_t code = 0; code < 4 * ActiveUnits; ++code) setDac(code);
  // Codes 10 and 13 lie beyond the 0..7 that two units can have, so the loop does not reach them;
  // they are set whatever the number of units.
  setDac(10);
  setDac(13);
  for (std::int32_t code = 0; code < 8 * ActiveUnits; ++code) setAdc(code);
  setAdc(18);
  setAdc(21);
}

int GetVersions(int unit, int& driverVersion, int& firmware, int& logic) {
  driverVersion = DriverVersion;
  firmware = 0;
  logic = 0;
  // Without a device this is still a success with both versions 0, which ValidateFpgaVersion
  // accepts.
  if (Device == nullptr) return QRN55_STATUS_SUCCESS;
  if (unit < 0) return QRN55_STATUS_INVALID_UNIT;
  const int status = QRN55_ServiceGetUnitHardware(Driver, DeviceIndex, unit, &firmware, &logic);
  // An FPGA that was never loaded reads as 255.
  if (logic == 255) logic = 0;
  return status;
}

bool ValidateFpgaVersion(std::span<char> message) {
  constexpr int kFpgaWithFirmware8 = 16;
  constexpr int kFirmwareForFpga16 = 8;
  int driverVersion = 0;
  int firmware = 0;
  int logic = 0;
  const int status = GetVersions(0, driverVersion, firmware, logic);
  if (status != QRN55_STATUS_SUCCESS) {
    GetErrorText(status, message);
    return false;
  }
  // 0 stands for no open device or an FPGA not loaded yet, so there is nothing to object to.
  // Otherwise only version 16 passes, and only with firmware 8 or later: 16 with firmware 7 is
  // refused, as is 15 with any firmware.
  if (logic == 0) return true;
  if (logic == kFpgaWithFirmware8) {
    if (firmware >= kFirmwareForFpga16) return true;
    Strings::Assign(message, "Firmware (");
    Decode::Integer(firmware, message, 0);
    Strings::Concat(message, ") incompatible with FPGA");
    Decode::Integer(logic, message, 0);
    Strings::Concat(message, ")");
    return false;
  }
  Strings::Assign(message, "QRN5+5: incorrect FPGA version (");
  Decode::Integer(logic, message, 0);
  Strings::Concat(message, ")");
  return false;
}

int SoundOn(double frequency, double volume) {
  if (Device == nullptr) return kNotOpen;
  const double pitch = (frequency - kLowestTone) / kToneRange * kToneVolts;
  int status = QRN55_ControlOutputWrite(Device, 0, 0, ToneVolts(pitch));
  if (status != QRN55_STATUS_SUCCESS) return status;
  // The volume is inverted: 1 gives 0 V, 0.25 gives 3.75 V and 0 gives 5 V.
  status = QRN55_ControlOutputWrite(Device, 0, 1, ToneVolts(kToneVolts - kToneVolts * volume));
  if (status != QRN55_STATUS_SUCCESS) return status;
  SoundActive = true;
  return QRN55_STATUS_SUCCESS;
}

int SoundOff() { return SoundIsOn() ? DeactivateSound() : QRN55_STATUS_SUCCESS; }

bool SoundIsOn() { return Device != nullptr && SoundActive; }

void ActivateLogging() {
  // Lifts the log out of kLogOff, where SetLoggingMode would ignore the request.
  if (DebugStatus == kLogOff) DebugStatus = kLogIdle;
  SetLoggingMode(true, false);
}

bool SetLogging(bool on) {
  SetLoggingMode(on, !on);
  return IsLogging();
}

bool IsLogging() {
  // A request still waiting for the driver counts as logging, so SetLogging(true) can give true
  // before any log exists.
  return DebugStatus == kLogRequested || DebugStatus == kLogOpened || DebugStatus == kLogWriting;
}

void GetErrorText(int code, std::span<char> text) {
  if (text.empty()) return;
  constexpr char kDriverName[] = "QRN55Driver.dll";
  Strings::Clear(text);
  switch (code) {
    case kDriverNotFound:
      Strings::Assign(text, kDriverName);
      Strings::Concat(text, " not found.");
      break;
    case kFunctionNotFound:
      Strings::Assign(text, "Function not found in ");
      Strings::Concat(text, kDriverName);
      Strings::Concat(text, ".");
      break;
    case kDriverNotLoaded:
      Strings::Assign(text, kDriverName);
      Strings::Concat(text, " not loaded.");
      break;
    case kDriverTooOld:
      Strings::Assign(text, kDriverName);
      Strings::Concat(text, " too old.");
      break;
    case kNotSupported:
      Strings::Assign(text, "Function not supported.");
      break;
    case kNotOpen:
      Strings::Assign(text, "Driver not opened.");
      break;
    case kNoDevice:
      Strings::Assign(text, "No Device.");
      break;
    case kDeviceNotAvailable:
      Strings::Assign(text, "Device is not available.");
      break;
    case kDeviceNotFound:
      Strings::Assign(text, "Device not found.");
      break;
    case kDriverVersion:
      Strings::Assign(text, "QRN5+5 driver (v");
      AppendVersions(text);
      Strings::Concat(text, ") must be at least v");
      Decode::Integer(kRequiredDriverVersion, text, 0);
      Strings::Concat(text, "/");
      Decode::Integer(kRequiredServiceVersion, text, 0);
      Strings::Concat(text, ".");
      break;
    case kSlotConfiguration:
      Strings::Assign(text, "Slot configuration error.");
      break;
    case kFIFOOverflow:
      Strings::Assign(text, "FIFO overflow.");
      break;
    case kAllocation:
      Strings::Assign(text, "Allocation error.");
      break;
    case kInternal:
      Strings::Assign(text, "Internal error.");
      break;
    case kAcquisitionTimeout:
      Strings::Assign(text, "Acquisition Timeout.");
      break;
    case QRN55_STATUS_LOG_CREATE:
      Strings::Assign(text, "The QRN 5+5 data log could not be created or written whole.");
      break;
    default:
      // The most specific cause comes first: a unit that is there but unusable, then a missing
      // master or slave, and last the driver's own text. Units are counted from 1 for the reader,
      // so FaultyUnit 0 is shown as "Unit 1".
      if (code == QRN55_ERROR_DeviceNotAvailable() && FaultyUnit >= 0) {
        Strings::Assign(text, "Unit ");
        Decode::Integer(FaultyUnit + 1, text, 0);
        Strings::Concat(text, " cannot be used: ");
        Strings::Concat(text, UnitFault(FaultyUnitStatus));
        Strings::Concat(text, ".");
      } else if (code == QRN55_ERROR_DeviceNotAvailable() && MasterMissing) {
        Strings::Assign(text, "Slave unit found, Master unit not available");
      } else if (code == QRN55_ERROR_DeviceNotAvailable() && SlaveMissing) {
        Strings::Assign(text, "Master unit found, Slave unit not available");
      } else {
        QRN55_GetStatusDescription(code, text.data(), static_cast<int>(text.size()));
      }
  }
  if (OpenFailed) {
    Strings::Concat(text, " (v");
    AppendVersions(text);
    Strings::Concat(text, ")");
  }
  if (code == kNoDevice || code == kDeviceNotAvailable) {
    Strings::Concat(text, " Please, check power and connections.");
  }
}

}  // namespace QRN55Interface
