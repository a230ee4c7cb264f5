/*
 * Tells how much of the C-slow and C-fast networks a multiplexer channel shows and builds the
 * circuit that adds them in those shares.
 */
#include "sim/amplifier/AmplifierNetworkChannels.h"

#include "sim/amplifier/AmplifierCell.h"

namespace {

constexpr int kOneCapacitorChannel = 4;
constexpr int kTenCapacitorChannel = 2;
constexpr int kCSlowChannel = 3;
constexpr int kInjectionLatch = 42;  // bit 0: the 1 pF, bit 1: the 10 pF capacitor
constexpr int kCFastHighLatch = 29;  // bit 2
constexpr double kCFastHighShare = 2.0 / 3.0;

}  // namespace

NetworkShares NetworkSharesOn(int channel, const AmplifierBoardElements& elements) {
  switch (channel) {
    case kCSlowChannel: return {1.0, 0.0};
    case kOneCapacitorChannel: return {elements.LatchBit(kInjectionLatch, 0) ? 1.0 : 0.0, 1.0};
    // The two latches act apart: with both bits clear this channel shows nothing, and Any() is
    // false.
    case kTenCapacitorChannel:
      return {elements.LatchBit(kInjectionLatch, 1) ? 1.0 : 0.0,
              elements.LatchBit(kCFastHighLatch, 2) ? kCFastHighShare : 0.0};
    default: return {};
  }
}

AnalogCircuit NetworkSum(const AmplifierNetworks& networks, const NetworkShares& shares) {
  // Three first-order lags side by side: C-slow's, and C-fast's two
  // components, the first behind the follower's lag.
  const double slow = 1.0 / networks.c_slow_tau_seconds;
  const double fast1 = 1.0 / kCFast1LagSeconds;
  const double fast2 = 1.0 / networks.c_fast_tau_seconds;
  // Each lag's input weight equals its rate, so it settles on the pipette potential itself and the
  // output row alone sets the size. C-slow enters inverted: a share of 1 and a gain of 0.5 give
  // -0.5 V per volt.
  return AnalogCircuit::Linear({3,
                                {-slow, 0.0, 0.0, 0.0, -fast1, 0.0, 0.0, 0.0, -fast2},
                                {slow, fast1, fast2},
                                {-shares.c_slow * networks.c_slow_gain, shares.c_fast * networks.c_fast1_gain,
                                 shares.c_fast * networks.c_fast2_gain},
                                0.0});
}
