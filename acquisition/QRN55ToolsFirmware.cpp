// The controller firmware: checking every unit against the program's image,
// writing the image (or a firmware file) to the start of a unit's EEPROM,
// the FIFO-size repair of old records, and the FPGA upload hooks.
#include <algorithm>

#include "acquisition/QRN55Firmware.h"
#include "acquisition/QRN55Interface.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRV.h"
#include "foundation/Decode.h"
#include "foundation/GLP.h"
#include "foundation/IOBase.h"
#include "foundation/IOFiles.h"
#include "foundation/SingleBlockFile.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "numerics/VectorInt.h"

namespace QRN55Tools {

// Compares the firmware version in each unit's record with the program's image and rewrites the
// EEPROM of units that are behind. UpdateFirmware acts on the flags from CheckFirmware, while
// WriteFirmware takes an image from a file; both end in DoUploadFirmware. Each record read
// replaces DeviceInformation, so that copy describes the unit handled last. Images wait in the
// shared SingleBlockFile::TempBuffer, which must not be reused until the upload is over. The FPGA
// functions only refuse, or read and reset a state number.
FPGAParams FPGA_Params;

namespace {

constexpr std::int32_t kChunk = 64;
constexpr std::int16_t kEndOfFile = -39;

void SetMessage(std::span<char> message, std::span<const char> text) {
  Strings::Assign(message, text);
}

// The units of the device, as the record read last says (at least one).
std::int32_t UnitsOfDevice() { return std::max(DeviceInformation.unitCount, 1); }

// The first outcome of a series of writes decides the message; after a
// failure later successes leave it.
class Outcome {
 public:
  // Only spans are kept, so the message buffer and the success text must outlive the object.
  Outcome(std::span<char> message, std::span<const char> success)
      : _message(message), _success(success) {}
  // Call it right after the write it reports, because the failure text is taken from ErrorMessage
  // at that moment.
  void Add(bool ok) {
    if (!_decided) SetMessage(_message, ok ? _success : std::span<const char>(ErrorMessage));
    _decided = true;
    _failed = _failed || !ok;
  }
  // Covers the whole series, whatever the message says. A series in which no unit needed writing
  // counts as not failed.
  bool Failed() const { return _failed; }

 private:
  std::span<char> _message;
  std::span<const char> _success;
  bool _decided = false;
  bool _failed = false;
};

}  // namespace

// With image version 11 and units at 12 and 9, minFirmware becomes 9 and needsFirmware true. All
// outputs are reset first, so an early return reads as nothing to do. DeviceInformation is left
// holding the last record read.
void CheckFirmware(std::span<char> message, const std::uint8_t*& image, std::int32_t& length,
                   std::int32_t& checksum, std::int32_t& version, std::int32_t& minFirmware,
                   bool& needsFirmware, bool& needsFifoFix) {
  Strings::Clear(message);
  needsFirmware = false;
  needsFifoFix = false;
  image = nullptr;
  length = 0;
  checksum = 0;
  version = 0;
  minFirmware = 0;
  // A tell-tale file of this name switches the check off; like a closed or different board, that
  // gives no message.
  if (ZRV::GetBoardType() != ZRVBase::BoardQRN55 || ZRV::Status() == ZRV::StateClosed ||
      TellTaleFile::Exists("QRN55AutoFirmware.Off")) {
    return;
  }
  QRN55Firmware::Get(image, length, checksum, version);
  std::int32_t unit = 0;
  // The number of units is known only once unit 0's record is read, so the test comes at the end
  // and unit 0 is always tried.
  do {
    // A failed read ends the scan, but flags already set by an earlier unit stay set.
    if (!ReadDeviceInformation(unit)) {
      SetMessage(message, ErrorMessage);
      return;
    }
    const std::int32_t firmware = DeviceInformation.firmware;
    if (minFirmware == 0 || firmware < minFirmware) minFirmware = firmware;
    if (firmware < version) needsFirmware = true;
    if (Strings::Equal(DeviceInformation.eepromVersion, "v01")) needsFifoFix = true;
    ++unit;
  } while (unit < DeviceInformation.unitCount);
}

// False also when the check could not be made. As a side effect the working copy is replaced by
// the records read.
bool FirmwareNeedsUpdating() {
  char message[128];
  const std::uint8_t* image;
  std::int32_t length, checksum, version, minFirmware;
  bool needsFirmware, needsFifoFix;
  CheckFirmware(message, image, length, checksum, version, minFirmware, needsFirmware,
                needsFifoFix);
  return needsFirmware || needsFifoFix;
}

// True means that nothing had to be done. After an attempt the result is false even if it
// succeeded, because board and interface have been closed; message and powerCycle tell the
// outcome.
bool UpdateFirmware(std::span<char> message, bool& powerCycle) {
  powerCycle = false;
  const std::uint8_t* image;
  std::int32_t length, checksum, version, minFirmware;
  bool needsFirmware, needsFifoFix;
  CheckFirmware(message, image, length, checksum, version, minFirmware, needsFirmware,
                needsFifoFix);
  if (!needsFirmware && !needsFifoFix) return true;
  bool done = false;
  if (needsFirmware) {
    done = DoUpdateFirmware(message, powerCycle, image, length, checksum, version, minFirmware);
  }
  // DoUploadFirmware already applies FixOldFifoSize to the record it writes, so this pass runs
  // only when no firmware was due or its update failed.
  if (needsFifoFix && !done) DoUpdateFifoSize(message, powerCycle);
  ZRV::Shutdown();
  QRN55Interface::Close();
  return false;
}

// The image must not lie in TempBuffer itself, since GetWorkSpace clears that area before the copy
// is made.
bool DoUpdateFirmware(std::span<char> message, bool& powerCycle, const std::uint8_t* image,
                      std::int32_t length, std::int32_t checksum, std::int32_t version,
                      std::int32_t minFirmware) {
  std::span<std::uint8_t> work;
  std::int32_t rounded = 0;
  if (image == nullptr || !GetWorkSpace(length, work, rounded)) {
    SetMessage(message, "QRN5+5 update: allocation error.");
    return false;
  }
  std::copy_n(image, length, work.begin());
  // Summed over the exact length, not the rounded one, and on the very copy that is uploaded
  // below.
  if (VectorInt::Checksum8(work.data(), length) != checksum) {
    SetMessage(message, "QRN5+5 firmware version v");
    Decode::Integer(minFirmware, message, 0);
    Strings::Concat(message, " < current version v");
    Decode::Integer(version, message, 0);
    Strings::Concat(message, ": CRC of stored firmware incorrect!");
    return false;
  }
  // Set before the loop, so a power cycle is asked for even when a write fails.
  powerCycle = true;
  Outcome outcome(message, "QRN5+5 Firmware has been updated.");
  // Taken before the loop, because each read inside it replaces the record the count comes from.
  const std::int32_t units = UnitsOfDevice();
  for (std::int32_t unit = 0; unit < units; ++unit) {
    // Units already at this version or newer are left alone: with image 11 and units at 12 and 9,
    // only the second is written. A unit whose record cannot be read is passed over.
    if (!ReadDeviceInformation(unit) || DeviceInformation.firmware >= version) continue;
    outcome.Add(UploadFirmware(work.first(static_cast<std::size_t>(length)), version, unit));
  }
  return !outcome.Failed();
}

bool DoUpdateFifoSize(std::span<char> message, bool& powerCycle) {
  Outcome outcome(message, "QRN5+5 EEPROM has been updated.");
  const std::int32_t units = UnitsOfDevice();
  for (std::int32_t unit = 0; unit < units; ++unit) {
    if (!ReadDeviceInformation(unit) || !FixOldFifoSize()) continue;
    // Unlike in DoUpdateFirmware, this is set only once a record is actually about to be written.
    powerCycle = true;
    outcome.Add(DoWriteDeviceInformation("UpdateFifoSize", unit));
  }
  return !outcome.Failed();
}

// Unit -1 stands for the whole device: unit 0 first, then unit 1 if the record counts two or more.
// A failure on unit 0 leaves unit 1 untouched.
bool UploadFirmware(std::span<const std::uint8_t> image, std::int32_t version, std::int32_t unit) {
  if (unit != -1) return DoUploadFirmware(image, version, unit);
  if (!DoUploadFirmware(image, version, 0)) return false;
  // The record just written is unit 0's.
  if (DeviceInformation.unitCount >= 2) return DoUploadFirmware(image, version, 1);
  return true;
}

bool DoUploadFirmware(std::span<const std::uint8_t> image, std::int32_t version,
                      std::int32_t unit) {
  // A longer image would run into the device information record at 0x3E00
  // and destroy the unit's identification and calibration.
  if (image.empty() || image.size() > static_cast<std::size_t>(MaxFirmwareLength)) {
    Strings::Assign(ErrorMessage, "Firmware image of ");
    Decode::Integer(static_cast<std::int32_t>(image.size()), ErrorMessage, 0);
    Strings::Concat(ErrorMessage, " bytes refused: it must have 1 to ");
    Decode::Integer(MaxFirmwareLength, ErrorMessage, 0);
    Strings::Concat(ErrorMessage, " bytes.");
    return false;
  }
  if (!QRN55Interface::DriverIsOpen()) {
    const std::int32_t status = QRN55Interface::OpenDriver();
    if (status != 0) {
      QRN55Interface::GetErrorText(status, ErrorMessage);
      return false;
    }
  }
  // The record is read before the image is written, so that storing the new version at the end
  // keeps the unit's other fields.
  if (!ReadDeviceInformation(unit)) return false;
  // Tells a failure before the first byte from one after it. If nothing was written, the old image
  // is still whole and must not be blanked.
  bool wroteAny = false;
  const std::int32_t status = WriteToEEPROM(unit, image, 0, wroteAny);
  if (status != 0) {
    GetErrorText(status, false);
    if (wroteAny) {
      // A unit must never boot a partial image: without its marker byte the
      // controller does not load anything.
      const std::uint8_t zeros[kChunk] = {};
      bool wrote = false;
      // The status is ignored, as the upload has already failed and the first error is the one to
      // report.
      WriteToEEPROM(unit, zeros, 0, wrote);
    }
    return false;
  }
  // Stored only after the whole image is written. After a failed upload the record still holds the
  // old version.
  DeviceInformation.firmware = version;
  UpdateVrnlFields();
  FixOldFifoSize();
  return DoWriteDeviceInformation("UploadFirmware", unit);
}

// Hands out the shared TempBuffer, not memory of its own: the next call clears what an earlier
// caller put there. On refusal the span is empty and the rounded size 0.
bool GetWorkSpace(std::int32_t size, std::span<std::uint8_t>& buffer, std::int32_t& roundedSize) {
  // The area is a multiple of 64 bytes: whatever fits it fits rounded up.
  static_assert(SingleBlockFile::kTempBufferSize % kChunk == 0);
  if (size < 0 || size > SingleBlockFile::kTempBufferSize) {
    Strings::Assign(ErrorMessage, "Temp. Buffer too small.");
    roundedSize = 0;
    buffer = {};
    return false;
  }
  // 100 gives 163 / 64 = 2 and so 128; 128 stays 128, and 0 stays 0. The fill below leaves zeros
  // in the padding.
  roundedSize = (size + kChunk - 1) / kChunk * kChunk;
  buffer =
      std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(SingleBlockFile::TempBuffer.data()),
                              static_cast<std::size_t>(roundedSize));
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  return true;
}

// The file must be exactly size bytes long. WriteFirmware looks the size up beforehand, so a file
// that changed length since then is refused.
bool LoadFile(std::span<const char> name, std::int32_t size, std::span<std::uint8_t> buffer) {
  if (size < 0 || static_cast<std::size_t>(size) > buffer.size()) {
    Strings::Assign(ErrorMessage, "Temp. Buffer too small.");
    return false;
  }
  IOBytes::FileHandle file;
  if (!IOBytes::Open(name, nullptr, IOBytes::ModeRead, file)) {
    IOFiles::Message(IOBase::Result, ErrorMessage);
    return false;
  }
  std::int32_t length = 0;
  bool ok = false;
  if (!IOBytes::GetLength(file, length)) {
    Strings::Assign(ErrorMessage, "Error getting file length.");
  } else if (length != size) {
    Strings::Assign(ErrorMessage, "Error: BytesToRead <> FileSize.");
  } else {
    std::int32_t count = size;
    const bool read = IOBytes::Read(file, count, buffer.data());
    // Reaching the end of the file is not an error by itself; the byte count below decides.
    if (!read && IOBase::Result != kEndOfFile) {
      Strings::Assign(ErrorMessage, "Error reading file.");
    } else if (count != size) {
      Strings::Assign(ErrorMessage, "Error reading all bytes.");
    } else {
      ok = true;
    }
  }
  IOBytes::Close(file);
  return ok;
}

// The header supplies the version that goes into the unit's record. It is not compared with the
// installed one, so an older file is written too. Unit -1 writes every unit UploadFirmware covers.
bool WriteFirmware(std::span<const char> fileName, std::int32_t unit) {
  std::int32_t size = 0;
  if (!IOFiles::Lookup(fileName, size)) {
    IOFiles::Message(IOBase::Result, ErrorMessage);
    return false;
  }
  std::span<std::uint8_t> work;
  std::int32_t rounded = 0;
  if (!GetWorkSpace(size, work, rounded) || !LoadFile(fileName, size, work)) return false;

  // No expiry applies to firmware, whatever the laboratory practice
  // setting; the header's checksum always counts.
  const bool enforce = GLP::Enforce;
  const double expiry = GLP::CalibExpiry;
  GLP::Enforce = false;
  GLP::CalibExpiry = 0;
  char date[16] = "";
  std::uint32_t headerSize = 0;
  std::uint32_t dataSize = 0;
  std::uint16_t version = 0;
  bool swapped = false;
  const int result = SingleBlockFile::CheckHeader(
      std::as_writable_bytes(work.first(static_cast<std::size_t>(size))), "QRN55-Firmware", date,
      headerSize, dataSize, version, swapped);
  // Restored straight after the call, ahead of every return below.
  GLP::Enforce = enforce;
  GLP::CalibExpiry = expiry;

  if (result == SingleBlockFile::kChecksumWrong) {
    Strings::Assign(ErrorMessage, "CRC error in firmware header.");
    return false;
  }
  if (result == SingleBlockFile::kWrongId) {
    Strings::Assign(ErrorMessage, "Not a firmware file.");
    return false;
  }
  // Added in 64 bits because two large 32-bit sizes could wrap: 0xFFFFFFF0 + 0x20 would come out
  // as 0x10 and pass the test.
  if (result != SingleBlockFile::kAccepted ||
      static_cast<std::uint64_t>(headerSize) + dataSize > static_cast<std::uint64_t>(size)) {
    Strings::Assign(ErrorMessage, "Error in firmware header.");
    return false;
  }
  return UploadFirmware(work.subspan(headerSize, dataSize), version, unit);
}

// ---- FPGA upload hooks ------------------------------------------------------------

bool FPGA_Upload_Prepare(std::span<const char>) {
  Strings::Assign(ErrorMessage, "Function requires \"Windows\".");
  return false;
}

void FPGA_Upload_Start() {}

// The thresholds overlap: at state 2 only this holds, at state 3 FPGA_Upload_Done holds as well.
bool FPGA_Upload_Running() { return FPGA_Params.state >= 2; }

bool FPGA_Upload_Done() { return FPGA_Params.state >= 3; }

bool FPGA_Upload_Shutdown() {
  if (FPGA_Params.state >= 1) FPGA_Params.state = 0;
  return false;
}

void FPGA_Upload_Abort() { FPGA_Params.state = 0; }

void FPGA_Upload_Cleanup() { FPGA_Params.state = 0; }

}  // namespace QRN55Tools
