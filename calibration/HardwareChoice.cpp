/*
 * Turns an environment variable into a hardware choice: Read fetches the text, Parse accepts exact
 * spellings only, and a refused text comes back as a line that says why.
 */
#include "calibration/HardwareChoice.h"

#include <cstdlib>

#include "foundation/platform/EscapedText.h"

namespace HardwareChoice {

bool Parse(std::string_view value, Hardware& hardware) {
  if (value.empty()) {
    hardware = Hardware::kFound;
  } else if (value == "real") {
    hardware = Hardware::kReal;
  } else if (value == "simulated") {
    hardware = Hardware::kSimulated;
  } else {
    return false;
  }
  return true;
}

bool Read(Hardware& hardware, std::string& error) {
  error.clear();
  const char* setting = std::getenv(kVariable);
  // A string_view cannot be built from null, so an unset variable becomes empty text, which Parse
  // takes as kFound.
  const std::string_view value = setting != nullptr ? setting : "";
  if (Parse(value, hardware)) return true;
  error = Platform::SettingRefusal(kVariable, value, kRefusal);
  return false;
}

}  // namespace HardwareChoice
