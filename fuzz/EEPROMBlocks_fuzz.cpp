// libFuzzer target: any bytes as the amplifier EEPROM's scale block and as
// its C-fast block, taken apart as a read takes them. The first byte asks
// for a checksum made right (bit 0 the scale's, bit 1 the C-fast's, in the
// byte order the block's flag names) so that the records' walks are
// reached. A block refused for its header leaves the record as it was;
// every refusal says why; an accepted scale record holds finite numbers
// and steps that fit its tables, and a calibration date (a text that may
// fill its field).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "amplifier/T3Auto.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Scale.h"
#include "foundation/GLP.h"
#include "foundation/TermIO.h"
#include "fuzz/ScaleRecordFields.h"
#include "numerics/VectorInt.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr int kChecksumAt = 16;
constexpr int kOrderAt = 20;

// The block's checksum as its writer would have stored it.
void MakeChecksumRight(std::int32_t size) {
  std::uint8_t* block = T3Init::FileBuffer.data();
  std::fill_n(block + kChecksumAt, 4, std::uint8_t{0});
  const auto sum = static_cast<std::uint32_t>(VectorInt::Checksum8(block, size));
  const bool bigEndian = block[kOrderAt] == 0;
  for (int i = 0; i < 4; ++i) {
    block[kChecksumAt + (bigEndian ? 3 - i : i)] = static_cast<std::uint8_t>(sum >> (8 * i));
  }
}

template <typename Table>
bool StepsFit(const Table& table) {
  return table.Index <= table.Size && table.Size < table.Codes.size();
}

void CheckAccepted(const T3Scale::ScaleRecord& accepted) {
  T3Scale::ScaleRecord record = accepted;
  ScaleRecordFields::ForEach(record, [&](const auto&, auto& field) {
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, double>) {
      Require(std::isfinite(field));
    }
  });
  Require(StepsFit(record.CSlowTable) && StepsFit(record.GSeriesTable) && StepsFit(record.CFast1Table) &&
          StepsFit(record.CFast2Table) && StepsFit(record.RsTable) && StepsFit(record.GLeakTable) &&
          StepsFit(record.SpareTable));
  Require(record.CalibDate[0] != '\0');
}

// The input (from its second byte) as the block in the read buffer.
void Block(const std::uint8_t* data, std::size_t size, std::int32_t blockSize, bool rightChecksum) {
  T3Init::FileBuffer.fill(0xFF);
  std::copy_n(data, std::min<std::size_t>(size, static_cast<std::size_t>(blockSize)), T3Init::FileBuffer.begin());
  if (rightChecksum) MakeChecksumRight(blockSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TermIO::InitModule();
  GLP::InitModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  ++data;
  --size;
  GLP::Enforce = (flags & 4) != 0;
  std::string message;

  Block(data, size, T3EEPROM::ScaleBlockSize, (flags & 1) != 0);
  T3Scale::LoadDefaults();
  const T3Scale::ScaleRecord before = T3Scale::Scale;
  if (T3EEPROM::TakeScaleBlock(message)) {
    CheckAccepted(T3Scale::Scale);
  } else {
    Require(!message.empty());
    if (message.ends_with("is empty") || message.ends_with("CRC error")) Require(T3Scale::Scale == before);
  }

  Block(data, size, T3EEPROM::CFastBlockSize, (flags & 2) != 0);
  T3Auto::CFastTable = {};
  if (!T3EEPROM::TakeCFastBlock(message)) Require(!message.empty());
  GLP::Enforce = false;
  return 0;
}
