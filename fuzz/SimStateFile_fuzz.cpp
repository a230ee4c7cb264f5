// libFuzzer target: any bytes as a simulated chip's state file, read as a
// chip or a QRN 5+5 unit reads it at start.
#include <cstddef>
#include <cstdint>

#include "fuzz/ScratchFolder.h"
#include "fuzz/SimStateFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SimStateFileFuzz::StateFile({data, size}, ScratchFolder::Path());
  return 0;
}
