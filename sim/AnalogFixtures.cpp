#include "sim/AnalogFixtures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <span>
#include <tuple>

namespace {

// Stretches are told apart to the attosecond; longer ones than the key can
// hold are not kept.
constexpr double kKeysPerSecond = 1e18;
constexpr double kLongestKept = 9.0;
// Stretches seen by one path are few (a sweep has two or three); a path that
// meets many forgets them now and then, the oldest circuits' first.
constexpr std::size_t kMostSteps = 256;
constexpr std::size_t kMostTables = 64;

// [first, last) around the nonzero weights: the terms outside add nothing.
std::pair<int, int> NonzeroSpan(std::span<const double> weights) {
  const auto nonzero = [](double weight) { return weight != 0.0; };
  const auto first = std::ranges::find_if(weights, nonzero);
  const auto last = std::find_if(weights.rbegin(), std::make_reverse_iterator(first), nonzero).base();
  return {static_cast<int>(first - weights.begin()), static_cast<int>(last - weights.begin())};
}

// e^(m), m square of size n >= 2, row major: scaling and squaring around a Taylor
// series, which for the small, well-damped matrices of these circuits is
// accurate to rounding. The result lives in the workspace until the next
// call: steps are made by the thousand in a calibration (every setting of
// a switch or DAC is a new circuit), and their buffers are kept for the
// next one.
class Exponential {
 public:
  // The matrix to fill, n x n zeros.
  std::vector<double>& Matrix(int n) {
    _m.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    return _m;
  }

  // e^(the matrix).
  const std::vector<double>& Of(int n) {
    std::vector<double>& m = _m;
    double norm = 0.0;
    for (int row = 0; row < n; ++row) {
      double sum = 0.0;
      for (int col = 0; col < n; ++col) sum += std::fabs(m[row * n + col]);
      norm = std::max(norm, sum);
    }
    int squarings = 0;
    while (norm > 0.5) {
      norm /= 2.0;
      ++squarings;
    }
    const double scale = std::ldexp(1.0, -squarings);
    for (double& value : m) value *= scale;

    Series(n, 1.0);
    for (int i = 0; i < squarings; ++i) {
      _square = _result;
      SpansOf(_square, n);
      Multiply(_result, _square, n);
    }
    return _result;
  }

  // base e^(the matrix), the matrix far below norm 1: base is the
  // exponential over a stretch made before, and the matrix the little the
  // new stretch differs from it by (often a few ulps of the clock). base plus
  // base (e^(the matrix) - 1): the correction is small, and so is its
  // rounding, which leaves the result as exact as an exponential of its
  // own.
  const std::vector<double>& Nudged(const std::vector<double>& base, int n) {
    Series(n, 0.0);
    _square = base;
    SpansOf(_result, n);
    Multiply(_square, _result, n);
    for (std::size_t i = 0; i < _square.size(); ++i) _square[i] += base[i];
    return _square;
  }

 private:
  // _result = e^(_m) by its Taylor series, _m of norm 0.5 at most, but
  // with `one` on the diagonal for the series' first term.
  void Series(int n, double one) {
    const auto size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    _product.resize(size);
    _result.assign(size, 0.0);
    _term.assign(size, 0.0);
    for (int i = 0; i < n; ++i) {
      _result[i * n + i] = one;
      _term[i * n + i] = 1.0;
    }
    SpansOf(_m, n);
    for (int k = 1; k <= 30; ++k) {
      Multiply(_term, _m, n);
      double largest = 0.0;
      for (std::size_t i = 0; i < size; ++i) {
        _term[i] /= k;
        _result[i] += _term[i];
        largest = std::max(largest, std::fabs(_term[i]));
      }
      if (largest < 1e-20) break;
    }
  }

  // b's rows' spans but for the last column: the series multiplies by m
  // every time.
  void SpansOf(const std::vector<double>& b, int n) {
    _spans.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) _spans[k] = NonzeroSpan(std::span(b).subspan(static_cast<std::size_t>(k * n), n - 1));
  }

  // a = a b. The chain's matrix is block lower triangular and sparse but
  // for its last column (the input's): the product skips the zeros on both
  // sides. A sum that starts at +0 never becomes -0, so the zero terms left
  // out would not change a bit of it.
  void Multiply(std::vector<double>& a, const std::vector<double>& b, int n) {
    std::fill(_product.begin(), _product.end(), 0.0);
    for (int row = 0; row < n; ++row) {
      double* out = &_product[static_cast<std::size_t>(row * n)];
      for (int k = 0; k < n; ++k) {
        const double factor = a[static_cast<std::size_t>(row * n + k)];
        if (factor == 0.0) continue;
        const double* in = &b[static_cast<std::size_t>(k * n)];
        for (int col = _spans[k].first; col < _spans[k].second; ++col) out[col] += factor * in[col];
        out[n - 1] += factor * in[n - 1];
      }
    }
    a.swap(_product);
  }

  std::vector<double> _m;
  std::vector<double> _product;
  std::vector<double> _result;
  std::vector<double> _term;
  std::vector<double> _square;
  std::vector<std::pair<int, int>> _spans;
};

// Each thread's paths make their steps in one workspace.
Exponential& ExponentialWorkspace() {
  thread_local Exponential workspace;
  return workspace;
}

// Powers of two d that balance dx/dt = a x + b u, y = c x (n states, a row
// major, c the outputs' weights): the states x / d see each other, the input
// and the outputs with weights of like size (the input and the outputs keep
// their scale). A stiff chain's entries span twenty decades; balanced, its
// exponential needs far fewer squarings, each of which spreads the rounding
// of the largest entries into the smallest ones.
std::vector<double> BalancingScales(int n, const std::vector<double>& a, const std::vector<double>& b,
                                    const std::vector<const std::vector<double>*>& outputs) {
  std::vector<double> d(static_cast<std::size_t>(n), 1.0);
  const auto at = [n](int row, int col) { return static_cast<std::size_t>(row * n + col); };
  for (int pass = 0; pass < 100; ++pass) {
    bool changed = false;
    for (int i = 0; i < n; ++i) {
      // Weights into and out of state i, but for its own.
      double in = std::fabs(b[i]) / d[i];
      double out = 0.0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        in += std::fabs(a[at(i, j)]) * d[j] / d[i];
        out += std::fabs(a[at(j, i)]) * d[i] / d[j];
      }
      for (const std::vector<double>* c : outputs) out += std::fabs((*c)[i]) * d[i];
      if (in == 0.0 || out == 0.0) continue;
      // Scaling the state by f multiplies what leaves it by f and divides
      // what reaches it by f.
      double f = 1.0;
      while (out * f * f * 4.0 <= in) f *= 2.0;
      while (out * f * f >= in * 4.0) f /= 2.0;
      if (out * f + in / f < 0.95 * (out + in)) {
        d[i] *= f;
        changed = true;
      }
    }
    if (!changed) break;
  }
  return d;
}

// z with a z = -b, solved block by block along the chain (a is block lower
// triangular with blocks of the given orders); empty when a block has no
// resting state.
std::vector<double> RestingState(int n, const std::vector<double>& a, const std::vector<double>& b,
                                 const std::vector<int>& orders) {
  std::vector<double> z(static_cast<std::size_t>(n), 0.0);
  std::vector<double> m;
  int first = 0;
  for (const int k : orders) {
    // [the block's rows | the right-hand side], reduced with partial pivoting.
    const int w = k + 1;
    m.assign(static_cast<std::size_t>(k * w), 0.0);
    for (int r = 0; r < k; ++r) {
      const int row = first + r;
      double rhs = -b[row];
      for (int col = 0; col < first; ++col) rhs -= a[row * n + col] * z[col];
      for (int col = 0; col < k; ++col) m[r * w + col] = a[row * n + first + col];
      m[r * w + k] = rhs;
    }
    for (int col = 0; col < k; ++col) {
      int pivot = col;
      for (int r = col + 1; r < k; ++r) {
        if (std::fabs(m[r * w + col]) > std::fabs(m[pivot * w + col])) pivot = r;
      }
      if (m[pivot * w + col] == 0.0) return {};
      for (int j = 0; j < w; ++j) std::swap(m[col * w + j], m[pivot * w + j]);
      for (int r = col + 1; r < k; ++r) {
        const double f = m[r * w + col] / m[col * w + col];
        for (int j = col; j < w; ++j) m[r * w + j] -= f * m[col * w + j];
      }
    }
    for (int r = k - 1; r >= 0; --r) {
      double value = m[r * w + k];
      for (int j = r + 1; j < k; ++j) value -= m[r * w + j] * z[first + j];
      z[first + r] = value / m[r * w + r];
    }
    first += k;
  }
  return z;
}

}  // namespace

// ---- Circuits --------------------------------------------------------------

AnalogCircuit AnalogCircuit::Wire() { return {}; }

AnalogCircuit AnalogCircuit::Gain(double gain) {
  Block block;
  block.d = gain;
  return Linear(std::move(block));
}

AnalogCircuit AnalogCircuit::RC(double tau_seconds) {
  if (!(tau_seconds > 0.0)) return Wire();
  return Linear({1, {-1.0 / tau_seconds}, {1.0 / tau_seconds}, {1.0}, 0.0});
}

AnalogCircuit AnalogCircuit::TwoPoleLowPass(double corner_hz, double q) {
  if (!(corner_hz > 0.0 && q > 0.0)) return Wire();
  const double omega = 2.0 * std::numbers::pi * corner_hz;
  // States: the output and its rate.
  return Linear({2, {0.0, 1.0, -omega * omega, -omega / q}, {0.0, omega * omega}, {1.0, 0.0}, 0.0});
}

AnalogCircuit AnalogCircuit::Linear(Block block) {
  AnalogCircuit circuit;
  circuit._blocks.push_back(std::move(block));
  return circuit;
}

AnalogCircuit AnalogCircuit::Delay(double seconds) {
  AnalogCircuit circuit;
  circuit._delay = std::max(seconds, 0.0);
  return circuit;
}

AnalogCircuit AnalogCircuit::Noise(double sigma_volts, unsigned seed) {
  AnalogCircuit circuit;
  circuit._noise_sigma = std::max(sigma_volts, 0.0);
  circuit._noise_seed = seed;
  return circuit;
}

AnalogCircuit AnalogCircuit::Then(const AnalogCircuit& next) const {
  AnalogCircuit chain = *this;
  for (const std::size_t tap : next._taps) chain._taps.push_back(tap + _blocks.size());
  chain._blocks.insert(chain._blocks.end(), next._blocks.begin(), next._blocks.end());
  chain._delay += next._delay;
  if (next._noise_sigma > 0.0) {
    chain._noise_sigma = next._noise_sigma;
    chain._noise_seed = next._noise_seed;
  }
  return chain;
}

AnalogCircuit AnalogCircuit::Tapped() const {
  AnalogCircuit circuit = *this;
  circuit._taps.push_back(_blocks.size());
  return circuit;
}

// ---- Running a circuit -----------------------------------------------------

AnalogPath::AnalogPath(const AnalogCircuit& circuit)
    : _noise_sigma(circuit.noise_sigma()), _random(circuit.noise_seed()) {
  Build(circuit);
}

void AnalogPath::Retune(const AnalogCircuit& circuit) {
  std::vector<double> state = State();
  const std::vector<int> orders = _block_orders;
  Build(circuit);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < std::min(orders.size(), _block_orders.size()) && orders[k] == _block_orders[k]; ++k) {
    kept += static_cast<std::size_t>(orders[k]);
  }
  state.resize(kept);
  state.resize(static_cast<std::size_t>(_order), 0.0);
  StartAt(state);
}

std::vector<double> AnalogPath::State() const {
  std::vector<double> x = _s;
  const std::vector<double>& rest = _tables.front().rest;
  for (std::size_t i = 0; i < rest.size(); ++i) x[i] += rest[i] * _input;
  return x;
}

void AnalogPath::StartAt(const std::vector<double>& x) {
  const StepTable& table = _tables.front();
  _s = x;
  std::ranges::fill(_next_s, 0.0);
  for (std::size_t i = 0; i < table.rest.size(); ++i) _s[i] -= table.rest[i] * _input;
  _peaks.assign(_block_ends.size(), 0.0);
  const bool still = std::ranges::all_of(_s, [](double offset) { return offset == 0.0; }) && _input == 0.0;
  _moving = still ? _block_ends.size() : 0;
  TakePeaks(_moving);
  Settle();
}

void AnalogPath::Build(const AnalogCircuit& circuit) {
  _delay = circuit.delay();
  int n = 0;
  for (const AnalogCircuit::Block& block : circuit.blocks()) n += block.order;
  _order = n;
  const auto size = static_cast<std::size_t>(n);
  _a.assign(size * size, 0.0);
  _b.assign(size, 0.0);
  _next_s.assign(size, 0.0);
  _taps.clear();
  _sides.clear();
  _block_orders.clear();
  _block_ends.clear();
  for (const AnalogCircuit::Block& block : circuit.blocks()) {
    _block_orders.push_back(block.order);
    if (block.order > 0) _block_ends.push_back((_block_ends.empty() ? 0 : _block_ends.back()) + block.order);
  }
  // What drives the next block: a weighted sum of the states and the input.
  Output feed{std::vector<double>(size, 0.0), 1.0};
  std::size_t first = 0;
  std::size_t blocks = 0;
  const auto tapsAt = [&](std::size_t count) {
    for (const std::size_t tap : circuit.taps()) {
      if (tap == count) _taps.push_back(feed);
    }
  };
  tapsAt(0);
  for (const AnalogCircuit::Block& block : circuit.blocks()) {
    const auto k = static_cast<std::size_t>(block.order);
    for (std::size_t row = 0; row < k; ++row) {
      for (std::size_t col = 0; col < k; ++col) _a[(first + row) * size + first + col] += block.a[row * k + col];
      for (std::size_t col = 0; col < size; ++col) _a[(first + row) * size + col] += block.b[row] * feed.c[col];
      _b[first + row] += block.b[row] * feed.d;
    }
    for (const AnalogCircuit::SideOutput& side : block.sides) {
      Output output{feed.c, feed.d * side.d};
      for (double& weight : output.c) weight *= side.d;
      for (std::size_t row = 0; row < k; ++row) output.c[first + row] += side.c[row];
      _sides.push_back(std::move(output));
    }
    for (double& weight : feed.c) weight *= block.d;
    feed.d *= block.d;
    for (std::size_t row = 0; row < k; ++row) feed.c[first + row] += block.c[row];
    first += k;
    tapsAt(++blocks);
  }
  _output = std::move(feed);
  for (std::vector<Output>* outputs : {&_taps, &_sides}) {
    for (Output& output : *outputs) std::tie(output.first, output.last) = NonzeroSpan(output.c);
  }
  std::tie(_output.first, _output.last) = NonzeroSpan(_output.c);
  UseStepTable();
  const std::vector<double>& rest = _tables.front().rest;
  for (Output* output : OutputsOf()) {
    output->at_rest = output->d;
    for (std::size_t i = 0; i < rest.size(); ++i) output->at_rest += output->c[i] * rest[i];
  }
  StartAt(std::vector<double>(size, 0.0));
}

std::vector<AnalogPath::Output*> AnalogPath::OutputsOf() {
  std::vector<Output*> outputs{&_output};
  for (std::vector<Output>* group : {&_taps, &_sides}) {
    for (Output& output : *group) outputs.push_back(&output);
  }
  return outputs;
}

void AnalogPath::Drive(double seconds, double volts) { _pending.emplace_back(seconds + _delay, volts); }

double AnalogPath::Value(const Output& output) const {
  double volts = output.at_rest * _input;
  for (int i = output.first; i < output.last; ++i) {
    volts += output.c[static_cast<std::size_t>(i)] * _s[static_cast<std::size_t>(i)];
  }
  return volts;
}

double AnalogPath::Sample(double seconds) {
  MoveTo(seconds);
  double volts = Value(_output);
  if (_noise_sigma > 0.0) volts += _noise_sigma * _noise(_random);
  return volts;
}

double AnalogPath::Tap(int k) const { return Value(_taps[static_cast<std::size_t>(k)]); }

double AnalogPath::Side(int k) const { return Value(_sides[static_cast<std::size_t>(k)]); }

bool AnalogPath::AtRest() const {
  return _moving == _block_ends.size() &&
         std::ranges::all_of(_pending, [this](const auto& step) { return step.second == _input; });
}

void AnalogPath::MoveTo(double seconds) {
  const auto hold = [this](double until) {
    if (until <= _time) return;
    if (_moving < _block_ends.size()) Hold(StepOf(until - _time));
    _time = until;
  };
  while (!_pending.empty() && _pending.front().first <= seconds) {
    const auto [at, volts] = _pending.front();
    _pending.pop_front();
    // The last step before the look, inside the stretch: one product over
    // both sides of it.
    if ((_pending.empty() || _pending.front().first > seconds) && _order > 0 && _time < at && at < seconds &&
        !(volts == _input) && seconds - _time <= kLongestKept) {
      if (Step* step = PairStepOf(at - _time, seconds - at)) {
        HoldAcross(*step, volts);
        _time = seconds;
        return;
      }
    }
    hold(at);
    SetInput(volts);
  }
  hold(seconds);
}

namespace {

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The states of these paths are short: a loop beats the library call.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i], b[i])) return false;
  }
  return true;
}

// std::llround of a stretch (0 <= seconds <= kLongestKept), without the
// library call: below 2^53 the fraction is exact, above it there is none.
std::int64_t KeyOf(double seconds) {
  const double keys = seconds * kKeysPerSecond;
  const auto whole = static_cast<std::int64_t>(keys);
  return whole + (keys - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

}  // namespace

void AnalogPath::SetInput(double volts) {
  if (volts == _input) return;
  const StepTable& table = _tables.front();
  const double change = _input - volts;
  _input = volts;
  _moving = 0;
  if (table.rest.empty()) return;
  // The resting state moves with the input; the state does not.
  for (int i = 0; i < _order; ++i) _s[i] += table.rest[i] * change;
  TakePeaks(_moving);
  Settle();
}

void AnalogPath::TakePeaks(std::size_t from) {
  const std::vector<double>& units = _tables.front().units;
  int first = from == 0 ? 0 : _block_ends[from - 1];
  for (std::size_t block = from; block < _block_ends.size(); ++block) {
    double& peak = _peaks[block];
    for (int i = first; i < _block_ends[block]; ++i) peak = std::max(peak, std::fabs(_s[i]) * units[i]);
    first = _block_ends[block];
  }
}

void AnalogPath::Hold(const Step& step) {
  Product(step, 0.0);
  _s.swap(_next_s);
  Settle();
}

void AnalogPath::Settle() {
  const StepTable& table = _tables.front();
  if (table.rest.empty()) return;
  // The rows ahead of Still() are 0 in both buffers, which the products
  // then leave alone.
  for (int first = Still(); _moving < _block_ends.size(); first = _block_ends[_moving++]) {
    const int end = _block_ends[_moving];
    const double faded = _peaks[_moving] * 0x1p-50;
    for (int i = first; i < end; ++i) {
      if (std::fabs(_s[i]) * table.units[i] > faded) return;
    }
    std::fill(_s.begin() + first, _s.begin() + end, 0.0);
    std::fill(_next_s.begin() + first, _next_s.begin() + end, 0.0);
    _peaks[_moving] = 0.0;
    TakePeaks(_moving + 1);
  }
}

void AnalogPath::Product(const Step& step, double after) {
  const bool pair = !step.gamma_after.empty();
  const bool input = !step.gamma.empty();
  const double* x = _s.data();
  // The offsets ahead of Still() are 0: the terms they weigh add nothing,
  // and the rows ahead of it weigh only them and stay 0.
  const int from = Still();
  for (auto group = std::ranges::lower_bound(step.groups, from, {},
                                             [](const RowGroup& g) { return g.first_row + kGroupRows - 1; });
       group != step.groups.end(); ++group) {
    const int first = group->first_row;
    const int rows = std::min(kGroupRows, _order - first);
    // Two pairs of rows in two registers: the baseline instruction set's
    // widest.
    std::array<double, kGroupRows> start{};
    for (int i = 0; i < rows; ++i) {
      if (input) start[i] = step.gamma[first + i] * _input;
      if (pair) start[i] += step.gamma_after[first + i] * after;
    }
    Two low{start[0], start[1]};
    Two high{start[2], start[3]};
    const Four* phi = step.grouped.data() + group->at;
    for (int col = std::max(group->first_col, from); col < group->last_col; ++col) {
      low += phi[col - group->first_col].low * x[col];
      high += phi[col - group->first_col].high * x[col];
    }
    double* next = &_next_s[static_cast<std::size_t>(first)];
    if (rows == kGroupRows && from <= first) {
      std::memcpy(next, &low, sizeof low);
      std::memcpy(next + 2, &high, sizeof high);
      continue;
    }
    const std::array<double, kGroupRows> sum{low[0], low[1], high[0], high[1]};
    for (int i = std::max(0, from - first); i < rows; ++i) next[i] = sum[i];
  }
}

void AnalogPath::GroupRows(Step& step, int n) {
  step.groups.clear();
  step.grouped.clear();
  for (int first = 0; first < n; first += kGroupRows) {
    const int rows = std::min(kGroupRows, n - first);
    RowGroup group{first, n, 0, step.grouped.size()};
    for (int i = 0; i < rows; ++i) {
      const auto [row_first, row_last] =
          NonzeroSpan(std::span(step.phi).subspan(static_cast<std::size_t>((first + i) * n), n));
      if (row_first == row_last) continue;
      group.first_col = std::min(group.first_col, row_first);
      group.last_col = std::max(group.last_col, row_last);
    }
    if (group.first_col >= group.last_col) group.first_col = group.last_col = 0;
    for (int col = group.first_col; col < group.last_col; ++col) {
      std::array<double, kGroupRows> entries{};
      for (int i = 0; i < rows; ++i) entries[i] = step.phi[(first + i) * n + col];
      step.grouped.push_back(Four{Two{entries[0], entries[1]}, Two{entries[2], entries[3]}});
    }
    step.groups.push_back(group);
  }
}

void AnalogPath::HoldAcross(const Step& step, double volts) {
  _moving = 0;
  Product(step, volts);
  _s.swap(_next_s);
  _input = volts;
  if (_tables.front().rest.empty()) return;
  TakePeaks(_moving);
  Settle();
}

void AnalogPath::UseStepTable() {
  _pointers = {};
  const auto same = std::ranges::find_if(
      _tables, [this](const StepTable& table) { return SameBits(table.a, _a) && SameBits(table.b, _b); });
  if (same != _tables.end()) {
    _tables.splice(_tables.begin(), _tables, same);
    return;
  }
  std::vector<const std::vector<double>*> outputs;
  for (const Output* output : OutputsOf()) outputs.push_back(&output->c);
  StepTable table{_a, _b, BalancingScales(_order, _a, _b, outputs), {}, RestingState(_order, _a, _b, _block_orders), 0.0, {}, {}};
  for (const double scale : table.scales) table.units.push_back(1.0 / scale);
  for (int row = 0; row < _order; ++row) {
    double sum = std::fabs(_b[row]) / table.scales[row];
    for (int col = 0; col < _order; ++col) sum += std::fabs(_a[row * _order + col]) * table.scales[col] / table.scales[row];
    table.norm = std::max(table.norm, sum);
  }
  _tables.push_front(std::move(table));
  if (_tables.size() > kMostTables) _tables.pop_back();
}

void AnalogPath::MakeRoomForAStep() {
  const auto count = [](const StepTable& table) { return table.steps.size() + table.pairs.size(); };
  std::size_t steps = 0;
  for (const StepTable& table : _tables) steps += count(table);
  while (steps >= kMostSteps && _tables.size() > 1) {
    steps -= count(_tables.back());
    _tables.pop_back();
  }
  if (steps >= kMostSteps) {
    Steps().clear();
    _tables.front().pairs.clear();
    _pointers = {};
  }
}

AnalogPath::Step& AnalogPath::StepOf(double seconds) {
  for (const RecentStep& recent : _pointers.recent) {
    if (recent.step != nullptr && recent.seconds == seconds) return *recent.step;
  }
  return FindOrMakeStep(seconds);
}

AnalogPath::Step& AnalogPath::FindOrMakeStep(double seconds) {
  const bool kept = seconds <= kLongestKept;
  const std::int64_t key = kept ? KeyOf(seconds) : -1;
  // The one long stretch kept is replaced by the next: it is not looked up
  // again.
  const auto remember = [&](Step& step) -> Step& {
    if (kept) {
      _pointers.recent[_pointers.next_recent] = {seconds, key, &step};
      _pointers.next_recent = (_pointers.next_recent + 1) % _pointers.recent.size();
    }
    return step;
  };
  if (kept) {
    for (RecentStep& recent : _pointers.recent) {
      if (recent.step != nullptr && recent.key == key) {
        recent.seconds = seconds;
        return *recent.step;
      }
    }
    if (const auto found = Steps().find(key); found != Steps().end()) return remember(found->second);
  }
  MakeRoomForAStep();
  // The input joins the state as a constant: e^([[A, B], [0, 0]] h) holds
  // Phi in its upper left and Gamma in its last column, here of the
  // balanced circuit (scaling by powers of two is exact).
  const int n = _order + 1;
  const std::vector<double>& d = _tables.front().scales;
  Exponential& exponential = ExponentialWorkspace();
  const Step* base = kept ? Near(key, seconds) : nullptr;
  const double stretch = base != nullptr ? seconds - base->seconds : seconds;
  std::vector<double>& m = exponential.Matrix(n);
  for (int row = 0; row < _order; ++row) {
    for (int col = 0; col < _order; ++col) m[row * n + col] = _a[row * _order + col] * stretch * (d[col] / d[row]);
    m[row * n + _order] = _b[row] * stretch / d[row];
  }
  const std::vector<double>& e = base != nullptr ? exponential.Nudged(Balanced(*base), n) : exponential.Of(n);
  Step step;
  step.seconds = seconds;
  step.phi.resize(static_cast<std::size_t>(_order * _order));
  // Only a circuit without a resting state moves by its input.
  if (_tables.front().rest.empty()) step.gamma.resize(static_cast<std::size_t>(_order));
  for (int row = 0; row < _order; ++row) {
    for (int col = 0; col < _order; ++col) step.phi[row * _order + col] = e[row * n + col] * (d[row] / d[col]);
    if (!step.gamma.empty()) step.gamma[row] = e[row * n + _order] * d[row];
  }
  GroupRows(step, _order);
  return remember(Steps().insert_or_assign(key, std::move(step)).first->second);
}

const AnalogPath::Step* AnalogPath::Near(std::int64_t key, double seconds) {
  // Within this much of the balanced circuit's norm a few terms of a series
  // span the difference to rounding.
  constexpr double kMostNudge = 0x1p-10;
  const auto near = [&](const auto found) {
    return found != Steps().end() && found->first >= 0 &&
           std::fabs(seconds - found->second.seconds) * _tables.front().norm <= kMostNudge;
  };
  const auto after = Steps().lower_bound(key);
  if (near(after)) return &after->second;
  if (after != Steps().begin() && near(std::prev(after))) return &std::prev(after)->second;
  return nullptr;
}

std::vector<double> AnalogPath::Balanced(const Step& step) const {
  const int n = _order + 1;
  const std::vector<double>& d = _tables.front().scales;
  std::vector<double> e(static_cast<std::size_t>(n * n), 0.0);
  for (int row = 0; row < _order; ++row) {
    for (int col = 0; col < _order; ++col) e[row * n + col] = step.phi[row * _order + col] * (d[col] / d[row]);
    // A circuit at rest under its input moves by Phi alone: its Gamma
    // reaches no other entry of the powers.
    if (!step.gamma.empty()) e[row * n + _order] = step.gamma[row] / d[row];
  }
  e[_order * n + _order] = 1.0;
  return e;
}

AnalogPath::Step* AnalogPath::PairStepOf(double before, double after) {
  RecentPair& recent = _pointers.pair;
  if (recent.step != nullptr && recent.before == before && recent.after == after) return recent.step;
  const std::pair keys{KeyOf(before), KeyOf(after)};
  const auto remember = [&](Step& step) {
    _pointers.pair = {before, after, keys, &step};
    return &step;
  };
  if (recent.step != nullptr && recent.keys == keys) return remember(*recent.step);
  if (const auto found = _tables.front().pairs.find(keys); found != _tables.front().pairs.end()) {
    return remember(found->second);
  }
  // A pair of stretches met before, as a steady rhythm has them: a wait of
  // its own length goes on step by step.
  if (!Steps().contains(keys.first) || !Steps().contains(keys.second)) return nullptr;
  // Copies: making room for the pair may drop them.
  const Step first = Steps().at(keys.first);
  const Step second = Steps().at(keys.second);
  MakeRoomForAStep();
  const auto n = static_cast<std::size_t>(_order);
  // The step of the input adds z (u_before - u_after) to the offset from
  // rest, which the second stretch moves by its Phi.
  const std::vector<double>& rest = _tables.front().rest;
  const std::vector<double>& carried = rest.empty() ? first.gamma : rest;
  Step step;
  step.phi.assign(n * n, 0.0);
  step.gamma.assign(n, 0.0);
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t k = 0; k < n; ++k) {
      const double weight = second.phi[row * n + k];
      if (weight == 0.0) continue;
      for (std::size_t col = 0; col < n; ++col) step.phi[row * n + col] += weight * first.phi[k * n + col];
      step.gamma[row] += weight * carried[k];
    }
  }
  step.gamma_after = second.gamma;
  if (!rest.empty()) {
    step.gamma_after.resize(n);
    for (std::size_t row = 0; row < n; ++row) step.gamma_after[row] = -step.gamma[row];
  }
  GroupRows(step, _order);
  return remember(_tables.front().pairs.insert_or_assign(keys, std::move(step)).first->second);
}

// ---- What the boards add -----------------------------------------------------

AnalogCircuit OnBoard(const AnalogCircuit& circuit, const AnalogBoardTiming& timing) {
  AnalogCircuit input_stage = AnalogCircuit::Wire();
  for (int pole = 0; pole < timing.input_poles; ++pole)
    input_stage = input_stage.Then(AnalogCircuit::RC(timing.input_tau_seconds));
  return AnalogCircuit::RC(timing.output_tau_seconds)
      .Then(AnalogCircuit::Delay(timing.dac_delay_seconds))
      .Then(input_stage)
      .Then(circuit);
}

AnalogConnection::AnalogConnection(int dac, const AnalogCircuit& circuit, const AnalogBoardTiming& timing)
    : _dac(dac), _path(OnBoard(circuit, timing)), _adc_delay(timing.adc_delay_seconds) {}

double AnalogConnection::Convert(double sweep_seconds, double dac_volts) {
  if (sweep_seconds < _last_sweep_seconds) _origin += _last_sweep_seconds;
  _last_sweep_seconds = sweep_seconds;
  const double now = _origin + sweep_seconds;
  if (dac_volts != _last_dac_volts) {
    _path.Drive(now, dac_volts);
    _last_dac_volts = dac_volts;
  }
  return _path.Sample(now + _adc_delay);
}
