/*
 * Turns lists of channel codes into a frame layout for each unit and converts samples by a unit's
 * calibration, keeping no state between calls. CompleteChannels comes first: it settles whether
 * the sweep is pulsed and extends the caller's ADC list. ComputeSlots then places that longer list
 * and the DAC list in slots, and derives from the filled slots the order in which each unit moves
 * its samples. ChannelSlots only reads a finished plan. Both planning steps decode codes through
 * DacChannel and AdcChannel, whose results must pass Usable before they index a per-unit array.
 */
#include "acquisition/QRN55SweepPlan.h"

#include <algorithm>
#include <cmath>

#include "numerics/VectorInt.h"

namespace QRN55SweepPlan {

namespace {

constexpr UnitChannel kNoChannel{-1, 0};
constexpr int kMuxInput = 9;
constexpr int kPlainAdc7 = 8;
// The driver takes ADC 7 by two codes: 8 converts the main board's
// multiplexer, 9 the ADC 7 line itself. The unit's multiplexed input is the
// former; our own numbering (and the unit's calibration record) has them
// the other way round.
constexpr int kDriverMultiplexedAdc7 = 8;
constexpr int kDriverPlainAdc7 = 9;
constexpr int kUserPortInput = 10;
constexpr int kAmplifierPortInput = 11;
constexpr double kCodesPerVolt = 3200.0;
// Above this a sweep is too long for one pulse of the unit.
constexpr double kLongestPulse = 0.2;

constexpr bool IsMasterPortInput(std::int32_t code) { return code == 16 || code == 17; }

// The index tables are cleared to -1, not 0, because 0 is a valid list position. Placement tests
// these indices, not the channel numbers, to see whether a row is free.
void ClearSlots(UnitSlots& slots) {
  std::fill(std::begin(slots.input_slot_1), std::end(slots.input_slot_1), 0);
  std::fill(std::begin(slots.input_slot_2), std::end(slots.input_slot_2), 0);
  std::fill(std::begin(slots.output_slot_1), std::end(slots.output_slot_1), 0);
  std::fill(std::begin(slots.output_slot_2), std::end(slots.output_slot_2), 0);
  std::fill(std::begin(slots.input_index_1), std::end(slots.input_index_1), -1);
  std::fill(std::begin(slots.input_index_2), std::end(slots.input_index_2), -1);
  std::fill(std::begin(slots.output_index_1), std::end(slots.output_index_1), -1);
  std::fill(std::begin(slots.output_index_2), std::end(slots.output_index_2), -1);
}

// The decoders divide large codes without a range check, so DAC code 14 comes out as unit 3. This
// test is what keeps such a unit from indexing past the unit arrays.
bool Usable(const UnitChannel& channel, int units) {
  return channel.unit >= 0 && channel.unit < units && channel.channel > 0;
}

int DriverInput(int channel) {
  if (channel == kMuxInput) return kDriverMultiplexedAdc7;
  if (channel == kPlainAdc7) return kDriverPlainAdc7;
  return channel;
}

// Where a sample of a slot comes in the unit's frame: the first converter,
// the user port, the amplifier port, the second converter.
int InputRank(int channel, int row) {
  if (channel == kUserPortInput) return 1;
  if (channel == kAmplifierPortInput) return 2;
  return row == 1 ? 0 : 3;
}

bool PlaceOutputs(std::span<const std::int32_t> codes, int units, SlotPlan& plan,
                  int (&current)[kUnits]) {
  // Both rows of the current slot are tried before the slot advances, so codes 0, 1, 2 put
  // positions 0 and 1 in slot 0 and position 2 in slot 1.
  for (int position = 0; position < static_cast<int>(codes.size()); ++position) {
    const UnitChannel target = DacChannel(codes[static_cast<std::size_t>(position)]);
    if (!Usable(target, units)) return false;
    UnitSlots& slots = plan.units[target.unit];
    int& slot = current[target.unit];
    if (slots.output_index_1[slot] < 0) {
      slots.output_index_1[slot] = position;
      slots.output_slot_1[slot] = target.channel;
    } else if (slots.output_index_2[slot] < 0) {
      slots.output_index_2[slot] = position;
      slots.output_slot_2[slot] = target.channel;
    } else {
      // The slot is a reference into the caller's array, which therefore ends up holding the last
      // slot used per unit. A unit's 17th output fails here, leaving the plan partly filled.
      if (++slot >= kSlots) return false;
      slots.output_index_1[slot] = position;
      slots.output_slot_1[slot] = target.channel;
    }
  }
  return true;
}

bool PlaceInputs(std::span<const std::int32_t> codes, const MuxMap& mux, int units, SlotPlan& plan,
                 int (&current)[kUnits]) {
  for (int position = 0; position < static_cast<int>(codes.size()); ++position) {
    const std::int32_t code = codes[static_cast<std::size_t>(position)];
    const UnitChannel source = AdcChannel(code, mux);
    if (!Usable(source, units)) return false;
    UnitSlots& slots = plan.units[source.unit];
    int& slot = current[source.unit];
    int row;
    if (IsMasterPortInput(code)) {
      // One port input twice in a slot would be one sample of the unit, not
      // two.
      if (slots.input_index_1[slot] < 0) {
        row = 1;
      } else if (slots.input_index_2[slot] < 0 && slots.input_slot_1[slot] != source.channel) {
        // Row 1 holds a driver code, yet comparing it with our channel number works because
        // DriverInput passes the ports 10 and 11 through unchanged. Codes 16, 16 thus take row 1
        // of two successive slots.
        row = 2;
      } else {
        if (++slot >= kSlots) return false;
        row = 1;
      }
    } else {
      // An odd code is an even input channel. The multiplexed input needs its own test because its
      // code may be even, as 18 is. The slave's ports follow plain parity: 19 takes row 2 and 20
      // takes row 1.
      row = source.channel == kMuxInput || code % 2 != 0 ? 2 : 1;
      const int taken = row == 1 ? slots.input_index_1[slot] : slots.input_index_2[slot];
      // The slot advances only when the row is taken, and the new slot is still empty, so it needs
      // no second test. Earlier gaps are not refilled: codes 0, 2, 1 leave row 2 of slot 0 empty
      // and put code 1 beside code 2 in slot 1.
      if (taken >= 0 && ++slot >= kSlots) return false;
    }
    if (row == 1) {
      slots.input_index_1[slot] = position;
      slots.input_slot_1[slot] = DriverInput(source.channel);
    } else {
      slots.input_index_2[slot] = position;
      slots.input_slot_2[slot] = DriverInput(source.channel);
    }
  }
  return true;
}

// Grouping by unit can reverse the list order: codes 4, 0 give the entries {0, 1} and {1, 0}. An
// unused unit still has its slot 0 visited, but the -1 indices there add nothing.
void OrderOutputs(SlotPlan& plan, const int (&current)[kUnits]) {
  int next = 0;
  for (int unit = 0; unit < kUnits; ++unit) {
    const UnitSlots& slots = plan.units[unit];
    for (int slot = 0; slot <= current[unit]; ++slot) {
      for (int position : {slots.output_index_1[slot], slots.output_index_2[slot]}) {
        if (position >= 0) plan.dacOrder[next++] = {unit, position};
      }
    }
  }
}

void OrderInputs(SlotPlan& plan, const int (&current)[kUnits]) {
  int next = 0;
  for (int unit = 0; unit < kUnits; ++unit) {
    const UnitSlots& slots = plan.units[unit];
    for (int slot = 0; slot <= current[unit]; ++slot) {
      int first = slots.input_index_1[slot];
      int second = slots.input_index_2[slot];
      // The ranks can only be out of order when row 1 holds the amplifier port and row 2 the user
      // port, as codes 17, 16 place them.
      if (InputRank(slots.input_slot_1[slot], 1) > InputRank(slots.input_slot_2[slot], 2)) {
        std::swap(first, second);
      }
      for (int position : {first, second}) {
        if (position >= 0) plan.adcOrder[next++] = {unit, position};
      }
    }
  }
}

int SlotOf(const SlotPlan& plan, int position, bool output) {
  for (const UnitSlots& slots : plan.units) {
    const int* row1 = output ? slots.output_index_1 : slots.input_index_1;
    const int* row2 = output ? slots.output_index_2 : slots.input_index_2;
    for (int slot = 0; slot < kSlots; ++slot) {
      if (row1[slot] == position || row2[slot] == position) return slot + 1;
    }
  }
  return 0;
}

}  // namespace

UnitChannel DacChannel(std::int32_t code) {
  switch (code) {
    case 8:
      return {0, 6};
    case 9:
      return {0, 7};
    case 10:
      return {0, 5};
    case 11:
      return {1, 6};
    case 12:
      return {1, 7};
    case 13:
      return {1, 5};
    default:
      if (code < 0) return kNoChannel;
      return {code / 4, code % 4 + 1};
  }
}

UnitChannel AdcChannel(std::int32_t code, const MuxMap& mux) {
  switch (code) {
    case 16:
      return {0, kUserPortInput};
    case 17:
      return {0, kAmplifierPortInput};
    case 18:
      return {0, kMuxInput};
    case 19:
      return {1, kUserPortInput};
    case 20:
      return {1, kAmplifierPortInput};
    case 21:
      return {1, kMuxInput};
    default:
      // This must come before the multiplexer test: an unmapped rack is -1, so code -1 would
      // otherwise match it and pass as the multiplexed input of unit 0.
      if (code < 0) return kNoChannel;
      if (code == mux.rack1 || code == mux.rack2) return {code / 8, kMuxInput};
      return {code / 8, code % 8 + 1};
  }
}

bool IsPortOutput(std::int32_t code) { return code == 8 || code == 9 || code == 11 || code == 12; }

bool IsPortInput(std::int32_t code) { return code == 16 || code == 17 || code == 19 || code == 20; }

bool ComputeSlots(std::span<const std::int32_t> dacCodes, std::span<const std::int32_t> adcCodes,
                  const MuxMap& mux, int units, SlotPlan& plan) {
  if (dacCodes.size() > kMaxChannels || adcCodes.size() > kMaxActiveAdc) return false;
  for (UnitSlots& slots : plan.units) ClearSlots(slots);
  std::fill(std::begin(plan.dacOrder), std::end(plan.dacOrder), OrderEntry{-1, -1});
  std::fill(std::begin(plan.adcOrder), std::end(plan.adcOrder), OrderEntry{-1, -1});
  // Zero units with empty lists is a valid request and yields an empty plan with a slotCount of 1;
  // ResetSweep relies on this to clear its plan.
  units = std::clamp(units, 0, kUnits);

  int current[kUnits] = {};
  if (!PlaceOutputs(dacCodes, units, plan, current)) return false;
  OrderOutputs(plan, current);
  plan.slotCount = *std::max_element(std::begin(current), std::end(current)) + 1;

  // Inputs share the slots with the outputs, so they start again at slot 0. The output order and
  // slot count must be taken before this reset.
  std::fill(std::begin(current), std::end(current), 0);
  if (!PlaceInputs(adcCodes, mux, units, plan, current)) return false;
  OrderInputs(plan, current);
  // All units run the same frame length, so the busiest unit and direction decides: five outputs
  // on unit 0 with ADC codes 0 and 1 need 3 slots.
  plan.slotCount =
      std::max(plan.slotCount, *std::max_element(std::begin(current), std::end(current)) + 1);
  return true;
}

void ChannelSlots(const SlotPlan& plan, std::span<std::int32_t> dacSlots,
                  std::span<std::int32_t> adcSlots) {
  for (std::size_t position = 0; position < dacSlots.size(); ++position) {
    dacSlots[position] = SlotOf(plan, static_cast<int>(position), true);
  }
  for (std::size_t position = 0; position < adcSlots.size(); ++position) {
    adcSlots[position] = SlotOf(plan, static_cast<int>(position), false);
  }
}

void CompleteChannels(const SweepRequest& request, ChannelPlan& plan) {
  plan.adcCount = 0;
  // The cap leaves two free entries in the list, which is the most that the steps below can add.
  const std::size_t callerAdc = std::min<std::size_t>(request.adcCodes.size(), kMaxChannels);
  for (std::size_t i = 0; i < callerAdc; ++i) {
    plan.adcCodes[plan.adcCount] = request.adcCodes[i];
    plan.adcIndex[plan.adcCount] =
        callerAdc == 1 && request.onlyAdcVectorMissing ? -1 : static_cast<std::int32_t>(i);
    ++plan.adcCount;
  }

  int outputs[kUnits] = {};
  int inputs[kUnits] = {};
  int plainInputs[kUnits] = {};
  for (std::int32_t code : request.dacCodes) {
    const UnitChannel target = DacChannel(code);
    if (Usable(target, kUnits)) ++outputs[target.unit];
  }
  for (int i = 0; i < plan.adcCount; ++i) {
    const UnitChannel source = AdcChannel(plan.adcCodes[i], request.mux);
    if (!Usable(source, kUnits)) continue;
    ++inputs[source.unit];
    if (source.channel != kMuxInput) ++plainInputs[source.unit];
  }
  const bool slaveUsed = outputs[1] + inputs[1] > 0;

  // Decided before the loop below, which adds inputs only to continuous sweeps. The limits are
  // inclusive: a sample count equal to the maximum may still be pulsed, while 50000 frames of 5
  // microseconds last 0.25 s and may not.
  plan.pulsed = request.pulsed && !request.trigger &&
                !(request.total * request.interval > kLongestPulse ||
                  request.dacSamples > request.maxPulseDacSamples ||
                  request.adcSamples > request.maxPulseAdcSamples ||
                  (slaveUsed && !request.allowPulsedSlave));

  for (int unit = 0; unit < kUnits; ++unit) {
    plan.read[unit] = false;
    if (outputs[unit] + inputs[unit] == 0) continue;
    if (!plan.pulsed && inputs[unit] == 0) {
      plan.adcCodes[plan.adcCount] = 8 * unit;
      plan.adcIndex[plan.adcCount] = -1;
      ++plan.adcCount;
    }
    // The input added just above is not in plainInputs. With pulsed slaves disallowed, a slave
    // that only drives outputs is therefore sampled but left out of the available count.
    plan.read[unit] = plan.pulsed || unit == 0 || request.allowPulsedSlave ||
                      (outputs[unit] > 0 && plainInputs[unit] > 0);
  }
  const bool anyRead = plan.read[0] || plan.read[1];
  // In a continuous sweep this holds only when unit 0 takes no part, so code 0 is not yet in the
  // list. A lone ADC code 8 becomes 8, 0, the second with index -1.
  if (!(anyRead && (plan.read[0] || plan.pulsed))) {
    plan.adcCodes[plan.adcCount] = 0;
    plan.adcIndex[plan.adcCount] = -1;
    ++plan.adcCount;
    plan.read[0] = true;
  }
}

double UsableScale(double scale) {
  return std::isfinite(scale) && scale != 0.0 ? scale : kNominalScale;
}

double UsableOffset(double offset) { return std::isfinite(offset) ? offset : 0.0; }

void ScaleOutput(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double scale,
                 double offset, bool internal) {
  const double s = UsableScale(scale);
  const double o = UsableOffset(offset);
  if (internal) {
    // With the nominal scale the factor is 1, so an offset of 0.125 turns code 1000 into 600.
    VectorInt::Scale(src, dst, count, kCodesPerVolt * s, -kCodesPerVolt * o, true);
  } else {
    // The offset is cut to whole codes before it is applied: 0.001 gives 3.2, hence a shift of 3.
    VectorInt::Scale(src, dst, count, 1.0, -std::trunc(kCodesPerVolt * o), true);
  }
}

void ScaleInput(std::int16_t* data, std::int32_t count, double scale, double offset,
                bool internal) {
  const double s = UsableScale(scale);
  const double o = UsableOffset(offset);
  if (internal) {
    // The offset has the opposite sign to ScaleOutput, since this undoes the unit's error: at
    // nominal scale and offset 0.125, code 600 becomes 1000.
    VectorInt::Scale(data, data, count, kCodesPerVolt * s, kCodesPerVolt * o, true);
  } else {
    // The samples are still in the unit's own codes here, so the offset is divided by the scale to
    // match them. UsableScale has already replaced a scale of 0.
    VectorInt::Scale(data, data, count, 1.0, std::trunc(kCodesPerVolt * o / (kCodesPerVolt * s)),
                     true);
  }
}

}  // namespace QRN55SweepPlan
