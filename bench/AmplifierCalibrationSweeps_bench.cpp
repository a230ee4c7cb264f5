// The simulated rack under the calibration's longest sweeps: the HF
// compensation's square wave through the test integrator (10,261 samples at
// 20 us, a plant with tails, noise on), the C-fast table's square wave
// (4,002 samples at 5 us on the whole cell) and a noise trace on the current
// monitor. Each reports the simulated seconds beside the CPU seconds it
// took; the goal is at least 100 times, so that a calibration's own
// simulation stays within 1 % of the time it simulates.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <vector>

#include "sim/amplifier/AmplifierCalibrationTruths.h"
#include "sim/amplifier/AmplifierHFPlant.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::uint16_t Word(int address, int data) {
  return static_cast<std::uint16_t>(0xC000 | ((address << 8) & 0x3F00) | (data & 0xFF));
}
std::uint16_t LatchWord(int address, int even, int odd) { return Word(address, (odd & 0xF) << 4 | (even & 0xF)); }
void Dac12(std::vector<std::uint16_t>& words, int address, double value) {
  const int channel = (address & 1) != 0 ? 0x40 : 0;
  const auto v = static_cast<int>(value + 0.5);
  for (int nibble = 0; nibble < 3; ++nibble) words.push_back(Word(address & ~1, ((v >> 4 * nibble) & 0xF) + channel + 16 * nibble));
  words.push_back(Word(address & ~1, channel + 0x30));
}

// The rack's line 7, where the program reads its multiplexer.
constexpr int kMuxAdc = 7;

// One rack with a single board on the QRN 2400, its words played on the
// command port, then sweeps on its DACs.
class Rack {
 public:
  explicit Rack(const AmplifierRackConfig& config) : _wiring(config) {}

  void Play(const std::vector<std::uint16_t>& words) {
    for (const std::uint16_t w : words) {
      for (const std::uint16_t sample : {w, static_cast<std::uint16_t>(w & 0xBFFF), w}) Sample(sample);
    }
    Sample(0x4000);
  }
  // A square wave of `half` samples per half period on the DAC, `samples`
  // in all at `seconds` each, reading the multiplexer's ADC alone, as the
  // calibration's sweeps do.
  void Sweep(int dac, int samples, double seconds, int half, double volts) {
    _outputs.sweep_seconds = 0.0;
    _outputs.adcs_read = 1u << kMuxAdc;
    for (int i = 0; i < samples; ++i) {
      _outputs.dac_volts[dac] = half > 0 && (i / half) % 2 == 1 ? -volts : volts;
      _outputs.clock_seconds += seconds;
      _outputs.sweep_seconds += seconds;
      _wiring.Sample(_outputs, _inputs);
    }
    benchmark::DoNotOptimize(_inputs);
  }

 private:
  void Sample(std::uint16_t sample) {
    _outputs.tlv_digital[0] = sample;
    _outputs.clock_seconds += 5e-6;
    _wiring.Sample(_outputs, _inputs);
  }

  AmplifierRackWiring _wiring;
  ZRVSimOutputs _outputs;
  ZRVSimInputs _inputs;
};

// Filter 2's DACs at the C-fast table's 25 kHz, which their 8 bits cap near
// 17 kHz: left at 0, filter 2 sits at its lowest corner and a held input
// takes seconds to rest.
void Filter2AtTheTables(std::vector<std::uint16_t>& words) {
  for (const int dac : {10, 11, 12, 13}) words.push_back(Word(dac, 255));
}

// The board's stimulus DAC, and the test DAC of an 'E' board: the QRN 2400
// has four DACs a rack, no fifth for the TLV 4 USB kinds' test input.
constexpr int kStimulusDac = 3;
constexpr int kTestDac = 0;

void RunSweeps(benchmark::State& state, Rack& rack, int dac, int samples, double seconds, int half, double volts) {
  double simulated = 0.0;
  double cpu = 0.0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    rack.Sweep(dac, samples, seconds, half, volts);
    cpu += CpuSeconds() - start;
    simulated += samples * seconds;
  }
  state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["times_simulated"] = cpu > 0.0 ? simulated / cpu : 0.0;
}

AmplifierRackConfig NoisyRack() {
  AmplifierRackConfig config;
  config.interface = RackInterface::kQRN2400;
  config.analog = true;
  config.noise = true;
  config.boards[0].analog.hf_plant = SeededHFPlant(1);
  return config;
}

// The range's HF stage at the board's own codes, its derivative switch as
// the program sets it (2 in range 2, else 1): a range set by its latch
// alone leaves the stage at its open-loop gain, the monitors at the rail.
void HFCodes(std::vector<std::uint16_t>& words, const AmplifierRackConfig& config, int range) {
  const HFRangeTruths codes = CalibrationTruths(config.boards[0], 0, {}).Range[static_cast<std::size_t>(range)];
  words.push_back(LatchWord(26, (codes.RangeSwitches & 3) << 2, range == 2 ? 2 : 1));
  Dac12(words, 18, codes.HFCompDac);
  Dac12(words, 19, codes.GainTrimDac);
  for (const auto& [address, value] : {std::pair{0, codes.TFastDacB}, std::pair{1, codes.TFastDacA},
                                       std::pair{2, codes.TSlowDacB}, std::pair{3, codes.TSlowDacA}}) {
    words.push_back(Word(address, static_cast<int>(value + 0.5)));
  }
}

// Range 1 at x 4, the test DAC into the integrator through the 1 pF
// capacitor, current monitor 1 on the multiplexer.
void BM_HFSweep(benchmark::State& state) {
  AmplifierRackConfig config = NoisyRack();
  config.boards[0].letter = 'E';
  std::vector<std::uint16_t> words = {LatchWord(46, 1, 0), LatchWord(40, 8, 14), LatchWord(30, 4, 3),
                                      LatchWord(38, 0, 4), LatchWord(42, 4, 0), LatchWord(28, 1, 0)};
  HFCodes(words, config, 1);
  Rack rack(config);
  rack.Play(words);
  RunSweeps(state, rack, kTestDac, 10261, 2e-5, 513, 10.0);
}
BENCHMARK(BM_HFSweep)->Unit(benchmark::kMillisecond);

// The medium range at filter 1's 30 kHz and x 4 on the whole cell with
// C-fast set, the stimulus square wave of the C-fast table's sweeps.
void BM_CFastSweep(benchmark::State& state) {
  AmplifierRackConfig config = NoisyRack();
  config.boards[0].analog.cell = AmplifierCell::WholeCell();
  std::vector<std::uint16_t> words = {LatchWord(46, 1, 0), LatchWord(40, 8, 14), LatchWord(28, 2, 0),
                                      LatchWord(30, 6, 3),  Word(9, 120),        Word(8, 40),
                                      LatchWord(36, 6, 0)};
  HFCodes(words, config, 1);
  Filter2AtTheTables(words);
  Rack rack(config);
  rack.Play(words);
  RunSweeps(state, rack, kStimulusDac, 4002, 5e-6, 50, 0.5);
}
BENCHMARK(BM_CFastSweep)->Unit(benchmark::kMillisecond);

// The high range at x 1 with the input open: the probe's noise on the
// current monitor, no stimulus, filter 2 as the C-fast table's noise
// measurement sets it.
void BM_NoiseTrace(benchmark::State& state) {
  std::vector<std::uint16_t> words = {LatchWord(46, 1, 0), LatchWord(40, 12, 14), LatchWord(28, 2, 0),
                                      LatchWord(30, 4, 0)};
  const AmplifierRackConfig config = NoisyRack();
  HFCodes(words, config, 2);
  Filter2AtTheTables(words);
  Rack rack(config);
  rack.Play(words);
  RunSweeps(state, rack, kStimulusDac, 4002, 5e-6, 0, 0.0);
}
BENCHMARK(BM_NoiseTrace)->Unit(benchmark::kMillisecond);

}  // namespace
