/*
 * Puts a test on a simulated rack: SetUp sets the process-wide version text, version source and
 * test output, StartBoard powers the board on when the test asks, and TearDown undoes the hooks
 * before the base fixture's own teardown.
 */
#include "SelftestRack_fixture.h"

#include "HeadlessUi_fixture.h"
#include "RackBoard.h"

#include <span>

#include "acquisition/ADMeasure.h"
#include "foundation/Strings.h"
#include "selftest/Protocol.h"
#include "selftest/T3Tester.h"
#include "shell/MacEnv.h"

namespace {

// The span takes in the literal's closing NUL, so its size is 4.
std::span<const char> Version23() { return "2.3"; }

}  // namespace

void SelftestRack::UseWiring() {
  AmplifierRackConfig config;
  config.interface = static_cast<RackInterface>(Board());
  config.boards[0].letter = Letter();
  config.analog = true;
  // Comes after the defaults, so a derived fixture can change them, for instance to four boards.
  Configure(config);
  rack_ = std::make_unique<AmplifierRackWiring>(config);
  record_ = std::make_unique<DacRecord>(*rack_);
  SetWiring(record_->Boards(), record_->Unit(0));
}

void SelftestRack::SetUp() {
  ASSERT_NO_FATAL_FAILURE(SimulatedBoardTest::SetUp());
  Strings::Assign(MacEnv::Version, "Mereth 2.3 on the simulated rack");
  T3Tester::SetSoftwareVersionSource(Version23);
  ADMeasure::TestWriteMode = 1;
}

void SelftestRack::StartUi() {
  // Set before the assertion, which returns on failure, so that TearDown also stops a UI that
  // failed to start.
  ui_ = true;
  ASSERT_TRUE(StartHeadlessUi());
}

void SelftestRack::TearDown() {
  if (ui_) {
    StopHeadlessUi();
    ui_ = false;
  }
  ADMeasure::TestWriteMode = 0;
  Protocol::InitModule();
  T3Tester::SetSoftwareVersionSource(nullptr);
  SimulatedBoardTest::TearDown();
}

char SelftestRack::Letter() const { return Board() == ZRVBase::BoardQRN55 ? 'R' : 'K'; }

void SelftestRack::StartBoard(std::uint16_t hardwareVersion) {
  StartRackBoard(Letter(), Board(), hardwareVersion);
}
