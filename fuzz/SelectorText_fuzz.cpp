// libFuzzer target: any bytes as the probe selector's text.
#include <cstddef>
#include <cstdint>

#include "foundation/IOBase.h"
#include "foundation/TermIO.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SelectorTextFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TermIO::InitModule();
  const std::string& folder = ScratchFolder::Path();
  return IOBase::SetDirectory(std::span<const char>(folder.c_str(), folder.size() + 1)) == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SelectorTextFuzz::SwitchFile({data, size}, ScratchFolder::Path());
  return 0;
}
