// libFuzzer target: any bytes as the probe selector's text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/IOBase.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SelectorTextFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TermIO::InitModule();
  // The program's folder, where it looks for the switch file; the process
  // stays in the folder it was started in, where a crash's input goes.
  const std::string& folder = ScratchFolder::Path();
  Strings::Assign(IOBase::DefaultDir, std::span<const char>(folder.c_str(), folder.size() + 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SelectorTextFuzz::SwitchFile({data, size}, ScratchFolder::Path());
  return 0;
}
