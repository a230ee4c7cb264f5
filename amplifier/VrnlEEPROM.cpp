/*
 * Reads and writes two kinds of serial EEPROM by playing clock and data lines as sample patterns
 * on the acquisition board. An operation first calls SetAcqInterval, then fills a pattern between
 * RestartPattern and SendToEEPROM, and takes the chip's answer from the samples captured during
 * that same sweep. Where the board has no digital read-back, the 128-byte chip is read one bit per
 * step through the clipping flag instead. Error is shared by the whole module: once set, pattern
 * calls do nothing until an operation clears it. Setup, buffers and pattern length are shared as
 * well, so operations cannot be interleaved.
 */
#include "amplifier/VrnlEEPROM.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "shell/Mouse.h"

namespace VrnlEEPROM {

// Holds the first failure of the running operation, since later steps check it and stand still. A
// new public operation overwrites it, so a caller must read it before starting the next one.
std::uint8_t Error = 0;

namespace {

constexpr std::uint8_t kNoError = 0;
constexpr std::uint8_t kNotReady = 1;
constexpr std::uint8_t kPatternMisuse = 2;
constexpr std::uint8_t kInterfaceClosed = 3;
constexpr std::uint8_t kAcquisitionFailed = 4;
constexpr std::uint8_t kReadBackDiffers = 5;
constexpr std::uint8_t kTextDiffers = 6;
constexpr std::uint8_t kNotAPageAddress = 7;
constexpr std::uint8_t kPageTooLong = 8;

constexpr std::uint16_t kStrobeRest = 0x4000;
constexpr std::uint16_t kNoReadBackMark = 0x8000;
constexpr std::uint16_t kSelectLine = 0x400;
constexpr std::int32_t kSamplesPerState = 2;
// One bit is two line states, clock low and clock high, of two samples each. The decoder steps by
// this number, so it must match what PageByte and DigitalCell emit.
constexpr std::int32_t kSamplesPerBit = 4;

constexpr double kSelectWait = 0.001;
constexpr double kCommandWait = 0.001;
constexpr double kWriteCycleWait = 0.006;
constexpr double kEraseWait = 0.010;
constexpr double kDataLineWait = 0.010;
constexpr double kReadyTimeout = 0.1;
constexpr double kClippingInterval = 10e-6;
constexpr double kSlowInterval = 0.2e-3;

// The page chip's commands and the trigger bits that mark them.
struct PageCommand {
  std::uint8_t code;
  // The marks use bits 2 to 6, which stay clear of both clock and data assignments (bits 0 and 1,
  // or 8 and 9).
  int triggerBit;
};
constexpr PageCommand kWriteEnable{0x06, 2};
constexpr PageCommand kWriteDisable{0x04, 3};
constexpr PageCommand kPageProgram{0x02, 4};
constexpr PageCommand kRead{0x03, 5};
constexpr PageCommand kChipErase{0xC7, 6};

// The 128-byte chip's commands: start bit, opcode and address cells.
constexpr int kSmallWriteEnable = 0b1001100000;
constexpr int kSmallWriteDisable = 0b1000000000;
constexpr int kSmallCommandBits = 10;
constexpr int kSmallWrite = 0b101;
constexpr int kSmallRead = 0b110;
constexpr int kSmallOpcodeBits = 3;
constexpr int kSmallAddressBits = 7;

// The set-up of the running operation.
struct Setup {
  double interval = kClippingInterval;
  int readBit = 0;
  std::int32_t readChannel = 0;
  std::int32_t writeChannel = 0;
  bool digitalReadBack = false;
  std::uint16_t clock = 0x200;
  std::uint16_t dataIn = 0x100;
  // Samples between the start of a bit in the pattern and the sample that carries its value.
  std::int32_t readOffset = 0;
};

Setup setup;
std::array<std::int16_t, PatternBufferSize> output{};
std::array<std::int16_t, PatternBufferSize> input{};
// Stays valid after the pattern is sent, because DecodeByte uses it as the bound of the captured
// samples.
std::int32_t patternLength = 0;
// False once a pattern has been sent, so neither adding states nor sending again works without
// RestartPattern.
bool patternOpen = false;

bool Ok() { return Error == kNoError; }

bool Tracing() { return ADMeasure::TestWriteMode > 2; }

}  // namespace

// Fixes the lines, the read-back method and the timing for the patterns that follow, so it has to
// run before the first one of an operation. The slow flag has an effect only on boards with
// digital read-back.
void SetAcqInterval(const Chip& chip, bool pageOperation, bool slow) {
  const ZRVBase::BoardType board = ZRV::GetBoardType();
  setup.readChannel = chip.readChannel;
  setup.writeChannel = chip.writeChannel;
  setup.digitalReadBack = board != ZRVBase::BoardZRV24;
  setup.clock = chip.chipType == 2 ? 0x2 : 0x200;
  setup.dataIn = chip.chipType == 2 ? 0x1 : 0x100;
  if (!setup.digitalReadBack) {
    setup.readBit = 0;
    setup.interval = kClippingInterval;
  } else {
    setup.readBit = board == ZRVBase::BoardZRV28     ? 15
                    : board == ZRVBase::BoardQRN2400 ? 1
                    : board == ZRVBase::BoardQRN55   ? 12
                                                     : 0;
    // Overrides the bit chosen by board just above, so the order of the two statements matters.
    if (chip.chipType == 3) setup.readBit = 14;
    setup.interval = slow ? kSlowInterval : ZRVBase::MinSamplingTime;
  }
  // Only page operations shift the sampling point. The 128-byte chip is read at the first sample
  // of the bit, while the clock is still low.
  setup.readOffset = !pageOperation ? 0 : board == ZRVBase::BoardZRV28 ? 2 : 1;
}

void RestartPattern() {
  patternLength = 0;
  patternOpen = true;
}

// Appends one line state, held for two samples. Lines not named in the argument go low, so a
// caller must repeat the select line in each state that needs it.
void SetEEPROMLines(std::uint16_t lines) {
  if (!Ok()) return;
  // Room for the whole state is checked before the first sample is stored, so a state is never
  // half written.
  if (!patternOpen || patternLength + kSamplesPerState > PatternLimit) {
    Error = kPatternMisuse;
    return;
  }
  std::uint16_t word = lines | kStrobeRest;
  // Set in each word of a pattern when the answer cannot be read digitally.
  if (!setup.digitalReadBack) word |= kNoReadBackMark;
  for (int i = 0; i < kSamplesPerState; ++i) {
    output[static_cast<std::size_t>(patternLength++)] = static_cast<std::int16_t>(word);
  }
}

void SendToEEPROM() {
  if (!Ok()) return;
  if (!patternOpen || patternLength == 0) {
    Error = kPatternMisuse;
  } else if (ZRV::Status() == ZRV::StateClosed) {
    Error = kInterfaceClosed;
  } else {
    const std::int32_t dacList[] = {setup.writeChannel};
    const std::int32_t adcList[] = {setup.readChannel};
    const std::int16_t* const dacBuffers[] = {output.data()};
    std::int16_t* const adcBuffers[] = {input.data()};
    double interval = setup.interval;
    // Output and input run for the same number of samples, so input[i] belongs to output[i]. That
    // is why a position noted while building the pattern can be used to decode the answer.
    if (!ZRV::PolyStimAndSample(1, 1, patternLength, patternLength, ZRV::FlagStimulate, dacList,
                                adcList, interval, dacBuffers, adcBuffers)) {
      Error = kAcquisitionFailed;
    }
  }
  // Closed after a failed send too, so a retry has to build the pattern again.
  patternOpen = false;
}

std::int32_t PatternLength() { return patternLength; }

namespace {

void Wait(double seconds) { VrnlBoards::Pace(seconds); }

bool SampleBit(std::int32_t sample) {
  return ((static_cast<std::uint16_t>(input[static_cast<std::size_t>(sample)]) >> setup.readBit) &
          1) != 0;
}

// The byte whose first bit lies at sample first + offset, each further bit
// one clocked bit later, most significant first.
std::uint8_t DecodeByte(std::int32_t first, std::int32_t offset) {
  int value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const std::int32_t sample = first + offset + bit * kSamplesPerBit;
    // Samples outside the pattern count as 0. The trace relies on this when it decodes at shifted
    // offsets.
    const bool high = sample >= 0 && sample < patternLength && SampleBit(sample);
    value = value << 1 | (high ? 1 : 0);
  }
  return static_cast<std::uint8_t>(value);
}

void Decode(std::int32_t first, std::span<std::uint8_t> data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Each byte takes 32 samples. With data starting at sample 130 and an offset of 1, byte 0 is
    // read at 131, 135 and so on to 159, and byte 1 begins at 163.
    data[i] = DecodeByte(first + static_cast<std::int32_t>(i) * 8 * kSamplesPerBit, setup.readOffset);
  }
}

// ---- Page chip ----------------------------------------------------------------

// Set8Bits: most significant bit first, data sampled on the rising clock.
void PageByte(std::uint8_t byte) {
  // The data line is set one state before the clock rises and held while it is high, for a 0 as
  // well as for a 1. A byte therefore always takes 16 states, which keeps the decoding positions
  // fixed.
  for (int bit = 7; bit >= 0; --bit) {
    if ((byte >> bit & 1) != 0) {
      SetEEPROMLines(setup.dataIn);
      SetEEPROMLines(setup.dataIn | setup.clock);
    } else {
      SetEEPROMLines(0);
      SetEEPROMLines(setup.clock);
    }
  }
}

// Sends 24 bits, highest byte first: 0x012300 goes out as 0x01, 0x23, 0x00.
void AddressBytes(std::int32_t address) {
  PageByte(static_cast<std::uint8_t>(address >> 16));
  PageByte(static_cast<std::uint8_t>(address >> 8));
  PageByte(static_cast<std::uint8_t>(address));
}

// Opens a page-chip command: selected, a rest state (with the trigger
// mark), the command byte.
void BeginPageCommand(const Chip& chip, PageCommand command) {
  chip.select(true);
  Wait(kSelectWait);
  RestartPattern();
  SetEEPROMLines(0);
  // Marks the first sample only. The length test keeps the mark from landing in an old buffer when
  // the rest state was not stored.
  if (Tracing() && Ok() && patternLength > 0) output[0] |= static_cast<std::int16_t>(1 << command.triggerBit);
  PageByte(command.code);
}

// Deselects and waits even when the send failed, so the chip is not left selected after an error.
void EndPageCommand(const Chip& chip, double wait) {
  SetEEPROMLines(0);
  SendToEEPROM();
  chip.select(false);
  Wait(wait);
}

void SimplePageCommand(const Chip& chip, PageCommand command, double wait) {
  // After an earlier error the chip is not even selected, so a sequence of commands stops at the
  // first failure.
  if (!Ok()) return;
  BeginPageCommand(chip, command);
  EndPageCommand(chip, wait);
}

bool CheckPage(std::int32_t address, std::int32_t length) {
  // A page starts at a multiple of 256: 0x0200 passes, 0x0210 does not. The check also clears an
  // error left by the previous operation, and a length of 0 is accepted.
  if ((address & 0xFF) != 0) {
    Error = kNotAPageAddress;
  } else if (length > PageSize || length < 0) {
    Error = kPageTooLong;
  } else {
    Error = kNoError;
  }
  return Ok();
}

void TracePageRead(std::int32_t dataStart) {
  TermIO::WriteString("EEPROM page:");
  // Decodes the first data byte at nine sampling points around the one in use, which shows whether
  // the chosen offset sits well within the bit.
  for (std::int32_t offset = -4; offset <= 4; ++offset) {
    TermIO::WriteInt(offset, 5);
    TermIO::Write(':');
    TermIO::WriteInt(DecodeByte(dataStart, setup.readOffset + offset), 4);
  }
  TermIO::WriteLn();
}

// ---- 128-byte chip ---------------------------------------------------------------

// A Microwire cell on the digital path: data set, then clocked, the select
// line high throughout.
void DigitalCell(bool one) {
  // Two states per cell, the same four samples as a page-chip bit, so Decode serves both chips.
  const std::uint16_t data = one ? setup.dataIn : 0;
  SetEEPROMLines(kSelectLine | data);
  SetEEPROMLines(kSelectLine | data | setup.clock);
}

// A Microwire cell on the clipping path, which keeps data in low whenever
// the clock changes.
void ClippingCell(bool one) {
  // A 1 takes five states, with data raised before the clock rises and dropped before it falls; a
  // 0 takes three. Cells thus differ in length, and sample positions cannot be computed from bit
  // numbers on this path.
  SetEEPROMLines(kSelectLine);
  if (one) {
    SetEEPROMLines(kSelectLine | setup.dataIn);
    SetEEPROMLines(kSelectLine | setup.dataIn | setup.clock);
  }
  SetEEPROMLines(kSelectLine | setup.clock);
  SetEEPROMLines(kSelectLine);
}

void Cells(int value, int count, void (*cell)(bool)) {
  // Highest bit first, and exactly count cells, so leading zeros of the value are sent too.
  for (int bit = count - 1; bit >= 0; --bit) cell((value >> bit & 1) != 0);
}

int WriteCommand(std::int32_t address, std::uint8_t value) {
  // Joins start bit and opcode, 7 address bits and 8 data bits into 18. Address 5 with value 0x41
  // gives 0x285 for the first ten bits and 0x28541 in all. An address of 128 wraps to 0.
  return ((kSmallWrite << kSmallAddressBits | (address & 0x7F)) << 8) | value;
}
constexpr int kWriteCommandBits = kSmallOpcodeBits + kSmallAddressBits + 8;

// The chip's data line, read outside a pattern after a settling wait.
bool DataHigh() {
  Wait(kDataLineWait);
  if (setup.digitalReadBack) {
    return ((ZRV::ReadDigital(setup.readChannel) >> setup.readBit) & 1) != 0;
  }
  // A low counts at once, but a high must show again in a second reading after another wait before
  // it is accepted.
  if ((ZRV::ReadClippingAndClear() & 1) == 0) return false;
  Wait(kDataLineWait);
  return (ZRV::ReadClippingAndClear() & 1) != 0;
}

// The chip shows busy (low) during its write cycle, then ready (high).
void WaitUntilReady() {
  if (!Ok()) return;
  const double start = Platform::ElapsedSeconds();
  // The time is tested only after a low reading, so a chip that turns ready on the last poll still
  // succeeds.
  while (!DataHigh()) {
    if (Platform::ElapsedSeconds() - start >= kReadyTimeout) {
      Error = kNotReady;
      return;
    }
  }
}

// Writes one byte in three select frames: write enable, the write itself, then the wait for ready
// followed by write disable. Without the first frame the chip would ignore the write.
void DigitalWriteByte(const Chip& chip, std::int32_t address, std::uint8_t value) {
  if (!Ok()) return;
  chip.select(true);
  Wait(kSelectWait);
  RestartPattern();
  SetEEPROMLines(kSelectLine);
  Cells(kSmallWriteEnable, kSmallCommandBits, DigitalCell);
  SetEEPROMLines(kSelectLine);
  SendToEEPROM();
  chip.select(false);
  Wait(kSelectWait);

  chip.select(true);
  Wait(kSelectWait);
  RestartPattern();
  SetEEPROMLines(kSelectLine);
  Cells(WriteCommand(address, value), kWriteCommandBits, DigitalCell);
  SetEEPROMLines(kSelectLine);
  // Lowers the select line within the pattern itself, ending the command before the chip is
  // deselected.
  SetEEPROMLines(0);
  SendToEEPROM();
  chip.select(false);
  Wait(kSelectWait);

  // Selected again because the chip reports busy or ready on its data line only while selected.
  chip.select(true);
  Wait(kSelectWait);
  WaitUntilReady();
  // After a timeout the write-disable command is skipped, but the deselect below still runs.
  if (Ok()) {
    RestartPattern();
    SetEEPROMLines(kSelectLine);
    Cells(kSmallWriteDisable, kSmallCommandBits, DigitalCell);
    SetEEPROMLines(kSelectLine);
    SendToEEPROM();
  }
  chip.select(false);
  Wait(kSelectWait);
}

// Reads data.size() bytes from an address in one pattern; the caller
// frames it with the select.
void DigitalReadBytes(std::int32_t address, std::span<std::uint8_t> data) {
  if (!Ok()) return;
  RestartPattern();
  Cells(kSmallRead << kSmallAddressBits | (address & 0x7F), kSmallCommandBits, DigitalCell);
  DigitalCell(false);  // the chip's dummy 0
  // Ten command cells and the dummy cell take 44 samples, so the first byte is read at samples 44
  // to 72 in steps of 4 and the second starts at 76.
  const std::int32_t dataStart = patternLength;
  // Clocks with data low; the chip moves on to the next address by itself, so one command covers
  // the whole span.
  for (std::size_t i = 0; i < data.size() * 8; ++i) DigitalCell(false);
  SetEEPROMLines(0);
  SetEEPROMLines(setup.clock);
  SetEEPROMLines(0);
  SendToEEPROM();
  // On failure the caller's bytes are left as they were.
  if (Ok()) Decode(dataStart, data);
}

void DigitalRead(const Chip& chip, std::int32_t address, std::span<std::uint8_t> data) {
  if (!Ok()) return;
  chip.select(true);
  Wait(kSelectWait);
  DigitalReadBytes(address, data);
  chip.select(false);
  Wait(kSelectWait);
}

// Reads one bit with two short patterns. The first ends with the clock high and leaves it there
// while the line is read, the second brings the clock down for the next bit.
bool ClippingReadBit() {
  RestartPattern();
  SetEEPROMLines(kSelectLine);
  SetEEPROMLines(kSelectLine | setup.clock);
  SendToEEPROM();
  const bool high = Ok() && DataHigh();
  RestartPattern();
  SetEEPROMLines(kSelectLine | setup.clock);
  SetEEPROMLines(kSelectLine);
  SendToEEPROM();
  return high;
}

// Leaves the select line low at the end of a command without useSelect.
void DropSelectLine() {
  RestartPattern();
  SetEEPROMLines(0);
  SendToEEPROM();
}

void ClippingWriteByte(const Chip& chip, bool useSelect, std::int32_t address, std::uint8_t value) {
  if (!Ok()) return;
  // Ends one command and opens the next by toggling the chip select; the pattern must be sent
  // first, while the chip is still selected.
  auto reselect = [&] {
    SendToEEPROM();
    chip.select(false);
    Wait(kSelectWait);
    chip.select(true);
    Wait(kSelectWait);
  };
  if (useSelect) {
    chip.select(true);
    Wait(kSelectWait);
  }
  RestartPattern();
  SetEEPROMLines(0);
  Cells(kSmallWriteEnable, kSmallCommandBits, ClippingCell);
  // Without useSelect, this low state on the select line is what separates the enable command from
  // the write that follows in the same pattern.
  SetEEPROMLines(0);
  if (useSelect) {
    reselect();
    RestartPattern();
  }
  Cells(WriteCommand(address, value), kWriteCommandBits, ClippingCell);
  if (useSelect) {
    reselect();
  } else {
    // The select line goes low to finish the write and high again so that the chip shows its ready
    // state.
    SetEEPROMLines(0);
    SetEEPROMLines(kSelectLine);
    SendToEEPROM();
  }
  WaitUntilReady();
  if (Ok()) {
    RestartPattern();
    SetEEPROMLines(0);
    Cells(kSmallWriteDisable, kSmallCommandBits, ClippingCell);
    SetEEPROMLines(0);
    SendToEEPROM();
  }
  if (useSelect) {
    chip.select(false);
    Wait(kSelectWait);
  }
}

std::uint8_t ClippingReadByte(const Chip& chip, bool useSelect, std::int32_t address) {
  if (!Ok()) return 0;
  if (useSelect) {
    chip.select(true);
    Wait(kSelectWait);
  }
  RestartPattern();
  SetEEPROMLines(0);
  Cells(kSmallRead << kSmallAddressBits | (address & 0x7F), kSmallCommandBits, ClippingCell);
  SendToEEPROM();
  int value = 0;
  // Stops at the first failure, so the returned value means something only while Ok() holds.
  for (int bit = 0; bit < 8 && Ok(); ++bit) value = value << 1 | (ClippingReadBit() ? 1 : 0);
  if (useSelect) {
    chip.select(false);
    Wait(kSelectWait);
  } else {
    DropSelectLine();
  }
  return static_cast<std::uint8_t>(value);
}

void WriteSmallByte(const Chip& chip, bool useSelect, std::int32_t address, std::uint8_t value) {
  // The digital path frames each command with the chip select in any case, so useSelect matters
  // only on the clipping path.
  if (setup.digitalReadBack) {
    DigitalWriteByte(chip, address, value);
  } else {
    ClippingWriteByte(chip, useSelect, address, value);
  }
}

std::uint8_t ReadSmallByte(const Chip& chip, bool useSelect, std::int32_t address) {
  if (!setup.digitalReadBack) return ClippingReadByte(chip, useSelect, address);
  // Preset, so a failed digital read returns 0 and leaves the reason in Error.
  std::uint8_t value = 0;
  DigitalRead(chip, address, std::span(&value, 1));
  return value;
}

// The chip's bytes from address 0 into data (at most 128); on the clipping
// path byte by byte, the wait cursor advancing after each.
void ReadSmallBytes(const Chip& chip, bool useSelect, std::span<std::uint8_t> data) {
  if (setup.digitalReadBack) {
    DigitalRead(chip, 0, data);
    return;
  }
  for (std::size_t i = 0; i < data.size() && Ok(); ++i) {
    data[i] = ClippingReadByte(chip, useSelect, static_cast<std::int32_t>(i));
    Mouse::SetWaitCursor();
  }
}

// The text read shared by ReadStringFromEEPROM and the version reads.
bool ReadText(std::span<char> text, std::int32_t limit, bool useSelect, bool stopAtFirstNul,
              bool slow, const Chip& chip) {
  // Clears any earlier error, so a caller that still needs the old code has to save it first.
  Error = kNoError;
  const int shape = Mouse::GetCursorShape();
  Mouse::SetWaitCursor();
  SetAcqInterval(chip, false, slow);
  const std::int32_t count =
      std::min({limit, static_cast<std::int32_t>(text.size()), MaxTextLength});
  std::int32_t stored = 0;
  if (setup.digitalReadBack) {
    std::array<std::uint8_t, MaxTextLength> bytes{};
    // A limit of zero or less becomes an empty read rather than a huge unsigned size.
    DigitalRead(chip, 0, std::span(bytes).first(static_cast<std::size_t>(std::max(count, 0))));
    // The digital path copies the full count, zeros included, and takes no notice of
    // stopAtFirstNul. After a failed read the copied bytes are zeros.
    for (; stored < count; ++stored) text[static_cast<std::size_t>(stored)] = static_cast<char>(bytes[static_cast<std::size_t>(stored)]);
  } else {
    while (stored < count && Ok()) {
      const char byte = static_cast<char>(ClippingReadByte(chip, useSelect, stored));
      Mouse::SetWaitCursor();
      // Leaves before storing, so a byte from a failed read never reaches the text.
      if (!Ok()) break;
      text[static_cast<std::size_t>(stored)] = byte;
      ++stored;
      // A 0 ends the text if a single one is enough, if it is the very first byte, or if the byte
      // before it was 0 as well. "AB", 0, 0 stops after three bytes with stopAtFirstNul and after
      // four without.
      if (byte == 0 && (stopAtFirstNul || stored == 1 || text[static_cast<std::size_t>(stored - 2)] == 0)) break;
    }
    if (!useSelect) DropSelectLine();
  }
  // The closing 0 is added only where there is room; a text that fills its span has none.
  if (stored < static_cast<std::int32_t>(text.size())) text[static_cast<std::size_t>(stored)] = 0;
  Mouse::SetCursorShape(shape);
  return Ok();
}

// The bytes a text write puts on the chip, its closing 0 included.
std::int32_t TextBytesToWrite(std::span<const char> text, bool stopAtFirstNul) {
  // Reads past the end of the span as 0, so a text without its own terminator is treated as if it
  // had one.
  const auto at = [&](std::int32_t i) { return i < static_cast<std::int32_t>(text.size()) ? text[static_cast<std::size_t>(i)] : '\0'; };
  std::int32_t n = static_cast<std::int32_t>(std::find(text.begin(), text.end(), '\0') - text.begin());
  if (n >= MaxTextLength) return MaxTextLength + 1;
  // Without stopAtFirstNul the count runs on to a double 0: "AB", 0, "CD", 0, 0 gives 7 bytes, and
  // 3 with it. An empty text gives 1, its 0 alone.
  const std::int32_t highest = static_cast<std::int32_t>(text.size()) - 1;
  while (n < highest && !(at(n) == 0 && (stopAtFirstNul || n == 0 || at(n - 1) == 0))) ++n;
  return n + 1;
}

}  // namespace

void InitModule() {
  Error = kNoError;
  setup = Setup{};
  patternLength = 0;
  patternOpen = false;
}

bool WritePageToEEPROM(std::int32_t address, std::span<const std::uint8_t> data,
                       std::int32_t length, const Chip& chip) {
  // Bad arguments are refused before the chip is touched. The data span must hold at least length
  // bytes.
  if (!CheckPage(address, length)) return false;
  SetAcqInterval(chip, true, false);
  SimplePageCommand(chip, kWriteEnable, kCommandWait);
  if (Ok()) {
    BeginPageCommand(chip, kPageProgram);
    AddressBytes(address);
    // A full 256-byte page makes a pattern of 8324 samples: 2 for the rest state, 32 for the
    // command, 96 for the address, 8192 for data and 2 at the end.
    for (std::int32_t i = 0; i < length; ++i) PageByte(data[static_cast<std::size_t>(i)]);
    EndPageCommand(chip, kWriteCycleWait);
  }
  // Not sent if the program step failed, since SimplePageCommand returns at once on an error.
  SimplePageCommand(chip, kWriteDisable, kCommandWait);
  return Ok();
}

bool ReadPageFromEEPROM(std::int32_t address, std::span<std::uint8_t> data, std::int32_t length,
                        const Chip& chip) {
  if (!CheckPage(address, length)) return false;
  SetAcqInterval(chip, true, false);
  BeginPageCommand(chip, kRead);
  AddressBytes(address);
  // The position after rest state, command and address, sample 130, is where the first data bit
  // begins.
  const std::int32_t dataStart = patternLength;
  // The zeros only supply clocks; the chip's data is captured while they are played.
  for (std::int32_t i = 0; i < length; ++i) PageByte(0);
  EndPageCommand(chip, kCommandWait);
  if (!Ok()) return false;
  if (Tracing()) TracePageRead(dataStart);
  // The caller's span must be at least length bytes long; it is written only after a successful
  // sweep.
  Decode(dataStart, data.first(static_cast<std::size_t>(length)));
  return true;
}

namespace {

std::string ErrorMessage(const char* prefix) { return prefix + std::to_string(Error); }

// Compares a page read back with what was written; traces the first ten
// differences.
bool PageMatches(std::span<const std::uint8_t> written, std::span<const std::uint8_t> read,
                 std::int32_t blockOffset) {
  int differences = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] == read[i]) continue;
    ++differences;
    // Counting goes on without tracing and past the printed lines, because the result depends on
    // the count.
    if (!Tracing() || differences > 11) continue;
    if (differences == 11) {
      TermIO::WriteLine("          and more... ");
      continue;
    }
    TermIO::WriteString("compare error: ");
    TermIO::WriteInt(static_cast<std::int32_t>(i), 4);
    TermIO::WriteString(" -> ");
    TermIO::WriteInt(blockOffset + static_cast<std::int32_t>(i), 6);
    TermIO::WriteString(" - ");
    TermIO::WriteInt(written[i], 4);
    TermIO::WriteString(" / ");
    TermIO::WriteInt(read[i], 4);
    TermIO::WriteLn();
  }
  return differences == 0;
}

// The page at offset of the block as it goes to the chip: a last partial
// page is zero-filled, so nothing past the caller's data is read.
// The page's byte address as the chip's 24 address bits take it (page x
// 256 modulo 2^24), reckoned without overflow for any page number.
std::int32_t PageAddress(std::int32_t page) {
  constexpr std::uint32_t kAddressBits = 0xFFFFFF;
  // Unsigned multiplication wraps modulo 2^32, which leaves the low 24 bits right. Page 3 gives
  // 0x300 and page -1 gives 0xFFFF00.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(page) * static_cast<std::uint32_t>(PageSize) &
                                   kAddressBits);
}

std::array<std::uint8_t, PageSize> BlockPage(std::span<const std::uint8_t> data,
                                             std::int32_t length, std::int32_t offset) {
  std::array<std::uint8_t, PageSize> page{};
  // Needs offset below length. For 600 bytes the page at offset 512 takes 88 bytes and 168 zeros.
  const std::int32_t count = std::min(PageSize, length - offset);
  std::copy_n(data.begin() + offset, count, page.begin());
  return page;
}

}  // namespace

bool WritePagesToEEPROM(std::int32_t page, std::span<const std::uint8_t> data,
                        std::int32_t length, const Chip& chip, std::string& message) {
  message.clear();
  length = std::clamp(length, 0, static_cast<std::int32_t>(data.size()));
  const std::int32_t base = PageAddress(page);
  for (std::int32_t offset = 0; offset < length; offset += PageSize) {
    // Whole pages are written, so chip bytes behind a partial last page are overwritten with
    // zeros.
    const auto bytes = BlockPage(data, length, offset);
    if (!WritePageToEEPROM(base + offset, bytes, PageSize, chip)) {
      message = ErrorMessage("Writing to EEPROM.failed, error: ");
      // Pages written before the failure stay on the chip.
      return false;
    }
  }
  std::array<std::uint8_t, PageSize> scratch{};
  // A read of another page first, so that a one-page block is not checked
  // against what the chip's read pipeline still holds from the write.
  if (length <= PageSize) {
    // Any page but the one under test will do: page 1 when page 0 was written, otherwise page 0.
    // Its content is discarded.
    const std::int32_t other = page == 0 ? 1 : 0;
    if (!ReadPageFromEEPROM(other * PageSize, scratch, PageSize, chip)) {
      message = ErrorMessage("Reading from EEPROM.failed, error: ");
      return false;
    }
  }
  for (std::int32_t offset = 0; offset < length; offset += PageSize) {
    // Rebuilt with the same zero fill, so the padding is verified along with the data.
    const auto written = BlockPage(data, length, offset);
    if (!ReadPageFromEEPROM(base + offset, scratch, PageSize, chip)) {
      message = ErrorMessage("Reading from EEPROM.failed, error: ");
      return false;
    }
    if (!PageMatches(written, scratch, offset)) {
      Error = kReadBackDiffers;
      message = "Content read back is NOT equal to the written one.";
      return false;
    }
  }
  return true;
}

bool ReadPagesFromEEPROM(std::int32_t page, std::span<std::uint8_t> data, std::int32_t length,
                         const Chip& chip, std::string& message) {
  message.clear();
  length = std::clamp(length, 0, static_cast<std::int32_t>(data.size()));
  // Cleared first, so after a failure the pages not reached read as zeros; bytes beyond length are
  // not touched.
  std::fill_n(data.begin(), length, std::uint8_t{0});
  const std::int32_t base = PageAddress(page);
  std::array<std::uint8_t, PageSize> scratch{};
  for (std::int32_t offset = 0; offset < length; offset += PageSize) {
    if (!ReadPageFromEEPROM(base + offset, scratch, PageSize, chip)) {
      message = ErrorMessage("Reading from EEPROM failed, error: ");
      return false;
    }
    std::copy_n(scratch.begin(), std::min(PageSize, length - offset), data.begin() + offset);
  }
  return true;
}

bool ChipErase(const Chip& chip) {
  Error = kNoError;
  SetAcqInterval(chip, true, false);
  SimplePageCommand(chip, kWriteEnable, kCommandWait);
  // The erase is given a fixed wait and no read-back, so true means that the commands were sent.
  SimplePageCommand(chip, kChipErase, kEraseWait);
  return Ok();
}

bool ReadStringFromEEPROM(std::span<char> text, bool useSelect, bool stopAtFirstNul,
                          const Chip& chip) {
  return ReadText(text, MaxTextLength, useSelect, stopAtFirstNul, false, chip);
}

bool WriteStringToEEPROM(std::span<const char> text, bool useSelect, bool stopAtFirstNul,
                         const Chip& chip) {
  Error = kNoError;
  SetAcqInterval(chip, false, false);
  const std::int32_t count = TextBytesToWrite(text, stopAtFirstNul);
  std::array<char, SmallChipSize> written{};
  // The rest of the array is already zero, which supplies the closing 0 when the text span has
  // none.
  std::copy_n(text.begin(), std::min(count, static_cast<std::int32_t>(text.size())), written.begin());
  for (std::int32_t address = 0; address < count && Ok(); ++address) {
    WriteSmallByte(chip, useSelect, address, static_cast<std::uint8_t>(written[static_cast<std::size_t>(address)]));
  }
  if (!Ok()) return false;
  std::array<char, SmallChipSize> read{};
  // Reads one byte less than was written, so the closing 0 is not compared. An empty text writes
  // its single 0 and compares nothing.
  if (!ReadText(read, count - 1, useSelect, stopAtFirstNul, false, chip)) return false;
  if (!std::equal(written.begin(), written.begin() + (count - 1), read.begin())) Error = kTextDiffers;
  return Ok();
}

bool ReadVersionString(std::span<char> text, bool useSelect, bool slow, const Chip& chip) {
  std::array<char, VersionLength + 1> first{};
  std::array<char, VersionLength + 1> second{};
  const auto copyOut = [&] {
    const std::size_t n = std::min(text.size(), first.size());
    std::copy_n(first.begin(), n, text.begin());
  };
  // Clipping reads are taken in pairs and accepted when both agree; otherwise a new pair is read
  // until VersionReads is used up. A single digital read is enough.
  for (int reads = 0; reads < VersionReads;) {
    // Both arrays are cleared before each read, since the comparison covers them whole, including
    // what lies behind the text.
    first.fill(0);
    if (!ReadText(first, VersionLength, useSelect, true, slow, chip)) return false;
    ++reads;
    // Copied before the comparison, so the caller has the latest text even when the result is
    // false.
    copyOut();
    if (setup.digitalReadBack) return true;
    if (reads == VersionReads) break;
    second.fill(0);
    if (!ReadText(second, VersionLength, useSelect, true, slow, chip)) return false;
    ++reads;
    if (first == second) return true;
  }
  // The readings disagreed, yet Error remains 0, because each read on its own succeeded.
  return false;
}

bool TestEEPROM(bool useSelect, const Chip& chip) {
  Error = kNoError;
  SetAcqInterval(chip, false, false);
  std::array<std::uint8_t, SmallChipSize> found{};
  ReadSmallBytes(chip, useSelect, found);
  // Gives up before the first write, as there would be no content to put back.
  if (!Ok()) return false;
  const auto check = [&](std::int32_t address, std::uint8_t value) {
    WriteSmallByte(chip, useSelect, address, value);
    // The second Ok() keeps a failed read from being reported as a difference, because the read
    // itself may have set Error.
    if (Ok() && ReadSmallByte(chip, useSelect, address) != value && Ok()) Error = kReadBackDiffers;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t address = 0; address < SmallChipSize && Ok(); ++address) {
      // Address 5 receives 122 in the first pass and 5 in the second. The two values are
      // complements in their low seven bits, so each of those bits is tested as 0 and as 1.
      check(address, static_cast<std::uint8_t>(pass == 0 ? SmallChipSize - 1 - address : address));
    }
  }
  // The test result is set aside and Error cleared, since with an error standing the writes that
  // restore the content would do nothing.
  const std::uint8_t testError = Error;
  Error = kNoError;
  for (std::int32_t address = 0; address < SmallChipSize && Ok(); ++address) {
    check(address, found[static_cast<std::size_t>(address)]);
  }
  // An error from the test takes precedence over one from the restoring.
  if (testError != kNoError) Error = testError;
  return Ok();
}

}  // namespace VrnlEEPROM
