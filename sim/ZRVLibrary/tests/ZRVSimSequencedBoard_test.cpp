/*
 * Checks how the simulated ZRV-24 and ZRV-28 boards behave around a sequenced sweep, from opening
 * a device record to reading back conversions and status codes. The tests work through the
 * fixture's Board, which opens a board, starts a sweep and then moves the shared test clock by
 * whole sequence steps, so counters and FIFO contents come out as exact numbers. Sequence words
 * and queued values decide what goes out; the loopback or a FixedVolts wiring decides what comes
 * in. Settings and wiring belong to the library and not to a Board, so they outlast the Board that
 * ran with them until they are reset or replaced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/ZRVLibrary/ZRVSim.h"
#include "sim/ZRVLibrary/tests/ZRVSim_fixture.h"

namespace {

using namespace ZRVSimTest;
using ZRVLibraryCalls::kRangeCount;

class SequencedBoard : public Library {};

// Sequence of n steps, step i converting input i without output.
std::vector<std::uint16_t> InputsOnly(const Family& family, int steps) {
  std::vector<std::uint16_t> sequence;
  for (int i = 0; i < steps; ++i) {
    // The ZRV-28 needs its last-step bit on the final word, so one step gives 0x7800 (select 7,
    // input 0, last); the ZRV-24 word has no such bit. No output is played because Sweep starts
    // without stimulus when its output vector is empty.
    sequence.push_back(family.family == kZRVSimZRV24 ? ZRV24Word(0, i)
                                                     : ZRV28Word(7, i, i == steps - 1, false));
  }
  return sequence;
}

// On a clock that stands until moved, every call holds the host for its
// round trip on the PCI bus, the one that starts a sweep too; a call while
// the board sweeps overlaps its conversions and holds nobody.
TEST_F(SequencedBoard, CallsHoldTheHostButNotWhileTheBoardSweeps) {
  // The library reports in seconds how long a call holds the host, and the lambda moves the test
  // clock by that much. Adding 0.5 before the cast rounds to the nearest nanosecond, which keeps
  // the sums below exact.
  ZRVSim_UseClockAdvance([](double seconds) { Wait(static_cast<std::int64_t>(seconds * 1e9 + 0.5)); });
  const std::int64_t call = std::llround(kPciCallSeconds * 1e9);
  for (const Family* family : {&kZRV24, &kZRV28}) {
    SCOPED_TRACE(family->family);
    Board board(*family);
    std::int64_t before = now.load();
    board.Ready();
    // Ready makes two library calls, Open and Initialize, each costing one round trip.
    EXPECT_EQ(now.load() - before, 2 * call) << "open and initialise";
    before = now.load();
    // With no output Sweep skips WriteFIFO, which leaves InitializeAcquisition, SetSequence,
    // SetSamplingInterval and Start: four round trips.
    ASSERT_EQ(board.Sweep(InputsOnly(*family, 1), 10, {}), 0);
    EXPECT_EQ(now.load() - before, 4 * call) << "four calls up to the start";
    before = now.load();
    // Both the poll and the Stop that ends the sweep are issued while the board still sweeps, so
    // neither moves the clock. The next poll finds the board stopped and costs a full call again.
    board.Available();
    EXPECT_EQ(family->Stop(board.device()), 0);
    EXPECT_EQ(now.load(), before);
    board.Available();
    EXPECT_EQ(now.load() - before, call) << "stopped";
    EXPECT_EQ(family->Close(board.device()), 0);
  }
  // The fixture's TearDown takes out the clock but does not name this hook, so the test removes it
  // itself.
  ZRVSim_UseClockAdvance(nullptr);
}

TEST_F(SequencedBoard, BoardNumbersRecordsAndBusyBoards) {
  for (const Family* family : {&kZRV24, &kZRV28}) {
    SCOPED_TRACE(family->family);
    // Numbers 0 to 2 are accepted, alone or with 0x10000 added, and the state reports the number
    // unchanged. Just past either group, as with 3 or 0x10003, no board answers.
    for (const std::int32_t number : {0, 1, 2, 0x10000, 0x10001, 0x10002}) {
      Board board(*family);
      EXPECT_EQ(board.Open(number), 0);
      EXPECT_EQ(board.State().board_number, number);
      // Board has no destructor that closes the device, so each round must close it before the
      // next one opens a board.
      EXPECT_EQ(family->Close(board.device()), 0);
    }
    for (const std::int32_t number : {-1, 3, 0x10003, 0x20000}) {
      Board board(*family);
      EXPECT_EQ(board.Open(number), ZRVLibraryCalls::kStatusNoBoardAnswer);
    }
    Board first(*family);
    Board second(*family);
    ASSERT_EQ(first.Open(), 0);
    // The first record still holds board 0, so a second open is refused with 3, and the second
    // record stays unusable: Initialize answers 2 for it, as it does for a null record and for one
    // already closed.
    EXPECT_EQ(second.Open(), 3);
    EXPECT_EQ(family->Initialize(second.device()), 2) << "a record the board did not open";
    EXPECT_EQ(family->Initialize(nullptr), 2);
    EXPECT_EQ(family->Close(first.device()), 0);
    EXPECT_EQ(family->Initialize(first.device()), 2) << "closed";
  }
  EXPECT_EQ(kZRV24.GetStructureSize(), 384);
  EXPECT_EQ(kZRV28.GetStructureSize(), 512);
}

// The counter starts at minus the pipeline, which holds 5 values on the
// ZRV-24 and 2L + 3 on a ZRV-28 sequence of L > 1 steps (else 5); the
// first values read are the pipeline fill, then the conversions.
TEST_F(SequencedBoard, CounterFollowsTheClockBehindThePipeline) {
  struct Case {
    const Family* family;
    int steps;
    int pipeline;
  };
  const Case cases[] = {{&kZRV24, 1, 5}, {&kZRV24, 4, 5},  {&kZRV28, 1, 5},
                        {&kZRV28, 2, 7}, {&kZRV28, 4, 11}, {&kZRV28, 8, 19}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.family->family << " steps " << test.steps);
    // The cases do not close their boards; the reset lets the next case open board 0 afresh.
    ZRVSim_Reset();
    FixedVolts wiring;
    // Each input gets its own voltage, so a value tells which input it came from: input 0 sees 0.5
    // V and reads 1600, input 1 sees 1.0 V and reads 3200, at 3200 counts per volt.
    for (int adc = 0; adc < 8; ++adc) wiring.volts[adc] = 0.5 * (adc + 1);
    ZRVSim_SetWiring(&wiring);
    Board board(*test.family);
    board.Ready();
    ASSERT_EQ(board.Sweep(InputsOnly(*test.family, test.steps), 10, {}), 0);
    EXPECT_EQ(board.Available(), -test.pipeline);
    // Each step raises the counter by one. With a pipeline of 11 and 4 steps it goes from -11 to
    // -1 after 10 steps, then to 5 after 6 more.
    board.Steps(test.pipeline - 1);
    EXPECT_EQ(board.Available(), -1);
    board.Steps(test.steps + 2);
    EXPECT_EQ(board.Available(), test.steps + 1);
    // A read returns the pipeline values ahead of the counted ones, so 5 available conversions
    // behind a pipeline of 11 mean a read of 16.
    const std::vector<std::int16_t> values = board.Read(test.pipeline + test.steps + 1);
    for (int n = 0; n < test.pipeline; ++n) EXPECT_EQ(values[n], kPipelineFill) << n;
    for (int k = 0; k <= test.steps; ++k) {
      // One conversion beyond a full pass is checked, so the modulo brings the last k back to
      // input 0 and shows that the sequence repeats.
      EXPECT_EQ(values[test.pipeline + k], 1600 * (k % test.steps + 1)) << k;
    }
    EXPECT_EQ(board.Available(), 0);
    // The wiring is a local of this round, so the library must let go of it before it is
    // destroyed.
    ZRVSim_SetWiring(nullptr);
  }
}

// Output and input of each step in loopback: the ADC of a step sees the
// DAC that the same step has just set, digital words included.
TEST_F(SequencedBoard, SequenceWordsRouteOutputsAndInputs) {
  struct Case {
    const Family* family;
    std::vector<std::uint16_t> sequence;
    int pipeline;
  };
  // ZRV-24: DAC i to ADC i + 4 (which the loopback wires to DAC i), then
  // the digital word out and in. ZRV-28: DAC i to ADC i, the digital word
  // (select 5) out and the digital input (select 8) in.
  const Case cases[] = {
      {&kZRV24,
       {ZRV24Word(0, 4), ZRV24Word(1, 5), ZRV24Word(2, 6), ZRV24Word(3, 7), 0x60},
       5},
      {&kZRV28,
       {ZRV28Word(0, 0, false, true), ZRV28Word(1, 1, false, true), ZRV28Word(2, 2, false, true),
        ZRV28Word(3, 3, false, true), ZRV28Word(5, 8, true, true)},
       13},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.family->family);
    ZRVSim_Reset();
    Board board(*test.family);
    board.Ready();
    const int steps = static_cast<int>(test.sequence.size());
    const int frames = 6;
    std::vector<std::int16_t> output;
    for (int frame = 0; frame < frames; ++frame) {
      for (int step = 0; step < steps; ++step) {
        // Step 4 carries the digital word and the others a DAC value. Every step and frame gets a
        // different number, so a value that arrives one step or one frame off fails the
        // comparison.
        output.push_back(static_cast<std::int16_t>(step == 4 ? 0x1230 + frame : 1000 * step - 100 * frame));
      }
    }
    // The extra value falls on step 0 of a seventh frame, so on a board that does send it, it can
    // reach DAC 0 only and leaves the DAC 3 and digital checks below alone.
    output.push_back(0);  // the ZRV-24 sends a value only when one follows
    ASSERT_EQ(board.Sweep(test.sequence, 8, output), 0);
    board.Steps(test.pipeline + frames * steps);
    const std::vector<std::int16_t> values = board.Read(test.pipeline + frames * steps);
    // In loopback each conversion returns the value sent in the same step, so the input repeats
    // the output once the pipeline values are skipped.
    for (int n = 0; n < frames * steps; ++n) EXPECT_EQ(values[test.pipeline + n], output[n]) << n;
    const ZRVSimBoardState state = board.State();
    EXPECT_EQ(state.outputs.user_digital[0], 0x1230 + frames - 1);
    // The last frame has number 5, so step 3 sent 3000 - 500 = 2500, which is 0.78125 V at 3200
    // counts per volt. The digital word ends at 0x1235.
    EXPECT_DOUBLE_EQ(state.outputs.dac_volts[3], (3000 - 100 * (frames - 1)) / 3200.0);
  }
}

TEST_F(SequencedBoard, ZRV24PortsAndZRV28TlvPort) {
  Board zrv24(kZRV24);
  zrv24.Ready();
  // On the ZRV-24 this one word sets both digital ports. The trailing 0 is there to release
  // 0x4321, since the last queued value is held back.
  ASSERT_EQ(zrv24.Sweep({0x40}, 10, {0x4321, 0}), 0);
  zrv24.Steps(3);
  EXPECT_EQ(zrv24.State().outputs.user_digital[0], 0x4321);
  EXPECT_EQ(zrv24.State().outputs.tlv_digital[0], 0x4321);

  Board zrv28(kZRV28);
  zrv28.Ready();
  // Output select 4 reaches the TLV port and leaves the user port at 0. Three equal values are
  // queued because the ZRV-28 sends nothing before it has three.
  ASSERT_EQ(zrv28.Sweep({ZRV28Word(4, 8, true, true)}, 10, {0x4000, 0x4000, 0x4000}), 0);
  zrv28.Steps(3);
  EXPECT_EQ(zrv28.State().outputs.tlv_digital[0], 0x4000);
  EXPECT_EQ(zrv28.State().outputs.user_digital[0], 0);
}

// The ZRV-24 keeps its last queued value back; the ZRV-28 waits for three
// values before it sends the first.
TEST_F(SequencedBoard, OutputFifoLookAhead) {
  Board zrv24(kZRV24);
  zrv24.Ready();
  ASSERT_EQ(zrv24.Sweep({ZRV24Word(0, 0)}, 10, {3200}), 0);
  // Ten steps pass and the lone 3200 still stays queued, so the DAC remains at 0 V.
  zrv24.Steps(10);
  EXPECT_EQ(zrv24.State().outputs.dac_volts[0], 0.0);
  const std::int16_t next = 6400;
  // The second value releases the first: 3200 goes out as 1.0 V, and 6400 takes its place as the
  // one value kept back.
  ASSERT_EQ(ZRV24_WriteFIFO(zrv24.device(), 1, &next), 0);
  zrv24.Steps(10);
  EXPECT_EQ(zrv24.State().outputs.dac_volts[0], 1.0);
  EXPECT_EQ(zrv24.State().output_fifo, 1);

  Board zrv28(kZRV28);
  zrv28.Ready();
  ASSERT_EQ(zrv28.Sweep({ZRV28Word(0, 0, true, true)}, 10, {3200, 6400}), 0);
  zrv28.Steps(10);
  EXPECT_EQ(zrv28.State().outputs.dac_volts[0], 0.0);
  const std::int16_t third = 9600;
  // The third value starts the output, and all three are then sent. The DAC ends on 9600, which is
  // 3.0 V, with an empty FIFO, so the ZRV-28 keeps nothing back once it runs.
  ASSERT_EQ(ZRV28_WriteFIFO(zrv28.device(), 1, &third), 0);
  zrv28.Steps(10);
  EXPECT_EQ(zrv28.State().outputs.dac_volts[0], 3.0);
  EXPECT_EQ(zrv28.State().output_fifo, 0);
}

// A full input FIFO drops conversions and latches the overflow; an injected
// overflow shows once; a new sweep clears both. Long idle spans end at once.
TEST_F(SequencedBoard, OverflowLatchesAndInjectedOverflowShowsOnce) {
  ZRVSimSettings settings;
  ZRVSim_GetSettings(kZRVSimZRV24, &settings);
  settings.fifo_samples = 64;
  ZRVSim_SetSettings(kZRVSimZRV24, &settings);
  Board board(kZRV24);
  board.Ready();
  std::int32_t flag = -1;
  ASSERT_EQ(board.Sweep({ZRV24Word(0, 0)}, 5, {}), 0);
  // The 64th conversion fills the FIFO exactly and is no overflow yet; the 65th, one step later,
  // is the first to be dropped. The flag is then asked twice, as reading must not clear a real
  // overflow.
  board.Steps(64);
  ASSERT_EQ(ZRV24_GetFIFOOverflow(board.device(), &flag), 0);
  EXPECT_EQ(flag, 0);
  board.Steps(1);
  for (int ask = 0; ask < 2; ++ask) {
    ASSERT_EQ(ZRV24_GetFIFOOverflow(board.device(), &flag), 0);
    EXPECT_EQ(flag, 1);
  }
  // The counter stops at the FIFO's size less the pipeline, 59 here, since dropped conversions do
  // not count.
  EXPECT_EQ(board.Available(), 64 - 5);
  // This is 10,000 s, or 2 billion steps, which the simulation must not walk through one by one.
  Wait(10'000'000'000'000);  // hours of 5 us steps
  EXPECT_EQ(board.Available(), 64 - 5);

  ASSERT_EQ(ZRV24_Stop(board.device()), 0);
  ASSERT_EQ(board.Sweep({ZRV24Word(0, 0)}, 5, {}), 0);
  // No step has passed since the new sweep began, so the 1 read next can come from the injection
  // only.
  ZRVSim_InjectOverflow(kZRVSimZRV24);
  ASSERT_EQ(ZRV24_GetFIFOOverflow(board.device(), &flag), 0);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(ZRV24_GetFIFOOverflow(board.device(), &flag), 0);
  EXPECT_EQ(flag, 0);
}

TEST_F(SequencedBoard, ZRV28RangesScaleInputsAndClippingIsReadOnce) {
  FixedVolts wiring;
  for (double& volts : wiring.volts) volts = 2.0;
  ZRVSim_SetWiring(&wiring);
  Board board(kZRV28);
  board.Ready();
  // The first four inputs get one range each and the rest are zero-initialised to range 0.
  std::int32_t ranges[kRangeCount] = {0, 1, 2, 3};
  ASSERT_EQ(ZRV28_SetRange(board.device(), ranges), 0);
  std::int32_t flag = -1;
  ASSERT_EQ(ZRV28_IsClipping(board.device(), &flag), 0);
  EXPECT_EQ(flag, 0);
  ASSERT_EQ(board.Sweep(InputsOnly(kZRV28, 4), 10, {}), 0);
  // Four steps on the ZRV-28 have a pipeline of 2 * 4 + 3 = 11, and 4 more steps give one
  // conversion per input.
  board.Steps(11 + 4);
  const std::vector<std::int16_t> values = board.Read(11 + 4);
  // 2 V gives 6400 in range 0, twice that in range 1 and five times in range 2. Range 3 would
  // exceed 16 bits, so the value stops at 32767 and sets the clipping flag.
  EXPECT_EQ(std::vector<std::int16_t>(values.begin() + 11, values.end()),
            (std::vector<std::int16_t>{6400, 12800, 32000, 32767}));
  ASSERT_EQ(ZRV28_IsClipping(board.device(), &flag), 0);
  EXPECT_EQ(flag, 1);
  // The clock stands between the two questions, so no new conversion can clip and the second
  // answer shows that reading cleared the flag.
  ASSERT_EQ(ZRV28_IsClipping(board.device(), &flag), 0);
  EXPECT_EQ(flag, 0);
  ZRVSim_InjectClipping(kZRVSimZRV28, 0);
  ASSERT_EQ(ZRV28_IsClipping(board.device(), &flag), 0);
  EXPECT_EQ(flag, 1);

  // Ranges end at 3. The refused call must leave the board's stored range as it was.
  ranges[5] = 4;
  EXPECT_EQ(ZRV28_SetRange(board.device(), ranges), 5);
  EXPECT_EQ(board.State().ranges[5], 0);
  ZRVSim_SetWiring(nullptr);
}

TEST_F(SequencedBoard, StalledBoardAndGarbageCounter) {
  ZRVSimSettings settings;
  ZRVSim_GetSettings(kZRVSimZRV28, &settings);
  settings.stalled_units = 1;
  ZRVSim_SetSettings(kZRVSimZRV28, &settings);
  Board board(kZRV28);
  board.Ready();
  ASSERT_EQ(board.Sweep(InputsOnly(kZRV28, 1), 80, {}), 0);
  // A stalled board accepts the start but converts nothing, so the counter stays at minus the
  // pipeline of a one-step sequence.
  board.Steps(1000);
  EXPECT_EQ(board.Available(), -5);
  settings.stalled_units = 0;
  settings.garbage_counter = 1;
  // Settings changed during a sweep take effect at the next question, with no new start.
  ZRVSim_SetSettings(kZRVSimZRV28, &settings);
  EXPECT_EQ(board.Available(), 0x7FFFFFFF);
}

TEST_F(SequencedBoard, ZRV28ModesSequencesAndFifoSize) {
  ZRVSimSettings settings;
  ZRVSim_GetSettings(kZRVSimZRV28, &settings);
  EXPECT_EQ(settings.fifo_samples, 0x40000);
  settings.fifo_samples = 0x80000;
  ZRVSim_SetSettings(kZRVSimZRV28, &settings);
  Board board(kZRV28);
  ASSERT_EQ(board.Open(), 0);
  EXPECT_EQ(ZRV28_GetFIFOSize(board.device()), 0x80000);
  // Mode 3 is refused, and the same record can still be initialised afterwards. DAC shifts are
  // refused with 11 in mode 0 and accepted in mode 2.
  EXPECT_EQ(ZRV28_Initialize(board.device(), 3), 5);
  ASSERT_EQ(ZRV28_Initialize(board.device(), 0), 0);
  const std::int32_t shifts[ZRVLibraryCalls::kDacShiftCount] = {1, 2, 3, 4};
  EXPECT_EQ(ZRV28_SetDACShift(board.device(), shifts), 11);
  ASSERT_EQ(ZRV28_Initialize(board.device(), 2), 0);
  EXPECT_EQ(ZRV28_SetDACShift(board.device(), shifts), 0);
  EXPECT_EQ(board.State().dac_shifts[3], 4);
  EXPECT_EQ(board.State().mode, 2);
  ASSERT_EQ(ZRV28_SetExternalTriggerMode(board.device(), 1, 1), 0);
  EXPECT_EQ(board.State().external_trigger_mode[1], 1);

  // The last-step bit belongs on the last word and on it only.
  ASSERT_EQ(ZRV28_InitializeAcquisition(board.device()), 0);
  // Without the last flag the stimulate argument adds nothing, so these words are 0x0000 and
  // 0x0880; the final word of the good sequence is 0xC880.
  const std::uint16_t noLast[] = {ZRV28Word(0, 0, false, true), ZRV28Word(1, 1, false, true)};
  const std::uint16_t earlyLast[] = {ZRV28Word(0, 0, true, true), ZRV28Word(1, 1, true, true)};
  const std::uint16_t good[] = {ZRV28Word(0, 0, false, true), ZRV28Word(1, 1, true, true)};
  EXPECT_EQ(ZRV28_SetSequence(board.device(), 2, noLast), 5);
  EXPECT_EQ(ZRV28_SetSequence(board.device(), 2, earlyLast), 5);
  EXPECT_EQ(ZRV28_SetSequence(board.device(), 2, good), 0);
  // Only the accepted sequence counts as a load; the two refused ones leave no trace.
  EXPECT_EQ(board.State().sequence_loads, 1);
}

TEST_F(SequencedBoard, TriggeredStartWaitsForTheTrigger) {
  Board board(kZRV24);
  board.Ready();
  ASSERT_EQ(board.Sweep({ZRV24Word(0, 0)}, 10, {}, 1), 0);
  // Time before the trigger converts nothing, so the counter still shows -5 after 100 steps. Once
  // triggered it counts from there: 8 steps later it is at 3.
  board.Steps(100);
  EXPECT_EQ(board.Available(), -5);
  EXPECT_TRUE(board.State().waiting_for_trigger);
  ZRVSim_Trigger(kZRVSimZRV24);
  board.Steps(8);
  EXPECT_EQ(board.Available(), 3);
}

TEST_F(SequencedBoard, RefusedCalls) {
  Board board(kZRV24);
  board.Ready();
  std::int16_t values[8] = {};
  EXPECT_EQ(ZRV24_Start(board.device(), 0, 0, 1, 1), 8) << "no sweep prepared";
  ASSERT_EQ(board.Sweep({ZRV24Word(0, 0)}, 10, {}), 0);
  // Once the sweep runs, a second start, a new preparation and a new interval are refused with 7.
  EXPECT_EQ(ZRV24_Start(board.device(), 0, 0, 1, 1), 7);
  EXPECT_EQ(ZRV24_InitializeAcquisition(board.device()), 7);
  board.Steps(5 + 2);
  // Seven steps have put 7 values in the FIFO, the 5 pipeline values included. Asking for 8 is
  // refused as a whole and takes nothing out, so the read of 7 still succeeds.
  EXPECT_EQ(ZRV24_ReadFIFO(board.device(), 8, values), 10);
  EXPECT_EQ(ZRV24_ReadFIFO(board.device(), 7, values), 0);
  std::vector<std::int16_t> full(0x4000);
  // The output FIFO takes exactly 0x4000 values here. The clock does not move between the two
  // writes, so nothing drains and one more value is refused.
  EXPECT_EQ(ZRV24_WriteFIFO(board.device(), 0x4000, full.data()), 0);
  EXPECT_EQ(ZRV24_WriteFIFO(board.device(), 1, full.data()), 9);
  EXPECT_EQ(ZRV24_SetSamplingInterval(board.device(), 5), 7);
  ASSERT_EQ(ZRV24_Stop(board.device()), 0);
  // After Stop the interval may be set again, so the 5 is about the zero ticks and not about a
  // running sweep.
  EXPECT_EQ(ZRV24_SetSamplingInterval(board.device(), 0), 5);

  char text[16];
  // The text is cut to 15 characters plus the terminating zero, and the call still returns 0. A
  // buffer of size 0 has no room even for the terminator and is refused.
  EXPECT_EQ(ZRV24_GetStatusText(nullptr, 9, text, sizeof text), 0);
  EXPECT_STREQ(text, "Output FIFO ful");
  EXPECT_EQ(ZRV28_GetStatusText(nullptr, 12345, text, sizeof text), 0);
  EXPECT_STREQ(text, "Unknown status ");
  EXPECT_EQ(ZRV24_GetStatusText(nullptr, 0, text, 0), 5);
}

}  // namespace
