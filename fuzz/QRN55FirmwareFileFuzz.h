// Fuzz entry point of the QRN 5+5 firmware item: arbitrary bytes as the
// chosen firmware file, uploaded by QRN55Tools::WriteFirmware to a
// simulated single unit in-process. The libFuzzer target
// (fuzz/QRN55FirmwareFile_fuzz.cpp) and the test that replays its corpus
// call the same function.
//
// What must hold for every input: a refused file leaves a message and the
// unit's EEPROM exactly as it was; an accepted file is a well-formed
// firmware file (read here from the file format alone, in either byte
// order) whose image and version the unit now holds. Anything else aborts;
// memory errors are the sanitizers' to find.
//
// Environment: FirmwareUnit starts the buffer heap, the console, the
// virtual clock, the AD/DA layer and the tools on its own mount list, and
// takes them down again; one may exist at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "Common/QRN55/Driver/QRN55Service.h"
#include "acquisition/QRN55Interface.h"
#include "acquisition/QRN55Tools.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "foundation/Buffer.h"
#include "foundation/GLP.h"
#include "foundation/RealTime.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "shell/Shell.h"
#include "sim/QRN55SimUnit.h"
#include "sim/QRN55SimVolumes.h"

namespace QRN55FirmwareFileFuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// The firmware file's layout: a 282-byte header (ID at 0, format at 18,
// version at 20, header size at 22, data size at 26, checksum at 276), the
// image at the header size.
struct FileLayout {
  static constexpr std::size_t kHeaderSize = 282;
  static constexpr char kId[] = "QRN55-Firmware";
  static constexpr std::size_t kIdSize = 18;
  static constexpr std::uint32_t kFirstCheckedFormat = 203;
  static constexpr std::size_t kChecksumAt = 276;
};

inline std::uint32_t NumberAt(std::span<const std::uint8_t> data, std::size_t at, int size, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) {
    value = value << 8 | data[at + (bigEndian ? i : size - 1 - i)];
  }
  return value;
}

// The file in this byte order is a firmware file whose image and version
// the EEPROM (before and after the upload) shows written, and nothing else
// below the device information record changed.
inline bool WrittenAs(std::span<const std::uint8_t> file, const std::vector<std::uint8_t>& before,
                      const std::vector<std::uint8_t>& after, bool bigEndian) {
  using L = FileLayout;
  if (file.size() < L::kHeaderSize) return false;
  const std::size_t idLength = strnlen(reinterpret_cast<const char*>(file.data()), L::kIdSize);
  if (std::string(reinterpret_cast<const char*>(file.data()), idLength) != L::kId) return false;
  const std::uint32_t format = NumberAt(file, 18, 2, bigEndian);
  const std::uint32_t version = NumberAt(file, 20, 2, bigEndian);
  const std::uint64_t headerSize = NumberAt(file, 22, 4, bigEndian);
  const std::uint64_t dataSize = NumberAt(file, 26, 4, bigEndian);
  if (headerSize < L::kHeaderSize || headerSize + dataSize > file.size()) return false;
  if (dataSize == 0 || dataSize > static_cast<std::uint64_t>(QRN55Tools::MaxFirmwareLength)) return false;
  if (format >= L::kFirstCheckedFormat) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
      if (i < L::kChecksumAt || i >= L::kChecksumAt + 4) sum += file[i];
    }
    if (sum != NumberAt(file, L::kChecksumAt, 4, bigEndian)) return false;
  }
  const std::uint8_t* image = file.data() + headerSize;
  if (!std::equal(image, image + dataSize, after.begin())) return false;
  // Whole 64-byte chunks are written: the last one padded with zeros.
  const std::size_t written = (dataSize + 63) / 64 * 64;
  for (std::size_t i = dataSize; i < written; ++i) {
    if (after[i] != 0) return false;
  }
  const std::size_t record = QRN55Tools::DeviceInfoAddress;
  if (!std::equal(before.begin() + written, before.begin() + record, after.begin() + written)) return false;
  const std::uint32_t recordedFirmware = NumberAt(after, record + 388, 4, false);
  return recordedFirmware == version;
}

class FirmwareUnit {
 public:
  // folder: an existing directory with its separator; the firmware file is
  // written there.
  explicit FirmwareUnit(const std::string& folder) : file_(folder + "firmware.TLV") {
    Platform::UseVirtualClock(Platform::ElapsedSeconds());
    Buffer::InitModule();
    Shell::Initialize();
    TermIO::InitModule();
    RealTime::InitModule();
    GLP::InitModule();
    volumes_.Mount("/");
    volumes_.Mount(QRN55DeviceManager::VolumePrefix() + " A", &unit_);
    QRN55Service::UseFilePort(&volumes_);
    ZRVBase::InitModule();
    VrnlBoards::InitModule();
    ZRV::InitModule();
    QRN55Tools::InitModule();
    pristine_ = unit_.ReadEEPROM(0, QRN55SimUnit::kEEPROMSize);
  }
  ~FirmwareUnit() {
    ZRV::Shutdown();
    QRN55Interface::Shutdown();
    QRN55Service::UseFilePort(nullptr);
    TermIO::InitModule();
    Shell::List = nullptr;
    Buffer::Shutdown();
    Platform::UseRealClock();
  }
  FirmwareUnit(const FirmwareUnit&) = delete;
  FirmwareUnit& operator=(const FirmwareUnit&) = delete;

  // The bytes as the chosen file, uploaded to the unit as it left the
  // factory: TRUE when accepted.
  bool Write(std::span<const std::uint8_t> data) {
    unit_.WriteEEPROM(0, pristine_);
    std::ofstream(file_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::memset(QRN55Tools::ErrorMessage, 0, sizeof QRN55Tools::ErrorMessage);
    const bool accepted = QRN55Tools::WriteFirmware({file_.c_str(), file_.size() + 1}, -1);
    const std::vector<std::uint8_t> after = unit_.ReadEEPROM(0, QRN55SimUnit::kEEPROMSize);
    if (!accepted) {
      Require(QRN55Tools::ErrorMessage[0] != 0);
      Require(after == pristine_);
      return false;
    }
    Require(WrittenAs(data, pristine_, after, false) || WrittenAs(data, pristine_, after, true));
    return true;
  }

 private:
  std::string file_;
  QRN55SimUnit unit_;  // outlives the volumes
  QRN55SimVolumes volumes_;
  std::vector<std::uint8_t> pristine_;
};

}  // namespace QRN55FirmwareFileFuzz
