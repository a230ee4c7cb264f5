#include "sim/SimStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/TermIO.h"
#include "foundation/platform/PlainFile.h"

namespace {

std::mutex problemsMutex;
std::vector<std::string> problems;

std::span<const char> Text(const std::string& text) { return {text.c_str(), text.size() + 1}; }

std::string FileCodeText() {
  char text[256] = "";
  IOFiles::Message(IOBase::Result, text);
  return text;
}

std::string CannotBeRead(int error) { return std::string("cannot be read: ") + std::strerror(error); }

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Reads exactly the bytes asked for: FALSE with errno set when the file
// gives fewer (it shrank meanwhile: EIO) or fails.
bool ReadWhole(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SimStateFile::SimStateFile(std::string path, std::string owner, std::string meanwhile)
    : _path(std::move(path)), _owner(std::move(owner)), _meanwhile(std::move(meanwhile)) {}

std::optional<std::vector<std::uint8_t>> SimStateFile::Load(std::size_t size) {
  if (_path.empty() || _refused) return std::nullopt;
  // A save cut short (the program killed) leaves its temporary file.
  for (const std::string& line : FileReplace::SettleTarget(_path)) Say(line);
  // A pipe or a device in the file's place must not hold up the start.
  const Platform::OpenedFile opened = Platform::OpenPlainFile(_path.c_str(), O_RDONLY);
  const Descriptor file{opened.fd};
  if (file.fd < 0) {
    // No file there (the name or a folder on its way is missing, or that is
    // no folder): the first save says whether one can be made.
    if (opened.error != ENOENT && opened.error != ENOTDIR) Refuse(opened.Why());
    return std::nullopt;
  }
  struct stat info;
  if (fstat(file.fd, &info) != 0) {
    Refuse(CannotBeRead(errno));
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(info.st_size) != size) {
    Refuse("holds " + std::to_string(info.st_size) + " bytes, not " + std::to_string(size));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(size);
  if (!ReadWhole(file.fd, bytes)) {
    Refuse(CannotBeRead(errno));
    return std::nullopt;
  }
  return bytes;
}

void SimStateFile::Refuse(const std::string& why) {
  if (std::exchange(_refused, true)) return;
  Say(Named() + " is refused (" + why + (_meanwhile.empty() ? "" : "; " + _meanwhile) + ") and left as it is.");
}

void SimStateFile::Tell(const std::string& what) { Say(Named() + " " + what + "."); }

bool SimStateFile::Save(std::span<const std::uint8_t> image) {
  _behind = true;
  if (_path.empty() || _refused) return false;
  FileReplace::Replacement replacement;
  auto count = static_cast<std::int32_t>(image.size());
  if (FileReplace::Begin(Text(_path), nullptr, replacement) &&
      IOBytes::Write(replacement.handle, count, image.data()) && FileReplace::Commit(replacement)) {
    _behind = false;
    return true;
  }
  _notWritten = FileCodeText();
  if (std::exchange(_saveFailed, true)) return false;
  Say(Named() + " cannot be written (" + _notWritten + "): its changes are kept in memory only.");
  return false;
}

std::string SimStateFile::Unkept() const {
  if (!_behind) return {};
  const std::string lasts = ": what was written to the " + _owner + " lasts for this run only.";
  if (_path.empty()) return "The simulated " + _owner + " keeps no state file" + lasts;
  if (_refused) return Named() + " is refused" + lasts;
  return Named() + " cannot be written (" + _notWritten + ")" + lasts;
}

std::vector<std::string> SimStateFile::TakeProblems() {
  std::lock_guard lock(problemsMutex);
  return std::exchange(problems, {});
}

std::string SimStateFile::Named() const { return "The simulated " + _owner + "'s state file \"" + _path + "\""; }

void SimStateFile::Say(const std::string& problem) {
  TermIO::WriteLine(Text(problem));
  std::lock_guard lock(problemsMutex);
  problems.push_back(problem);
}
