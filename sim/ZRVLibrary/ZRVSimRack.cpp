/*
 * Simulates a device of one or two racks without a thread of its own: calls that need the present
 * state first work through the conversions that have fallen due on the clock. A streamed run goes
 * through OpenDevice, InitDevice, SetChannels, UpdateChannels and Start, with ReadWriteFIFO
 * filling output queues and emptying input queues until Stop. AsyncIO and SingleScan work on the
 * lines directly and are refused during a run. Both paths drive outputs into one shared record and
 * let the wiring derive the inputs from it. Nothing here locks, so callers must hold the library's
 * lock.
 */
#include "sim/ZRVLibrary/ZRVSimRack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "sim/ZRVLibrary/ZRVSimClock.h"
#include "sim/ZRVLibrary/ZRVSimConverter.h"
#include "sim/ZRVLibrary/ZRVSimStatus.h"

using namespace ZRVSimStatus;
using namespace ZRVLibraryCalls;

namespace {

// In samples of two bytes: 0x100000 samples make a FIFO of 2097152 bytes. A size given through
// GlobalConfig takes precedence.
constexpr std::int32_t kDefaultFifoSamples = 0x100000;
constexpr std::uint32_t kDefaultMasterSerial = (840u << 16) | 1234u;
constexpr std::uint32_t kNoSerial = 0xFFFFFFFF;

// Separate bits of the overflow word, so one answer can carry several. The first two are latched
// during a run; kOutputDone is worked out anew at each request.
constexpr std::uint32_t kInputOverflow = 0x10000;
constexpr std::uint32_t kOutputUnderflow = 0x100000;
constexpr std::uint32_t kOutputDone = 0x1;

// What a single read charges to the clock: one conversion.
constexpr double kSingleConversionSeconds = 10e-6;
// The single-scan records count their intervals in ticks of 5 us.
constexpr double kScanTickSeconds = 5e-6;
constexpr int kDacsPerRack = 4;
constexpr int kAdcsPerRack = 8;

bool BoardAnswers(std::int32_t board) { return board >= 0 && board <= 5; }

bool ValidDirection(std::int32_t direction) { return direction == 0 || direction == 1; }

// Run times are kept as whole nanoseconds so that repeated periods add up without drift. The value
// must be finite, which SetChannels checks before it converts.
std::int64_t Nanoseconds(double seconds) { return std::llround(seconds * 1e9); }

}  // namespace

ZRVSimRack::ZRVSimRack(ZRVSimWiring* wiring) : _wiring(wiring) {
  _settings.fifo_samples = kDefaultFifoSamples;
  _settings.racks = 1;
  _settings.master_serial = kDefaultMasterSerial;
  _settings.slave_serial = kNoSerial;
  _settings.call_seconds = kOpticalLinkCallSeconds;
}

// Assigns in place, so the object keeps its address, which is also the handle given to the host.
// Settings, set-up and latched flags are all replaced.
void ZRVSimRack::Reset(ZRVSimWiring* wiring) { *this = ZRVSimRack(wiring); }

void ZRVSimRack::SetWiring(ZRVSimWiring* wiring) { _wiring = wiring; }

void ZRVSimRack::Configure(const ZRVSimSettings& settings) {
  // The rack count and FIFO size in the settings are read only by OpenDevice, so changing them
  // affects the next opening. Stalled units and serial numbers are read at each use and change at
  // once.
  _settings = settings;
  _linkFailuresLeft = settings.optical_link_failures;
}

// The handle is this object's own address, valid only while the device is open. Callers test the
// result as a condition, which relies on kOk being zero.
std::int32_t ZRVSimRack::Check(const void* handle) const {
  return _open && handle == this ? kOk : kInvalidDevice;
}

// Turns a channel number into a line. Analog numbers run on across the racks: input 11 is in rack
// 11 / 8 = 1, and output 5 in rack 5 / 4 = 1. Other numbers are looked up in the port tables. The
// line may have been written even when the result is false.
bool ZRVSimRack::Resolve(bool output, std::int32_t channel, Line& line) const {
  struct Port {
    std::int32_t channel;
    Line::Kind kind;
    int rack;
  };
  static constexpr Port kOutputPorts[] = {
      {8, Line::kFast, 0}, {9, Line::kTlv, 0}, {10, Line::kUser, 0}, {12, Line::kTlv, 1}, {13, Line::kUser, 1}};
  static constexpr Port kInputPorts[] = {
      {26, Line::kFast, 0}, {27, Line::kUser, 0}, {28, Line::kTlv, 0}, {30, Line::kUser, 1}, {31, Line::kTlv, 1}};
  const int perRack = output ? kDacsPerRack : kAdcsPerRack;
  if (channel >= 0 && channel < 2 * perRack) {
    line = {Line::kAnalog, channel, channel / perRack};
  } else {
    // Both tables need the same length: only then is this a reference to an array, which the
    // search and std::end require.
    const auto& ports = output ? kOutputPorts : kInputPorts;
    const auto port = std::ranges::find(ports, channel, &Port::channel);
    if (port == std::end(ports)) return false;
    line = {port->kind, 0, port->rack};
  }
  // Lines of the second rack exist only when the device was opened with two racks.
  return line.rack < _racks;
}

bool ZRVSimRack::Stalled(const Line& line) const {
  // Bit n of the setting stalls rack n, and with it all of that rack's channels in a run.
  return (_settings.stalled_units & (1u << line.rack)) != 0;
}

void ZRVSimRack::Drive(const Line& line, std::int32_t value) {
  // Only the low 16 bits count. A DAC takes them as signed, so 65535 becomes code -1, or -1/3200
  // V.
  const auto word = static_cast<std::uint16_t>(value);
  switch (line.kind) {
    case Line::kAnalog:
      _outputs.dac_volts[line.index] = ZRVSimConverter::DacVolts(static_cast<std::int16_t>(word));
      break;
    case Line::kUser: _outputs.user_digital[line.rack] = word; break;
    case Line::kTlv: _outputs.tlv_digital[line.rack] = word; break;
    case Line::kFast: _outputs.fast_digital = word; break;
  }
  // A digital change is shown to the wiring at once. A DAC change only marks the last look as out
  // of date, and the wiring meets it at the next look.
  if (line.kind != Line::kAnalog) See(0);
  else _lookStands = false;
}

// Lets the wiring work out the inputs from the present outputs and remembers the instant, so that
// Convert can reuse the look. Bit n of adcs_read says that ADC n converts now.
void ZRVSimRack::See(std::uint16_t adcs_read) {
  _outputs.adcs_read = adcs_read;
  _lookStands = true;
  _lookInstant = _outputs.clock_seconds;
  // Cleared first, so that lines left over from an earlier look are not latched again.
  _inputs.clipping_lines = 0;
  _wiring->Sample(_outputs, _inputs);
  LatchClippingLines(_inputs.clipping_lines);
}

// Bits 0-3 of the lines belong to rack 0 and bits 8-11 to rack 1. Bit 9, for instance, is rack 1's
// board 1, which is pair 2 and sets bit 16 + 2 = 18 of the clipping word.
void ZRVSimRack::LatchClippingLines(std::uint16_t lines) {
  // Rack boards 0-3 light the clipping pairs 0, 2, 3, 1 of their rack.
  static constexpr int kPairOfBoard[] = {0, 2, 3, 1};
  if (lines == 0) return;
  for (int rack = 0; rack < 2; ++rack) {
    for (int board = 0; board < 4; ++board) {
      if ((lines >> (8 * rack + board) & 1) != 0) _clipping |= 1u << (16 * rack + kPairOfBoard[board]);
    }
  }
}

std::int32_t ZRVSimRack::Read(const Line& line) {
  // A single analog read converts its own input alone, a digital one none.
  See(line.kind == Line::kAnalog ? static_cast<std::uint16_t>(1u << line.index) : std::uint16_t{0});
  return LineValue(line);
}

// Takes the value from the last look without sampling again, so See must have run for this
// instant. An analog value beyond the codes also latches its clipping bit.
std::int32_t ZRVSimRack::LineValue(const Line& line) {
  switch (line.kind) {
    case Line::kAnalog: {
      bool clipped = false;
      const std::int16_t code = ZRVSimConverter::AdcCode(_inputs.adc_volts[line.index], 1, clipped);
      if (clipped) InjectClipping(line.index);
      return code;
    }
    case Line::kUser: return _inputs.user_digital[line.rack];
    case Line::kTlv: return _inputs.tlv_digital[line.rack];
    case Line::kFast: return _inputs.fast_digital;
  }
  return 0;
}

void ZRVSimRack::InjectClipping(std::int32_t input) {
  if (input < 0 || input >= 2 * kAdcsPerRack) return;
  // Two neighbouring inputs share a bit: inputs 12 and 13 both give 16 * 1 + 2 = 18. The bit stays
  // set until GetState reports it.
  _clipping |= 1u << (16 * (input / kAdcsPerRack) + (input % kAdcsPerRack) / 2);
}

// Needs no open device. The size is only noted here and takes effect at the next OpenDevice; fewer
// than two bytes would not hold one sample.
std::int32_t ZRVSimRack::GlobalConfig(const GlobalConfigRecord* config) {
  if (config == nullptr || config->fifo_bytes < 2) return kBadArgument;
  _lastConfig = *config;
  _configuredFifoBytes = config->fifo_bytes;
  return kOk;
}

std::int32_t ZRVSimRack::OpenDevice(std::int32_t deviceType, std::int32_t board,
                                    std::int32_t flags, void** handle) {
  if (handle == nullptr || deviceType != kDeviceTypeRack || flags != kOpenFlags) return kBadArgument;
  if (!BoardAnswers(board)) return kNoBoardAnswer;
  // There is one device whatever the board number, so a second open is refused until CloseDevice.
  if (_open) return kBusy;
  *handle = this;
  _open = true;
  _board = board;
  _racks = std::clamp(_settings.racks, 1, 2);
  // A size from GlobalConfig wins over the settings. The doubling is done in 64 bits, so a large
  // sample count cannot overflow before the clamp below.
  const std::int64_t bytes =
      _configuredFifoBytes > 0 ? _configuredFifoBytes : 2 * std::int64_t{_settings.fifo_samples};
  _fifoBytes = static_cast<std::int32_t>(std::clamp<std::int64_t>(bytes, 2, std::numeric_limits<std::int32_t>::max()));
  _initialised = false;
  return kOk;
}

std::int32_t ZRVSimRack::InitDevice(void* handle, const InitRecord* init) {
  if (const std::int32_t status = Check(handle)) return status;
  if (init == nullptr) return kBadArgument;
  // Counted and recorded before any failure, so Look also shows the attempts that were refused.
  ++_initialisations;
  _lastInit = *init;
  // Each attempt uses up one of the set failures: with 2 set, the third call gets through. A
  // failed attempt leaves the device's earlier state as it was.
  if (_linkFailuresLeft > 0) {
    --_linkFailuresLeft;
    return kOpticalLink;
  }
  if (init->clock_mode < 0 || init->clock_mode > 2) return kBadArgument;
  _clockMode = init->clock_mode;
  // Initialising ends a run and discards the set-up, the channels and their queued samples, so
  // SetChannels and UpdateChannels have to follow again.
  _running = false;
  _setUp.clear();
  _channels.clear();
  _armed = false;
  // The outputs go back to their defaults without a look; the wiring meets them at the next one.
  _outputs = ZRVSimOutputs{};
  _initialised = true;
  return kOk;
}

std::int32_t ZRVSimRack::GetSerialNumbers(void* handle, std::int32_t which, std::uint32_t* master,
                                          std::uint32_t* slave) {
  if (const std::int32_t status = Check(handle)) return status;
  if (!_initialised) return kNotInitialised;
  if (which != 0 || master == nullptr || slave == nullptr) return kBadArgument;
  *master = _settings.master_serial;
  *slave = _settings.slave_serial;
  return kOk;
}

std::int32_t ZRVSimRack::GetDeviceInfo(void* handle, DeviceInfoRecord* info) {
  if (const std::int32_t status = Check(handle)) return status;
  if (!_initialised) return kNotInitialised;
  if (info == nullptr) return kBadArgument;
  *info = DeviceInfoRecord{};
  info->fifo_bytes = _fifoBytes;
  info->dac_count = kDacsPerRack * _racks;
  info->adc_count = kAdcsPerRack * _racks;
  return kOk;
}

// The outputs, latched clipping bits and settings outlive the close; the run and its channels do
// not.
std::int32_t ZRVSimRack::CloseDevice(void* handle) {
  if (const std::int32_t status = Check(handle)) return status;
  _open = false;
  _initialised = false;
  _running = false;
  _setUp.clear();
  _channels.clear();
  _armed = false;
  return kOk;
}

std::int32_t ZRVSimRack::AsyncIO(void* handle, std::int32_t count, DataRecord* records) {
  if (const std::int32_t status = Check(handle)) return status;
  if (!_initialised) return kNotInitialised;
  if (_running) return kRunning;
  if (records == nullptr || count < 1 || count > kZRVSimMaxRecords) return kBadArgument;
  _lastIo.assign(records, records + count);
  std::array<Line, kZRVSimMaxRecords> lines{};
  // All records are checked before the first is carried out, so a bad one leaves every output
  // unchanged.
  for (std::int32_t n = 0; n < count; ++n) {
    if (!ValidDirection(records[n].channel_type)) return kBadArgument;
    if (!Resolve(records[n].channel_type == 1, records[n].channel, lines[n])) return kBadChannel;
  }
  const auto reads = std::count_if(records, records + count, [](const DataRecord& r) { return r.channel_type != 1; });
  // The reads are charged in advance, 10 us each, and writes cost nothing: three reads move the
  // clock by 30 us. All records then act at the single instant taken below.
  ZRVSimClock::Advance(static_cast<double>(reads) * kSingleConversionSeconds);
  _outputs.clock_seconds = ZRVSimClock::Now();
  // A DAC written last reaches the wiring at its own instant: waiting for
  // the next read would start its step at that read, later on the clock.
  bool written = false;
  // Carried out in the order given, so a read sees the writes that stand before it in the list.
  for (std::int32_t n = 0; n < count; ++n) {
    if (records[n].channel_type == 1) {
      Drive(lines[n], records[n].value);
      // Only a DAC write in the last place still needs a look. A digital write or a read has
      // already shown the wiring all outputs set before it.
      written = lines[n].kind == Line::kAnalog;
    } else {
      records[n].value = Read(lines[n]);
      written = false;
    }
  }
  if (written) See(0);
  return kOk;
}

std::int32_t ZRVSimRack::SingleScan(void* handle, std::int32_t count, SingleScanRecord* records) {
  if (const std::int32_t status = Check(handle)) return status;
  if (!_initialised) return kNotInitialised;
  if (_running) return kRunning;
  if (records == nullptr || count < 1 || count > kZRVSimMaxRecords) return kBadArgument;
  _lastScan.assign(records, records + count);
  std::vector<Line> lines(static_cast<std::size_t>(count));
  for (std::int32_t n = 0; n < count; ++n) {
    const SingleScanRecord& record = records[n];
    if (!ValidDirection(record.direction) || record.count < 1 || record.interval < 1 ||
        record.data == nullptr) {
      return kBadArgument;
    }
    if (!Resolve(record.direction == 1, record.channel, lines[n])) return kBadChannel;
  }
  // The call returns when the longest record's last sample period is over.
  std::int64_t scanTicks = 0;
  for (std::int32_t n = 0; n < count; ++n) {
    // Multiplied in 64 bits. A record of 1000 samples at interval 20 lasts 20000 ticks, which is
    // 0.1 s.
    scanTicks = std::max(scanTicks, std::int64_t{records[n].count} * records[n].interval);
  }
  // Conversions in time order; at the same instant outputs go first.
  const double scanStart = ZRVSimClock::Now();
  std::vector<std::int32_t> done(static_cast<std::size_t>(count), 0);
  for (;;) {
    int chosen = -1;
    std::int64_t chosenTime = 0;
    // Picks the unfinished record whose next sample comes first. On a tie direction 1, an output,
    // beats 0, and otherwise the record earlier in the list wins.
    for (int n = 0; n < count; ++n) {
      if (done[n] == records[n].count) continue;
      const std::int64_t time = std::int64_t{done[n]} * records[n].interval;
      const bool earlier = chosen < 0 || time < chosenTime ||
                           (time == chosenTime && records[n].direction > records[chosen].direction);
      if (earlier) {
        chosen = n;
        chosenTime = time;
      }
    }
    if (chosen < 0) break;
    SingleScanRecord& record = records[chosen];
    // The instants are computed, not waited for: the wiring is given times ahead of the clock, and
    // the clock catches up in one step after the loop.
    _outputs.sweep_seconds = static_cast<double>(chosenTime) * kScanTickSeconds;
    _outputs.clock_seconds = scanStart + _outputs.sweep_seconds;
    if (record.direction == 1) {
      Drive(lines[chosen], record.data[done[chosen]]);
    } else {
      record.data[done[chosen]] = static_cast<std::int16_t>(Read(lines[chosen]));
    }
    ++done[chosen];
  }
  ZRVSimClock::Advance(static_cast<double>(scanTicks) * kScanTickSeconds);
  return kOk;
}

std::int32_t ZRVSimRack::ResetChannels(void* handle) {
  if (const std::int32_t status = Check(handle)) return status;
  if (_running) return kRunning;
  _setUp.clear();
  _channels.clear();
  _armed = false;
  return kOk;
}

std::int32_t ZRVSimRack::SetChannels(void* handle, std::int32_t count, const ChannelRecord* records) {
  if (const std::int32_t status = Check(handle)) return status;
  if (!_initialised) return kNotInitialised;
  if (_running) return kRunning;
  if (records == nullptr || count < 1 || count > kZRVSimMaxRecords) return kBadArgument;
  for (std::int32_t n = 0; n < count; ++n) {
    const ChannelRecord& record = records[n];
    Line line;
    if (!ValidDirection(record.direction)) return kBadArgument;
    if (!Resolve(record.direction == 1, record.channel, line)) return kBadChannel;
    // An interval must round to at least 1 ns; 0.4 ns would become 0. A zero period would keep
    // RunDue at the same instant and divide by zero in SkipTo.
    if (!std::isfinite(record.clock_interval) || Nanoseconds(record.clock_interval) < 1 ||
        !std::isfinite(record.delay) || record.delay < 0.0 || record.divider < 1) {
      return kBadArgument;
    }
    // Find returns the first match, so each pair of direction and number may name only one
    // channel. The same number may still serve as both an output and an input.
    for (std::int32_t m = 0; m < n; ++m) {
      if (records[m].direction == record.direction && records[m].channel == record.channel) {
        return kBadArgument;
      }
    }
  }
  // Only the set-up changes here; the live channels stay until UpdateChannels builds them anew.
  _setUp.assign(records, records + count);
  return kOk;
}

std::int32_t ZRVSimRack::UpdateChannels(void* handle) {
  if (const std::int32_t status = Check(handle)) return status;
  if (_running) return kRunning;
  if (_setUp.empty()) return kNoSetUp;
  _channels.clear();
  // Outputs first, so that an output and an input due at the same instant
  // run in that order.
  for (const bool output : {true, false}) {
    for (const ChannelRecord& record : _setUp) {
      if ((record.direction == 1) != output) continue;
      const std::int64_t delay = Nanoseconds(record.delay);
      // The delay is given twice: once as the fixed origin SkipTo counts from, once as the first
      // due time. The period is the interval times the divider, so 5 us with divider 4 gives 20000
      // ns.
      Channel channel{output, {}, record.channel, delay, Nanoseconds(record.clock_interval) * record.divider, delay, {}};
      // The result can be ignored: SetChannels resolved the same record, and the rack count
      // changes only in OpenDevice, after CloseDevice has emptied the set-up.
      Resolve(output, record.channel, channel.line);
      _channels.push_back(std::move(channel));
    }
  }
  // The inputs share the FIFO evenly.
  const auto inputs = std::ranges::count_if(_channels, [](const Channel& channel) { return !channel.output; });
  // With 2097152 bytes and four inputs, each queue may hold 262144 samples. The lower bound of 1
  // avoids dividing by zero when there are only outputs.
  _inputCapacity = static_cast<std::size_t>(_fifoBytes / 2 / std::max<std::ptrdiff_t>(inputs, 1));
  _overflowWord = 0;
  _armed = true;
  return kOk;
}

// The pointer leads into _channels and is good only until that list is rebuilt or cleared.
ZRVSimRack::Channel* ZRVSimRack::Find(bool output, std::int32_t channel) {
  const auto found = std::ranges::find_if(_channels, [&](const Channel& candidate) {
    return candidate.output == output && candidate.number == channel;
  });
  return found == _channels.end() ? nullptr : &*found;
}

// True when time alone can move no sample: each channel is stalled, an output that is disabled or
// empty, or a full input. It is also true without channels.
bool ZRVSimRack::NothingCanChange() const {
  return std::ranges::all_of(_channels, [&](const Channel& channel) {
    if (Stalled(channel.line)) return true;
    if (channel.output) return !_outputEnabled || channel.queue.empty();
    return channel.queue.size() >= _inputCapacity;
  });
}

// Passes over the time up to now without converting, and is correct only when NothingCanChange
// holds. An input that is not stalled is then full, so any conversion passed over is an overflow.
void ZRVSimRack::SkipTo(std::int64_t now) {
  for (Channel& channel : _channels) {
    if (now < Done(channel)) continue;
    if (!Stalled(channel.line)) {
      if (!channel.output) {
        _overflowWord |= kInputOverflow;
      } else if (_outputEnabled && !channel.last) {
        _overflowWord |= kOutputUnderflow;
      }
    }
    // The next conversion not done by now.
    const std::int64_t lag = Done(channel) - channel.due;
    // With delay 0, period 20000 and now 50000, an output is next due at 60000. An input has a lag
    // of 20000, so its next conversion is due at 40000 and done at 60000.
    channel.due = channel.delay + ((now - lag - channel.delay) / channel.period + 1) * channel.period;
  }
}

// False means the queue was full and the sample was dropped. The reading is taken even then, so
// the wiring still sees the instant and clipping is still latched.
bool ZRVSimRack::Convert(Channel& channel) {
  // Digital inputs due at an instant already looked at share that look. An analog input always
  // samples anew, as the wiring must be told which ADC converts.
  const bool looked = channel.line.kind != Line::kAnalog && _lookStands && _lookInstant == _outputs.clock_seconds;
  const auto code = static_cast<std::int16_t>(looked ? LineValue(channel.line) : Read(channel.line));
  if (channel.queue.size() >= _inputCapacity) {
    _overflowWord |= kInputOverflow;
    return false;
  }
  channel.queue.push_back(code);
  return true;
}

// An output acts at its due time, while an input's sample counts as there only one period later.
std::int64_t ZRVSimRack::Done(const Channel& channel) {
  return channel.output ? channel.due : channel.due + channel.period;
}

// Carries out conversions in time order up to now. False means it has caught up; true means an
// input met a full queue and Advance should check again whether anything can still change.
bool ZRVSimRack::RunDue(std::int64_t now) {
  // Between two calls the wiring's state may have changed.
  _lookStands = false;
  for (;;) {
    Channel* next = nullptr;
    for (Channel& channel : _channels) {
      // The strict comparison keeps the first channel on a tie, and UpdateChannels puts the
      // outputs first.
      if (next == nullptr || channel.due < next->due) next = &channel;
    }
    // The wiring sees the instants in their order: the conversions after
    // an input that is not done wait for it.
    if (next == nullptr || Done(*next) > now) return false;
    const std::int64_t time = next->due;
    // Moved on before the stall test, so a stalled channel's time passes without conversions and
    // the loop cannot stick on it.
    next->due += next->period;
    if (Stalled(next->line)) continue;
    _outputs.sweep_seconds = static_cast<double>(time) * 1e-9;
    _outputs.clock_seconds = _startTime + _outputs.sweep_seconds;
    if (!next->output) {
      if (!Convert(*next)) return true;
    } else if (_outputEnabled) {
      if (!next->queue.empty()) {
        Drive(next->line, next->queue.front());
        next->queue.pop_front();
      } else if (!next->last) {
        // An empty queue is an underflow unless the latest write was marked as the last data. The
        // line keeps its value, as nothing is driven.
        _overflowWord |= kOutputUnderflow;
      }
    }
  }
}

// Brings the channels up to the present time. While the device is stopped or waiting for its
// trigger, nothing is converted.
void ZRVSimRack::Advance() {
  if (!_running || _waitingForTrigger) return;
  const std::int64_t now = ZRVSimClock::NanosecondsSince(_startTime);
  // A conversion that found its queue full may have left nothing that can
  // change; the rest of the time is then skipped at once.
  while (!NothingCanChange()) {
    if (!RunDue(now)) return;
  }
  SkipTo(now);
}

std::int32_t ZRVSimRack::ReadWriteFIFO(void* handle, std::int32_t count, DataRecord* records) {
  if (const std::int32_t status = Check(handle)) return status;
  if (count < 0 || count > kZRVSimMaxRecords || (count > 0 && records == nullptr)) return kBadArgument;
  if (_channels.empty()) return kNoSetUp;
  _lastFifo.assign(records, records + count);
  Advance();
  // The first pass only checks, so a refused call moves no samples. Asking for more input than is
  // queued is refused, not partly served.
  for (std::int32_t n = 0; n < count; ++n) {
    const DataRecord& record = records[n];
    if (!ValidDirection(record.channel_type) || record.value < 0 ||
        (record.value > 0 && record.data == nullptr)) {
      return kBadArgument;
    }
    const Channel* channel = Find(record.channel_type == 1, record.channel);
    if (channel == nullptr) return kBadChannel;
    if (!channel->output && channel->queue.size() < static_cast<std::size_t>(record.value)) {
      return kInputUnderrun;
    }
  }
  for (std::int32_t n = 0; n < count; ++n) {
    const DataRecord& record = records[n];
    Channel& channel = *Find(record.channel_type == 1, record.channel);
    if (channel.output) {
      channel.queue.append({record.data, static_cast<std::size_t>(record.value)});
      // Replaced at each write, so only the latest one decides whether running empty is an
      // underflow.
      channel.last = (record.command & kCommandLastData) != 0;
    } else {
      channel.queue.Take({record.data, static_cast<std::size_t>(record.value)});
    }
  }
  return kOk;
}

std::int32_t ZRVSimRack::Start(void* handle, const StartRecord* start) {
  if (const std::int32_t status = Check(handle)) return status;
  if (start == nullptr) return kBadArgument;
  if (_running) return kRunning;
  if (!_armed) return kNoSetUp;
  if (start->trigger != kTriggerNone && start->trigger != kTrigger &&
      start->trigger != kTriggerExternalMode) {
    return kBadArgument;
  }
  _lastStart = *start;
  // The arming is used up, so another Start needs UpdateChannels first, which brings empty queues
  // and due times back at the delay.
  _armed = false;
  _outputEnabled = start->output_enable != 0;
  // Without a trigger the run begins now. Otherwise no conversion is made until Trigger, which
  // replaces the start time set below.
  _waitingForTrigger = start->trigger != kTriggerNone;
  _startTime = ZRVSimClock::Now();
  _running = true;
  return kOk;
}

void ZRVSimRack::Trigger() {
  if (!_running || !_waitingForTrigger) return;
  _waitingForTrigger = false;
  // Due times count from here, so each channel's delay begins at the trigger and not at Start.
  _startTime = ZRVSimClock::Now();
}

std::int32_t ZRVSimRack::UpdateNow(void* handle) {
  if (const std::int32_t status = Check(handle)) return status;
  Advance();
  return kOk;
}

std::int32_t ZRVSimRack::GetState(void* handle, StateRecord* state) {
  if (const std::int32_t status = Check(handle)) return status;
  if (state == nullptr) return kBadArgument;
  _lastStateRequest = *state;
  Advance();
  if (state->request == kRequestOverflow) {
    // Needed because the test for all sent is also true when there are no outputs at all.
    const bool hasOutput = std::ranges::any_of(_channels, &Channel::output);
    const bool allSent = std::ranges::all_of(_channels, [](const Channel& channel) {
      return !channel.output || (channel.last && channel.queue.empty());
    });
    // Done is reported only with outputs enabled, each marked as last and emptied. The latched
    // bits stay until UpdateChannels, while an injected overflow is reported once.
    state->overflow = _overflowWord | (_outputEnabled && hasOutput && allSent ? kOutputDone : 0) |
                      (_injectedOverflow ? kInputOverflow : 0);
    _injectedOverflow = false;
    return kOk;
  }
  if (state->request == kRequestClipping) {
    // Adds the lines that the wiring shows at this moment to those latched by conversions.
    // Reporting them clears the word, so each request covers the time since the one before.
    LatchClippingLines(_wiring->ClippingLines(ZRVSimClock::Now()));
    state->clipping = _clipping;
    _clipping = 0;
    return kOk;
  }
  return kBadArgument;
}

std::int32_t ZRVSimRack::GetDataAvailable(void* handle, std::int32_t count, DataRecord* records) {
  if (const std::int32_t status = Check(handle)) return status;
  if (records == nullptr || count < 1 || count > kZRVSimMaxRecords) return kBadArgument;
  _lastAvailableRequest = records[0];
  Advance();
  for (std::int32_t n = 0; n < count; ++n) {
    const Channel* channel = Find(false, records[n].channel);
    // Only inputs that have been set up can be asked about; an output record is refused.
    if (records[n].channel_type != 0 || channel == nullptr) return kBadChannel;
    records[n].value = static_cast<std::int32_t>(channel->queue.size());
  }
  return kOk;
}

std::int32_t ZRVSimRack::Stop(void* handle) {
  if (const std::int32_t status = Check(handle)) return status;
  // Converts up to this moment before stopping. The channels are kept, so ReadWriteFIFO can still
  // fetch the samples left in the queues.
  Advance();
  _running = false;
  _waitingForTrigger = false;
  return kOk;
}

void ZRVSimRack::Look(ZRVSimBoardState& state) {
  // Looking also carries out what is due, so the outputs shown are those of the present instant.
  Advance();
  state.open = _open;
  state.board_number = _board;
  state.initialised = _initialised;
  state.initialisations = _initialisations;
  state.mode = _clockMode;
  state.running = _running;
  state.waiting_for_trigger = _waitingForTrigger;
  state.outputs = _outputs;
  state.config = _lastConfig;
  state.init = _lastInit;
  state.start = _lastStart;
  state.state_request = _lastStateRequest;
  state.available_request = _lastAvailableRequest;
  state.channel_count = static_cast<std::int32_t>(_setUp.size());
  // None of the lists copied here exceeds kZRVSimMaxRecords, because the calls refuse longer ones
  // before storing them.
  std::ranges::copy(_setUp, state.channels);
  state.fifo_count = static_cast<std::int32_t>(_lastFifo.size());
  std::ranges::copy(_lastFifo, state.fifo);
  state.io_count = static_cast<std::int32_t>(_lastIo.size());
  std::ranges::copy(_lastIo, state.io);
  state.scan_count = static_cast<std::int32_t>(_lastScan.size());
  std::ranges::copy(_lastScan, state.scan);
}
