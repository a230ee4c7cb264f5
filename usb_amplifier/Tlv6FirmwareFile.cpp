/*
 * Holds one TLV 6 firmware file in memory and checks it, or builds one from a raw image. Loading
 * and making both go through CreateFirmwareBuffer, which lays out a record, a CRC table and the
 * file image in a single allocation reached through FirmwareBufferPtr. That shared record is
 * reused while it is large enough, so each new load or make overwrites what was held before.
 * HeldFileError judges the held bytes and needs them read in first. Failures come back as false or
 * an error text, or end the making early.
 */
#include "usb_amplifier/Tlv6FirmwareFile.h"

#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "foundation/Buffer.h"
#include "foundation/GLP.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "foundation/SingleBlockFile.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tlv6FirmwareFile {

FirmwareBlocks* FirmwareBufferPtr = nullptr;

namespace {

constexpr char kBufferName[] = "Tlv6FirmwareBuffer";
constexpr std::uint64_t kHeaderSize = SingleBlockFile::kHeaderSize;
constexpr std::size_t kFormatOffset = 18;
constexpr int kPathSize = 256;
constexpr int kMinVersion = 1;
// The output file name has room for two version digits, so 99 is the highest that fits.
constexpr int kMaxVersion = 99;

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32. This keeps the table and the image at
// 16-byte offsets within the shared allocation.
std::uint64_t AlignedTo16(std::uint64_t size) { return (size + 15) / 16 * 16; }

// Rounds up, so a partly filled last block counts: no data gives 0 blocks, kBlockBytes gives 1 and
// kBlockBytes + 1 gives 2.
std::uint32_t BlocksFor(std::uint64_t dataSize) {
  return static_cast<std::uint32_t>((dataSize + kBlockBytes - 1) / kBlockBytes);
}

// The header's format number, in whichever byte order the file was written.
std::uint16_t FormatNumber(const std::uint8_t* image, bool swapped) {
  // The bytes 01 00 give 1 unswapped, and 00 01 give 1 when swapped.
  const std::uint16_t low = image[kFormatOffset];
  const std::uint16_t high = image[kFormatOffset + 1];
  return swapped ? static_cast<std::uint16_t>(low << 8 | high) : static_cast<std::uint16_t>(high << 8 | low);
}

// The header check with the date rules switched so that the date never
// expires; the rules are restored afterwards.
int CheckHeaderAlways(std::span<std::byte> image, std::uint32_t& headerSize,
                      std::uint32_t& dataSize, bool& swapped) {
  // These are program-wide settings, so a return added between here and the restore would leave
  // date enforcement off for other users of them.
  const bool enforce = GLP::Enforce;
  const double expiry = GLP::CalibExpiry;
  GLP::Enforce = false;
  GLP::CalibExpiry = 0.0;
  char date[16] = "";
  std::uint16_t version = 0;
  const int result =
      SingleBlockFile::CheckHeader(image, kFileId, date, headerSize, dataSize, version, swapped);
  GLP::Enforce = enforce;
  GLP::CalibExpiry = expiry;
  return result;
}

// The firmware file's own shape beyond what the header check looks at: a
// format whose checksum counts, an image that is not empty, and a length of
// exactly header plus data.
bool ShapeIsSound(const FirmwareBlocks& blocks, std::uint32_t headerSize, std::uint32_t dataSize,
                  bool swapped) {
  return FormatNumber(blocks.image, swapped) == SingleBlockFile::kFormatNumber &&
         headerSize == kHeaderSize && dataSize > 0 && blocks.fileSize == kHeaderSize + dataSize;
}

// Reads the whole file into the record; FALSE after its alert.
bool ReadIntoRecord(std::span<const char> name, std::int32_t length) {
  if (!CreateFirmwareBuffer(static_cast<std::uint64_t>(length))) return false;
  std::int32_t count = length;
  // A short read counts as a failure too; otherwise the zeros already in the buffer would stand in
  // for the missing bytes.
  if (!IOBytes::LoadFile(name, nullptr, count, FirmwareBufferPtr->image) || count != length) {
    Alert::IOError("Error loading file:");
    return false;
  }
  return true;
}

}  // namespace

void InitModule() { FirmwareBufferPtr = nullptr; }

// Prepares the record for a file of fileSize bytes, header included, and clears image and table.
// On failure FirmwareBufferPtr is null, and a record that was too small is already given up.
// Pointers taken from an earlier record must not be kept across this call.
bool CreateFirmwareBuffer(std::uint64_t fileSize) {
  const std::uint64_t dataSize = fileSize < kHeaderSize ? 0 : fileSize - kHeaderSize;
  const std::uint32_t blockCount = BlocksFor(dataSize);
  // The image gets room for whole blocks, so the last one can be read at full length with zeros
  // behind the data. Even a file shorter than the header gets header room, which lets the format
  // number be read within bounds.
  const std::uint64_t imageRoom = std::max(fileSize, kHeaderSize + std::uint64_t{blockCount} * kBlockBytes);
  if (FirmwareBufferPtr != nullptr && FirmwareBufferPtr->capacity < fileSize) FirmwareBufferPtr = nullptr;
  if (FirmwareBufferPtr == nullptr) {
    const std::uint64_t recordBytes = AlignedTo16(sizeof(FirmwareBlocks));
    const std::uint64_t tableBytes = AlignedTo16(std::uint64_t{blockCount} * sizeof(CrcEntry));
    const std::uint64_t total = recordBytes + tableBytes + imageRoom;
    void* block = nullptr;
    // The allocator takes a signed 32-bit size. A larger total skips the call, leaves block null
    // and so ends in the same failure branch.
    if (total <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      Buffer::NamedBuffer buffer = Buffer::Create(kBufferName, Buffer::kSingleBlock);
      Buffer::AllocateBlock(buffer, static_cast<std::int32_t>(total), block);
    }
    if (block == nullptr) {
      TermIO::WriteAlertLine("  ## CreateFirmwareBuffer failed. ##  ");
      return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(block);
    FirmwareBufferPtr = static_cast<FirmwareBlocks*>(block);
    FirmwareBufferPtr->totalSize = total;
    // Table and image room were sized for this length, so a later file no longer than this fits
    // both.
    FirmwareBufferPtr->capacity = fileSize;
    FirmwareBufferPtr->crcTable = reinterpret_cast<CrcEntry*>(bytes + recordBytes);
    FirmwareBufferPtr->image = bytes + recordBytes + tableBytes;
  }
  FirmwareBlocks& blocks = *FirmwareBufferPtr;
  blocks.fileSize = fileSize;
  blocks.blockCount = blockCount;
  // Block indices start at 0, so -1 means no block is current yet.
  blocks.currentBlock = -1;
  blocks.data = blocks.image + kHeaderSize;
  std::fill_n(blocks.image, imageRoom, std::uint8_t{0});
  std::fill_n(blocks.crcTable, blockCount, CrcEntry{0, 0});
  return true;
}

// Returns null when the held file is acceptable, otherwise the text for the operator. The order
// decides which message wins: a foreign file is named as such before its sizes or checksum are
// looked at.
const char* HeldFileError() {
  if (FirmwareBufferPtr == nullptr) return "Error in firmware file header.";
  FirmwareBlocks& blocks = *FirmwareBufferPtr;
  std::uint32_t headerSize = 0;
  std::uint32_t dataSize = 0;
  bool swapped = false;
  const std::span<std::byte> image(reinterpret_cast<std::byte*>(blocks.image), blocks.fileSize);
  const int result = CheckHeaderAlways(image, headerSize, dataSize, swapped);
  if (result == SingleBlockFile::kWrongId) return "Not an Tlv6 firmware file.";
  if (result == SingleBlockFile::kSizesWrong || !ShapeIsSound(blocks, headerSize, dataSize, swapped)) {
    return "Error in firmware file header.";
  }
  if (result == SingleBlockFile::kChecksumWrong) return "CRC error in firmware file header.";
  if (result != SingleBlockFile::kAccepted) return "Error in firmware file header.";
  // The shape check has proved fileSize equals header plus dataSize, so this count still fits the
  // allocated table.
  blocks.blockCount = BlocksFor(dataSize);
  return nullptr;
}

// A rejected file stays in the record, so callers must go by the result, not by FirmwareBufferPtr
// being set.
bool LoadFirmwareFile() {
  char name[kPathSize] = "";
  if (!FileSelect::Select(name, "*.TLV", FileSelect::ModeOpen, "Select Tlv6 Firmware File:")) {
    return false;
  }
  std::int32_t length = 0;
  if (!IOFiles::Lookup(name, length)) {
    Alert::IOError("Error loading firmware file");
    return false;
  }
  if (!ReadIntoRecord(name, length)) return false;
  if (const char* error = HeldFileError(); error != nullptr) {
    // The length includes the terminating zero, as it does for the string literals passed to the
    // alert elsewhere.
    Alert::OK({error, std::strlen(error) + 1});
    return false;
  }
  return true;
}

void MakeOutFileName(std::span<const char> prefix, int version, std::span<const char> sourcePath,
                     std::span<char> outPath) {
  char date[16] = "";
  RealTime::ToDate(RealTime::GetCalendarTime(), date, false, false);
  char dashed[16] = "";
  // A slash in the date would be taken for a folder separator in the path.
  Strings::Replace(dashed, date, '/', '-');
  // This fills outPath first; the pieces after it are appended, so the order of the calls is the
  // order in the name.
  IOBase::ExtractPath(sourcePath, outPath);
  Strings::Concat(outPath, prefix);
  Strings::Concat(outPath, dashed);
  // Always two digits: version 7 gives "_07" and 42 gives "_42".
  const char digits[4] = {'_', static_cast<char>('0' + version / 10 % 10),
                          static_cast<char>('0' + version % 10), '\0'};
  Strings::Concat(outPath, digits);
  Strings::Concat(outPath, ".TLV");
}

void MakeFirmwareFile() {
  char source[kPathSize] = "";
  if (!FileSelect::Select(source, "*.bin", FileSelect::ModeOpen, "Select Tlv6 Firmware File:")) {
    return;
  }
  std::int32_t length = 0;
  if (!IOFiles::Lookup(source, length)) {
    Alert::IOError("Error getting file length:");
    return;
  }
  if (length <= 0) {
    Alert::OK("The firmware image is empty: no firmware file made.");
    return;
  }
  int version = 0;
  for (;;) {
    // The suggested 0 is outside the accepted range, so the operator has to enter a version.
    version = Alert::Number("Firmware Version:", 0);
    // Asking again after a Cancel would leave the operator no way out.
    if (Alert::Cancelled) return;
    if (version >= kMinVersion && version <= kMaxVersion) break;
    Alert::OK("Tlv6 Firmware Version must be > 0 and < 100!");
  }
  const std::uint64_t size = kHeaderSize + static_cast<std::uint64_t>(length);
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
      !CreateFirmwareBuffer(size)) {
    return;
  }
  FirmwareBlocks& blocks = *FirmwareBufferPtr;
  std::int32_t count = length;
  // The raw image is read in behind the header room, so the header can be put in front without
  // moving it.
  if (!IOBytes::LoadFile(source, nullptr, count, blocks.data) || count != length) {
    Alert::IOError("Error loading file:");
    return;
  }
  char out[kPathSize] = "";
  MakeOutFileName("Tlv6Firmware_", version, source, out);
  const std::span<std::byte> image(reinterpret_cast<std::byte*>(blocks.image), size);
  SingleBlockFile::MakeHeader(kFileId, image, static_cast<std::uint32_t>(length),
                              static_cast<std::int32_t>(size), static_cast<std::uint16_t>(version));
  // Saves exactly header plus image; the zero padding of the last block stays out of the file,
  // whose length must match its header.
  if (!IOBytes::SaveFile(out, nullptr, static_cast<std::int32_t>(size), blocks.image)) {
    Alert::IOError("Error storing file:");
    return;
  }
  TermIO::WriteString("FPGA files stored to \"");
  TermIO::WriteString(out);
  TermIO::WriteString("\"");
  TermIO::WriteLn();
}

}  // namespace Tlv6FirmwareFile
