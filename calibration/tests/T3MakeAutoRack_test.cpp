// The C-fast table on the simulated rack: made on a sound board it is whole,
// leaves the amplifier as it found it and lets the automatic C-fast lookup
// meet a seal; each fault gives its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "HFRack_fixture.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/CFastTable_fixture.h"
#include "calibration/T3MakeAuto.h"
#include "selftest/TestBase.h"
#include "selftest/TestResultsBlock.h"
#include "sim/amplifier/AmplifierCell.h"
#include "sim/amplifier/AmplifierRack.h"

namespace {

// Every single of the table, in the order its images hold them.
std::vector<float> Singles(const T3Scale::CFastTable& table) {
  std::vector<float> singles;
  for (const T3Scale::CFastLookup& lookup : table.Tables) {
    singles.push_back(lookup.SampleInterval);
    for (const T3Scale::CFastKernels* kernels : {&lookup.CFast1, &lookup.CFast2, &lookup.Tau}) {
      for (const auto& entry : *kernels) singles.insert(singles.end(), entry.begin(), entry.end());
    }
  }
  return singles;
}

bool SameBits(const T3Scale::CFastTable& a, const T3Scale::CFastTable& b) {
  const std::vector<float> x = Singles(a);
  const std::vector<float> y = Singles(b);
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

bool KernelsZero(T3Scale::CFastTable table) {
  for (T3Scale::CFastLookup& lookup : table.Tables) lookup.SampleInterval = 0.0f;
  const std::vector<float> singles = Singles(table);
  return std::all_of(singles.begin(), singles.end(), [](float v) { return v == 0.0f; });
}

// The measured noise of table t.
const Protocol::MeasuredValue& Noise(int t) {
  const Protocol::MeasuredValue* const values[] = {&T3MakeAuto::Nominal.Med10kHz, &T3MakeAuto::Nominal.Med30kHz,
                                                   &T3MakeAuto::Nominal.High30kHz};
  return *values[t];
}

class T3MakeAutoRack : public HFRackTest {
 protected:
  AmplifierRackConfig RackConfig() const override {
    AmplifierRackConfig config = HFRackTest::RackConfig();
    config.keep_dac_levels = true;
    return config;
  }
  void TearDown() override {
    T3Init::CFastFileLoaded = false;
    HFRackTest::TearDown();
  }
  // The probe's noise as the rack makes it in table t's configuration:
  // its density by the bandwidth of filter 1 and filter 2 in series.
  double PredictedNoise(int t) {
    const T3Types::AmplifierState kept = T3Types::State;
    T3Panel::SetF2Frequency(25000);
    T3Panel::SetF2Response(1);
    T3Panel::SetRange(t == 2 ? 2 : 1);
    T3Panel::SetFilter1(t == 0 ? 2 : 1);
    const AmplifierBoardElements& elements = Rack().Board(0);
    Elements();
    const double f1 = Model().Filter1Hz(elements);
    const std::array<double, 2> f2 = Model().Filter2Hz(elements);
    const double f2Hz = std::min(f2[0], f2[1]);
    const double hz = 1.0 / std::sqrt(1.0 / (f1 * f1) + 1.0 / (f2Hz * f2Hz));
    T3Types::State = kept;
    T3Panel::LoadTheState();
    return Model().Truths().noise_amperes[t == 2 ? 2 : 1] * std::sqrt(hz / 1e4);
  }
};

INSTANTIATE_TEST_SUITE_P(Boards, T3MakeAutoRack, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(T3MakeAutoRack, SoundBoardGivesTheTableTheLookupMeetsASealWith) {
  StartBoard();
  std::array<double, 3> predicted{};
  for (int t = 0; t < 3; ++t) predicted[static_cast<std::size_t>(t)] = PredictedNoise(t);
  // The power-on elements, as every calibration step starts with them,
  // then a state of its own replayed.
  T3Set::InitHardware();
  T3Panel::SetRange(2);
  T3Panel::SetGain(4);
  T3Panel::SetFilter1(3);
  T3Panel::SetMux(5);
  T3Panel::SetCFast1(1e-12);
  T3Panel::SetCFastTau(3e-6);
  T3Panel::SetVHold(0.05);
  T3Panel::LoadTheState();
  const T3Types::AmplifierState state = T3Types::State;
  const BoardElements elements = Elements();
  const std::size_t first = NotebookSize();
  EXPECT_EQ(T3MakeAuto::MakeCFastTable(true), T3MakeAuto::kTableMade) << Notebook(first);
  const std::string text = Notebook(first);
  for (const char* line : {"Table index: 0", "Table index: 2", "  med range, 10 kHz", "  med range, 30 kHz",
                           "  high range, 30 kHz", "  noise", "  Tau   1.5  determinant ", "  Tau   8.0  determinant "}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(std::memcmp(&T3Types::State, &state, sizeof state), 0);
  EXPECT_EQ(Elements(), elements);

  const T3Scale::CFastTable table = T3Auto::CFastTable;
  const std::vector<float> singles = Singles(table);
  ASSERT_EQ(singles.size(), 2307u);
  for (std::size_t i = 0; i < singles.size(); ++i) EXPECT_TRUE(std::isfinite(singles[i])) << i;
  for (const T3Scale::CFastLookup& lookup : table.Tables) {
    for (const T3Scale::CFastKernels* kernels : {&lookup.CFast1, &lookup.CFast2, &lookup.Tau}) {
      for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(std::memcmp(&(*kernels)[k], &(*kernels)[2], sizeof (*kernels)[2]), 0) << k;
      }
      EXPECT_NE((*kernels)[15], (*kernels)[2]);
    }
  }
  for (int t = 0; t < 3; ++t) {
    EXPECT_NEAR(Noise(t).Value, predicted[static_cast<std::size_t>(t)], 0.2 * predicted[static_cast<std::size_t>(t)])
        << t;
  }

  // Through a C-fast file and back, bit for bit.
  T3Scale::CFastTable copy = table;
  std::span<std::byte> file;
  ASSERT_TRUE(T3ScaleFiles::CFastToFile(copy, file));
  T3Scale::CFastTable read{};
  ASSERT_TRUE(T3ScaleFiles::FileToCFast(file, read, static_cast<std::int32_t>(sizeof read)));
  EXPECT_TRUE(SameBits(read, table));

  // The lookup with it on the seal, from half off and half over.
  struct Case {
    std::int32_t filter1;  // 2: table 0, 1: table 1
    double factor;
  };
  constexpr double kPipetteFarads = 4e-12;
  for (const Case c : {Case{2, 1.5}, Case{2, 0.5}, Case{1, 1.5}, Case{1, 0.5}}) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter1 << " x" << c.factor);
    StartBoard(AmplifierCell::Seal());
    InstallCFastTable(read);
    T3Panel::SetFilter1(c.filter1);
    T3Panel::SetCFast1(1.5e-12 * c.factor);
    T3Panel::SetCFast2(2.5e-12 * c.factor);
    T3Panel::SetCFastTau(2.5e-6);
    T3Base::BoardState.CFastLookupDone = false;
    EXPECT_TRUE(T3Auto::CFast());
    EXPECT_EQ(T3Types::State.CFastStatus, 1);
    EXPECT_TRUE(T3Base::BoardState.CFastLookupDone);
    const AmplifierCompensation applied = Applied();
    EXPECT_NEAR(applied.c_fast1_farads + applied.c_fast2_farads, kPipetteFarads, 0.1 * kPipetteFarads);
  }
}

// The steps the functions' responses answer: 0.1 V and 1 pF in the medium
// range, 0.05 V and 0.2 pF in the high one.
TEST_P(T3MakeAutoRack, StepsOfTheFunctionsByRange) {
  struct Case {
    std::int32_t range;
    double volts;
    double farads;
  };
  std::vector<AmplifierCompensation> sweeps;
  AtEachSweep([&](AmplifierRack& rack) { sweeps.push_back(rack.Model(0)->ConvertedCompensation()); });
  for (const Case c : {Case{1, 0.1, 1e-12}, Case{2, 0.05, 2e-13}}) {
    SCOPED_TRACE(c.range);
    noise_ = false;
    StartBoard();
    T3Panel::SetRange(c.range);
    T3Panel::SetCFast1(5e-13);
    T3Panel::SetCFast2(4e-13);
    const std::size_t first = Rack().DacLevels().size();
    sweeps.clear();
    ASSERT_TRUE(T3MakeAuto::MakeCFastFcns(5e-6, 30000.0));
    // Each C-fast at its own value and a step above it.
    ASSERT_GE(sweeps.size(), 6u);
    for (const auto farads : {&AmplifierCompensation::c_fast1_farads, &AmplifierCompensation::c_fast2_farads}) {
      const double low = sweeps.front().*farads;
      std::vector<double> above;
      for (const AmplifierCompensation& sweep : sweeps) {
        if (sweep.*farads != low) above.push_back(sweep.*farads - low);
      }
      ASSERT_FALSE(above.empty());
      EXPECT_NEAR(above.front(), c.farads, 0.02 * c.farads);
      for (const double step : above) EXPECT_EQ(step, above.front());
    }
    const std::vector<DacLevel>& levels = Rack().DacLevels();
    const auto dac = static_cast<std::size_t>(T3Types::State.StimDac);
    double low = 0.0;
    double high = 0.0;
    for (std::size_t i = first; i < levels.size(); ++i) {
      low = std::min(low, levels[i].volts[dac]);
      high = std::max(high, levels[i].volts[dac]);
    }
    // The square wave about the holding potential of -20 mV.
    EXPECT_NEAR((high - low) / T3Types::State.StimDacScale, 2.0 * c.volts, 1e-3);
  }
}

using MuxChannels = std::array<MuxChannelFault, AmplifierBoardConfig::kMuxChannels>;

// Each condition with its result; the table is built whatever it is.
TEST_P(T3MakeAutoRack, ConditionsAndTheirResults) {
  struct Row {
    const char* name;
    bool noise;
    void (*fault)(AmplifierAnalogTruths&, AmplifierBoardFaults&, MuxChannels&);
    // Limits set after the module's own.
    void (*limits)();
    std::int32_t result;
    std::vector<const char*> lines;
    bool kernelsZero;
  };
  const auto none = [](AmplifierAnalogTruths&, AmplifierBoardFaults&, MuxChannels&) {};
  const auto noLimits = [] {};
  const Row rows[] = {
      {"noise x10", true,
       [](AmplifierAnalogTruths& truths, AmplifierBoardFaults&, MuxChannels&) {
         for (double& amperes : truths.noise_amperes) amperes *= 10.0;
       },
       noLimits, T3MakeAuto::kNoiseHigh, {"  ### is high! ### should be <"}, false},
      {"noise off", false, none, noLimits, T3MakeAuto::kNoiseLow, {" ### suspiciously low! ### should be >"}, false},
      {"I-mon stuck at 8 V", true,
       [](AmplifierAnalogTruths&, AmplifierBoardFaults& faults, MuxChannels& mux) {
         // The multiplexer's channel 14 shows the same monitor.
         faults.current_monitor_stuck_volts = 8.0;
         mux[14] = {0.0, 8.0};
       },
       noLimits, T3MakeAuto::kSaturated, {" ### suspiciously low! ### should be >", "   ### saturation ### "}, false},
      {"C-fast 2 dead", false,
       [](AmplifierAnalogTruths&, AmplifierBoardFaults& faults, MuxChannels&) { faults.c_fast2_dead = true; },
       noLimits, T3MakeAuto::kSingular, {" Inversion impossible "}, true},
      {"table 0 low, table 2 high", true, none,
       [] {
         T3MakeAuto::Nominal.Med10kHz.Lower = 1e-9;
         T3MakeAuto::Nominal.High30kHz.Upper = 1e-16;
       },
       T3MakeAuto::kNoiseHigh, {" ### suspiciously low! ### should be >", "  ### is high! ### should be <"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    analog_ = {};
    faults_ = {};
    noise_ = row.noise;
    mux_ = {};
    row.fault(analog_, faults_, mux_);
    StartBoard();
    row.limits();
    const std::size_t first = NotebookSize();
    EXPECT_EQ(T3MakeAuto::MakeCFastTable(false), row.result);
    const std::string text = Notebook(first);
    std::size_t at = 0;
    for (const char* line : row.lines) {
      at = text.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(KernelsZero(T3Auto::CFastTable), row.kernelsZero);
  }
}

// Noise exactly at a limit passes: the limits of a seed's own noise, on a
// board without hum, which would make a second run's differ.
TEST_P(T3MakeAutoRack, NoiseAtItsLimitsPasses) {
  seed_ = 7;
  analog_.hum_amperes = 0.0;
  StartBoard();
  EXPECT_EQ(T3MakeAuto::MakeCFastTable(false), T3MakeAuto::kTableMade);
  const T3MakeAuto::NominalNoise measured = T3MakeAuto::Nominal;
  StartBoard();
  T3MakeAuto::Nominal.Med10kHz.Lower = measured.Med10kHz.Value;
  T3MakeAuto::Nominal.Med30kHz.Upper = measured.Med30kHz.Value;
  T3MakeAuto::Nominal.High30kHz.Lower = measured.High30kHz.Value;
  T3MakeAuto::Nominal.High30kHz.Upper = measured.High30kHz.Value;
  EXPECT_EQ(T3MakeAuto::MakeCFastTable(false), T3MakeAuto::kTableMade);
  EXPECT_EQ(T3MakeAuto::Nominal.High30kHz.Value, measured.High30kHz.Value);
}

// The shielded probe against the table's working state (0.9 pF of C-fast):
// in the medium range every sweep stays within 6 V at the first step of
// 0.1 V; the high range's 0.05 V through 50 mV/pA is tens of volts for any
// 0.2 pF, so there each sweep is halved until its response does. The
// sweeps' amplitudes and peaks are the plotting's own lines.
TEST_P(T3MakeAutoRack, TheShieldedProbesSweepsStayWithinSixVolts) {
  StartBoard();
  TestBase::Pausing = true;
  TestBase::DataPlotting = true;
  const std::size_t first = NotebookSize();
  const std::int32_t result = T3MakeAuto::MakeCFastTable(true);
  TestBase::Pausing = false;
  TestBase::DataPlotting = false;
  EXPECT_EQ(result, T3MakeAuto::kTableMade);
  const std::string text = Notebook(first);
  // 0.1 V in stimulus DAC volts.
  constexpr double kMediumDacVolts = 1.0;
  constexpr std::size_t kSweepsPerTable = 14 * 6;
  std::size_t at = 0;
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    at = text.find("Table index:", at);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find("Table index:", at + 1);
    std::istringstream lines(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    std::size_t sweeps = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" ok.") == std::string::npos) continue;
      ++sweeps;
      std::istringstream pairs(line);
      std::vector<std::pair<double, double>> played;
      for (double volts = 0.0, peak = 0.0; pairs >> volts >> peak;) played.emplace_back(volts, peak);
      ASSERT_FALSE(played.empty()) << line;
      EXPECT_EQ(line.find("not ok."), std::string::npos) << line;
      EXPECT_LE(played.back().second, 6.0) << line;
      if (t < 2) {
        EXPECT_EQ(played.size(), 1u) << line;
        EXPECT_EQ(played.front().first, kMediumDacVolts) << line;
      }
    }
    EXPECT_EQ(sweeps, kSweepsPerTable);
    at = end;
  }
}

}  // namespace
