// libFuzzer target: any bytes as a key file after its header, in both
// naming modes, over the macro fixture's menu and dialog. Loading takes key
// assignments only: no value of the dialog ever changes, and the function
// keys go no further than the table it is given.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/MacroFuzz.h"
#include "fuzz/ScratchFolder.h"

namespace {

using MacroFuzz::Check;

constexpr int kSentinel = -7;
constexpr std::size_t kTable = 10;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MacroFuzz::Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  MacEnv::CombinedNames = (data[0] & 1) != 0;
  MacrosTools::InitModule();
  static const std::string path = ScratchFolder::File("keys.mac");
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << "MACRO-FILE " << MacrosTools::MacrosVersion << "\n";
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const MacroFixture::Variables before = MacroFuzz::variables;
  std::array<int, kTable + 2> storage;
  storage.fill(kSentinel);
  Check(MacrosTools::LoadKeys({path.c_str(), path.size() + 1}, std::span(storage).first(kTable), false));
  Check(storage[kTable] == kSentinel && storage[kTable + 1] == kSentinel);
  Check(std::memcmp(&before, &MacroFuzz::variables, sizeof before) == 0);
  return 0;
}
