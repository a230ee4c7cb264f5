/*
 * Simulates two serial EEPROM chips bit by bit from their pins, on top of a shared memory that
 * stores bytes, injects faults and keeps an image file. Change turns moved lines into edges,
 * TakeBit gathers bits and walks the chip's phases, and ShiftOut produces the answer. Both chips
 * hold a write back until they are deselected; WriteCycle then changes the image, starts the busy
 * time and marks the image unsaved. Keep writes a marked image to the file at the next read
 * command, chip erase, Unkept call or destruction.
 */
#include "sim/amplifier/SerialEEPROM.h"

#include <utility>

namespace {

constexpr std::uint8_t kWriteEnable = 0x06;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kPageProgram = 0x02;
constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kChipErase = 0xC7;

constexpr int kMicrowireRead = 2;
constexpr int kMicrowireWrite = 1;
constexpr int kMicrowireSpecial = 0;  // the address's top two bits tell which
constexpr int kSpecialEnable = 3;
constexpr int kSpecialDisable = 0;

}  // namespace

// ---- The memory --------------------------------------------------------------

SerialEEPROM::SerialEEPROM(int size, std::vector<std::uint8_t> image, std::string image_file,
                           const SerialEEPROMFaults& faults, const ImageCheck& accept)
    : _image(std::move(image)), _file(std::move(image_file)), _faults(faults), _flips(faults.flip_seed) {
  // Comes before the load, which asks the file for exactly this many bytes.
  _image.resize(static_cast<std::size_t>(size), 0xFF);
  auto stored = _file.Load(_image.size());
  if (!stored) return;
  const ImageVerdict verdict = accept ? accept(*stored) : ImageVerdict{};
  if (verdict.why.empty()) {
    _image = std::move(*stored);
  } else if (verdict.fresh) {
    // Nothing of the file is lost: it takes the new chip at once.
    _file.Tell(verdict.why + ": the new chip takes its place");
    // Keep saves only a marked image, so the mark is what replaces the file here, before a write
    // cycle has run.
    _written = true;
    Keep();
  } else {
    _file.Refuse(verdict.why);
  }
}

SerialEEPROM::~SerialEEPROM() { Keep(); }

bool SerialEEPROM::Save(const std::string& path) const { return SimStateFile(path).Save(_image); }

bool SerialEEPROM::Load(const std::string& path) {
  auto stored = SimStateFile(path).Load(_image.size());
  if (!stored) return false;
  _image = std::move(*stored);
  return true;
}

// Faults change only the value returned, not the image. With stuck_bit 3 the mask is 0x08, so a
// stored 0xFF reads 0xF7 when stuck low. Flips come after that and take eight draws per byte, so
// the same seed repeats them only for the same sequence of reads.
std::uint8_t SerialEEPROM::ReadByte(int address) {
  auto value = _image[static_cast<std::size_t>(address)];
  if (address == _faults.stuck_address) {
    const auto mask = static_cast<std::uint8_t>(1u << _faults.stuck_bit);
    value = _faults.stuck_high ? (value | mask) : (value & ~mask);
  }
  if (_faults.flip_probability > 0.0) {
    for (int bit = 0; bit < 8; ++bit) {
      if (_uniform(_flips) < _faults.flip_probability) value ^= static_cast<std::uint8_t>(1u << bit);
    }
  }
  return value;
}

// A lost write still counts and still makes the chip busy, but leaves the image unmarked, so Keep
// does not touch the file for it. Otherwise the bytes are stored at once in list order: a later
// entry for the same address wins.
void SerialEEPROM::WriteCycle(const std::vector<std::pair<int, std::uint8_t>>& bytes, double clock_seconds,
                              double nominal_seconds) {
  ++_writeCycles;
  _busyUntil = clock_seconds + (_faults.busy_seconds > 0.0 ? _faults.busy_seconds : nominal_seconds);
  if (_faults.writes_lost) return;
  for (const auto& [address, value] : bytes) _image[static_cast<std::size_t>(address)] = value;
  _written = true;
}

// The exchange clears the mark as it tests it, so repeated calls with no write between them save
// once.
void SerialEEPROM::Keep() {
  if (!std::exchange(_written, false)) return;
  _file.Save(_image);
}

std::string SerialEEPROM::Unkept() {
  Keep();
  return _file.Unkept();
}

// ---- The page chip -------------------------------------------------------------

PageEEPROM::PageEEPROM(std::vector<std::uint8_t> image, std::string image_file, const SerialEEPROMFaults& faults,
                       const ImageCheck& accept)
    : SerialEEPROM(kSize, std::move(image), std::move(image_file), faults, accept) {}

// The select edge is handled before the clock edge: a sample that selects the chip and raises the
// clock resets the state first and then takes its first bit. A clock edge in the deselecting
// sample is not taken.
bool PageEEPROM::Change(bool selected, SerialLines lines, double clock_seconds) {
  if (selected && !_selected) {
    _selected = true;
    Begin(clock_seconds);
  } else if (!selected && _selected) {
    End(clock_seconds);
    _selected = false;
    _dataOut = false;
  }
  bool took = false;
  if (_selected && lines.clock != _clock) {
    if (lines.clock) {
      TakeBit(lines.data_in);
      took = true;
    } else {
      ShiftOut();
    }
  }
  _clock = lines.clock;
  return took;
}

// Busy is asked only here, so a selection begun during a write cycle is ignored to its end, even
// if the cycle finishes meanwhile. _writeEnabled is left alone because the write enable arrives in
// a selection of its own, before the program or erase.
void PageEEPROM::Begin(double clock_seconds) {
  _phase = Busy(clock_seconds) ? Phase::kIgnore : Phase::kCommand;
  _command = 0;
  _commandComplete = false;
  _shift = 0;
  _bits = 0;
  _addressBytes = 0;
  _address = 0;
  _program.clear();
  _outBit = -1;
  _dataOut = false;
}

void PageEEPROM::TakeBit(bool bit) {
  if (_phase == Phase::kIgnore) return;
  _shift = (_shift << 1) | (bit ? 1 : 0);
  if (++_bits < 8) return;
  TakeByte(static_cast<std::uint8_t>(_shift));
  _shift = 0;
  _bits = 0;
}

void PageEEPROM::TakeByte(std::uint8_t byte) {
  switch (_phase) {
    case Phase::kCommand:
      _command = byte;
      _commandComplete = true;
      // The program reads back every block it writes: the block is whole.
      if (byte == kRead) ReadTaken();
      // One-byte commands go to kIgnore, where TakeBit returns before counting; further clocks
      // therefore leave _bits at 0 and End still runs the command.
      _phase = byte == kPageProgram || byte == kRead ? Phase::kAddress : Phase::kIgnore;
      break;
    case Phase::kAddress:
      _address = (_address << 8) | byte;
      if (++_addressBytes < 3) break;
      // Address bits above the chip's size are dropped: 0x020010 becomes 0x000010.
      _address &= kSize - 1;
      if (_command == kPageProgram) {
        _phase = Phase::kDataIn;
      } else {
        _phase = Phase::kDataOut;
        _outByte = ReadByte(_address);
        _outBit = 7;
      }
      break;
    case Phase::kDataIn: {
      // Past the end of its page the data wrap to the page's start.
      const int page = _address & ~(kPageSize - 1);
      // A program at 0x1FE puts its third byte at offset (0x1FE + 2) & 0xFF = 0, which is address
      // 0x100.
      const int offset = (_address + static_cast<int>(_program.size())) & (kPageSize - 1);
      _program.emplace_back(page | offset, byte);
      break;
    }
    case Phase::kDataOut:
    case Phase::kIgnore:
      break;
  }
}

// The next byte is fetched as soon as bit 0 is out, so a read runs on without a gap, and from the
// last address to 0.
void PageEEPROM::ShiftOut() {
  if (_phase != Phase::kDataOut || _outBit < 0) return;
  _dataOut = ((_outByte >> _outBit) & 1) != 0;
  if (--_outBit >= 0) return;
  _address = (_address + 1) & (kSize - 1);
  _outByte = ReadByte(_address);
  _outBit = 7;
}

void PageEEPROM::End(double clock_seconds) {
  // A command cut inside a byte does nothing.
  if (!_commandComplete || _bits != 0) return;
  switch (_command) {
    case kWriteEnable:
      _writeEnabled = true;
      break;
    case kWriteDisable:
      _writeEnabled = false;
      break;
    case kPageProgram: {
      if (!_writeEnabled || _program.empty()) break;
      auto bytes = _program;
      // Integer halving: of five bytes the first two are stored, and the cycle and the reset of
      // the write enable follow as usual.
      if (Faults().power_lost_mid_program) bytes.resize(bytes.size() / 2);
      WriteCycle(bytes, clock_seconds, kProgramSeconds);
      _writeEnabled = false;
      break;
    }
    case kChipErase: {
      if (!_writeEnabled) break;
      std::vector<std::pair<int, std::uint8_t>> bytes;
      bytes.reserve(kSize);
      for (int address = 0; address < kSize; ++address) bytes.emplace_back(address, 0xFF);
      WriteCycle(bytes, clock_seconds, kEraseSeconds);
      Keep();
      _writeEnabled = false;
      break;
    }
    default:
      break;
  }
}

// ---- The 128-byte chip ------------------------------------------------------------

MicrowireEEPROM::MicrowireEEPROM(std::vector<std::uint8_t> image, std::string image_file,
                                 const SerialEEPROMFaults& faults)
    : SerialEEPROM(kSize, std::move(image), std::move(image_file), faults) {}

// Only rising edges count, and in kStart only those with data high, which skips the leading zeros.
// Deselecting runs a pending write and turns the status display on for the next selection.
bool MicrowireEEPROM::Change(bool selected, SerialLines lines, double clock_seconds) {
  if (selected && !_selected) {
    _selected = true;
    _phase = Phase::kStart;
    _dataOut = false;
  } else if (!selected && _selected) {
    _selected = false;
    _dataOut = false;
    _phase = Phase::kStart;
    if (_writePending) {
      _writePending = false;
      WriteCycle({{_address, static_cast<std::uint8_t>(_data)}}, clock_seconds, kWriteSeconds);
      _showStatus = true;
    }
  }
  bool took = false;
  if (_selected && lines.clock && !_clock && (_phase != Phase::kStart || lines.data_in)) {
    TakeBit(lines.data_in, clock_seconds);
    took = true;
  }
  _clock = lines.clock;
  return took;
}

bool MicrowireEEPROM::SelectedDataOut(double clock_seconds) const {
  if (_phase == Phase::kDataOut) return _dataOut;
  return _showStatus && !Busy(clock_seconds);
}

void MicrowireEEPROM::TakeBit(bool bit, double clock_seconds) {
  switch (_phase) {
    case Phase::kStart:
      // The start bit ends the status display, even on a busy chip, which then sits in kDone until
      // it is deselected.
      _showStatus = false;
      // A busy chip ignores the command.
      _phase = Busy(clock_seconds) ? Phase::kDone : Phase::kOpcode;
      _opcode = 0;
      _bits = 0;
      break;
    case Phase::kOpcode:
      _opcode = (_opcode << 1) | (bit ? 1 : 0);
      if (++_bits < 2) break;
      _phase = Phase::kAddress;
      _address = 0;
      _bits = 0;
      break;
    case Phase::kAddress:
      _address = (_address << 1) | (bit ? 1 : 0);
      if (++_bits < 7) break;
      _bits = 0;
      _phase = Phase::kDone;
      if (_opcode == kMicrowireRead) {
        // A text is written byte by byte and read back whole.
        ReadTaken();
        _phase = Phase::kDataOut;
        _dataOut = false;  // the dummy bit
        // Fetched with the last address bit; the next rising edge replaces the dummy 0 with bit 7.
        _outByte = ReadByte(_address);
        _outBit = 7;
      } else if (_opcode == kMicrowireWrite) {
        _phase = Phase::kDataIn;
        _data = 0;
      } else if (_opcode == kMicrowireSpecial) {
        // The top two of seven bits: 0b1100000 gives 3 and enables, 0b0000000 gives 0 and
        // disables; 1 and 2 change nothing.
        const int which = _address >> 5;
        if (which == kSpecialEnable) _writeEnabled = true;
        if (which == kSpecialDisable) _writeEnabled = false;
      }
      break;
    case Phase::kDataIn:
      _data = (_data << 1) | (bit ? 1 : 0);
      if (++_bits < 8) break;
      // Without the write enable the data are dropped. Unlike on the page chip, the enable
      // outlasts the write.
      _writePending = _writeEnabled;
      _phase = Phase::kDone;
      break;
    case Phase::kDataOut:
      ShiftOut();
      break;
    case Phase::kDone:
      break;
  }
}

void MicrowireEEPROM::ShiftOut() {
  _dataOut = ((_outByte >> _outBit) & 1) != 0;
  if (--_outBit >= 0) return;
  _address = (_address + 1) & (kSize - 1);
  _outByte = ReadByte(_address);
  _outBit = 7;
}
