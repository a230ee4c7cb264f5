// The calibration's truths of a simulated board in closed form: the nominal
// board's are the scale defaults where its design and the defaults agree;
// faults move them as the steps' formulas see them; the V-ref x2 pass finds
// the same capacitances through factors of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/amplifier/AmplifierCalibrationTruths.h"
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
      {"GLeakFactor", t.GLeakFactor, 409.6},
      {"StimScaleOffset", t.StimScaleOffset, 128.0},
      {"StimScaleSlope", t.StimScaleSlope, -10.0},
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
  // The capacitors through the integrator, inverted at the monitor, in
  // range 0 at the gain trim's 1240 (its 3.785 MOhm x 4095 / 1240 is 12.5
  // MOhm to 3e-5).
  EXPECT_NEAR(t.InjectionCap[2], 1e-12, 1e-4 * 1e-12);
  EXPECT_NEAR(t.InjectionCap[3], 1e-11, 1e-4 * 1e-11);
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
