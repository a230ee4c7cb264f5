// The results blocks of every board and selector position, the switch of
// the hardware tests, and the blocks beside the board storage in the
// program's heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Types.h"
#include "calibration/Program.h"
#include "calibration/T3TestUt.h"
#include "foundation/Buffer.h"
#include "foundation/GLP.h"
#include "foundation/tests/TempDirectory_fixture.h"
#include "shell/tests/Session_fixture.h"

namespace {

using T3TestUt::HFRangeResults;
using T3TestUt::MuxTestResults;
using T3TestUt::ResultsBlock;
using T3TestUt::SelfTestResults;

// The platform's memory: the heap's first block up to a limit and no
// further one, so the heap cannot grow past what the program asked for
// (the heap's small bookkeeping blocks are always given).
struct OneHeapBlock {
  // A request of 65536 bytes or more counts as the heap's own block; anything smaller bypasses
  // both the limit and the given flag.
  static constexpr std::size_t kBookkeeping = 65536;
  static inline std::size_t limit = 0;
  // Set when the large block is handed out and cleared only by Restart. DisposePtr leaves it set,
  // so a block given back cannot be had a second time.
  static inline bool given = false;
  static void* NewPtr(std::size_t size) {
    if (size >= kBookkeeping) {
      if (given || size > limit) return nullptr;
      given = true;
    }
    return std::malloc(size);
  }
  static void DisposePtr(void* block) { std::free(block); }
};

// Puts plain malloc and free back after a test that ran on OneHeapBlock, whose spent given flag
// would refuse later large requests.
void UseMalloc() {
  Buffer::SetSystemMemory(Buffer::SystemMemory{[](std::size_t size) { return std::malloc(size); },
                                               [](void* block) { std::free(block); }});
}

class ResultsBlocks : public ConsoleSessionTest {
 protected:
  void SetUp() override {
    // Saved before Start because the tests change the selected board and selector; TearDown puts
    // it back.
    state_ = T3Types::State;
    Start();
  }
  void TearDown() override {
    T3Types::State = state_;
    // The results blocks and the board storage are shut down while their heap still exists. The
    // memory functions are swapped only after Buffer::Shutdown, so what the heap gives back goes
    // to the pair it came from.
    T3TestUt::Shutdown();
    T3Select::Shutdown();
    T3Base::InitModule();
    ConsoleSessionTest::TearDown();
    Buffer::Shutdown();
    UseMalloc();
    // The sizes are globals that outlive the heap, so they are set back before InitModule runs for
    // the next test.
    Buffer::DefBufferHeap = 1500;
    Buffer::DefBufferHeapMin = 400;
    Buffer::DefAllocHeapMin = 400;
    Buffer::InitModule();
  }
  // The session and the console on a heap of the program's size, which
  // gets the platform's memory once, up to limit bytes.
  void Restart(std::size_t limit) {
    T3TestUt::Shutdown();
    ConsoleSessionTest::TearDown();
    Buffer::Shutdown();
    // The limit and the flag must be ready before Start, which sets the heap up again and uses the
    // one large block.
    OneHeapBlock::limit = limit;
    OneHeapBlock::given = false;
    Buffer::SetSystemMemory(Buffer::SystemMemory{OneHeapBlock::NewPtr, OneHeapBlock::DisposePtr});
    Start();
  }

 private:
  T3Types::AmplifierState state_{};
  // Shared by SetUp and Restart. It calls the base class's SetUp and not this one's, so a Restart
  // in mid-test does not overwrite the saved state_.
  void Start() {
    Program::Define();
    ConsoleSessionTest::SetUp();
    T3Base::InitModule();
    T3TestUt::InitModule();
  }
};

struct Parts {
  MuxTestResults* mux = nullptr;
  SelfTestResults* selfTest = nullptr;
  HFRangeResults* hf = nullptr;
};

Parts PartsOf(ResultsBlock* block) { return {&block->mux, &block->selfTest, &block->hf}; }

// Compares addresses, not contents: two fresh blocks can hold equal values, and only the address
// tells which one was chosen.
bool SameParts(const Parts& a, const Parts& b) { return a.mux == b.mux && a.selfTest == b.selfTest && a.hf == b.hf; }

TEST_F(ResultsBlocks, PositionsFindTheirSlotAndBoardZeroSlotZeroIsTheStaticBlock) {
  // A position from 1 to the number of selectors gets slot position - 1, so position 4 of 4 is
  // slot 3. Zero, negative positions and those past the last selector all fall back to slot 0, as
  // 5 of 4 and 17 of 16 do.
  const struct {
    int board;
    int position;
    int selectors;
    int slot;
  } cases[] = {
      {0, 0, 0, 0},  {0, 1, 0, 0},   {0, 5, 4, 0}, {0, 17, 16, 0}, {0, -1, 4, 0},
      {0, 3, 4, 2},  {2, 0, 4, 0},   {2, 1, 4, 0}, {2, 4, 4, 3},   {7, 16, 16, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.board << "/" << c.position << " of " << c.selectors);
    T3Base::MaxSelectors = c.selectors;
    Parts parts;
    EXPECT_TRUE(T3TestUt::SetResultsPointers(c.board, c.position, parts.mux, parts.selfTest, parts.hf));
    // The table is flat, kSlots entries to a board: board 2 with slot 3 is entry 2 * kSlots + 3.
    ResultsBlock* block = T3TestUt::AllResults[static_cast<std::size_t>(c.board * T3TestUt::kSlots + c.slot)];
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(SameParts(parts, PartsOf(block)));
    // Both must be zero: position 3 of 4 on board 0 is slot 2 and already has a block other than
    // the static one.
    EXPECT_EQ(block == &T3TestUt::Results0, c.board == 0 && c.slot == 0);
  }
}

TEST_F(ResultsBlocks, TheStaticBlockNeedsNoHeap) {
  Parts parts;
  EXPECT_TRUE(T3TestUt::InitAllResults(0.02, 0.025, parts.mux, parts.selfTest, parts.hf));
  EXPECT_TRUE(SameParts(parts, PartsOf(&T3TestUt::Results0)));
  // The named buffer does not exist until a block other than the static one is needed.
  EXPECT_EQ(Buffer::Lookup("TlvResults"), nullptr);
}

TEST_F(ResultsBlocks, NewBlocksStartZeroedWithTheHFLimitsOfTheStaticBlock) {
  Parts parts;
  ASSERT_TRUE(T3TestUt::InitAllResults(0.02, 0.025, parts.mux, parts.selfTest, parts.hf));
  // Dirties the static block, so the 0 read from board 3's block below shows that only the HF
  // limits are carried over, not the whole block.
  parts.selfTest->Info.BoardNumber = 1;
  ASSERT_TRUE(T3TestUt::SetResultsPointers(3, 0, parts.mux, parts.selfTest, parts.hf));
  EXPECT_EQ((*parts.hf)[0].MaxDeviation, 0.0);
  EXPECT_EQ((*parts.hf)[1].MaxDeviation, 0.02);
  EXPECT_EQ((*parts.hf)[2].MaxDeviation, 0.025);
  EXPECT_EQ(parts.selfTest->Info.BoardNumber, 0);
  // Limits taken from the static block do not count as the range file's, so a later CopyProtocols
  // may still fill this block.
  EXPECT_FALSE(T3TestUt::AllResults[3 * T3TestUt::kSlots]->limitsCopied);
  EXPECT_NE(Buffer::Lookup("TlvResults"), nullptr);
}

// Boards 0 .. the facts' count - 1 identified, each as its facts say;
// board 0 selected.
void IdentifyBoards(const std::vector<T3Base::BoardFacts>& facts) {
  T3Types::State.Board = 0;
  // Counts down so that board 0 is activated last and stays selected: two facts visit board 1,
  // then board 0. An empty list leaves the loop unentered.
  for (std::size_t board = facts.size(); board-- > 0;) {
    T3Select::ActivateBoard(static_cast<std::int32_t>(board), [] {});
    // The facts are taken after their board is activated and kept before the next one is, so each
    // set stays with its own board.
    T3Base::TakeBoardFacts(facts[board]);
    T3Select::KeepBoardFacts();
  }
}

T3Base::BoardFacts Hardware(char letter, std::uint16_t options) {
  T3Base::BoardFacts facts;
  facts.BoardVersion = letter;
  facts.HardwareVersion = options;
  return facts;
}

TEST_F(ResultsBlocks, TheRangeFilesLimitsReachOnlyBlocksThatHaveNoneYet) {
  T3Base::T3Boards = 2;
  T3Base::MaxSelectors = 0;
  IdentifyBoards({Hardware('T', 32766), Hardware('T', 32766)});
  Parts kept;
  ASSERT_TRUE(T3TestUt::SetResultsPointers(1, 0, kept.mux, kept.selfTest, kept.hf));
  (*kept.hf)[1].MaxDeviation = 0.5;
  // Marks board 1's block as already having its limits; without the mark CopyProtocols would
  // overwrite the 0.5.
  T3TestUt::AllResults[T3TestUt::kSlots]->limitsCopied = true;

  ResultsBlock limits{};
  limits.hf[1].MaxDeviation = 0.03;
  limits.selfTest.Probe.Input10M.Gain.Upper = 0.51;
  T3TestUt::CopyProtocols(limits.mux, limits.selfTest, limits.hf);

  EXPECT_EQ((*kept.hf)[1].MaxDeviation, 0.5);
  // The self-test part was never set by hand, so its 0.0 shows that a marked block is skipped
  // whole.
  EXPECT_EQ(kept.selfTest->Probe.Input10M.Gain.Upper, 0.0);
  EXPECT_EQ(T3TestUt::Results0.hf[1].MaxDeviation, 0.03);
  EXPECT_EQ(T3TestUt::Results0.selfTest.Probe.Input10M.Gain.Upper, 0.51);
  EXPECT_TRUE(T3TestUt::Results0.limitsCopied);
  // The boards found only; no selector: the board's own slot only.
  EXPECT_EQ(T3TestUt::AllResults[2 * T3TestUt::kSlots], nullptr);
  EXPECT_EQ(T3TestUt::AllResults[1], nullptr);

  // With three selectors the same call now reaches slots 0 to 2 of both boards and creates the
  // missing blocks; slot 3 stays empty.
  T3Base::MaxSelectors = 3;
  T3TestUt::CopyProtocols(limits.mux, limits.selfTest, limits.hf);
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_NE(T3TestUt::AllResults[static_cast<std::size_t>(T3TestUt::kSlots + slot)], nullptr) << slot;
  }
  EXPECT_EQ(T3TestUt::AllResults[T3TestUt::kSlots + 3], nullptr);
  EXPECT_EQ(T3TestUt::AllResults[2]->hf[1].MaxDeviation, 0.03);
}

// The range file's lines a board is judged by follow its letter and
// options: its limits reach the boards of the selected board's hardware;
// a board of other hardware, or one not identified yet, reads its own when
// it is selected.
TEST_F(ResultsBlocks, TheRangeFilesLimitsReachOnlyBoardsOfTheSelectedBoardsHardware) {
  T3Base::T3Boards = 5;
  T3Base::MaxSelectors = 0;
  // Four sets of facts for five boards: board 4 stays unidentified.
  IdentifyBoards({Hardware('T', 32766), Hardware('R', 16382), Hardware('T', 32766), Hardware('Y', 32766)});
  ResultsBlock limits{};
  limits.selfTest.Probe.Input10M.Gain.Upper = 0.51;
  T3TestUt::CopyProtocols(limits.mux, limits.selfTest, limits.hf);
  // Board 0 is selected, with T and 32766. Board 2 matches it; board 1 differs in letter and
  // options, board 3 in the letter alone.
  const bool reached[] = {true, false, true, false, false};
  for (int board = 0; board < 5; ++board) {
    SCOPED_TRACE(board);
    const ResultsBlock* block = T3TestUt::AllResults[static_cast<std::size_t>(board * T3TestUt::kSlots)];
    // A board that is passed over may have no block at all or one without the mark; either counts
    // as not reached.
    EXPECT_EQ(block != nullptr && block->limitsCopied, reached[board]);
    if (reached[board]) {
      EXPECT_EQ(block->selfTest.Probe.Input10M.Gain.Upper, 0.51);
    }
  }
}

class HardwareTests : public TempDirectoryTest {
 protected:
  void TearDown() override {
    GLP::InitModule();
    TempDirectoryTest::TearDown();
  }
};

TEST_F(HardwareTests, RunUnlessSwitchedOffOutsideTheCalibrationCheck) {
  // The tests are skipped in one case only: the switch file is there and the check is off. Under
  // the check the file has no effect.
  const struct {
    bool switchedOff;
    bool check;
    bool run;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "off " << c.switchedOff << ", check " << c.check);
    // The file of an earlier case would still be there, so each case starts without it.
    std::remove(Path("TlvTest.Off").c_str());
    if (c.switchedOff) PutFile("TlvTest.Off", "");
    GLP::Check = c.check;
    EXPECT_EQ(T3TestUt::ExecuteTests(), c.run);
  }
}

TEST_F(ResultsBlocks, EveryBlockAndTheWholeBoardStorageFitTheProgramsHeap) {
  // DefBufferHeap counts units of 1024 bytes. The limit is exactly that size, so a heap that needs
  // more fails here.
  Restart(static_cast<std::size_t>(Buffer::DefBufferHeap) * 1024);
  T3Base::MaxSelectors = 16;
  for (int board = 0; board < T3Select::kBoards; ++board) {
    T3Types::State.Board = static_cast<std::uint8_t>(board);
    // Positions 1 to 16 fill the storage of every selector; the results blocks are asked for
    // afterwards, so both have to fit at the same time.
    for (int position = 1; position <= 16; ++position) {
      T3Types::State.Selector = static_cast<std::uint8_t>(position);
      ASSERT_TRUE(T3Select::FreezeScale()) << board << "/" << position;
    }
  }
  for (int board = 0; board < T3TestUt::kBoards; ++board) {
    for (int slot = 0; slot < T3TestUt::kSlots; ++slot) {
      ASSERT_TRUE(T3TestUt::IsAllocated(board, slot)) << board << "/" << slot;
    }
  }
  EXPECT_EQ(LastLine().find("allocation error"), std::string::npos);
}

TEST_F(ResultsBlocks, WithoutRoomABlockIsAScratchBlockAndBoardZerosStaysUntouched) {
  Restart(static_cast<std::size_t>(Buffer::DefBufferHeap) * 1024);
  Parts parts;
  ASSERT_TRUE(T3TestUt::InitAllResults(0.02, 0.025, parts.mux, parts.selfTest, parts.hf));
  // Everything the heap has left goes elsewhere.
  Buffer::NamedBuffer filler = Buffer::Create("Filler", Buffer::kHeap);
  void* block = nullptr;
  // Allocate hands back null once no 4096 bytes are left, which ends the loop; a smaller rest may
  // remain.
  do Buffer::Allocate(filler, 4096, block);
  while (block != nullptr);
  const ResultsBlock before = T3TestUt::Results0;

  // False reports the lack of room, yet the three pointers are usable: they lead into the scratch
  // block.
  EXPECT_FALSE(T3TestUt::SetResultsPointers(1, 0, parts.mux, parts.selfTest, parts.hf));
  EXPECT_EQ(LastLine(), "allocation error in TlvTest. ");
  EXPECT_FALSE(SameParts(parts, PartsOf(&T3TestUt::Results0)));
  // Unlike a new block from the heap, the scratch block does not get the static block's 0.02.
  EXPECT_EQ((*parts.hf)[1].MaxDeviation, 0.0);
  parts.selfTest->Info.BoardNumber = 2;
  (*parts.hf)[1].MaxDeviation = 1.0;
  EXPECT_EQ(T3TestUt::Results0.selfTest.Info.BoardNumber, before.selfTest.Info.BoardNumber);
  EXPECT_EQ(T3TestUt::Results0.hf[1].MaxDeviation, 0.02);
  // The scratch block is not entered in the table, so it does not pass for board 1's own block.
  EXPECT_EQ(T3TestUt::AllResults[T3TestUt::kSlots], nullptr);

  // A second caller gets the scratch block zeroed again.
  EXPECT_FALSE(T3TestUt::SetResultsPointers(1, 0, parts.mux, parts.selfTest, parts.hf));
  EXPECT_EQ(parts.selfTest->Info.BoardNumber, 0);
}

}  // namespace
