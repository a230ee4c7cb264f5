#include "sim/amplifier/AmplifierDacLines.h"

AmplifierDacLines::AmplifierDacLines(const AnalogBoardTiming& timing) : _adcDelay(timing.adc_delay_seconds) {
  const AnalogCircuit wire = OnBoard(AnalogCircuit::Wire(), timing);
  for (int dac = 0; dac < kDacs; ++dac) _lines.push_back({AnalogPath(wire)});
}

void AmplifierDacLines::Convert(double clock_seconds, std::span<const double> dac_volts) {
  const double seconds = _clock.MoveTo(clock_seconds);
  for (std::size_t dac = 0; dac < _lines.size(); ++dac) {
    const double volts = dac < dac_volts.size() ? dac_volts[dac] : 0.0;
    Line& line = _lines[dac];
    if (volts != line.driven) {
      line.path.Drive(seconds, volts);
      line.driven = volts;
    }
    // A line at rest reads what it read.
    if (!line.path.AtRest()) _seen[dac] = line.path.Sample(seconds + _adcDelay);
  }
}
