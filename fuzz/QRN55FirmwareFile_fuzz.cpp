// libFuzzer target: any bytes as the QRN 5+5 firmware file, uploaded to a
// simulated unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/QRN55FirmwareFileFuzz.h"
#include "fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QRN55FirmwareFileFuzz::FirmwareUnit& unit =
      *new QRN55FirmwareFileFuzz::FirmwareUnit(ScratchFolder::Path());
  unit.Write({data, size});
  return 0;
}
