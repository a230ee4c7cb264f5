/*
 * Renders driver commands as HTML, decoding the raw bytes it is handed into named values. An entry
 * method checks its block's size where it reads fixed positions, then calls Begin, which writes
 * the opening words or refuses when no file is open. It prints its fields through the shared
 * helpers and finishes with End. All of them write to the one _file. A failed flush in End leads
 * to Failed, which drops the file, so later entries return at Begin until Open succeeds again, and
 * Close turns the remembered failure into its result.
 */
#include "Common/QRN55/Driver/QRN55DataLogger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "Common/QRN55/Driver/QRN55Assert.h"
#include "foundation/Strings.h"
#include "foundation/platform/PlainFile.h"

namespace {

// Low byte first: 0x34 0x12 gives 0x1234. The result is 0 to 65535, never negative. The caller's
// size check has to cover offset + 1.
int UInt16At(QRN55DataLogger::Block block, int offset) {
  return block[offset] | block[offset + 1] << 8;
}

// Joins the bytes as unsigned, because a top byte of 0x80 or more shifted as int would reach the
// sign bit. The final cast restores the sign: four bytes of 0xFF give -1.
std::int32_t Int32At(QRN55DataLogger::Block block, int offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(block[offset]) |
                                   static_cast<std::uint32_t>(block[offset + 1]) << 8 |
                                   static_cast<std::uint32_t>(block[offset + 2]) << 16 |
                                   static_cast<std::uint32_t>(block[offset + 3]) << 24);
}

const char* const kControlRegisterBits[8] = {
    " bit 0 <em>Master reset</em>",
    " bit 1 <em>Start acquisition internal trigger</em>",
    " bit 2 <em>Start acquisition external trigger</em>",
    " bit 3 <em>External trigger reset</em>",
    " bit 4 <em>Enable sampling interval counter</em>",
    " bit 5 <em>ADC7 from main board multiplexer</em>",
    " bit 6 <em>Stop acquisition</em>",
    " bit 7 <em>FIFO reset</em>",
};

// Indexed by bit number, as are the other bit tables; the leading space separates names when
// several bits are set.
const char* const kStatusBits[8] = {
    " bit 0 <em>Output FIFO underflow</em>",
    " bit 1 <em>Input FIFO overflow</em>",
    " bit 2 <em>Acquisition running</em>",
    " bit 3 <em>External trigger</em>",
    " bit 4 <em>External sync trigger</em>",
    " bit 5 <em>Undefined</em>",
    " bit 6 <em>Undefined </em>",
    " bit 7 <em>Undefined</em>",
};

const char* const kClippingBits[8] = {
    " bit 0 <em>Board 1</em>",    " bit 1 <em>Board 2</em>",   " bit 2 <em>Board 3</em>",
    " bit 3 <em>Board 4</em>",    " bit 4 <em>Undefined</em>", " bit 5 <em>Undefined</em>",
    " bit 6 <em>Undefined </em>", " bit 7 <em>Undefined</em>",
};

// Both input tables are indexed by a three-bit code from a sequence word. Codes 0 to 3 select no
// input and print nothing; 4 to 7 pick the even ADCs on chip 0 and the odd ones on chip 1.
const char* const kChip0Inputs[8] = {
    "", "", "", "", " ADC0 (chip 0)", " ADC2 (chip 0)", " ADC4 (chip 0)", " ADC6 (chip 0)"};
const char* const kChip1Inputs[8] = {
    "", "", "", "", " ADC1 (chip 1)", " ADC3 (chip 1)", " ADC5 (chip 1)", " ADC7 (chip 1)"};

// Expects a four-bit code, as SequenceEntry masks it. Code 7 prints nothing, while 8 to 15 lie
// past the table and are marked as undefined.
const char* OutputName(int code) {
  static const char* const kOutputs[8] = {
      " DAC0", " DAC1", " DAC2", " DAC3", " DAC4", " User digital output", " TLV digital output",
      ""};
  return code < 8 ? kOutputs[code] : " <strong>DAC undefined</strong> ";
}

// Codes 0 and 3 both read as reset.
const char* OperationName(int code) {
  switch (code) {
    case 0:
    case 3:
      return "reset";
    case 1:
      return "start";
    case 2:
      return "stop";
    default:
      return "<strong>undefined</strong>";
  }
}

// The order must match input_scale and input_offset, which SignatureRead walks with the same
// index. ADC 7 takes two places, 7 for external and 8 for internal. If the channel count grew
// without a new name here, the missing entry would be a null pointer handed to %s.
const char* const kInputChannelNames[QRN55UnitStatus::kInputChannels] = {
    "ADC 0", "ADC 1", "ADC 2",          "ADC 3",         "ADC 4",
    "ADC 5", "ADC 6", "ADC 7 external", "ADC 7 internal"};
const char* const kOutputChannelNames[QRN55UnitStatus::kOutputChannels] = {
    "DAC 0", "DAC 1", "DAC 2", "DAC 3", "DAC 4"};

}  // namespace

// The result is dropped here, so a caller that needs to know whether the log is whole must call
// Close itself.
QRN55DataLogger::~QRN55DataLogger() { Close(); }

QRN55Status QRN55DataLogger::Open(std::span<const char> path) {
  const int length = Strings::Length(path);
  QRN55_ASSERT(length > 0);
  // Leaves _file null, which the test after fdopen relies on, and clears any failure remembered
  // from the earlier log.
  Close();
  const std::string name(path.data(), static_cast<std::size_t>(length));
  // Never a FIFO, which would hold the open until someone reads it; a
  // device such as /dev/null may take the log.
  const Platform::OpenedFile opened =
      Platform::OpenPlainFile(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666, Platform::AlsoTaken::kDevice);
  if (opened.fd >= 0) _file = fdopen(opened.fd, "w");
  // Null here means that either the open or fdopen failed. In the second case the descriptor still
  // belongs to this method and must be closed; once fdopen succeeds, fclose takes care of it.
  if (_file == nullptr) {
    if (opened.fd >= 0) close(opened.fd);
    return QRN55_STATUS_LOG_CREATE;
  }
  // Set before the first flush, since Failed prints this path.
  _path = name;
  _failed = false;
  std::fputs("<html><head><title>QRN55 data log</title></head><body>\n", _file);
  // Flushes the heading at once. If that fails the file is already closed again, yet Open returns
  // success: IsOpen is then false and Close reports the failure.
  End();
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55DataLogger::Close() {
  if (_file != nullptr) {
    std::fputs("</body></html>", _file);
    if (std::fflush(_file) != 0 || std::ferror(_file) != 0) Failed();
    // Failed may just have closed the file and nulled the pointer; without this second test it
    // would be closed twice.
    if (_file != nullptr) std::fclose(_file);
    _file = nullptr;
  }
  // Reads and resets the flag in one step, so a failure is reported by one Close and a repeated
  // call returns success.
  return std::exchange(_failed, false) ? QRN55_STATUS_LOG_CREATE : QRN55_STATUS_SUCCESS;
}

// Needs an open file. Nulling _file is what keeps the message to one per log, because Begin then
// refuses further entries.
void QRN55DataLogger::Failed() {
  // Saved first, because fprintf and fclose may change errno.
  const int error = errno;
  std::fprintf(stderr, "QRN55 data log \"%s\" cannot be written (%s): it ends here.\n", _path.c_str(),
               std::strerror(error));
  std::fclose(_file);
  _file = nullptr;
  _failed = true;
}

// Opens a paragraph that the calling entry has to close. On false nothing was written and the
// caller must return at once, since the helpers and End use _file without testing it.
bool QRN55DataLogger::Begin(QRN55Status status, const QRN55UnitStatus& unit_status) {
  if (_file == nullptr) return false;
  std::fputs("<p>Device ", _file);
  Text(unit_status.device_serial_number);
  std::fprintf(_file, " unit %d ", unit_status.unit_index);
  if (status != QRN55_STATUS_SUCCESS) std::fprintf(_file, "<strong>error %d </strong> ", status);
  return true;
}

// Must be the last call of an entry, as _file may be null afterwards. The stream's error flag
// stays set, so ferror also catches a write that failed earlier in the entry even when this flush
// succeeds.
void QRN55DataLogger::End() {
  if (std::fflush(_file) != 0 || std::ferror(_file) != 0) Failed();
}

void QRN55DataLogger::Text(std::span<const char> text) {
  const int length = Strings::Length(text);
  for (int i = 0; i < length; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the range tests below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        std::fputs("&amp;", _file);
        break;
      case '<':
        std::fputs("&lt;", _file);
        break;
      case '>':
        std::fputs("&gt;", _file);
        break;
      case '"':
        std::fputs("&quot;", _file);
        break;
      case '\'':
        std::fputs("&#39;", _file);
        break;
      default:
        // Printable ASCII goes out unchanged and 0xA0 upwards as a numeric reference, so 0xE9
        // becomes &#233; and the file stays pure ASCII. What remains, below 0x20 and 0x7F to 0x9F,
        // becomes the replacement character.
        if (c >= 0x20 && c < 0x7F) {
          std::fputc(c, _file);
        } else if (c >= 0xA0) {
          std::fprintf(_file, "&#%d;", c);  // Latin-1
        } else {
          std::fputs("&#xFFFD;", _file);  // control characters have no place in HTML text
        }
    }
  }
}

// Shared by RecordingControl and RecordingSettings. A value of 0x12 has bits 1 and 4 set, so it
// names the internal trigger start and the sampling interval counter.
void QRN55DataLogger::ControlRegister(int value) {
  std::fprintf(_file, "<li>Control register 0x%02x</li>\n", value);
  for (int bit = 0; bit < 8; ++bit) {
    if (value & 1 << bit) std::fputs(kControlRegisterBits[bit], _file);
  }
}

void QRN55DataLogger::SequenceEntry(int number, int word) {
  // The end mark is tested before decoding, because its bits would otherwise read as inputs,
  // digital flags and two undefined outputs.
  if (word == 0xFFFF) {
    std::fprintf(_file, "<li>Sequence entry %d value 0x%04x <em>terminate</em></li>\n", number,
                 word);
    return;
  }
  // From the low end, the word holds three bits for chip 0, three for chip 1, two digital input
  // flags and two four-bit output codes. For example 0x102C gives code 4 (ADC0), code 5 (ADC3), no
  // flags, then outputs 0 (DAC0) and 1 (DAC1).
  std::fprintf(_file, "<li>Sequence entry %d value %04x<em>%s%s%s%s%s%s</em></li>\n", number, word,
               kChip0Inputs[word & 7], kChip1Inputs[word >> 3 & 7],
               (word & 0x40) ? " User digital input" : "",
               (word & 0x80) ? " TLV digital input" : "", OutputName(word >> 8 & 15),
               OutputName(word >> 12 & 15));
}

// Columns must be positive, or the row loop would not advance, and at most 16 to keep each heading
// to one hex digit. Empty data gives a table with a heading and no rows.
void QRN55DataLogger::ByteTable(Block bytes, int columns) {
  std::fputs("<table border=\"no\"><thead><tr><td>Position</td>", _file);
  for (int column = 0; column < columns; ++column) std::fprintf(_file, "<td>%1x</td>", column);
  std::fputs("</tr></thead>\n<tbody>\n", _file);
  const int size = static_cast<int>(bytes.size());
  for (int row = 0; row < size; row += columns) {
    std::fprintf(_file, "<tr><td>%x</td>", row);
    // Runs to the full row width and fills the tail with blank cells. With 20 bytes in 16 columns,
    // the second row is labelled 10 (hex) and has 4 values and 12 blanks.
    for (int position = row; position < row + columns; ++position) {
      if (position < size) {
        std::fprintf(_file, "<td>%x</td>", bytes[position]);
      } else {
        std::fputs("<td></td>", _file);
      }
    }
    std::fputs("</tr>\n", _file);
  }
  std::fputs("</tbody></table>\n", _file);
}

void QRN55DataLogger::ControlWrite(QRN55Status status, const QRN55UnitStatus& unit_status,
                                   Block block) {
  // As in the other entries, the size is checked before Begin, so a short block stops the process
  // even when no log is open.
  QRN55_ASSERT(block.size() >= 2);
  if (!Begin(status, unit_status)) return;
  // High byte first here, unlike the fields read through UInt16At. The top four bits are the
  // channel and the low twelve the data: bytes 0x28 0x00 give 0x2800, channel 2, data 2048, which
  // is 2048 / 4096 * 5 = 2.500 V.
  const int value = block[0] << 8 | block[1];
  std::fprintf(_file, "Control write: value %d</p><ul>\n", value);
  std::fprintf(_file, "<li>Channel %d</li>\n", value >> 12);
  std::fprintf(_file, "<li>Data %d <em>potential %6.3fV</em></li></ul>\n", value & 0xFFF,
               (value & 0xFFF) / 4096.0 * 5.0);
  End();
}

void QRN55DataLogger::RecordingControl(QRN55Status status, const QRN55UnitStatus& unit_status,
                                       Block block) {
  QRN55_ASSERT(block.size() >= 2);
  if (!Begin(status, unit_status)) return;
  std::fputs("Recording control</p><ul>\n", _file);
  std::fprintf(_file, "<li>Operation code %d <em>%s</em></li>\n", block[0],
               OperationName(block[0]));
  ControlRegister(block[1]);
  std::fputs("</ul>\n", _file);
  End();
}

void QRN55DataLogger::RecordingSettings(QRN55Status status, const QRN55UnitStatus& unit_status,
                                        Block block) {
  // The highest byte read is the control register at position 34.
  QRN55_ASSERT(block.size() >= 35);
  if (!Begin(status, unit_status)) return;
  const int input_frame_samples = unit_status.acquisition_input_frame_samples;
  const int output_frame_samples = unit_status.acquisition_output_frame_samples;
  std::fputs("Recording settings</p><ul>\n", _file);
  const int read_size = Int32At(block, 0);
  // A frame length of zero would divide by zero below, so the frame count is left out then. With
  // two bytes per sample, 4096 bytes at 8 samples per frame are 2048 samples and 256 frames.
  if (read_size > 0 && input_frame_samples > 0) {
    std::fprintf(
        _file, "<li>Read size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n",
        read_size, read_size / 2, read_size / 2 / input_frame_samples, input_frame_samples);
  } else {
    std::fprintf(_file, "<li>Read size %d bytes</li>\n", read_size);
  }
  const int write_size = Int32At(block, 4);
  if (write_size > 0 && output_frame_samples > 0) {
    std::fprintf(
        _file, "<li>Write size %d bytes <em>%d samples %d frames (at %d samples/frame)</em></li>\n",
        write_size, write_size / 2, write_size / 2 / output_frame_samples, output_frame_samples);
  } else {
    std::fprintf(_file, "<li>Write size %d bytes</li>\n", write_size);
  }
  const int frame_interval = UInt16At(block, 8);
  if (frame_interval > 0) {
    // The interval counts steps of 0.005 ms and is one more than the delay: 201 prints 1.000 ms
    // and 1 prints 0.000 ms. Zero is kept apart, as it would give a negative time.
    std::fprintf(_file, "<li>Frame interval %d <em>%9.3fms</em></li>\n", frame_interval,
                 (frame_interval - 1) * 0.005);
  } else {
    std::fprintf(_file, "<li>Frame interval %d <em>no delay</em></li>\n", frame_interval);
  }
  std::fprintf(_file, "<li>Sequence count %d</li>\n", Int32At(block, 26));
  ControlRegister(block[34]);
  // Entries are stored backwards below the count at 26: entry 1 is at 24, entry 2 at 22. All slots
  // are printed, whatever the count or an earlier terminate entry says.
  for (int number = 1; number <= QRN55_MAXIMUM_SEQUENCE_COUNT; ++number) {
    SequenceEntry(number, UInt16At(block, 26 - 2 * number));
  }
  std::fprintf(_file, "<li>Acquisition input frame samples %d</li>\n", input_frame_samples);
  std::fprintf(_file, "<li>Acquisition output frame samples %d</li>\n", output_frame_samples);
  std::fputs("</ul>\n", _file);
  End();
}

void QRN55DataLogger::RecordingStatus(QRN55Status status, const QRN55UnitStatus& unit_status,
                                      Block block) {
  QRN55_ASSERT(block.size() >= 10);
  if (!Begin(status, unit_status)) return;
  std::uint64_t sequence = 0;
  // Starts at the most significant byte, position 7, and shifts down to position 0: 0x10 0x27
  // followed by zeros gives 10000.
  for (int i = 7; i >= 0; --i) sequence = sequence << 8 | block[i];
  std::fputs("Recording status</p><ul>\n", _file);
  // As a double the count prints exactly up to 2^53 and is rounded beyond that.
  std::fprintf(_file, "<li>Sequence %11.0f samples</li>\n", static_cast<double>(sequence));
  std::fprintf(_file, "<li>Status 0x%02x", block[8]);
  for (int bit = 0; bit < 8; ++bit) {
    if (block[8] & 1 << bit) std::fputs(kStatusBits[bit], _file);
  }
  std::fputs("</li>\n", _file);
  std::fprintf(_file, "<li>Clipping 0x%02x", block[9]);
  for (int bit = 0; bit < 8; ++bit) {
    if (block[9] & 1 << bit) std::fputs(kClippingBits[bit], _file);
  }
  std::fputs("</li>\n", _file);
  std::fputs("</ul>\n", _file);
  End();
}

void QRN55DataLogger::DataTransferSize(QRN55Status status, const QRN55UnitStatus& unit_status,
                                       Block block) {
  QRN55_ASSERT(block.size() >= 8);
  if (!Begin(status, unit_status)) return;
  const int size = Int32At(block, 0);
  std::fputs("Data transfer size</p><ul>\n", _file);
  std::fprintf(_file, "<li>Data size %d bytes <em>%d samples</em></li>\n", size, size / 2);
  // The decoded fields carry no direction, so the size is given in both read and write frames,
  // each only when its frame length is known and cannot divide by zero.
  if (unit_status.acquisition_input_frame_samples > 0) {
    std::fprintf(_file, "<li><em>%d read frames</em></li>\n",
                 size / 2 / unit_status.acquisition_input_frame_samples);
  }
  if (unit_status.acquisition_output_frame_samples > 0) {
    std::fprintf(_file, "<li><em>%d write frames</em></li>\n",
                 size / 2 / unit_status.acquisition_output_frame_samples);
  }
  const int address = UInt16At(block, 4);
  std::fprintf(_file, "<li>Data address %d bytes <em>0x%x</em></li>\n", address, address);
  std::fputs(block[6] != 0 ? "<li><em>unlocked</em></li>\n" : "<li><em>locked</em></li>\n", _file);
  if (block[7] != 0) std::fputs("<li><em>port E enabled</em></li>\n", _file);
  std::fputs("</ul>\n", _file);
  End();
}

// Finishes the paragraph that Begin opened. Samples and frames come from byte_count, not
// transfer_size, and partial frames are dropped: 1000 bytes at 8 samples per frame are 500 samples
// and 62 frames.
void QRN55DataLogger::DataTransfer(const char* direction, int frame_samples, int byte_count,
                                   int transfer_size) {
  if (byte_count > 0 && frame_samples > 0) {
    std::fprintf(_file,
                 "Data %s transfer size %d bytes %s %d bytes <em>%d samples %d frames</em></p>\n",
                 direction, transfer_size, direction, byte_count, byte_count / 2,
                 byte_count / 2 / frame_samples);
  } else {
    std::fprintf(_file, "Data %s transfer size %d bytes %s %d bytes</p>\n", direction,
                 transfer_size, direction, byte_count);
  }
}

void QRN55DataLogger::DataOutput(QRN55Status status, const QRN55UnitStatus& unit_status,
                                 int byte_count, int transfer_size) {
  if (!Begin(status, unit_status)) return;
  DataTransfer("output", unit_status.acquisition_output_frame_samples, byte_count, transfer_size);
  End();
}

void QRN55DataLogger::DataInput(QRN55Status status, const QRN55UnitStatus& unit_status,
                                int byte_count, int transfer_size) {
  if (!Begin(status, unit_status)) return;
  DataTransfer("input", unit_status.acquisition_input_frame_samples, byte_count, transfer_size);
  End();
}

void QRN55DataLogger::EEPROMRead(QRN55Status status, const QRN55UnitStatus& unit_status,
                                 Block bytes) {
  // Exactly one block is required; a shorter or longer span is a caller's error.
  QRN55_ASSERT(bytes.size() == QRN55_SERVICE_EEPROM_BLOCK_SIZE);
  if (!Begin(status, unit_status)) return;
  std::fputs("EEPROM read</p>\n", _file);
  ByteTable(bytes, 8);
  End();
}

void QRN55DataLogger::EEPROMWrite(QRN55Status status, const QRN55UnitStatus& unit_status,
                                  Block bytes) {
  QRN55_ASSERT(bytes.size() == QRN55_SERVICE_EEPROM_BLOCK_SIZE);
  if (!Begin(status, unit_status)) return;
  std::fputs("EEPROM write</p>\n", _file);
  ByteTable(bytes, 8);
  End();
}

void QRN55DataLogger::PortEWrite(QRN55Status status, const QRN55UnitStatus& unit_status,
                                 Block data) {
  // Any length is accepted, including none, since ByteTable takes its bounds from the span.
  if (!Begin(status, unit_status)) return;
  std::fprintf(_file, "Port E write transfer size %d bytes</p>\n", static_cast<int>(data.size()));
  ByteTable(data, 16);
  End();
}

void QRN55DataLogger::PortERead(QRN55Status status, const QRN55UnitStatus& unit_status,
                                Block data) {
  if (!Begin(status, unit_status)) return;
  std::fprintf(_file, "Port E read transfer size %d bytes</p>\n", static_cast<int>(data.size()));
  ByteTable(data, 16);
  End();
}

void QRN55DataLogger::CommandSignatureRead(QRN55Status status, const QRN55UnitStatus& unit_status,
                                           Block block) {
  QRN55_ASSERT(block.size() >= QRN55UnitStatus::kSignatureSize);
  if (!Begin(status, unit_status)) return;
  std::fputs("Command signature read</p><ul>\n<li>Signature ", _file);
  // The span stops after the four signature bytes, so the binary fields behind them are not
  // printed as text.
  Text(std::span<const char>(reinterpret_cast<const char*>(block.data()), 4));
  std::fputs("</li>\n", _file);
  const int location = UInt16At(block, 4);
  const int length = UInt16At(block, 6);
  std::fprintf(_file, "<li>Device information location %d bytes <em>hexadecimal 0x%x</em></li>\n",
               location, location);
  std::fprintf(_file, "<li>Device information length %d bytes <em>hexadecimal 0x%x</em></li>\n",
               length, length);
  std::fprintf(_file, "<li>Timer unit %d microseconds</li>\n", UInt16At(block, 8));
  std::fputs("</ul>\n", _file);
  End();
}

// Takes no block: the values come from unit_status, so they must have been decoded into it before
// this call.
void QRN55DataLogger::SignatureRead(QRN55Status status, const QRN55UnitStatus& unit_status) {
  if (!Begin(status, unit_status)) return;
  std::fputs("Signature read <em>decoded values from device EEPROM</em></p><ul>\n", _file);
  std::fputs("<li>Unit serial number ", _file);
  Text(unit_status.unit_serial_number);
  std::fputs("</li>\n<li>Device serial number ", _file);
  Text(unit_status.device_serial_number);
  std::fputs("</li>\n<li>Device description ", _file);
  Text(unit_status.description);
  std::fputs("</li>\n", _file);
  std::fprintf(_file, "<li>Device model %d</li>\n", unit_status.model);
  std::fprintf(_file, "<li>Device unit count %d</li>\n", unit_status.unit_count);
  std::fprintf(_file, "<li>Device unit index %d</li>\n", unit_status.unit_index);
  // K means 1024 samples, rounded down: 8192 prints as 8.
  std::fprintf(_file, "<li>FIFO input samples %d <em>(%d K samples)</em></li>\n",
               unit_status.fifo_input_samples, unit_status.fifo_input_samples / 1024);
  std::fprintf(_file, "<li>FIFO output samples %d <em>(%d K samples)</em></li>\n",
               unit_status.fifo_output_samples, unit_status.fifo_output_samples / 1024);
  std::fprintf(_file, "<li>Sequence counter delay %d</li>\n", unit_status.sequence_counter_delay);
  std::fputs("</ul>\n", _file);
  std::fputs("<table><thead><tr><td>Channel</td><td>Scale</td><td>Offset</td></tr></thead>", _file);
  for (int channel = 0; channel < QRN55UnitStatus::kInputChannels; ++channel) {
    std::fprintf(_file, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n", kInputChannelNames[channel],
                 unit_status.input_scale[channel], unit_status.input_offset[channel]);
  }
  for (int channel = 0; channel < QRN55UnitStatus::kOutputChannels; ++channel) {
    std::fprintf(_file, "<tr><td>%s</td><td>%g</td><td>%g</td></tr>\n",
                 kOutputChannelNames[channel], unit_status.output_scale[channel],
                 unit_status.output_offset[channel]);
  }
  std::fputs("</tbody></table>\n", _file);
  End();
}
