/*
 * Simulates the unit behind an address space: Read and Write take the lock, apply injected faults,
 * and pass the bytes to ReadLocked and WriteLocked, which choose by region. Written blocks are
 * gathered until complete, then acted on. Acquisition has no thread: Advance works out from the
 * clock how many frames are due and runs them when a transfer or query needs the state. RunFrame
 * takes codes from the output FIFO, lets the wiring answer, and sends converted samples through a
 * delay pipeline to the input FIFO. Host delays are slept after the lock is released.
 */
#include "sim/QRN55SimUnit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/platform/Clock.h"

namespace {

// The unit decodes its address space in regions of 2 MiB.
constexpr std::uint64_t kRegionSize = 0x200000;
constexpr std::uint64_t kPulse = 0x200000;
constexpr std::uint64_t kFIFO = 0x400000;
constexpr std::uint64_t kEEPROMWindow = 0x600000;
constexpr std::uint64_t kSignature = 0x800000;
constexpr std::uint64_t kRecording = 0xA00000;
constexpr std::uint64_t kSettings = 0xC00000;
constexpr std::uint64_t kControlWrite = 0xE00000;
constexpr std::uint64_t kDelay = 0x1000000;
constexpr std::uint64_t kDataTransferSize = 0x1200000;
constexpr std::uint64_t kPortE = 0x1400000;

// The header takes up this much of the block although only its first bytes are parsed; the output
// samples follow it.
constexpr int kPulseHeaderSize = 512;
constexpr int kSettingsSize = 35;
constexpr int kEEPROMWindowSize = 64;
constexpr int kStatusSize = 10;
// Counted from the start of the device record, not of the EEPROM; the record's encoder puts the
// delay at the same offset.
constexpr int kSequenceCounterDelayOffset = 116;
constexpr int kMaximumSequenceCounterDelay = 100;

// 0.0003125 V per code, so code 16000 is 5 V.
constexpr double kVoltsPerCode = 10.24 / 32768.0;
// 819.2 codes per volt: the highest 12-bit code, 4095, gives just under 5 V.
constexpr double kControlCodesPerVolt = 4096.0 / 5.0;

// Control register bits.
constexpr int kExternalTriggerStart = 0x04;
constexpr int kMultiplexedADC7 = 0x20;

// Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
// fit an int. The caller sees to it that four bytes are there.
std::uint32_t UInt32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t UInt16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The controller's boot loader.
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint8_t kLoadImageMarker = 0xC2;
constexpr std::size_t kLoadImageHeaderSize = 8;
constexpr std::size_t kReleaseOffset = 5;
constexpr std::size_t kRecordHeaderSize = 4;
constexpr int kLastRecord = 0x8000;
// The low ten bits of a record's length word are its byte count and the top bit marks the last
// record; an image with any other bit set is refused.
constexpr int kRecordCountMask = 0x3FF;
constexpr int kCPUControlRegister = 0xE600;
constexpr std::uint8_t kCPUReset = 0x01;

// The division rounds down to the region's first address: 0x400200 gives 0x400000, the FIFO.
std::uint64_t RegionOf(std::uint64_t address) { return address / kRegionSize * kRegionSize; }

// The load image's record headers have the high byte first, unlike the numbers read by UInt16At.
std::uint16_t BigEndian16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// The release number of the load image at the start of `eeprom`, or nothing
// when the boot loader would not run it.
std::optional<std::uint8_t> LoadImageRelease(std::span<const std::uint8_t> eeprom) {
  // Walks the records, each two bytes of length, two of address and then its data, until the last
  // one decides. An ending of 80 01 E6 00 00 is accepted: last record, one byte, address 0xE600,
  // reset bit clear. Running out of bytes before a last record means no release.
  if (eeprom.size() < kLoadImageHeaderSize || eeprom[0] != kLoadImageMarker) return std::nullopt;
  std::size_t offset = kLoadImageHeaderSize;
  while (offset + kRecordHeaderSize <= eeprom.size()) {
    const int length = BigEndian16At(eeprom, offset);
    const int count = length & kRecordCountMask;
    if (count == 0 || (length & ~(kLastRecord | kRecordCountMask)) != 0) return std::nullopt;
    const std::size_t data = offset + kRecordHeaderSize;
    // The loop's condition keeps data within the size, so this subtraction cannot wrap.
    if (static_cast<std::size_t>(count) > eeprom.size() - data) return std::nullopt;
    if (length & kLastRecord) {
      // Only this write releases the controller from reset.
      const bool runs = count == 1 && BigEndian16At(eeprom, offset + 2) == kCPUControlRegister &&
                        (eeprom[data] & kCPUReset) == 0;
      if (!runs) return std::nullopt;
      // The cast keeps only the low byte of the release number.
      return static_cast<std::uint8_t>(UInt16At(eeprom, kReleaseOffset));
    }
    offset = data + static_cast<std::size_t>(count);
  }
  return std::nullopt;
}

// Copies the part of a block that [offset, offset + size) covers; the rest
// of the request reads as zeros.
void CopyBlock(std::span<const std::uint8_t> block, std::uint64_t offset, std::uint8_t* data,
               std::size_t size) {
  // Zeros first, then what overlaps: 6 bytes asked at offset 8 of a 10-byte block give 2 bytes of
  // it and 4 zeros.
  std::fill_n(data, size, std::uint8_t{0});
  // Also keeps the unsigned subtraction below from wrapping.
  if (offset >= block.size()) return;
  const std::size_t count = std::min<std::size_t>(size, block.size() - offset);
  std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(offset), count, data);
}

}  // namespace

// The order of the calls matters: Boot looks at the EEPROM's first bytes and ResetVolatile takes
// the sequence counter delay from it, so it must be loaded before both. The state file's path is
// read from _config because the parameter has been moved from.
QRN55SimUnit::QRN55SimUnit(QRN55SimUnitConfig config)
    : _config(std::move(config)), _state_file(_config.eeprom_file, "QRN 5+5 unit", "the unit stays off") {
  // A negative count would turn into a huge capacity when cast to size_t.
  _config.fifo_samples = std::max(_config.fifo_samples, 0);
  LoadEEPROM();
  Boot();
  ResetVolatile();
}

// ---------------------------------------------------------------------------
// Public side.

ssize_t QRN55SimUnit::Read(std::uint64_t address, void* data, std::size_t size) {
  std::size_t moved;
  double bus;
  {
    // The lock covers only this block, so other threads can use the unit while HoldHost sleeps.
    std::lock_guard lock(_mutex);
    if (!SeenByHost()) return -ENODEV;
    if (TakeFault(QRN55SimFault::kReadError, address)) return -EIO;
    // Halved before the transfer, so bytes the host does not get stay in the input FIFO.
    if (TakeFault(QRN55SimFault::kShortRead, address)) size /= 2;
    bus = BusSeconds();
    auto* bytes = static_cast<std::uint8_t*>(data);
    moved = ReadLocked(address, bytes, size);
    Trace(false, address, bytes, moved);
  }
  HoldHost(0.0, bus);
  return static_cast<ssize_t>(moved);
}

ssize_t QRN55SimUnit::Write(std::uint64_t address, const void* data, std::size_t size) {
  double sleep;
  double bus;
  {
    std::lock_guard lock(_mutex);
    if (!SeenByHost()) return -ENODEV;
    if (TakeFault(QRN55SimFault::kWriteError, address)) return -EIO;
    if (TakeFault(QRN55SimFault::kShortWrite, address)) return static_cast<ssize_t>(size / 2);
    // Taken before the block acts: the write that starts an acquisition still pays the bus time,
    // and the one that stops it does not.
    bus = BusSeconds();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    Trace(true, address, bytes, size);
    WriteLocked(address, bytes, size);
    // Taking the sleep clears it, so only the write that asked for a delay or ran a pulse waits
    // for it.
    sleep = std::exchange(_pending_sleep, 0.0);
  }
  HoldHost(sleep, bus);
  return static_cast<ssize_t>(size);
}

int QRN55SimUnit::Sync() {
  std::lock_guard lock(_mutex);
  if (!SeenByHost()) return -ENODEV;
  if (TakeFault(QRN55SimFault::kSyncError, kAnyAddress)) return -EIO;
  return 0;
}

// The EEPROM's bytes stay in memory, where PowerOn finds them if no usable file holds them.
void QRN55SimUnit::PowerOff() {
  std::lock_guard lock(_mutex);
  _powered = false;
  ResetVolatile();
}

// Does nothing to a unit that is already on. Otherwise it loads and boots again, which is when a
// load image written since the last boot takes effect.
void QRN55SimUnit::PowerOn() {
  std::lock_guard lock(_mutex);
  if (_powered) return;
  _powered = true;
  LoadEEPROM();
  Boot();
  ResetVolatile();
}

void QRN55SimUnit::PowerCycle() {
  PowerOff();
  PowerOn();
}

bool QRN55SimUnit::IsPoweredOn() const {
  std::lock_guard lock(_mutex);
  return _powered;
}

// Touches only the flag: a running acquisition keeps its start time, so the frames due meanwhile
// are run at the next Advance after the unit is plugged in again.
void QRN55SimUnit::Unplug() {
  std::lock_guard lock(_mutex);
  _plugged = false;
}

void QRN55SimUnit::Plug() {
  std::lock_guard lock(_mutex);
  _plugged = true;
}

bool QRN55SimUnit::IsPlugged() const {
  std::lock_guard lock(_mutex);
  return SeenByHost();
}

// The wiring is not owned and has to outlive its use here; null goes back to the loopback.
void QRN55SimUnit::SetWiring(QRN55SimWiring* wiring) {
  std::lock_guard lock(_mutex);
  _wiring = wiring != nullptr ? wiring : &_loopback;
}

// The firmware number changes at once, but a later boot from a load image replaces it with that
// image's release.
void QRN55SimUnit::SetSignature(const QRN55SimSignature& signature) {
  std::lock_guard lock(_mutex);
  _config.signature = signature;
  _firmware = signature.firmware;
}

// With times of 0 or less the rule is never used up, since TakeFault counts down only from above
// 0.
void QRN55SimUnit::InjectFault(QRN55SimFault fault, std::int64_t address, int times) {
  std::lock_guard lock(_mutex);
  _faults.push_back({fault, address, times});
}

void QRN55SimUnit::InjectStuckEEPROMByte(int address, std::uint8_t value) {
  std::lock_guard lock(_mutex);
  // The double remainder brings any address into range, -1 becoming the last byte. For an address
  // given twice the later value wins, as the list is applied in order.
  _stuck_eeprom_bytes.emplace_back((address % kEEPROMSize + kEEPROMSize) % kEEPROMSize, value);
  HoldStuckEEPROMBytes();
  SaveEEPROM();
}

// Bytes that were stuck keep their forced value until something writes them again.
void QRN55SimUnit::ClearFaults() {
  std::lock_guard lock(_mutex);
  _faults.clear();
  _stuck_eeprom_bytes.clear();
}

void QRN55SimUnit::SetLockHeldElsewhere(bool held) {
  std::lock_guard lock(_mutex);
  _lock_held_elsewhere = held;
}

bool QRN55SimUnit::IsLockHeldElsewhere() const {
  std::lock_guard lock(_mutex);
  return _lock_held_elsewhere;
}

// Kept apart from the real overflow flag, so resetting the acquisition does not clear it; the
// status read joins the two.
void QRN55SimUnit::ForceOverflow(bool on) {
  std::lock_guard lock(_mutex);
  _forced_overflow = on;
}

void QRN55SimUnit::ForceUnderflow(bool on) {
  std::lock_guard lock(_mutex);
  _forced_underflow = on;
}

void QRN55SimUnit::FreezeSequenceCount(bool on) {
  std::lock_guard lock(_mutex);
  // Runs the frames due up to now before the count stops.
  if (on) Advance();
  _frozen = on;
  // Thawed, the count goes on from where it stood.
  if (!on) _start_time = Platform::ElapsedSeconds() - _sequence_count * FramePeriod();
}

// The trigger is remembered, so one that comes before the start command still starts the
// recording, unless a reset comes in between.
void QRN55SimUnit::ExternalTrigger() {
  std::lock_guard lock(_mutex);
  _triggered = true;
  if (_waiting_for_trigger) Start();
}

// Goes straight to the memory, without moving the host's window; a block that passes the end goes
// on at address 0, and a negative size gives no bytes.
std::vector<std::uint8_t> QRN55SimUnit::ReadEEPROM(int address, int size) const {
  std::lock_guard lock(_mutex);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = _eeprom[(static_cast<std::size_t>(address) + i) % kEEPROMSize];
  }
  return bytes;
}

// Needs no unlocking, unlike the host's writes, but stuck bytes still win. The running firmware
// and delay stay as they are until the power changes.
void QRN55SimUnit::WriteEEPROM(int address, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(_mutex);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    _eeprom[(static_cast<std::size_t>(address) + i) % kEEPROMSize] = bytes[i];
  }
  HoldStuckEEPROMBytes();
  SaveEEPROM();
}

double QRN55SimUnit::ControlOutputVolts(int channel) const {
  std::lock_guard lock(_mutex);
  return channel == 0 || channel == 1 ? _control_volts[channel] : 0.0;
}

int QRN55SimUnit::LastDelayTicks() const {
  std::lock_guard lock(_mutex);
  return _last_delay_ticks;
}

// Brings the acquisition up to date first, so asking for the count can move samples and set error
// flags.
std::uint64_t QRN55SimUnit::SequenceCount() {
  std::lock_guard lock(_mutex);
  Advance();
  return _sequence_count;
}

bool QRN55SimUnit::IsRunning() const {
  std::lock_guard lock(_mutex);
  return _running;
}

void QRN55SimUnit::SetTracing(bool on) {
  std::lock_guard lock(_mutex);
  _tracing = on;
}

std::vector<QRN55SimTransfer> QRN55SimUnit::TakeTrace() {
  std::lock_guard lock(_mutex);
  return std::exchange(_trace, {});
}

std::vector<std::string> QRN55SimUnit::RefusedTransfers() const {
  std::lock_guard lock(_mutex);
  return _refused_transfers;
}

// ---------------------------------------------------------------------------
// State.

double QRN55SimUnit::BusSeconds() const {
  // Transfers cost no bus time while the unit records or waits for its trigger.
  return _running || _waiting_for_trigger ? 0.0 : _config.transfer_seconds;
}

// The unit's own delay holds up the write that asked for it, not the unit;
// then the answer crosses the bus. Both are slept, however short: a host
// held by polling uses up its share of a loaded machine's processors, and
// the scheduler then wakes every sleep of its own late, a chip's store of
// hundreds of transfers and paces by seconds, where a sleep that is the
// host's own wakes a fraction of a millisecond late.
void QRN55SimUnit::HoldHost(double sleep, double bus) {
  if (sleep > 0.0) Platform::SleepSeconds(sleep);
  if (bus > 0.0) Platform::SleepSeconds(bus);
}

// Applies the first rule, in order of injection, whose kind matches and whose address lies in the
// same region: a rule at 0x400000 also hits 0x400200. A rule injected for 2 times fires twice and
// is then erased; the return straight after matters because the erase ends the iterator's
// validity.
bool QRN55SimUnit::TakeFault(QRN55SimFault fault, std::uint64_t address) {
  for (auto rule = _faults.begin(); rule != _faults.end(); ++rule) {
    if (rule->fault != fault) continue;
    if (rule->address != kAnyAddress &&
        RegionOf(static_cast<std::uint64_t>(rule->address)) != RegionOf(address)) {
      continue;
    }
    if (rule->remaining > 0 && --rule->remaining == 0) _faults.erase(rule);
    return true;
  }
  return false;
}

// Keeps its own copy of the bytes. Reads are traced after the data is filled in, writes before
// they act.
void QRN55SimUnit::Trace(bool write, std::uint64_t address, const void* data, std::size_t size) {
  if (!_tracing) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  _trace.push_back({write, address, std::vector<std::uint8_t>(bytes, bytes + size)});
}

// Takes the EEPROM from the first source that serves: a stored file with a plausible record, then
// the bytes already in memory, then a new image. The new image is erased except for the configured
// record, so its first byte is 0xFF and Boot takes the configured firmware.
void QRN55SimUnit::LoadEEPROM() {
  if (std::optional<std::vector<std::uint8_t>> stored = _state_file.Load(kEEPROMSize)) {
    const auto record = std::span<const std::uint8_t, kEEPROMSize>(*stored)
                            .subspan<QRN55SimDeviceRecord::kEEPROMAddress, QRN55SimDeviceRecord::kSize>();
    const std::optional<std::string> why = QRN55SimDeviceRecord::WhyNoRecord(record);
    if (!why) {
      // The record is a view into these bytes, so it has to be judged before they are moved.
      _eeprom = std::move(*stored);
      return;
    }
    _state_file.Refuse("holds no unit record: " + *why);
  }
  if (!_eeprom.empty()) return;  // kept in memory across power cycles
  _eeprom.assign(kEEPROMSize, 0xFF);
  const auto record = _config.record.Encode();
  std::copy(record.begin(), record.end(), _eeprom.begin() + QRN55SimDeviceRecord::kEEPROMAddress);
  SaveEEPROM();
}

// An erased first byte means no load image, and the unit runs the firmware of its signature.
// Otherwise the image must be one the boot loader runs; if it is not, the unit counts as not
// booted and its firmware as 0.
void QRN55SimUnit::Boot() {
  if (_eeprom[0] == kErased) {
    _booted = true;
    _firmware = _config.signature.firmware;
    return;
  }
  const std::optional<std::uint8_t> release = LoadImageRelease(_eeprom);
  _booted = release.has_value();
  _firmware = release.value_or(0);
}

void QRN55SimUnit::HoldStuckEEPROMBytes() {
  for (const auto& [address, value] : _stuck_eeprom_bytes) _eeprom[address] = value;
}

void QRN55SimUnit::SaveEEPROM() { _state_file.Save(_eeprom); }

// Returns everything but the EEPROM, the injected faults and the forced flags to its state at
// power-up. The delay is read from the EEPROM only here, so a record rewritten while the unit is
// on changes it at the next power change.
void QRN55SimUnit::ResetVolatile() {
  _transfer_bytes = 0;
  _transfer_announced = false;
  _transfer_refused = false;
  _refused_transfers.clear();
  _eeprom_address = 0;
  _unlocked = false;
  _port_e = false;
  _assembly = Assembly();
  _settings = Settings();
  _driven = QRN55SimOutputs();
  _seen = QRN55SimInputs();
  _control_volts[0] = _control_volts[1] = 0.0;
  _last_delay_ticks = 0;
  _port_e_memory.clear();
  const auto delay = static_cast<std::int32_t>(
      UInt32At(_eeprom, QRN55SimDeviceRecord::kEEPROMAddress + kSequenceCounterDelayOffset));
  // An erased field reads as -1 and becomes 0.
  _delay_frames = std::clamp(delay, 0, kMaximumSequenceCounterDelay);
  ApplySettings(_settings);
  ResetAcquisition();
}

// Leaves the settings, the channel lists and the announced transfer alone, so a recording can
// start again after it with the same frame layout.
void QRN55SimUnit::ResetAcquisition() {
  _output_fifo.clear();
  _input_fifo.clear();
  _pipeline.clear();
  _running = false;
  _waiting_for_trigger = false;
  _triggered = false;
  _sequence_count = 0;
  _underflow = false;
  _overflow = false;
  _clipping = 0;
  _continuous = true;
  _input_samples_left = 0;
}

// ---------------------------------------------------------------------------
// Transfers.

std::size_t QRN55SimUnit::ReadLocked(std::uint64_t address, std::uint8_t* data, std::size_t size) {
  const std::uint64_t region = RegionOf(address);
  const std::uint64_t offset = address - region;
  switch (region) {
    case kSignature: {
      const QRN55SimSignature& signature = _config.signature;
      std::array<std::uint8_t, 12> block{};
      std::memcpy(block.data(), signature.magic.data(), 4);
      block[4] = static_cast<std::uint8_t>(signature.information_location);
      block[5] = static_cast<std::uint8_t>(signature.information_location >> 8);
      block[6] = static_cast<std::uint8_t>(signature.information_length);
      block[7] = static_cast<std::uint8_t>(signature.information_length >> 8);
      block[8] = static_cast<std::uint8_t>(signature.timer_unit);
      block[9] = static_cast<std::uint8_t>(signature.timer_unit >> 8);
      // The number from the last boot or SetSignature, which may differ from the configured one.
      block[10] = _firmware;
      block[11] = signature.logic;
      CopyBlock(block, offset, data, size);
      return size;
    }
    case kRecording: {
      std::array<std::uint8_t, kStatusSize> block{};
      if (offset == 0) {  // the pieces after the first carry nothing
        Advance();
        for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(_sequence_count >> 8 * i);
        block[8] = static_cast<std::uint8_t>((_underflow || _forced_underflow ? 0x01 : 0) |
                                             (_overflow || _forced_overflow ? 0x02 : 0) |
                                             (_running ? 0x04 : 0) | (_triggered ? 0x08 : 0));
        // Clipping gathers from one status read to the next and is cleared by the read, so each
        // report covers only the time since the one before.
        _clipping |= _wiring->ClippingLines(Platform::ElapsedSeconds());
        block[9] = static_cast<std::uint8_t>(_clipping);
        _clipping = 0;
      }
      CopyBlock(block, offset, data, size);
      return size;
    }
    case kEEPROMWindow: {
      std::array<std::uint8_t, kEEPROMWindowSize> window;
      // The window starts where the last transfer size block put it and wraps at the EEPROM's end.
      for (int i = 0; i < kEEPROMWindowSize; ++i)
        window[i] = _eeprom[(_eeprom_address + i) % kEEPROMSize];
      CopyBlock(window, offset, data, size);
      return size;
    }
    case kFIFO: {
      // Samples converted up to now must be in the FIFO before it is read.
      Advance();
      // A read gets its full size even when the FIFO holds less; what is missing stays zero.
      std::fill_n(data, size, std::uint8_t{0});
      if (FIFOTransferRefused(false)) return size;
      std::size_t wanted = size;
      // An announced transfer is used up piece by piece: 300000 bytes in pieces of 131072 leave
      // 37856 for the third. At 0 there is no limit but the FIFO's content.
      if (_transfer_bytes > 0) {
        wanted = std::min<std::size_t>(wanted, _transfer_bytes);
        _transfer_bytes -= static_cast<std::uint32_t>(wanted);
      }
      const std::size_t count = std::min(wanted, _input_fifo.size());
      _input_fifo.copy_front(data, count);
      _input_fifo.pop_front(count);
      return size;
    }
    case kPortE:
      if (_port_e) {
        CopyBlock(_port_e_memory, offset, data, size);
      } else {
        std::fill_n(data, size, std::uint8_t{0});
      }
      return size;
    default:
      std::fill_n(data, size, std::uint8_t{0});
      return size;
  }
}

void QRN55SimUnit::WriteLocked(std::uint64_t address, const std::uint8_t* data, std::size_t size) {
  const std::uint64_t region = RegionOf(address);
  const std::uint64_t offset = address - region;
  if (region == kFIFO) {
    // The frames due before the data arrived ran without them: a writer
    // that fell behind finds the FIFO ran dry, as on the unit.
    Advance();
    if (FIFOTransferRefused(true)) return;
    std::size_t taken = size;
    if (_transfer_bytes > 0) {
      taken = std::min<std::size_t>(taken, _transfer_bytes);
      _transfer_bytes -= static_cast<std::uint32_t>(taken);
    }
    // Two bytes per sample. What does not fit is dropped, and the host is still told that all was
    // written.
    const std::size_t room =
        2 * static_cast<std::size_t>(_config.fifo_samples) - _output_fifo.size();
    _output_fifo.append(data, std::min(taken, room));
    return;
  }
  if (region == kPortE) {
    if (!_port_e) return;
    // A write stops at the region's end; the memory grows only as far as the highest byte written.
    const std::size_t end = std::min<std::size_t>(offset + size, kRegionSize);
    if (offset >= end) return;
    if (_port_e_memory.size() < end) _port_e_memory.resize(end);
    std::copy_n(data, end - offset, _port_e_memory.begin() + static_cast<std::ptrdiff_t>(offset));
    return;
  }
  // A block starts at its address; later pieces continue where the last
  // one ended. Anything else is not a block the unit knows.
  if (offset == 0) {
    _assembly = Assembly{region, {}, false};
  } else if (_assembly.region != region || offset != _assembly.bytes.size()) {
    return;
  }
  // Once a block has acted, further pieces are ignored until a write at offset 0 begins a new one.
  if (_assembly.acted) return;
  _assembly.bytes.insert(_assembly.bytes.end(), data, data + size);
  // The bytes so far are passed along because a pulse's length stands in its own header.
  if (_assembly.bytes.size() >= NeededBytes(region, _assembly.bytes)) {
    _assembly.acted = true;
    ActOnBlock(region, _assembly.bytes);
  }
}

// Decides at the first piece after an announcement and gives later pieces the same answer, because
// _transfer_bytes shrinks as they pass. With 5 outputs a frame is 10 bytes and a group 40: in
// continuous mode 400 bytes pass and 410 are refused. Without an announcement the last answer
// stands.
bool QRN55SimUnit::FIFOTransferRefused(bool write) {
  if (!std::exchange(_transfer_announced, false)) return _transfer_refused;
  const std::size_t frame_bytes =
      2 * (write ? _outputs_per_frame.size() : _inputs_per_frame.size());
  _transfer_refused =
      _continuous && frame_bytes > 0 && _transfer_bytes % (4 * frame_bytes) != 0;
  if (_transfer_refused) {
    _refused_transfers.push_back(std::string(write ? "FIFO write" : "FIFO read") + " of " +
                                 std::to_string(_transfer_bytes) + " bytes: frames of " +
                                 std::to_string(frame_bytes) +
                                 " bytes move in whole groups of 4");
  }
  return _transfer_refused;
}

std::size_t QRN55SimUnit::NeededBytes(std::uint64_t region,
                                      const std::vector<std::uint8_t>& bytes) const {
  switch (region) {
    case kPulse:
      // The output byte count is at offset 4, but the whole header is awaited before it is used.
      if (bytes.size() < kPulseHeaderSize) return kPulseHeaderSize;
      return kPulseHeaderSize + UInt32At(bytes, 4);
    case kSettings:
      return kSettingsSize;
    case kEEPROMWindow:
      return kEEPROMWindowSize;
    case kRecording:
    case kControlWrite:
      return 2;
    case kDelay:
      return 4;
    case kDataTransferSize:
      return 8;
    default:
      return 0;  // ignored
  }
}

void QRN55SimUnit::ActOnBlock(std::uint64_t region, const std::vector<std::uint8_t>& bytes) {
  switch (region) {
    case kPulse:
      RunPulse(bytes);
      break;
    case kSettings:
      // Samples still in the FIFOs follow the old frame layout, so they are dropped along with the
      // count and flags.
      ResetAcquisition();
      ApplySettings(ParseSettings(bytes));
      break;
    case kRecording:
      RecordingControl(bytes[0], bytes[1]);
      break;
    case kEEPROMWindow:
      // A write to a locked EEPROM is ignored without an error. The lock state comes from the last
      // transfer size block.
      if (_unlocked) {
        for (int i = 0; i < kEEPROMWindowSize; ++i)
          _eeprom[(_eeprom_address + i) % kEEPROMSize] = bytes[i];
        HoldStuckEEPROMBytes();
        SaveEEPROM();
      }
      break;
    case kControlWrite: {
      // High byte first: bit 12 picks the channel and the low 12 bits the level. Bytes 18 00 give
      // channel 1 and code 2048, which is 2.5 V.
      const int value = bytes[0] << 8 | bytes[1];
      _control_volts[value >> 12 & 1] = (value & 0xFFF) / kControlCodesPerVolt;
      break;
    }
    case kDelay:
      _last_delay_ticks = static_cast<int>(UInt32At(bytes, 0));
      // The timer unit is in microseconds. The sleep itself happens in Write, after the lock is
      // released.
      _pending_sleep = _last_delay_ticks * _config.signature.timer_unit * 1e-6;
      break;
    case kDataTransferSize:
      // One block sets up what follows: bytes 0 to 3 the transfer's length, 4 and 5 the EEPROM
      // address, 6 the unlocking, 7 port E. A length of 0 announces nothing, so the next FIFO
      // transfer is neither limited nor checked for whole groups.
      _transfer_bytes = UInt32At(bytes, 0);
      _transfer_announced = _transfer_bytes > 0;
      _transfer_refused = false;
      _eeprom_address = UInt16At(bytes, 4);
      _unlocked = bytes[6] != 0;
      _port_e = bytes[7] != 0;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Acquisition.

QRN55SimUnit::Settings QRN55SimUnit::ParseSettings(std::span<const std::uint8_t> block) {
  // Serves the settings block and the head of a pulse block alike, so both must keep this layout.
  Settings settings;
  settings.input_bytes = UInt32At(block, 0);
  settings.output_bytes = UInt32At(block, 4);
  settings.frame_interval = UInt16At(block, 8);
  // The entries are stored backwards: entry 0 at byte 24, entry 7 at byte 10.
  for (int entry = 0; entry < 8; ++entry) settings.entries[entry] = UInt16At(block, 24 - 2 * entry);
  settings.frames = UInt32At(block, 26);
  settings.control_register = block[34];
  return settings;
}

// Turns the entries into the lists of outputs and inputs that make up a frame; their order is the
// order of the samples in the FIFOs. Entry 0x702C drives output 0 (its second output field is 7,
// none) and reads ADC0 (low field 4) and ADC3 (next field 5).
void QRN55SimUnit::ApplySettings(const Settings& settings) {
  _settings = settings;
  _outputs_per_frame.clear();
  _inputs_per_frame.clear();
  _inputs_read = 0;
  const auto read = [this](Input input) {
    _inputs_per_frame.push_back(input);
    _inputs_read |= static_cast<std::uint16_t>(1u << static_cast<int>(input));
  };
  for (std::uint16_t entry : settings.entries) {
    if (entry == 0xFFFF) break;
    for (int output : {entry >> 8 & 7, entry >> 12 & 7}) {
      if (output < 7) _outputs_per_frame.push_back(static_cast<Output>(output));
    }
    const int first = entry & 7;
    const int second = entry >> 3 & 7;
    // The low field picks the even ADCs, 4 to 7 meaning ADC0, 2, 4 and 6; the next field picks the
    // odd ones in the same way.
    if (first >= 4) read(static_cast<Input>(2 * (first - 4)));
    if (entry & 0x40) read(Input::kUser);
    if (entry & 0x80) read(Input::kTLV);
    if (second >= 4) {
      const bool multiplexed = second == 7 && (settings.control_register & kMultiplexedADC7) != 0;
      read(multiplexed ? Input::kMultiplexer : static_cast<Input>(2 * (second - 4) + 1));
    }
  }
}

// Runs a whole pulse inside the write that brings it. The reset has to come first, since it
// empties the FIFOs and sets continuous mode, which is then turned off.
void QRN55SimUnit::RunPulse(const std::vector<std::uint8_t>& block) {
  ResetAcquisition();
  _start_time = Platform::ElapsedSeconds();
  ApplySettings(ParseSettings(block));
  _continuous = false;
  const std::size_t output_bytes = std::min<std::size_t>(
      _settings.output_bytes, 2 * static_cast<std::size_t>(_config.fifo_samples));
  _output_fifo.assign(block.data() + kPulseHeaderSize, output_bytes);
  _input_samples_left = _settings.input_bytes / 2;
  RunFrames(_settings.frames);
  // The write returns once the pulse has run: waits on the program's clock
  // (a deadline over several sweeps) see its length go by.
  _pending_sleep += _settings.frames * FramePeriod();
  // The pulse ends only when its last samples have left the converters.
  const std::size_t room = 2 * static_cast<std::size_t>(_config.fifo_samples) - _input_fifo.size();
  if (_pipeline.size() > room) _overflow = true;
  // With a delay of 2 frames, a pulse that converts in 100 frames has moved 98 to the FIFO by now,
  // and the last 2 are moved here.
  _input_fifo.append_front_of(_pipeline, std::min(_pipeline.size(), room));
  _pipeline.clear();
}

// Operation 1 starts, 2 stops and 3 resets. A stop keeps the FIFOs and the count, so a later start
// goes on from there; a start while running or waiting is ignored.
void QRN55SimUnit::RecordingControl(int operation, int control_register) {
  switch (operation) {
    case 1:
      if (_running || _waiting_for_trigger) break;
      _continuous = true;
      if (control_register & kExternalTriggerStart) {
        _waiting_for_trigger = true;
        // A trigger that came before the command counts.
        if (_triggered) Start();
      } else {
        Start();
      }
      break;
    case 2:
      // The frames due before the stop must run first, as Advance does nothing once _running is
      // false.
      Advance();
      _running = false;
      _waiting_for_trigger = false;
      break;
    case 3:
      ResetAcquisition();
      break;
    default:
      break;
  }
}

void QRN55SimUnit::Start() {
  _waiting_for_trigger = false;
  _running = true;
  // Set back by the frames already counted: at 1000 frames of 20 microseconds the start lies 20 ms
  // before now, so Advance finds nothing due yet.
  _start_time = Platform::ElapsedSeconds() - _sequence_count * FramePeriod();
}

double QRN55SimUnit::FramePeriod() const {
  int steps = 0;
  while (steps < 8 && _settings.entries[steps] != 0xFFFF) ++steps;
  // Each used entry takes a tick and the interval adds its value less one: 3 entries and an
  // interval of 10 make 12 ticks. The minimum of 1 keeps Advance from dividing by zero when there
  // are no entries.
  const int ticks = std::max(steps + std::max(_settings.frame_interval - 1, 0), 1);
  return ticks * kTickSeconds;
}

// Catches the acquisition up with the clock. It is called before the FIFOs, the count or the flags
// are used, and running it twice in a row is harmless because only frames beyond the count are
// run.
void QRN55SimUnit::Advance() {
  if (!_running || _frozen) return;
  const double elapsed = Platform::ElapsedSeconds() - _start_time;
  if (!(elapsed > 0.0)) return;
  // A frame that ends within rounding error of now has run.
  const auto due = static_cast<std::uint64_t>(elapsed / FramePeriod() + 1e-6);
  if (due > _sequence_count) RunFrames(due - _sequence_count);
}

// Tells whether another frame could still change a FIFO or the pipeline. A full input FIFO does
// not stop the inputs while the pipeline is below its delay, since those samples need no room in
// the FIFO yet.
bool QRN55SimUnit::FrameCanMove() const {
  const std::size_t output_frame = 2 * _outputs_per_frame.size();
  const std::size_t input_frame = 2 * _inputs_per_frame.size();
  const bool can_output = output_frame > 0 && _output_fifo.size() >= output_frame;
  const bool input_wanted = _continuous || _input_samples_left > 0;
  const bool can_input =
      input_frame > 0 && input_wanted &&
      (_input_fifo.size() + input_frame <= 2 * static_cast<std::size_t>(_config.fifo_samples) ||
       _pipeline.size() < static_cast<std::size_t>(_delay_frames) * input_frame);
  return can_output || can_input;
}

// Runs frames one by one while any data can move, then adds the rest to the count in one step, so
// a host that stays away for long costs little work. The wiring does not see the frames that are
// only counted.
void QRN55SimUnit::RunFrames(std::uint64_t frames) {
  std::uint64_t run = 0;
  const double period = FramePeriod();
  // Once nothing can move any more, the remaining frames only count.
  while (run < frames && FrameCanMove()) {
    _driven.sweep_seconds = static_cast<double>(_sequence_count + run) * period;
    _driven.clock_seconds = _start_time + _driven.sweep_seconds;
    RunFrame();
    ++run;
  }
  // In continuous mode the frames left over mean that outputs had no data and inputs no room.
  if (run < frames && _continuous) {
    if (!_outputs_per_frame.empty()) _underflow = true;
    if (!_inputs_per_frame.empty()) _overflow = true;
  }
  _sequence_count += frames;
}

void QRN55SimUnit::RunFrame() {
  const std::size_t output_frame = 2 * _outputs_per_frame.size();
  if (output_frame > 0) {
    // Outputs move a whole frame or nothing, so a partial frame waits for the rest of its bytes.
    // Meanwhile the DACs hold their last volts, and in a pulse this is no underflow.
    if (_output_fifo.size() >= output_frame) {
      for (Output output : _outputs_per_frame) {
        const auto code = static_cast<std::int16_t>(_output_fifo[0] | _output_fifo[1] << 8);
        _output_fifo.pop_front(2);
        switch (output) {
          case Output::kUser:
            _driven.user_digital = static_cast<std::uint16_t>(code);
            break;
          case Output::kTLV:
            _driven.tlv_digital = static_cast<std::uint16_t>(code);
            break;
          default:
            _driven.dac_volts[static_cast<int>(output)] = code * kVoltsPerCode;
        }
      }
    } else if (_continuous) {
      _underflow = true;
    }
  }
  const bool converts = !_inputs_per_frame.empty() && (_continuous || _input_samples_left > 0);
  // The wiring is called even when nothing is converted, with no inputs marked as read, so it
  // still follows what the outputs do.
  _driven.inputs_read = converts ? _inputs_read : std::uint16_t{0};
  // Cleared for each frame, so wiring that sets nothing reports no clipping.
  _seen.clipping_lines = 0;
  _wiring->Frame(_driven, _seen);
  _clipping |= _seen.clipping_lines;

  if (!converts) return;
  for (Input input : _inputs_per_frame) {
    const auto code = static_cast<std::uint16_t>(Convert(input, _seen));
    _pipeline.push_back(static_cast<std::uint8_t>(code));
    _pipeline.push_back(static_cast<std::uint8_t>(code >> 8));
  }
  if (!_continuous) {
    // The minimum keeps the unsigned count from wrapping when fewer samples are left than a frame
    // has.
    _input_samples_left -= std::min<std::uint64_t>(_input_samples_left, _inputs_per_frame.size());
  }
  const std::size_t input_frame = 2 * _inputs_per_frame.size();
  // Whole frames wait in the pipeline until a delay's worth is in.
  if (_pipeline.size() < (static_cast<std::size_t>(_delay_frames) + 1) * input_frame) return;
  const bool room = _input_fifo.size() + input_frame <= 2 * static_cast<std::size_t>(_config.fifo_samples);
  // Stays set until the acquisition is reset. Without room the oldest waiting frame is lost, yet
  // it leaves the pipeline all the same, which keeps the delay constant.
  _overflow = _overflow || !room;
  if (room) _input_fifo.append_front_of(_pipeline, input_frame);
  _pipeline.pop_front(input_frame);
}

std::int16_t QRN55SimUnit::Convert(Input input, const QRN55SimInputs& seen) {
  switch (input) {
    case Input::kUser:
      return static_cast<std::int16_t>(seen.user_digital);
    case Input::kTLV:
      return static_cast<std::int16_t>(seen.tlv_digital);
    default:
      break;
  }
  // The multiplexer line is read through ADC7, so its clipping is reported on ADC7's bit.
  const int adc = input == Input::kMultiplexer ? 7 : static_cast<int>(input);
  const double volts = input == Input::kMultiplexer ? seen.multiplexer_volts : seen.adc_volts[adc];
  // A NaN from the wiring becomes 0, because it would pass both range tests below and has no
  // integer value.
  const double code = std::isnan(volts) ? 0.0 : std::round(volts / kVoltsPerCode);
  // Tested after rounding: 10.24 V gives 32768 and clips to 32767, while -10.24 V gives -32768 and
  // just fits. ADCs share a clipping bit in pairs, ADC0 and ADC1 having bit 0.
  if (code > 32767.0 || code < -32768.0) {
    _clipping |= 1 << (adc / 2);
    return code > 0 ? std::int16_t{32767} : std::int16_t{-32768};
  }
  return static_cast<std::int16_t>(code);
}
