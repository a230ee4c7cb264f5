/*
 * Notes each DAC's voltage steps as Convert reports them and runs them through the board's analog
 * path only when Seen asks. Convert comes first for a conversion, since it moves the clock and the
 * conversion count by which Seen tells whether its stored value still stands. The two share the
 * step lists: Convert trims them when they grow long, Seen empties them.
 */
#include "sim/amplifier/AmplifierDacLines.h"

#include <algorithm>
#include <iterator>

namespace {

// Far beyond the slowest stage of any AD/DA board (1.1 us).
constexpr double kFadedSeconds = 200e-6;
// A line that starts again takes the value it rests on this long ahead.
constexpr double kLongAgoSeconds = 1000.0;
// A line looks for faded steps among this many unread ones.
constexpr std::size_t kMostUnread = 256;

}  // namespace

AmplifierDacLines::AmplifierDacLines(const AnalogBoardTiming& timing)
    : _adcDelay(timing.adc_delay_seconds),
      _rest(OnBoard(AnalogCircuit::Wire(), timing)),
      _lines{Line(_rest), Line(_rest), Line(_rest), Line(_rest), Line(_rest)} {}

void AmplifierDacLines::Convert(double clock_seconds, std::span<const double> dac_volts) {
  const double seconds = _clock.MoveTo(clock_seconds);
  ++_conversions;
  for (std::size_t dac = 0; dac < _lines.size(); ++dac) {
    const double volts = dac < dac_volts.size() ? dac_volts[dac] : 0.0;
    if (volts == _driven[dac]) continue;
    _driven[dac] = volts;
    Line& line = _lines[dac];
    line.steps.push_back({seconds, volts});
    if (line.steps.size() < kMostUnread) continue;
    // Steps lie in time order, so the first one young enough splits the list. With the newest at
    // 350 us, those before 150 us go, and base takes the volts of the last one dropped.
    const auto faded = std::ranges::find_if(
        line.steps, [&](const Step& step) { return step.seconds >= seconds - kFadedSeconds; });
    if (faded == line.steps.begin()) continue;
    line.base = std::prev(faded)->volts;
    line.steps.erase(line.steps.begin(), faded);
    line.restart = true;
  }
}

double AmplifierDacLines::Seen(int dac) {
  if (dac < 0 || dac >= kDacs) return 0.0;
  const auto d = static_cast<std::size_t>(dac);
  Line& line = _lines[d];
  if (line.read_at == _conversions) return _seen[d];
  line.read_at = _conversions;
  // With no step pending and the path at rest, the output cannot move, so the stored value stands.
  if (line.steps.empty() && !line.restart && line.path.AtRest()) return _seen[d];
  if (line.restart) {
    line.path = _rest;
    const double from = line.steps.empty() ? Seconds() : line.steps.front().seconds;
    line.path.Drive(from - kLongAgoSeconds, line.base);
    line.restart = false;
  }
  for (const Step& step : line.steps) line.path.Drive(step.seconds, step.volts);
  line.steps.clear();
  _seen[d] = line.path.Sample(Seconds() + _adcDelay);
  return _seen[d];
}

std::span<const double> AmplifierDacLines::Seen() {
  for (int dac = 0; dac < kDacs; ++dac) Seen(dac);
  return _seen;
}
