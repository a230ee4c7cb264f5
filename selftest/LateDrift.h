// What the readings of a current-clamp tracking drift prove of the drift an
// on-time run reads, when the computer fell behind real time while it took
// them. The drift is timed by the computer's clock: a late first reading
// starts on a flatter part of the tracking's curve, a late clock read after
// it stretches or squeezes the seconds between the readings. From the rest,
// the first and the last reading and the host's pace, OnTimeBounds gives the
// least and the most drift an on-time run of the same tracking can read;
// JudgedAlike says whether the value's limits judge every drift between the
// two alike. Every reading is uncertain by the converter's resolution and
// the noise the caller allows: the bounds hold for every reading within
// that, so that a late reading of a good tracker never fails it. Pure
// arithmetic, any thread.
#pragma once

#include <limits>
#include <optional>

#include "foundation/RealTime.h"
#include "selftest/ProtocolTypes.h"

namespace LateDrift {

// A drift's limits: its readings end at the first that has fallen this many
// volts from the first reading, or once this many seconds have passed.
struct Limits {
  double seconds;
  double volts;
};

// The host's pace through the readings of a drift. Only two of its steps
// change the drift: the first reading's, from the instant it was due (a late
// one starts on a later, flatter part of the tracking's curve), and the
// last one's (a long one overshoots the limit, or times a reading well after
// it was taken). A step lost in between only delays the readings after it.
// So does the hold's word: it steps the hold somewhere while it leaves the
// command cache, and the settling counts from when it has left, so a word
// that took longer to leave than a reading takes starts the readings late
// by as much. What falls behind is what each took beyond the quickest
// step, which an on-time run takes as well.
class ReadingPace {
 public:
  ReadingPace(RealTime::TimeSeconds due, double flush) : last_(due), flush_(flush) {}
  void Note(RealTime::TimeSeconds now);
  // Seconds the hold's word took to leave, the first step took (from the
  // instant the reading was due), the last step and the quickest.
  double Flush() const { return flush_; }
  double First() const { return first_; }
  double Final() const { return final_; }
  double Quickest() const { return shortest_; }
  // Seconds the host fell behind in the hold's word, the first or the
  // last step.
  double Lost() const;

 private:
  RealTime::TimeSeconds last_;
  double flush_;
  bool noted_ = false;
  double first_ = 0.0;
  double final_ = 0.0;
  double shortest_ = std::numeric_limits<double>::infinity();
};

// The seconds the tracking has at the hold before its rest is read.
inline constexpr double kReturnSeconds = 2.0;

// One run of a drift's readings: the volts the tracking's monitor rested at
// before the hold stepped, of the first and of the last reading, the
// seconds the clock put between those two and from the first to the last
// reading that still stood clear of the rest (by more than a difference of
// two readings may be off), and the host's pace. Where the tracking came
// back to its rest with the drift's own time constant, how far the monitor
// rose in its seconds back (a slow tracking may not have got there); else
// its rest is taken as reached.
struct Readings {
  double rest;
  double first;
  double last;
  double elapsed;
  double falling;
  ReadingPace pace;
  std::optional<double> returned;
  double VoltsPerSecond() const { return (first - last) / elapsed; }
};

// Whether the host fell behind so little that the drift read is the one an
// on-time run reads: by no more than a hundredth of the time its readings
// fell. Tau1's drift is the most sensitive: it comes out 1.5 % lower for
// each millisecond its first reading is late, so this share of its 80 ms
// keeps a drift measured within 1.2 % of the one read on time. A drift that
// was over within its first readings would change by any share: it is
// read as it is only while the host lost no time.
bool AsRead(const Readings& r);

// The least and the most drift an on-time run can read; no most (infinity)
// where the readings leave the tracking as quick as may be.
struct Bounds {
  double lowest;
  double highest;
};

// The bounds of the drift an on-time run reads from a tracking whose
// readings came as r, where the difference of two readings may be off by
// `spread` volts from the difference of what the monitor stood at: less
// than the converter's count (the one rounded up, the other down) and twice
// the noise a reading may carry. None where the readings are no tracking's
// curve: they stand below the rest, rise, or came back to the rest from
// above it.
std::optional<Bounds> OnTimeBounds(const Limits& limits, const Readings& r, double spread);

// Whether the limits judge every drift within the bounds alike: all below,
// all above or all within. Missing limits judge nothing.
bool JudgedAlike(const Bounds& bounds, const Protocol::MeasuredValue& limits);

// x to `significant` digits, rounded up or down: a bound shown with fewer
// digits than it has still holds.
double Rounded(double x, int significant, bool up);

}  // namespace LateDrift
