#include "selftest/LateDrift.h"

#include <algorithm>
#include <cmath>

namespace LateDrift {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// The drift an on-time run reads from a monitor that stands `start` volts
// above its rest at the run's first reading and falls as start e^(-t/tau)
// (with an infinite tau it stays): the readings end at the first that shows
// a fall of the limit's volts or once the time is over, and the one that
// ends them comes `overrun` seconds after the curve got there. They show
// the curve's fall `shown` volts high (low where negative), so they show
// the limit where the curve has fallen the limit less `shown`. The drift
// is the fall they show over the seconds between them.
double OnTimeRead(const Limits& limits, double start, double tau, double overrun, double shown) {
  const double level = limits.volts - shown;
  double seconds = limits.seconds;
  if (start > level) seconds = std::min(seconds, -tau * std::log1p(-level / start));
  seconds += overrun;
  return (shown - start * std::expm1(-seconds / tau)) / seconds;
}

// The most a monitor that rose `rise` volts in its seconds back at the hold
// can have stood short of where it rests, where readings `longest` seconds
// apart stood at most g0 and at least g1 above the rest reading: d =
// rise / (e^(s/tau) - 1) with the slowest tau, longest / ln((g0 - d) / (g1 -
// d)), which d itself makes quicker. The two meet once, found by halving.
// Readings that prove no fall leave the tau and d as large as any.
double ShortOfRest(double rise, double g0, double g1, double longest) {
  if (!(g0 > g1)) return g1;
  const auto tooShort = [&](double d) {
    const double decay = std::log((g0 - d) / (g1 - d));
    return !(d < rise / std::expm1(kReturnSeconds * decay / longest));
  };
  double low = 0.0;
  double high = g1;
  for (int halving = 0; halving < 60; ++halving) {
    const double middle = (low + high) / 2;
    (tooShort(middle) ? high : low) = middle;
  }
  return high;
}

}  // namespace

void ReadingPace::Note(RealTime::TimeSeconds now) {
  const double step = now - last_;
  if (!noted_) first_ = step;
  noted_ = true;
  final_ = step;
  shortest_ = std::min(shortest_, step);
  last_ = now;
}

double ReadingPace::Lost() const {
  return std::max(flush_ - shortest_, 0.0) + std::max(first_, final_) - shortest_;
}

bool AsRead(const Readings& r) {
  constexpr double kMostLostShare = 0.01;
  return r.pace.Lost() <= kMostLostShare * r.falling;
}

// The tracking follows the hold as a first-order lag: from the instant the
// hold stepped, its monitor falls toward where it rests at the hold as
// g e^(-t/tau), and never reaches it. The readings show how far above the
// rest reading it stood at the first and at the last conversion, g0 =
// first - rest and g1 = last - rest, each within the spread, and g1 above
// 0 however close the last reading came to the rest.
//
// The clock is read after each conversion, which happened somewhere in its
// reading's step: the first between the instant it was due and the clock's
// first read, the last within the final step. So the conversions lie
// between shortest = elapsed - final and longest = elapsed + first apart,
// and tau = that distance / ln(g0 / g1). An on-time run takes its first
// conversion as the hold has settled after its step; the late one came no
// earlier after the step (the settling counts from when the word had
// left), and up to late = flush + first later (the hold stepped as early
// as its word began to leave).
//
// The rest reading may stand below where the monitor falls to: back at the
// hold it rose toward there the same way, and where it did so with the
// drift's own tau, the rise r it made in its seconds back s left it d =
// r / (e^(s/tau) - 1) short. Readings that stand d less above where the
// monitor falls to fall the more steeply; taken from the rest reading
// they make the least curve.
//
// An on-time run reads the more, the higher its monitor starts and the
// quicker it falls (OnTimeRead), so:
// - the least: the slowest tau, longest / ln((g0 - spread) / (g1 +
//   spread)), from the least start, g0 - spread, with readings that show
//   the fall at its least and a last step a quickest step long. A last
//   reading equal to the rest stands the spread above it here, so the least
//   is finite however late the readings; where the two lie within twice the
//   spread no fall is proven, and the least is that of a tracking that
//   stays.
// - the most: from the rest as far short as the slowest tau for that short
//   a rest allows (ShortOfRest), the quickest tau, shortest / ln((g0 +
//   spread) / (g1 - spread)), from the highest start, g0 + spread taken
//   back `late` up the curve, with readings that show the fall at its most
//   and no overrun. A last reading within the spread of the rest may have
//   stood as close to it as any, and readings that ended after one step may
//   have lain as close together as the clock allows: the tracking may then
//   be as quick as any, and a start late by many of its taus stood higher
//   than any number says. There is no most then.
std::optional<Bounds> OnTimeBounds(const Limits& limits, const Readings& r, double spread) {
  double g0 = r.first - r.rest;
  double g1 = r.last - r.rest;
  const bool aboveTheRest = g0 + spread > 0.0 && g1 + spread > 0.0;
  const bool falling = g1 - spread <= g0 + spread;
  const bool cameBackFromBelow = !r.returned || *r.returned + spread >= 0.0;
  if (!(aboveTheRest && falling && cameBackFromBelow && spread < limits.volts)) return std::nullopt;
  const double leastDecay = g0 - spread > g1 + spread ? std::log((g0 - spread) / (g1 + spread)) : 0.0;
  const double slowTau = leastDecay > 0.0 ? (r.elapsed + r.pace.First()) / leastDecay : kInfinite;
  const double lowest = OnTimeRead(limits, g0 - spread, slowTau, r.pace.Quickest(), -spread);
  if (r.returned) {
    const double d = ShortOfRest(*r.returned + spread, g0 - spread, g1 + spread, r.elapsed + r.pace.First());
    g0 -= d;
    g1 -= d;
  }
  const double mostDecay = g1 - spread > 0.0 ? std::log((g0 + spread) / (g1 - spread)) : kInfinite;
  const double quickTau = (r.elapsed - r.pace.Final()) / mostDecay;
  if (!(quickTau > 0.0)) return Bounds{lowest, kInfinite};
  const double late = r.pace.Flush() + r.pace.First();
  const double highest = OnTimeRead(limits, (g0 + spread) * std::exp(late / quickTau), quickTau, 0.0, spread);
  return Bounds{lowest, std::isfinite(highest) ? highest : kInfinite};
}

bool JudgedAlike(const Bounds& bounds, const Protocol::MeasuredValue& limits) {
  return bounds.highest < limits.Lower || bounds.lowest > limits.Upper ||
         (bounds.lowest >= limits.Lower && bounds.highest <= limits.Upper);
}

double Rounded(double x, int significant, bool up) {
  if (!std::isfinite(x) || x == 0.0) return x;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - (significant - 1));
  double rounded = std::round(x / unit) * unit;
  // The text shows the decimal nearest to `rounded`, a few units of its
  // last place off: a margin far above that keeps the decimal on the side
  // of x it is to be on.
  const double margin = 1e-12 * std::fabs(x);
  if (up ? rounded < x + margin : rounded > x - margin) rounded += up ? unit : -unit;
  return rounded;
}

}  // namespace LateDrift
