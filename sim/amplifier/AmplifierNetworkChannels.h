// The C-slow and C-fast networks (sim/amplifier/AmplifierScaleTruths.h) as
// the multiplexer shows them at the drivers of the injection capacitors:
//   3  the C-slow network's own output;
//   4  the 1 pF capacitor's driver: the C-fast network, plus the C-slow
//      network while the 1 pF injection capacitor is on (latch 42 bit 0);
//   2  the 10 pF capacitor's driver: the C-slow network while the 10 pF
//      injection capacitor is on (latch 42 bit 1), plus 2/3 of the C-fast
//      network in the high C-fast range (latch 29 bit 2), whose injection
//      capacitance is the 1 pF capacitor and 2/3 of the 10 pF one.
// The 0.3 pF injection capacitor (latch 43 bit 3) has no channel.
#pragma once

#include "sim/AnalogFixtures.h"
#include "sim/amplifier/AmplifierBoardElements.h"
#include "sim/amplifier/AmplifierScaleTruths.h"

struct NetworkShares {
  double c_slow = 0.0;
  double c_fast = 0.0;
  bool Any() const { return c_slow != 0.0 || c_fast != 0.0; }
  bool operator==(const NetworkShares&) const = default;
};

// What of each network multiplexer channel `channel` shows; none on the
// channels other than 2, 3 and 4.
NetworkShares NetworkSharesOn(int channel, const AmplifierBoardElements& elements);

// The networks' weighted sum, driven by the pipette potential.
AnalogCircuit NetworkSum(const AmplifierNetworks& networks, const NetworkShares& shares);
