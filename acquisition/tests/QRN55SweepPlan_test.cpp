// The layout of QRN 5+5 sweeps, worked out without hardware: channel maps,
// slots, the channels the hardware needs, the pulsed or continuous choice,
// and scaling by the unit calibration.
#include "acquisition/QRN55SweepPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace Plan = QRN55SweepPlan;
using Codes = std::vector<std::int32_t>;

// Codes are not grouped by unit in one run. Outputs 0 to 3 belong to unit 0 and 4 to 7 to unit 1,
// then 8 to 10 return to unit 0 and 11 to 13 to unit 1. The pair expected for each code is unit,
// counted from 0, and channel, counted from 1; unit -1 with channel 0 means that the code names no
// channel.
TEST(QRN55SweepPlan, ChannelCodesNameUnitAndChannel) {
  const std::vector<std::pair<std::int32_t, std::pair<int, int>>> dac = {
      {0, {0, 1}},  {3, {0, 4}},  {4, {1, 1}},  {7, {1, 4}},  {8, {0, 6}},  {9, {0, 7}},
      {10, {0, 5}}, {11, {1, 6}}, {12, {1, 7}}, {13, {1, 5}}, {-1, {-1, 0}}};
  for (const auto& [code, expected] : dac) {
    const Plan::UnitChannel channel = Plan::DacChannel(code);
    EXPECT_EQ(std::make_pair(channel.unit, channel.channel), expected) << "DAC " << code;
  }
  // One mapped ADC code for each unit. Mapped code 7 yields channel 9 of unit 0, the same as code
  // 18, instead of a channel in the plain run; code 12 does the same for unit 1 and matches code
  // 21. Code 15 stays unmapped and keeps channel 8.
  const Plan::MuxMap mux{7, 12};
  const std::vector<std::pair<std::int32_t, std::pair<int, int>>> adc = {
      {0, {0, 1}},   {6, {0, 7}},   {7, {0, 9}},   {8, {1, 1}},  {12, {1, 9}},
      {15, {1, 8}},  {16, {0, 10}}, {17, {0, 11}}, {18, {0, 9}}, {19, {1, 10}},
      {20, {1, 11}}, {21, {1, 9}},  {-1, {-1, 0}}};
  for (const auto& [code, expected] : adc) {
    const Plan::UnitChannel channel = Plan::AdcChannel(code, mux);
    EXPECT_EQ(std::make_pair(channel.unit, channel.channel), expected) << "ADC " << code;
  }
  // "No mapping" is -1, which must not make ADC code -1 the multiplexer.
  EXPECT_EQ(Plan::AdcChannel(-1, {}).unit, -1);
}

// One row of the slot table: the channel lists handed in and the placement expected back. Slots
// count from 1, and dacSlots and adcSlots follow the order of the codes in dac and adc.
struct SlotCase {
  // Becomes part of the test's name through the generator at the end of the table, so it must be
  // unique there and hold only letters, digits and underscores.
  std::string name;
  Codes dac;
  Codes adc;
  int units;
  // False for lists that must be refused. The expected slots of such a row are never compared, so
  // they stay empty and 0.
  bool placed;
  Codes dacSlots;
  Codes adcSlots;
  // The slots the whole sweep needs, which is the larger need of the units and not their sum: ADC
  // codes 0, 8 and 10 take one slot on unit 0 and two on unit 1, which gives 2. An empty sweep
  // still has 1.
  int slotCount;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SlotCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class SlotPlanning : public testing::TestWithParam<SlotCase> {};

// A slot has two rows. An even ADC code needs row one and an odd one row two, so 0 and 1 share a
// slot while 0 and 2 need two. Outputs and digital ports take either row. With eight slots a unit
// has room for 16 outputs, and the seventeenth makes the plan fail.
TEST_P(SlotPlanning, PlacesEachChannel) {
  const SlotCase& c = GetParam();
  Plan::SlotPlan plan;
  // The empty braces pass a multiplexer map without mappings, so only codes 18 and 21 reach the
  // multiplexer here.
  ASSERT_EQ(Plan::ComputeSlots(c.dac, c.adc, {}, c.units, plan), c.placed);
  if (!c.placed) return;
  // ChannelSlots fills one entry per code, so both vectors get their full size before the call.
  Codes dacSlots(c.dac.size());
  Codes adcSlots(c.adc.size());
  Plan::ChannelSlots(plan, dacSlots, adcSlots);
  EXPECT_EQ(dacSlots, c.dacSlots);
  EXPECT_EQ(adcSlots, c.adcSlots);
  EXPECT_EQ(plan.slotCount, c.slotCount);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    QRN55SweepPlan, SlotPlanning,
    testing::Values(
        //       name                        dac        adc           units placed dacSlots adcSlots slots
        SlotCase{"AdcPairsShareSlots",       {},        {0, 1, 2, 3},  1, true, {},        {1, 1, 2, 2}, 2},
        SlotCase{"TwoEvenAdcsWantRowOne",    {},        {0, 2},        1, true, {},        {1, 2},       2},
        SlotCase{"OddAdcFirstStillPairs",    {},        {1, 0, 3},     1, true, {},        {1, 1, 2},    2},
        SlotCase{"OutputsFillBothRows",      {0, 1, 2}, {0},           1, true, {1, 1, 2}, {1},          2},
        SlotCase{"NothingStillOneSlot",      {},        {},            1, true, {},        {},           1},
        SlotCase{"MultiplexerTakesRowTwo",   {},        {18, 1},       1, true, {},        {1, 2},       2},
        SlotCase{"PortsTakeAnyFreeRow",      {},        {0, 16, 17},   1, true, {},        {1, 1, 2},    2},
        SlotCase{"SamePortNotTwiceInOneSlot", {},       {16, 16},      1, true, {},        {1, 2},       2},
        SlotCase{"UnitsCountSlotsApart",     {0, 4},    {0, 8, 10},    2, true, {1, 1},    {1, 1, 2},    2},
        SlotCase{"EightSlotsFit",            {},        {0, 2, 4, 6, 0, 2, 4, 6}, 1, true, {},
                 {1, 2, 3, 4, 5, 6, 7, 8}, 8},
        SlotCase{"NineSlotsDoNot",           {},        {0, 2, 4, 6, 0, 2, 4, 6, 0}, 1, false, {}, {}, 0},
        SlotCase{"SeventeenOutputsDoNot",    {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}, {}, 1,
                 false, {}, {}, 0},
        SlotCase{"SlaveChannelWithoutSlave", {},        {8},           1, false, {},       {},           0},
        SlotCase{"NoSuchCode",               {14},      {},            2, false, {},       {},           0}),
    [](const testing::TestParamInfo<SlotCase>& info) { return info.param.name; });
// clang-format on

// The rows a unit is told to use, and the order of the vectors its frames
// fill: first converter, user port, amplifier port, second converter.
TEST(QRN55SweepPlan, RowsAndFrameOrder) {
  // This plan is filled again by each ComputeSlots call below, so the order checks also fail if
  // entries of an earlier sweep survive.
  Plan::SlotPlan plan;
  ASSERT_TRUE(Plan::ComputeSlots(Codes{0, 9}, Codes{1, 0, 18}, {}, 1, plan));
  const Plan::UnitSlots& unit = plan.units[0];
  EXPECT_EQ(unit.output_slot_1[0], 1);
  // DAC code 9 is channel 7 of unit 0, and it is the channel number that goes into the row, not
  // the code.
  EXPECT_EQ(unit.output_slot_2[0], 7);
  EXPECT_EQ(unit.input_slot_1[0], 1);  // code 0
  EXPECT_EQ(unit.input_slot_2[0], 2);  // code 1
  EXPECT_EQ(unit.input_slot_2[1], 8);  // the multiplexer waits for row 2; the driver's code for it
  // A row without a channel holds 0. Slot 2 exists only for the multiplexer in its second row, so
  // its first row stays empty.
  EXPECT_EQ(unit.input_slot_1[1], 0);

  struct OrderCase {
    Codes adc;
    int units;
    // Entry i tells where the i-th vector in frame order comes from: the unit, then the index in
    // the caller's ADC list. For the list 8, 0 the first vector is unit 0 with index 1, which is
    // code 0, and the second is unit 1 with index 0, which is code 8.
    std::vector<std::pair<int, int>> order;
  };
  const std::vector<OrderCase> cases = {
      {{1, 0}, 1, {{0, 1}, {0, 0}}},
      // The amplifier port in row 1 still comes after the user port.
      {{17, 16}, 1, {{0, 1}, {0, 0}}},
      {{16, 17}, 1, {{0, 0}, {0, 1}}},
      {{20, 19}, 2, {{1, 1}, {1, 0}}},
      {{8, 0}, 2, {{0, 1}, {1, 0}}},
  };
  for (const OrderCase& c : cases) {
    ASSERT_TRUE(Plan::ComputeSlots({}, c.adc, {}, c.units, plan));
    std::vector<std::pair<int, int>> order;
    for (std::size_t i = 0; i < c.adc.size(); ++i) {
      order.emplace_back(plan.adcOrder[i].unit, plan.adcOrder[i].position);
    }
    EXPECT_EQ(order, c.order) << "ADC list starting " << c.adc[0];
  }
}

struct DecisionCase {
  std::string name;
  Codes dac;
  Codes adc;
  // The channel is still sampled, but its index becomes -1 because there is no vector to deliver
  // to: ADC code 3 stays in the codes and loses its index 0.
  bool onlyVectorMissing;
  bool pulsed;
  // A triggered sweep runs continuously even if a pulse was asked for and the sweep is short
  // enough for one.
  bool trigger;
  std::int32_t dacSamples;
  std::int32_t adcSamples;
  double interval;
  // When false, a sweep that uses the slave falls back to continuous, while one on the master
  // alone may still be pulsed.
  bool allowPulsedSlave;
  // Expected:
  bool runsPulsed;
  // The codes really sampled: those asked for first, then any the plan adds. A continuous sweep on
  // the slave alone, with ADC 8, becomes 8, 0.
  Codes adcCodes;
  // For each sampled code its index in the caller's list, or -1 where the samples have no
  // destination. In the sweep 8, 0 that is 0, -1.
  Codes adcIndex;
  bool read0;
  // Whether the slave's input takes part in the count. It can be false although a slave code is
  // sampled: with pulsed slaves off, DAC 0 with ADC 0 and 8 leaves it false, while DAC 4 with ADC
  // 0 and 12 sets it.
  bool read1;
};
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

class PulsedOrContinuous : public testing::TestWithParam<DecisionCase> {};

TEST_P(PulsedOrContinuous, DecidesAndCompletesTheChannels) {
  const DecisionCase& c = GetParam();
  Plan::SweepRequest request;
  request.dacCodes = c.dac;
  request.adcCodes = c.adc;
  request.onlyAdcVectorMissing = c.onlyVectorMissing;
  request.pulsed = c.pulsed;
  request.trigger = c.trigger;
  request.dacSamples = c.dacSamples;
  request.adcSamples = c.adcSamples;
  // The longer side sets the duration that is held against the pulse limit: 2001 outputs and 2000
  // inputs at 100 us last 0.2001 s, just too long for a pulse.
  request.total = std::max(c.dacSamples, c.adcSamples);
  request.interval = c.interval;
  // The cases with 32768 samples exceed this by one. At 1 us they last only about 0.033 s, so the
  // sample count alone must force them to continuous.
  request.maxPulseDacSamples = 32767;
  request.maxPulseAdcSamples = 32767;
  request.allowPulsedSlave = c.allowPulsedSlave;
  Plan::ChannelPlan plan;
  Plan::CompleteChannels(request, plan);
  EXPECT_EQ(plan.pulsed, c.runsPulsed);
  // Only the first adcCount entries belong to the plan. Copying that range compares the number of
  // channels along with the codes.
  EXPECT_EQ(Codes(plan.adcCodes, plan.adcCodes + plan.adcCount), c.adcCodes);
  EXPECT_EQ(Codes(plan.adcIndex, plan.adcIndex + plan.adcCount), c.adcIndex);
  EXPECT_EQ(plan.read[0], c.read0);
  EXPECT_EQ(plan.read[1], c.read1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    QRN55SweepPlan, PulsedOrContinuous,
    testing::Values(
        //           name                    dac     adc  missing pulsed trigger dacN  adcN  interval slave
        //           -> pulsed  ADC codes  indices  read0 read1
        // 2000 x 100 us is exactly 0.2 s.
        DecisionCase{"AtThePulseLimit",      {0},    {0},    false, true,  false, 2000,  2000, 100e-6, true,
                     true,  {0},    {0},      true, false},
        DecisionCase{"BeyondThePulseLimit",  {0},    {0},    false, true,  false, 2001,  2000, 100e-6, true,
                     false, {0},    {0},      true, false},
        DecisionCase{"TriggeredRunsContinuous", {0}, {0},    false, true,  true,  10,    10,   1e-5,   true,
                     false, {0},    {0},      true, false},
        DecisionCase{"MoreOutputThanAPulseTakes", {0}, {0},  false, true,  false, 32768, 10,   1e-6,   true,
                     false, {0},    {0},      true, false},
        DecisionCase{"MoreInputThanAPulseTakes", {}, {0},    false, true,  false, 0,     32768, 1e-6,  true,
                     false, {0},    {0},      true, false},
        DecisionCase{"ContinuousAsAsked",    {0},    {0},    false, false, false, 10,    10,   1e-5,   true,
                     false, {0},    {0},      true, false},
        // Output only: the unit samples its input 1 into the cache.
        DecisionCase{"OutputOnlyMaster",     {0, 1}, {},     false, false, false, 10,    0,    1e-5,   true,
                     false, {0},    {-1},     true, false},
        DecisionCase{"OutputOnlyPulsed",     {0},    {},     false, true,  false, 10,    0,    1e-5,   true,
                     true,  {},     {},       true, false},
        // The master runs as the clock of a slave-only sweep.
        DecisionCase{"SlaveOnlyContinuous",  {4},    {8},    false, false, false, 10,    10,   1e-5,   true,
                     false, {8, 0}, {0, -1},  true, true},
        DecisionCase{"SlaveOnlyPulsed",      {4},    {8},    false, true,  false, 10,    10,   1e-5,   true,
                     true,  {8},    {0},      false, true},
        DecisionCase{"SlaveOutputOnly",      {5},    {},     false, false, false, 10,    0,    1e-5,   true,
                     false, {8, 0}, {-1, -1}, true, true},
        // Without pulsed slaves a slave that only samples is not counted.
        DecisionCase{"PulsedSlaveOff",       {0},    {0, 8}, false, true,  false, 10,    10,   1e-5,   false,
                     false, {0, 8}, {0, 1},   true, false},
        DecisionCase{"PulsedSlaveOffMultiplexerOnly", {4}, {0, 21}, false, false, false, 10, 10, 1e-5, false,
                     false, {0, 21}, {0, 1},  true, false},
        DecisionCase{"PulsedSlaveOffCountsAStimulatedSlave", {4}, {0, 12}, false, false, false, 10, 10, 1e-5, false,
                     false, {0, 12}, {0, 1},  true, true},
        DecisionCase{"PulsedMasterWithSlaveOff", {0}, {0},   false, true,  false, 10,    10,   1e-5,   false,
                     true,  {0},    {0},      true, false},
        DecisionCase{"OnlyVectorMissing",    {0},    {3},    true,  false, false, 10,    10,   1e-5,   true,
                     false, {3},    {-1},     true, false},
        DecisionCase{"NothingAtAll",         {},     {},     false, true,  false, 0,     0,    1e-5,   true,
                     true,  {0},    {-1},     true, false}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });
// clang-format on

struct ScaleCase {
  std::string name;
  bool output;  // else input
  // True applies gain and offset, false the offset alone. With false, an output offset of -0.5
  // adds 1600 codes even at twice the nominal scale.
  bool internal;
  double scale;
  double offset;
  std::vector<std::int16_t> in;
  std::vector<std::int16_t> out;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class Scaling : public testing::TestWithParam<ScaleCase> {};

// Results are cut toward zero, not rounded: an input of 1000 at gain 0.9 with offset -0.001 gives
// 900 - 3.2 = 896.8 and so 896, and -32768 gives -29494.4 and so -29494. Values beyond 16 bits
// stop at the limits instead of wrapping.
TEST_P(Scaling, TruncatesAndSaturates) {
  const ScaleCase& c = GetParam();
  // Output scaling reads the case's samples and writes here, whereas input scaling works in place
  // and therefore needs this copy.
  std::vector<std::int16_t> data = c.in;
  if (c.output) {
    Plan::ScaleOutput(c.in.data(), data.data(), static_cast<std::int32_t>(data.size()), c.scale,
                      c.offset, c.internal);
  } else {
    Plan::ScaleInput(data.data(), static_cast<std::int32_t>(data.size()), c.scale, c.offset,
                     c.internal);
  }
  EXPECT_EQ(data, c.out);
}

// NaN makes every ordered comparison false, so a range check alone can let it through. An unusable
// scale falls back to nominal while a usable offset still counts: 0.01 x 3200 turns input 0 into
// 32.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One code is 0.0003125, so an offset of 1.0 equals 3200 codes. Writing the scales as multiples of
// this makes the factor the gain itself.
constexpr double kNominal = Plan::kNominalScale;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    QRN55SweepPlan, Scaling,
    testing::Values(
        //        name                   output internal scale           offset  in -> out
        ScaleCase{"OutputNominal",        true,  true,  kNominal,       0.0,    {-32768, -1, 0, 32767},
                  {-32768, -1, 0, 32767}},
        // x 1.1 - 3200 x 0.01: 1000 -> 1068, and beyond full scale both ways.
        ScaleCase{"OutputGainAndOffset",  true,  true,  1.1 * kNominal, 0.01,   {1000, -1000, 32000, -32000},
                  {1068, -1132, 32767, -32768}},
        ScaleCase{"OutputOffsetOnly",     true,  false, 2 * kNominal,   -0.5,   {32000, 0, -1},
                  {32767, 1600, 1599}},
        ScaleCase{"InputGainAndOffset",   false, true,  0.9 * kNominal, -0.001, {1000, 32767, -32768},
                  {896, 29487, -29494}},
        ScaleCase{"InputSaturates",       false, true,  2 * kNominal,   1.0,    {20000, -20000},
                  {32767, -32768}},
        // trunc(offset / scale) = trunc(-0.5 / 0.000625) = -800.
        ScaleCase{"InputOffsetOnly",      false, false, 2 * kNominal,   -0.5,   {-32000, 100},
                  {-32768, -700}},
        // A calibration that is no number counts as none.
        ScaleCase{"OutputNaN",            true,  true,  kNaN,           kNaN,   {123, -456}, {123, -456}},
        ScaleCase{"OutputInfiniteOffset", true,  false, kNominal,       kInf,   {123},       {123}},
        ScaleCase{"InputNaNScale",        false, false, kNaN,           0.01,   {0},         {32}},
        ScaleCase{"InputZeroScale",       false, false, 0.0,            0.01,   {0},         {32}},
        ScaleCase{"InputInfiniteScale",   false, true,  -kInf,          0.0,    {-77},       {-77}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
