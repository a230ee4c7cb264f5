#include "numerics/FFTReal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "numerics/WideVectors.h"

// How the work is laid out (none of it changes a result: the butterflies of
// one stage are independent, and every one is computed as stated, with its
// factor from its stage's recurrence):
// - Lengths of 256 and more: the bit-reversal permutation moves 16 x 16
//   tiles through small buffers, and the first four stages (h = 1 .. 8) are
//   done on those buffers before they are written back. Lengths of 16 to
//   128 take the same path through one tile.
// - The remaining stages go in pairs (h, 2h), each point loaded and stored
//   once per pair; an odd one left over runs alone first.
// - A recurrence is a chain of dependent steps, as long as its stage has
//   positions: the largest stages' chains, not their butterflies, would
//   bound the time. So each pair's positions are split into segments, and
//   both its recurrences run from every segment's start side by side in the
//   lanes of vectors; the states at the segments' starts are run ahead,
//   again side by side, in the shadow of the tiles' work (or, for real
//   data, whose transform need not have Forward's bits, taken from the
//   cosines and sines of their angles).
// - The inner loops run over contiguous points and vectorise; with AVX-512
//   or AVX2 present they run eight or four doubles wide. Products are never
//   fused with the sums after them (the file is built without
//   contraction): every operation rounds as stated.

namespace FFTReal {

namespace {

#define FFT_WIDE_VECTORS NUMERICS_WIDE_VECTORS
// The kernels are inlined into each target's copy of their callers.
#define FFT_KERNEL [[gnu::always_inline]] inline

bool Acceptable(std::int32_t n, const float* re, const float* im) {
  if (re == nullptr || im == nullptr || n < 1 || (n & (n - 1)) != 0) return false;
  // The kernels rely on the two arrays being apart.
  const auto r = reinterpret_cast<std::uintptr_t>(re);
  const auto i = reinterpret_cast<std::uintptr_t>(im);
  const std::uintptr_t bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
  return r + bytes <= i || i + bytes <= r;
}

// The twiddle factor w of one stage, advanced position by position as
// w = w + w x (-2 sin^2(theta / 2), sin(theta)) in double precision.
struct Twiddle {
  double wr = 1.0, wi = 0.0;
  double pr = 0.0, pi = 0.0;
  double theta = 0.0;
  Twiddle() = default;
  // From sin(theta) and sin(theta / 2).
  Twiddle(double angle, double sine, double halfSine) : pr(-2.0 * halfSine * halfSine), pi(sine), theta(angle) {}
  void Advance() {
    const double r = wr;
    wr = wr + (wr * pr - wi * pi);
    wi = wi + (wi * pr + r * pi);
  }
};

// --- Recurrences run ahead -------------------------------------------------

// Recurrences advanced side by side in the lanes of a vector, each lane by
// the same operations as Twiddle::Advance, so with the same bits; vectors of
// two, four or eight lanes, as many as are busy.
using Lanes2 = double __attribute__((vector_size(2 * sizeof(double))));
using Lanes4 = double __attribute__((vector_size(4 * sizeof(double))));
using Lanes8 = double __attribute__((vector_size(8 * sizeof(double))));
constexpr int kLanes = 8;

// Vectors pass by reference only: the kernels are inlined, and a vector
// wider than the baseline's registers has no settled calling convention.
template <typename V>
FFT_KERNEL void Load(V& v, const double* from) {
  __builtin_memcpy(&v, from, sizeof v);
}

template <typename V>
FFT_KERNEL void Store(double* to, const V& v) {
  __builtin_memcpy(to, &v, sizeof v);
}

template <typename V>
FFT_KERNEL void Step(V& wr, V& wi, const V& pr, const V& pi) {
  const V r = wr;
  wr = wr + (wr * pr - wi * pi);
  wi = wi + (wi * pr + r * pi);
}

// `count` steps of the lanes held at wr, wi with their factors at pr, pi.
template <typename V>
FFT_KERNEL void Steps(double* wr, double* wi, const double* pr, const double* pi, std::int64_t count) {
  V r, i, p, q;
  Load(r, wr);
  Load(i, wi);
  Load(p, pr);
  Load(q, pi);
  for (std::int64_t k = 0; k < count; ++k) Step(r, i, p, q);
  Store(wr, r);
  Store(wi, i);
}

// The recurrences of the pairs of stages, run from their start while the
// passes before do their butterflies, a few steps at a time between blocks:
// each keeps its state every `period` steps up to `last`, where a pair's
// segments begin (see SegmentedStagePair). Lanes are best added longest
// run first: the steps are made only as wide as the lanes still running.
constexpr int kKept = 16;

struct RunAhead {
  alignas(64) double wr[kLanes] = {}, wi[kLanes] = {}, pr[kLanes] = {}, pi[kLanes] = {};
  std::int64_t period[kLanes] = {}, last[kLanes] = {};
  double keptR[kLanes][kKept], keptI[kLanes][kKept];  // written before they are read
  int lanes = 0;
  int busy = 0;  // lanes from 0 up to the last one still running
  std::int64_t steps = 0;
  std::int64_t next = 0;  // the next step count at which a state is kept; 0 when none is left

  // A lane for w's recurrence keeping its state at period, 2 period, ..
  // last (at most kKept - 1 of them); its index, or -1 when all are taken.
  int Add(const Twiddle& w, std::int64_t keepEvery, std::int64_t keepLast) {
    if (lanes == kLanes) return -1;
    const int lane = lanes++;
    wr[lane] = w.wr;
    wi[lane] = w.wi;
    pr[lane] = w.pr;
    pi[lane] = w.pi;
    period[lane] = keepEvery;
    last[lane] = keepLast;
    FindNext();
    return lane;
  }

  // At most `count` further steps, as far as any state is left to keep.
  FFT_KERNEL void Advance(std::int64_t count) {
    while (count > 0 && next > 0) {
      const std::int64_t run = std::min(count, next - steps);
      if (busy <= 2) {
        Steps<Lanes2>(wr, wi, pr, pi, run);
      } else if (busy <= 4) {
        Steps<Lanes4>(wr, wi, pr, pi, run);
      } else {
        Steps<Lanes8>(wr, wi, pr, pi, run);
      }
      steps += run;
      count -= run;
      if (steps == next) KeepAndFindNext();
    }
  }

  // The lane's states at 0, period, .. (count - 1) x period into r and i,
  // run now as far as they are still missing.
  void States(int lane, int count, double* r, double* i) {
    r[0] = 1.0;
    i[0] = 0.0;
    while (steps < static_cast<std::int64_t>(count - 1) * period[lane]) Advance(next - steps);
    for (int k = 1; k < count; ++k) {
      r[k] = keptR[lane][k];
      i[k] = keptI[lane][k];
    }
  }

 private:
  void KeepAndFindNext() {
    for (int lane = 0; lane < lanes; ++lane) {
      if (steps % period[lane] == 0 && steps <= last[lane]) {
        keptR[lane][steps / period[lane]] = wr[lane];
        keptI[lane][steps / period[lane]] = wi[lane];
      }
    }
    FindNext();
  }

  void FindNext() {
    next = 0;
    busy = 0;
    for (int lane = 0; lane < lanes; ++lane) {
      if (steps >= last[lane]) continue;
      busy = lane + 1;
      const std::int64_t kept = (steps / period[lane] + 1) * period[lane];
      if (next == 0 || kept < next) next = kept;
    }
  }
};

// A lane index for factors whose segments start from their angle, not from
// their recurrence.
constexpr int kStartsFromAngle = -2;

// w's states at 0, every, .. (count - 1) x every: from the lane that ran
// them ahead, or run now without one; or the factors there from their angle.
void SegmentStarts(RunAhead& ahead, int lane, Twiddle w, int every, int count, double* r, double* i) {
  if (lane == kStartsFromAngle) {
    for (int k = 0; k < count; ++k) {
      r[k] = std::cos(k * every * w.theta);
      i[k] = std::sin(k * every * w.theta);
    }
    return;
  }
  if (lane >= 0) {
    ahead.States(lane, count, r, i);
    return;
  }
  for (int k = 0; k < count; ++k) {
    r[k] = w.wr;
    i[k] = w.wi;
    for (int step = 0; step < every; ++step) w.Advance();
  }
}

// t = w x b formed in double and rounded to single; b = a - t, a = a + t.
inline void Butterfly(float& ar, float& ai, float& br, float& bi, double wr, double wi) {
  const double xr = br;
  const double xi = bi;
  const float tr = static_cast<float>(wr * xr - wi * xi);
  const float ti = static_cast<float>(wr * xi + wi * xr);
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// The butterfly with the factor (1, 0), every stage's at position 0: there
// the products in double are exact, and so the same in single precision,
// zeros' signs and NaNs included.
FFT_KERNEL void UnitButterfly(float& ar, float& ai, float& br, float& bi) {
  const float tr = br - 0.0f * bi;
  const float ti = bi + 0.0f * br;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// --- Bit reversal -----------------------------------------------------------

// Reverses the low `bits` bits of v.
constexpr unsigned Reversed(unsigned v, int bits) {
  unsigned r = 0;
  for (int b = 0; b < bits; ++b, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

// In long arrays partners lie a power of two apart, fall into the same cache
// sets, and swapping them one by one thrashes the cache. So an index is split
// as (a, m, c), a and c of kTileBits bits each; its partner is
// (rev c, rev m, rev a). The tile of all (a, c) for one m is read row by row
// (whole cache lines) into a buffer, and the tile for rev m is written back
// from it: x(a, rev m, c) = tile[rev c][rev a].
//
// Element c of the run of 16 points that x(a, rev m, .) becomes is thus
// tile[rev c][rev a]: in the buffer, run rev a is column rev a, and its
// point c is row rev c. The first four stages (h = 1, 2, 4, 8), which never
// leave a run, are done there on whole rows, all 16 runs at once.
constexpr int kTileBits = 4;
constexpr int kTile = 1 << kTileBits;  // also the run length the first stages cover
constexpr int kFirstStages = kTileBits;

struct Tile {
  float re[kTile][kTile], im[kTile][kTile];
};

// Twiddle factors of stages h = 1, 2, 4, 8 (stage[0 .. 3]): position m of
// stage h at h - 1 + m.
struct RunTwiddles {
  double r[kTile - 1], i[kTile - 1];
  explicit RunTwiddles(const Twiddle* stage) {
    for (int h = 1, s = 0; h < kTile; h *= 2, ++s) {
      Twiddle w = stage[s];
      for (int m = 0; m < h; ++m, w.Advance()) {
        r[h - 1 + m] = w.wr;
        i[h - 1 + m] = w.wi;
      }
    }
  }
  // From all factors of a transform laid out the same way.
  RunTwiddles(const double* fr, const double* fi) {
    std::copy_n(fr, kTile - 1, r);
    std::copy_n(fi, kTile - 1, i);
  }
};

constexpr auto kReversedInTile = [] {
  std::array<int, kTile> rev{};
  for (int c = 0; c < kTile; ++c) rev[c] = static_cast<int>(Reversed(c, kTileBits));
  return rev;
}();

template <int H>
FFT_KERNEL void RunStage(float* r, float* i, const RunTwiddles& w) {
  for (int block = 0; block < kTile; block += 2 * H) {
    UnitButterfly(r[block], i[block], r[block + H], i[block + H]);
    for (int m = 1; m < H; ++m)
      Butterfly(r[block + m], i[block + m], r[block + m + H], i[block + m + H], w.r[H - 1 + m], w.i[H - 1 + m]);
  }
}

// The loop runs over the 16 runs (columns), so that point c of all runs is
// one contiguous row and the loop vectorises without any shuffling.
FFT_WIDE_VECTORS
void RunStages(Tile& t, const RunTwiddles& w) {
  static_assert(kTile == 16, "the stages below cover runs of 16 points");
  for (int run = 0; run < kTile; ++run) {
    float r[kTile], i[kTile];
    for (int c = 0; c < kTile; ++c) {
      r[c] = t.re[kReversedInTile[c]][run];
      i[c] = t.im[kReversedInTile[c]][run];
    }
    RunStage<1>(r, i, w);
    RunStage<2>(r, i, w);
    RunStage<4>(r, i, w);
    RunStage<8>(r, i, w);
    for (int c = 0; c < kTile; ++c) {
      t.re[kReversedInTile[c]][run] = r[c];
      t.im[kReversedInTile[c]][run] = i[c];
    }
  }
}

// A tile's 16 rows of 16 points as vectors, and their transposition: at
// each level, the off-diagonal blocks of d x d points change places.
using TileRow = float __attribute__((vector_size(kTile * sizeof(float))));
using TileRows = TileRow[kTile];

constexpr int FromLowerRow(int k, int d) { return (k & d) != 0 ? kTile + k - d : k; }
constexpr int FromUpperRow(int k, int d) { return (k & d) != 0 ? kTile + k : k + d; }

template <int D, std::size_t... K>
FFT_KERNEL void TransposeLevel(TileRows& v, std::index_sequence<K...>) {
  for (int i = 0; i < kTile; ++i) {
    if ((i & D) != 0) continue;
    const TileRow a = v[i], b = v[i + D];
    v[i] = __builtin_shufflevector(a, b, FromLowerRow(K, D)...);
    v[i + D] = __builtin_shufflevector(a, b, FromUpperRow(K, D)...);
  }
}

FFT_KERNEL void Transpose(TileRows& v) {
  static_assert(kTile == 16, "four levels transpose 16 x 16");
  constexpr auto k = std::make_index_sequence<kTile>();
  TransposeLevel<1>(v, k);
  TransposeLevel<2>(v, k);
  TransposeLevel<4>(v, k);
  TransposeLevel<8>(v, k);
}

// Column c of the tile, read in bit-reversed row order, as row c: the
// points of the run in column c in order.
FFT_KERNEL void RunsAsRows(const Tile& t, TileRows& re, TileRows& im) {
  for (int c = 0; c < kTile; ++c) {
    __builtin_memcpy(&re[c], t.re[kReversedInTile[c]], sizeof re[c]);
    __builtin_memcpy(&im[c], t.im[kReversedInTile[c]], sizeof im[c]);
  }
  Transpose(re);
  Transpose(im);
}

// Steps of the recurrences run ahead made after each tile's stages and
// after its store, for the processor to overlap with the tile work around
// them.
constexpr int kAheadPerTileStep = 12;

FFT_WIDE_VECTORS
void BitReverseWithRunStages(int bits, float* re, float* im, const RunTwiddles& w, RunAhead& ahead) {
  const int middleBits = bits - 2 * kTileBits;
  const auto& rev = kReversedInTile;
  const auto offset = [&](unsigned a, unsigned m) { return (a << (middleBits + kTileBits)) | (m << kTileBits); };
  const auto load = [&](Tile& t, unsigned m) {
    for (int a = 0; a < kTile; ++a) {
      std::copy_n(re + offset(a, m), kTile, t.re[a]);
      std::copy_n(im + offset(a, m), kTile, t.im[a]);
    }
  };
  // Row a of the tile for rev m is column rev a of the buffer read in
  // bit-reversed row order: the rows in that order, transposed in vector
  // registers, then written out row by row.
  const auto store = [&](const Tile& t, unsigned m) {
    TileRows rowsRe, rowsIm;
    RunsAsRows(t, rowsRe, rowsIm);
    for (int a = 0; a < kTile; ++a) {
      __builtin_memcpy(re + offset(a, m), &rowsRe[rev[a]], sizeof rowsRe[a]);
      __builtin_memcpy(im + offset(a, m), &rowsIm[rev[a]], sizeof rowsIm[a]);
    }
  };
  Tile tm, tr;
  for (unsigned m = 0; m < (1u << middleBits); ++m) {
    const unsigned r = Reversed(m, middleBits);
    if (r < m) continue;
    load(tm, m);
    RunStages(tm, w);
    ahead.Advance(kAheadPerTileStep);
    if (r == m) {
      store(tm, m);
      ahead.Advance(kAheadPerTileStep);
      continue;
    }
    load(tr, r);
    RunStages(tr, w);
    ahead.Advance(kAheadPerTileStep);
    store(tm, r);
    store(tr, m);
    ahead.Advance(kAheadPerTileStep);
  }
}

// --- Stages h >= 16, and all stages of short arrays ------------------------

// A stage alone takes its positions in chunks: the recurrence fills the
// chunk's factors in order, then every block of the stage is done for that
// chunk.
constexpr int kChunk = 64;

struct ChunkOfTwiddles {
  double r[kChunk], i[kChunk];
  void Set(int j, const Twiddle& w) {
    r[j] = w.wr;
    i[j] = w.wi;
  }
  void Fill(Twiddle& w, int count) {
    for (int j = 0; j < count; ++j, w.Advance()) Set(j, w);
  }
};

// count butterflies between the runs a and b; twiddle factor j for pair j.
FFT_KERNEL void Butterflies(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                            const ChunkOfTwiddles& w, int count) {
  for (int j = 0; j < count; ++j) Butterfly(ar[j], ai[j], br[j], bi[j], w.r[j], w.i[j]);
}

// Steps of the recurrences run ahead per run of butterflies of a stage, and
// per group of four-point butterflies of a pair: a step's chain of
// dependent operations takes about as long as that many butterflies take to
// issue.
constexpr int kButterfliesPerAheadStep = 16;
constexpr int kAheadPerGroup = 8;

FFT_WIDE_VECTORS
void Stage(int n, int h, Twiddle w, float* re, float* im, RunAhead& ahead) {
  const int chunk = std::min(h, kChunk);
  ChunkOfTwiddles t;
  for (int first = 0; first < h; first += chunk) {
    t.Fill(w, chunk);
    for (int k = first; k < n; k += 2 * h) {
      Butterflies(re + k, im + k, re + k + h, im + k + h, t, chunk);
      ahead.Advance(chunk / kButterfliesPerAheadStep + 1);
    }
  }
}

// Stages h and 2h on the four runs of a block of 4h points: position j of
// each run meets the same position of the others, stage h pairs runs 0-1 and
// 2-3 with its factor u[j], stage 2h pairs runs 0-2 with its factor v[j] and
// runs 1-3 with its factor j + h, a[j].
FFT_KERNEL void QuadButterflies(float* __restrict r0, float* __restrict r1, float* __restrict r2, float* __restrict r3,
                                float* __restrict i0, float* __restrict i1, float* __restrict i2, float* __restrict i3,
                                const double* ur, const double* ui, const double* vr, const double* vi,
                                const double* ar, const double* ai, int count) {
  for (int j = 0; j < count; ++j) {
    float a0r = r0[j], a0i = i0[j], a1r = r1[j], a1i = i1[j];
    float a2r = r2[j], a2i = i2[j], a3r = r3[j], a3i = i3[j];
    Butterfly(a0r, a0i, a1r, a1i, ur[j], ui[j]);
    Butterfly(a2r, a2i, a3r, a3i, ur[j], ui[j]);
    Butterfly(a0r, a0i, a2r, a2i, vr[j], vi[j]);
    Butterfly(a1r, a1i, a3r, a3i, ar[j], ai[j]);
    r0[j] = a0r;
    i0[j] = a0i;
    r1[j] = a1r;
    i1[j] = a1i;
    r2[j] = a2r;
    i2[j] = a2i;
    r3[j] = a3r;
    i3[j] = a3i;
  }
}

FFT_KERNEL void QuadButterfliesAt(float* re, float* im, int h, const double* ur, const double* ui, const double* vr,
                                  const double* vi, const double* ar, const double* ai, int count) {
  QuadButterflies(re, re + h, re + 2 * h, re + 3 * h, im, im + h, im + 2 * h, im + 3 * h, ur, ui, vr, vi, ar, ai,
                  count);
}

// A pair of stages of a longer array. Its positions are split into up to
// eight segments of `seg` positions; stage h's recurrence runs from the
// start of each segment and stage 2h's from the start of each of its twice
// as many, in the lanes of one to three vectors, from the states the run
// ahead kept. A group of steps gives the factors of as many consecutive
// positions of every segment, which then serve every block. One
// recurrence's chain of dependent steps is thus as many times shorter as
// there are segments, and its steps cost a lane each.
constexpr int kGroup = 16;     // consecutive positions taken at a time
constexpr int kSegments = 8;   // segments of a pair at most

constexpr int SegmentLength(int h) { return std::max(kGroup, h / kSegments); }

struct Group {
  double r[kGroup], i[kGroup];
};

// Lanes 0 .. segments - 1 run stage h's recurrence from its segments'
// starts, the next 2 x segments stage 2h's; kVectors vectors of eight hold
// them all.
template <int kVectors>
FFT_KERNEL void SegmentedPass(int n, int h, int seg, int segments, float* re, float* im, double* lr, double* li,
                              const double* lp, const double* lq, RunAhead& ahead) {
  Lanes8 r[kVectors], i[kVectors], p[kVectors], q[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    Load(r[v], lr + kLanes * v);
    Load(i[v], li + kLanes * v);
    Load(p[v], lp + kLanes * v);
    Load(q[v], lq + kLanes * v);
  }
  for (int t0 = 0; t0 < seg; t0 += kGroup) {
    alignas(64) double rowsR[kGroup][kVectors * kLanes], rowsI[kGroup][kVectors * kLanes];
    for (int t = 0; t < kGroup; ++t) {
      for (int v = 0; v < kVectors; ++v) {
        Store(rowsR[t] + kLanes * v, r[v]);
        Store(rowsI[t] + kLanes * v, i[v]);
        Step(r[v], i[v], p[v], q[v]);
      }
    }
    Group factors[3 * kSegments];
    for (int lane = 0; lane < 3 * segments; ++lane) {
      for (int t = 0; t < kGroup; ++t) {
        factors[lane].r[t] = rowsR[t][lane];
        factors[lane].i[t] = rowsI[t][lane];
      }
    }
    for (int s = 0; s < segments; ++s) {
      const Group& u = factors[s];
      const Group& x = factors[segments + s];
      const Group& a = factors[2 * segments + s];
      for (int k = s * seg + t0; k < n; k += 4 * h) {
        QuadButterfliesAt(re + k, im + k, h, u.r, u.i, x.r, x.i, a.r, a.i, kGroup);
        ahead.Advance(kAheadPerGroup);
      }
    }
  }
}

FFT_WIDE_VECTORS
void SegmentedStagePair(int n, int h, const Twiddle& tw, const Twiddle& tx, float* re, float* im, RunAhead& ahead,
                        int laneW, int laneX) {
  const int seg = SegmentLength(h);
  const int segments = h / seg;
  constexpr int kMaxLanes = 3 * kSegments;
  alignas(64) double lr[kMaxLanes] = {}, li[kMaxLanes] = {}, lp[kMaxLanes] = {}, lq[kMaxLanes] = {};
  SegmentStarts(ahead, laneW, tw, seg, segments, lr, li);
  SegmentStarts(ahead, laneX, tx, seg, 2 * segments, lr + segments, li + segments);
  for (int lane = 0; lane < 3 * segments; ++lane) {
    lp[lane] = lane < segments ? tw.pr : tx.pr;
    lq[lane] = lane < segments ? tw.pi : tx.pi;
  }
  switch ((3 * segments + kLanes - 1) / kLanes) {
    case 1: SegmentedPass<1>(n, h, seg, segments, re, im, lr, li, lp, lq, ahead); break;
    case 2: SegmentedPass<2>(n, h, seg, segments, re, im, lr, li, lp, lq, ahead); break;
    default: SegmentedPass<3>(n, h, seg, segments, re, im, lr, li, lp, lq, ahead); break;
  }
}

// --- Arrays shorter than 256 points -----------------------------------------

// At most 128 points; their stages have 127 positions in all.
constexpr int kShortBits = 2 * kTileBits - 1;
constexpr int kShortPositions = 1 << kShortBits;

// Short arrays are copied aside and each element i written back to its
// partner rev(i): no branch on whether a pair was swapped already, which
// would go either way at random. The reversed index is carried along:
// going from i to i + 1 flips the trailing ones of i and the zero above
// them, which reversed are top bits.
void PermuteReversed(int n, float* re, float* im) {
  float r[kShortPositions], i[kShortPositions];
  std::copy_n(re, n, r);
  std::copy_n(im, n, i);
  unsigned j = 0;
  for (int k = 0; k < n; ++k) {
    re[j] = r[k];
    im[j] = i[k];
    j ^= static_cast<unsigned>(n) - (static_cast<unsigned>(n) >> (std::countr_zero(static_cast<unsigned>(k + 1)) + 1));
  }
}

// All their factors, position m of stage h at h - 1 + m, from the stages'
// recurrences run side by side in the lanes of one vector: the chains of
// dependent steps of all stages at once take no longer than the longest.
FFT_KERNEL void ShortFactors(int bits, const Twiddle* stage, double* fr, double* fi) {
  static_assert(kShortBits <= kLanes, "a lane for every stage");
  alignas(64) double wr[kLanes] = {}, wi[kLanes] = {}, pr[kLanes] = {}, pi[kLanes] = {};
  for (int s = 0; s < bits; ++s) {
    wr[s] = stage[s].wr;
    wi[s] = stage[s].wi;
    pr[s] = stage[s].pr;
    pi[s] = stage[s].pi;
  }
  Lanes8 r, i, p, q;
  Load(r, wr);
  Load(i, wi);
  Load(p, pr);
  Load(q, pi);
  for (int m = 0; m < (1 << (bits - 1)); ++m) {
    Store(wr, r);
    Store(wi, i);
    for (int s = 0; s < bits; ++s) {
      if (m >= (1 << s)) continue;
      fr[(1 << s) - 1 + m] = wr[s];
      fi[(1 << s) - 1 + m] = wi[s];
    }
    Step(r, i, p, q);
  }
}

// An array of 16 to 128 points as one tile, bit-reversed and through its
// first four stages there. Its rows are the array's 16 runs of w = n / 16
// points: element (row, col) is x[row w + col], whose bit-reversed position
// is rev(col) x 16 + rev(row), so column col, read in bit-reversed row
// order, is run rev(col) of the reversed array. The columns from w on are
// idle, zeros.
template <int kWidth>
FFT_KERNEL void LoadShortTile(Tile& t, const float* re, const float* im) {
  for (int row = 0; row < kTile; ++row) {
    std::copy_n(re + row * kWidth, kWidth, t.re[row]);
    std::copy_n(im + row * kWidth, kWidth, t.im[row]);
    std::fill_n(t.re[row] + kWidth, kTile - kWidth, 0.0f);
    std::fill_n(t.im[row] + kWidth, kTile - kWidth, 0.0f);
  }
}

FFT_KERNEL void ShortTileStages(int n, int bits, const RunTwiddles& w, float* re, float* im) {
  static_assert(kShortPositions / kTile == 8, "the widths below cover the short arrays");
  const int width = n / kTile;
  Tile t;
  switch (width) {
    case 1: LoadShortTile<1>(t, re, im); break;
    case 2: LoadShortTile<2>(t, re, im); break;
    case 4: LoadShortTile<4>(t, re, im); break;
    default: LoadShortTile<8>(t, re, im); break;
  }
  RunStages(t, w);
  TileRows runsRe, runsIm;
  RunsAsRows(t, runsRe, runsIm);
  for (int col = 0; col < width; ++col) {
    const unsigned run = Reversed(static_cast<unsigned>(col), bits - kTileBits) * kTile;
    __builtin_memcpy(re + run, &runsRe[col], sizeof runsRe[col]);
    __builtin_memcpy(im + run, &runsIm[col], sizeof runsIm[col]);
  }
}

// A transform with all its factors at hand, position m of stage h at
// h - 1 + m of fr and fi: bit reversal and the first four stages in tiles
// when it has them all, then an odd stage left over alone and the rest in
// pairs.
FFT_WIDE_VECTORS
void TransformWithFactors(int n, int bits, const double* fr, const double* fi, float* re, float* im) {
  int done = 0;
  if (bits >= 2 * kTileBits) {
    RunAhead nothingToRun;
    BitReverseWithRunStages(bits, re, im, RunTwiddles(fr, fi), nothingToRun);
    done = kFirstStages;
  } else if (bits >= kFirstStages) {
    ShortTileStages(n, bits, RunTwiddles(fr, fi), re, im);
    done = kFirstStages;
  } else {
    PermuteReversed(n, re, im);
  }
  if ((bits - done) % 2 == 1) {
    const int h = 1 << done;
    for (int k = 0; k < n; k += 2 * h) {
      for (int j = 0; j < h; ++j)
        Butterfly(re[k + j], im[k + j], re[k + j + h], im[k + j + h], fr[h - 1 + j], fi[h - 1 + j]);
    }
    ++done;
  }
  for (; done < bits; done += 2) {
    const int h = 1 << done;
    const double *ur = fr + h - 1, *ui = fi + h - 1;
    const double *vr = fr + 2 * h - 1, *vi = fi + 2 * h - 1;
    for (int k = 0; k < n; k += 4 * h)
      QuadButterfliesAt(re + k, im + k, h, ur, ui, vr, vi, vr + h, vi + h, h);
  }
}

// An array shorter than 256 points, its factors from its stages'
// recurrences.
FFT_WIDE_VECTORS
void ShortTransform(int n, int bits, const Twiddle* stage, float* re, float* im) {
  alignas(64) double fr[kShortPositions], fi[kShortPositions];
  if (bits > 0) ShortFactors(bits, stage, fr, fi);
  TransformWithFactors(n, bits, fr, fi, re, im);
}

// With startsFromRecurrences false, the factors at the segments' starts of
// the pairs of stages are the cosines and sines of their angles instead of
// the recurrences' states there, run ahead over as many dependent steps as
// a stage has positions: not the stated bits, but no such chain either.
bool Transform(std::int32_t n, float* re, float* im, double sign, bool startsFromRecurrences) {
  if (!Acceptable(n, re, im)) return false;
  const int bits = std::countr_zero(static_cast<unsigned>(n));
  // Every stage's recurrence once. Stage h's half angle is exactly stage
  // 2h's angle, so each sine serves two stages.
  Twiddle stage[32];
  double sine = std::sin(sign * std::numbers::pi);
  for (int s = 0; s < bits; ++s) {
    const double halfSine = std::sin(0.5 * (sign * std::numbers::pi / (1 << s)));
    stage[s] = Twiddle(sign * std::numbers::pi / (1 << s), sine, halfSine);
    sine = halfSine;
  }
  if (bits < 2 * kTileBits) {
    ShortTransform(n, bits, stage, re, im);
    return true;
  }
  // Pairs from the top down, so that the largest stages, bounded by their
  // recurrences, are paired; an odd stage left over runs alone first.
  const int firstPair = kFirstStages + (bits - kFirstStages) % 2;
  // The largest pairs' recurrences are run ahead in the lanes, two a pair,
  // in the shadow of the tiles; the smallest pairs of the longest
  // transforms run them at their pass.
  RunAhead ahead;
  int laneW[32], laneX[32];
  for (int done = bits - 2; done >= firstPair; done -= 2) {
    const int h = 1 << done;
    const int seg = SegmentLength(h);
    laneW[done] = laneX[done] = startsFromRecurrences ? -1 : kStartsFromAngle;
    if (!startsFromRecurrences || ahead.lanes + 2 > kLanes) continue;
    laneX[done] = ahead.Add(stage[done + 1], seg, 2 * h - seg);
    laneW[done] = ahead.Add(stage[done], seg, h - seg);
  }
  BitReverseWithRunStages(bits, re, im, RunTwiddles(stage), ahead);
  if (firstPair > kFirstStages) Stage(n, 1 << kFirstStages, stage[kFirstStages], re, im, ahead);
  for (int done = firstPair; done < bits; done += 2)
    SegmentedStagePair(n, 1 << done, stage[done], stage[done + 1], re, im, ahead, laneW[done], laneX[done]);
  return true;
}

// --- Real data ----------------------------------------------------------------

// Real transforms take their factors not from recurrences but from powers
// of w = e^(-2 pi i / n), each a product of at most log2 n of them in
// double precision: one cosine and one sine instead of a sine a stage, and
// no chain of dependent steps as long as a stage. Up to this many points
// every factor of the half-length transform comes from them too; longer
// ones keep the recurrences (their powers would not fit the stack).
constexpr int kRealBitsFromPowers = 9;
constexpr int kMostPowers = 1 << (kRealBitsFromPowers - 1);

// wr[k] + i wi[k] = w^k for k = 0 .. count - 1: those from `have` on are
// w^have, the square of w^(have / 2), times those below it.
FFT_WIDE_VECTORS
void PowersOfRoot(int n, int count, double* __restrict wr, double* __restrict wi) {
  wr[0] = 1.0;
  wi[0] = 0.0;
  if (count == 1) return;
  const double angle = 2.0 * std::numbers::pi / n;
  wr[1] = std::cos(angle);
  wi[1] = -std::sin(angle);
  for (int have = 2; have < count; have *= 2) {
    const double hr = wr[have / 2], hi = wi[have / 2];
    const double sr = hr * hr - hi * hi, si = 2.0 * hr * hi;
    const int upTo = std::min(have, count - have);
    for (int l = 0; l < upTo; ++l) {
      wr[have + l] = sr * wr[l] - si * wi[l];
      wi[have + l] = sr * wi[l] + si * wr[l];
    }
  }
}

// The factors of every stage of the transform of n / 2 points, position j
// of stage h at h - 1 + j: e^(-2 pi i j / 2h) = w^(j n / 2h), from the
// powers of w below n / 2.
void StageFactors(int half, const double* wr, const double* wi, double* fr, double* fi) {
  for (int h = 1; h < half; h *= 2) {
    const int stride = half / h;
    for (int j = 0; j < h; ++j) {
      fr[h - 1 + j] = wr[j * stride];
      fi[h - 1 + j] = wi[j * stride];
    }
  }
}

// The even values to im[0 .. n/2 - 1], the odd ones to im[n/2 .. n - 1]:
// the real and imaginary parts of the half-length sequence z.
FFT_WIDE_VECTORS
void Deinterleave(int n, const float* __restrict x, float* __restrict im) {
  const int half = n / 2;
  float* __restrict zr = im;
  float* __restrict zi = im + half;
  for (int j = 0; j < half; ++j) {
    zr[j] = x[2 * j];
    zi[j] = x[2 * j + 1];
  }
}

// X[k] and X[n/2 - k] from Z = the transform of z in im (real parts in the
// first half, imaginary ones in the second): with A = Z[k] and
// B = conj(Z[n/2 - k]), the even values' transform is E = (A + B) / 2, the
// odd ones' O = (A - B) / 2i, and X[k] = E + w O, X[n/2 - k] = conj(E - w O)
// with w = e^(-2 pi i k / n). D is a double or a vector of them, one
// position a lane.
template <typename D>
FFT_KERNEL void Untangled(const D& ar, const D& ai, const D& br, const D& bi, const D& wr, const D& wi, D& xr, D& xi,
                          D& yr, D& yi) {
  const D er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
  const D orr = 0.5 * (ai + bi), oi = 0.5 * (br - ar);
  const D tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
  xr = er + tr;
  xi = ei + ti;
  yr = er - tr;
  yi = ti - ei;
}

// Position k alone. The positions are read before they are written;
// X[n/2 - k] lands where Z[n/2 - k]'s real part was.
FFT_KERNEL void UntangleOne(int k, int half, float* re, float* im, double wr, double wi) {
  const float* zi = im + half;
  double xr, xi, yr, yi;
  Untangled<double>(im[k], zi[k], im[half - k], zi[half - k], wr, wi, xr, xi, yr, yi);
  re[k] = static_cast<float>(xr);
  im[k] = static_cast<float>(xi);
  re[half - k] = static_cast<float>(yr);
  im[half - k] = static_cast<float>(yi);
}

// Positions k = 1 .. n/4 taken at a time by the untangling, with their
// factors advanced from one block to the next by the block's span.
constexpr int kUntangleBlock = 16;

using BlockFloats = float __attribute__((vector_size(kUntangleBlock * sizeof(float))));
using BlockDoubles = double __attribute__((vector_size(kUntangleBlock * sizeof(double))));

FFT_KERNEL void Reverse(BlockFloats& v) {
  static_assert(kUntangleBlock == 16, "the shuffle reverses 16 lanes");
  v = __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}

FFT_KERNEL void LoadBlock(BlockDoubles& d, const float* from, bool reversed) {
  BlockFloats f;
  __builtin_memcpy(&f, from, sizeof f);
  if (reversed) Reverse(f);
  d = __builtin_convertvector(f, BlockDoubles);
}

FFT_KERNEL void StoreBlock(float* to, const BlockDoubles& d, bool reversed) {
  BlockFloats f = __builtin_convertvector(d, BlockFloats);
  if (reversed) Reverse(f);
  __builtin_memcpy(to, &f, sizeof f);
}

// Positions k0 .. k0 + 15 at once, as UntangleOne takes each: their
// partners n/2 - k0 - 15 .. n/2 - k0 are read and written as one reversed
// run, and where k and n/2 - k meet (at n/4) X[n/2 - k] is written last.
FFT_KERNEL void UntangleBlock(int k0, int half, float* re, float* im, const BlockDoubles& wr,
                              const BlockDoubles& wi) {
  const float* zi = im + half;
  const int partners = half - k0 - (kUntangleBlock - 1);
  BlockDoubles ar, ai, br, bi;
  LoadBlock(ar, im + k0, false);
  LoadBlock(ai, zi + k0, false);
  LoadBlock(br, im + partners, true);
  LoadBlock(bi, zi + partners, true);
  BlockDoubles xr, xi, yr, yi;
  Untangled(ar, ai, br, bi, wr, wi, xr, xi, yr, yi);
  StoreBlock(re + k0, xr, false);
  StoreBlock(im + k0, xi, false);
  StoreBlock(re + partners, yr, true);
  StoreBlock(im + partners, yi, true);
}

// With w^k in wr[k], wi[k] for k = 0 .. min(n / 4, 16): the first block's
// factors w .. w^16, moved on by w^16 from one block to the next.
FFT_WIDE_VECTORS
void Untangle(int n, float* re, float* im, const double* wr, const double* wi) {
  const int half = n / 2;
  const int quarter = n / 4;
  const double z0r = im[0], z0i = im[half];
  if (quarter < kUntangleBlock) {
    for (int k = 1; k <= quarter; ++k) UntangleOne(k, half, re, im, wr[k], wi[k]);
  } else {
    const double sr = wr[kUntangleBlock], si = wi[kUntangleBlock];
    BlockDoubles r, i;
    __builtin_memcpy(&r, wr + 1, sizeof r);
    __builtin_memcpy(&i, wi + 1, sizeof i);
    for (int k0 = 1; k0 <= quarter; k0 += kUntangleBlock) {
      UntangleBlock(k0, half, re, im, r, i);
      const BlockDoubles before = r;
      r = before * sr - i * si;
      i = before * si + i * sr;
    }
  }
  re[0] = static_cast<float>(z0r + z0i);
  im[0] = 0.0f;
  re[half] = static_cast<float>(z0r - z0i);
  im[half] = 0.0f;
}

}  // namespace

bool Forward(std::int32_t n, float* re, float* im) { return Transform(n, re, im, -1.0, true); }

bool RealForward(std::int32_t n, float* re, float* im) {
  if (!Acceptable(n, re, im)) return false;
  if (n == 1) {
    im[0] = 0.0f;
    return true;
  }
  const int half = n / 2;
  Deinterleave(n, re, im);
  alignas(64) double wr[kMostPowers], wi[kMostPowers];
  if (n <= 2 * kMostPowers) {
    alignas(64) double fr[kMostPowers], fi[kMostPowers];
    PowersOfRoot(n, half, wr, wi);
    StageFactors(half, wr, wi, fr, fi);
    TransformWithFactors(half, std::countr_zero(static_cast<unsigned>(half)), fr, fi, im, im + half);
  } else {
    PowersOfRoot(n, kUntangleBlock + 1, wr, wi);
    Transform(half, im, im + half, -1.0, false);
  }
  Untangle(n, re, im, wr, wi);
  return true;
}

bool Reverse(std::int32_t n, float* re, float* im) { return Transform(n, re, im, +1.0, true); }

}  // namespace FFTReal
