#include "sim/amplifier/PortRecorder.h"

#include <array>
#include <fstream>
#include <sstream>

namespace {

constexpr std::array<const char*, 3> kPortNames = {"command", "older", "single"};

}  // namespace

PortRecorder::PortRecorder(const std::string& path) : _file(std::fopen(path.c_str(), "w")) {}

PortRecorder::~PortRecorder() {
  if (_file != nullptr) std::fclose(_file);
}

void PortRecorder::Word(int rack, RackPort port, std::uint16_t word, double seconds) {
  const std::lock_guard lock(_lock);
  if (_file == nullptr) return;
  std::fprintf(_file, "%.9f %d %s %04X\n", seconds, rack + 1, kPortNames[static_cast<std::size_t>(port)],
               static_cast<unsigned>(word));
  std::fflush(_file);
}

std::vector<RecordedWord> ReadPortRecord(const std::string& path) {
  std::vector<RecordedWord> words;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    RecordedWord word;
    std::string port;
    unsigned value = 0;
    if (!(fields >> word.seconds >> word.rack >> port >> std::hex >> value) || value > 0xFFFF) break;
    std::size_t index = 0;
    while (index < kPortNames.size() && port != kPortNames[index]) ++index;
    if (index == kPortNames.size()) break;
    word.port = static_cast<RackPort>(index);
    word.word = static_cast<std::uint16_t>(value);
    words.push_back(word);
  }
  return words;
}
