// The automatic procedures' shared sampling on the simulated rack: the
// array limits, the square wave kept inside the DAC around the holding
// level, the amplitude halving, the mean readings and the temporary state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3AutoSampling.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Measure.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/AutoRack_fixture.h"
#include "foundation/RealTime.h"

namespace {

TEST(AutoSamplingLimits, CyclesThatFitTheArrays) {
  struct Case {
    std::int32_t halfPeriod, cycles, most;
  };
  // The limit depends on the half period: at 200 points a half wave only 10 of the 100 cycles
  // asked for fit, at 50 points 46 do, and 40 short cycles of 16 pass unchanged.
  for (const Case c : {Case{50, 100, 46}, Case{200, 100, 10}, Case{16, 40, 40}}) {
    EXPECT_EQ(T3Auto::MaxCycles(c.halfPeriod, c.cycles), c.most) << c.halfPeriod << "/" << c.cycles;
  }
  // 46 full waves of 2 * 50 points are 4600, so the 4800 include 200 points beyond the counted
  // cycles; whoever sizes a buffer must take the count from here.
  EXPECT_EQ(T3Auto::PointsFromCycles(50, 46), 4800);
}

TEST(AutoSamplingLimits, TheSeriesConductanceOfTheCSlowResult) {
  struct Case {
    double measured, series, result;
  };
  // The series part is taken off as resistance: 1/5e-8 - 1/1e-7 is 10 MOhm, hence 1e-7. Equal
  // conductances would leave a division by zero and a NaN would spread, so both come back as 0.
  for (const Case c : {Case{5e-8, 1e-7, 1e-7}, Case{1e-7, 1e-7, 0.0}, Case{std::nan(""), 1e-7, 0.0}}) {
    EXPECT_DOUBLE_EQ(T3Auto::SeriesConductance(c.measured, c.series), c.result) << c.measured;
  }
}

class AutoSampling : public AutoRackTest {};

INSTANTIATE_TEST_SUITE_P(Boards, AutoSampling, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// The mean must leave out the first ten samples and the last two. For 16 samples that leaves
// indexes 10 to 13, four values, and 400 samples leave 388.
TEST_P(AutoSampling, SampleWindowLeavesOutTheEnds) {
  Start(AmplifierCell::WholeCell());
  struct Case {
    std::int32_t points, sampled;
  };
  for (const Case c : {Case{2, 16}, Case{1000, 400}}) {
    SCOPED_TRACE(c.points);
    // The fill marks entries the acquisition did not reach, so the first 12345 left gives the
    // number of samples taken; a sample of just that code would cut the count short.
    T3Auto::StimArray.fill(12345);
    const std::int32_t adc = T3Types::State.ImonAdc;
    const double mean = T3Auto::Sample(adc, c.points, false);
    const auto taken = std::find(T3Auto::StimArray.begin(), T3Auto::StimArray.end(), 12345) - T3Auto::StimArray.begin();
    EXPECT_EQ(taken, c.sampled);
    double sum = 0.0;
    for (std::int32_t i = 10; i < c.sampled - 2; ++i) sum += T3Auto::StimArray[static_cast<std::size_t>(i)];
    // The codes are averaged first and the mean converted once, in the same order as the expected
    // value here.
    EXPECT_DOUBLE_EQ(mean, ZRV::AdcRealUnitsToVolts(adc, sum / (c.sampled - 12)));
  }
}

// The hold sits at 98 % of the DAC's range and half the range is asked for as amplitude, so one
// side of the wave has 2 % of room. AutoSample takes the amplitude by reference and hands back the
// one it used.
TEST_P(AutoSampling, SquareWaveStaysInsideTheDacAroundTheHold) {
  Start(AmplifierCell::Open());
  T3Panel::SetMux(14);
  for (const double side : {1.0, -1.0}) {
    SCOPED_TRACE(side);
    T3Error::Error = 0;
    // Dividing by the stimulus scale turns DAC volts into a holding value, so the level at the DAC
    // is 98 % whatever the scale is.
    T3Types::State.VHold = side * 0.98 * ZRVBase::MaxOutVolts / T3Types::State.StimDacScale;
    double amplitude = 0.5 * ZRVBase::MaxOutVolts / T3Types::State.StimDacScale;
    const double asked = amplitude;
    T3Auto::AutoSample(amplitude, T3Auto::StimArray, 50, 2, 1e-4, RealTime::GetTime() + 10.0, false);
    const auto points = static_cast<std::ptrdiff_t>(T3Auto::PointsFromCycles(50, 2));
    const auto [low, high] = std::minmax_element(T3Auto::DataArray.begin(), T3Auto::DataArray.begin() + points);
    // A code that ran over the DAC's end would wrap to the other sign, so the wave's extreme
    // nearest zero must keep the sign of the hold.
    if (side > 0) {
      EXPECT_GT(*low, 0);
    } else {
      EXPECT_LT(*high, 0);
    }
    // A tenth of the amplitude asked is 5 % of the range, which still leaves some margin over the
    // 2 % of room.
    EXPECT_LT(std::abs(amplitude), 0.1 * asked);
  }
}

TEST_P(AutoSampling, AmplitudeHalvedUntilTheResponseFits) {
  Start(AmplifierCell::Resistor(10e6));
  T3Panel::SetMux(14);
  T3Panel::SetRange(1);
  T3Panel::SetGain(5);
  double amplitude = 0.5;
  EXPECT_TRUE(T3Auto::AutoSample(amplitude, T3Auto::StimArray, 50, 2, 1e-4, RealTime::GetTime() + 10.0, false));
  // The bound is strict, so one halving to exactly 0.25 is not enough: the resistor's response
  // must force at least a second one.
  EXPECT_LT(amplitude, 0.5 / 2);
  EXPECT_LT(T3Auto::FindMax(T3Types::State.MuxAdc, T3Auto::StimArray, 150), 8.0);
}

// A resistor a hundred times smaller than in the test before keeps the response too large at every
// step. The procedure then returns false with the last amplitude tried, half of which would be
// under four DAC codes, and sets no error.
TEST_P(AutoSampling, GivesUpBelowFourCodes) {
  Start(AmplifierCell::Resistor(100e3));
  T3Panel::SetMux(14);
  T3Panel::SetRange(2);
  T3Panel::SetGain(5);
  double amplitude = 0.5;
  EXPECT_FALSE(T3Auto::AutoSample(amplitude, T3Auto::StimArray, 50, 2, 1e-4, RealTime::GetTime() + 10.0, false));
  double next = amplitude * T3Types::State.StimDacScale / 2.0;
  EXPECT_LT(std::abs(ZRV::VoltsToDacUnits(T3Types::State.StimDac, next)), 4);
  EXPECT_EQ(T3Error::Error, 0);
}

TEST_P(AutoSampling, ResetWithNothingSavedChangesNothing) {
  Start(AmplifierCell::WholeCell());
  T3Auto::InitTempState();
  // Mux and gain are changed after the temporary state was cleared, so a reset that put back
  // anything at all would show in the board's elements.
  T3Panel::SetMux(14);
  T3Panel::SetGain(4);
  const BoardElements before = Elements();
  T3Auto::ResetTempState();
  EXPECT_EQ(Elements(), before);
  EXPECT_EQ(T3Types::State.Mux, 14);
}

}  // namespace

namespace {

// The reading may go by way of the multiplexer, but the caller's setting must be back afterwards,
// whichever of the two inputs was selected.
TEST_P(AutoSampling, ReadVmonThroughTheMultiplexer) {
  Start(AmplifierCell::WholeCell());
  for (const std::uint8_t mux : {5, 10}) {
    SCOPED_TRACE(static_cast<int>(mux));
    T3Panel::SetMux(mux);
    T3Panel::SetVHold(0.04);
    EXPECT_NEAR(T3Auto::ReadVmon(100), T3Types::State.VHold, 0.004);
    EXPECT_EQ(T3Types::State.Mux, mux);
  }
}

TEST_P(AutoSampling, GentleModeSwitchHoldsWhatTheCellSees) {
  struct Case {
    double hold;
    double expected;
  };
  Start(AmplifierCell::WholeCell());
  // The hold taken over lies on a 2 mV grid: 43.7 mV is 21.85 steps, rounded to 22 and so 44 mV,
  // and -60.1 mV becomes -60 mV. The hold of -250 mV is not carried over but ends at 0.
  for (const Case c : {Case{-0.25, 0.0}, Case{0.0437, 0.044}, Case{-0.0601, -0.06}}) {
    SCOPED_TRACE(c.hold);
    T3Panel::SetMode(0);
    T3Panel::SetVHold(c.hold);
    EXPECT_TRUE(T3Auto::SetModeGently(1));
    // The reading carries the multiplexer's own offset of a few mV.
    EXPECT_NEAR(T3Types::State.VHold, c.expected, 0.0041);
    // std::remainder gives the signed distance to the nearest multiple, so a value just under a
    // step counts as close, where fmod would return almost a whole step.
    EXPECT_NEAR(std::remainder(T3Types::State.VHold, 0.002), 0.0, 1e-4);
    EXPECT_EQ(T3Types::State.Mode, 1);
  }
}

TEST_P(AutoSampling, GentleSwitchIntoCurrentClamp) {
  constexpr std::uint16_t kHighCCGains = 1 << 7;
  constexpr std::uint16_t kCCRanges = (1 << 4) | (1 << 5);
  struct Case {
    std::uint16_t options;
    std::uint8_t range, gain;
    std::uint8_t range_after, gain_after;
  };
  // Without the high gains option both settings end in range 1, range 2 gain 0 as gain 5 and range
  // 0 gain 3 as gain 0. With the option, range 0 gain 3 stays as it is.
  for (const Case c : {Case{kCCRanges, 2, 0, 1, 5}, Case{kCCRanges | kHighCCGains, 0, 3, 0, 3},
                       Case{kCCRanges, 0, 3, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.options) + "/" + std::to_string(c.range));
    Start(AmplifierCell::WholeCell(), c.options);
    T3Panel::SetRange(c.range);
    T3Panel::SetGain(c.gain);
    EXPECT_TRUE(T3Auto::SetModeGently(2));
    EXPECT_EQ(T3Types::State.Range, c.range_after);
    EXPECT_EQ(T3Types::State.Gain, c.gain_after);
    EXPECT_EQ(T3Types::State.Mode, 2);
  }
}

TEST_P(AutoSampling, NoiseOfTheCurrentMonitor) {
  Start(AmplifierCell::Open());
  T3Panel::SetRange(1);
  const double noise = T3Auto::MeasureNoise();
  const double slow = T3Auto::Measure50HzNoise();
  EXPECT_GT(noise, 0.0);
  EXPECT_GT(slow, 0.0);
  EXPECT_NE(noise, slow);
  // The flag is followed by a new Start, so the rack is built again without its noise; what is
  // left must be under a fifth of the first reading.
  noise_ = false;
  Start(AmplifierCell::Open());
  T3Panel::SetRange(1);
  EXPECT_LT(T3Auto::MeasureNoise(), 0.2 * noise);
}

class FourBoardMeasure : public AutoRackTest {};

INSTANTIATE_TEST_SUITE_P(QRN2400, FourBoardMeasure, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

// One AD channel serves two sources, and the last argument of MeanAndRms chooses between them:
// true reads the multiplexer, at 5 V here, false the current monitor of board 3.
TEST_P(FourBoardMeasure, AD7ReadsTheMultiplexerOrBoard3ByTheFlag) {
  boards_ = 4;
  Start(AmplifierCell::Open());
  T3Panel::SetMux(1);
  double mean = 0.0;
  double rms = 0.0;
  T3Measure::MeanAndRms(7, 1e-4, 100, mean, rms, true);
  EXPECT_NEAR(mean, 5.0, 0.1);
  T3Measure::MeanAndRms(7, 1e-4, 100, mean, rms, false);
  EXPECT_NEAR(mean, Model(3).Monitors().current, 0.05);
  // Keeps the two sources well apart, as otherwise a flag without effect could satisfy both
  // readings.
  EXPECT_GT(std::abs(mean - 5.0), 0.5);
}

}  // namespace

namespace {

// The unit's FIFO region: its reads bring the samples in.
constexpr std::int64_t kFIFORegion = 0x400000;

TEST_P(AutoSampling, AFailedAcquisitionEndsTheProcedureAndChangesNoCompensation) {
  struct Case {
    const char* name;
    bool (*procedure)();
  };
  const Case cases[] = {
      {"C-slow", [] { return T3Auto::CSlow(false); }},
      {"pipette offset", T3Auto::VpOffset},
      {"quick offset search", T3Auto::Search},
      {"leak", T3Auto::GLeak},
      {"C-fast", T3Auto::CFast},
      {"Rs", [] { return T3Auto::RsComp(0.05, 0.04); }},
      {"gentle switch", [] { return T3Auto::SetModeGently(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(AmplifierCell::WholeCell());
    CompensateWholeCell();
    const AmplifierCompensation applied = Applied();
    // A copy, not a reference, since the procedures work on the global state that is compared with
    // it below.
    const T3Types::AmplifierState before = T3Types::State;
    Unit()->InjectFault(QRN55SimFault::kReadError, kFIFORegion);
    EXPECT_FALSE(c.procedure());
    // Error 1 is the code whose text comes from the AD/DA layer, so the cause must be reported as
    // the acquisition and not as a timeout or a range error.
    EXPECT_EQ(T3Error::Error, 1);
    Unit()->ClearFaults();
    // Applied tells what the board has in effect, the fields below what the program remembers; a
    // procedure that broke off halfway could leave the two apart.
    EXPECT_EQ(Applied(), applied);
    const T3Types::AmplifierState& after = T3Types::State;
    EXPECT_EQ(after.CSlow, before.CSlow);
    EXPECT_EQ(after.GSeries, before.GSeries);
    EXPECT_EQ(after.VpOffset, before.VpOffset);
    EXPECT_EQ(after.GLeak, before.GLeak);
    EXPECT_EQ(after.Mode, before.Mode);
    EXPECT_EQ(after.CCIHold, before.CCIHold);
  }
}

TEST_P(AutoSampling, ATrackingCSlowThatCannotReplayItsWaveFails) {
  Start(AmplifierCell::WholeCell());
  CompensateWholeCell();
  // The first run must succeed with the unit intact, so that the second, tracking one has a wave
  // to replay when the FIFO reads fail.
  ASSERT_TRUE(T3Auto::CSlow(true));
  Unit()->InjectFault(QRN55SimFault::kReadError, kFIFORegion);
  EXPECT_FALSE(T3Auto::CSlow(true));
  EXPECT_EQ(T3Error::Error, 1);
  EXPECT_EQ(T3Types::State.CSlowStatus, 2);
}

}  // namespace
