/*
 * Keeps one block of test results per board and selector slot, and prints protocol files.
 * AllResults maps a board and slot to its block: the first entry is the static Results0, the
 * others are allocated by IsAllocated when first asked for. InitModule must run before the table
 * is used, and InitAllResults sets the deviation limits in Results0, from which NewBlock passes
 * them on to later blocks. SetResultsPointers hands out pointers into a block, and CopyProtocols
 * spreads one set of results over the boards with the same hardware.
 */
#include "calibration/T3TestUt.h"

#include <new>

#include "amplifier/T3Base.h"
#include "amplifier/T3Select.h"
#include "dialogs/Alert.h"
#include "foundation/Buffer.h"
#include "foundation/BufferText.h"
#include "foundation/GLP.h"
#include "foundation/Load.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "shell/Printer.h"

namespace T3TestUt {

std::array<ResultsBlock*, kBoards * kSlots> AllResults{};
ResultsBlock Results0{};

namespace {

constexpr char kBufferName[] = "TlvResults";
constexpr char kPrintBufferName[] = "Protocol.tmp";
constexpr int kMediumRange = 1;
constexpr int kHighRange = 2;
// The longest line a printed protocol keeps; a printed line ends after its
// 256th character anyway.
constexpr std::int32_t kPrintLineLength = 256;

// Handed out when a block cannot be had, zeroed each time.
ResultsBlock Scratch{};

// Does no range check: slot kSlots of board 0 would be slot 0 of board 1. Callers go through
// InTable or IsAllocated first.
ResultsBlock*& Entry(std::int32_t board, std::int32_t slot) {
  return AllResults[static_cast<std::size_t>(board * kSlots + slot)];
}

bool InTable(std::int32_t board, std::int32_t slot) {
  return board >= 0 && board < kBoards && slot >= 0 && slot < kSlots;
}

void HandOut(ResultsBlock& block, MuxTestResults*& mux, SelfTestResults*& selfTest, HFRangeResults*& hf) {
  mux = &block.mux;
  selfTest = &block.selfTest;
  hf = &block.hf;
}

// The block lives in the named buffer, which owns it until Shutdown. It starts empty except for
// the two limits, taken from Results0 as they are at this moment; a later InitAllResults does not
// reach it.
ResultsBlock* NewBlock() {
  Buffer::NamedBuffer buffer = Buffer::Enter(kBufferName, Buffer::kHeap);
  if (buffer == nullptr) return nullptr;
  void* memory = nullptr;
  Buffer::Allocate(buffer, static_cast<std::int32_t>(sizeof(ResultsBlock)), memory);
  if (memory == nullptr) return nullptr;
  auto* block = new (memory) ResultsBlock{};
  block->hf[kMediumRange].MaxDeviation = Results0.hf[kMediumRange].MaxDeviation;
  block->hf[kHighRange].MaxDeviation = Results0.hf[kHighRange].MaxDeviation;
  return block;
}

void CopyOneProtocol(std::int32_t board, std::int32_t position, const MuxTestResults& mux,
                     const SelfTestResults& selfTest, const HFRangeResults& hf) {
  const std::int32_t slot = T3Select::GetSelectorIndex(position);
  if (!IsAllocated(board, slot)) return;
  ResultsBlock& block = *Entry(board, slot);
  // A block is filled once; while the flag stands, later copies leave its results alone.
  if (block.limitsCopied) return;
  // The parts given are often the current block's own.
  if (&block.mux != &mux) block.mux = mux;
  if (&block.selfTest != &selfTest) block.selfTest = selfTest;
  if (&block.hf != &hf) block.hf = hf;
  block.limitsCopied = true;
}

}  // namespace

std::int64_t ResultsHeapBytes() {
  return Buffer::HeapBytes(static_cast<std::int32_t>(sizeof(ResultsBlock)), kAllocatedBlocks);
}

void InitModule() {
  AllResults.fill(nullptr);
  Results0 = ResultsBlock{};
  Entry(0, 0) = &Results0;
}

// The buffer takes the allocated blocks with it, so InitModule must follow to clear the pointers
// to them. Pointers handed out earlier into those blocks are dead from here on.
void Shutdown() {
  if (Buffer::NamedBuffer buffer = Buffer::Lookup(kBufferName)) Buffer::Delete(buffer);
  InitModule();
}

bool InitAllResults(double maxDevMedium, double maxDevHigh, MuxTestResults*& mux, SelfTestResults*& selfTest,
                    HFRangeResults*& hf) {
  Results0.hf[kMediumRange].MaxDeviation = maxDevMedium;
  Results0.hf[kHighRange].MaxDeviation = maxDevHigh;
  // Lets CopyProtocols fill this block again.
  Results0.limitsCopied = false;
  return SetResultsPointers(0, 0, mux, selfTest, hf);
}

// Allocates a missing block as well as testing for one, so asking has a side effect. FALSE means
// that the indices lie outside the table or that there was no memory; both write the same alert
// line.
bool IsAllocated(std::int32_t board, std::int32_t slot) {
  if (InTable(board, slot) && Entry(board, slot) != nullptr) return true;
  ResultsBlock* block = InTable(board, slot) ? NewBlock() : nullptr;
  if (block == nullptr) {
    TermIO::WriteAlertLine("allocation error in TlvTest. ");
    return false;
  }
  Entry(board, slot) = block;
  return true;
}

// Translates the selector position into a slot and points the three results at its block. On
// failure they point into Scratch, so the caller can still write through them; the next failing
// call resets Scratch and with it whatever was written there.
bool SetResultsPointers(std::int32_t board, std::int32_t position, MuxTestResults*& mux,
                        SelfTestResults*& selfTest, HFRangeResults*& hf) {
  const std::int32_t slot = T3Select::GetSelectorIndex(position);
  if (!IsAllocated(board, slot)) {
    Scratch = ResultsBlock{};
    HandOut(Scratch, mux, selfTest, hf);
    return false;
  }
  HandOut(*Entry(board, slot), mux, selfTest, hf);
  return true;
}

void CopyProtocols(const MuxTestResults& mux, const SelfTestResults& selfTest, const HFRangeResults& hf) {
  const T3Base::BoardFacts selected = T3Base::SelectedBoardFacts();
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    T3Base::BoardFacts facts;
    // Boards whose facts cannot be had, or whose hardware differs from the selected board's, keep
    // their own results.
    if (!T3Select::GetBoardFacts(board, facts) || !T3Base::SameHardware(facts, selected)) continue;
    // Without a selector a board has the single position 0; with one, positions count from 1.
    if (T3Base::MaxSelectors <= 0) {
      CopyOneProtocol(board, 0, mux, selfTest, hf);
      continue;
    }
    for (std::int32_t position = 1; position <= T3Base::MaxSelectors; ++position) {
      CopyOneProtocol(board, position, mux, selfTest, hf);
    }
  }
}

// With GLP::Check set the tests run even if the file exists; it is then not looked for.
bool ExecuteTests() { return GLP::Check || !TellTaleFile::Exists("TlvTest.Off"); }

bool PrintProtocolFile(std::span<const char> name) {
  BufferText::TextBuffer text = Buffer::Create(kPrintBufferName, Buffer::kText);
  if (text == nullptr) {
    Alert::OK("Unable to create protocol buffer.");
    return false;
  }
  bool printed = false;
  // A load error raises an alert; a print job that does not start gives only FALSE. Both paths go
  // on to the deletion below, so the temporary buffer does not outlive the call.
  if (Load::Text(name, nullptr, text, kPrintLineLength, false) != 0) {
    Alert::IOError("Error while loading protocol");
  } else if (Printer::NewJob()) {
    Printer::PrintBuffer(text, Printer::Defaults.fontNumber, Printer::Defaults.fontSize);
    Printer::CloseJob();
    printed = true;
  }
  Buffer::Delete(text);
  return printed;
}

}  // namespace T3TestUt
