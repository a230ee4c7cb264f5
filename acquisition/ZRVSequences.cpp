// Sampling interval, channel slots and sequences: how a requested interval
// and two channel lists become what a board runs. Rounding is to the
// nearest integer with halves away from zero throughout (std::round).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "acquisition/QRN24.h"
#include "acquisition/QRN28.h"
#include "acquisition/QRN55Interface.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVState.h"

namespace ZRV {

namespace Internal {

namespace {

// Frames longer than this run as several board frames (compression).
constexpr double kLongestFrame = 0.05;

// QRN 2400 input slots: each slot has four groups of converters (ADC 0-3,
// 4-7 of rack 1, 8-11, 12-15 of rack 2).
constexpr int kRackSlots = 22;
constexpr int kGroups = 4;

// Clamps the interval to the board's limits, rounds it to whole ticks and
// gives them.
std::uint32_t DoSecondsToTicks(double& interval) {
  // The negated test is also true for NaN, so a NaN interval becomes the minimum, like one that is
  // too short, and never reaches lround.
  if (!(interval >= ZRVBase::MinSamplingTime)) interval = ZRVBase::MinSamplingTime;
  if (interval > ZRVBase::MaxSamplingTime) interval = ZRVBase::MaxSamplingTime;
  const auto ticks = static_cast<std::uint32_t>(std::lround(interval / ZRVBase::SecPerTick));
  // The caller's interval is overwritten with the one the ticks really give, so later frame times
  // are computed from what the board runs.
  interval = ticks * ZRVBase::SecPerTick;
  return ticks;
}

// Output and input slots on the QRN 2400: two outputs of a rack share a
// slot; inputs of one converter group take consecutive slots, and a
// converter pair's slot before the one taken is closed to later inputs.
bool GetZRV2400ChannelSlots(std::int32_t dacCount, std::int32_t adcCount, ChannelList dacList,
                            ChannelList adcList, Timing& timing) {
  // Slots count from 1, and 0 means none: a channel on a fast port is skipped by the loops below
  // and keeps 0, which GetOffsets turns into an offset of 0.
  std::fill(std::begin(timing.dacSlots), std::end(timing.dacSlots), 0);
  std::fill(std::begin(timing.adcSlots), std::end(timing.adcSlots), 0);
  std::int32_t rackOutputs[2] = {0, 0};
  for (std::int32_t i = 0; i < dacCount; ++i) {
    const std::int32_t output = ConvertToZRV2400DacValue(dacList[i]);
    if (output == Z.fastOutPort) continue;
    const bool rack1 = output < 4 || output == Z.userOutPort || output == Z.tlvOutPort;
    std::int32_t& count = rackOutputs[rack1 ? 0 : 1];
    // The integer division pairs the outputs in list order: the first two of a rack get slot 1,
    // the third and fourth slot 2. The racks count separately, so outputs of both can share a slot
    // number.
    timing.dacSlots[i] = count / 2 + 1;
    ++count;
  }
  // The fuller rack decides, rounded up to whole pairs: 3 outputs on one rack and 1 on the other
  // need (3 + 1) / 2 = 2 slots.
  std::int32_t slots = (std::max(rackOutputs[0], rackOutputs[1]) + 1) / 2;
  bool used[kRackSlots][kGroups] = {};
  for (std::int32_t i = 0; i < adcCount; ++i) {
    const std::int32_t input = ConvertToZRV2400AdcValue(adcList[i]);
    if (input == Z.fastInPort) continue;
    std::int32_t p = 0;
    std::int32_t group = 0;
    const bool rack1Port = input == Z.userInPort || input == Z.tlvInPort;
    const bool rack2Port = input == Z.userInPort + 3 || input == Z.tlvInPort + 3;
    if (rack1Port || rack2Port) {
      // A port takes either group of its rack.
      const std::int32_t first = rack1Port ? 0 : 2;
      while (p < kRackSlots && used[p][first] && used[p][first + 1]) ++p;
      // The first group of the rack is preferred and the second is taken when the first is used.
      // With no free slot the group stays 0 and the check below returns before it indexes
      // anything.
      if (p < kRackSlots) group = used[p][first] ? first + 1 : first;
    } else {
      // The clamp keeps the index inside the table for hardware numbers outside 0..15; input 13
      // falls in group 3.
      group = std::clamp(input / 4, 0, kGroups - 1);
      while (p < kRackSlots && used[p][group]) ++p;
    }
    if (p >= kRackSlots) return false;
    timing.adcSlots[i] = p + 1;
    used[p][group] = true;
    // List order matters because of this closing. Inputs 0, 1, 4 get slots 1, 2, 2: input 1 moves
    // to slot 2 and closes slot 1 for groups 0 and 1, so input 4 can't use it. In the order 0, 4,
    // 1 they get slots 1, 1, 2.
    if (p > 0) {
      const std::int32_t pair = 2 * (group / 2);
      used[p - 1][pair] = true;
      used[p - 1][pair + 1] = true;
    }
    slots = std::max(slots, p + 1);
  }
  timing.slots = slots;
  return true;
}

// One word of the ZRV-24 sequence memory.
std::uint16_t ConvertToZRV24SeqRAMValue(std::int32_t dac, std::int32_t adc) {
  // Bits 0-2 hold the input and bits 3-4 the output, both counted downwards from the mapped
  // number; 0x20 and 0x40 mark a step without a mapped input or output. Mapped input 2 with mapped
  // output 1 gives 5 | 2 << 3 = 0x15.
  std::uint16_t word = 0;
  if (adc >= 0 && adc < 16) {
    word |= static_cast<std::uint16_t>((7 - Z.adcMap[adc]) & 7);
  } else {
    word |= 0x20;
  }
  if (dac >= 0 && dac < 8) {
    word |= static_cast<std::uint16_t>(((3 - Z.dacMap[dac]) & 3) << 3);
  } else {
    word |= 0x40;
  }
  return word;
}

// One word of the ZRV-28 sequence memory.
std::uint16_t ConvertToZRV28SeqRAMValue(std::int32_t dac, std::int32_t adc, bool last,
                                        bool stimulate) {
  // Bits 7-10 hold the input, bits 11-13 the output, and the top two bits mark the last step.
  // Mapped input 2 with mapped output 1 gives 0x100 | 0x800 = 0x900, or 0xC900 as the last step of
  // a stimulating sweep.
  std::uint16_t word = 0;
  if (adc >= 0 && adc < 16) {
    word |= static_cast<std::uint16_t>((Z.adcMap[adc] << 7) & 0x780);
  } else {
    word |= 0x400;
  }
  if (!stimulate) {
    // Without stimulation the output field is filled with ones whatever dac says, so the list's
    // output does not affect the word.
    word |= 0x3800;
  } else if (dac >= 0 && dac < 8) {
    word |= static_cast<std::uint16_t>((Z.dacMap[dac] << 11) & 0x3800);
  } else {
    word |= dac == TlvOut ? 0x2000 : 0x2800;
  }
  if (last) word |= stimulate ? 0xC000 : 0x4000;
  return word;
}

}  // namespace

// Turns the requested interval into slots, ticks and compression, and writes back the interval the
// board will really run. A false return comes only from the slot assignment, before the interval
// is touched.
bool DoGetIntervalAndCompression(std::int32_t dacCount, std::int32_t adcCount,
                                 ChannelList dacList, ChannelList adcList, double& interval,
                                 Timing& timing) {
  dacCount = std::clamp(dacCount, 0, std::min(DacChannels, static_cast<std::int32_t>(dacList.size())));
  adcCount = std::clamp(adcCount, 0, std::min(AdcChannels, static_cast<std::int32_t>(adcList.size())));
  timing.compression = 1;
  // A caller may preset the slots; a value below 1 asks for them to be derived here. The counts
  // are already clamped to 0 or more, so the result is at least 1 and can be divided by. On the
  // QRN 2400 the slot assignment replaces the value.
  if (timing.slots < 1) timing.slots = PhysicalChannels(dacCount, adcCount);
  switch (Z.boardType) {
    case ZRVBase::BoardQRN2400:
    case ZRVBase::BoardQRN55: {
      if (Z.boardType == ZRVBase::BoardQRN2400) {
        if (!GetZRV2400ChannelSlots(dacCount, adcCount, dacList, adcList, timing)) return false;
      } else if (!QRN55Interface::GetSlots(dacCount, adcCount, dacList.data(), adcList.data(),
                                           timing.dacSlots, timing.adcSlots, timing.slots)) {
        return false;
      }
      // A reference, so the rounding up to a permitted slot count also reaches the caller. It can
      // be below 1 when no channel needed a slot, for instance with fast ports alone.
      std::int32_t& n = timing.slots;
      if (n < 1) n = 1;
      if (n == 3) n = 4;
      if (n == 6 || n == 7) n = 8;
      if (n == 9) n = 10;
      const double minimumFrame = ZRVBase::SecPerTick * n;
      timing.sampleInterval = minimumFrame;
      double frame = interval;
      if (!(interval >= minimumFrame)) {
        frame = minimumFrame;
      } else if (interval > kLongestFrame) {
        frame = kLongestFrame;
        // The compression is rounded, so the interval can come back shorter or longer: 0.12 s
        // gives Round(2.4) = 2 board frames of about 0.05 s, and about 0.1 s is returned.
        timing.compression = Round(interval / kLongestFrame);
      }
      // Here a tick is one minimum frame, not one SecPerTick; the QRN 2400 start passes it on
      // together with sampleInterval, which holds that minimum frame.
      timing.ticks = static_cast<std::uint32_t>(std::lround(frame / minimumFrame));
      timing.frameInterval = timing.ticks * minimumFrame;
      interval = timing.frameInterval * timing.compression;
      return true;
    }
    default: {
      // These boards run one slot per sampling interval, so the length limit applies to the slot,
      // not the frame. With 4 slots, 0.4 s gives 0.1 s per slot, which becomes compression 2 at
      // 0.05 s, before limits and tick rounding.
      double sample = interval / timing.slots;
      if (!(sample >= ZRVBase::MinSamplingTime)) {
        sample = ZRVBase::MinSamplingTime;
      } else if (sample > kLongestFrame) {
        timing.compression = Round(sample / kLongestFrame);
        sample = kLongestFrame;
      }
      timing.ticks = DoSecondsToTicks(sample);
      timing.sampleInterval = sample;
      timing.frameInterval = sample * timing.slots;
      interval = timing.frameInterval * timing.compression;
      return true;
    }
  }
}

// Both lists need at least one entry, even with a count of 0, because the first entry fills the
// steps beyond the count. Failures are left in Z.result and reported, not returned.
void SetSequence(std::int32_t slots, std::int32_t dacCount, std::int32_t adcCount,
                 ChannelList dacList, ChannelList adcList, bool stimulate) {
  if (Z.state == StateClosed) return;
  const bool zrv28 = Z.boardType == ZRVBase::BoardZRV28;
  if (!zrv28 && Z.boardType != ZRVBase::BoardZRV24) {
    ReportErrorString("\"SetSequence\" not allowed.");
    return;
  }
  slots = std::clamp(slots, 1, kMaxSlots);
  Z.result = zrv28 ? QRN28_InitializeAcquisition(Z.handle) : QRN24_InitializeAcquisition(Z.handle);
  if (Z.result == 0) {
    // After a failed load this is -1, which no clamped slot count equals, so the next call loads
    // the ZRV-28 again even if its words match the image.
    const std::int32_t oldLength = Z.sequenceLength;
    Z.sequenceLength = slots;
    Z.fifoReset = true;
    const auto entry = [](ChannelList list, std::int32_t count, std::int32_t i) {
      return i < std::max(count, 1) ? list[i] : list[0];
    };
    std::uint16_t words[kMaxSlots];
    bool changed = slots != oldLength;
    for (std::int32_t i = 0; i < slots; ++i) {
      const std::int32_t dac = entry(dacList, dacCount, i);
      const std::int32_t adc = entry(adcList, adcCount, i);
      words[i] = zrv28 ? ConvertToZRV28SeqRAMValue(dac, adc, i == slots - 1, stimulate)
                       : ConvertToZRV24SeqRAMValue(dac, adc);
      changed = changed || words[i] != Z.sequenceImage[i];
      Z.sequenceImage[i] = words[i];
    }
    // The ZRV-28 keeps its sequence memory between sweeps.
    if (!zrv28) {
      Z.result = QRN24_SetSequence(Z.handle, slots, words);
    } else if (changed) {
      Z.result = QRN28_SetSequence(Z.handle, slots, words);
    }
    // A sequence that did not load is no image of the board's memory.
    if (Z.result != 0) Z.sequenceLength = -1;
  }
  if (Z.result != 0) ReportError();
}

// With two or more channels the ZRV-28 holds 2 * m + 3 values, where m is the larger count: 2
// channels give 7, 4 give 11.
std::int32_t PipelineLengthFor(std::int32_t dacCount, std::int32_t adcCount) {
  switch (Z.boardType) {
    case ZRVBase::BoardZRV28: {
      const std::int32_t m = std::max(dacCount, adcCount);
      return m > 1 ? 2 * m + 3 : 5;
    }
    case ZRVBase::BoardZRV24:
      return 5;
    default:
      return 0;
  }
}

void SetPipelineLength(std::int32_t dacCount, std::int32_t adcCount) {
  Z.pipelineLength = PipelineLengthFor(dacCount, adcCount);
}

}  // namespace Internal

using namespace Internal;

double CheckSampleInterval(double interval) {
  DoSecondsToTicks(interval);
  return interval;
}

// Rounds the larger count up to a supported frame size: 3 becomes 4, 6 becomes 8, 11 becomes 16.
// Counts above 20 and negative ones are returned unchanged.
std::int32_t PhysicalChannels(std::int32_t dacCount, std::int32_t adcCount) {
  const std::int32_t m = std::max(dacCount, adcCount);
  if (m < 0) return m;
  if (m <= 1) return 1;
  if (m == 2) return 2;
  if (m <= 4) return 4;
  if (m == 5) return 5;
  if (m <= 8) return 8;
  if (m <= 10) return 10;
  if (m <= 16) return 16;
  if (m <= 20) return 20;
  return m;
}

// On false, interval, sampleInterval and compression keep the values the caller passed.
bool GetIntervalAndCompression(std::int32_t slots, std::int32_t dacCount, std::int32_t adcCount,
                               ChannelList dacList, ChannelList adcList, double& interval,
                               double& sampleInterval, std::int32_t& compression) {
  Timing timing;
  timing.slots = slots;
  if (!DoGetIntervalAndCompression(dacCount, adcCount, dacList, adcList, interval, timing)) {
    return false;
  }
  sampleInterval = timing.sampleInterval;
  compression = timing.compression;
  return true;
}

bool GetOffsets(std::int32_t slots, std::int32_t dacCount, std::int32_t adcCount,
                ChannelList dacList, ChannelList adcList, double& interval,
                std::span<double> dacOffsets, std::span<double> adcOffsets) {
  Timing timing;
  timing.slots = slots;
  if (!DoGetIntervalAndCompression(dacCount, adcCount, dacList, adcList, interval, timing)) {
    return false;
  }
  const std::int32_t dacs = std::clamp(dacCount, 0, std::min(DacChannels, static_cast<std::int32_t>(dacOffsets.size())));
  const std::int32_t adcs = std::clamp(adcCount, 0, std::min(AdcChannels, static_cast<std::int32_t>(adcOffsets.size())));
  // The first slot starts with the frame, so slot 3 begins two ticks after it.
  const auto slotOffset = [](std::int32_t slot) {
    return slot > 0 ? ZRVBase::SecPerTick * (slot - 1) : 0.0;
  };
  for (std::int32_t i = 0; i < dacs; ++i) {
    switch (Z.boardType) {
      case ZRVBase::BoardQRN2400:
      case ZRVBase::BoardQRN55:
        dacOffsets[i] = slotOffset(timing.dacSlots[i]);
        break;
      case ZRVBase::BoardZRV24:
        // Channels are spread evenly over the frame: with 4 slots, channel 2 comes half a frame
        // after channel 0.
        dacOffsets[i] = timing.frameInterval * i / timing.slots;
        break;
      default:
        dacOffsets[i] = 0.0;
        break;
    }
  }
  for (std::int32_t i = 0; i < adcs; ++i) {
    switch (Z.boardType) {
      case ZRVBase::BoardQRN2400:
      case ZRVBase::BoardQRN55:
        adcOffsets[i] = slotOffset(timing.adcSlots[i]);
        break;
      case ZRVBase::BoardZRV24:
        adcOffsets[i] = timing.frameInterval * i / timing.slots;
        break;
      case ZRVBase::BoardZRV28:
        // The offset is the same for all inputs and is never positive: with 4 slots and no
        // compression the interval is 4 sample intervals, so it is -3 of them.
        adcOffsets[i] = std::min(timing.sampleInterval - interval, 0.0);
        break;
      default:
        adcOffsets[i] = 0.0;
        break;
    }
  }
  // The offsets are written even when this is false.
  return interval > 0.0;
}

}  // namespace ZRV
