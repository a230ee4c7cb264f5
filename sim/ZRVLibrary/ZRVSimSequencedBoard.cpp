/*
 * Simulates the ZRV-24 and ZRV-28, boards that repeat a loaded sequence of steps at a fixed
 * interval. There is no thread: calls that depend on the sweep first run Advance, which carries
 * out the steps due by the simulated clock. A step may move one value from the output FIFO to a
 * line, then converts one input, which passes through a delay pipeline into the input FIFO. A
 * sweep needs Open, Initialize, a sequence and InitializeAcquisition before Start; output data
 * must be written after InitializeAcquisition, which empties both FIFOs.
 */
#include "sim/ZRVLibrary/ZRVSimSequencedBoard.h"

#include <algorithm>
#include <cstring>

#include "sim/ZRVLibrary/ZRVSimClock.h"
#include "sim/ZRVLibrary/ZRVSimConverter.h"
#include "sim/ZRVLibrary/ZRVSimStatus.h"

using namespace ZRVSimStatus;

namespace {

// What tells the two boards apart, as data.
struct Model {
  std::int32_t structureSize;  // bytes of the device record
  // SetSamplingInterval counts in these ticks: 10 ticks make a step of 10000 ns on a ZRV-24 and
  // 12500 ns on a ZRV-28.
  std::int64_t tickNanoseconds;
  std::int32_t fifoSamples;    // default depth
  std::int32_t maxMode;        // logic configurations 0..maxMode
};
constexpr Model kZRV24{384, 1000, 0x4000, 0};
constexpr Model kZRV28{512, 1250, 0x40000, 2};

// Any family other than kZRVSimZRV28 is treated as a ZRV-24.
const Model& ModelOf(std::int32_t family) { return family == kZRVSimZRV28 ? kZRV28 : kZRV24; }

// What Open writes at the start of the caller's device record.
struct DeviceHeader {
  std::uint32_t magic;
  std::int32_t family;
  std::int32_t board;
};
constexpr std::uint32_t kMagic = 0x5A525653;  // "ZRVS"

// Two separate ranges of three numbers are valid; 3 or 0xFFFF, for example, makes Open give
// kNoBoardAnswer.
bool BoardAnswers(std::int32_t board) {
  return (board >= 0 && board <= 2) || (board >= 0x10000 && board <= 0x10002);
}

// Indexed by the range codes 0 to 3, which SetRange enforces; range 2 means gain 5.
constexpr int kGain[] = {1, 2, 5, 10};

// The clipping lines of the amplifier boards on the board's one rack.
constexpr std::uint16_t kRackOneLines = 0xFF;

constexpr std::uint16_t kZRV28Last = 0x4000;
constexpr int kZRV28DigitalInput = 8;
constexpr int kZRV28Tlv = 4;
constexpr int kZRV28DigitalWord = 5;
// A ZRV-28 sends nothing until this many values wait in its output FIFO; a
// ZRV-24 sends a value only while another one follows it.
constexpr std::size_t kZRV28OutputStart = 3;
// The value sent counts as one of the two, so with five values queued four go out and the fifth
// waits until more are written.
constexpr std::size_t kZRV24OutputLookAhead = 2;

}  // namespace

ZRVSimSequencedBoard::ZRVSimSequencedBoard(std::int32_t family, ZRVSimWiring* wiring)
    : _family(family), _wiring(wiring) {
  _settings.fifo_samples = ModelOf(family).fifoSamples;
  _settings.racks = 1;
  _settings.call_seconds = kPciCallSeconds;
}

// Everything but the family returns to its initial state, including the settings, the counters and
// an open device.
void ZRVSimSequencedBoard::Reset(ZRVSimWiring* wiring) { *this = ZRVSimSequencedBoard(_family, wiring); }

// Only the pointer is kept, so the wiring must outlive its use here. It must not be null once
// steps run or IsClipping is called.
void ZRVSimSequencedBoard::SetWiring(ZRVSimWiring* wiring) { _wiring = wiring; }

// A new FIFO depth counts only from the next Open, which copies it to the capacity; the stall and
// counter settings are read afresh by the calls that use them.
void ZRVSimSequencedBoard::Configure(const ZRVSimSettings& settings) { _settings = settings; }

std::int32_t ZRVSimSequencedBoard::StructureSize() const { return ModelOf(_family).structureSize; }

// The pointer is compared with the one given to Open before its memory is read, so an unknown
// pointer is never dereferenced. The header test then catches a record overwritten since. Callers
// return any nonzero result, which relies on kOk being zero.
std::int32_t ZRVSimSequencedBoard::Check(const void* device) const {
  if (!_open || device == nullptr || device != _device) return kInvalidDevice;
  DeviceHeader header;
  std::memcpy(&header, device, sizeof header);
  return header.magic == kMagic && header.family == _family ? kOk : kInvalidDevice;
}

std::int32_t ZRVSimSequencedBoard::Open(void* device, std::int32_t board) {
  if (device == nullptr) return kBadArgument;
  if (!BoardAnswers(board)) return kNoBoardAnswer;
  if (_open) return kBusy;
  const DeviceHeader header{kMagic, _family, board};
  // Only the header is written; the rest of the caller's record stays as it was.
  std::memcpy(device, &header, sizeof header);
  _open = true;
  _device = device;
  _board = board;
  // At least one sample, even if the setting is zero or negative.
  _capacity = std::max(_settings.fifo_samples, 1);
  _initialised = false;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::Initialize(void* device, std::int32_t mode) {
  if (const std::int32_t status = Check(device)) return status;
  // Counted before the mode is checked, so rejected modes count as well.
  ++_initialisations;
  if (mode < 0 || mode > ModelOf(_family).maxMode) return kBadArgument;
  // A running sweep is ended rather than refused. The sequence must be loaded again afterwards,
  // while the sampling interval, ranges and DAC shifts survive.
  _running = false;
  ClearSweep();
  _outputs = ZRVSimOutputs{};
  _sequenceLength = 0;
  _mode = mode;
  _initialised = true;
  return kOk;
}

// The result is a size and not a status, so a bad device gives 0.
std::int32_t ZRVSimSequencedBoard::FIFOSize(void* device) const {
  return Check(device) == kOk ? _capacity : 0;
}

std::int32_t ZRVSimSequencedBoard::Close(void* device) {
  if (const std::int32_t status = Check(device)) return status;
  std::memset(device, 0, sizeof(DeviceHeader));
  _open = false;
  _device = nullptr;
  _running = false;
  _initialised = false;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::SetSamplingInterval(void* device, std::int32_t ticks) {
  if (const std::int32_t status = Check(device)) return status;
  if (_running) return kRunning;
  // Advance divides by the step time, so the interval must never be zero.
  if (ticks < 1) return kBadArgument;
  _ticks = ticks;
  return kOk;
}

// The clipping latch is left alone and so carries over into the next sweep until IsClipping reads
// it.
void ZRVSimSequencedBoard::ClearSweep() {
  _outputFifo.clear();
  _inputFifo.clear();
  _pipeline.clear();
  _fillUnread = 0;
  _outputStarted = false;
  _overflow = false;
  _injectedOverflow = false;
  _armed = false;
}

std::int32_t ZRVSimSequencedBoard::InitializeAcquisition(void* device) {
  if (const std::int32_t status = Check(device)) return status;
  if (!_initialised) return kNotInitialised;
  if (_running) return kRunning;
  ClearSweep();
  // Must come after ClearSweep, which disarms the board.
  _armed = true;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::SetSequence(void* device, std::int32_t length,
                                               const std::uint16_t* words) {
  if (const std::int32_t status = Check(device)) return status;
  if (!_initialised) return kNotInitialised;
  if (_running) return kRunning;
  if (words == nullptr || length < 1 || length > kZRVSimMaxSequence) return kBadArgument;
  // The ZRV-28 wraps at the word that carries the last-step bit, so a
  // sequence must carry it on its last word and on no other.
  if (IsZRV28()) {
    // With three words, bit 0x4000 must be clear on words 0 and 1 and set on word 2.
    for (std::int32_t i = 0; i < length; ++i) {
      if (((words[i] & kZRV28Last) != 0) != (i == length - 1)) return kBadArgument;
    }
  }
  std::copy(words, words + length, _sequence.begin());
  // The raw words are kept for Look, the decoded steps for the sweep, so that Advance need not
  // decode on every pass.
  std::transform(words, words + length, _steps.begin(), [this](std::uint16_t word) { return Decode(word); });
  _sequenceLength = length;
  // Only the first length steps are searched, because entries beyond them may remain from a longer
  // earlier sequence.
  _sequenceSends = std::any_of(_steps.begin(), _steps.begin() + length,
                               [](const Step& step) { return step.output != Output::kNone; });
  ++_sequenceLoads;
  return kOk;
}

// The delay in steps between a conversion and its arrival in the input FIFO. A ZRV-28 with four
// steps has 2 * 4 + 3 = 11; with one step it has 5, as the ZRV-24 has for any length.
int ZRVSimSequencedBoard::PipelineLength() const {
  if (!IsZRV28()) return 5;
  return _sequenceLength > 1 ? 2 * _sequenceLength + 3 : 5;
}

std::int32_t ZRVSimSequencedBoard::Start(void* device, std::int32_t trigger,
                                         std::int32_t outputEnable, std::int32_t option3,
                                         std::int32_t option4) {
  if (const std::int32_t status = Check(device)) return status;
  if (!_initialised) return kNotInitialised;
  if (_running) return kRunning;
  if (!_armed || _sequenceLength < 1 || _ticks < 1) return kNoSetUp;
  // Arming is used up, so each Start needs its own InitializeAcquisition.
  _armed = false;
  _startArguments = {trigger, outputEnable, option3, option4};
  // Filling the pipeline makes the first samples of a sweep fill values; _fillUnread remembers how
  // many the host has yet to read.
  _pipeline.assign(static_cast<std::size_t>(PipelineLength()), kPipelineFill);
  _fillUnread = PipelineLength();
  _stepsDone = 0;
  _startTime = ZRVSimClock::Now();
  _waitingForTrigger = trigger != 0;
  _running = true;
  return kOk;
}

void ZRVSimSequencedBoard::Trigger() {
  if (!_running || !_waitingForTrigger) return;
  _waitingForTrigger = false;
  // Restarts time at the trigger, so the wait does not count as steps due.
  _startTime = ZRVSimClock::Now();
}

ZRVSimSequencedBoard::Step ZRVSimSequencedBoard::Decode(std::uint16_t word) const {
  Step step{Output::kNone, 0, false, 0};
  if (!IsZRV28()) {
    step.digitalInput = (word & 0x20) != 0;
    // Channel fields are inverted on the ZRV-24: word 0x0A has 2 in its low bits and 1 in bits 3
    // and 4, giving ADC 5 and DAC 2.
    step.adc = 7 - (word & 7);
    step.output = (word & 0x40) != 0 ? Output::kBothPorts : Output::kDac;
    step.dac = 3 - ((word >> 3) & 3);
    return step;
  }
  // ADC in bits 7 to 10, output in bits 11 to 13. Word 0x2900 reads ADC 2 and sends to the user
  // port (5); outputs 6 and 7 send nothing.
  const int adc = (word >> 7) & 0xF;
  step.digitalInput = adc == kZRV28DigitalInput;
  step.adc = adc;
  const int output = (word >> 11) & 7;
  if (output < 4) {
    step.output = Output::kDac;
    step.dac = output;
  } else if (output == kZRV28Tlv) {
    step.output = Output::kTlv;
  } else if (output == kZRV28DigitalWord) {
    step.output = Output::kUser;
  }
  return step;
}

// Must agree with the conditions in SendOutput: Advance skips steps when this is false, and would
// lose output if a value could still have moved.
bool ZRVSimSequencedBoard::OutputCanMove() const {
  if (_startArguments[1] == 0 || !_sequenceSends) return false;
  if (IsZRV28()) return _outputStarted ? !_outputFifo.empty() : _outputFifo.size() >= kZRV28OutputStart;
  return _outputFifo.size() >= kZRV24OutputLookAhead;
}

void ZRVSimSequencedBoard::SendOutput(const Step& step) {
  if (_startArguments[1] == 0 || step.output == Output::kNone) return;
  if (IsZRV28()) {
    // Once started, the ZRV-28 sends down to the last value, and after running dry it sends a
    // single new value at once.
    if (!_outputStarted && _outputFifo.size() >= kZRV28OutputStart) _outputStarted = true;
    if (!_outputStarted || _outputFifo.empty()) return;
  } else if (_outputFifo.size() < kZRV24OutputLookAhead) {
    return;
  }
  const std::int16_t value = _outputFifo.front();
  _outputFifo.pop_front();
  const auto word = static_cast<std::uint16_t>(value);
  switch (step.output) {
    case Output::kDac: _outputs.dac_volts[step.dac] = ZRVSimConverter::DacVolts(value); break;
    case Output::kUser: _outputs.user_digital[0] = word; break;
    case Output::kTlv: _outputs.tlv_digital[0] = word; break;
    case Output::kBothPorts:
      _outputs.user_digital[0] = word;
      _outputs.tlv_digital[0] = word;
      break;
    case Output::kNone: break;
  }
}

std::int16_t ZRVSimSequencedBoard::Convert(const Step& step) {
  // Cleared first so that lines from an earlier look cannot be latched again.
  _inputs.clipping_lines = 0;
  // A step converts one ADC input, or none when it reads the digital port.
  _outputs.adcs_read = step.digitalInput ? std::uint16_t{0} : static_cast<std::uint16_t>(1u << step.adc);
  _wiring->Sample(_outputs, _inputs);
  _clipped = _clipped || (_inputs.clipping_lines & kRackOneLines) != 0;
  // Port bits are returned as they are, without gain or a range check.
  if (step.digitalInput) return static_cast<std::int16_t>(_inputs.user_digital[0]);
  const int gain = IsZRV28() ? kGain[_ranges[static_cast<std::size_t>(step.adc)]] : 1;
  bool clipped = false;
  const std::int16_t code = ZRVSimConverter::AdcCode(_inputs.adc_volts[step.adc], gain, clipped);
  _clipped = _clipped || clipped;
  return code;
}

void ZRVSimSequencedBoard::RunStep(const Step& step) {
  // Output goes first, so the conversion of the same step sees the line just driven.
  SendOutput(step);
  // One in and one out keeps the pipeline's length constant: with length 5, the value converted at
  // step 0 leaves at step 5.
  _pipeline.push_back(Convert(step));
  const std::int16_t converted = _pipeline.front();
  _pipeline.pop_front();
  // A full FIFO keeps its old samples and loses the new one.
  if (static_cast<std::int32_t>(_inputFifo.size()) >= _capacity) {
    _overflow = true;
  } else {
    _inputFifo.push_back(converted);
  }
}

void ZRVSimSequencedBoard::Advance() {
  if (!_running || _waitingForTrigger) return;
  const std::int64_t stepNanoseconds = _ticks * ModelOf(_family).tickNanoseconds;
  // Whole steps only: 95000 ns after the start, with steps of 10000 ns, nine are due.
  const std::int64_t due = ZRVSimClock::NanosecondsSince(_startTime) / stepNanoseconds;
  if ((_settings.stalled_units & 1) != 0) {
    // Stalled steps count as done without moving data, so they are not made up when the stall
    // ends.
    _stepsDone = due;
    return;
  }
  while (_stepsDone < due) {
    // Once the input FIFO is full and no output can move, further steps
    // change nothing but the overflow flag.
    if (static_cast<std::int32_t>(_inputFifo.size()) >= _capacity && !OutputCanMove()) {
      _overflow = true;
      _stepsDone = due;
      return;
    }
    // The wiring gets the step's own instant, not the time of the call, so a late call that
    // catches up many steps still samples each at its proper time.
    _outputs.sweep_seconds = static_cast<double>(_stepsDone * stepNanoseconds) * 1e-9;
    _outputs.clock_seconds = _startTime + _outputs.sweep_seconds;
    RunStep(_steps[static_cast<std::size_t>(_stepsDone % _sequenceLength)]);
    ++_stepsDone;
  }
}

std::int32_t ZRVSimSequencedBoard::WriteFIFO(void* device, std::int32_t count,
                                             const std::int16_t* samples) {
  if (const std::int32_t status = Check(device)) return status;
  if (count < 0 || (count > 0 && samples == nullptr)) return kBadArgument;
  // Steps already due may free room, so they run before the space is checked. The write is then
  // all or nothing.
  Advance();
  if (count > _capacity - static_cast<std::int32_t>(_outputFifo.size())) return kOutputFull;
  _outputFifo.append({samples, static_cast<std::size_t>(count)});
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::GetFIFOReadAvailable(void* device, std::int32_t* count) {
  if (const std::int32_t status = Check(device)) return status;
  if (count == nullptr) return kBadArgument;
  // The count leaves out unread fill and can be negative: with a pipeline of 5 it is -3 after two
  // steps and 3 after eight. ReadFIFO still delivers the fill first.
  Advance();
  *count = _settings.garbage_counter != 0
               ? 0x7FFFFFFF
               : static_cast<std::int32_t>(_inputFifo.size()) - _fillUnread;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::ReadFIFO(void* device, std::int32_t count,
                                            std::int16_t* samples) {
  if (const std::int32_t status = Check(device)) return status;
  if (count < 0 || (count > 0 && samples == nullptr)) return kBadArgument;
  Advance();
  // Compared with the whole FIFO, fill included, so more can be read than GetFIFOReadAvailable
  // reports. On an underrun nothing is taken.
  if (count > static_cast<std::int32_t>(_inputFifo.size())) return kInputUnderrun;
  _inputFifo.Take({samples, static_cast<std::size_t>(count)});
  // Fill lies at the front, so reads use it up first. Reading 3 of 8 samples with 5 of fill leaves
  // 2, and the available count stays at 3.
  _fillUnread = std::max(0, _fillUnread - count);
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::IsClipping(void* device, std::int32_t* flag) {
  if (const std::int32_t status = Check(device)) return status;
  if (flag == nullptr) return kBadArgument;
  Advance();
  // The wiring is also asked directly, so clipping shows even when no sweep runs.
  _clipped = _clipped || (_wiring->ClippingLines(ZRVSimClock::Now()) & kRackOneLines) != 0;
  *flag = _clipped ? 1 : 0;
  _clipped = false;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::GetFIFOOverflow(void* device, std::int32_t* flag) {
  if (const std::int32_t status = Check(device)) return status;
  if (flag == nullptr) return kBadArgument;
  Advance();
  *flag = _overflow || _injectedOverflow ? 1 : 0;
  // An injected overflow is reported once; a real one stays until the sweep is cleared.
  _injectedOverflow = false;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::Stop(void* device) {
  if (const std::int32_t status = Check(device)) return status;
  // Runs while the sweep still counts as running, so samples due up to now reach the input FIFO,
  // where they stay readable after the stop.
  Advance();
  _running = false;
  _waitingForTrigger = false;
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::SetDACShift(void* device, const std::int32_t* shifts) {
  if (const std::int32_t status = Check(device)) return status;
  if (shifts == nullptr) return kBadArgument;
  // Mode 2 exists only on the ZRV-28, so a ZRV-24 always gets kWrongMode.
  if (!_initialised || _mode != 2) return kWrongMode;
  std::copy_n(shifts, _dacShifts.size(), _dacShifts.begin());
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::SetRange(void* device, const std::int32_t* ranges) {
  if (const std::int32_t status = Check(device)) return status;
  if (ranges == nullptr) return kBadArgument;
  // All entries are checked before any is stored, so a bad one leaves the old ranges whole.
  if (std::any_of(ranges, ranges + _ranges.size(), [](std::int32_t range) { return range < 0 || range > 3; })) {
    return kBadArgument;
  }
  // Steps already due must convert with the old gains before the new ones take effect.
  Advance();
  std::copy_n(ranges, _ranges.size(), _ranges.begin());
  return kOk;
}

std::int32_t ZRVSimSequencedBoard::SetExternalTriggerMode(void* device, std::int32_t first,
                                                          std::int32_t second) {
  if (const std::int32_t status = Check(device)) return status;
  if (!_initialised) return kNotInitialised;
  _externalTriggerMode = {first, second};
  return kOk;
}

void ZRVSimSequencedBoard::Look(ZRVSimBoardState& state) {
  Advance();
  state.open = _open;
  state.board_number = _board;
  state.initialised = _initialised;
  state.initialisations = _initialisations;
  state.mode = _mode;
  state.running = _running;
  state.waiting_for_trigger = _waitingForTrigger;
  state.outputs = _outputs;
  state.ticks = _ticks;
  std::copy(_startArguments.begin(), _startArguments.end(), state.start_arguments);
  // The whole array is copied below, but only this many words belong to the current sequence.
  state.sequence_length = _sequenceLength;
  std::copy(_sequence.begin(), _sequence.end(), state.sequence);
  state.sequence_loads = _sequenceLoads;
  std::copy(_ranges.begin(), _ranges.end(), state.ranges);
  std::copy(_dacShifts.begin(), _dacShifts.end(), state.dac_shifts);
  std::copy(_externalTriggerMode.begin(), _externalTriggerMode.end(), state.external_trigger_mode);
  state.output_fifo = static_cast<std::int32_t>(_outputFifo.size());
}
