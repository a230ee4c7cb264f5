// The calibration's truths of a simulated board in closed form: the nominal
// board's are the scale defaults where its design and the defaults agree;
// faults move them as the steps' formulas see them; the V-ref x2 pass finds
// the same capacitances through factors of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/AnalogFixtures.h"
#include "sim/amplifier/AmplifierCalibrationTruths.h"
#include "sim/amplifier/AmplifierHFPlant.h"
#include "sim/amplifier/AmplifierNominalBoard.h"

namespace {

AmplifierBoardConfig NominalBoard() {
  AmplifierBoardConfig board;
  board.analog = NominalAnalogTruths();
  return board;
}

struct Field {
  std::string name;
  double truth;
  double defaults;
};

TEST(CalibrationTruths, NominalBoardFindsTheScaleDefaults) {
  const AmplifierCalibrationTruths t = CalibrationTruths(NominalBoard(), 0, {});
  const Field fields[] = {
      {"StimDacGain", t.StimDacGain, 1.0},
      {"StimDacOffset", t.StimDacOffset, 0.0},
      {"MuxAdcOffset", static_cast<double>(t.MuxAdcOffset), 0.0},
      {"StimDacScale", t.StimDacScale, 0.1},
      {"CFastFactor", t.CFastFactor, 170.667},
      {"CSlowFactor", t.CSlowFactor, 10000.0},
      {"GSeriesFactor", t.GSeriesFactor, 0.41},
      {"RsFactor", t.RsFactor, 20500.0},
      {"RsFractionFactor", t.RsFractionFactor, 171.85},
      {"F2Var[0].Factor1", t.F2Var[0][0], 0.01417},
      {"F2Var[0].Factor2", t.F2Var[0][1], 0.01589},
      {"F2Var[1].Factor1", t.F2Var[1][0], 0.01},
      {"F2Var[1].Factor2", t.F2Var[1][1], 0.01},
      {"VCStimDacOffset", t.VCStimDacOffset, 0.0},
      {"ProbeOffsetDac[0]", t.ProbeOffsetDac[0], 2048.0},
      {"ProbeOffsetDac[1]", t.ProbeOffsetDac[1], 2048.0},
      {"ProbeOffsetDac[2]", t.ProbeOffsetDac[2], 2048.0},
      {"VpOffsetZero", t.VpOffsetZero, 2048.0},
      {"VpOffsetScale", t.VpOffsetScale, 10240.0},
      {"VmonFactor", t.VmonFactor, 0.01},
      {"VmonOffset", t.VmonOffset, 0.0},
      {"StimScaleOffset", t.StimScaleOffset, 128.0},
      {"StimScaleSlope", t.StimScaleSlope, -10.0},
      {"Range[1].HFCompDac", t.Range[1].HFCompDac, 475.0},
      {"Range[2].HFCompDac", t.Range[2].HFCompDac, 1024.0},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    EXPECT_NEAR(field.truth, field.defaults, 1e-9 + 1e-6 * std::abs(field.defaults));
  }
  for (std::size_t i = 0; i < t.CFast1Table.size(); ++i) EXPECT_DOUBLE_EQ(t.CFast1Table[i], 200.0 * i);
  for (std::size_t i = 0; i < t.CFast2Table.size(); ++i) EXPECT_DOUBLE_EQ(t.CFast2Table[i], 200.0 * i);
  for (std::size_t i = 0; i < t.CSlowTable.size(); ++i) EXPECT_DOUBLE_EQ(t.CSlowTable[i], 2048.0 * i);
  const std::array<double, 4> gSeries = {0.3, 1.0, 10.0, 100.0};
  for (std::size_t p = 0; p < gSeries.size(); ++p) EXPECT_NEAR(t.GSeriesTable[p], gSeries[p], 1e-12);
  EXPECT_EQ(t.GLeakTable, (std::array<double, 2>{1.0, 10.0}));
  // The G-leak step's gain takes in the open probe's stray: without one
  // the default.
  AmplifierBoardConfig bare = NominalBoard();
  bare.analog.cell.stray_farads = 0.0;
  EXPECT_NEAR(CalibrationTruths(bare, 0, {}).GLeakFactor, 409.6, 1e-6 * 409.6);
  // The capacitors through the integrator, inverted at the monitor, in
  // range 0 at the gain trim's 1240 (its 3.785 MOhm x 4095 / 1240 is 12.5
  // MOhm to 3e-5), and the HF gains against the 1 pF found so.
  EXPECT_NEAR(t.InjectionCap[2], 1e-12, 1e-4 * 1e-12);
  EXPECT_NEAR(t.InjectionCap[3], 1e-11, 1e-4 * 1e-11);
  EXPECT_NEAR(t.Range[1].GainTrimDac, 619.0, 1e-4 * 619.0);
  EXPECT_NEAR(t.Range[2].GainTrimDac, 1480.0, 1e-4 * 1480.0);
  // Without tails the corrections keep the defaults' codes.
  for (const std::size_t r : {std::size_t{1}, std::size_t{2}}) {
    EXPECT_EQ(t.Range[r].RangeSwitches, r == 2 ? 2 : 0);
    EXPECT_EQ(t.Range[r].TFastDacA, 128.0);
    EXPECT_EQ(t.Range[r].TFastDacB, 255.0);
    EXPECT_EQ(t.Range[r].TSlowDacA, 128.0);
    EXPECT_EQ(t.Range[r].TSlowDacB, 255.0);
  }
  // Where the board's design parts from the defaults: the newer filter 2,
  // the Rs range switch within the steps' window, the 0.3 pF capacitor.
  EXPECT_EQ(t.Filter2Law, 2);
  EXPECT_EQ(t.RsTable, (std::array<double, 2>{1.0, 5.0}));
  EXPECT_DOUBLE_EQ(t.InjectionCap[1], 0.319 * t.InjectionCap[2]);
  EXPECT_DOUBLE_EQ(t.F2OffsetDac, 26.4);
}

// Each fault against what its step's formula makes of it.
TEST(CalibrationTruths, FaultsMoveTheTruthsTheirStepsRead) {
  const AmplifierCalibrationTruths nominal = CalibrationTruths(NominalBoard(), 0, {});
  struct Case {
    std::string fault;
    void (*apply)(AmplifierBoardConfig&);
    double (*field)(const AmplifierCalibrationTruths&);
    double factor;
  } cases[] = {
      {"mux gain 0.85", [](AmplifierBoardConfig& b) { b.mux_gain = 0.85; },
       [](const AmplifierCalibrationTruths& t) { return t.StimDacGain; }, 0.85},
      {"mux gain 0.85: C-slow by both gains",
       [](AmplifierBoardConfig& b) { b.mux_gain = 0.85; },
       [](const AmplifierCalibrationTruths& t) { return t.CSlowFactor; }, 1 / 0.85},
      {"stimulus 0.125", [](AmplifierBoardConfig& b) { b.analog.stimulus_gain = 0.125; },
       [](const AmplifierCalibrationTruths& t) { return t.StimDacScale; }, 0.125},
      {"channel 4 at half", [](AmplifierBoardConfig& b) { b.mux_channels[4].gain = 0.5; },
       [](const AmplifierCalibrationTruths& t) { return t.CFastFactor; }, 2.0},
      {"channel 13 at 0.6: C-fast 1's entries", [](AmplifierBoardConfig& b) { b.mux_channels[13].gain = 0.6; },
       [](const AmplifierCalibrationTruths& t) { return t.CFast1Table[3]; }, 1 / 0.6},
      {"channel 13 at 0.6: C-fast 2's entries", [](AmplifierBoardConfig& b) { b.mux_channels[13].gain = 0.6; },
       [](const AmplifierCalibrationTruths& t) { return t.CFast2Table[3]; }, 1.0},
      {"C-slow factor 3 % up", [](AmplifierBoardConfig& b) { b.analog.scale.c_slow_factor *= 1.03; },
       [](const AmplifierCalibrationTruths& t) { return t.CSlowFactor; }, 1.03},
      {"C-slow factor 3 % up: G-series through the C-slow it measured",
       [](AmplifierBoardConfig& b) { b.analog.scale.c_slow_factor *= 1.03; },
       [](const AmplifierCalibrationTruths& t) { return t.GSeriesFactor; }, 1.0},
      {"Rs over channel 15 at 0.9", [](AmplifierBoardConfig& b) { b.mux_channels[15].gain = 0.9; },
       [](const AmplifierCalibrationTruths& t) { return t.RsFactor; }, 0.9},
      {"pipette offset DAC's scale 2 % down", [](AmplifierBoardConfig& b) { b.analog.scale.vp_offset_scale *= 0.98; },
       [](const AmplifierCalibrationTruths& t) { return t.VpOffsetScale; }, 0.98},
      {"10 pF capacitor at 12 pF", [](AmplifierBoardConfig& b) { b.analog.scale.injection_farads[3] = 12e-12; },
       [](const AmplifierCalibrationTruths& t) { return t.InjectionCap[3]; }, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    AmplifierBoardConfig board = NominalBoard();
    c.apply(board);
    EXPECT_NEAR(c.field(CalibrationTruths(board, 0, {})), c.factor * c.field(nominal),
                1e-9 * std::abs(c.field(nominal)));
  }
}

TEST(CalibrationTruths, OffsetsAreFoundAtTheChannelFiveLevel) {
  AmplifierBoardConfig board = NominalBoard();
  board.analog.mux_offset_volts = 0.003;
  board.mux_channels[5].offset_volts = 0.002;
  board.analog.probe_offset_volts = {0.004, 0.007, -0.003};
  board.analog.stimulus_offset_volts = 0.0018;
  const CalibrationPass pass;
  const AmplifierCalibrationTruths t = CalibrationTruths(board, 0, pass);
  EXPECT_DOUBLE_EQ(t.StimDacOffset, 0.005);
  EXPECT_EQ(t.MuxAdcOffset, 16);
  // The stimulus node (inverted) at 2 mV; the probe's offset in range 1 at
  // 2 mV / 40 less its own 7 mV, by the DAC's 0.72 V over half its span.
  EXPECT_NEAR(t.VCStimDacOffset, -0.002 * pass.dac_units_per_volt, 1e-9);
  EXPECT_NEAR(t.ProbeOffsetDac[1], 2048.0 + (0.002 / 40.0 - 0.007) / 0.72 * 2048.0, 1e-9);
  EXPECT_NEAR(t.ProbeOffsetDac[2], 2048.0 + (0.002 / 10.0 + 0.003) / 0.72 * 2048.0, 1e-9);
}

// The HF calibration's compressed response (a square wave through the 1 pF
// capacitor, bins of the difference of its half periods over twice the
// amplitude it expects of the capacitance it measured) with the HF codes of
// the truths, filter 1 and the output filter at their widest: every bin is
// 1 on seeded plants with tails and pole spread.
TEST(CalibrationTruths, HFCodesMakeEveryBinOne) {
  struct Range {
    int range;
    int resistor;      // latch 40 bits 2-3
    int gainHigh;      // latch 31 bits 0-1: x 4 or x 1
    int selection;     // latch 27 bits 0-1
    double amplitude;  // test DAC volts
    double expected;   // volts per pF
    double seconds;    // sample interval
    int start;         // compression start
  };
  const Range ranges[] = {{1, 2, 3, 1, 10.0, 2.0, 2e-5, 4}, {2, 3, 0, 2, 1.0, 5.0, 4e-5, 2}};
  constexpr int kHalf = 513;
  for (const unsigned seed : {1u, 2u, 3u}) {
    AmplifierBoardConfig board;
    board.analog.hf_plant = SeededHFPlant(seed);
    const AmplifierCalibrationTruths t = CalibrationTruths(board, 0, {});
    for (const Range& g : ranges) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", range " + std::to_string(g.range));
      const HFRangeTruths& codes = t.Range[static_cast<std::size_t>(g.range)];
      const auto code = [](double x) { return static_cast<std::uint16_t>(std::lround(x)); };
      AmplifierBoardElements e;
      e.Hold(40, 0xC, static_cast<std::uint16_t>(g.resistor << 2));
      e.Hold(28, 0xF, 1);
      e.Hold(30, 0x7, 4);
      e.Hold(31, 0x3, static_cast<std::uint16_t>(g.gainHigh));
      e.Hold(27, 0x3, static_cast<std::uint16_t>(g.selection));
      e.Hold(26, 0xC, static_cast<std::uint16_t>((codes.RangeSwitches & 3) << 2));
      e.Hold(18, 0xFFF, code(codes.HFCompDac));
      e.Hold(19, 0xFFF, code(codes.GainTrimDac));
      e.Hold(0, 0xFF, code(codes.TFastDacB));
      e.Hold(1, 0xFF, code(codes.TFastDacA));
      e.Hold(2, 0xFF, code(codes.TSlowDacB));
      e.Hold(3, 0xFF, code(codes.TSlowDacA));
      const AmplifierAnalogTruths& a = board.analog;
      const AmplifierBoardModel model(a, false, seed);
      // The chain driven in units of 0.1 nA: a path keeps its exponentials
      // accurate for inputs of the size of a volt.
      constexpr double kUnit = 1e-10;
      AnalogPath path(AnalogCircuit::Gain(kUnit).Then(model.CurrentChainToMonitorOne(e)));
      // The capacitor carries the integrator's slope; the monitor shows it
      // inverted, which the half periods' order undoes.
      const double amperes =
          a.integrator_drive * a.integrator_rate[0] * a.scale.injection_farads[2] * g.amplitude / kUnit;
      std::vector<double> y(2 * kHalf);
      double now = 0.0;
      for (int period = 0; period < 3; ++period) {
        for (int half = 0; half < 2; ++half) {
          path.Drive(now, half == 0 ? -amperes : amperes);
          for (int j = 0; j < kHalf; ++j, now += g.seconds) {
            y[static_cast<std::size_t>(half * kHalf + j)] = path.Sample(now);
          }
        }
      }
      const double expected = g.expected * t.InjectionCap[2] / 1e-12;
      int start = g.start;
      int length = 1;
      int bins = 0;
      while (true) {
        for (int twice = 0; twice < 2; ++twice, ++bins, start += length) {
          double sum = 0.0;
          for (int j = start; j < start + length; ++j) {
            sum += y[static_cast<std::size_t>(kHalf + j)] - y[static_cast<std::size_t>(j)];
          }
          EXPECT_NEAR(sum / (2.0 * expected * length), 1.0, 0.02) << "bin " << bins;
        }
        if (start < 128) length *= 2;
        if (start + 2 * length >= kHalf) break;
      }
    }
  }
}

TEST(CalibrationTruths, DoubledReferenceFindsTheSameCapacitances) {
  AmplifierBoardConfig board = NominalBoard();
  board.analog.integrator_rate = {99.2, 100.9};
  const AmplifierCalibrationTruths normal = CalibrationTruths(board, 0, {});
  CalibrationPass doubled;
  doubled.vref_x2 = true;
  const AmplifierCalibrationTruths x2 = CalibrationTruths(board, 0, doubled);
  EXPECT_DOUBLE_EQ(x2.StimDacScale, 5.0 * normal.StimDacScale);
  EXPECT_DOUBLE_EQ(x2.CSlowFactor, 5.0 * normal.CSlowFactor);
  EXPECT_DOUBLE_EQ(x2.CFastFactor, normal.CFastFactor);
  EXPECT_DOUBLE_EQ(x2.GLeakFactor, normal.GLeakFactor);
  EXPECT_DOUBLE_EQ(x2.VmonFactor, normal.VmonFactor);
}

}  // namespace
