// Which hardware the program uses, as the setting MERETH_HARDWARE says:
// "real" forbids every simulator, so that a missing device is missed as on
// a machine without simulators; "simulated" takes the simulators even
// where hardware is attached; unset or empty, the hardware found and the
// simulators for the rest.
#pragma once

#include <string>

namespace HardwareChoice {

enum class Hardware { kFound, kReal, kSimulated };

inline constexpr char kVariable[] = "MERETH_HARDWARE";

// FALSE, with why, for any other value.
bool Read(Hardware& hardware, std::string& error);

}  // namespace HardwareChoice
