// A simulated QRN 5+5 unit (device "MEASURE1", one unit, firmware 8 with
// logic 16) with its lines on a wiring, mounted where the driver looks for
// it, for the benchmarks that drive a rack through it. The wiring must
// outlive it.
#pragma once

#include <memory>

#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "Common/QRN55/Driver/QRN55Service.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "foundation/Buffer.h"
#include "foundation/RealTime.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "shell/Shell.h"
#include "sim/QRN55SimUnit.h"
#include "sim/QRN55SimVolumes.h"

struct SimulatedQRN55 {
  explicit SimulatedQRN55(QRN55SimWiring* wiring) {
    QRN55SimUnitConfig config;
    config.record.device_serial = "MEASURE1";
    config.record.unit_serial = "123450010700010";
    config.record.unit_count = 1;
    config.signature.firmware = 8;
    config.signature.logic = 16;
    unit = std::make_unique<QRN55SimUnit>(config);
    unit->SetWiring(wiring);
    volumes.Mount("/");
    volumes.Mount(QRN55DeviceManager::VolumePrefix() + " MEASURE1", unit.get());
    QRN55Service::UseFilePort(&volumes);
  }
  ~SimulatedQRN55() { QRN55Service::UseFilePort(nullptr); }
  SimulatedQRN55(const SimulatedQRN55&) = delete;
  SimulatedQRN55& operator=(const SimulatedQRN55&) = delete;

  QRN55SimVolumes volumes;
  std::unique_ptr<QRN55SimUnit> unit;
};

// Opens the AD/DA interface on the mounted unit, on the virtual clock, with
// the surroundings the AD/DA layer needs (buffer heap, shell, console, time
// module). startModules: a start of the program's modules that expects the
// interface closed, run just before it opens. FALSE when the unit does not
// answer.
inline bool OpenQRN55Interface(void (*startModules)() = nullptr) {
  Platform::UseVirtualClock(1000.0);
  Buffer::InitModule();
  Shell::Initialize();
  TermIO::InitModule();
  RealTime::InitModule();
  ZRVBase::InitModule();
  VrnlBoards::InitModule();
  ZRV::InitModule();
  if (startModules != nullptr) startModules();
  return ZRV::InitInterface(ZRVBase::BoardQRN55);
}
