// Small analog circuits between a DAC and an ADC of a simulated board: the
// test circuits of the measurement code and the amplifier's stages. A circuit
// is a chain of linear blocks (gains, first-order RC low-passes, two-pole
// low-passes, or any block given by its state-space equations), a pure delay
// at its input and Gaussian noise at its output. Taps mark points along the
// chain whose output a path reports beside the chain's end.
//
// A path runs a circuit sample by sample on the DAC's real output, a
// staircase: between two steps the input is constant, and the state moves
// over that stretch by the exact solution of the circuit's equations, so
// that the result does not depend on how often the path is looked at.
//
// The boards themselves add what the measurement code corrects for (its
// board timing corrections): the DAC settles a conversion delay after the
// sample instant, the ADC samples at its own instant, the output and input
// stages are low-passes. AnalogBoardTiming holds that per board; the
// wirings (QRN55SimFixtures, ZRVSimFixtures) put it around every circuit.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "sim/MersenneTwister.h"
#include "sim/NormalDraws.h"

// ---- Circuits --------------------------------------------------------------

class AnalogCircuit {
 public:
  // dx/dt = a x + b u, y = c x + d u: one input, one output, `order` states
  // (a row major). Side outputs c' x + d' u are reported beside the chain
  // (AnalogPath::Side) without driving the next block.
  struct SideOutput {
    std::vector<double> c;
    double d = 0.0;
  };
  struct Block {
    int order = 0;
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> c;
    double d = 1.0;
    std::vector<SideOutput> sides{};
  };

  // A wire: the output is the input.
  static AnalogCircuit Wire();
  static AnalogCircuit Gain(double gain);
  // A first-order low-pass with the time constant tau in seconds.
  static AnalogCircuit RC(double tau_seconds);
  // omega0^2 / (s^2 + s omega0 / q + omega0^2): unity gain at DC, the phase
  // -90 degrees at the corner, where the gain is q.
  static AnalogCircuit TwoPoleLowPass(double corner_hz, double q);
  static AnalogCircuit Linear(Block block);
  static AnalogCircuit Delay(double seconds);
  // Gaussian noise of sigma volts at every sample, repeatable by its seed.
  static AnalogCircuit Noise(double sigma_volts, unsigned seed);

  // This circuit followed by the next one: blocks chain, delays add, the
  // next one's noise (when it has any) replaces this one's.
  AnalogCircuit Then(const AnalogCircuit& next) const;
  // This circuit with a tap at its end (taps count from 0 along the chain).
  AnalogCircuit Tapped() const;

  const std::vector<Block>& blocks() const { return _blocks; }
  // The number of blocks before each tap.
  const std::vector<std::size_t>& taps() const { return _taps; }
  double delay() const { return _delay; }
  double noise_sigma() const { return _noise_sigma; }
  unsigned noise_seed() const { return _noise_seed; }

 private:
  std::vector<Block> _blocks;
  std::vector<std::size_t> _taps;
  double _delay = 0.0;
  double _noise_sigma = 0.0;
  unsigned _noise_seed = 0;
};

// ---- Running a circuit -----------------------------------------------------

class AnalogPath {
 public:
  // At rest: input, state and output 0.
  explicit AnalogPath(const AnalogCircuit& circuit);

  // The input steps to volts at `seconds`; the step reaches the circuit after
  // its delay. Steps come in time order; one earlier than a time already
  // sampled takes effect at that time.
  void Drive(double seconds, double volts);
  // The output at `seconds` (not before the last sample's time), noise
  // included.
  double Sample(double seconds);
  // Tap k's output at the time of the last sample, without noise.
  double Tap(int k) const;
  // Side output k (counted along the chain) at the time of the last sample.
  double Side(int k) const;
  // The state rests where the input held leaves it, and the steps pending
  // hold the same input: the path stays exactly as it is (but for its
  // noise) however long it is left.
  bool AtRest() const;
  // A switch changes the circuit from now on: the blocks up to the first
  // one whose number of states differs (the same sections, other corners or
  // gains) take over their state as it stands; the others start at rest.
  // Pending steps and the noise stay.
  void Retune(const AnalogCircuit& circuit);

 private:
  // The path keeps the state x as its offset from where the circuit rests
  // under the input u held, s = x - u z (z the resting state per volt):
  // over a stretch h, s(t + h) = Phi s(t), so that a path at rest stays
  // there exactly over any stretch, and a transient fades without the
  // rounding of x's size in its way. A circuit with no resting state (an
  // integrator) has z = 0 and moves by s(t + h) = Phi s(t) + Gamma u.
  // Phi of a chain is block lower triangular: a row weighs the columns of
  // its own block and the blocks ahead of it.
  //
  // A pair step: over two stretches with a step of the input between them (the path
  // looked at once, after the step), s moves by the product of their Phi,
  // the input before the step by gamma and the one after it by
  // gamma_after: one product where the two stretches took two.
  //
  // The product takes Phi four neighbouring rows at a time, over the
  // columns any of them weighs, column by column: the four sums run side
  // by side in registers instead of one long chain of additions each, and
  // each row still adds its terms in column order, the bits of its own
  // sum (the zero terms of its neighbours' columns change no nonzero sum).
  static constexpr int kGroupRows = 4;
  using Two = double __attribute__((vector_size(2 * sizeof(double))));
  struct Four {
    Two low;
    Two high;
  };
  struct RowGroup {
    int first_row = 0;
    int first_col = 0;
    int last_col = 0;
    // Where its columns start in grouped.
    std::size_t at = 0;
  };
  struct Step {
    // The stretch it was made for.
    double seconds = 0.0;
    // Row major, for the steps made from this one.
    std::vector<double> phi;
    std::vector<double> gamma;
    std::vector<double> gamma_after;
    // Phi by row groups, for the product.
    std::vector<RowGroup> groups;
    std::vector<Four> grouped;
  };
  // The stretches looked up last: a path sampled at a steady rate asks for
  // the same one or two again and again.
  struct RecentStep {
    double seconds = -1.0;
    std::int64_t key = -1;
    Step* step = nullptr;
  };
  // y = c x + d u = c s + (c z + d) u; c is zero outside [first, last)
  // (most outputs weigh the states of one block or two).
  struct Output {
    std::vector<double> c;
    double d = 1.0;
    int first = 0;
    int last = 0;
    double at_rest = 1.0;  // c z + d
  };

  void Build(const AnalogCircuit& circuit);
  std::vector<Output*> OutputsOf();
  // x
  std::vector<double> State() const;
  // The path in state x, under the input as it is.
  void StartAt(const std::vector<double>& x);
  void MoveTo(double seconds);
  void Hold(const Step& step);
  // _next_s = Phi _s + Gamma _input, and with a pair step's Gamma after
  // the step x `after`, in the rows from Still() on.
  void Product(const Step& step, double after);
  // The blocks from _moving on, in order, whose transient has faded to
  // rounding come to rest.
  void Settle();
  // The largest offset so far of each block from `from` on, its peak,
  // taken in after the input or the state jumped.
  void TakePeaks(std::size_t from);
  void SetInput(double volts);
  static void GroupRows(Step& step, int n);
  // Over a pair step's two stretches, the second one on `volts`.
  void HoldAcross(const Step& step, double volts);
  Step& StepOf(double seconds);
  Step& FindOrMakeStep(double seconds);
  // A step kept over a stretch that differs from this one by little
  // against the circuit's rates (a sweep's instants are sums, a few ulps
  // apart); none: the stretch needs an exponential of its own.
  const Step* Near(std::int64_t key, double seconds);
  // [[Phi, Gamma], [0, 1]] of a step, on the balanced circuit.
  std::vector<double> Balanced(const Step& step) const;
  // The step over `before` on the input as it is, then `after` (none: the
  // path goes on stretch by stretch).
  Step* PairStepOf(double before, double after);
  void UseStepTable();
  std::map<std::int64_t, Step>& Steps() { return _tables.front().steps; }
  void MakeRoomForAStep();
  double Value(const Output& output) const;

  double _delay;
  int _order;
  std::vector<double> _a;  // order x order, row major
  std::vector<double> _b;
  Output _output;
  std::vector<Output> _taps;
  std::vector<Output> _sides;
  std::vector<int> _block_orders;
  // The state just past each block with states.
  std::vector<int> _block_ends;
  std::vector<double> _s;
  std::vector<double> _next_s;
  // The blocks ahead of this one (in _block_ends) rest, their offsets 0:
  // the chain feeds forward only, so they stay there until the input
  // moves, and the products skip them. All blocks: nothing moves until the
  // input does.
  std::size_t _moving = 0;
  // The first state of block _moving.
  int Still() const { return _moving == 0 ? 0 : _block_ends[_moving - 1]; }
  // Per block with states, the largest offset, in its states' scale, that
  // the input's steps and the path's start have left since the block last
  // rested, or that it had when the blocks ahead of it came to rest: from
  // then on it only fades, and at 2^-50 of that it rests. Its own scale,
  // not the whole chain's: what a block passes on is as large as what it
  // holds, and a gain behind it keeps the shares alike.
  std::vector<double> _peaks;
  double _time = 0.0;
  double _input = 0.0;
  std::deque<std::pair<double, double>> _pending;  // (time at the circuit, volts)
  // The steps of a circuit (its a and b), by the stretch in attoseconds;
  // -1 the last long one. A switch goes back and forth between a few
  // circuits (ranges, filters), so the tables of the ones left are kept;
  // the table in use comes first.
  //
  // The steps are worked out on the circuit scaled state by state by the
  // powers of two `scales` that balance its equations, which keeps a stiff
  // chain's exponential accurate.
  struct StepTable {
    std::vector<double> a;
    std::vector<double> b;
    std::vector<double> scales;
    std::vector<double> units;  // 1 / scales
    // z; empty: the circuit has no resting state.
    std::vector<double> rest;
    // The largest row sum of the balanced [a b], per second.
    double norm = 0.0;
    std::map<std::int64_t, Step> steps;
    std::map<std::pair<std::int64_t, std::int64_t>, Step> pairs;
  };
  std::list<StepTable> _tables;
  // Pointers into this path's own table in use: a copied or moved path
  // starts them afresh, so that they never point into another path's table.
  struct RecentPair {
    double before = -1.0;
    double after = -1.0;
    std::pair<std::int64_t, std::int64_t> keys{-1, -1};
    Step* step = nullptr;
  };
  struct StepPointers {
    std::array<RecentStep, 2> recent{};
    std::size_t next_recent = 0;
    RecentPair pair{};

    StepPointers() = default;
    StepPointers(const StepPointers&) noexcept {}
    StepPointers& operator=(const StepPointers&) noexcept {
      recent = {};
      next_recent = 0;
      pair = {};
      return *this;
    }
  };
  StepPointers _pointers;

  double _noise_sigma;
  MersenneTwister _random;
  NormalDraws _noise;
};

// ---- What the boards add -----------------------------------------------------

struct AnalogBoardTiming {
  // The DAC's output settles this long after the sample instant.
  double dac_delay_seconds;
  // The ADC samples this long after the sample instant.
  double adc_delay_seconds;
  // First-order output and input stages (0: none); the input stage has
  // input_poles equal poles.
  double output_tau_seconds;
  double input_tau_seconds;
  int input_poles;
};

// The boards: the ZRV-24, ZRV-28 and QRN 5+5 sample their ADC before their
// DAC settles, so that the sample of one instant sees the DAC value of the
// instant before; the QRN 2400 samples 3.2 us after it. The QRN 5+5's input
// stage has two equal poles, and its ADC samples one time constant late,
// which leaves the stage with the gain of two poles and the phase of one.
inline constexpr AnalogBoardTiming kZRV24Timing{1.1e-6, 0.0, 4.5e-7, 0.0, 1};
inline constexpr AnalogBoardTiming kZRV28Timing{1.5e-6, 0.0, 4.5e-7, 1.1e-6, 1};
inline constexpr AnalogBoardTiming kQRN2400Timing{0.0, 3.2e-6, 4.5e-7, 1.1e-6, 1};
inline constexpr AnalogBoardTiming kQRN55Timing{4.65e-6, 1.5e-7, 4.0e-7, 1.5e-7, 2};
// No delays and no stages: the circuit alone.
inline constexpr AnalogBoardTiming kIdealTiming{0.0, 0.0, 0.0, 0.0, 1};

// The circuit as a board's DAC and ADC see it: the output stage and the
// DAC's delay ahead of it, and the input stage, which, linear like the
// circuit, acts the same on either side of it: put ahead too, it also
// reaches the circuit's taps and side outputs, as it reaches whichever node
// an ADC reads. The ADC samples the result adc_delay_seconds after the
// sample instant.
AnalogCircuit OnBoard(const AnalogCircuit& circuit, const AnalogBoardTiming& timing);

// One DAC-to-ADC connection of a board: the wirings keep one per connected
// ADC. Instants are seconds since the start of the board's sweep; a sweep
// that starts again (an instant before the last one) continues where the
// last one ended.
class AnalogConnection {
 public:
  AnalogConnection(int dac, const AnalogCircuit& circuit, const AnalogBoardTiming& timing);

  int dac() const { return _dac; }
  // The DAC's value at the sample instant; what the ADC sees at that
  // instant.
  double Convert(double sweep_seconds, double dac_volts);

 private:
  int _dac;
  AnalogPath _path;
  double _adc_delay;
  double _origin = 0.0;
  double _last_sweep_seconds = 0.0;
  double _last_dac_volts = 0.0;
};
