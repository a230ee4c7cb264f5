/*
 * Writes port words to a text file as they arrive and reads such a file back. One lock covers each
 * line's formatting, writing and byte count, so lines from several threads do not mix. The
 * descriptor doubles as the state: once it is negative, further words are dropped without a
 * message.
 */
#include "sim/amplifier/PortRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "foundation/TermIO.h"

namespace {

constexpr std::array<const char*, 3> kPortNames = {"command", "older", "single"};

}  // namespace

PortRecorder::PortRecorder(const std::string& path) : _path(path) {
  // O_EXCL makes open fail on an existing file instead of overwriting it.
  _fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (_fd >= 0) return;
  const std::string said =
      "The simulated racks' port record \"" + path + "\" cannot be made (" + std::strerror(errno) + "): nothing is recorded.";
  // The span takes in the string's terminating zero, hence the + 1.
  TermIO::WriteLine(std::span(said.c_str(), said.size() + 1));
}

PortRecorder::~PortRecorder() {
  if (_fd >= 0 && close(_fd) != 0) Ended(errno);
}

void PortRecorder::Word(int rack, RackPort port, std::uint16_t word, double seconds) {
  const std::lock_guard lock(_lock);
  if (_fd < 0) return;
  char line[512];
  const int length = std::snprintf(line, sizeof line, "%.9f %d %s %04X\n", seconds, rack + 1,
                                   kPortNames[static_cast<std::size_t>(port)], static_cast<unsigned>(word));
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return;
  // write may take part of a line, so the loop goes on from the bytes already taken; an
  // interrupted call is repeated.
  for (int done = 0; done < length;) {
    const ssize_t n = write(_fd, line + done, static_cast<std::size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO is reported in its place.
      const int error = n < 0 ? errno : EIO;
      // The file keeps whole words: a half line is cut off (where even
      // that fails, the record's reader stops before it).
      if (done > 0) {
        // _written still counts whole lines here: with 60 bytes kept and 10 of a 30-byte line
        // written, the file goes back to 60.
        [[maybe_unused]] const int cut = ftruncate(_fd, static_cast<off_t>(_written));
      }
      close(_fd);
      Ended(error);
      return;
    }
    done += static_cast<int>(n);
  }
  _written += length;
}

void PortRecorder::Ended(int error) {
  // The descriptor is already closed; -1 keeps Word and the destructor from using it again.
  _fd = -1;
  const std::string said = "The simulated racks' port record \"" + _path + "\" cannot be written (" +
                           std::strerror(error) + "): it ends here, and nothing more is recorded.";
  TermIO::WriteLine(std::span(said.c_str(), said.size() + 1));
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
    // An unknown port name ends the reading; the words before it are still returned.
    if (index == kPortNames.size()) break;
    word.port = static_cast<RackPort>(index);
    word.word = static_cast<std::uint16_t>(value);
    words.push_back(word);
  }
  return words;
}
