/*
 * Lays a unit's record out as 512 bytes and judges whether 512 bytes would pass as one. Encode
 * writes the fields at fixed offsets into a zeroed array and sums the bytes last, since the sum
 * has to cover all the other fields. WhyNoRecord reads part of the same layout and returns the
 * first reason it finds. Both use literal offsets, so a field moved in one must move in the other.
 */
#include "sim/QRN55SimDeviceRecord.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr int kCRCOffset = 400;

// The cast to unsigned makes the shifts plain bit moves for negative values too: -2 is stored as
// FE FF FF FF.
void PutInt32(std::span<std::uint8_t> record, int offset, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> 8 * i);
}

void PutDouble(std::span<std::uint8_t> record, int offset, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) record[offset + i] = static_cast<std::uint8_t>(bits >> 8 * i);
}

std::int32_t Int32At(std::span<const std::uint8_t> record, int offset) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(record[offset + i]) << 8 * i;
  return static_cast<std::int32_t>(bits);
}

constexpr std::int32_t kMost = 0x7FFFFFFF;

bool SerialCharacter(int character) {
  return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z');
}

// Writes no terminator: it copies at most field - 1 bytes and relies on the record being zeroed,
// so a 32-byte field holds 31 characters and a zero.
void PutText(std::span<std::uint8_t> record, int offset, const std::string& text, int field) {
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(field - 1));
  std::memcpy(&record[offset], text.data(), length);
}

}  // namespace

std::array<std::uint8_t, QRN55SimDeviceRecord::kSize> QRN55SimDeviceRecord::Encode() const {
  std::array<std::uint8_t, kSize> record{};
  const int characters = static_cast<int>(std::min<std::size_t>(unit_serial.size(), 15));
  // 15 characters give a length of 32, which ends the descriptor just where the device serial
  // begins.
  record[0] = static_cast<std::uint8_t>(2 + 2 * characters);
  record[1] = 3;
  for (int i = 0; i < characters; ++i)
    record[2 + 2 * i] = static_cast<std::uint8_t>(unit_serial[i]);
  PutText(record, 32, device_serial, 32);
  PutText(record, 64, description, 32);
  PutInt32(record, 96, model);
  PutInt32(record, 100, unit_count);
  PutInt32(record, 104, unit_index);
  PutInt32(record, 108, input_fifo_size);
  PutInt32(record, 112, output_fifo_size);
  PutInt32(record, 116, sequence_counter_delay);
  PutInt32(record, 120, pipeline_length);
  // The 28 doubles fill bytes 128 to 351; the shared offset makes the order of the four calls
  // below the layout.
  int offset = 128;
  const auto put_doubles = [&](std::span<const double> values) {
    for (double value : values) {
      PutDouble(record, offset, value);
      offset += 8;
    }
  };
  put_doubles(input_scale);
  put_doubles(input_offset);
  put_doubles(output_scale);
  put_doubles(output_offset);
  PutInt32(record, 384, revision);
  PutInt32(record, 388, firmware);
  PutInt32(record, 392, production);
  PutText(record, 396, eeprom_version, 4);
  PutText(record, 404, write_date, 32);
  std::uint32_t sum = 0;
  for (std::uint8_t byte : record) sum += byte;  // the CRC field is still zero here
  PutInt32(record, kCRCOffset, static_cast<std::int32_t>(sum));
  return record;
}

std::optional<std::string> QRN55SimDeviceRecord::WhyNoRecord(std::span<const std::uint8_t, kSize> bytes) {
  // Read as signed, so an erased byte of 0xFF is reported as -1.
  const int length = static_cast<std::int8_t>(bytes[0]);
  if (length < 26 || length > 32 || length % 2 != 0) {
    return "its unit serial number's length byte is " + std::to_string(length) + ", not an even 26 to 32";
  }
  if (bytes[1] != 3) return "its unit serial number's type byte is " + std::to_string(bytes[1]) + ", not 3";
  for (int n = 0; n < length / 2 - 1; ++n) {
    // Both bytes of the 16-bit character count, so 0x0141 fails although its low byte is 'A'.
    if (!SerialCharacter(bytes[2 + 2 * n] | bytes[3 + 2 * n] << 8)) {
      return "its unit serial number holds a character that is no digit or capital letter";
    }
  }
  const auto value = [&bytes](const char* name, int offset, std::int32_t lowest, std::int32_t highest)
      -> std::optional<std::string> {
    const std::int32_t number = Int32At(bytes, offset);
    if (number >= lowest && number <= highest) return std::nullopt;
    const std::string range = highest == kMost ? "above " + std::to_string(lowest - 1)
                                               : std::to_string(lowest) + " to " + std::to_string(highest);
    return std::string("its ") + name + " is " + std::to_string(number) + ", not " + range;
  };
  // The index's upper limit depends on the count: 3 units allow 0 to 2. A count below 1 is taken
  // as 1 here; its own check stands before the index's in the list.
  const std::int32_t units = Int32At(bytes, 100);
  for (const auto& why : {value("model", 96, 0, 1), value("unit count", 100, 1, kMost),
                          value("unit index", 104, 0, std::max(units, 1) - 1),
                          value("input FIFO size", 108, 1, kMost), value("output FIFO size", 112, 1, kMost),
                          value("sequence counter delay", 116, 0, 100)}) {
    if (why) return why;
  }
  return std::nullopt;
}
