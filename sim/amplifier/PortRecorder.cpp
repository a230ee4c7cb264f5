#include "sim/amplifier/PortRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "foundation/TermIO.h"

namespace {

constexpr std::array<const char*, 3> kPortNames = {"command", "older", "single"};

}  // namespace

PortRecorder::PortRecorder(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) _file = fdopen(fd, "w");
  if (_file != nullptr) return;
  const std::string said =
      "The simulated racks' port record \"" + path + "\" cannot be made (" + std::strerror(errno) + "): nothing is recorded.";
  if (fd >= 0) close(fd);
  TermIO::WriteLine(std::span(said.c_str(), said.size() + 1));
}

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
