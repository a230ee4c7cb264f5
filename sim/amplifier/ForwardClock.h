// A board's own time on the program's clock. A sweep that the boards run
// ahead of the clock leaves the next one starting before it ended: the
// board lives on from where it was, and only the clock's steps forward move
// it. The board's model and the rack's DAC lines each keep one, from the
// same instants: their times agree, and the stages beside the model run on
// the model's.
#pragma once

#include <algorithm>

class ForwardClock {
 public:
  // The board's time at the clock's instant.
  double MoveTo(double clock_seconds) {
    _seconds = _seen ? _seconds + std::max(clock_seconds - _last, 0.0) : clock_seconds;
    _seen = true;
    _last = clock_seconds;
    return _seconds;
  }
  double Seconds() const { return _seconds; }

 private:
  double _seconds = 0.0;
  double _last = 0.0;
  bool _seen = false;
};
