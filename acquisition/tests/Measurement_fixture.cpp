#include "acquisition/tests/Measurement_fixture.h"

#include <cstdlib>

#include "Common/QRN55/Driver/QRN55DeviceManager.h"
#include "Common/QRN55/Driver/QRN55Service.h"
#include "acquisition/ADMeasure.h"
#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVLibrary.h"
#include "acquisition/tests/QRN55Backend_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "foundation/platform/Clock.h"
#include "foundation/tests/TextBufferLines.h"
#include "shell/Shell.h"
#include "sim/ZRVLibrary/ZRVSim.h"

namespace {

// GetCorrections writes straight into ADMeasure's module variables, so the module is initialised
// before, not after.
void SetCorrections(ZRVBase::BoardType board) {
  ADMeasure::InitModule();
  ADMeasure::GetCorrections(board, ADMeasure::DacToAdcDelay, ADMeasure::InputFilterTau,
                            ADMeasure::OutputFilterTau, ADMeasure::SampleCorrection);
}

}  // namespace

void ClosedLayerTest::SetUp() {
  ZRVBoard::SetUp();
  Shell::Initialize();
  TermIO::InitModule();
  ADMeasure::InitModule();
}

void ClosedLayerTest::TearDown() {
  TermIO::InitModule();
  Shell::List = nullptr;
  ZRVBoard::TearDown();
}

std::vector<std::string> NotebookLines() { return TextBufferLines(Shell::List); }

const AnalogBoardTiming& TimingOf(ZRVBase::BoardType board) {
  switch (board) {
    case ZRVBase::BoardZRV24:
      return kZRV24Timing;
    case ZRVBase::BoardZRV28:
      return kZRV28Timing;
    case ZRVBase::BoardQRN2400:
      return kQRN2400Timing;
    // The QRN 5+5 shares the default with any board type not listed above.
    default:
      return kQRN55Timing;
  }
}

void StartBoardSurroundings() {
  Platform::UseVirtualClock(1000.0);
  Buffer::InitModule();
  Shell::Initialize();
  TermIO::InitModule();
  RealTime::InitModule();
}

bool LoadStandInLibrary() {
  // The last argument overwrites a value the variable already has. The path must be set before
  // Load.
  setenv(ZRVLibrary::kPathVariable, MERETH_ZRV_STANDIN, 1);
  ZRVLibrary::InitModule();
  if (!ZRVLibrary::Load()) return false;
  ZRVSim_Reset();
  return true;
}

void StopSimulatedBoard(ZRVBase::BoardType board) {
  ZRV::Shutdown();
  if (board == ZRVBase::BoardQRN55) {
    QRN55Service::UseFilePort(nullptr);
  } else {
    // The wiring object belongs to the test and dies with it, so the library is given nil while it
    // still exists.
    ZRVSim_SetWiring(nullptr);
    ZRVSim_Reset();
    ZRVLibrary::InitModule();
    unsetenv(ZRVLibrary::kPathVariable);
  }
  TermIO::InitModule();
  Shell::List = nullptr;
  Buffer::Shutdown();
  Platform::UseRealClock();
}

void SimulatedBoardTest::SetUp() {
  // An ASSERT inside the base SetUp returns from that function only; the macro makes this one stop
  // as well.
  ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());

  StartBoardSurroundings();
  if (Board() == ZRVBase::BoardQRN55) {
    volumes_.Mount("/");
    QRN55Service::UseFilePort(&volumes_);
    // A unit whose FPGA (version 16) works with its firmware (version 8).
    QRN55SimUnitConfig config = SimUnitConfig("MEASURE1");
    // The bus of a unit, whose gaps between sweeps the measurements see.
    config.transfer_seconds = QRN55SimUnitConfig().transfer_seconds;
    config.signature.firmware = 8;
    config.signature.logic = 16;
    // The hook runs after the defaults above, so a test can override any of them, the firmware and
    // logic versions included.
    ConfigureUnit(config);
    unit_ = std::make_unique<QRN55SimUnit>(config);
    volumes_.Mount(QRN55DeviceManager::VolumePrefix() + " MEASURE1", unit_.get());
  } else {
    ASSERT_TRUE(LoadStandInLibrary());
  }
  // Has to follow the branch above: SetWiring uses unit_ or the loaded library. Overrides can rely
  // on both.
  UseWiring();
  ZRVBase::InitModule();
  VrnlBoards::InitModule();
  ZRV::InitModule();
  ASSERT_TRUE(ZRV::InitInterface(Board())) << ZRVBase::ErrorText;
}

void SimulatedBoardTest::TearDown() {
  StopSimulatedBoard(Board());
  TempDirectoryTest::TearDown();
}

void SimulatedBoardTest::SetWiring(ZRVSimWiring* zrvWiring, QRN55SimWiring* qrn55Wiring) {
  if (Board() == ZRVBase::BoardQRN55) {
    unit_->SetWiring(qrn55Wiring);
  } else {
    ZRVSim_SetWiring(zrvWiring);
  }
}

void MeasurementBench::SetUp() {
  ASSERT_NO_FATAL_FAILURE(SimulatedBoardTest::SetUp());
  SetCorrections(Board());
}

void MeasurementBench::UseWiring() { UseTiming(TimingOf(Board())); }

// UseTiming creates the wiring of the board's own family alone, so one of the two pointers is nil
// and a single call is made.
void MeasurementBench::Connect(const AnalogCircuit& circuit, std::int32_t dac, std::int32_t adc) {
  if (qrn55Wiring_) qrn55Wiring_->Connect(dac, adc, circuit);
  if (zrvWiring_) zrvWiring_->Connect(dac, adc, circuit);
}

void MeasurementBench::UseTiming(const AnalogBoardTiming& timing) {
  // The new wiring is in place before the old one goes.
  if (Board() == ZRVBase::BoardQRN55) {
    // The new fixture is made from the timing alone. Circuits connected earlier are not carried
    // over, so Connect comes after UseTiming.
    auto wiring = std::make_unique<QRN55SimFixtures>(timing);
    SetWiring(nullptr, wiring.get());
    qrn55Wiring_ = std::move(wiring);
  } else {
    auto wiring = std::make_unique<ZRVSimFixtures>(timing);
    SetWiring(wiring.get(), nullptr);
    zrvWiring_ = std::move(wiring);
  }
}

std::string BoardName(const ::testing::TestParamInfo<ZRVBase::BoardType>& info) {
  static const char* const names[] = {"ZRV24", "ZRV28", "QRN2400", "QRN55"};
  // The board type is the index, so the names must stand in the order of the enumeration's values.
  return info.param < 4 ? names[info.param] : "Other";
}
