// libFuzzer target: any bytes as a feature switch's file. Its first line
// comes back ended within the caller's text, however long or binary the
// file; its number is a number (0 when there is none).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>

#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "fuzz/ScratchFolder.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TermIO::InitModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = ScratchFolder::File("Fuzz.On");
  const std::span<const char> name(path.c_str(), path.size() + 1);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Require(TellTaleFile::Exists(name));
  for (const std::size_t capacity : {1u, 8u, 256u}) {
    std::string line(capacity, '#');
    Require(TellTaleFile::FirstLine(name, {line.data(), capacity}));
    Require(std::memchr(line.data(), '\0', capacity) != nullptr);
  }
  Require(std::isfinite(TellTaleFile::Number(name)));
  return 0;
}
