/*
 * Keeps the table of plugged cables and steps the sample-and-hold from one conversion to the next.
 * Moving an output cable or the sample-and-hold's own rebuilds the map of AD lines, which OnLine
 * then only looks up. Convert leaves behind the follow state, the held level and the feed-through
 * that SampleHold and Held read, so it has to run before them in a conversion.
 */
#include "sim/amplifier/AmplifierConnections.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kTestOutputLatch = 45;  // bit 0 the test-DAC output

}  // namespace

AmplifierConnections::AmplifierConnections() { PullAll(); }

// The line map needs no rebuild here, as Input reads this table directly. The board indexes it
// unchecked and must be 0 to 3.
void AmplifierConnections::PlugInput(int board, FrontInput input, int dac) {
  _inputs[static_cast<std::size_t>(board)][static_cast<std::size_t>(input)] = dac;
}

void AmplifierConnections::PlugOutput(int board, FrontOutput output, int line) {
  _outputs[static_cast<std::size_t>(board)][static_cast<std::size_t>(output)] = line;
  MapLines();
}

void AmplifierConnections::PlugSampleHold(int line) {
  _sampleHoldLine = line;
  MapLines();
}

void AmplifierConnections::PullAll() {
  for (auto& inputs : _inputs) inputs.fill(-1);
  for (auto& outputs : _outputs) outputs.fill(-1);
  _sampleHoldLine = -1;
  MapLines();
}

void AmplifierConnections::MapLines() {
  for (int line = 0; line < kAdLines; ++line) _onLine[static_cast<std::size_t>(line)] = Find(line);
}

void AmplifierConnections::Convert(const AmplifierBoardElements* selected, double seconds,
                                   const SampleHoldTruths& truths, const ConnectionFaults& faults,
                                   AmplifierDacLines& lines) {
  const double dt = seconds - _lastSeconds;
  _lastSeconds = seconds;
  _feedThrough = truths.feed_through;
  const bool follows = selected != nullptr && selected->LatchBit(kTestOutputLatch, 0) && !faults.sample_hold_dead;
  // The level it holds is the one it followed last.
  if (std::exchange(_follows, follows) && !follows) _held = lines.Seen(0);
  if (follows || _held == 0.0) return;
  const double droop = truths.droop * faults.sample_hold_droop * dt;
  // The level stops at 0 instead of crossing it. With 0.05 V/s and a fault factor of 1, 2 s take
  // off 0.1 V: -0.3 V becomes -0.2 V, and 0.08 V becomes 0.
  _held = std::fabs(_held) <= droop ? 0.0 : _held - std::copysign(droop, _held);
}

double AmplifierConnections::SampleHold(AmplifierDacLines& lines) const {
  return _follows ? lines.Seen(0) : _held + _feedThrough * lines.Seen(0);
}

// When several cables share a line, the sample-and-hold wins, then the lowest board, then the
// first output in enum order.
std::optional<AmplifierConnections::Source> AmplifierConnections::Find(int line) const {
  if (line == _sampleHoldLine) return Source{-1, FrontOutput::kVoltageMonitor};
  for (int board = 0; board < kBoards; ++board) {
    for (int output = 0; output < 3; ++output) {
      if (_outputs[static_cast<std::size_t>(board)][static_cast<std::size_t>(output)] == line) {
        return Source{board, static_cast<FrontOutput>(output)};
      }
    }
  }
  return std::nullopt;
}
