// Which hardware the program uses, as the setting MERETH_HARDWARE says:
// "real" forbids every simulator, so that a missing device is missed as on
// a machine without simulators; "simulated" takes the simulators even
// where hardware is attached; unset or empty, the hardware found and the
// simulators for the rest.
#pragma once

#include <string>
#include <string_view>

namespace HardwareChoice {

enum class Hardware { kFound, kReal, kSimulated };

inline constexpr char kVariable[] = "MERETH_HARDWARE";
// Why any other value is refused.
inline constexpr char kRefusal[] = "is neither \"real\" nor \"simulated\"";

// The choice a value of the setting makes; FALSE for any other value.
bool Parse(std::string_view value, Hardware& hardware);
// The setting's choice; FALSE, with the line that refuses the value
// (Platform::SettingRefusal), for any other value.
bool Read(Hardware& hardware, std::string& error);

}  // namespace HardwareChoice
