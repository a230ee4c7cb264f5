/*
 * Alters what a simulated board measures according to the bench set at its probe. Apply folds the
 * bench into the board's truths, Convert works out the noise at an instant, and Mux adds that
 * noise and the head's other effects to a multiplexer channel. Noise is made by giving frequency
 * bins random phases and amplitudes from the circuit's response, then transforming them into a
 * stretch of samples. Convert must run before Mux for the same instant, since Mux reads the value
 * it left for the board. Responses and amplitudes are kept between draws because computing them
 * takes a linear solve per bin and block.
 */
#include "sim/amplifier/ProbeBench.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>

#include "numerics/FFTReal.h"
#include "sim/NormalDraws.h"

namespace {

constexpr int kMuxLatch = 41;
constexpr int kMuxProbe = 6;
constexpr int kMuxCurrentMonitor = 14;
constexpr double kProbeShare = 0.75;
constexpr double kLoadOhms = 1e8;
// The analog side's densities are given in this bandwidth.
constexpr double kDensityHz = 1e4;
// The noise's sampling grid and the length of one drawn stretch.
constexpr double kNoiseStep = 1e-5;
// 8192 points of 1e-5 s last 0.08192 s, which puts the bins about 12.2 Hz apart and the last one
// used, 4095, just below 50 kHz.
constexpr std::size_t kNoisePoints = 8192;
// The settings whose noise amplitudes a board keeps, and the blocks whose
// responses at the bins the bench keeps.
constexpr std::size_t kMostShapes = 8;
constexpr std::size_t kMostBlocks = 32;

// Bin k of a stretch.
double BinHz(std::size_t k) { return static_cast<double>(k) * (1.0 / (kNoisePoints * kNoiseStep)); }

// The gain of one linear block at angular frequency w: c (jw - A)^-1 b + d;
// m is the caller's room for the equations.
std::complex<double> BlockResponse(const AnalogCircuit::Block& block, double w,
                                   std::vector<std::complex<double>>& m) {
  const auto n = static_cast<std::size_t>(block.order);
  if (n == 0) return block.d;
  // Row-major equations (jw - A) x = b, with b as the extra last column. The buffer may hold an
  // earlier block's values, so each entry is assigned before jw is added to the diagonal.
  m.resize(n * (n + 1));
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) m[r * (n + 1) + c] = -block.a[r * n + c];
    m[r * (n + 1) + r] += std::complex<double>(0.0, w);
    m[r * (n + 1) + n] = block.b[r];
  }
  // Gauss-Jordan elimination, taking the largest entry left in the column as pivot to limit
  // rounding errors. Clearing the column above the pivot as well as below leaves a diagonal
  // system, so no back substitution is needed.
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t r = k + 1; r < n; ++r) {
      if (std::abs(m[r * (n + 1) + k]) > std::abs(m[pivot * (n + 1) + k])) pivot = r;
    }
    for (std::size_t c = 0; c <= n; ++c) std::swap(m[k * (n + 1) + c], m[pivot * (n + 1) + c]);
    for (std::size_t r = 0; r < n; ++r) {
      if (r == k) continue;
      const std::complex<double> f = m[r * (n + 1) + k] / m[k * (n + 1) + k];
      for (std::size_t c = k; c <= n; ++c) m[r * (n + 1) + c] -= f * m[k * (n + 1) + c];
    }
  }
  std::complex<double> h = block.d;
  // x[k] is now the last column over the diagonal; the output is c x + d.
  for (std::size_t k = 0; k < n; ++k) h += block.c[k] * m[k * (n + 1) + n] / m[k * (n + 1) + k];
  return h;
}

// The blocks act in series, so their complex gains multiply; a circuit without blocks has gain 1.
double Magnitude(const AnalogCircuit& circuit, double hz) {
  const double w = 2.0 * std::numbers::pi * hz;
  std::vector<std::complex<double>> m;
  std::complex<double> h = 1.0;
  for (const AnalogCircuit::Block& block : circuit.blocks()) h *= BlockResponse(block, w, m);
  return std::abs(h);
}

// The probe's input current density (A^2/Hz) in the range.
double InputDensity(const AmplifierAnalogTruths& truths, const ProbeHead& head, int range, double hz) {
  const double flat = truths.noise_amperes[static_cast<std::size_t>(range)] * head.noise_factor;
  const double rising = hz / head.noise_rise_hz;
  // The amperes are an rms value over 10 kHz, so squaring and dividing by the bandwidth gives a
  // density: 1e-12 A becomes 1e-28 A^2/Hz, and twice that at hz = noise_rise_hz.
  double density = flat * flat / kDensityHz * (1.0 + rising * rising);
  const ProbeHead::Excess& e = head.excess;
  // The excess factor applies to amplitude and is therefore squared: a factor of 3 raises the
  // density ninefold. The default range of -1 matches no gain range.
  if (e.range == range && hz >= e.from_hz && hz <= e.to_hz) density *= e.factor * e.factor;
  return density;
}

}  // namespace

ProbeHead ProbeHead::Tlv1() {
  ProbeHead head;
  head.input_gain = 50.0;
  // With the command at 0, -0.75 x 50 x -0.08 puts 3 V on the probe channel at the 10 MOhm
  // position, before the range's own offset; a command of 0.08 V cancels it.
  head.input_offset_volts = -0.08;
  return head;
}

AmplifierCell CellOf(ModelCircuit circuit) {
  switch (circuit) {
    case ModelCircuit::k10MOhm: return AmplifierCell::Resistor(1e7);
    case ModelCircuit::k500MOhm: return AmplifierCell::Resistor(5e8);
    case ModelCircuit::kLoad: return AmplifierCell::Resistor(kLoadOhms);
    // An absent model circuit and a shielded input both leave the probe open.
    default: return AmplifierCell::Open();
  }
}

namespace {

bool AtHand(int board, int position, int boards, int positions) {
  return board >= 0 && board < boards && position >= 0 && position < positions;
}

}  // namespace

void ProbeBench::Set(int board, int position, const BenchPosition& bench) {
  // A map's elements stay where they are when others are added, so the pointer in the table
  // remains valid, and setting the same position again changes the bench behind it.
  BenchPosition& kept = _positions[{board, position}];
  kept = bench;
  if (AtHand(board, position, kBoards, kPositions)) {
    _atHand[static_cast<std::size_t>(board)][static_cast<std::size_t>(position)] = &kept;
  }
}

const BenchPosition* ProbeBench::At(int board, int position) const {
  if (AtHand(board, position, kBoards, kPositions)) {
    return _atHand[static_cast<std::size_t>(board)][static_cast<std::size_t>(position)];
  }
  // Positions outside the table are still kept, and are found by searching the map.
  const auto found = _positions.find({board, position});
  return found == _positions.end() ? nullptr : &found->second;
}

void ProbeBench::Apply(int board, int position, AmplifierAnalogTruths& truths) const {
  const BenchPosition* bench = At(board, position);
  if (bench == nullptr) return;
  truths.cell = CellOf(bench->circuit);
  // The shares multiply and the offsets below add to what is there, so the truths must come in
  // without the bench's part; a second call on the same truths would count it twice.
  truths.scale.injection_farads[2] *= bench->probe.one_pf_share;
  truths.scale.injection_farads[3] *= bench->probe.ten_pf_share;
  for (std::size_t r = 0; r < truths.probe_offset_volts.size(); ++r) {
    truths.probe_offset_volts[r] += bench->probe.range_offset_volts[r];
  }
}

double ProbeBench::Density(const AmplifierBoardModel& model, const AmplifierBoardElements& elements,
                           const ProbeHead& head, double hz) {
  const double chain = Magnitude(model.CurrentChainToMonitorOne(elements), hz);
  // The chain's gain applies to amplitude, so the density takes its square.
  return InputDensity(model.Truths(), head, model.Range(elements), hz) * chain * chain;
}

namespace {

// Whether two blocks answer alike at every frequency.
bool SameBlock(const AnalogCircuit::Block& p, const AnalogCircuit::Block& q) {
  return p.order == q.order && p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d;
}

// Whether two chains answer alike at every frequency: the same blocks as
// far as their response goes.
bool SameResponse(const std::vector<AnalogCircuit::Block>& x, const std::vector<AnalogCircuit::Block>& y) {
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), SameBlock);
}

}  // namespace

// The reference holds until the next call, which may erase or move the kept entries; use it before
// asking for another block.
const std::vector<std::complex<double>>& ProbeBench::BinResponses(const AnalogCircuit::Block& block) {
  const auto kept =
      std::ranges::find_if(_blockResponses, [&](const BlockResponses& known) { return SameBlock(known.block, block); });
  if (kept != _blockResponses.end()) return kept->bins;
  if (_blockResponses.size() >= kMostBlocks) _blockResponses.erase(_blockResponses.begin());
  BlockResponses& made = _blockResponses.emplace_back();
  made.block = block;
  made.bins.assign(kNoisePoints / 2, 0.0);
  std::vector<std::complex<double>> m;
  // Bin 0 keeps the response 0 it was assigned, so the noise has no constant part.
  for (std::size_t k = 1; k < kNoisePoints / 2; ++k) {
    made.bins[k] = BlockResponse(block, 2.0 * std::numbers::pi * BinHz(k), m);
  }
  return made.bins;
}

// Finds or makes the amplitudes for the present setting. The result refers into the board's list
// and is good until the next call for that board.
const ProbeBench::NoiseShape& ProbeBench::Shape(std::vector<NoiseShape>& shapes, const AmplifierBoardModel& model,
                                                const AmplifierBoardElements& elements, const ProbeHead& head) {
  const AnalogCircuit chain = model.CurrentChainToMonitorOne(elements);
  const int range = model.Range(elements);
  const double amperes = model.Truths().noise_amperes[static_cast<std::size_t>(range)];
  const auto kept = std::ranges::find_if(shapes, [&](const NoiseShape& shape) {
    return shape.range == range && shape.amperes == amperes && shape.head == head &&
           SameResponse(shape.blocks, chain.blocks());
  });
  if (kept != shapes.end()) return *kept;
  // The first made goes first; a match does not move an entry back in the list.
  if (shapes.size() >= kMostShapes) shapes.erase(shapes.begin());
  NoiseShape& shape = shapes.emplace_back();
  // Random phases over the density: X_k = sqrt(S N / (4 dt)) (a + ib), a and
  // b standard normal, mirrored, so that the samples' variance is the
  // density's integral.
  // Settings differ in a block or two of the chain; the others' responses
  // at the bins are kept.
  std::vector<std::complex<double>> h(kNoisePoints / 2, 1.0);
  for (const AnalogCircuit::Block& block : chain.blocks()) {
    const std::vector<std::complex<double>>& bins = BinResponses(block);
    for (std::size_t k = 1; k < kNoisePoints / 2; ++k) h[k] *= bins[k];
  }
  shape.amplitudes.assign(kNoisePoints / 2, 0.0);
  for (std::size_t k = 1; k < kNoisePoints / 2; ++k) {
    const double hz = BinHz(k);
    const double gain = std::abs(h[k]);
    const double density = InputDensity(model.Truths(), head, range, hz) * gain * gain;
    shape.amplitudes[k] = std::sqrt(density * kNoisePoints / (4.0 * kNoiseStep));
  }
  shape.blocks = chain.blocks();
  shape.head = head;
  shape.range = range;
  shape.amperes = amperes;
  // Serials are not reused, so a shape that was dropped and made again counts as new and starts a
  // new stretch.
  shape.serial = _shapesMade++;
  return shape;
}

void ProbeBench::Draw(NoiseStretch& stretch, const NoiseShape& shape, double seconds) {
  const std::vector<double>& amplitudes = shape.amplitudes;
  std::vector<float> re(kNoisePoints, 0.0f);
  std::vector<float> im(kNoisePoints, 0.0f);
  NormalDraws normal;
  for (std::size_t k = 1; k < kNoisePoints / 2; ++k) {
    const double x = amplitudes[k] * normal(_random);
    const double y = amplitudes[k] * normal(_random);
    re[k] = static_cast<float>(x);
    im[k] = static_cast<float>(y);
    // Bin N - k takes the conjugate of bin k, which makes the transformed signal real: re then
    // holds the samples and im is dropped. Bins 0 and N/2 stay zero.
    re[kNoisePoints - k] = static_cast<float>(x);
    im[kNoisePoints - k] = static_cast<float>(-y);
  }
  FFTReal::Reverse(static_cast<std::int32_t>(kNoisePoints), re.data(), im.data());
  // The 1/N of the inverse transform, which the amplitudes' scaling counts on.
  for (float& v : re) v /= static_cast<float>(kNoisePoints);
  stretch.samples = std::move(re);
  stretch.start = seconds;
  stretch.shape = shape.serial;
}

void ProbeBench::Convert(int board, int position, const AmplifierBoardModel& model,
                         const AmplifierBoardElements& elements, double seconds) {
  const auto b = static_cast<std::size_t>(board);
  NoiseStretch& stretch = _noise[b];
  // Cleared first, so that Mux adds no noise when there is no bench, the noise is off or another
  // channel is selected.
  stretch.value = 0.0;
  const BenchPosition* bench = At(board, position);
  if (bench == nullptr || !bench->probe.noise || elements.Element(kMuxLatch) != kMuxCurrentMonitor) return;
  // The nearest grid point: 0.000123 s after the start is 12.3 steps, giving index 12.
  double index = std::floor((seconds - stretch.start) / kNoiseStep + 0.5);
  const bool within = index >= 0 && index < static_cast<double>(kNoisePoints);
  // The probe's noise goes on through words that leave its density as it
  // was (a stimulus, an offset); a setting that changes it starts a new
  // stretch.
  if (stretch.words != elements.Words() || !within) {
    const NoiseShape& shape = Shape(_shapes[b], model, elements, bench->probe);
    if (!within || shape.serial != stretch.shape) {
      Draw(stretch, shape, seconds);
      index = 0;
    }
    // Noted even when the stretch goes on, so the same words are not checked again.
    stretch.words = elements.Words();
  }
  stretch.value = stretch.samples[static_cast<std::size_t>(index)];
}

double ProbeBench::Mux(int board, int position, int channel, double volts, double command,
                       const AmplifierBoardModel& model, const AmplifierBoardElements& elements) const {
  const BenchPosition* bench = At(board, position);
  if (bench == nullptr) return volts;
  const ProbeHead& head = bench->probe;
  const int range = model.Range(elements);
  // Here the input stage's reading replaces the channel's volts altogether. With a gain of 0.5, an
  // offset of 0.002 V and a command of 0.1 V it adds -0.75 x 0.5 x 0.102 = -0.03825 V to the
  // standing probe offset.
  if (channel == kMuxProbe && bench->circuit == ModelCircuit::k10MOhm) {
    const double standing = -kProbeShare * model.Truths().probe_offset_volts[static_cast<std::size_t>(range)];
    return standing - kProbeShare * head.input_gain * (command + head.input_offset_volts);
  }
  if (channel == kMuxProbe) return volts + head.output_share * command;
  if (channel == kMuxCurrentMonitor) {
    const bool offset = head.monitor_offset_range < 0 || head.monitor_offset_range == range;
    // The common-mode part grows with the output gain, whereas the monitor offset and the noise
    // are added as they are.
    return volts + head.common_mode * command * model.OutputGain(elements) +
           (offset ? head.monitor_offset_volts : 0.0) + _noise[static_cast<std::size_t>(board)].value;
  }
  return volts;
}
