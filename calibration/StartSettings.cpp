#include "calibration/StartSettings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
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

// The program's folder is its files' paths' beginning: one whose own path
// leaves it no room is refused here, before anything is made, where the
// start made it and then found it could not be used.
bool ProgramFolder(const std::string& value, std::string& why) {
  if (!Platform::CanBeFolder(value, why)) return false;
  std::error_code code;
  const std::string full = std::filesystem::weakly_canonical(std::filesystem::absolute(value, code), code).string();
  constexpr std::size_t kLongest = IOBase::kLongestPath - 1;
  if (code || full.size() <= kLongest) return true;
  why = "is too long a path: " + std::to_string(full.size()) + " characters, at most " + std::to_string(kLongest);
  return false;
}

// The simulators start their chips from what a state folder they cannot
// write holds (and say that their changes last for the run); one that is
// not there must be one they can make.
bool StateFolder(const std::string& value, std::string& why) {
  std::error_code code;
  return std::filesystem::is_directory(value, code) || Platform::CanBeFolder(value, why);
}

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

// Loaded now rather than at the first Initialize, so that a file that is
// no board library is named with the loader's reason, where the board
// layer could only say that no library was found.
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
  } else {
    ZRVLibrary::CanLoad(value.c_str(), why);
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
  // A folder setting's rule for its default, checked when it is not set.
  const Platform::UserFolderRule* folder = nullptr;
};

// The two screen settings follow them (Session::ReadScreen).
constexpr Rule kRules[] = {
    {IOBase::kFolderVariable, ProgramFolder, &IOBase::kFolderRule},
    {HardwareChoice::kVariable, Hardware},
    {SimulatedHardware::kRackVariable, RackFile},
    {SimulatedHardware::kStateVariable, StateFolder, &SimulatedHardware::kStateRule},
    {QRN55DeviceManager::kVolumeRootVariable, VolumeFolder},
    {ZRVLibrary::kPathVariable, LibraryFile},
    {Tlv6_USB::kVendorIdVariable, VendorId},
    {Tlv6Port::kVariable, Tlv6Side},
};

// The simulators keep their chips in the state folder; real hardware
// needs none.
bool Needed(const Platform::UserFolderRule& folder) {
  if (std::string_view(folder.setting) != SimulatedHardware::kStateVariable) return true;
  const char* chosen = std::getenv(HardwareChoice::kVariable);
  HardwareChoice::Hardware hardware = HardwareChoice::Hardware::kFound;
  return chosen == nullptr || !HardwareChoice::Parse(chosen, hardware) ||
         hardware != HardwareChoice::Hardware::kReal;
}

// The default of an unset folder setting is checked as the setting would
// be: a HOME or base directory the program may not look into or write in
// ends the start as a bad setting does, not the program once running.
bool DefaultFolder(const Platform::UserFolderRule& folder, Taker takes, std::string& refusal) {
  if (!Needed(folder)) return true;
  const char* from = nullptr;
  const std::string path = Platform::UserFolderPath(folder, from);
  const std::string setting = folder.setting;
  if (path.empty()) {
    refusal = setting + ": not set, nor HOME, so there is no folder to take";
    return false;
  }
  std::string why;
  if (takes(path, why)) return true;
  refusal = setting + ": not set, and the folder " + from + " gives, \"" + Platform::Escaped(path) + "\", " + why;
  return false;
}

}  // namespace

bool Check(Session::Screen& screen, std::string& refusal) {
  refusal.clear();
  for (const Rule& rule : kRules) {
    const char* value = std::getenv(rule.setting);
    if (value == nullptr || *value == '\0') {
      if (rule.folder != nullptr && !DefaultFolder(*rule.folder, rule.takes, refusal)) return false;
      continue;
    }
    std::string why;
    if (!rule.takes(value, why)) {
      refusal = Platform::SettingRefusal(rule.setting, value, why);
      return false;
    }
  }
  return Session::ReadScreen(screen, refusal);
}

}  // namespace StartSettings
