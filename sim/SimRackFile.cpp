#include "sim/SimRackFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/platform/EscapedText.h"
#include "foundation/platform/PlainFile.h"
#include "sim/amplifier/AmplifierRackKeys.h"

namespace SimRackFile {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SetNumber(std::string_view text, int lowest, int highest, int& number, std::string& why) {
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  const bool tooLarge = error == std::errc::result_out_of_range;
  if (text.empty() || (error != std::errc{} && !tooLarge) || end != text.data() + text.size()) {
    why = "bad number";
    return false;
  }
  if (tooLarge || parsed < lowest || parsed > highest) {
    why = "out of range (" + std::to_string(lowest) + " to " + std::to_string(highest) + ")";
    return false;
  }
  number = parsed;
  return true;
}

bool SetFlag(std::string_view text, bool& flag, std::string& why) {
  if (text != "true" && text != "false") {
    why = "bad value (true or false)";
    return false;
  }
  flag = text == "true";
  return true;
}

// The port record is written only to a file it makes (PortRecorder): a
// name that something already has, or a folder that takes no new file,
// cannot hold one.
bool NewFile(std::string_view value, std::string& why) {
  const std::string path(value);
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    why = "there is a file of that name already, and a record is written only to a new file";
    return false;
  }
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if (errno != ENOENT || access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
    why = std::string("cannot be made: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// A relative path from the folder given, or the current one.
std::string FromFolder(std::string_view value, const std::string& folder) {
  const std::filesystem::path path(value);
  if (path.is_absolute()) return path.string();
  if (!folder.empty()) return (std::filesystem::path(folder) / path).string();
  std::error_code code;
  const std::filesystem::path absolute = std::filesystem::absolute(path, code);
  return code ? path.string() : absolute.string();
}

bool SetKey(Config& config, std::string_view key, std::string_view value, const std::string& folder,
            std::string& why) {
  if (key.starts_with("tlv6.")) return Tlv6Sim::SetKey(config.tlv6, key, value, why);
  if (key == "port_record" && !value.empty()) {
    // Kept as a full path: the record is made later, wherever the program
    // then works.
    const std::string path = FromFolder(value, folder);
    if (!NewFile(path, why)) return false;
    config.rack.port_record = path;
    return true;
  }
  if (key == "qrn55.units") return SetNumber(value, 0, AmplifierRackConfig::kMaxRacks, config.qrn55.units, why);
  if (key == "qrn55.firmware") return SetNumber(value, 1, 255, config.qrn55.firmware, why);
  if (key == "qrn55.joined") return SetFlag(value, config.qrn55.joined, why);
  return SetRackKey(config.rack, key, value, why);
}

// A rack file is a few hundred lines and the images of its chips, each a
// few hundred kilobytes as text; a file far beyond is none.
constexpr std::size_t kLongestFile = 16 << 20;

// The line of each key a file gives.
using LinesOfKeys = std::map<std::string, int, std::less<>>;

// The fields a file leaves alone follow from those it gives, as on the
// hardware: a rack's AD lines come in the order of its interface's cable,
// which the AD/DA layer expects there, its boards are the interface's own
// amplifier, and a board of an old letter carries the small chip of the
// older amplifiers rather than the default board's page chip.
void FollowGivenKeys(AmplifierRackConfig& rack, const LinesOfKeys& given) {
  const auto cabled = CabledAdRemap(rack.interface);
  for (std::size_t n = 0; n < cabled.size(); ++n) {
    if (!given.contains("remap_ad_lines." + std::to_string(n))) rack.remap_ad_lines[n] = cabled[n];
  }
  for (std::size_t n = 0; n < rack.boards.size(); ++n) {
    AmplifierBoardConfig& board = rack.boards[n];
    const std::string key = "boards." + std::to_string(n) + ".";
    if (!given.contains(key + "letter")) board.letter = InterfaceBoardLetter(rack.interface);
    if (IsOldBoardLetter(board.letter) && !given.contains(key + "eeprom")) {
      board.eeprom = AmplifierEEPROMKind::kSmall;
    }
  }
}

}  // namespace

AmplifierRackConfig CalibrationGradeRack() {
  AmplifierRackConfig rack;
  rack.analog = true;
  rack.noise = true;
  return rack;
}

bool Load(const std::string& path, Config& config, std::string& error, const std::string& folder) {
  std::string bytes;
  if (!Platform::ReadPlainFile(path.c_str(), kLongestFile, bytes, error)) return false;
  Config changed = config;
  LinesOfKeys given;
  // The keys in the order given, and the line of each.
  std::vector<std::string_view> keys;
  std::vector<std::pair<int, std::string_view>> lines;
  const auto refuse = [&](int number, std::string_view text, const std::string& why) {
    error = "line " + std::to_string(number) + ": " + Platform::Escaped(text) + ": " + why;
    return false;
  };
  std::string_view rest = bytes;
  for (int number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    const std::string_view text = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return refuse(number, text, "not key = value");
    const std::string_view key = Trim(text.substr(0, equals));
    const auto [earlier, first] = given.try_emplace(std::string(key), number);
    if (!first) return refuse(number, text, "given twice, first on line " + std::to_string(earlier->second));
    std::string why;
    if (!SetKey(changed, key, Trim(text.substr(equals + 1)), folder, why)) return refuse(number, text, why);
    keys.push_back(key);
    lines.emplace_back(number, text);
  }
  FollowGivenKeys(changed.rack, given);
  if (const auto unfit = FirstKeyNotFitting(changed.rack, keys)) {
    return refuse(lines[unfit->key].first, lines[unfit->key].second, unfit->why);
  }
  config = std::move(changed);
  return true;
}

}  // namespace SimRackFile
