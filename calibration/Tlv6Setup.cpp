/*
 * Completes the simulated device's ids and attaches it before a port is picked, so that both
 * Tlv6Port::Choose and the HID layer get a simulated port that already holds its amplifier.
 */
#include "calibration/Tlv6Setup.h"

#include "usb_amplifier/Tlv6Port.h"
#include "usb_amplifier/Tlv6_USB.h"
#include "usb_amplifier/UnivUSB.h"

namespace Tlv6Setup {

bool UseChosenPort(Tlv6Sim::Port& simulated, Tlv6Sim::Config config, HardwareChoice::Hardware hardware) {
  using HardwareChoice::Hardware;
  config.vendorId = Tlv6_USB::VendorId();
  config.productId = Tlv6_USB::kProductId;
  simulated.Add(config);
  HidPort::Port& port = hardware == Hardware::kReal        ? HidPort::HidrawPort()
                        : hardware == Hardware::kSimulated ? simulated
                                                           : Tlv6Port::Choose(simulated);
  UnivUSB_UsePort(port);
  // Compares the ports themselves, so the answer also covers the case where Choose decided.
  return &port == &simulated;
}

}  // namespace Tlv6Setup
