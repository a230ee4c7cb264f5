// The words the simulated racks receive on their ports, recorded to a file
// for a look at what the program sent and when: one line per word, in the
// order the racks receive them, with the instant of its strobe (the sample
// whose bit 14 falls) on the program's clock, the rack (1 or 2), the port
// and the word in hexadecimal:
//   1002.000125000 1 command C2A0
//   1002.000245000 2 older 0000
// The ports are the rack's command port ("command"), its older port, the
// probe selectors' ("older"), and the ZRV-24's one port for both
// ("single"). Line patterns that keep the strobe high (the serial EEPROMs'
// clock and data) are no words and are not recorded. Safe on any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum class RackPort { kCommand, kOlder, kSingle };

struct RecordedWord {
  double seconds = 0.0;
  int rack = 1;  // 1 or 2
  RackPort port = RackPort::kCommand;
  std::uint16_t word = 0;
};

class PortRecorder {
 public:
  // Makes the file, never one that is there already (a record is not
  // worth another file's content); when it cannot, the console says why
  // and nothing is recorded.
  explicit PortRecorder(const std::string& path);
  ~PortRecorder();
  PortRecorder(const PortRecorder&) = delete;
  PortRecorder& operator=(const PortRecorder&) = delete;

  // rack: 0 for rack 1, 1 for rack 2. Each line reaches the file at once,
  // so a record stands complete whenever it is read. A line the file does
  // not take (a full disk) ends the record: the file keeps the whole lines
  // before it, the console says once why the record ends there (the file's
  // name and the system's reason), and nothing more is recorded; the racks
  // run on.
  void Word(int rack, RackPort port, std::uint16_t word, double seconds);

 private:
  void Ended(int error);

  std::mutex _lock;
  std::string _path;
  int _fd = -1;
  std::int64_t _written = 0;  // the whole lines' bytes
};

// The words of a record in the file's order; empty when it cannot be read,
// ending at the first line that is not a word.
std::vector<RecordedWord> ReadPortRecord(const std::string& path);
