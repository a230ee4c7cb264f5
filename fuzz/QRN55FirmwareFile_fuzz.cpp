// libFuzzer target: any bytes as the QRN 5+5 firmware file, uploaded to a
// simulated unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/QRN55FirmwareFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QRN55FirmwareFileFuzz::FirmwareUnit& unit = *[] {
    char folder[] = "/tmp/qrn55_firmware_fuzz_XXXXXX";
    QRN55FirmwareFileFuzz::Require(mkdtemp(folder) != nullptr);
    return new QRN55FirmwareFileFuzz::FirmwareUnit(std::string(folder) + "/");
  }();
  unit.Write({data, size});
  return 0;
}
