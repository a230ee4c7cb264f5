/*
 * Turns a rack's configuration into what its boards start from: the analog truths with their
 * faults on them, the version text and the bytes of fresh EEPROM chips. The functions keep no
 * state; each works from its arguments and returns a new value. FreshPageImage writes the marker
 * that BoardPageImageVerdict looks for, so a change to the amplifier's marker has to be made in
 * both.
 */
#include "sim/amplifier/AmplifierRackConfig.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

constexpr int kMarkerField = 16;
constexpr int kVersionField = 9;
constexpr double kNarrowOffsetShare = 0.4;

}  // namespace

bool IsOldBoardLetter(char letter) { return letter == 0 || std::strchr("ABCDPZ", letter) != nullptr; }

std::array<bool, AmplifierRackConfig::kMaxRacks> CabledAdRemap(RackInterface interface) {
  switch (interface) {
    case RackInterface::kQRN2400: return {true, true};
    case RackInterface::kZRV28: return {true, false};
    case RackInterface::kZRV24:
    case RackInterface::kQRN55: break;
  }
  return {false, false};
}

char InterfaceBoardLetter(RackInterface interface) {
  switch (interface) {
    case RackInterface::kZRV24: return 'D';
    case RackInterface::kZRV28: return 'Q';
    case RackInterface::kQRN2400: return 'S';
    case RackInterface::kQRN55: break;
  }
  return 'R';
}

AmplifierAnalogTruths ConfiguredTruths(const AmplifierBoardConfig& board, int position) {
  // Position 0 wraps to a huge index here, which the test on position below keeps from being used.
  // Position 3 reads probes[2].
  const auto probe = static_cast<std::size_t>(position - 1);
  AmplifierAnalogTruths truths = position > 0 && probe < board.probes.size() ? board.probes[probe] : board.analog;
  // Of the old boards only the A and P boards' probe offset DAC moves the
  // probe by its full span.
  if (IsOldBoardLetter(board.letter) && board.letter != 'A' && board.letter != 'P') {
    // Done before the faults, so that they act on the span this board really has: 0.05 V becomes
    // 0.02 V on a B board.
    truths.probe_offset_span_volts *= kNarrowOffsetShare;
  }
  truths = FaultyTruths(truths, board.faults);
  for (std::size_t g = 0; g < truths.cc_amperes_per_volt.size(); ++g) {
    truths.cc_amperes_per_volt[g] *= board.current_clamp_faults.gain[g];
  }
  return truths;
}

std::string AmplifierVersionString(const AmplifierRackConfig& config, int rack, int board) {
  const AmplifierBoardConfig& made =
      config.boards[static_cast<std::size_t>(rack * AmplifierRackConfig::kBoardsPerRack + board)];
  if (!made.version.empty()) return made.version;
  std::string version = config.serial;
  version += made.letter;
  // A single digit is enough for at most four boards: serial 123456, letter S and three boards
  // give 123456S3.
  if (config.boards_per_rack > 1) version += static_cast<char>('0' + config.boards_per_rack);
  return version;
}

std::vector<std::uint8_t> FreshPageImage(const std::string& version, const std::string& marker) {
  std::vector<std::uint8_t> image(PageEEPROM::kSize, 0xFF);
  std::fill_n(image.begin(), PageEEPROM::kPageSize, 0);
  // A longer marker is cut, so that the version starts at byte 16 whatever the marker.
  std::copy_n(marker.begin(), std::min<std::size_t>(marker.size(), kMarkerField), image.begin());
  std::copy_n(version.begin(), std::min<std::size_t>(version.size(), kVersionField), image.begin() + kMarkerField);
  return image;
}

ImageVerdict BoardPageImageVerdict(const std::vector<std::uint8_t>& image) {
  constexpr std::string_view kMarker = "EEPROM_Tlv";
  if (image.size() >= kMarker.size() && std::equal(kMarker.begin(), kMarker.end(), image.begin())) return {};
  // An empty image passes this test too, since all_of holds where there are no bytes.
  if (std::ranges::all_of(image, [](std::uint8_t byte) { return byte == 0xFF; })) {
    return {"holds an erased chip, without the version its board was made with", true};
  }
  return {"holds no board version: its first page does not begin with \"EEPROM_Tlv\"", false};
}

std::vector<std::uint8_t> FreshSmallImage(const std::string& text) {
  std::vector<std::uint8_t> image(MicrowireEEPROM::kSize, 0);
  // One byte is kept back, so that the text ends in a zero even when it is cut.
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), MicrowireEEPROM::kSize - 1), image.begin());
  return image;
}
