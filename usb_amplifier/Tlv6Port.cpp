/*
 * Picks the HID port from an environment setting or, when that forces no side, from a trial open
 * of the amplifier on the hidraw port. The simulated port is the fallback.
 */
#include "usb_amplifier/Tlv6Port.h"

#include "usb_amplifier/Tlv6_USB.h"

#include <cstdlib>

namespace Tlv6Port {

bool ParseSide(std::string_view value, Side& side) {
  if (value.empty()) {
    side = Side::kAttached;
  } else if (value == "hidraw") {
    side = Side::kHidraw;
  } else if (value == "sim") {
    side = Side::kSimulated;
  } else {
    return false;
  }
  return true;
}

HidPort::Port& Choose(HidPort::Port& simulated) {
  const char* setting = std::getenv(kVariable);
  Side side = Side::kAttached;
  // A value it refuses leaves the side to an attached amplifier.
  if (setting != nullptr) ParseSide(setting, side);
  HidPort::Port& hidraw = HidPort::HidrawPort();
  switch (side) {
    case Side::kHidraw:
      return hidraw;
    case Side::kSimulated:
      return simulated;
    case Side::kAttached:
      break;
  }
  const std::uint32_t vendor = Tlv6_USB::VendorId();
  // The device opened here is a temporary, closed again as the condition ends, so the link can
  // open it itself later.
  if (vendor != 0 && hidraw.Open(vendor, Tlv6_USB::kProductId, 1) != nullptr) return hidraw;
  return simulated;
}

}  // namespace Tlv6Port
