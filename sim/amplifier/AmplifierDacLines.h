// The rack's DACs as the ADCs of its AD/DA board see them. What reaches an
// ADC from a DAC without a circuit of its own (a multiplexer channel that
// shows a DAC, a gain, a cable, the current-clamp stages' feed-through, the
// sample-and-hold) still passes the board's timing, as the analog model's
// paths do: each DAC through the DAC's conversion delay, the output and the
// input stage (sim/AnalogFixtures.h, OnBoard of a wire), read at the ADC's
// instant of the conversion. A DAC at rest costs nothing.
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
  // What the ADCs see of the DACs at the last conversion, by DAC.
  std::span<const double> Seen() const { return _seen; }

 private:
  struct Line {
    AnalogPath path;
    double driven = 0.0;
  };

  ForwardClock _clock;
  double _adcDelay;
  std::vector<Line> _lines;
  std::array<double, kDacs> _seen{};
};
