/*
 * Turns the raw DAC codes and latch bits of one simulated amplifier board into physical values:
 * capacitances, conductances, resistance, time constants and the stimulus scale. The functions
 * keep no state; each result depends only on the truths, the elements and, for the compensations,
 * the gain of the present range. DecodeCompensation builds its C-fast values on the gains from
 * DecodeNetworks. Both share the helpers for the C-slow steps and the Rs fraction, so the
 * compensations and the network signals stay consistent with each other.
 */
#include "sim/amplifier/AmplifierScaleTruths.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStimScaleDac = 4;
constexpr int kStimDividerDac = 5;
constexpr int kRsFractionDac = 7;
constexpr int kCFast2Dac = 8;
constexpr int kCFast1Dac = 9;
constexpr int kVpOffsetDac = 16;
constexpr int kCSlowDac = 20;
constexpr int kGSeriesDac = 21;
constexpr int kGLeakDac = 22;
constexpr int kRsDac = 23;
constexpr int kSwitchLatch29 = 29;  // bit 2 C-fast high, bit 3 V-ref x2
constexpr int kCSlowStepLatch = 34;
constexpr int kCSlowStepHighLatch = 35;  // bit 0 step bit 4, bits 1-3 G-series code
constexpr int kCFastTauLatch = 36;
constexpr int kCFast2StepLatch = 37;
constexpr int kCompensationLatch = 38;  // bit 0 G-leak x10, bit 1 Rs on, bit 2 Rs x10, bit 3 Rs slow
constexpr int kCapsLatch42 = 42;        // bits 0-1 C-slow capacitors
constexpr int kCapsLatch43 = 43;        // bit 3 C-slow capacitors, bits 0-2 C-fast 1 step

constexpr double kHighShare = 2.0 / 3.0;
constexpr double kMostStimulusScale = 10.0;
// A network DAC at 0 leaves the network at these bounds.
constexpr double kShortestNetworkTau = 1e-7;
constexpr double kLongestNetworkTau = 10.0;
constexpr double kMostNetworkGain = 1e3;

// The five-bit step joins the low four bits of latch 34 with bit 0 of latch 35 as the 16s place.
// With 3 in latch 34, that bit set and 100 in the DAC, the step is 19 and the result 19 x 2048 +
// 100 = 39012.
double CSlowSteps(const AmplifierScaleTruths& truths, const AmplifierBoardElements& elements) {
  const double step = (elements.Element(kCSlowStepLatch) & 15) + (elements.LatchBit(kCSlowStepHighLatch, 0) ? 16 : 0);
  return step * truths.c_slow_step + elements.Element(kCSlowDac);
}

double GSeriesCodeFactor(const AmplifierScaleTruths& truths, const AmplifierBoardElements& elements) {
  // The mask keeps the index inside the eight-entry table. A latch value of 6 gives code 3 and so
  // factor 1; the codes whose table entry is 0 make the series conductance 0.
  const int code = (elements.Element(kCSlowStepHighLatch) >> 1) & 7;
  return truths.g_series_code_factor[static_cast<std::size_t>(code)];
}

// The C-slow network's share taken off its time constant, with Rs on or off.
double PredictionFraction(const AmplifierScaleTruths& truths, const AmplifierBoardElements& elements) {
  // The clamp keeps DecodeNetworks from computing a negative time constant once the DAC code
  // exceeds the factor.
  return std::clamp(elements.Element(kRsFractionDac) / truths.rs_fraction_factor, 0.0, 1.0);
}

}  // namespace

int CSlowRange(const AmplifierBoardElements& elements) {
  // Latch 43 bit 3 becomes bit 2 of the code. Only a single selected capacitor counts as a range:
  // combinations such as 3 or 5 fall to the default and read as off.
  const int code = (elements.Element(kCapsLatch42) & 3) | (elements.LatchBit(kCapsLatch43, 3) ? 4 : 0);
  switch (code) {
    case 4: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
  }
}

AmplifierCompensation DecodeCompensation(const AmplifierScaleTruths& truths, const AmplifierBoardElements& elements,
                                         double range_gain) {
  AmplifierCompensation applied;
  const auto dac = [&](int address) { return static_cast<double>(elements.Element(address)); };

  // With the default truths this is 1 pF, or 1 pF + 2/3 x 10 pF = 7.67 pF with the high switch on.
  const double injection =
      truths.injection_farads[2] + (elements.LatchBit(kSwitchLatch29, 2) ? kHighShare * truths.injection_farads[3] : 0.0);
  const AmplifierNetworks networks = DecodeNetworks(truths, elements);
  applied.c_fast1_farads = networks.c_fast1_gain * injection;
  applied.c_fast2_farads = networks.c_fast2_gain * injection;
  applied.c_fast_tau_seconds = networks.c_fast_tau_seconds;

  const int range = CSlowRange(elements);
  const double k = elements.LatchBit(kSwitchLatch29, 3) ? 5.0 : 1.0;
  // With the range off, the C-slow capacitance and the series conductance keep the defaults of
  // AmplifierCompensation.
  if (range > 0) {
    const double capacitors = truths.injection_farads[static_cast<std::size_t>(range)];
    // The steps set the reciprocal of the capacitance, so more steps mean a smaller one. In range
    // 2 with k 1, 2060 steps give 2060 / (10300 x 1e-12) = 2e11 per farad, which is 5 pF.
    const double inverse = CSlowSteps(truths, elements) / (truths.c_slow_factor * capacitors * k);
    // Zero steps would divide by zero, so the capacitance then keeps its default.
    if (inverse > 0.0) applied.c_slow_farads = truths.c_slow_share / inverse;
    applied.g_series_siemens =
        dac(kGSeriesDac) * GSeriesCodeFactor(truths, elements) * capacitors * k / truths.g_series_factor;
  }

  // The range gain divides here but multiplies in the Rs term below, so the same codes mean other
  // values after a range change. It must not be 0.
  applied.g_leak_siemens = dac(kGLeakDac) * truths.g_leak_code_factor[elements.LatchBit(kCompensationLatch, 0) ? 1 : 0] /
                           (truths.g_leak_factor * range_gain);
  if (elements.LatchBit(kCompensationLatch, 1)) {
    applied.rs_ohms = dac(kRsDac) * truths.rs_code_factor[elements.LatchBit(kCompensationLatch, 2) ? 1 : 0] *
                      range_gain / truths.rs_factor;
    applied.rs_slow = elements.LatchBit(kCompensationLatch, 3);
  }
  // Taken outside the Rs switch's condition, because the fraction shortens the C-slow time
  // constant even with Rs off.
  applied.rs_fraction = PredictionFraction(truths, elements);
  applied.pipette_offset_volts = (dac(kVpOffsetDac) - truths.vp_offset_zero) / truths.vp_offset_scale;
  return applied;
}

AmplifierNetworks DecodeNetworks(const AmplifierScaleTruths& truths, const AmplifierBoardElements& elements) {
  AmplifierNetworks networks;
  const double k = elements.LatchBit(kSwitchLatch29, 3) ? 5.0 : 1.0;
  const double steps = CSlowSteps(truths, elements);
  // The gain falls as the steps rise, and the cap covers both very few steps and none at all,
  // where the division has no finite result.
  networks.c_slow_gain =
      truths.c_slow_share * (steps > 0.0 ? std::min(truths.c_slow_factor * k / steps, kMostNetworkGain) : kMostNetworkGain);
  const double fraction = PredictionFraction(truths, elements);
  const double conductance = steps * elements.Element(kGSeriesDac) * GSeriesCodeFactor(truths, elements);
  // Capacitor and k cancel in C / G, so neither appears here. 2060 steps, a G-series DAC of 398
  // and factor 1 give 10300 x 0.398 / 819880 = 5 ms. A zero in any of the three factors takes the
  // longest time constant instead of dividing by zero.
  const double tau = conductance > 0.0 ? truths.c_slow_factor * truths.g_series_factor / conductance : kLongestNetworkTau;
  // A fraction of 1 would bring the time constant to 0; the lower bound keeps it positive.
  networks.c_slow_tau_seconds = std::clamp(tau * (1.0 - fraction), kShortestNetworkTau, kLongestNetworkTau);
  const double cFastStep1 = elements.Element(kCapsLatch43) & 7;
  const double cFastStep2 = elements.Element(kCFast2StepLatch);
  networks.c_fast1_gain =
      truths.c_fast_share[0] * (cFastStep1 * truths.c_fast_step + elements.Element(kCFast1Dac)) / truths.c_fast_factor;
  networks.c_fast2_gain =
      truths.c_fast_share[1] * (cFastStep2 * truths.c_fast_step + elements.Element(kCFast2Dac)) / truths.c_fast_factor;
  // The mask matches the table's sixteen entries: with the default truths step 0 is 0.5 us and
  // step 15 is 8 us.
  networks.c_fast_tau_seconds = truths.c_fast_tau_seconds[elements.Element(kCFastTauLatch) & 15];
  return networks;
}

double DecodeStimulusScale(const AmplifierScaleTruths& truths, const AmplifierBoardElements& elements) {
  const double share = elements.Element(kStimScaleDac) - truths.stim_scale_offset;
  const double divider = truths.stim_scale_slope * elements.Element(kStimDividerDac);
  // A zero divider takes the limit with the sign the quotient has for a small positive divider
  // code. With both DACs at 0 the share is -130.3 and the slope negative, so the result is +10.
  if (divider == 0.0) return share == 0.0 ? 0.0 : std::copysign(kMostStimulusScale, share * truths.stim_scale_slope);
  return std::clamp(share / divider, -kMostStimulusScale, kMostStimulusScale);
}
