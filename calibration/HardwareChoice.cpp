#include "calibration/HardwareChoice.h"

#include <cstdlib>
#include <string_view>

namespace HardwareChoice {

bool Read(Hardware& hardware, std::string& error) {
  error.clear();
  const char* setting = std::getenv(kVariable);
  const std::string_view value = setting != nullptr ? setting : "";
  if (value.empty()) {
    hardware = Hardware::kFound;
  } else if (value == "real") {
    hardware = Hardware::kReal;
  } else if (value == "simulated") {
    hardware = Hardware::kSimulated;
  } else {
    // The value is shown cut and with what does not print replaced.
    std::string shown(value.substr(0, 40));
    for (char& c : shown) {
      if (c < ' ' || c > '~') c = '?';
    }
    error = std::string(kVariable) + ": \"" + shown + "\" is neither \"real\" nor \"simulated\"";
    return false;
  }
  return true;
}

}  // namespace HardwareChoice
