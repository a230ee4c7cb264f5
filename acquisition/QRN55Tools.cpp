// The device information record: its set-up, its conversion, validation and
// transfer to and from a unit's EEPROM, the debug dumps and the notebook
// listing. The calibration text file, joining and splitting, the firmware
// and the AD/DA calibration live in the QRN55Tools*.cpp files beside this.
#include "acquisition/QRN55Tools.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Common/QRN55/Driver/QRN55.h"
#include "acquisition/QRN55Firmware.h"
#include "acquisition/QRN55Interface.h"
#include "acquisition/ZRV.h"
#include "foundation/Bytes.h"
#include "foundation/Decode.h"
#include "foundation/FileReplace.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "foundation/TextFile.h"
#include "numerics/VectorInt.h"

namespace QRN55Tools {

// The one working record. The set-up functions and Update functions below change it in place, a
// write sends it to a unit, and a read replaces it only after the new record has passed its
// checks.
QRN55DeviceInfo DeviceInformation = {};
char ErrorMessage[128] = "";
// Name of the field or step that failed last. GetErrorText puts it into the message when the code
// is CompareFailed, so whoever returns that code must set this first.
char CompareError[80] = "";
bool DebugWrite = false;
std::int32_t DebugIndex = 0;

namespace {

// Field offsets in the record's image.
constexpr std::int32_t kUnitSerialOffset = 0;
constexpr std::int32_t kDeviceSerialOffset = 32;
constexpr std::int32_t kDescriptionOffset = 64;
constexpr std::int32_t kNumbersOffset = 96;  // eight int32, model first
constexpr std::int32_t kNumbersCount = 8;
constexpr std::int32_t kCalibrationOffset = 128;  // 28 doubles
// The asserts below tie this to the layout: 128 + 8 * 28 = 352, where the reserved block starts. A
// changed channel count stops the build instead of shifting the fields of units already written.
constexpr std::int32_t kCalibrationCount = 2 * InputChannels + 2 * OutputChannels;
constexpr std::int32_t kReserved2Offset = 352;
constexpr std::int32_t kVersionNumbersOffset = 384;  // revision, firmware, production
constexpr std::int32_t kVersionNumbersCount = 3;
constexpr std::int32_t kEEPROMVersionOffset = 396;
constexpr std::int32_t kCRCOffset = 400;
constexpr std::int32_t kWriteDateOffset = 404;
constexpr std::int32_t kReserved3Offset = 436;
static_assert(kCalibrationOffset + 8 * kCalibrationCount == kReserved2Offset);
static_assert(kReserved2Offset + 32 == kVersionNumbersOffset);
static_assert(kVersionNumbersOffset + 4 * kVersionNumbersCount == kEEPROMVersionOffset);
static_assert(kReserved3Offset + 76 == DeviceInfoSize);

// Both transfer directions move whole blocks of this size, also when the data ends inside the last
// one.
constexpr std::int32_t kChunk = QRN55_SERVICE_EEPROM_BLOCK_SIZE;
constexpr int kWriteAttempts = 6;
// QRN55Interface's code for "Driver not opened.".
constexpr std::int32_t kDriverNotOpen = -6;

constexpr char kDescription[] = "VRNL QRN55";
// All four bytes of the field, the terminator included, because it is copied with copy_n.
constexpr char kVersion3[4] = {'v', '0', '3', '\0'};

// Serial digit positions.
constexpr int kRevisionDigits = 6;
// A field runs up to the start of the next one: two digits of revision at 6, two of firmware at 8,
// four of production at 10, and one type digit at 14. Positions 0 to 5 belong to the unit's own
// number and are not rewritten by the Update functions.
constexpr int kFirmwareDigits = 8;
constexpr int kProductionDigits = 10;
constexpr int kTypeDigit = 14;

// One field list serves both directions: the mode given to Bytes::InitProcs beforehand decides
// whether the fields are packed into the image or filled from it. A new field therefore needs
// adding here once, and in SwapDeviceInformation if it is numeric.
void WalkDeviceInfo(QRN55DeviceInfo& r) {
  Bytes::ProcessPoly8(kUnitSerialOffset, r.unitSerialNumber, 32);
  Bytes::ProcessPoly8(kDeviceSerialOffset, r.deviceSerialNumber, 32);
  Bytes::ProcessPoly8(kDescriptionOffset, r.description, 32);
  std::int32_t* numbers[kNumbersCount] = {&r.model,          &r.unitCount,
                                          &r.unitIndex,      &r.inputFifoSize,
                                          &r.outputFifoSize, &r.sequenceCounterDelay,
                                          &r.pipelineLength, &r.reserved1};
  for (int i = 0; i < kNumbersCount; ++i) Bytes::ProcessInt32(kNumbersOffset + 4 * i, *numbers[i]);
  // The four arrays lie end to end, scales before offsets and inputs before outputs, and finish
  // exactly at kReserved2Offset.
  std::int32_t offset = kCalibrationOffset;
  Bytes::ProcessPoly64(offset, r.inputCalibrationScale, InputChannels);
  offset += 8 * InputChannels;
  Bytes::ProcessPoly64(offset, r.inputCalibrationOffset, InputChannels);
  offset += 8 * InputChannels;
  Bytes::ProcessPoly64(offset, r.outputCalibrationScale, OutputChannels);
  offset += 8 * OutputChannels;
  Bytes::ProcessPoly64(offset, r.outputCalibrationOffset, OutputChannels);
  Bytes::ProcessPoly8(kReserved2Offset, r.reserved2, 32);
  Bytes::ProcessInt32(kVersionNumbersOffset, r.revision);
  Bytes::ProcessInt32(kVersionNumbersOffset + 4, r.firmware);
  Bytes::ProcessInt32(kVersionNumbersOffset + 8, r.production);
  Bytes::ProcessPoly8(kEEPROMVersionOffset, r.eepromVersion, 4);
  Bytes::ProcessCard32(kCRCOffset, r.crc);
  Bytes::ProcessPoly8(kWriteDateOffset, r.writeDate, 32);
  Bytes::ProcessPoly8(kReserved3Offset, r.reserved3, 76);
}

// The sum runs over the whole image, the crc field included, so callers set crc to 0 first to get
// a result that does not depend on the old one.
std::uint32_t ByteSum(const QRN55DeviceInfo& record) {
  std::uint8_t image[DeviceInfoSize];
  RecordToImage(record, image);
  return static_cast<std::uint32_t>(VectorInt::Checksum8(image, DeviceInfoSize));
}

// Positions first .. first + count - 1 get the digits of value, the units
// digit last; digits above those are dropped.
void SetSerialDigits(int first, int count, std::int32_t value) {
  char serial[SerialLength + 1];
  GetUnitSerialNumber(serial);
  SetUnitSerialNumber(serial);  // a short serial is padded first
  GetUnitSerialNumber(serial);
  // A negative value counts as 0; its remainders would be negative and give characters below '0'.
  std::int32_t rest = std::max(value, 0);
  // Filled from the right. Production 123 at first = 10, count = 4 puts '3' at 13, '2' at 12, '1'
  // at 11 and '0' at 10, while 12345 leaves "2345".
  for (int position = first + count - 1; position >= first; --position) {
    serial[position] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  AsciiToUnicode(serial, DeviceInformation.unitSerialNumber);
}

void SetCompareError(std::span<const char> field) { Strings::Assign(CompareError, field); }

bool IsVersion(const QRN55DeviceInfo& record, std::span<const char> version) {
  return Strings::Equal(record.eepromVersion, version);
}

// Puts a calibration value that is no finite number back to its default and
// tells the operator which one it was.
void RepairCalibration(QRN55DeviceInfo& record, std::int32_t unit) {
  // Works on the record passed in, not on the EEPROM, so the bad value stays in the unit until the
  // record is written back. The message counts units from 1 but array elements from 0.
  const auto mend = [unit](std::span<double> values, std::span<const char> name,
                           double defaultValue) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (std::isfinite(values[i])) continue;
      char message[128] = "QRN5+5 unit ";
      Decode::Integer(unit + 1, message, 0);
      Strings::Concat(message, ": ");
      Strings::Concat(message, name);
      Decode::Integer(static_cast<std::int32_t>(i), message, 0);
      Strings::Concat(message, " was no number, set to its default.");
      TermIO::WriteAlertLine(message);
      values[i] = defaultValue;
    }
  };
  // The defaults are those of InitCalibInformation: DefaultScale for a scale, 0 for an offset.
  mend(record.inputCalibrationScale, "input_calibration_scale", DefaultScale);
  mend(record.inputCalibrationOffset, "input_calibration_offset", 0.0);
  mend(record.outputCalibrationScale, "output_calibration_scale", DefaultScale);
  mend(record.outputCalibrationOffset, "output_calibration_offset", 0.0);
}

// With "QRN55EEPROMDebug.On": the record as a calibration text file named by
// its serial and the dump number, followed by a line naming the operation
// and, when there is one, the failure.
void WriteDebugDeviceInformation(std::span<const char> name, const QRN55DeviceInfo& record,
                                 std::span<const char> message) {
  if (!DebugWrite) return;
  char serial[SerialLength + 1];
  UnicodeToAscii(record.unitSerialNumber, serial);
  char fileName[64] = "QRN55Calib_";
  char six[7] = "";
  Strings::Substring(six, serial, 0, std::min(Strings::Length(serial), 6));
  Strings::Concat(fileName, six);
  Strings::Concat(fileName, "_");
  // The number is decoded to a width of three and its blanks become zeros, so dump 7 is named
  // "007" and the files sort in the order they were made.
  char number[4] = "";
  Decode::Integer(DebugIndex, number, 3);
  for (char& c : number) {
    if (c == ' ') c = '0';
  }
  Strings::Concat(fileName, number);
  Strings::Concat(fileName, ".txt");
  // Wrapping after 999 keeps the number within three digits; from then on a dump can take the name
  // of an earlier one with the same serial. The count also moves on when the file cannot be
  // opened.
  DebugIndex = (DebugIndex + 1) % 1000;

  FileReplace::Replacement replacement;
  // A dump that cannot be started is dropped without a message, so debugging does not make the
  // read or write itself fail.
  if (!FileReplace::Begin(fileName, nullptr, replacement)) return;
  // The text file reads its lines back for the CRC: the temporary is open for
  // reading and writing.
  replacement.handle.mode |= IOBytes::ModeRead;
  // The text pass takes a record it may change, so it gets a copy and the caller's record stays as
  // it was.
  QRN55DeviceInfo dumped = record;
  ProcessDeviceInfoAsASCII(replacement.handle, dumped, true, true);
  char function[256] = "";
  Strings::Assign(function, name);
  if (Strings::Length(message) > 0) {
    Strings::Concat(function, ": ");
    Strings::Concat(function, message);
  }
  TextFile::ProcessString("Function", function);
  FileReplace::Commit(replacement);
}

}  // namespace

// ---- Record set-up ------------------------------------------------------------

void InitDeviceAndVrnlInformation(std::int32_t unitIndex, std::int32_t unitCount,
                                  std::int32_t revision, std::int32_t firmware,
                                  std::int32_t production, std::span<const char> serial) {
  QRN55DeviceInfo& r = DeviceInformation;
  // Everything starts from zero, so that no date, checksum or reserved byte of an earlier record
  // is carried over.
  r = QRN55DeviceInfo{};
  Strings::Assign(r.description, kDescription);
  r.model = 1;
  r.unitCount = unitCount;
  r.unitIndex = unitIndex;
  r.inputFifoSize = DefaultFifoSize;
  r.outputFifoSize = DefaultFifoSize;
  r.sequenceCounterDelay = 2;
  std::copy_n(kVersion3, 4, r.eepromVersion);
  r.revision = revision;
  r.firmware = firmware;
  r.production = production;
  InitCalibInformation();
  // The serial must be in place before the next two calls, which overwrite digits 6 to 14 with the
  // type and version numbers. Only the first six characters of the argument survive.
  // UpdateDeviceSerialNumbers comes last because it copies the finished serial.
  SetUnitSerialNumber(serial);
  UpdateDeviceType();
  UpdateVrnlFields();
  UpdateDeviceSerialNumbers();
  // Units 0 and 1 both get the default scaling, whatever unitCount says, so the interface keeps no
  // calibration from an earlier set-up for either of them.
  SyncDacScaling(0);
  SyncAdcScaling(0);
  SyncDacScaling(1);
  SyncAdcScaling(1);
}

void InitDeviceInformation(std::int32_t unitIndex, std::int32_t unitCount,
                           std::span<const char> serial) {
  // Zero version numbers also set serial digits 6 to 13 to '0', even if the given serial had
  // others there.
  InitDeviceAndVrnlInformation(unitIndex, unitCount, 0, 0, 0, serial);
}

// Changes the record only. The interface goes on with its old scaling until SyncDacScaling and
// SyncAdcScaling are called.
void InitCalibInformation() {
  QRN55DeviceInfo& r = DeviceInformation;
  std::fill_n(r.inputCalibrationScale, InputChannels, DefaultScale);
  std::fill_n(r.inputCalibrationOffset, InputChannels, 0.0);
  std::fill_n(r.outputCalibrationScale, OutputChannels, DefaultScale);
  std::fill_n(r.outputCalibrationOffset, OutputChannels, 0.0);
}

void SetUnitSerialNumber(std::span<const char> text) {
  SetUnitSerialNumber(DeviceInformation, text);
}

// Brings any text to the full length: a longer one is cut, a shorter one gets zeros on the right,
// so "123456" becomes "123456000000000". The characters are not checked for being digits;
// ValidateDeviceInformation does that.
void SetUnitSerialNumber(QRN55DeviceInfo& record, std::span<const char> text) {
  char serial[SerialLength + 1] = "";
  Strings::Substring(serial, text, 0, std::min(Strings::Length(text), SerialLength));
  for (int i = Strings::Length(serial); i < SerialLength; ++i) serial[i] = '0';
  // The padding overwrote the old terminator, so the text must be closed again before its length
  // is taken.
  serial[SerialLength] = '\0';
  AsciiToUnicode(serial, record.unitSerialNumber);
}

void GetUnitSerialNumber(std::span<char> text) {
  UnicodeToAscii(DeviceInformation.unitSerialNumber, text);
}

void UnicodeToAscii(std::span<const std::uint8_t, 32> descriptor, std::span<char> text) {
  char ascii[SerialLength + 1] = "";
  // A descriptor holds its total length, a type byte, then two bytes per character, low byte
  // first. A length below 3 has no character and gives an empty text; without this test a length
  // of 0 would make n = -1 and put the terminator before the array.
  if (descriptor[0] >= 3) {
    // A length of 32 gives (32 - 2) / 2 = 15 characters. The length byte may come from an EEPROM
    // and be as large as 255, so the limit keeps the loop inside the descriptor and the local
    // text.
    const int n = std::min((descriptor[0] - 2) / 2, SerialLength);
    for (int i = 0; i < n; ++i) ascii[i] = static_cast<char>(descriptor[2 + 2 * i]);
    ascii[n] = '\0';
  }
  Strings::Assign(text, ascii);
}

void AsciiToUnicode(std::span<const char> text, std::span<std::uint8_t, 32> descriptor) {
  // Clearing first leaves zeros in the high bytes and behind the text. ValidateDeviceInformation
  // compares all 32 bytes against this form.
  std::fill(descriptor.begin(), descriptor.end(), std::uint8_t{0});
  const int n = std::min(Strings::Length(text), SerialLength);
  descriptor[0] = static_cast<std::uint8_t>(2 + 2 * n);
  descriptor[1] = 3;
  for (int i = 0; i < n; ++i) descriptor[2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
}

void UpdateDeviceType() {
  const QRN55DeviceInfo& r = DeviceInformation;
  // 0 is a single unit, 1 the first of several, 2 any later one. With unitCount 2, index 0 gives
  // '1' and index 1 gives '2'.
  const std::int32_t type = r.unitCount <= 1 ? 0 : (r.unitIndex == 0 ? 1 : 2);
  SetSerialDigits(kTypeDigit, 1, type);
}

// Copies the three numbers into the serial, which has room for their low digits only: a revision
// of 123 shows as "23" there, while the record's own field keeps the full value.
void UpdateVrnlFields() {
  SetSerialDigits(kRevisionDigits, 2, DeviceInformation.revision);
  SetSerialDigits(kFirmwareDigits, 2, DeviceInformation.firmware);
  SetSerialDigits(kProductionDigits, 4, DeviceInformation.production);
  DeviceInformation.pipelineLength = 0;
}

void UpdateDeviceSerialNumbers() {
  // The device's serial is that of its first unit. For any other index the field stays as it is,
  // so the caller must have filled it; validation on reading demands a full row of digits there.
  if (DeviceInformation.unitIndex != 0) return;
  char serial[SerialLength + 1];
  GetUnitSerialNumber(serial);
  // The whole field goes to the EEPROM and into the checksum, so nothing of an earlier text may
  // remain behind the new one.
  std::fill_n(DeviceInformation.deviceSerialNumber, 32, '\0');
  Strings::Assign(DeviceInformation.deviceSerialNumber, serial);
}

void UpdateDeviceDate() {
  std::fill_n(DeviceInformation.writeDate, 32, '\0');
  RealTime::ToAltDate(RealTime::GetCalendarTime(), DeviceInformation.writeDate, true, false);
}

// Has to follow the last change to the record; any field altered afterwards makes the stored sum
// wrong, and a later read would reject the record.
void UpdateCRC() {
  DeviceInformation.crc = 0;
  DeviceInformation.crc = ByteSum(DeviceInformation);
}

namespace {

// Unless the interface scales by itself, the AD/DA layer converts volts with
// factors it took from the interface's scaling when it opened: they are taken
// again, so that a new calibration counts from the next conversion on (the
// second pass of a calibration measures through the first one's result).
void RenewConversionFactors() {
  if (ZRV::GetBoardType() == ZRVBase::BoardQRN55 && ZRV::Status() != ZRV::StateClosed) {
    // Sets the scaling switch to the state it already has; the call is made for the renewal of the
    // factors, not to change the switch.
    ZRV::EnableScaling(ZRV::ScalingIsEnabled());
  }
}

}  // namespace

// The argument chooses the unit in the interface only. The values come from DeviceInformation, so
// that must hold this unit's record at the time. The factors are renewed once, after the last
// channel is set.
void SyncDacScaling(std::int32_t unit) {
  for (int channel = 0; channel < OutputChannels; ++channel) {
    QRN55Interface::SetDacScale(unit, channel, DeviceInformation.outputCalibrationScale[channel],
                                DeviceInformation.outputCalibrationOffset[channel]);
  }
  RenewConversionFactors();
}

void SyncAdcScaling(std::int32_t unit) {
  for (int channel = 0; channel < InputChannels; ++channel) {
    QRN55Interface::SetAdcScale(unit, channel, DeviceInformation.inputCalibrationScale[channel],
                                DeviceInformation.inputCalibrationOffset[channel]);
  }
  RenewConversionFactors();
}

// ---- Conversion and validation ------------------------------------------------------

void SwapDeviceInformation(DeviceInfoImage image) {
  // The EEPROM image is little-endian, so such a host has nothing to do. Elsewhere the swap undoes
  // itself when repeated, which lets one function serve both reading and writing.
  if constexpr (std::endian::native == std::endian::little) return;
  std::uint8_t* bytes = image.data();
  Bytes::SwapByte4Array(bytes + kNumbersOffset, bytes + kNumbersOffset, kNumbersCount);
  Bytes::SwapByte8Array(bytes + kCalibrationOffset, bytes + kCalibrationOffset, kCalibrationCount);
  // Stops after the three integers: the version text right behind them is made of single bytes and
  // must keep its order.
  Bytes::SwapByte4Array(bytes + kVersionNumbersOffset, bytes + kVersionNumbersOffset,
                        kVersionNumbersCount);
  Bytes::SwapByte4Array(bytes + kCRCOffset, bytes + kCRCOffset, 1);
}

void RecordToImage(const QRN55DeviceInfo& record, DeviceInfoImage image) {
  // The walk takes a changeable record because it also serves the other direction, hence the copy.
  QRN55DeviceInfo walked = record;
  // Bytes holds the buffer and the mode between calls, so the walk has to stand between InitProcs
  // and InitModule, and no other use of Bytes' processing may be started within it.
  Bytes::InitProcs(std::as_writable_bytes(std::span<std::uint8_t>(image)), Bytes::kPack);
  WalkDeviceInfo(walked);
  Bytes::InitModule();
}

void ImageToRecord(std::span<const std::uint8_t, DeviceInfoSize> image, QRN55DeviceInfo& record) {
  // InitProcs wants writable bytes, and the caller's image is const.
  std::uint8_t copy[DeviceInfoSize];
  std::copy(image.begin(), image.end(), copy);
  Bytes::InitProcs(std::as_writable_bytes(std::span<std::uint8_t>(copy)), Bytes::kCopy);
  WalkDeviceInfo(record);
  Bytes::InitModule();
}

// Stops at the first field that fails and leaves its name in CompareError. The checksum and the
// calibration values are not looked at here.
bool ValidateDeviceInformation(const QRN55DeviceInfo& record) {
  char serial[SerialLength + 1];
  UnicodeToAscii(record.unitSerialNumber, serial);
  std::uint8_t again[32];
  AsciiToUnicode(serial, again);
  // Encoding the decoded serial again must give the same 32 bytes. This finds a wrong length or
  // type byte, a high byte that is not zero and leftovers behind the text, all of which
  // UnicodeToAscii passes over.
  if (!Bytes::Equal(again, record.unitSerialNumber, 32)) {
    SetCompareError("unit_serial_number_1");
    return false;
  }
  if (!ValidateAllDigits(serial)) {
    SetCompareError("unit_serial_number_2");
    return false;
  }
  if (!ValidateAllDigits(record.deviceSerialNumber)) {
    SetCompareError("device_serial_number");
    return false;
  }
  if (!Strings::Equal(record.description, kDescription)) {
    SetCompareError("description");
    return false;
  }
  // The older versions stay readable: ValidateCRC compares the sum for "v03" alone, and
  // FixOldFifoSize brings a "v01" record up to date.
  if (!IsVersion(record, "v03") && !IsVersion(record, "v02") && !IsVersion(record, "v01")) {
    SetCompareError("EEPROM_version");
    return false;
  }
  return true;
}

bool ValidateAllDigits(std::span<const char> text) {
  // The exact length is checked first, which also makes sure the scan below has that many
  // characters to look at.
  if (Strings::Length(text) != SerialLength) return false;
  return std::all_of(text.begin(), text.begin() + SerialLength,
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Records older than "v03" pass in any case and get the computed sum as their crc. For "v03" the
// stored value is kept, and 0 is accepted without comparison.
bool ValidateCRC(QRN55DeviceInfo& record) {
  const std::uint32_t stored = record.crc;
  record.crc = 0;
  const std::uint32_t sum = ByteSum(record);
  if (!IsVersion(record, "v03")) {
    record.crc = sum;
    return true;
  }
  // Put back before the comparison, so that after a failure the debug dump shows the value that
  // was read.
  record.crc = stored;
  if (stored != 0 && stored != sum) {
    SetCompareError("EEPROM_CRC");
    return false;
  }
  return true;
}

// Reports the first bad value in the order of the table, as the array's name with its index from
// 0. When all values are finite it returns false and leaves key alone.
bool FindNonFiniteCalibration(const QRN55DeviceInfo& record, std::span<char> key) {
  const struct {
    std::span<const double> values;
    std::span<const char> name;
  } arrays[] = {{record.inputCalibrationScale, "input_calibration_scale"},
                {record.inputCalibrationOffset, "input_calibration_offset"},
                {record.outputCalibrationScale, "output_calibration_scale"},
                {record.outputCalibrationOffset, "output_calibration_offset"}};
  for (const auto& array : arrays) {
    for (std::size_t i = 0; i < array.values.size(); ++i) {
      if (std::isfinite(array.values[i])) continue;
      Strings::Assign(key, array.name);
      Decode::Integer(static_cast<std::int32_t>(i), key, 0);
      return true;
    }
  }
  return false;
}

bool FixOldFifoSize() {
  // To be called before the record is written: DoWriteDeviceInformation sets the version to "v03",
  // after which the old FIFO sizes would no longer be recognised here. A second call returns false
  // for the same reason.
  if (!IsVersion(DeviceInformation, "v01")) return false;
  std::copy_n(kVersion3, 4, DeviceInformation.eepromVersion);
  DeviceInformation.inputFifoSize = DefaultFifoSize;
  DeviceInformation.outputFifoSize = DefaultFifoSize;
  return true;
}

// The flag tells where the code comes from, a file operation or the interface. The text is left in
// ErrorMessage, replacing the one before.
void GetErrorText(std::int32_t code, bool isFileError) {
  if (isFileError) {
    IOFiles::Message(code, ErrorMessage);
  } else if (code == CompareFailed) {
    Strings::Assign(ErrorMessage, "Compare failed (");
    Strings::Concat(ErrorMessage, CompareError);
    Strings::Concat(ErrorMessage, ").");
  } else {
    QRN55Interface::GetErrorText(code, ErrorMessage);
  }
}

// ---- EEPROM transfer ------------------------------------------------------------

std::int32_t ReadFromEEPROM(std::int32_t unit, std::span<std::uint8_t> buffer,
                            std::int32_t address) {
  // After a failure the buffer holds the blocks read so far and zeros behind them, not old
  // contents.
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  if (QRN55Interface::Driver == nullptr) return kDriverNotOpen;
  if (unit < 0) return QRN55_STATUS_INVALID_UNIT;
  const auto size = static_cast<std::int32_t>(buffer.size());
  for (std::int32_t at = 0; at < size; at += kChunk) {
    std::uint8_t chunk[kChunk] = {};
    const QRN55Status status = QRN55_ServiceReadEEPROM(
        QRN55Interface::Driver, QRN55Interface::DeviceIndex, unit, address + at, kChunk, chunk);
    if (status != 0) return status;
    // The last block is read in full, but only the part that fits goes into the buffer.
    std::copy_n(chunk, std::min(kChunk, size - at), buffer.begin() + at);
  }
  return 0;
}

std::int32_t DoWriteToEEPROM(std::int32_t unit, std::span<const std::uint8_t> data,
                             std::int32_t address, bool& wroteAny) {
  wroteAny = false;
  if (QRN55Interface::Driver == nullptr) return kDriverNotOpen;
  if (unit < 0) return QRN55_STATUS_INVALID_UNIT;
  QRN55DriverHandle driver = QRN55Interface::Driver;
  const std::int32_t device = QRN55Interface::DeviceIndex;
  // The unit must be unlocked for the writes. If that fails, nothing was written and there is
  // nothing to lock again.
  QRN55Status status = QRN55_ServiceUnlock(driver, device, unit, 1);
  if (status != 0) return status;
  const auto size = static_cast<std::int32_t>(data.size());
  // The chunk of data at `at`, zero beyond its end.
  const auto chunkOf = [&](std::int32_t at, std::uint8_t(&chunk)[kChunk]) {
    // When the data does not fill its last block, the rest of that block is written as zeros,
    // replacing what the EEPROM held there. The comparison expects the same zeros.
    std::fill_n(chunk, kChunk, std::uint8_t{0});
    std::copy_n(data.begin() + at, std::min(kChunk, size - at), chunk);
  };
  for (std::int32_t at = 0; status == 0 && at < size; at += kChunk) {
    std::uint8_t chunk[kChunk];
    chunkOf(at, chunk);
    status = QRN55_ServiceWriteEEPROM(driver, device, unit, address + at, kChunk, chunk);
    if (status == 0) wroteAny = true;
  }
  // Checking starts only after every block has been written, and is skipped if a write failed.
  for (std::int32_t at = 0; status == 0 && at < size; at += kChunk) {
    std::uint8_t expected[kChunk];
    chunkOf(at, expected);
    std::uint8_t readBack[kChunk] = {};
    status = QRN55_ServiceReadEEPROM(driver, device, unit, address + at, kChunk, readBack);
    if (status == 0 && !Bytes::Equal(expected, readBack, kChunk)) {
      SetCompareError("EEPROM_compare");
      status = CompareFailed;
    }
  }
  // Both loops end by their status instead of returning, so each path after a successful unlock
  // comes through here. The result of locking is not kept, which leaves the earlier status for the
  // caller.
  QRN55_ServiceUnlock(driver, device, unit, 0);
  return status;
}

std::int32_t WriteToEEPROM(std::int32_t unit, std::span<const std::uint8_t> data,
                           std::int32_t address, bool& wroteAny) {
  wroteAny = false;
  std::int32_t status = 0;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    bool wrote = false;
    status = DoWriteToEEPROM(unit, data, address, wrote);
    // Collected over the attempts: if the first one writes but compares wrongly and the second
    // cannot unlock, the loop ends with the second's status while wroteAny stays true, telling the
    // caller that the EEPROM was touched.
    wroteAny = wroteAny || wrote;
    // An attempt that wrote nothing failed at the start and would again.
    if (status == 0 || !wrote) break;
  }
  return status;
}

bool ReadDeviceInformation(std::int32_t unit) {
  return DoReadDeviceInformation("ReadDeviceInformation", unit);
}

bool WriteDeviceInformation(std::int32_t unit) {
  return DoWriteDeviceInformation("WriteDeviceInformation", unit);
}

bool DoReadDeviceInformation(std::span<const char> name, std::int32_t unit) {
  std::uint8_t image[DeviceInfoSize];
  const std::int32_t status = ReadFromEEPROM(unit, image, DeviceInfoAddress);
  if (status != 0) {
    GetErrorText(status, false);
    return false;
  }
  // Swapping comes before unpacking, since ImageToRecord expects numbers in the host's byte order.
  SwapDeviceInformation(image);
  // Read into a local record, so a failed transfer or check leaves DeviceInformation and the
  // interface's scaling as they were.
  QRN55DeviceInfo record;
  ImageToRecord(image, record);
  if (!ValidateDeviceInformation(record) || !ValidateCRC(record)) {
    // Both validators have set CompareError by now. The text is made before the dump because the
    // dump quotes ErrorMessage.
    GetErrorText(CompareFailed, false);
    WriteDebugDeviceInformation(name, record, ErrorMessage);
    return false;
  }
  WriteDebugDeviceInformation(name, record, "");
  // Comes after the checksum test, which must see the values as stored, and after the dump, which
  // should show them unrepaired. It has to precede the two syncs, or the bad values would reach
  // the interface.
  RepairCalibration(record, unit);
  DeviceInformation = record;
  SyncDacScaling(unit);
  SyncAdcScaling(unit);
  return true;
}

bool DoWriteDeviceInformation(std::span<const char> name, std::int32_t unit) {
  // Version, serial and date are all part of the sum, so UpdateCRC follows them. These changes
  // stay in DeviceInformation even if the transfer then fails.
  std::copy_n(kVersion3, 4, DeviceInformation.eepromVersion);
  UpdateDeviceSerialNumbers();
  UpdateDeviceDate();
  UpdateCRC();
  // Dumped before the transfer, so the file shows what was about to be written and says nothing
  // about the outcome.
  WriteDebugDeviceInformation(name, DeviceInformation, "");
  std::uint8_t image[DeviceInfoSize] = {};
  RecordToImage(DeviceInformation, image);
  SwapDeviceInformation(image);
  bool wroteAny = false;
  const std::int32_t status = WriteToEEPROM(unit, image, DeviceInfoAddress, wroteAny);
  if (status != 0) {
    GetErrorText(status, false);
    return false;
  }
  return true;
}

// ---- Other operations -------------------------------------------------------------

bool InitializeEEPROM(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  Strings::Assign(ErrorMessage, "Function requires \"Windows\".");
  return false;
}

namespace {

// A text field of the record as a line: it is what a unit's EEPROM held.
void WriteFieldLine(std::span<const char> label, std::span<const char> field) {
  char line[160] = {};
  Strings::Assign(line, label);
  Strings::ConcatEscaped(line, field);
  TermIO::WriteLine(line);
}

}  // namespace

void SerialNumbersToNotebook() {
  char serial[SerialLength + 1];
  GetUnitSerialNumber(serial);
  TermIO::WriteLn();
  // A ruler over the two serials, indented by the 22 characters of their labels: six digits of
  // number, then revision, firmware, production and type.
  TermIO::WriteLine("                      nnnnnnrrffddddt");
  WriteFieldLine("unit serial number:   ", serial);
  WriteFieldLine("device serial number: ", DeviceInformation.deviceSerialNumber);
}

namespace {

// Three (scale, offset) pairs a line after the 15-character label;
// continuation lines indented to the same column.
void WriteScaling(std::span<const char> label, std::span<const double> scales,
                  std::span<const double> offsets) {
  TermIO::WriteString(label);
  for (std::size_t i = 0; i < scales.size(); ++i) {
    // Breaks fall before the pairs 3, 6 and so on; the test for 0 keeps the first pair on the
    // label's line.
    if (i > 0 && i % 3 == 0) {
      TermIO::WriteLn();
      TermIO::WriteString("               ");
    }
    TermIO::WriteEngineering(scales[i], 9, 7);
    TermIO::WriteEngineering(offsets[i], 8, 7);
  }
  TermIO::WriteLn();
}

}  // namespace

void DeviceInformationToNotebook() {
  const QRN55DeviceInfo& r = DeviceInformation;
  SerialNumbersToNotebook();
  TermIO::WriteString("index: ");
  TermIO::WriteInt(r.unitIndex, 0);
  TermIO::WriteString(", count: ");
  TermIO::WriteInt(r.unitCount, 0);
  TermIO::WriteString(", model: ");
  TermIO::WriteInt(r.model, 0);
  TermIO::WriteString(", counter_delay: ");
  TermIO::WriteInt(r.sequenceCounterDelay, 0);
  TermIO::WriteString(", pipeline_length: ");
  TermIO::WriteInt(r.pipelineLength, 0);
  TermIO::WriteLn();
  // An empty date field is shown as "n.a.". Both branches are made spans because the arrays differ
  // in type and the operator needs a common one.
  WriteFieldLine("write_date: ", Strings::Length(r.writeDate) > 0 ? std::span<const char>(r.writeDate)
                                                                 : std::span<const char>("n.a."));
  TermIO::WriteString("input_fifo_size:  ");
  TermIO::WriteInt(r.inputFifoSize, 0);
  TermIO::WriteLn();
  TermIO::WriteString("output_fifo_size: ");
  TermIO::WriteInt(r.outputFifoSize, 0);
  TermIO::WriteLn();
  char version[40] = "EEPROM_version: \"";
  Strings::ConcatEscaped(version, r.eepromVersion);
  TermIO::WriteString(version);
  TermIO::WriteString("\", revision: ");
  TermIO::WriteInt(r.revision, 0);
  TermIO::WriteString(", firmware: ");
  TermIO::WriteInt(r.firmware, 0);
  TermIO::WriteString(", production: ");
  TermIO::WriteInt(r.production, 0);
  TermIO::WriteLn();
  WriteScaling("input scaling: ", r.inputCalibrationScale, r.inputCalibrationOffset);
  WriteScaling("output scaling:", r.outputCalibrationScale, r.outputCalibrationOffset);
}

void InitModule() {
  Strings::Clear(ErrorMessage);
  Strings::Clear(CompareError);
  FPGA_Params.state = 0;
  // Looked up once, here: creating or removing the file later has no effect until the module is
  // initialised again.
  DebugWrite = TellTaleFile::Exists("QRN55EEPROMDebug.On");
  DebugIndex = 0;
  // Also sends the default scaling for units 0 and 1 to QRN55Interface, and renews the AD/DA
  // layer's factors if that layer is open on this board.
  InitDeviceInformation(0, 1, "");
  std::fill_n(DacValues, 5, 0.0);
  QRN55Firmware::InitModule();
}

}  // namespace QRN55Tools
