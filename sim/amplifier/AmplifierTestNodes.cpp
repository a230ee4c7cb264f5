/*
 * Follows the analog board model conversion by conversion to produce the stimulus channel and the
 * filtered current monitor. Convert refreshes the decoded switches only when the model's decoding
 * count has moved, then feeds and samples the signal paths. When filter 2 takes the multiplexer,
 * the caller must also pass each output to FilterMultiplexer before reading CurrentMonitor, which
 * otherwise returns the previous sample.
 */
#include "sim/amplifier/AmplifierTestNodes.h"

#include <limits>
#include <numbers>

namespace {

constexpr double kStimulusBufferHz = 60e3;
constexpr double kStimulusBufferQ = 0.6;
constexpr int kSourceLatch = 31;          // bit 3: filter 2 on the multiplexer
constexpr int kVoltageSourceLatch = 44;   // bit 2: filter 2 on the voltage monitor
constexpr int kBypassLatch = 29;          // bit 1: the current monitor bypasses filter 2
constexpr int kFilter2OffsetDac = 6;
constexpr int kHighQLatch = 39;           // bit 0

double Tau(double hz) { return 1.0 / (2.0 * std::numbers::pi * hz); }

} // namespace

AmplifierTestNodes::AmplifierTestNodes()
    : _stimulusPath(AnalogCircuit::Wire()),
      _filter2(AnalogCircuit::Wire()) {}

void AmplifierTestNodes::Convert(const AmplifierBoardModel &model,
                                 const AmplifierBoardElements &elements,
                                 const AmplifierDrive &drive) {
  // The stored count starts at -1, below any count from 0 up, so the first conversion decodes.
  if (model.Decodings() != _decodings) {
    Decode(model, elements);
    _decodings = model.Decodings();
  }
  const double seconds = model.Seconds();

  const double stimulus =
      drive.stimulus + (_external ? drive.external * _stimulusScale : 0.0);
  // Only a changed input is handed to the path; between changes it is merely sampled.
  if (stimulus != _stimulusInput) {
    _stimulusPath.Drive(seconds, stimulus);
    _stimulusInput = stimulus;
  }
  _stimulus = _stimulusPath.Sample(seconds + model.Timing().adc_delay_seconds);

  // The stimulus path above is driven and sampled even when this replaces its output, so its state
  // stays current for a switch back.
  if (_source == kVoltageSource) {
    FilterMultiplexer(seconds, model.Monitors().voltage);
    _stimulus = _filter2Output;
  }
}

void AmplifierTestNodes::Decode(const AmplifierBoardModel &model,
                                const AmplifierBoardElements &elements) {
  _external = model.ExternalStimulusOn(elements);
  // An old scale may remain while the external input is off, since Convert does not read it then.
  if (_external) _stimulusScale = DecodeStimulusScale(model.Truths().scale, elements);
  if (const double hz = model.StimulusFilterHz(elements); hz != _stimulusHz) {
    _stimulusPath.Retune(OnBoard(AnalogCircuit::RC(Tau(hz))
                                     .Then(AnalogCircuit::TwoPoleLowPass(kStimulusBufferHz, kStimulusBufferQ))
                                     .Then(AnalogCircuit::Gain(-1.0)),
                                 model.Timing()));
    _stimulusHz = hz;
  }

  // The multiplexer switch wins when both latches are set.
  _source = elements.LatchBit(kSourceLatch, 3)          ? kMultiplexerSource
            : elements.LatchBit(kVoltageSourceLatch, 2) ? kVoltageSource
                                                        : 0;
  // The bypass, offset and tuning keep their old values here; CurrentMonitor and Settled test the
  // source before they use them.
  if (_source == 0) return;
  _bypassed = elements.LatchBit(kBypassLatch, 1);
  // The zero lies between two codes: code 26 still leaves (26 - 26.4) x 2 mV = -0.8 mV.
  _offset = (elements.Element(kFilter2OffsetDac) - kFilter2OffsetZeroCode) *
            kFilter2OffsetVoltsPerCode;
  const std::array<double, 2> hz = model.Filter2Hz(elements);
  if (const std::array<double, 3> setting = {hz[0], hz[1], elements.LatchBit(kHighQLatch, 0) ? 1.0 : 0.0};
      setting != _filter2Setting) {
    _filter2.Retune(model.Filter2(elements));
    _filter2Setting = setting;
    // NaN compares unequal to every voltage, so the next call of FilterMultiplexer drives the
    // retuned filter even if its input has not changed.
    _filter2Input = std::numeric_limits<double>::quiet_NaN();
  }
}

bool AmplifierTestNodes::Settled() const {
  // With the multiplexer as source this is false whatever the paths do, because that input can
  // change without a new decoding or drive.
  return _stimulusPath.AtRest() &&
         (_source == 0 || (_source == kVoltageSource && _filter2.AtRest()));
}

void AmplifierTestNodes::FilterMultiplexer(double seconds, double volts) {
  if (volts != _filter2Input) {
    _filter2.Drive(seconds, volts);
    _filter2Input = volts;
  }
  _filter2Output = _filter2.Sample(seconds);
}

double AmplifierTestNodes::CurrentMonitor(double model_volts) const {
  if (_source == 0 || _bypassed) return model_volts;
  return _filter2Output + _offset;
}
