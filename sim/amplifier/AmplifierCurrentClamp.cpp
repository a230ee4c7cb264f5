/*
 * Carries a board's current-clamp stages from one conversion to the next and records what
 * multiplexer channels 9, 10 and 15 then show. Convert empties those channels, runs the routine
 * for the board's kind, which fills the ones it drives, and keeps the time for the next stretch;
 * Mux hands out the result. True boards use the tracking lag and the step stage, the other two
 * kinds the step and the monitor stage. Conversions have to come in order of time, because the
 * tracking lag runs on the difference between two of them.
 */
#include "sim/amplifier/AmplifierCurrentClamp.h"

#include <algorithm>

namespace {

constexpr int kScaleLatch = 24;     // bit 0 the CC scale, bit 3 current clamp (true CC)
constexpr int kTrackTauLatch = 25;
constexpr int kTestRouteLatch = 26;  // bit 1 the test DAC at the probe
constexpr int kStageLatch = 32;      // bit 2 the stimulus DAC as source, bit 3 the stage on / the old scale's bit 1
constexpr int kModeLatch = 33;       // bits 0-1 fast paths, bit 0 old scale bit 0, bit 1 voltage clamp, bit 3 current clamp
constexpr int kLowGainLatch = 44;    // bit 0 the low-gain current clamp
constexpr int kHoldDac = 14;
constexpr int kHoldMidScale = 2047;
constexpr double kHoldVoltsPerUnit = 1e-4;
constexpr int kFastSpeedFactor = 10;
// The nibbles of latch 25 for tracking indices 1-5.
constexpr std::array<int, 5> kTrackTauNibble = {14, 12, 8, 13, 9};

constexpr int kMuxOldPath = 9;
constexpr int kMuxStimulus = 10;
constexpr int kMuxTestAtProbe = 15;

}  // namespace

// The match is exact, so a letter not listed here, a lower-case one included, counts as true
// current clamp.
CurrentClampKind CurrentClampKindOf(char letter) {
  if (letter == 'A' || letter == 'B' || letter == 'P') return CurrentClampKind::kOld;
  if (letter == 'C' || letter == 'D' || letter == 'Z') return CurrentClampKind::kFast;
  return CurrentClampKind::kTrue;
}

double AmplifierCurrentClamp::TrackingTau(const AmplifierBoardElements& elements, const CurrentClampTruths& truths,
                                          const CurrentClampFaults& faults) {
  // The position in the table plus one is the index, which keeps 0 for a value that isn't there.
  // Latch value 8 stands third, so it gives index 3, by default 1 s times its fault factor.
  const auto* nibble = std::find(kTrackTauNibble.begin(), kTrackTauNibble.end(), elements.Element(kTrackTauLatch));
  const auto index = nibble == kTrackTauNibble.end() ? 0 : static_cast<std::size_t>(nibble - kTrackTauNibble.begin()) + 1;
  return truths.tracking_tau[index] * faults.tracking_tau[index];
}

double AmplifierCurrentClamp::HoldVolts(const AmplifierBoardElements& elements) {
  // The scale runs downwards: 2047 gives 0 V, 1047 gives 0.1 V, and values above 2047 give
  // negative volts.
  return (kHoldMidScale - elements.Element(kHoldDac)) * kHoldVoltsPerUnit;
}

AmplifierCurrentClamp::AmplifierCurrentClamp(char letter, const AnalogBoardTiming& timing)
    : _kind(CurrentClampKindOf(letter)), _stage(timing), _vmon(timing) {}

AmplifierCurrentClamp::Stage::Stage(const AnalogBoardTiming& timing)
    : _timing(timing), _path(OnBoard(AnalogCircuit::Wire(), timing)) {}

double AmplifierCurrentClamp::Stage::Run(double seconds, double tau, double volts) {
  // A stage at rest stays where it is.
  if (tau == _tau && volts == _input && _path.AtRest()) return _output;
  // _tau starts at 0, which matches the wire the constructor builds, so a path is retuned only on
  // a real change. The new time constant goes in before the new input, and the sample comes last.
  if (tau != _tau) {
    _path.Retune(OnBoard(tau > 0.0 ? AnalogCircuit::RC(tau) : AnalogCircuit::Wire(), _timing));
    _tau = tau;
  }
  if (volts != _input) {
    _path.Drive(seconds, volts);
    _input = volts;
  }
  _output = _path.Sample(seconds + _timing.adc_delay_seconds);
  return _output;
}

void AmplifierCurrentClamp::Stage::Rest() {
  // The input is tested as well, since a stage settled under a steady voltage is at rest but still
  // charged. The fresh stage has _tau 0 again, so the next Run with a time constant retunes it.
  if (_input != 0.0 || !_path.AtRest()) *this = Stage(_timing);
}

void AmplifierCurrentClamp::Convert(const AmplifierBoardElements& elements, const AmplifierDrive& drive,
                                    double seconds, const CurrentClampTruths& truths,
                                    const CurrentClampFaults& faults) {
  // A channel the routine below doesn't set must read as empty, not show the previous conversion's
  // value.
  for (const int channel : {kMuxOldPath, kMuxStimulus, kMuxTestAtProbe}) _mux[channel].reset();
  switch (_kind) {
    case CurrentClampKind::kTrue: ConvertTrue(elements, drive, seconds, truths, faults); break;
    case CurrentClampKind::kFast: ConvertFast(elements, drive, seconds, truths, faults); break;
    case CurrentClampKind::kOld: ConvertOld(elements, drive, seconds, truths, faults); break;
  }
  _lastSeconds = seconds;
  _started = true;
}

std::optional<AmplifierCurrentClamp::Shown> AmplifierCurrentClamp::Mux(int channel) const {
  return channel >= 0 && channel < static_cast<int>(_mux.size()) ? _mux[static_cast<std::size_t>(channel)]
                                                                  : std::nullopt;
}

void AmplifierCurrentClamp::ConvertTrue(const AmplifierBoardElements& elements, const AmplifierDrive& drive,
                                        double seconds, const CurrentClampTruths& truths,
                                        const CurrentClampFaults& faults) {
  // Outside current clamp the tracking sits at the hold.
  const bool currentClamp = elements.LatchBit(kScaleLatch, 3);
  // The lag runs before its input is updated, so the past stretch is followed with the hold that
  // applied during it. If the hold steps from 0 to 0.1 V in current clamp, channel 10 shows 1 V at
  // the default gain of 10, and about 0.37 V one time constant later. The first conversion has no
  // earlier time and runs a stretch of 0.
  _tracking.Run(_started ? seconds - _lastSeconds : 0.0, currentClamp ? TrackingTau(elements, truths, faults) : 0.0);
  _tracking.input = HoldVolts(elements);
  if (!currentClamp) _tracking.output = _tracking.input;
  const double step = _stage.Run(seconds, truths.step_tau * faults.step_tau,
                                 elements.LatchBit(kTestRouteLatch, 1) ? truths.step_gain * drive.test : 0.0);
  if (currentClamp) {
    _mux[kMuxStimulus] = Shown{truths.tracking_gain * (_tracking.input - _tracking.output), truths.feed_through};
  }
  // The stage above runs whether or not this holds, so its charge is up to date when the channel
  // appears. Current clamp is read from latch 33 here, while the tracking goes by latch 24.
  if (elements.LatchBit(kTestRouteLatch, 1) && !elements.LatchBit(kLowGainLatch, 0) &&
      elements.LatchBit(kModeLatch, 1) && !elements.LatchBit(kModeLatch, 3)) {
    _mux[kMuxTestAtProbe] = Shown{step};
  }
  _mux[kMuxOldPath] = Shown{0.0, truths.scale_gains[elements.LatchBit(kScaleLatch, 0) ? 1 : 0]};
}

void AmplifierCurrentClamp::ConvertFast(const AmplifierBoardElements& elements, const AmplifierDrive& drive,
                                        double seconds, const CurrentClampTruths& truths,
                                        const CurrentClampFaults& faults) {
  const bool on = elements.LatchBit(kStageLatch, 3);
  const bool slow = elements.LatchBit(kModeLatch, 0);
  // Bit 0 of latch 33 sets the speed and is also the low bit of the stimulus path below. With the
  // defaults, paths 1 and 3 therefore run at 8 ms, and paths 0 and 2 at 0.8 ms.
  const double tau = truths.fast_step_tau / (slow ? 1 : kFastSpeedFactor);
  const double stage = _stage.Run(seconds, tau, on ? -truths.fast_step_gain * drive.test : 0.0);
  const bool vmon = on && elements.LatchBit(kModeLatch, 3);
  const double monitor = _vmon.Run(seconds, tau, vmon ? -truths.fast_vmon_gain * drive.test : 0.0);
  const auto path = static_cast<std::size_t>(elements.Element(kModeLatch) & 3);
  const double gain = faults.fast_stimulus_dead[path] ? 0.0 : truths.fast_stimulus_gains[path];
  // Switching the stage off only takes its input to 0, so its remaining charge still shows here as
  // it decays, beside the test DAC's feed-through.
  _mux[kMuxOldPath] = Shown{stage, -gain, on ? 0.0 : truths.fast_feed_through};
  if (vmon) _mux[kMuxStimulus] = Shown{monitor};
}

void AmplifierCurrentClamp::ConvertOld(const AmplifierBoardElements& elements, const AmplifierDrive& drive,
                                       double seconds, const CurrentClampTruths& truths,
                                       const CurrentClampFaults& faults) {
  // The stimulus DAC as the stimulus source drives the stage while the
  // voltage clamp's switch is open; the voltage clamp holds it at rest.
  const bool driven = elements.LatchBit(kStageLatch, 2) && !elements.LatchBit(kModeLatch, 1);
  if (!driven) {
    _stage.Rest();
    _vmon.Rest();
    // Channel 9 is set to a reading of 0 V, whereas channel 10 stays empty.
    _mux[kMuxOldPath] = Shown{};
    return;
  }
  // Latch 32 bit 3 alone gives scale 2, with a default stimulus gain of 0.0998.
  const auto scale = static_cast<std::size_t>((elements.LatchBit(kStageLatch, 3) ? 2 : 0) |
                                              (elements.LatchBit(kModeLatch, 0) ? 1 : 0));
  const double tau = truths.old_tau * faults.old_tau;
  // The stage's current, and its voltage as the monitor shows it.
  const double current = truths.old_stimulus_gains[scale] * drive.stimulus + truths.old_offset_volts;
  const double step = truths.old_step_gain * faults.old_step_gain * drive.test;
  // The offset is added after the scale's gain, so it is the same on every scale. With the
  // defaults, no stimulus and 0.1 V from the test DAC, the stage heads for -(0.247 + 0.0187) =
  // -0.2657 V and the monitor for -(0.239 + 0.187) = -0.426 V.
  _mux[kMuxOldPath] = Shown{_stage.Run(seconds, tau, -(step + current))};
  _mux[kMuxStimulus] =
      Shown{_vmon.Run(seconds, tau, -(truths.old_vmon_gain * drive.test + truths.old_vmon_current_gain * current))};
}
