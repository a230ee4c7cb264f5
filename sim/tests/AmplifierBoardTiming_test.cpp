// Every way from a DAC to an ADC of the rack passes the AD/DA board's
// timing once: a step of the DAC reaches the line as it reaches the ADC
// through that board's own stages, with only the circuit between them
// (a wire for a gain, a switch, a cable) added.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/AnalogFixtures.h"
#include "sim/amplifier/AmplifierRack.h"
#include "sim/tests/AmplifierRack_fixture.h"

using namespace RackSamples;

namespace {

constexpr double kConversion = 5e-6;
constexpr int kFirstLine = 6;  // the current monitor of a single board
constexpr int kMuxLine = 7;

struct Interface {
  const char* name;
  RackInterface interface;
  const AnalogBoardTiming& timing;
};

struct Row {
  const char* name;
  char letter;
  bool analog;
  std::vector<std::uint16_t> words;
  int dac;
  int line;
  // What lies between the DAC and the line beside the board's timing.
  AnalogCircuit circuit;
  std::function<void(AmplifierRack&)> plug = [](AmplifierRack&) {};
};

// A single board's stimulus DAC is DAC 3; the test DAC of a rack board is
// DAC 0, of an old single board DAC 2.
std::vector<Row> Rows() {
  const CurrentClampTruths cc;
  const AmplifierAnalogTruths board;
  return {
      {"mux 10 without the model", 'S', false, {LatchWord(41, 0, 10)}, 3, kMuxLine, AnalogCircuit::Wire()},
      {"mux 13 without the model", 'S', false, {LatchWord(41, 0, 13)}, 0, kMuxLine, AnalogCircuit::Wire()},
      {"mux 9 of a C board without the model", 'C', false, {LatchWord(41, 0, 9)}, 3, kMuxLine, AnalogCircuit::Wire()},
      {"mux 0, the command", 'S', true, {LatchWord(41, 0, 0)}, 3, kMuxLine, AnalogCircuit::Wire()},
      {"mux 11, the external stimulus buffer", 'S', true, {LatchWord(32, 2, 0), LatchWord(41, 0, 11)}, 0, kMuxLine,
       AnalogCircuit::Wire()},
      {"mux 9, the true CC scale", 'S', true, {LatchWord(41, 0, 9)}, 3, kMuxLine, AnalogCircuit::Wire()},
      {"mux 9, a fast CC board's stimulus path", 'C', true, {LatchWord(41, 0, 9)}, 3, kMuxLine, AnalogCircuit::Wire()},
      // The same injection behind every interface, shown behind filter 1
      // (its widest setting: a Bessel of two sections).
      {"mux 15, the test DAC's injection behind filter 1", 'S', true, {LatchWord(26, 2, 0), LatchWord(41, 0, 15)},
       0, kMuxLine,
       AnalogCircuit::RC(board.test_lag_seconds)
           .Then(AnalogCircuit::TwoPoleLowPass(board.test_probe_hz, board.test_probe_q))
           .Then(AnalogCircuit::TwoPoleLowPass(board.filter1_hz[0] * 1.4192, 0.5219))
           .Then(AnalogCircuit::TwoPoleLowPass(board.filter1_hz[0] * 1.5912, 0.8055))},
      // The Rs correction of the command, taken at the probe from the
      // same injection through the loop's lag, as continuous as the loop.
      {"mux 0, the Rs correction of the test DAC at the probe", 'S', true,
       [] {
         std::vector<std::uint16_t> words = {LatchWord(26, 2, 0), LatchWord(38, 2, 0), LatchWord(41, 0, 0)};
         for (const std::uint16_t w : Dac12Words(23, 4095)) words.push_back(w);
         return words;
       }(),
       0, kMuxLine,
       AnalogCircuit::RC(board.test_lag_seconds)
           .Then(AnalogCircuit::TwoPoleLowPass(board.test_probe_hz, board.test_probe_q))
           .Then(AnalogCircuit::RC(board.rs_lag_seconds[0]))},
      {"mux 15, the true CC step stage", 'S', true, {LatchWord(26, 2, 0), LatchWord(32, 0, 2), LatchWord(41, 0, 15)},
       0, kMuxLine, AnalogCircuit::RC(cc.step_tau)},
      {"mux 9, the fast CC stage", 'C', true, {LatchWord(32, 8, 0), LatchWord(41, 0, 9)}, 2, kMuxLine,
       AnalogCircuit::RC(cc.fast_step_tau / 10)},
      {"the reference input's cable", 'Y', true, {}, 1, kFirstLine, AnalogCircuit::Wire(),
       [](AmplifierRack& rack) { rack.PlugCable(0, AmplifierRack::BoardInput::kReference, 1); }},
      {"mux 6, a probe on the bench's 10 MOhm", 'S', true, {LatchWord(41, 0, 6)}, 3, kMuxLine, AnalogCircuit::Wire(),
       [](AmplifierRack& rack) { rack.SetBench(0, 0, {ModelCircuit::k10MOhm, {}}); }},
      {"the sample-and-hold's cable", 'S', true, {LatchWord(45, 0, 1)}, 0, 0, AnalogCircuit::Wire(),
       [](AmplifierRack& rack) { rack.Connections().PlugSampleHold(0); }},
  };
}

TEST(AmplifierBoardTiming, EveryDacPathStepsThroughTheBoardsTiming) {
  const Interface interfaces[] = {{"ZRV-24", RackInterface::kZRV24, kZRV24Timing},
                                  {"ZRV-28", RackInterface::kZRV28, kZRV28Timing},
                                  {"QRN 2400", RackInterface::kQRN2400, kQRN2400Timing},
                                  {"QRN 5+5", RackInterface::kQRN55, kQRN55Timing}};
  for (const Interface& interface : interfaces) {
    for (const Row& row : Rows()) {
      SCOPED_TRACE(std::string(interface.name) + ", " + row.name);
      AmplifierRackConfig config;
      config.interface = interface.interface;
      config.boards_per_rack = 1;
      config.analog = row.analog;
      config.boards[0].letter = row.letter;
      config.boards[0].analog.hf.on = false;
      AmplifierRack rack(config, 0);
      RackPlayer player(rack);
      player.Select(0);
      // The pipette offset at its zero, the probe and CC offsets mid-scale:
      // no monitor near its rails.
      const auto zero = static_cast<int>(config.boards[0].analog.scale.vp_offset_zero);
      std::vector<std::uint16_t> words = row.words;
      for (const auto& [dac, code] : {std::pair{16, zero}, std::pair{15, 2048}, std::pair{17, 2048}}) {
        for (const std::uint16_t w : Dac12Words(dac, code)) words.push_back(w);
      }
      player.Play(Cached(words));
      row.plug(rack);

      std::array<double, 5> dacs = {0.1, 0.2, 0.3, 0.4, 0.5};
      double now = 200.0;
      const auto convert = [&] {
        now += kConversion;
        rack.Convert({now - 200.0, now}, dacs);
        return rack.AdVolts(row.line);
      };
      // A conversion 10 s on lets every slower transient of the board die
      // out, a millisecond of conversions the board's timing settle.
      const auto settle = [&] {
        convert();
        now += 10.0;
        double volts = convert();
        for (int k = 0; k < 200; ++k) volts = convert();
        return volts;
      };
      const double before = settle();
      dacs[static_cast<std::size_t>(row.dac)] += 0.25;
      AnalogPath response(OnBoard(row.circuit, interface.timing));
      response.Drive(now + kConversion, 1.0);
      std::vector<double> seen;
      std::vector<double> share;
      for (int k = 0; k < 400; ++k) {
        seen.push_back(convert());
        share.push_back(response.Sample(now + interface.timing.adc_delay_seconds));
      }
      const double after = settle();
      ASSERT_GT(std::fabs(after - before), 1e-3);
      for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_NEAR(seen[k], before + (after - before) * share[k], 1e-6 * std::fabs(after - before));
      }
    }
  }
}

// The lines run only when read: one read now and then, after long
// silences with the DAC moving all along, sees what one read at every
// conversion sees.
TEST(AmplifierBoardTiming, ALineReadNowAndThenReadsAsOneReadAlways) {
  AmplifierRackConfig config;
  config.interface = RackInterface::kQRN55;
  config.boards_per_rack = 1;
  config.boards[0].letter = 'S';
  AmplifierRack always(config, 0);
  AmplifierRack sometimes(config, 0);
  for (AmplifierRack* rack : {&always, &sometimes}) {
    RackPlayer player(*rack);
    player.Select(0);
    player.Play(Cached({LatchWord(41, 0, 13)}));
  }
  int compared = 0;
  for (int k = 0; k < 4000; ++k) {
    // A staircase with a step at every conversion, and a pause in the
    // middle longer than the lines keep steps.
    const double at = 200.0 + k * kConversion + (k >= 2000 ? 1e-3 : 0.0);
    const std::array<double, 5> dacs = {std::sin(k * 0.37) + 0.1 * (k % 7), 0.2, 0.3, 0.4, 0.5};
    always.Convert({at - 200.0, at}, dacs);
    sometimes.Convert({at - 200.0, at}, dacs);
    const double volts = always.MuxVolts();
    if (k % 73 == 0 || k == 2000 || k == 2001) {
      ASSERT_NEAR(sometimes.MuxVolts(), volts, 1e-12) << k;
      ++compared;
    }
  }
  EXPECT_GT(compared, 50);
}

}  // namespace
