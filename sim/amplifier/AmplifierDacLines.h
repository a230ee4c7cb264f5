// The rack's DACs as the ADCs of its AD/DA board see them. What reaches an
// ADC from a DAC without a circuit of its own (a multiplexer channel that
// shows a DAC, a gain, a cable, the current-clamp stages' feed-through, the
// sample-and-hold) still passes the board's timing, as the analog model's
// paths do: each DAC through the DAC's conversion delay, the output and the
// input stage (sim/AnalogFixtures.h, OnBoard of a wire), read at the ADC's
// instant of the conversion.
//
// A line runs only when it is read: most conversions read none of them.
// Between reads it keeps the DAC's steps of the last 200 us; an older step
// has faded by e^-180 at the slowest stage, so that a line read after a
// longer silence starts again at rest on the value those steps left.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "sim/AnalogFixtures.h"
#include "sim/amplifier/ForwardClock.h"

class AmplifierDacLines {
 public:
  // The rack's DACs 0-3 and the QRN 5+5's fifth.
  static constexpr int kDacs = 5;

  explicit AmplifierDacLines(const AnalogBoardTiming& timing);

  // Moves to a conversion at clock_seconds with the DACs at dac_volts from
  // then on; a DAC missing from dac_volts drives 0 V.
  void Convert(double clock_seconds, std::span<const double> dac_volts);
  // The board's time of the last conversion (sim/amplifier/ForwardClock.h).
  double Seconds() const { return _clock.Seconds(); }
  // What the ADC sees of a DAC at the last conversion; 0 V for a DAC the
  // rack does not have.
  double Seen(int dac);
  // Of every DAC, by DAC.
  std::span<const double> Seen();

 private:
  struct Step {
    double seconds;
    double volts;
  };
  struct Line {
    explicit Line(const AnalogPath& rest) : path(rest) {}
    AnalogPath path;
    // The steps since the line was last read, from the oldest that can
    // still move it; with steps dropped ahead of them the line starts
    // again at rest on `base`.
    std::vector<Step> steps;
    bool restart = false;
    double base = 0.0;
    // The conversion the line was last read at.
    long read_at = -1;
  };

  ForwardClock _clock;
  double _adcDelay;
  AnalogPath _rest;
  long _conversions = 0;
  std::array<Line, kDacs> _lines;
  std::array<double, kDacs> _driven{};
  std::array<double, kDacs> _seen{};
};
