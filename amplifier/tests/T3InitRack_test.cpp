// The amplifier's start-up on the simulated rack: the program starts its
// modules anew over a rack whose EEPROMs the program's own writers filled
// (version page, scale and C-fast blocks of every board), opens the
// interface itself and checks every board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRV.h"
#include "acquisition/tests/Measurement_fixture.h"
#include "acquisition/tests/QRN55Backend_fixture.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/AmplifierCore_fixture.h"
#include "amplifier/tests/EEPROMRack_fixture.h"
#include "amplifier/tests/ScaleLoaders_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/GLP.h"
#include "foundation/Strings.h"
#include "foundation/platform/Clock.h"
#include "sim/amplifier/AmplifierRackConfig.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

// A prefix is compared because the rest of such a line holds measured values or times that change
// from run to run. rfind with position 0 tries the start of the line only.
bool ConsoleHasLineStarting(const std::string& start) {
  const std::vector<std::string> lines = NotebookLines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// The codes start at -1, so one that was not set is neither 0 for success nor one of the expected
// codes. The tests expect result to equal last, while first may differ: a missing board gives 5
// and then 11.
struct Outcome {
  std::int32_t result = -1;
  std::int32_t first = -1;
  std::int32_t last = -1;
  std::string message;
};

// Base of the start-up suites. A test describes a rack, calls Prepare to fill its chips and start
// the modules anew, then calls Start and checks the globals and the simulated board. Prepare must
// be wrapped in ASSERT_NO_FATAL_FAILURE, since a failed ASSERT in it only leaves Prepare and the
// test would go on with a half-built rack.
class StartupTest : public EEPROMRackTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EEPROMRackTest::SetUp());
    GLP::InitModule();
  }
  void TearDown() override {
    // A test may leave GLP::Enforce raised, as SwitchFilesAreHonouredOutsideGLP does, so the
    // module is started anew before the rest is taken down.
    GLP::InitModule();
    EEPROMRackTest::TearDown();
  }
  // UnitSerial is virtual, so a suite for another unit only has to override that one method.
  void ConfigureUnit(QRN55SimUnitConfig& config) override { config.record.unit_serial = UnitSerial(); }
  virtual const char* UnitSerial() const { return "123456701070001"; }

  // The rack of config, its first rack's page chips written by the
  // program: the version (versions[b], else the rack's fresh one) and, with
  // blocks, the sample scale and C-fast blocks of each board. Then the
  // program starts anew with the interface closed, on a rack that records
  // its words when config names a record (the writing is not recorded).
  void Prepare(AmplifierRackConfig config, const std::vector<std::string>& versions = {},
               bool blocks = false) {
    // Takes the recording path out of the configuration, so that the first wiring runs without
    // one. It is put back before the second wiring.
    const std::string record = std::exchange(config.port_record, {});
    std::vector<bool> present;
    for (auto& board : config.boards) {
      present.push_back(board.present);
      // Every board is fitted for the writing, since a board marked absent could not have its chip
      // filled. What the test asked for is kept in present and restored below.
      board.present = true;
    }
    Rewire(config);
    ConnectAmplifier(true);
    // No start-up has run yet that could count the boards or read the serial, so the writers are
    // given both by hand.
    T3Base::FirstRackBoards = config.boards_per_rack;
    T3Base::T3Boards = config.boards_per_rack;
    Strings::Assign(T3Base::SerialNumber, "123456");
    for (int b = 0; b < config.boards_per_rack; ++b) {
      T3Types::State.Board = static_cast<std::uint8_t>(b);
      // Boards beyond the end of versions keep the string of a fresh rack. With {"123456S4"} on
      // four boards, only board 0 is written.
      if (static_cast<std::size_t>(b) < versions.size()) {
        ASSERT_TRUE(T3EEPROM::WriteVersion(Text(versions[static_cast<std::size_t>(b)]), true));
      }
      if (!blocks) continue;
      // The EEPROM writers take their data from these globals and write it to the chip of
      // State.Board, so both are filled for each board before the two calls.
      T3Scale::Scale = SampleScale(b);
      T3Auto::CFastTable = SampleCFast(b);
      std::string message;
      ASSERT_TRUE(T3EEPROM::WriteScale(message)) << message;
      ASSERT_TRUE(T3EEPROM::WriteCFast(message)) << message;
    }
    for (int b = 0; b < config.boards_per_rack; ++b) {
      // The second wiring builds a new rack, so the written bytes have to travel in the
      // configuration. A rack without board chips returns null here and has nothing to carry.
      if (Rack().BoardChip(b) != nullptr)
        config.boards[static_cast<std::size_t>(b)].image = BoardChip(b).Image();
      config.boards[static_cast<std::size_t>(b)].present = present[static_cast<std::size_t>(b)];
    }
    config.port_record = record;
    Rewire(config);
    // Must come before the call of WriteCycles, which loops over boards_. The count is taken on
    // the new rack, so it is the base against which a test can show that the start-up wrote
    // nothing.
    boards_ = config.boards_per_rack;
    writeCycles_ = WriteCycles();
    // The interface used for the writing is closed and the modules are started anew, so nothing
    // learned while writing is left and the start-up has to open and detect everything itself.
    ZRV::Shutdown();
    T3Init::InitAllModules();
    T3Base::AmplKind = T3Init::KindOfADBoard(Board());
    T3Base::ADBoard = Board();
  }
  // Adds up the cycles of the first rack's board chips, leaving out boards that have none. Only
  // the difference from writeCycles_ matters to a test.
  int WriteCycles() {
    int cycles = 0;
    for (int b = 0; b < boards_; ++b) {
      if (Rack().BoardChip(b) != nullptr) cycles += Rack().BoardChip(b)->WriteCycles();
    }
    return cycles;
  }
  // The start-up; loadScale only where the chips hold blocks.
  Outcome Start(bool loadScale = false, bool allowSecondRack = false) {
    Outcome outcome;
    char message[256] = {};
    // Both loaders are null, so with loadScale the records can come from the chips only and not
    // from files.
    outcome.result = T3Init::InitializeAndCheckForLife(message, outcome.first, outcome.last,
                                                       T3Init::KindOfADBoard(Board()), false, allowSecondRack,
                                                       loadScale, nullptr, nullptr);
    outcome.message = message;
    return outcome;
  }

  int boards_ = 1;
  int writeCycles_ = 0;
};

// ---- QRN 5+5 ----------------------------------------------------------------------

class QRN55Startup : public StartupTest {};
INSTANTIATE_TEST_SUITE_P(QRN55, QRN55Startup, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(QRN55Startup, OneBoardComesUpWithItsEEPROMRecords) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage), {}, true));
  const Outcome outcome = Start(true);
  EXPECT_EQ(outcome.message, "TLV4_USB initialized.");
  EXPECT_EQ(outcome.first, 0);
  EXPECT_EQ(outcome.last, 0);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(T3Base::BoardVersion, 'R');
  EXPECT_EQ(T3Base::HardwareVersion, 16382);
  EXPECT_STREQ(T3Base::SerialNumber, "123456");
  EXPECT_STREQ(T3Base::SerialNumber1, "123456");
  EXPECT_EQ(T3Base::T3Boards, 1);
  EXPECT_TRUE(T3Init::ScaleFileLoaded);
  EXPECT_TRUE(T3Init::CFastFileLoaded);
  // The scale sample is compared in the form Stored gives it, while the C-fast table is compared
  // with the sample itself.
  T3Scale::ScaleRecord expected = Stored(SampleScale(0));
  expected.SerialNumber = T3Scale::Scale.SerialNumber;
  EXPECT_EQ(T3Scale::Scale.CFastFactor, expected.CFastFactor);
  EXPECT_EQ(T3Scale::Scale.CCStimDacOffset, expected.CCStimDacOffset);
  EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(0));
  EXPECT_STREQ(T3Init::ScaleFileName, "SCALE-123456.TLV");
  EXPECT_STREQ(T3Init::CFastFileName, "CFAST-123456.TLV");
  // Compares the latches of the simulated board with the program's own picture of its switches,
  // which shows that the settings were sent and not only remembered.
  EXPECT_EQ(BoardPart(Rack().Board(0).Elements().data()), BoardPart(T3Set::SwitchState.Element))
      << "the replayed state reached the board";
  EXPECT_EQ(WriteCycles(), writeCycles_) << "nothing written to the EEPROM";
}

TEST_P(QRN55Startup, AStartUpWithAProbeSelectorEndsWithItsMessage) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  config.selectors.emplace_back();
  ASSERT_NO_FATAL_FAILURE(Prepare(config));
  // Set after Prepare, which starts the modules anew, and before Start, which is to find it.
  T3Base::MaxSelectors = 8;
  const Outcome outcome = Start();
  EXPECT_EQ(outcome.last, 0);
  EXPECT_EQ(outcome.message, "TLV4_USB initialized.");
  EXPECT_STREQ(T3Base::SelectorNumber, "123456") << "the selector's EEPROM was read";
}

TEST_P(QRN55Startup, ATetralRackHasFourBoards) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  config.boards_per_rack = 4;
  ASSERT_NO_FATAL_FAILURE(Prepare(config));
  const Outcome outcome = Start();
  EXPECT_EQ(outcome.last, 0) << outcome.message;
  EXPECT_EQ(T3Base::T3Boards, 4);
  EXPECT_EQ(T3Base::FirstRackBoards, 4);
  EXPECT_TRUE(T3Base::TetralRack1);
  EXPECT_TRUE(T3Base::IsTlv3N);
  // 16382 has bits 1 to 13 set, and 64 is bit 6, already among them. The number is therefore the
  // same as for a rack of one board.
  EXPECT_EQ(T3Base::HardwareVersion, 16382 | 64);
  EXPECT_EQ(T3Types::State.Board, 0);
}

struct FaultCase {
  const char* name;
  void (*fault)(AmplifierRackConfig&);
  const char* version;  // nullptr: the rack's own
  std::int32_t first;
  std::int32_t last;
  const char* message;
};

class QRN55Faults : public StartupTest {};
INSTANTIATE_TEST_SUITE_P(QRN55, QRN55Faults, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

// A fault in the hardware stops the start-up before any version is read, with first already set; a
// faulty version string leaves first at 0 and gives its code in last. A gain of 0 counts as no
// answer, while 0.7 counts as an answer with an unreasonable value, and the two differ in first (5
// and 6) but share the last code 6.
TEST_P(QRN55Faults, EachFaultGivesItsCodesAndText) {
  const FaultCase cases[] = {
      {"no board", [](AmplifierRackConfig& c) { c.boards[0].present = false; }, nullptr, 5, 11,
       "Cannot read from TLV4_USB! Please, check power and connections."},
      {"stuck clipping", [](AmplifierRackConfig& c) { c.boards[0].stuck_clipping = true; }, nullptr, 26, 26,
       "TLV4_USB clipping indicator cannot be cleared."},
      {"dead stimulus path", [](AmplifierRackConfig& c) { c.boards[0].mux_channels[10].gain = 0.0; }, nullptr,
       5, 6, "TLV4_USB NOT responding! Please, check  power and connections."},
      {"stimulus path at 0.7", [](AmplifierRackConfig& c) { c.boards[0].mux_channels[10].gain = 0.7; },
       nullptr, 6, 6, "TLV4_USB malfunction: Mux-gain is unreasonable."},
      // A version string refused is shown as read, escaped.
      {"six characters", [](AmplifierRackConfig&) {}, "123456", 0, 7,
       "TLV4_USB: Error reading board version -  version string faulty: the chip of board 1 holds \"123456\""},
      {"count 5", [](AmplifierRackConfig&) {}, "123456R5", 0, 8,
       "TLV4_USB: Error reading board version -  unknown error: the chip of board 1 holds \"123456R5\""},
      {"digit letter", [](AmplifierRackConfig&) {}, "1234567", 0, 14,
       "TLV4_USB: Error reading board version -  unknown version: the chip of board 1 holds \"1234567\""},
      {"control letter", [](AmplifierRackConfig&) {}, "123456\x01", 0, 14,
       "TLV4_USB: Error reading board version -  unknown version: the chip of board 1 holds \"123456\\x01\""},
      {"serial leaving the folder", [](AmplifierRackConfig&) {}, "12/45.R", 0, 7,
       "TLV4_USB: Error reading board version -  version string faulty: the chip of board 1 holds \"12/45.R\""},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
    // The fault goes in before Prepare. An absent board is still fitted while the chips are
    // written and taken out again for the start-up.
    c.fault(config);
    std::vector<std::string> versions;
    // An empty list makes Prepare leave the chip's fresh string alone, so a row for a hardware
    // fault has a valid version.
    if (c.version != nullptr) versions.push_back(c.version);
    ASSERT_NO_FATAL_FAILURE(Prepare(config, versions));
    const Outcome outcome = Start();
    EXPECT_EQ(outcome.first, c.first);
    EXPECT_EQ(outcome.last, c.last);
    EXPECT_EQ(outcome.result, c.last);
    EXPECT_EQ(outcome.message, c.message);
  }
}

TEST_P(QRN55Startup, WithoutTheUnitTheInterfaceFailsAndTheDefaultsStay) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage)));
  // Only now, since Prepare needs the unit to fill the chips.
  Unit()->Unplug();
  EXPECT_FALSE(T3Init::InitializeInterface(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, false));
  const Outcome outcome = Start();
  EXPECT_EQ(outcome.last, 1);
  // Only the start of the message is fixed. The next line checks that a reason follows it, without
  // tying the test to its wording.
  EXPECT_EQ(outcome.message.rfind("TLV4_USB initialization failed: ", 0), 0u) << outcome.message;
  EXPECT_GT(outcome.message.size(), std::string("TLV4_USB initialization failed: ").size());
  EXPECT_FALSE(T3Init::ScaleFileLoaded);
}

TEST_P(QRN55Startup, TheUnitSerialNamesTheRackWithoutAnAmplifier) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  // With no amplifier to give a serial, the name comes from the unit: the first six characters of
  // its serial and a letter for the eighth. Here "123456701070001" has 0 in eighth place, which
  // gives 123456A.
  config.boards[0].present = false;
  ASSERT_NO_FATAL_FAILURE(Prepare(config));
  EXPECT_TRUE(T3Init::InitializeInterface(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, false));
  EXPECT_STREQ(T3Base::ExtEEPROMVersion1, "123456A") << "eighth character 0";
  EXPECT_STREQ(T3Base::ExtEEPROMVersion2, "");
  EXPECT_EQ(T3Base::AmplKind, T3Types::KindTlv4USB);
}

// A heap that has room for the start board's records only: the system
// gives no more memory once the heap is filled.
bool heapStarved = false;
// Passes requests to malloc until the flag is raised and then refuses each one. Blocks handed out
// before stay valid, and std::free matches them.
void* StarvedNewPtr(std::size_t size) { return heapStarved ? nullptr : std::malloc(size); }

class StarvedStartup : public StartupTest {
 protected:
  void SetUp() override {
    // The memory functions are exchanged only while Buffer is shut down, so that no block is taken
    // through one pair and given back through another. TearDown keeps the same rule by shutting
    // down before it restores malloc.
    Buffer::Shutdown();
    Buffer::SetSystemMemory({StarvedNewPtr, std::free});
    heapStarved = false;
    StartupTest::SetUp();
  }
  void TearDown() override {
    heapStarved = false;
    // The filler is given back while Buffer still runs, since the TearDown of the base comes
    // after.
    Buffer::Delete(filler_);
    StartupTest::TearDown();
    Buffer::SetSystemMemory({std::malloc, std::free});
  }
  void FillHeap() {
    // Raised first, for otherwise the heap would keep growing through the system and the loop
    // below would not end when its present room is used up.
    heapStarved = true;
    filler_ = Buffer::Create("Filler", Buffer::kHeap);
    // Takes blocks of 1 MiB until none fits, then halves the size down to 16 bytes. Large gaps go
    // first and the small sizes fill what remains between them, so that hardly any room is left.
    for (std::int32_t size = 1 << 20; size >= 16; size /= 2) {
      void* block = nullptr;
      do {
        // Cleared before each request, so that a request which fails without touching the pointer
        // still ends the loop.
        block = nullptr;
        Buffer::Allocate(filler_, size, block);
      } while (block != nullptr);
    }
  }
  Buffer::NamedBuffer filler_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(QRN55, StarvedStartup, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(StarvedStartup, ABoardWithoutRoomForItsRecordsEndsTheBoardLoop) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  config.boards_per_rack = 2;
  ASSERT_NO_FATAL_FAILURE(Prepare(config));
  // The interface's own memory is taken before the heap fills; the
  // start-up's reopening finds it again.
  ASSERT_TRUE(T3AD::InitInterface(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, false));
  FillHeap();
  const Outcome outcome = Start();
  // The start board already has its records, so the failure comes at the second board, whose
  // records find no room. The last check shows that the start-up goes back to board 0 and does not
  // stay at the board it could not select.
  EXPECT_EQ(outcome.first, 27);
  EXPECT_EQ(outcome.last, 27);
  EXPECT_EQ(outcome.message, "TLV4_USB malfunction: amplifier board cannot be selected.");
  EXPECT_EQ(T3Types::State.Board, 0);
}

TEST_P(QRN55Startup, WithAnAmplifierTheRackIsNamedByItsSerialNumber) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage)));
  EXPECT_TRUE(T3Init::InitializeInterface(T3Types::KindTlv4USB, ZRVBase::BoardQRN55, false));
  EXPECT_STREQ(T3Base::ExtEEPROMVersion1, "123456");
  EXPECT_STREQ(T3Base::ExtEEPROMVersion2, "");
  EXPECT_EQ(T3Base::AmplKind, T3Types::KindTlv4USB);
  EXPECT_FALSE(T3Base::IsTlv3N);
  EXPECT_EQ(WriteCycles(), writeCycles_);
}

// A unit whose serial's eighth character is another digit.
class UnitSerial7 : public StartupTest {
  // The eighth character is 7, and counting on from A for 0 gives H.
  const char* UnitSerial() const override { return "1234567701070001"; }
};
INSTANTIATE_TEST_SUITE_P(QRN55, UnitSerial7, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(UnitSerial7, ItsDigitBecomesTheLetter) {
  // Prepare is not used here, so the test sets up the little that ReadExtEEPROM needs: a fresh
  // T3Base and the kind of interface board.
  T3Base::InitModule();
  T3Base::ADBoard = ZRVBase::BoardQRN55;
  char text[16] = {};
  EXPECT_TRUE(T3Init::ReadExtEEPROM(text, false, true));
  EXPECT_STREQ(text, "123456H");
  // Filled beforehand to show that a failed read clears the text and does not leave the caller
  // with an old name.
  char second[16] = "junk";
  EXPECT_FALSE(T3Init::ReadExtEEPROM(second, true, true)) << "no second unit";
  EXPECT_STREQ(second, "");
}

// A unit whose serial's eighth character is no digit names no letter.
class UnitSerialX : public StartupTest {
  const char* UnitSerial() const override { return "123456AX01070001"; }
};
INSTANTIATE_TEST_SUITE_P(QRN55, UnitSerialX, ::testing::Values(ZRVBase::BoardQRN55), BoardName);

TEST_P(UnitSerialX, ItIsAnUnknownVersion) {
  T3Base::InitModule();
  T3Base::ADBoard = ZRVBase::BoardQRN55;
  // Cleared so that the 14 below can only come from this read.
  T3Error::Error = 0;
  char text[16] = {};
  EXPECT_FALSE(T3Init::ReadExtEEPROM(text, false, false));
  EXPECT_EQ(T3Error::Error, 14);
}

TEST_P(QRN55Startup, TheDebugSwitchEchoesTheDetection) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage)));
  // Written after Prepare, so the chips are filled without the echo and only the start-up prints.
  PutFile("TlvProtocol.On", "1\n");
  ASSERT_EQ(Start().last, 0);
  for (const char* start : {"MuxGain:  ", "CSEEPROM: ", "read:     \"123456\", \"R\""}) {
    EXPECT_TRUE(ConsoleHasLineStarting(start)) << start;
  }
}

// The echo of a version string refused shows all of it, the letter that
// failed too.
TEST_P(QRN55Startup, TheDebugSwitchEchoesARefusedVersionWhole) {
  // Six digits and a seventh character that is no letter: the length is right, so the string fails
  // as an unknown version (14) and not as a faulty one (7).
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage), {"123456!"}));
  PutFile("TlvProtocol.On", "1\n");
  EXPECT_EQ(Start().last, 14);
  EXPECT_TRUE(ConsoleHasLineStarting("failed - TRUE \"123456!\""));
}

TEST_P(QRN55Startup, SwitchFilesAreHonouredOutsideGLP) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage)));
  // The file takes the place of the chip's string: six digits of serial and the letter T, though
  // the chip still holds 123456 and R.
  PutFile("T4USBVersion.On", "654321T\n");
  Outcome outcome = Start();
  EXPECT_EQ(T3Base::BoardVersion, 'T');
  EXPECT_STREQ(T3Base::SerialNumber, "654321");
  EXPECT_EQ(T3Base::HardwareVersion, 32766);

  // The switch file still lies in the folder and the rack is unchanged. The second start must
  // ignore the file and come back to the values of the chip.
  GLP::Enforce = true;
  outcome = Start();
  EXPECT_EQ(outcome.last, 0) << outcome.message;
  EXPECT_EQ(T3Base::BoardVersion, 'R');
  EXPECT_STREQ(T3Base::SerialNumber, "123456");
}

TEST_P(QRN55Startup, CCHighForcesTheZBoardAndTimingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage)));
  PutFile("T3CCHigh.On", "1\n");
  PutFile("ZRVTest.On", "1\n");
  const Outcome outcome = Start();
  EXPECT_EQ(outcome.last, 0) << outcome.message;
  EXPECT_EQ(T3Base::BoardVersion, 'Z');
  EXPECT_EQ(T3Base::HardwareVersion, 46);
  EXPECT_EQ(T3Types::State.BoardVersion, 'Z');
  EXPECT_EQ(T3Types::State.CCRange, 1);
  // Each label ends before its figure, since the times differ from run to run. The padding belongs
  // to the label and is compared too.
  for (const char* label :
       {"TLV-initialization timing:", "          init AD-board: ", "               mux gain: ",
        "          test clipping: ", "             GetVersion: ", "          init hardware: ",
        "                  total: "}) {
    EXPECT_TRUE(ConsoleHasLineStarting(label)) << label;
  }
}

TEST_P(QRN55Startup, ShutdownPutsEveryBoardIntoVoltageClamp) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  config.boards_per_rack = 3;
  ASSERT_NO_FATAL_FAILURE(Prepare(config));
  ASSERT_EQ(Start().last, 0);
  ASSERT_EQ(T3Base::T3Boards, 3);
  for (int b = 0; b < 3; ++b) {
    // Each board is brought into current clamp first, and the latch bit is checked at once.
    // Otherwise a bit that was never set would pass the check after the shutdown.
    T3Panel::SetT3Board(b);
    T3Panel::SetMode(2);
    ASSERT_TRUE(Rack().Board(b).LatchBit(33, 3)) << "current clamp on board " << b;
  }
  // Raised by hand, so that the check below shows Shutdown lowering it, whatever the start-up left
  // there.
  T3Base::Initialized = true;
  T3Init::Shutdown();
  for (int b = 0; b < 3; ++b) EXPECT_FALSE(Rack().Board(b).LatchBit(33, 3)) << "board " << b;
  EXPECT_EQ(T3Types::State.Board, 0) << "board 0 last";
  EXPECT_FALSE(T3Base::Initialized);
  EXPECT_EQ(ZRV::Status(), ZRV::StateClosed);
}


// The selector's chip tells how many probes there are; a rack whose chip
// gives nothing has no selector and comes up as before.
TEST_P(QRN55Startup, TheSelectorsChipGivesItsProbesAndARackWithoutOneComesUp) {
  struct Case {
    const char* eepromText;  // nullptr: no selector
    std::int32_t probes;
  };
  for (const Case& c : {Case{nullptr, 0}, Case{"123456F03x04", 4}, Case{"123456F03x16", 16}}) {
    SCOPED_TRACE(c.eepromText == nullptr ? "no selector" : c.eepromText);
    // The text of the chip has to agree with the simulated selector. In "123456F03x04" the 03
    // stands for the three boards and the 04 for the four probes, as the fields boards and probes
    // say.
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
    config.boards_per_rack = 3;
    if (c.eepromText != nullptr) {
      config.selectors.emplace_back();
      config.selectors.back().boards = 3;
      config.selectors.back().probes = c.probes;
      config.selectors.back().eeprom_text = c.eepromText;
    }
    ASSERT_NO_FATAL_FAILURE(Prepare(config));
    const Outcome outcome = Start();
    EXPECT_EQ(outcome.last, 0) << outcome.message;
    EXPECT_EQ(outcome.message, "TLV4_USB initialized.");
    EXPECT_EQ(T3Base::MaxSelectors, c.probes);
    // Probes count from 1; 0 means that there is no selector.
    EXPECT_EQ(T3Types::State.Selector, c.probes > 0 ? 1 : 0);
    if (c.probes > 0) {
      EXPECT_EQ(Rack().Selectors()[0].Probe(2), 1) << "every board at its first probe";
    }
  }
}
// Two joined QRN 5+5 units, each a rack of one board.
class JoinedStartup : public JoinedUnitsTest {
 protected:
  void SetUp() override {
    JoinedUnitsTest::SetUp();
    T3Init::InitAllModules();
  }
  std::int32_t Start(bool allowSecondRack) {
    char message[256] = {};
    std::int32_t first = 0;
    std::int32_t last = 0;
    T3Init::InitializeAndCheckForLife(message, first, last, T3Types::KindTlv4USB, false, allowSecondRack,
                                      false, nullptr, nullptr);
    return last;
  }
};

TEST_F(JoinedStartup, TheSecondRackIsFoundWhenAllowed) {
  EXPECT_EQ(Start(true), 0);
  EXPECT_EQ(T3Base::T3Boards, 2);
  EXPECT_EQ(T3Base::FirstRackBoards, 1);
  EXPECT_EQ(T3Base::SecondRackBoards, 1);
  EXPECT_STREQ(T3Base::SerialNumber2, "123456");
  // The rack counts the words it receives, so this shows that the second unit was really
  // addressed. The next test uses the same count to show that not one word went there.
  EXPECT_GT(Rack(1).Board(0).Words(), 0);
}

TEST_F(JoinedStartup, TheSecondRackIsNotProbedOtherwise) {
  EXPECT_EQ(Start(false), 0);
  EXPECT_EQ(T3Base::T3Boards, 1);
  EXPECT_EQ(T3Base::SecondRackBoards, 0);
  EXPECT_STREQ(T3Base::SerialNumber2, "");
  EXPECT_EQ(Rack(1).Board(0).Words(), 0);
}

// ---- ZRV-28 and QRN 2400 --------------------------------------------------------------

class ZRV28Startup : public StartupTest {};
INSTANTIATE_TEST_SUITE_P(ZRV28, ZRV28Startup, ::testing::Values(ZRVBase::BoardZRV28), BoardName);

TEST_P(ZRV28Startup, AnSBoardBecomesQWithAnAlertAndGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Prepare(OneBoardRack(AmplifierEEPROMKind::kPage, 'S'), {"123456S"}));
  // Captured around the start-up alone, so that output from preparing the rack cannot be taken for
  // the alert.
  testing::internal::CaptureStderr();
  const Outcome outcome = Start();
  const std::string alerts = testing::internal::GetCapturedStderr();
  EXPECT_NE(alerts.find("Incorrect Version \"S\" for the ZRV-28."), std::string::npos) << alerts;
  EXPECT_EQ(T3Base::BoardVersion, 'Q');
  EXPECT_EQ(outcome.last, 0) << outcome.message;
  EXPECT_EQ(outcome.message, "TLV4_Plus initialized.");
}

class ZRV24Startup : public StartupTest {};
INSTANTIATE_TEST_SUITE_P(ZRV24, ZRV24Startup, ::testing::Values(ZRVBase::BoardZRV24), BoardName);

TEST_P(ZRV24Startup, OldBoardsWithoutChipSelectAreToldApartByMeasuring) {
  for (const auto& [letter, expected] : std::vector<std::pair<char, std::uint16_t>>{{'A', 48}, {'P', 49}, {'B', 50}}) {
    SCOPED_TRACE(letter);
    // Without any EEPROM there is no letter to read, so it can only be found by measuring. The
    // analog simulation is switched on to give the measurement signals.
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kNone, letter);
    config.analog = true;
    ASSERT_NO_FATAL_FAILURE(Prepare(config));
    ASSERT_TRUE(T3AD::InitInterface(T3Types::KindTlv3, ZRVBase::BoardZRV24, false));
    // The start-up is not run here, so the test opens the interface and lets settings through to
    // the hardware itself.
    T3Set::SendToHardware = true;
    // D is none of the letters measured here, so the last check would notice if the measurement
    // replaced the letter in force and did not put it back.
    T3Base::BoardVersion = 'D';
    std::uint16_t hardware = 0;
    EXPECT_EQ(T3Init::MeasuredBoardVersion(hardware), letter);
    EXPECT_EQ(hardware, expected);
    EXPECT_EQ(T3Base::BoardVersion, 'D') << "the letter in force stays";
  }
}

// A Z board is an old board, without the EEPROM chip select, though its
// letter comes after the first board with one (E): a rack with a Z first
// answers at every board, and again once the Z is the letter in force, as
// at each re-initialisation of a run.
TEST_P(ZRV24Startup, ARackWithAZBoardFirstAnswersAtEveryStartUp) {
  for (const char second : {'Z', 'C', 'D'}) {
    SCOPED_TRACE(second);
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kSmall, 'Z');
    config.boards_per_rack = 2;
    config.boards[1].eeprom = AmplifierEEPROMKind::kSmall;
    config.boards[1].letter = second;
    config.analog = true;
    ASSERT_NO_FATAL_FAILURE(Prepare(config));
    // The first start finds the state Prepare left, the second finds the letter that the first one
    // set.
    for (const int start : {1, 2}) {
      SCOPED_TRACE(start);
      const Outcome outcome = Start();
      EXPECT_EQ(outcome.last, 0) << outcome.message;
      EXPECT_EQ(outcome.message, "TLV3 initialized.");
      EXPECT_EQ(T3Base::T3Boards, 2);
    }
    // The third start begins at the second board and passes true where Start passes false, so it
    // covers a re-initialisation that does not begin at board 0.
    T3Panel::SetT3Board(1);
    char message[256] = {};
    std::int32_t first = -1;
    std::int32_t last = -1;
    T3Init::InitializeAndCheckForLife(message, first, last, T3Types::KindTlv3, true, false, false, nullptr,
                                      nullptr);
    EXPECT_EQ(last, 0) << message;
  }
}

TEST_P(QRN55Startup, ScaleFilesOfEveryBoardComeThroughTheLoaders) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kNone);
  config.boards_per_rack = 2;
  ASSERT_NO_FATAL_FAILURE(Prepare(config, {}));
  // The boards have no chips, so the switch file gives the serial, the letter R and the count of
  // two boards. Prepare writes no version here, since it was given none.
  PutFile("T4USBVersion.On", "123456R2\n");
  ASSERT_EQ(Start().last, 0);
  for (int board = 0; board < 2; ++board) {
    const std::string extension = board == 0 ? ".TLV" : ".TL2";
    ASSERT_TRUE(SaveScaleFile("SCALE-123456" + extension, SampleScale(board)));
    ASSERT_TRUE(SaveCFastFile("CFAST-123456" + extension, SampleCFast(board)));
  }
  // Reset so that the lists below hold only the calls of LoadScaleFiles, one for each board. The
  // first name tried exists for both, so no further attempts appear.
  scaleLoader = {};
  cFastLoader = {};
  char message[256] = {};
  std::int32_t first = -1;
  std::int32_t last = -1;
  EXPECT_EQ(T3Init::LoadScaleFiles(message, first, last, LoadScale, LoadCFast), 0);
  EXPECT_STREQ(message, "Scale files loaded.");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(scaleLoader.Names(), (std::vector<std::string>{"SCALE-123456.TLV", "SCALE-123456.TL2"}));
  EXPECT_EQ(cFastLoader.Names(), (std::vector<std::string>{"CFAST-123456.TLV", "CFAST-123456.TL2"}));
  EXPECT_EQ(T3Types::State.Board, 0);
  EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(0));
  // Selecting a board brings its own records into the globals. Board 0 had its table a moment ago,
  // so this shows that loading the second board's files did not replace the records of the first.
  T3Panel::SetT3Board(1);
  EXPECT_TRUE(T3Auto::CFastTable == SampleCFast(1));
  EXPECT_EQ(T3Scale::Scale.CFastFactor, SampleScale(1).CFastFactor);
}

class QRN2400Startup : public StartupTest {};
INSTANTIATE_TEST_SUITE_P(QRN2400, QRN2400Startup, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(QRN2400Startup, TheRackInterfaceNamesTheRackWithoutAnAmplifier) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
  config.boards[0].present = false;
  ASSERT_NO_FATAL_FAILURE(Prepare(config));
  EXPECT_TRUE(T3Init::InitializeInterface(T3Types::KindTlv4, ZRVBase::BoardQRN2400, false));
  EXPECT_STREQ(T3Base::ExtEEPROMVersion1, "901234");
}

TEST_P(QRN2400Startup, RackInterfaceStringsAreChecked) {
  struct Case {
    const char* chip;
    bool ok;
    std::uint8_t error;
    const char* text;
    const char* report;
  } cases[] = {
      {"901234A", true, 0, "901234A", ""},
      {"901234", false, 7, "901234", "QRN 2400 error: version string faulty (1). "},
      {"911234A", false, 8, "911234A", "QRN 2400 error: version string faulty (2). "},
      {"9012347", false, 14, "9012347", "QRN 2400 error: unknown version. "},
      {"", false, 0, "", "QRN 2400 error: error reading version. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage);
    config.boards[0].present = false;
    config.rack_interface[0] = c.chip;
    ASSERT_NO_FATAL_FAILURE(Prepare(config));
    ASSERT_TRUE(T3AD::InitInterface(T3Types::KindTlv4, ZRVBase::BoardQRN2400, false));
    // The error code and the report are both global and would still hold those of the row before.
    T3Error::Error = 0;
    Strings::Clear(ZRVBase::ErrorText);
    char text[16] = {};
    EXPECT_EQ(T3Init::ReadExtEEPROM(text, false, true), c.ok);
    EXPECT_EQ(T3Error::Error, c.error);
    EXPECT_STREQ(text, c.text);
    EXPECT_STREQ(ZRVBase::ErrorText, c.report);
  }
}

// A recording of the start-up's words: the rack's clock never runs
// backwards, and each time the amplifier's EEPROM data path comes on, the
// chip is selected only after the 50 ms it is given to settle.
TEST_P(QRN2400Startup, TheRecordedWordsKeepTheirOrderAndTheEEPROMItsSettleTime) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage, 'S');
  config.port_record = Path("ports.txt");
  ASSERT_NO_FATAL_FAILURE(Prepare(config, {"123456S"}));
  const std::vector<RecordedWord> words = WordsDuring(Path("ports.txt"), [this] {
    EXPECT_EQ(Start().last, 0);
  });
  ASSERT_FALSE(words.empty());
  // Equal times pass, as words sent at the same moment are still in order.
  EXPECT_TRUE(std::ranges::is_sorted(words, {}, &RecordedWord::seconds));
  constexpr int kDataPathLatch = 45;
  constexpr int kSelectLatch = 24;
  constexpr std::uint16_t kDataPathOn = 0x80;  // latch 45 bit 3 in the pair's word
  constexpr std::uint16_t kDeselected = 0x04;  // latch 24 bit 2: the page chip's select high
  // The shift binds tighter than the mask, so this takes the six bits above the low byte. In
  // 0x2D80 that is 0x2D, latch 45, with the data path on; 0x1800 is latch 24 with the chip
  // selected, and 0x1804 the same latch with it deselected.
  const auto address = [](const RecordedWord& w) { return w.word >> 8 & 0x3F; };
  int settles = 0;
  bool on = false;
  for (auto w = words.begin(); w != words.end(); ++w) {
    if (w->port != RackPort::kCommand || address(*w) != kDataPathLatch) continue;
    // exchange stores the new state and returns the old one, so only a change from off to on goes
    // further. A word that repeats the on state would otherwise start a new wait and fail the
    // test.
    const bool wasOn = std::exchange(on, (w->word & kDataPathOn) != 0);
    if (!on || wasOn) continue;
    // Finds the first word from here on that pulls the chip's select low. The search may begin at
    // the present word, as that one goes to latch 45.
    const auto select = std::find_if(w, words.end(), [&](const RecordedWord& next) {
      return next.port == RackPort::kCommand && address(next) == kSelectLatch && (next.word & kDeselected) == 0;
    });
    ASSERT_NE(select, words.end());
    EXPECT_GE(select->seconds - w->seconds, 0.05);
    ++settles;
  }
  // Without a single switch-on the loop would check nothing and the test would pass, so at least
  // one is required.
  EXPECT_GT(settles, 0);
}

TEST_P(QRN2400Startup, AFourBoardRackComesUpWithEveryBoardsRecords) {
  AmplifierRackConfig config = OneBoardRack(AmplifierEEPROMKind::kPage, 'S');
  config.boards_per_rack = 4;
  for (auto& board : config.boards) board.letter = 'S';
  // Only the chip of board 0 gets this string, and its last digit gives the number of boards in
  // the rack.
  ASSERT_NO_FATAL_FAILURE(Prepare(config, {"123456S4"}));
  const Outcome outcome = Start();
  EXPECT_EQ(outcome.last, 0) << outcome.message;
  EXPECT_EQ(outcome.message, "TLV4 initialized.");
  EXPECT_EQ(T3Base::T3Boards, 4);
  EXPECT_EQ(T3Types::State.Board, 0) << "the start board selected at the end";
}

}  // namespace
