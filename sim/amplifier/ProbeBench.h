// What stands at a simulated amplifier board's probe for the probe tests,
// per board and probe-selector position (0 without a selector), settable at
// any time, faults included: the model circuit (absent, at 10 MOhm, at
// 0.5 GOhm, or the input shielded), a load, and the probe head itself.
//
// The probe head (a TLV probe of input gain 0.5, or a TLV 1 probe of 50):
//   input      with the model circuit at 10 MOhm its input stage takes the
//              command: the multiplexer's probe channel (6) shows -0.75 x the
//              input gain x (command + the head's input offset) beside the
//              range's own probe offset, -0.75 x as well; a TLV 1 probe's
//              offset puts that beyond 2 V until the pipette-offset DAC moves
//              the command onto it; off the 10 MOhm position the channel
//              shows -0.75 x the probe output (the current's side) and the
//              command by the head's output share;
//   CMR        the current monitor on the multiplexer (14) follows the
//              command by the head's common-mode share x the output gain;
//   test caps  the 1 pF and 10 pF test capacitors conduct their shares (0:
//              open), in the injection and in the test integrator's drive;
//   noise      the analog side's current density of the range (in 10 kHz)
//              x the head's factor, with a part rising with frequency that
//              equals it at the head's corner, x an excess in one band of one
//              range, reaches the current monitor on the multiplexer through
//              the range's gain, the HF stage, filter 1 and the output
//              amplifier (current monitor 1, ahead of filter 2:
//              AmplifierBoardModel::CurrentChainToMonitorOne); stationary
//              Gaussian, its one-sided density at the monitor reported by
//              Density;
//   monitor    an offset on the multiplexer's current monitor in one gain
//              range or in all (a saturating monitor), and per gain range an
//              offset at the probe.
// A position without a bench keeps the board's configured truths and the
// rack's model circuit.
#pragma once

#include <array>
#include <complex>
#include <map>
#include <utility>
#include <vector>

#include "sim/MersenneTwister.h"
#include "sim/amplifier/AmplifierBoardModel.h"

enum class ModelCircuit { kAbsent, k10MOhm, k500MOhm, kShielded, kLoad };

struct ProbeHead {
  double input_gain = 0.5;
  double input_offset_volts = 0.002;
  double common_mode = 1.5e-4;
  double output_share = 1.0;
  double one_pf_share = 1.0;
  double ten_pf_share = 1.0;
  bool noise = false;
  // A quiet probe: its traces stay within 2000 codes at the noise test's
  // highest gain.
  double noise_factor = 0.01;
  double noise_rise_hz = 1e4;
  // Density x factor from from_hz to to_hz in gain range `range`.
  struct Excess {
    int range = -1;
    double from_hz = 0.0;
    double to_hz = 0.0;
    double factor = 1.0;
    bool operator==(const Excess&) const = default;
  } excess;
  double monitor_offset_volts = 0.0;
  // The gain range the monitor offset shows in; -1: every range.
  int monitor_offset_range = -1;
  std::array<double, 3> range_offset_volts{};

  static ProbeHead Tlv1();
  bool operator==(const ProbeHead&) const = default;
};

struct BenchPosition {
  ModelCircuit circuit = ModelCircuit::kShielded;
  ProbeHead probe;
};

// The circuit the model circuit's switch, the shield or the load put on the
// probe's input.
AmplifierCell CellOf(ModelCircuit circuit);

class ProbeBench {
 public:
  static constexpr int kBoards = 4;

  explicit ProbeBench(unsigned seed) : _random(seed) {}
  // It keeps pointers into its own positions.
  ProbeBench(const ProbeBench&) = delete;
  ProbeBench& operator=(const ProbeBench&) = delete;

  void Set(int board, int position, const BenchPosition& bench);
  // Nil without a bench there.
  const BenchPosition* At(int board, int position) const;

  // The bench's share of the truths of the board's probe at the position.
  void Apply(int board, int position, AmplifierAnalogTruths& truths) const;
  // After the board's model moved to `seconds`: the noise there.
  void Convert(int board, int position, const AmplifierBoardModel& model, const AmplifierBoardElements& elements,
               double seconds);
  // The multiplexer's channel as the bench changes it, for the command as
  // the multiplexer's ADC sees it (the board's timing lies between them).
  double Mux(int board, int position, int channel, double volts, double command, const AmplifierBoardModel& model,
             const AmplifierBoardElements& elements) const;

  // The one-sided noise density (V^2/Hz) at the current monitor at hz.
  static double Density(const AmplifierBoardModel& model, const AmplifierBoardElements& elements,
                        const ProbeHead& head, double hz);

 private:
  // A stretch of noise at the sampling grid, drawn with the density of
  // the elements as they were (the shape's serial) and kept while the
  // words leave that density as it was.
  struct NoiseStretch {
    long words = -1;
    long shape = -1;
    double start = 0.0;
    std::vector<float> samples;
    double value = 0.0;
  };
  // The amplitude of every bin of a stretch. A trace sequence redraws its
  // stretches at one setting many times over, and goes back and forth
  // between a few settings, so the amplitudes of the settings met last are
  // kept with what they are made of (the chain's blocks, the head, the range
  // and its density).
  struct NoiseShape {
    std::vector<AnalogCircuit::Block> blocks;
    ProbeHead head;
    int range = -1;
    double amperes = 0.0;
    std::vector<double> amplitudes;
    long serial = 0;
  };
  const NoiseShape& Shape(std::vector<NoiseShape>& shapes, const AmplifierBoardModel& model,
                          const AmplifierBoardElements& elements, const ProbeHead& head);
  // A block's response at every bin of a stretch, of the blocks met last.
  struct BlockResponses {
    AnalogCircuit::Block block;
    std::vector<std::complex<double>> bins;
  };
  const std::vector<std::complex<double>>& BinResponses(const AnalogCircuit::Block& block);
  void Draw(NoiseStretch& stretch, const NoiseShape& shape, double seconds);

  std::map<std::pair<int, int>, BenchPosition> _positions;
  // The rack asks at every conversion: the benches of the boards' selector
  // positions (0 none, 1-16) at hand.
  static constexpr int kPositions = 17;
  std::array<std::array<const BenchPosition*, kPositions>, kBoards> _atHand{};
  std::array<NoiseStretch, kBoards> _noise{};
  // The oldest first.
  std::array<std::vector<NoiseShape>, kBoards> _shapes{};
  long _shapesMade = 0;
  // The oldest first.
  std::vector<BlockResponses> _blockResponses;
  MersenneTwister _random;
};
