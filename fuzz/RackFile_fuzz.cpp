// libFuzzer target: any bytes as the simulated rack's file, and split at
// their first '=' as one key and its value for the rack and for the TLV 6.
// A refused file leaves the configuration as it was, and its error stays
// short and printable whatever the file holds; an accepted one keeps every
// count and index in range, its selectors on its racks' boards and its
// images of their chips' size, and the rack it describes is built and driven
// through a few words (its state files and port record left out: nothing
// is written).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/ScratchFolder.h"
#include "sim/SimRackFile.h"
#include "sim/amplifier/AmplifierRack.h"
#include "sim/amplifier/AmplifierRackKeys.h"
#include "sim/amplifier/SerialEEPROM.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::size_t kLongestError = 400;

bool Printable(const std::string& text) {
  for (const char c : text) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

void CheckRanges(const SimRackFile::Config& config) {
  const AmplifierRackConfig& rack = config.rack;
  Require(rack.racks >= 1 && rack.racks <= AmplifierRackConfig::kMaxRacks);
  Require(rack.boards_per_rack >= 1 && rack.boards_per_rack <= AmplifierRackConfig::kBoardsPerRack);
  Require(rack.racks == 1 || rack.interface == RackInterface::kQRN2400 || rack.interface == RackInterface::kQRN55);
  for (const ProbeSelectorConfig& selector : rack.selectors) {
    Require(selector.rack >= 0 && selector.rack < rack.racks);
    Require(selector.first_board >= 0 && selector.boards >= 1 &&
            selector.first_board + selector.boards <= rack.boards_per_rack);
    Require(selector.probes >= 1 && selector.probes <= 16);
  }
  // An image given stands for its whole chip.
  for (const AmplifierBoardConfig& board : rack.boards) {
    const std::size_t chip = board.eeprom == AmplifierEEPROMKind::kPage    ? PageEEPROM::kSize
                             : board.eeprom == AmplifierEEPROMKind::kSmall ? MicrowireEEPROM::kSize
                                                                           : 0;
    Require(board.image.empty() || board.image.size() == chip);
  }
  Require(config.qrn55.units >= -1 && config.qrn55.units <= AmplifierRackConfig::kMaxRacks);
  Require(config.qrn55.firmware >= 1 && config.qrn55.firmware <= 255);
}

// Every rack of the configuration, its boards on the bus in turn.
void Drive(AmplifierRackConfig config) {
  for (AmplifierBoardConfig& board : config.boards) board.image_file.clear();
  config.potentiostat.pk510.image_file.clear();
  config.potentiostat.pk512.image_file.clear();
  config.port_record.clear();
  for (int r = 0; r < config.racks; ++r) {
    AmplifierRack rack(config, r);
    SampleInstant at;
    const double dacs[5] = {0.5, -0.5, 1.0, 0.0, 0.25};
    for (std::uint16_t board = 0; board < 4; ++board) {
      // Latch 46 selects the board: the word, then its strobe.
      const auto word = static_cast<std::uint16_t>(0x8000 | 46 << 8 | 1 << board);
      rack.PortSample(RackPort::kCommand, static_cast<std::uint16_t>(word | 0x4000), at);
      rack.PortSample(RackPort::kCommand, word, at);
      at.clock_seconds += 1e-5;
      at.sweep_seconds += 1e-5;
      rack.Convert(at, dacs);
      rack.ClippingLines();
      rack.MuxVolts();
      for (int line = 0; line < AmplifierRack::kAdLines; ++line) rack.AdVolts(line);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::string path = ScratchFolder::File("rack.txt");
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(size));

  SimRackFile::Config config;
  config.rack.serial = "before";
  std::string error;
  if (SimRackFile::Load(path, config, error)) {
    CheckRanges(config);
    Drive(config.rack);
  } else {
    Require(!error.empty() && error.size() < kLongestError && Printable(error));
    Require(config.rack.serial == "before" && config.rack.selectors.empty());
  }

  const std::size_t equals = text.find('=');
  const std::string_view key = text.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : text.substr(equals + 1);
  AmplifierRackConfig rack;
  std::string why;
  if (!SetRackKey(rack, key, value, why)) Require(!why.empty());
  Tlv6Sim::Config tlv6;
  why.clear();
  if (!Tlv6Sim::SetKey(tlv6, key, value, why)) Require(!why.empty());
  return 0;
}
