// The boards of one or two QRN 2400 racks selected in turn: each keeps its
// own records, the bus latches what the selection says, and a store
// without memory leaves the live board as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Selector.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/tests/BoardRack_fixture.h"
#include "foundation/Buffer.h"
#include "foundation/Strings.h"

namespace {

// The five live records.
struct Records {
  T3Types::AmplifierState state;
  T3Types::BoardState board;
  T3Types::SwitchShadow shadow;
  T3Scale::ScaleRecord scale;
  T3Scale::CFastTable cFast;
};

// Returns copies, so a snapshot keeps its contents while boards are switched. The order must
// follow the members of Records.
Records Live() {
  return {T3Types::State, T3Base::BoardState, T3Set::SwitchState, T3Scale::Scale,
          T3Auto::CFastTable};
}

// Compares the stored bytes, so a NaN equals itself and 0.0 differs from -0.0, the reverse of what
// == does.
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSame(const Records& a, const Records& b) {
  EXPECT_TRUE(SameBits(a.state, b.state));
  EXPECT_TRUE(SameBits(a.board, b.board));
  EXPECT_TRUE(SameBits(a.shadow, b.shadow));
  EXPECT_TRUE(a.scale == b.scale);
  EXPECT_TRUE(a.cFast == b.cFast);
}

// Changes every record of the live board, distinctly by the seed.
void MarkLiveBoard(int seed) {
  T3Panel::SetGain(seed % 5 + 1);
  T3Panel::SetVHold(0.01 * seed);
  T3Base::BoardState.TempGain = static_cast<std::uint8_t>(seed);
  T3Scale::Scale.CFastFactor = 1.0 + seed;
  T3Auto::CFastTable.Tables[1].SampleInterval = 1e-6f * static_cast<float>(seed);
  VrnlBoards::FlushCache();
}

// One count for each board of the rack. Equal vectors before and after an action show that no
// board was sent anything.
std::vector<long> WordsTaken(AmplifierRack& rack) {
  std::vector<long> words;
  for (int board = 0; board < AmplifierRack::kBoards; ++board) words.push_back(rack.Board(board).Words());
  return words;
}

class TwoRacks : public BoardRackTest {
 protected:
  // Two racks of four boards have the global numbers 0 to 7, so 8 selects none.
  AmplifierRackConfig RackConfig() const override { return Racks(2, 4); }
};

INSTANTIATE_TEST_SUITE_P(Boards, TwoRacks, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(TwoRacks, ABoardLeftAndSelectedAgainHasEveryRecordBitForBit) {
  // A fatal failure inside a helper ends only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(StartCore());
  MarkLiveBoard(3);
  const Records board0 = Live();

  T3Panel::SetT3Board(1);
  EXPECT_EQ(T3Types::State.Board, 1);
  // Board 1 has not been seen before, so it starts from defaults and not from the marks of board
  // 0.
  EXPECT_EQ(T3Types::State.Gain, 1);
  EXPECT_DOUBLE_EQ(T3Types::State.VHold, 0.0);
  MarkLiveBoard(4);
  const Records board1 = Live();

  T3Panel::SetT3Board(0);
  ExpectSame(Live(), board0);
  T3Panel::SetT3Board(1);
  ExpectSame(Live(), board1);
  T3Panel::LoadTheState();
  // The records alone do not show what reached the rack, so its latch and element 31 are compared
  // with the selection and the shadow.
  EXPECT_EQ(Rack(0).SelectedBoard(), 1);
  EXPECT_EQ(Elements(0, 1).Element(31), T3Set::SwitchState.Element[31]);
  EXPECT_EQ(T3Error::Error, 0);
}

TEST_P(TwoRacks, ABoardSeenFirstGetsDefaultsUnderItsOwnNumber) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  MarkLiveBoard(2);
  // Being static, the variable can be written by a lambda without captures. It is set again below
  // because the initialiser runs only once, even if the test is repeated in one process.
  static int boardDuringDefaults = -1;
  boardDuringDefaults = -1;
  // The callback supplies the defaults of a board without stored records. State.Board must already
  // have the new number when it runs, so that whatever it sets belongs to board 3.
  ASSERT_TRUE(T3Select::ActivateBoard(3, [] {
    boardDuringDefaults = T3Types::State.Board;
    T3Scale::LoadDefaults();
    T3Panel::GetDefaultState();
  }));
  EXPECT_EQ(boardDuringDefaults, 3);
  EXPECT_EQ(T3Types::State.Board, 3);
  EXPECT_EQ(T3Types::State.Gain, 1);

  T3Panel::SetT3Board(2);
  T3Scale::ScaleRecord defaults = T3Scale::Scale;
  // Loading the defaults a second time must change nothing. Had board 2 inherited the CFastFactor
  // of 3.0 marked on board 0, the records would differ.
  T3Scale::LoadDefaults();
  EXPECT_TRUE(T3Scale::Scale == defaults);
  EXPECT_EQ(T3Base::BoardState.CSlowRefCount, 50);
  EXPECT_TRUE(T3Base::BoardState.BoardSetUp);
}

TEST_P(TwoRacks, AFrozenScaleSurvivesSwitchesUntilUnfrozen) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Scale::Scale.CFastFactor = 7.0;
  ASSERT_TRUE(T3Select::FreezeScale());
  // Changed after the freeze, so leaving the board must not store it: the frozen 7.0 comes back on
  // each return.
  T3Scale::Scale.CFastFactor = 8.0;
  for (const double expected : {7.0, 7.0}) {
    T3Panel::SetT3Board(1);
    T3Panel::SetT3Board(0);
    EXPECT_DOUBLE_EQ(T3Scale::Scale.CFastFactor, expected);
  }
  T3Scale::Scale.CFastFactor = 9.0;
  // From here leaving the board stores the live scale again, and 9.0 survives the switch.
  T3Select::UnfreezeAll();
  T3Panel::SetT3Board(1);
  T3Panel::SetT3Board(0);
  EXPECT_DOUBLE_EQ(T3Scale::Scale.CFastFactor, 9.0);
}

T3Base::BoardFacts Facts(char letter, std::uint16_t hardware, const char* serial) {
  T3Base::BoardFacts facts;
  facts.BoardVersion = letter;
  facts.HardwareVersion = hardware;
  // Copies at most size() - 1 characters, so a long serial is cut and the last byte stays as
  // BoardFacts initialises it.
  std::strncpy(facts.SerialNumber.data(), serial, facts.SerialNumber.size() - 1);
  return facts;
}

void ExpectSelected(const T3Base::BoardFacts& facts) {
  EXPECT_EQ(T3Base::BoardVersion, facts.BoardVersion);
  EXPECT_EQ(T3Base::HardwareVersion, facts.HardwareVersion);
  EXPECT_STREQ(T3Base::SerialNumber, facts.SerialNumber.data());
}

// Boards of one rack that differ: a reference-gain-trim board with the
// rack's serial number and a board of other options whose version string
// carries none, each identified. Whichever is selected has its own letter,
// options and serial number in force, never the other's nor the rack's,
// nor what was put in force on it before it was read again.
TEST_P(TwoRacks, EachBoardHasItsOwnIdentityInForceWhileSelected) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const T3Base::BoardFacts trimmed = Facts('Y', 32766, "123456");
  const T3Base::BoardFacts other = Facts('E', 510, "");
  // TakeBoardFacts puts the facts in force, and KeepBoardFacts stores them for the selected board.
  // Without the second call they would be lost at the next switch.
  T3Base::TakeBoardFacts(trimmed);
  T3Select::KeepBoardFacts();
  // Gives the rack a serial number, so that the empty one expected for board 1 shows it is not
  // taken from the rack.
  Strings::Assign(T3Base::SerialNumber1, "123456");
  T3Panel::SetT3Board(1);
  // A board seen for the first time has no serial number of its own yet.
  EXPECT_STREQ(T3Base::SerialNumber, "");
  T3Base::TakeBoardFacts(other);
  T3Select::KeepBoardFacts();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    T3Panel::SetT3Board(0);
    ExpectSelected(trimmed);
    EXPECT_TRUE(T3Panel::HasRefGainTrim());
    // These facts are put in force on board 0 but not kept. The second pass shows that selecting
    // the board again brings back the stored ones.
    T3Base::TakeBoardFacts(Facts('S', 16382, ""));
    T3Panel::SetT3Board(1);
    ExpectSelected(other);
    EXPECT_FALSE(T3Panel::HasRefGainTrim());
  }
  T3Base::BoardFacts stored;
  ASSERT_TRUE(T3Select::GetBoardFacts(0, stored));
  EXPECT_TRUE(T3Base::SameHardware(stored, trimmed));
  // Board 1 is selected here, so the answer for board 0 must come from its stored facts. Board 2
  // was never identified and has neither facts nor trim.
  EXPECT_TRUE(T3Panel::BoardHasRefGainTrim(0));
  EXPECT_FALSE(T3Panel::BoardHasRefGainTrim(1));
  EXPECT_FALSE(T3Select::GetBoardFacts(2, stored));
  EXPECT_FALSE(T3Panel::BoardHasRefGainTrim(2));
}

// The bus latch (46) is the rack's, not the board's: it follows every
// latching.
Records WithoutBusLatch(Records records) {
  records.shadow.Element[46] = 0;
  return records;
}

TEST_P(TwoRacks, NoBoardLatchesNoneAndKeepsEveryRecord) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  MarkLiveBoard(5);
  const Records before = Live();
  // Selecting no board releases both racks, but the live records stay, including State.Board.
  T3Panel::SetT3Board(8);
  VrnlBoards::FlushCache();
  EXPECT_EQ(Rack(0).SelectedBoard(), -1);
  EXPECT_EQ(Rack(1).SelectedBoard(), -1);
  ExpectSame(WithoutBusLatch(Live()), WithoutBusLatch(before));
  EXPECT_EQ(T3Select::GetStateAdr(8), nullptr);
}

class OneRack : public BoardRackTest {
 protected:
  AmplifierRackConfig RackConfig() const override { return Racks(1, 4); }
};

INSTANTIATE_TEST_SUITE_P(Boards, OneRack, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(OneRack, BoardsBeyondTheCountChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  MarkLiveBoard(5);
  const Records before = Live();
  // Taken after MarkLiveBoard has flushed; words still waiting would otherwise be counted against
  // the calls below.
  const std::vector<long> words = WordsTaken(Rack(0));
  T3Panel::SetT3Board(T3Base::T3Boards);
  // A board number out of range must be refused before the callback is used, so running it fails
  // the test.
  EXPECT_FALSE(T3Select::ActivateBoard(9, [] { FAIL() << "no defaults for board 9"; }));
  VrnlBoards::FlushCache();
  ExpectSame(Live(), before);
  EXPECT_EQ(WordsTaken(Rack(0)), words);
  EXPECT_EQ(T3Select::GetSelectorStateAdr(9, 0), nullptr);
}

TEST_P(OneRack, TheEEPROMIsReadOnABoardOfTheRack) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Panel::SetT3Board(2);
  // No board is latched now, but State.Board still says 2, and the EEPROM port goes back to that
  // board.
  T3Panel::SetT3Board(8);
  T3Panel::InitEEPROMReadPort();
  VrnlBoards::FlushCache();
  EXPECT_EQ(Rack(0).SelectedBoard(), 2);
  // With a number in the state that is no board of the rack, the port falls back to board 0 and
  // corrects the state.
  T3Types::State.Board = 8;
  T3Panel::InitEEPROMReadPort();
  VrnlBoards::FlushCache();
  EXPECT_EQ(T3Types::State.Board, 0);
  EXPECT_EQ(Rack(0).SelectedBoard(), 0);
}

TEST_P(TwoRacks, GlobalBoardFiveIsBoardOneOfTheSecondRack) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Panel::SetT3Board(5);
  VrnlBoards::FlushCache();
  EXPECT_TRUE(T3Base::IsSecondRack);
  EXPECT_EQ(T3Types::State.CommandPortChannel, 12);
  EXPECT_EQ(Rack(1).SelectedBoard(), 1);
  EXPECT_EQ(T3Panel::GetActiveT3Boards(), 4);

  // Board 5 is board 5 - 4 = 1 of the second rack. The counts show that a gain change reaches that
  // board and sends nothing to the first rack.
  const std::vector<long> rack1 = WordsTaken(Rack(0));
  const long before = Elements(1, 1).Words();
  T3Panel::SetGain(3);
  VrnlBoards::FlushCache();
  EXPECT_EQ(WordsTaken(Rack(0)), rack1);
  EXPECT_GT(Elements(1, 1).Words(), before);
  EXPECT_EQ(Elements(1, 1).Element(31), T3Set::SwitchState.Element[31]);
}

TEST_P(TwoRacks, CommonParametersReachEveryStoredBoard) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  // Leaving boards 0 and 1 stores them, while board 2 stays live. Syncing therefore has to write
  // into stored records, and board 3, first seen afterwards, must start with the same values.
  T3Panel::SetT3Board(1);
  T3Panel::SetT3Board(2);
  T3Types::State.AutoCSlowCycles = 33;
  T3Types::State.SearchDelay = 4.5;
  T3Select::SyncCommonParameters();
  for (const int board : {0, 1, 2}) {
    const T3Types::AmplifierState* state = T3Select::GetStateAdr(board);
    ASSERT_NE(state, nullptr) << board;
    EXPECT_EQ(state->AutoCSlowCycles, 33) << board;
    EXPECT_DOUBLE_EQ(state->SearchDelay, 4.5) << board;
  }
  T3Panel::SetT3Board(3);
  EXPECT_EQ(T3Types::State.AutoCSlowCycles, 33);
}

TEST_P(TwoRacks, BlocksGoWithTheirBuffer) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  T3Panel::SetT3Board(1);
  T3Panel::SetT3Board(0);
  ASSERT_NE(T3Select::GetStateAdr(1), nullptr);
  T3Select::Shutdown();
  EXPECT_EQ(T3Select::GetStateAdr(1), nullptr);
  EXPECT_EQ(Buffer::Lookup("TlvStorage"), nullptr);

  // After a shutdown the next switches create the storage again.
  T3Panel::SetT3Board(1);
  T3Panel::SetT3Board(0);
  ASSERT_NE(T3Select::GetStateAdr(1), nullptr);
  Buffer::NamedBuffer storage = Buffer::Lookup("TlvStorage");
  // The buffer is deleted here without going through T3Select, so the lookups must notice that it
  // has gone and return null instead of the address of a freed block.
  Buffer::Delete(storage);
  EXPECT_EQ(T3Select::GetStateAdr(1), nullptr);
  EXPECT_EQ(T3Select::GetSelectorStateAdr(1, 1), nullptr);
}

// ---- No memory for another block ----------------------------------------------------

bool refuseMemory = false;
// A plain function has no state of its own, so the switch for refusing is a global.
void* LimitedNewPtr(std::size_t size) { return refuseMemory ? nullptr : std::malloc(size); }

class NoMemory : public TwoRacks {
 protected:
  // The heap is shut down before the allocator is exchanged, so that everything set up afterwards
  // comes from LimitedNewPtr. Refusing starts only in ExhaustTheHeap, as the set-up itself needs
  // memory.
  void SetUp() override {
    Buffer::Shutdown();
    Buffer::SetSystemMemory({LimitedNewPtr, std::free});
    refuseMemory = false;
    TwoRacks::SetUp();
  }
  // Memory is allowed again and the filler released before the base class cleans up. The usual
  // allocator returns last, once the heap built with the limited one is shut down.
  void TearDown() override {
    refuseMemory = false;
    Buffer::Delete(filler_);
    TwoRacks::TearDown();
    Buffer::Shutdown();
    Buffer::SetSystemMemory({std::malloc, std::free});
  }

  // Takes what the heap has left, and nothing more comes from the system.
  void ExhaustTheHeap() {
    // Must come first, or the heap would grow from the system and the loop would not end when its
    // own memory is used up.
    refuseMemory = true;
    filler_ = Buffer::Create("Filler", Buffer::kHeap);
    ASSERT_NE(filler_, nullptr);
    // Each size from 1 MiB down to 16 bytes is taken until it is refused, so the smaller sizes
    // fill the gaps left by the larger. A block still null after the call is the sign of refusal.
    for (std::int32_t size = 1 << 20; size >= 16; size /= 2) {
      for (void* block = nullptr;; block = nullptr) {
        Buffer::Allocate(filler_, size, block);
        if (block == nullptr) break;
      }
    }
  }

  Buffer::NamedBuffer filler_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Boards, NoMemory, ::testing::Values(ZRVBase::BoardQRN2400), BoardName);

TEST_P(NoMemory, TheLiveBoardStaysWithItsRecords) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  MarkLiveBoard(6);
  ASSERT_NO_FATAL_FAILURE(ExhaustTheHeap());
  // Taken after the heap is full, just before the switch that has to fail.
  const Records before = Live();

  T3Panel::SetT3Board(1);
  EXPECT_EQ(T3Error::Error, 27);
  VrnlBoards::FlushCache();
  EXPECT_EQ(Rack(0).SelectedBoard(), 0);
  // Leaving the board put its test DAC and multiplexer routing back, as
  // every switch does; everything else is as it was.
  Records after = Live();
  // Only these three values may differ, so they are copied over before everything else is
  // compared.
  after.state.TestDacOff = before.state.TestDacOff;
  after.state.QMuxAdc = before.state.QMuxAdc;
  after.shadow.Element[45] = before.shadow.Element[45];
  ExpectSame(after, before);

  // The next store of board 0 files its records under board 0.
  refuseMemory = false;
  // Releasing the filler lets the switch succeed. Coming back to board 0 then finds the marks of
  // seed 6, TempGain 6 and CFastFactor 1.0 + 6, so the failed switch did not file them under
  // another number.
  Buffer::Delete(filler_);
  T3Error::Error = 0;
  T3Panel::SetT3Board(1);
  ASSERT_EQ(T3Error::Error, 0);
  T3Panel::SetT3Board(0);
  EXPECT_EQ(T3Base::BoardState.TempGain, 6);
  EXPECT_DOUBLE_EQ(T3Scale::Scale.CFastFactor, 7.0);
}

TEST_P(NoMemory, TheSelectorStaysAtItsPosition) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  // Makes position 3 available, so that the change fails for want of memory.
  T3Base::MaxSelectors = 8;
  MarkLiveBoard(2);
  ASSERT_NO_FATAL_FAILURE(ExhaustTheHeap());
  const Records before = Live();
  T3Panel::SetSelector(3);
  EXPECT_EQ(T3Error::Error, 28);
  EXPECT_EQ(T3Types::State.Selector, 0);
  EXPECT_EQ(T3Selector::SelectorPosition, 0);
  // Compared without exceptions, unlike the board switch: a refused selector change alters none of
  // the five records.
  ExpectSame(Live(), before);
}

}  // namespace
