#include "calibration/StartSettings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "acquisition/ZRVLibrary.h"
#include "calibration/HardwareChoice.h"
#include "calibration/SimulatedHardware.h"
#include "foundation/IOBase.h"
#include "foundation/platform/EscapedText.h"
#include "foundation/platform/UserFolder.h"
#include "usb_amplifier/Tlv6Port.h"
#include "usb_amplifier/Tlv6_USB.h"

namespace StartSettings {

namespace {

// Each takes a value that is not empty; FALSE with why it cannot.
using Taker = bool (*)(const std::string& value, std::string& why);

bool Folder(const std::string& value, std::string& why) { return Platform::CanBeFolder(value, why); }

bool Hardware(const std::string& value, std::string& why) {
  HardwareChoice::Hardware hardware = HardwareChoice::Hardware::kFound;
  if (HardwareChoice::Parse(value, hardware)) return true;
  why = HardwareChoice::kRefusal;
  return false;
}

bool RackFile(const std::string& value, std::string& why) {
  SimRackFile::Config config;
  return SimulatedHardware::RackConfig(value, config, why);
}

// Units are mounted under the folder once they are attached, so one that
// is not there yet is no fault; one that can never be is.
bool VolumeFolder(const std::string& value, std::string& why) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(value, code);
  if (code == std::errc::no_such_file_or_directory) return true;
  if (code) {
    why = "cannot be reached: " + code.message();
  } else if (!std::filesystem::is_directory(status)) {
    why = "is not a folder";
  }
  return why.empty();
}

bool LibraryFile(const std::string& value, std::string& why) {
  std::error_code code;
  const std::filesystem::file_status status = std::filesystem::status(value, code);
  if (code == std::errc::no_such_file_or_directory) {
    why = "names no file";
  } else if (code) {
    why = "cannot be reached: " + code.message();
  } else if (std::filesystem::is_directory(status)) {
    why = "is a folder, not a library file";
  } else if (access(value.c_str(), R_OK) != 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
  }
  return why.empty();
}

bool VendorId(const std::string& value, std::string& why) {
  std::uint32_t id = 0;
  if (Tlv6_USB::ParseVendorId(value, id)) return true;
  why = Tlv6_USB::kVendorIdRefusal;
  return false;
}

bool Tlv6Side(const std::string& value, std::string& why) {
  Tlv6Port::Side side = Tlv6Port::Side::kAttached;
  if (Tlv6Port::ParseSide(value, side)) return true;
  why = Tlv6Port::kRefusal;
  return false;
}

struct Rule {
  const char* setting;
  Taker takes;
};

// The two screen settings follow them (Session::ReadScreen).
constexpr Rule kRules[] = {
    {IOBase::kFolderVariable, Folder},
    {HardwareChoice::kVariable, Hardware},
    {SimulatedHardware::kRackVariable, RackFile},
    {SimulatedHardware::kStateVariable, Folder},
    {QRN55DeviceManager::kVolumeRootVariable, VolumeFolder},
    {ZRVLibrary::kPathVariable, LibraryFile},
    {Tlv6_USB::kVendorIdVariable, VendorId},
    {Tlv6Port::kVariable, Tlv6Side},
};

}  // namespace

bool Check(Session::Screen& screen, std::string& refusal) {
  refusal.clear();
  for (const Rule& rule : kRules) {
    const char* value = std::getenv(rule.setting);
    if (value == nullptr || *value == '\0') continue;
    std::string why;
    if (!rule.takes(value, why)) {
      refusal = Platform::SettingRefusal(rule.setting, value, why);
      return false;
    }
  }
  return Session::ReadScreen(screen, refusal);
}

}  // namespace StartSettings
