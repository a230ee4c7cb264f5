/*
 * Lets several boards and selector positions share one set of live records by swapping them with
 * stored blocks. Slot 0 of a board holds its board-wide records, slots 1 and up those of its
 * selector positions together with their calibration. ActivateBoard and ActivateSelector first
 * store the live records, then load the target's block or, if it has none, set up new ones. A few
 * common parameters are then taken from the master in slot 0 of board 0. Blocks are made on first
 * use in a named heap buffer, whose loss is checked before they are used.
 */
#include "amplifier/T3Select.h"

#include <array>
#include <new>

#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Set.h"
#include "foundation/Buffer.h"

namespace T3Select {

namespace {

// One slot's copy of the live records. Slot 0 never receives Scale or CFast, since calibration is
// stored per position.
struct BoardStorageBlock {
  T3Types::AmplifierState State;
  T3Types::BoardState BoardState;
  T3Types::SwitchShadow Shadow;
  T3Scale::ScaleRecord Scale;
  T3Scale::CFastTable CFast;
  // While set, a plain switch stores the state but leaves Scale and CFast here as they were
  // frozen.
  bool Frozen;
};

constexpr char kBufferName[] = "TlvStorage";
// Slot 0 of board 0 holds the master of the common parameters.
constexpr std::int32_t kBoardSlot = 0;

// The pointers do not own their blocks; these go away together with the buffer.
std::array<std::array<BoardStorageBlock*, kSlots>, kBoards> Slots{};
// The buffer the blocks of the table lie in.
Buffer::NamedBuffer Storage = nullptr;

// Each board's identity as its identification found it.
struct Identity {
  T3Base::BoardFacts facts;
  bool kept = false;
};
std::array<Identity, kBoards> Identities{};

// Blocks whose buffer went away with the heap (or by its name) are no
// longer ours to read.
void ForgetLostBlocks() {
  if (Storage != nullptr && Buffer::Lookup(kBufferName) != Storage) {
    Slots = {};
    Storage = nullptr;
  }
}

bool ValidBoard(std::int32_t board) { return board >= 0 && board < kBoards; }
bool ValidSlot(std::int32_t slot) { return slot >= 0 && slot < kSlots; }

// Never allocates: nullptr means a bad index or a slot that has not been stored yet.
BoardStorageBlock* Stored(std::int32_t board, std::int32_t slot) {
  if (!ValidBoard(board) || !ValidSlot(slot)) return nullptr;
  ForgetLostBlocks();
  return Slots[static_cast<std::size_t>(board)][static_cast<std::size_t>(slot)];
}

// Slot 0 is reserved for the board, hence the + 1: position 1 uses slot 1, and so does any
// position out of range.
std::int32_t SlotOf(std::int32_t position) { return GetSelectorIndex(position) + 1; }

std::int32_t LiveBoard() { return T3Types::State.Board; }
std::int32_t LiveSlot() { return SlotOf(T3Types::State.Selector); }

// The slot's block, made zeroed when it has none; nil without memory.
BoardStorageBlock* Allocated(std::int32_t board, std::int32_t slot) {
  if (!ValidBoard(board) || !ValidSlot(slot)) return nullptr;
  ForgetLostBlocks();
  // A reference into the table, so the assignment at the end also records the new block.
  BoardStorageBlock*& entry = Slots[static_cast<std::size_t>(board)][static_cast<std::size_t>(slot)];
  if (entry != nullptr) return entry;
  Buffer::NamedBuffer buffer = Buffer::Lookup(kBufferName);
  if (buffer == nullptr) buffer = Buffer::Create(kBufferName, Buffer::kHeap);
  if (buffer == nullptr) return nullptr;
  Storage = buffer;
  void* pointer = nullptr;
  Buffer::Allocate(buffer, static_cast<std::int32_t>(sizeof(BoardStorageBlock)), pointer);
  if (pointer == nullptr) return nullptr;
  entry = new (pointer) BoardStorageBlock{};
  return entry;
}

void StoreBoardRecords(BoardStorageBlock& block) {
  block.State = T3Types::State;
  block.Shadow = T3Set::SwitchState;
  block.BoardState = T3Base::BoardState;
}

bool Store(bool freezeScale, bool freezeCFast) {
  const std::int32_t board = LiveBoard();
  const std::int32_t slot = LiveSlot();
  // Both blocks are obtained before anything is copied, so running out of memory leaves the stored
  // records as they were.
  BoardStorageBlock* own = Allocated(board, kBoardSlot);
  BoardStorageBlock* position = own == nullptr ? nullptr : Allocated(board, slot);
  if (position == nullptr) return false;
  StoreBoardRecords(*own);
  StoreBoardRecords(*position);
  const bool frozen = freezeScale || freezeCFast;
  // With both arguments false an unfrozen block takes Scale and CFast and stays unfrozen, while a
  // frozen one keeps both.
  if (freezeScale || !position->Frozen) {
    position->Scale = T3Scale::Scale;
    position->Frozen = frozen;
  }
  if (freezeCFast || !position->Frozen) {
    position->CFast = T3Auto::CFastTable;
    position->Frozen = frozen;
  }
  return true;
}

void ApplyCommonParameters(T3Types::AmplifierState& state, const T3Types::AmplifierState& master) {
  state.AutoCSlowAmplitude = master.AutoCSlowAmplitude;
  state.AutoCSlowCycles = master.AutoCSlowCycles;
  state.AutoCSlowTimeout = master.AutoCSlowTimeout;
  state.SearchDelay = master.SearchDelay;
  state.RefGainTrimOn = master.RefGainTrimOn;
}

// Does nothing until the master has been stored once. Storing while board 0 is live refreshes the
// master; changes made on another board reach it through SyncCommonParameters and would otherwise
// be undone by the next switch.
void ApplyCommonParameters(T3Types::AmplifierState& state) {
  const BoardStorageBlock* master = Stored(0, kBoardSlot);
  if (master != nullptr && &master->State != &state) ApplyCommonParameters(state, master->State);
}

void TakeCalibration(const BoardStorageBlock& block) {
  T3Scale::Scale = block.Scale;
  T3Auto::CFastTable = block.CFast;
}

void SetUp(std::int32_t board) {
  T3Types::AmplifierState& state = T3Types::State;
  state.Board = static_cast<std::uint8_t>(board);
  ApplyCommonParameters(state);
  T3Types::BoardState& boardState = T3Base::BoardState;
  // BoardState is stored and restored with its board, so this runs once for each board and keeps
  // the ImonAdc it had at first.
  if (!boardState.BoardSetUp) {
    boardState.BoardSetUp = true;
    boardState.BoardImonAdc1 = state.ImonAdc;
    boardState.BoardImonAdc3 = state.ImonAdc;
  }
}

}  // namespace

std::int64_t StorageHeapBytes() {
  return Buffer::HeapBytes(static_cast<std::int32_t>(sizeof(BoardStorageBlock)), kBoards * kSlots);
}

// With MaxSelectors at 4, position 3 gives 2, while 0 and 5 both give 0.
std::int32_t GetSelectorIndex(std::int32_t position) {
  return position >= 1 && position <= T3Base::MaxSelectors ? position - 1 : 0;
}

bool FreezeScale() { return Store(true, false); }

bool FreezeCFast() { return Store(false, true); }

bool LoadScaleAndCFast() {
  const BoardStorageBlock* block = Stored(LiveBoard(), LiveSlot());
  if (block == nullptr) return false;
  TakeCalibration(*block);
  return true;
}

// Stored values stay until the next Store for that position overwrites them.
void UnfreezeAll() {
  ForgetLostBlocks();
  for (auto& board : Slots) {
    for (BoardStorageBlock* block : board) {
      if (block != nullptr) block->Frozen = false;
    }
  }
}

bool ActivateBoard(std::int32_t board, NewBoardProc newBoard) {
  if (!ValidBoard(board)) return false;
  if (board != LiveBoard()) {
    // Must precede any loading, or the live board's changes would be lost. If it fails, the old
    // board stays live and untouched.
    if (!Store(false, false)) return false;
    const BoardStorageBlock* own = Stored(board, kBoardSlot);
    if (own != nullptr) {
      // State has to be restored before the position is looked up, because LiveSlot reads the
      // Selector in it.
      T3Types::State = own->State;
      T3Set::SwitchState = own->Shadow;
      T3Base::BoardState = own->BoardState;
      const BoardStorageBlock* position = Stored(board, LiveSlot());
      if (position != nullptr) {
        TakeCalibration(*position);
      } else {
        T3Scale::Scale.CalibDate = {};
      }
    } else {
      const std::uint8_t old = T3Types::State.Board;
      // newBoard finds the new number in State.Board while it runs; SetUp sets it for good
      // afterwards.
      T3Types::State.Board = static_cast<std::uint8_t>(board);
      newBoard();
      T3Types::State.Board = old;
    }
    const Identity& identity = Identities[static_cast<std::size_t>(board)];
    // Comes after both branches, so the kept facts are applied on top of the restored or new
    // records.
    if (identity.kept) T3Base::TakeBoardFacts(identity.facts);
  }
  SetUp(board);
  return true;
}

bool ActivateSelector(std::int32_t position) {
  T3Types::AmplifierState& state = T3Types::State;
  if (SlotOf(position) != LiveSlot()) {
    if (!Store(false, false)) return false;
    const BoardStorageBlock* block = Stored(LiveBoard(), SlotOf(position));
    if (block != nullptr) {
      // T3Base::BoardState is not loaded, as the board stays the same.
      TakeCalibration(*block);
      T3Set::SwitchState = block->Shadow;
      state = block->State;
    } else {
      T3Auto::CFastTable = {};
      // The new position starts from initial values but takes over what the live state says of the
      // board, its EEPROM kind and the listed settings.
      T3Panel::InitializeState(state, state.Board, state.EEPROMKind,
                               static_cast<std::uint8_t>(position), state.VrefX2, state.CFastHigh,
                               state.RefGainTrimOn);
      T3Scale::LoadDefaults();
    }
  }
  // A block stored earlier may hold outdated common parameters; this brings them up to the
  // master's.
  ApplyCommonParameters(state);
  return true;
}

// Spreads the live values outwards, first to the master and then to each stored state. Slots
// without a block are skipped, as they get the values when activated.
void SyncCommonParameters() {
  BoardStorageBlock* master = Stored(0, kBoardSlot);
  if (master == nullptr) return;
  ApplyCommonParameters(master->State, T3Types::State);
  for (std::int32_t board = 0; board < T3Base::T3Boards && board < kBoards; ++board) {
    if (T3Base::MaxSelectors < 2) {
      if (T3Types::AmplifierState* state = GetStateAdr(board)) ApplyCommonParameters(*state);
      continue;
    }
    for (std::int32_t slot = 1; slot <= T3Base::MaxSelectors && slot < kSlots; ++slot) {
      if (T3Types::AmplifierState* state = GetSelectorStateAdr(board, slot)) {
        ApplyCommonParameters(*state);
      }
    }
  }
}

void KeepBoardFacts() {
  if (!ValidBoard(LiveBoard())) return;
  Identities[static_cast<std::size_t>(LiveBoard())] = {T3Base::SelectedBoardFacts(), true};
}

bool GetBoardFacts(std::int32_t board, T3Base::BoardFacts& facts) {
  if (board == LiveBoard()) {
    facts = T3Base::SelectedBoardFacts();
    return true;
  }
  if (!ValidBoard(board) || !Identities[static_cast<std::size_t>(board)].kept) return false;
  facts = Identities[static_cast<std::size_t>(board)].facts;
  return true;
}

// The live board gives the live record itself, not its stored copy, which may be older.
T3Types::AmplifierState* GetStateAdr(std::int32_t board) {
  if (board == LiveBoard()) return &T3Types::State;
  BoardStorageBlock* block = Stored(board, kBoardSlot);
  return block == nullptr ? nullptr : &block->State;
}

T3Types::AmplifierState* GetSelectorStateAdr(std::int32_t board, std::int32_t slot) {
  if (board == LiveBoard() && slot == T3Types::State.Selector) return &T3Types::State;
  BoardStorageBlock* block = Stored(board, slot);
  return block == nullptr ? nullptr : &block->State;
}

// Forgets the pointers without freeing anything, so Shutdown deletes the buffer first.
void InitModule() {
  Slots = {};
  Storage = nullptr;
  Identities = {};
}

void Shutdown() {
  Buffer::NamedBuffer buffer = Buffer::Lookup(kBufferName);
  if (buffer != nullptr) Buffer::Delete(buffer);
  InitModule();
}

}  // namespace T3Select
