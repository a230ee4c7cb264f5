// libFuzzer target: any bytes as the QRN 5+5 calibration text file.
#include <cstddef>
#include <cstdint>

#include "foundation/Buffer.h"
#include "foundation/TermIO.h"
#include "fuzz/QRN55CalibFileFuzz.h"
#include "fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Buffer::InitModule();
  TermIO::InitModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QRN55CalibFileFuzz::CalibFile({data, size}, ScratchFolder::Path());
  return 0;
}
