// Which HID port the TLV 6 link talks through. The program calls Choose
// once at start, before the link opens, and hands the result to the HID
// layer (UnivUSB_UsePort).
//
// The setting MERETH_TLV6_PORT forces a side: "hidraw" the real devices,
// "sim" the simulated amplifier. Unset or empty, the hidraw port is taken
// when a TLV 6 with the link's ids is attached, else the simulated one.
// Without a vendor id (MERETH_TLV6_VENDOR_ID) no device is looked for. The
// program refuses any other value at start (ParseSide), before Choose.
#pragma once

#include "platform/HidPort.h"

#include <string_view>

namespace Tlv6Port {

enum class Side { kAttached, kHidraw, kSimulated };

inline constexpr char kVariable[] = "MERETH_TLV6_PORT";
// Why any other value is refused.
inline constexpr char kRefusal[] = "is neither \"hidraw\" nor \"sim\"";

// The side a value of the setting forces (kAttached: none); FALSE for any
// other value.
bool ParseSide(std::string_view value, Side& side);

// The port the setting forces, else the one an attached amplifier decides;
// a value ParseSide refuses forces none.
HidPort::Port& Choose(HidPort::Port& simulated);

}  // namespace Tlv6Port
