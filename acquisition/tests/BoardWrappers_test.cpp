// The ZRV-24 and ZRV-28 wrappers against the stand-in library: every call
// reaches the board with its arguments, and a sweep within the FIFO loops
// back channel for channel after the pipeline values.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "acquisition/QRN24.h"
#include "acquisition/QRN28.h"
#include "acquisition/tests/ZRVStandIn_fixture.h"
#include "foundation/platform/Clock.h"

namespace {

// One family's wrappers behind one set of names.
struct Wrappers {
  const char* name;
  std::int32_t family;
  // Seconds per tick of the sampling interval. With the 8 ticks used below, the sweep runs at 8 us
  // per value on the ZRV-24 and at 10 us on the ZRV-28.
  double tick;
  // Values that arrive ahead of the first looped-back one. The reader has to take them out of the
  // FIFO first, although the available count leaves them out.
  int pipeline;                       // of the two-step sequence below
  std::array<std::uint16_t, 2> sequence;  // DAC 0 -> ADC 0, DAC 1 -> ADC 1
  std::int32_t (*GetStructureSize)();
  std::int32_t (*Open)(void*, std::int32_t);
  std::int32_t (*Initialize)(void*, std::int32_t);
  std::int32_t (*Close)(void*);
  std::int32_t (*GetStatusText)(void*, std::int32_t, std::span<char>);
  std::int32_t (*SetSamplingInterval)(void*, std::int32_t);
  std::int32_t (*SetSequence)(void*, std::int32_t, const std::uint16_t*);
  std::int32_t (*InitializeAcquisition)(void*);
  std::int32_t (*Start)(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
  std::int32_t (*WriteFIFO)(void*, std::int32_t, const std::int16_t*);
  std::int32_t (*GetFIFOReadAvailable)(void*, std::int32_t&);
  std::int32_t (*ReadFIFO)(void*, std::int32_t, std::int16_t*);
  std::int32_t (*IsClipping)(void*, std::int32_t&);
  std::int32_t (*GetFIFOOverflow)(void*, std::int32_t&);
  std::int32_t (*Stop)(void*);
};

// QRN24_Initialize takes no second argument, so the lambda drops it to fit the shared signature.
const Wrappers kQRN24{
    "ZRV-24", kZRVSimZRV24, 1e-6, 5, {0x1F, 0x16},
    &QRN24_GetStructureSize, &QRN24_Open,
    [](void* device, std::int32_t) { return QRN24_Initialize(device); },
    &QRN24_Close, &QRN24_GetStatusText, &QRN24_SetSamplingInterval, &QRN24_SetSequence,
    &QRN24_InitializeAcquisition, &QRN24_Start, &QRN24_WriteFIFO, &QRN24_GetFIFOReadAvailable,
    &QRN24_ReadFIFO, &QRN24_IsClipping, &QRN24_GetFIFOOverflow, &QRN24_Stop,
};

// QRN28_SetSamplingInterval has a third parameter that the table cannot carry; the lambda fixes it
// at 0.
const Wrappers kQRN28{
    "ZRV-28", kZRVSimZRV28, 1.25e-6, 7, {0x0000, 0xC880},
    &QRN28_GetStructureSize, &QRN28_Open, &QRN28_Initialize, &QRN28_Close, &QRN28_GetStatusText,
    [](void* device, std::int32_t ticks) { return QRN28_SetSamplingInterval(device, ticks, 0); },
    &QRN28_SetSequence, &QRN28_InitializeAcquisition, &QRN28_Start, &QRN28_WriteFIFO,
    &QRN28_GetFIFOReadAvailable, &QRN28_ReadFIFO, &QRN28_IsClipping, &QRN28_GetFIFOOverflow,
    &QRN28_Stop,
};

using BoardWrappers = ZRVStandIn;

TEST_F(BoardWrappers, SweepWithinTheFifoLoopsBack) {
  // An ASSERT leaves the whole test function, so a failure on the ZRV-24 also skips the ZRV-28.
  // The trace names the board in the failure message.
  for (const Wrappers* board : {&kQRN24, &kQRN28}) {
    SCOPED_TRACE(board->name);
    const std::int32_t size = board->GetStructureSize();
    ASSERT_GT(size, 0);
    // The caller owns the device record and asks the wrapper for its size. The vector must outlive
    // every call below, because device points into it.
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
    void* device = record.data();
    ASSERT_EQ(board->Open(device, 0x10001), 0);
    EXPECT_EQ(Board(board->family).board_number, 0x10001);
    ASSERT_EQ(board->Initialize(device, 1), 0);

    constexpr int kFrames = 300;
    constexpr std::int32_t kTicks = 8;
    std::vector<std::int16_t> output;
    // The two channels carry opposite signs and a ramp in steps of 10, for example 2990 and -2990
    // in the last frame. Swapped channels or a shift by one value therefore break the comparison
    // at the end.
    for (int frame = 0; frame < kFrames; ++frame) {
      output.push_back(static_cast<std::int16_t>(10 * frame));
      output.push_back(static_cast<std::int16_t>(-10 * frame));
    }
    output.push_back(0);  // the ZRV-24 sends a value only when one follows
    // The sequence, the FIFO contents and the interval are all in place before the start, so the
    // sweep has its 601 values from its first step.
    ASSERT_EQ(board->InitializeAcquisition(device), 0);
    ASSERT_EQ(board->SetSequence(device, 2, board->sequence.data()), 0);
    ASSERT_EQ(board->WriteFIFO(device, static_cast<std::int32_t>(output.size()), output.data()), 0);
    ASSERT_EQ(board->SetSamplingInterval(device, kTicks), 0);
    ASSERT_EQ(board->Start(device, 0, 1, 1, 0), 0);
    ZRVSimBoardState state = Board(board->family);
    EXPECT_EQ(state.ticks, kTicks);
    EXPECT_EQ(std::vector<std::int32_t>(state.start_arguments, state.start_arguments + 4),
              (std::vector<std::int32_t>{0, 1, 1, 0}));
    EXPECT_EQ(std::vector<std::uint16_t>(state.sequence, state.sequence + 2),
              std::vector<std::uint16_t>(board->sequence.begin(), board->sequence.end()));

    // The start holds the host for its round trip while the sweep runs.
    const double step = kTicks * board->tick;
    // Whole steps that pass during the start call; the cast drops the unfinished one. The first
    // count must be this number less the pipeline values.
    const auto held = static_cast<std::int32_t>(kPciCallSeconds / step);
    std::int32_t count = 0;
    ASSERT_EQ(board->GetFIFOReadAvailable(device, count), 0);
    EXPECT_EQ(count, held - board->pipeline);
    // Moves the clock to 605.5 steps after the start on the ZRV-24 and to 607.5 on the ZRV-28,
    // taking off the time the start has already used. The extra half step keeps rounding from
    // losing the last value.
    Platform::Advance((board->pipeline + 2 * kFrames + 0.5) * step - kPciCallSeconds);
    ASSERT_EQ(board->GetFIFOReadAvailable(device, count), 0);
    EXPECT_EQ(count, 2 * kFrames);
    // The pipeline values come out first. Without this read, input would begin 5 or 7 values early
    // and both channels would look shifted.
    std::vector<std::int16_t> pipeline(static_cast<std::size_t>(board->pipeline));
    ASSERT_EQ(board->ReadFIFO(device, board->pipeline, pipeline.data()), 0);
    std::vector<std::int16_t> input(2 * kFrames);
    ASSERT_EQ(board->ReadFIFO(device, 2 * kFrames, input.data()), 0);
    // The trailing 0 was sent to push the last real value out and is not part of the 600 values
    // read back, hence end() - 1.
    EXPECT_EQ(input, std::vector<std::int16_t>(output.begin(), output.end() - 1));

    // Starts at a value that neither answer uses, so a call that returns 0 without writing the
    // flag is noticed.
    std::int32_t flag = -1;
    ASSERT_EQ(board->GetFIFOOverflow(device, flag), 0);
    EXPECT_EQ(flag, 0);
    ZRVSim_InjectOverflow(board->family);
    ASSERT_EQ(board->GetFIFOOverflow(device, flag), 0);
    EXPECT_EQ(flag, 1);
    // The injected overflow must not show up as clipping: the flag still holds 1 from the overflow
    // query and has to be written back to 0.
    ASSERT_EQ(board->IsClipping(device, flag), 0);
    EXPECT_EQ(flag, 0);
    ZRVSim_InjectClipping(board->family, 0);
    ASSERT_EQ(board->IsClipping(device, flag), 0);
    EXPECT_EQ(flag, 1);

    ASSERT_EQ(board->Stop(device), 0);
    EXPECT_FALSE(Board(board->family).running);
    // "Output FIFO" has 11 characters, so 12 is the smallest buffer that holds it with its
    // terminator.
    std::array<char, 12> text{};
    ASSERT_EQ(board->GetStatusText(device, 9, text), 0);
    EXPECT_STREQ(text.data(), "Output FIFO");
    ASSERT_EQ(board->Close(device), 0);
    EXPECT_FALSE(Board(board->family).open);
    EXPECT_EQ(board->Initialize(device, 0), 2) << "closed";
  }
}

TEST_F(BoardWrappers, ZRV28SettingsReachTheBoard) {
  ZRVSimSettings settings = Settings(kZRVSimZRV28);
  // 0x80000 is 524288 samples. The size is configured before the open and must come back from the
  // board afterwards, while the same query on the unopened record gives 0.
  settings.fifo_samples = 0x80000;
  Configure(kZRVSimZRV28, settings);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(QRN28_GetStructureSize()));
  void* device = record.data();
  EXPECT_EQ(QRN28_GetFIFOSize(device), 0) << "not open";
  ASSERT_EQ(QRN28_Open(device, 2), 0);
  ASSERT_EQ(QRN28_Initialize(device, 1), 0);
  EXPECT_EQ(QRN28_GetFIFOSize(device), 0x80000);

  // Two entries far apart get different values and the rest stay 0. Comparing the whole array then
  // shows a shifted index as well as a lost entry.
  std::array<std::int32_t, ZRVLibraryCalls::kRangeCount> ranges{};
  ranges[3] = 2;
  ranges[21] = 3;
  ASSERT_EQ(QRN28_SetRange(device, ranges), 0);
  const ZRVSimBoardState state = Board(kZRVSimZRV28);
  EXPECT_EQ(std::vector<std::int32_t>(state.ranges, state.ranges + ranges.size()),
            std::vector<std::int32_t>(ranges.begin(), ranges.end()));

  // The 4 occurs once, at index 2, so checking that one entry is enough to notice shifts stored in
  // another order.
  const std::array<std::int32_t, ZRVLibraryCalls::kDacShiftCount> shifts{3, 1, 4, 1};
  EXPECT_EQ(QRN28_SetDACShift(device, shifts), 11) << "only in logic configuration 2";
  ASSERT_EQ(QRN28_Initialize(device, 2), 0);
  ASSERT_EQ(QRN28_SetDACShift(device, shifts), 0);
  EXPECT_EQ(Board(kZRVSimZRV28).dac_shifts[2], 4);
  ASSERT_EQ(QRN28_SetExternalTriggerMode(device, 1, 1), 0);
  EXPECT_EQ(Board(kZRVSimZRV28).external_trigger_mode[0], 1);
  EXPECT_EQ(Board(kZRVSimZRV28).external_trigger_mode[1], 1);
  // The mode is the second argument of the latest QRN28_Initialize, here the 2 that made the DAC
  // shifts acceptable.
  EXPECT_EQ(Board(kZRVSimZRV28).mode, 2);
}

}  // namespace
