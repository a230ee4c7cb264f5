#include "sim/SimStateFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <system_error>
#include <utility>

#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/TermIO.h"

namespace {

constexpr std::streamsize kBlockBytes = 65536;

std::mutex problemsMutex;
std::vector<std::string> problems;

std::span<const char> Text(const std::string& text) { return {text.c_str(), text.size() + 1}; }

std::string FileCodeText() {
  char text[256] = "";
  IOFiles::Message(IOBase::Result, text);
  return text;
}

}  // namespace

SimStateFile::SimStateFile(std::string path) : _path(std::move(path)) {}

std::optional<std::vector<std::uint8_t>> SimStateFile::Load() {
  if (_path.empty() || _refused) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::exists(_path, error)) return std::nullopt;
  // Read in blocks: the stream turns a failing read (a folder, a bad disk)
  // into its bad state instead of an exception.
  std::ifstream file(_path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  std::vector<char> block(kBlockBytes);
  errno = 0;
  while (file.read(block.data(), kBlockBytes) || file.gcount() > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + file.gcount());
  }
  if (!file.eof() || file.bad()) {
    Refuse(std::string("cannot be read: ") + std::strerror(errno != 0 ? errno : EIO));
    return std::nullopt;
  }
  return bytes;
}

void SimStateFile::Refuse(const std::string& why) {
  if (std::exchange(_refused, true)) return;
  Say("The simulated chip's state file \"" + _path + "\" is refused (" + why + ") and left as it is.");
}

bool SimStateFile::Save(std::span<const std::uint8_t> image) {
  if (_path.empty() || _refused) return false;
  FileReplace::Replacement replacement;
  auto count = static_cast<std::int32_t>(image.size());
  if (FileReplace::Begin(Text(_path), nullptr, replacement) &&
      IOBytes::Write(replacement.handle, count, image.data()) && FileReplace::Commit(replacement)) {
    return true;
  }
  if (std::exchange(_saveFailed, true)) return false;
  Say("The simulated chip's state file \"" + _path + "\" cannot be written (" + FileCodeText() +
      "): the chip keeps its changes in memory only.");
  return false;
}

std::vector<std::string> SimStateFile::TakeProblems() {
  std::lock_guard lock(problemsMutex);
  return std::exchange(problems, {});
}

void SimStateFile::Say(const std::string& problem) {
  TermIO::WriteLine(Text(problem));
  std::lock_guard lock(problemsMutex);
  problems.push_back(problem);
}
