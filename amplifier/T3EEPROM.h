// What lies where in the amplifier's EEPROM: the version string, and per
// board of a rack its scale block (T3Scale::Scale) and C-fast block
// (T3Auto::CFastTable). Older amplifiers have only the 128-byte chip, which
// holds the version string alone.
//
// Large chip (256-byte pages, reached through VrnlEEPROM with chip type 0,
// T3Set::EEPROMSelect and the live record's EEPROMReadChannel and
// CommandPortChannel), for board b of its rack (T3Panel::GetBoardToSet):
//   page 0                  "EEPROM_Tlv" padded to 16 bytes, the version
//                           (at most 9 characters) at 16, the rest zero
//   pages 56b+4 .. 56b+19   scale block, 4096 bytes
//   pages 56b+20 .. 56b+59  C-fast block, 10240 bytes
//   pages 16b+228 .. +243   scale block of the extended stimulus range,
//                           used while the live record's VrefX2 or
//                           T3Base::ForceVrefX2 is set
// Block: bytes 0-15 the ID ("TlvScaleID" or "TlvCFastID", zero padded),
// 16-19 the checksum (VectorInt::Checksum8 of the whole block with this
// field zero) and 20 the byte order of the writer (1 little-endian, 0
// big-endian; 255 erased), both in the writer's order; 21-31 zero; from 32
// the record field by field in the writer's order (T3ScaleFiles' walks;
// the C-fast table as 2307 32-bit words); the rest zero. Blocks are
// assembled in T3Init::FileBuffer.
//
// Every access latches the live record's Board (T3Panel::SetT3BoardLatch)
// and switches the EEPROM data path on, then off again.
//
// Block writes first save the block they replace to a backup file in the
// current directory, "EEPROM_<block>_<serial>_b<board>_<date>_<time>.bak"
// (<block> Scale, ScaleExt or CFast; the board's global number, 0-7) named
// on the console, and program nothing when it cannot be saved.
//
// State set here: the live record's EEPROMKind, T3Scale::Scale,
// T3Auto::CFastTable, T3Init::ScaleFileLoaded and CFastFileLoaded. The
// EEPROM error stays in VrnlEEPROM::Error for the caller to classify. A
// read that fails before its record is taken apart leaves the record as it
// was; a record the walk refuses is left cleared. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "amplifier/VrnlEEPROM.h"
#include "foundation/FileReplace.h"

namespace T3EEPROM {

// ==== Interface =============================================================

inline constexpr std::int32_t ScaleBlockSize = 4096;

// No store open, no journal dealt with yet (journals of earlier runs are
// found again).
void InitModule();
inline constexpr std::int32_t CFastBlockSize = 10240;

// The first page of board b's blocks.
std::int32_t ScalePage(std::int32_t board, bool extendedRange);
std::int32_t CFastPage(std::int32_t board);

// The version string: the large chip's page 0 first (EEPROMKind 2), else
// the 128-byte chip (EEPROMKind 1, slow: slow sampling); FALSE and
// EEPROMKind 0 when neither answers (an empty text counts as none).
bool ReadVersion(std::span<char> text, bool slow);
// The version string of a large chip's page 0 (the smaller of 9 characters
// and the capacity, ended where there is room); FALSE without the marker.
bool VersionOfPage(std::span<const std::uint8_t, VrnlEEPROM::PageSize> page, std::span<char> text);
// Writes the version string to the large chip's page 0 (verified; a
// failure writes "Writing version to large EEPROM failed: " and the reason
// on the console) or to the 128-byte chip; EEPROMKind 2 or 1 first.
bool WriteVersion(std::span<const char> text, bool large);

// The selected board's blocks to and from the records. FALSE with the
// reason in message for the operator; file errors in words ("disk full").
bool ReadScale(std::string& message);
bool WriteScale(std::string& message);
bool ReadCFast(std::string& message);
bool WriteCFast(std::string& message);
// What the reads do once the block is in T3Init::FileBuffer: its ID, byte
// order and checksum checked, its record taken apart (and the scale's
// calibration date accepted).
bool TakeScaleBlock(std::string& message);
bool TakeCFastBlock(std::string& message);

// ---- A calibration's blocks, kept as one --------------------------------
// A position's calibration is several blocks of its board (the scale, the
// extended range's scale, the C-fast table) that are right only together:
// a chip that pairs new blocks with old ones holds a calibration nobody
// measured. So they are written as one store. BeginStore opens it on the
// selected board with a journal beside the backups,
// "EEPROM_Store_<serial>_b<board>.txt" (without "_<serial>" where the
// backups have none; its text amplifier/T3StoreJournal.h), which lists the
// backup of every block the store replaces before that block is written:
// a journal that cannot be written refuses the block's write, and nothing
// of it reaches the chip. PutBackStore writes the listed blocks back from
// their backups, the last written first; EndStore closes a store whose
// blocks are all written.
//
// A journal stays on the disk until the chip is known to keep what it then
// holds (SetUnkeptProc). A store that did not end (the program was killed,
// the power failed, or the chip could not keep its blocks) is found by the
// next read or write of one of the board's blocks, which first puts its
// blocks back, once a run: the chip holds the records of before, whole,
// and the console and an alert say so, naming the blocks (and, where the
// board's record files then hold other records, which, and that the board
// is to be calibrated again). Not where the store had ended but for the
// journal's removal: the board's records stored in its files as well, and
// every block the journal names holding, whole, what its file holds as
// the program reads each, not its backup (the files' journal had gone,
// and a cut or a folder that did not let the chip's go came between the
// two ends): the journal goes, the chip keeps the new records, and the
// console and an alert say so. A journal is put
// back only when it is one this board's store could have written (its
// head, the first pages of the board's blocks, the backups of those
// blocks of this board holding blocks of their kind or erased ones), and
// only whole. Where the blocks cannot be put back (the journal is not such
// a one, cannot be read, a backup is missing, the chip fails), the board's
// blocks are neither read nor written (a mix of new and old is no
// calibration, and a block written over it would be undone) until the
// journal is removed by hand. What a run cut short left in the journal's
// folder is dealt with first (T3RecordFolders).
//
// A store may be held (HoldStore): its blocks are all written, and its
// journal stays, so that a cut before the hold ends puts the blocks of
// before it back at the next start, as for a store cut short: a Y board's
// new records are right only with the trims a later store gives them. The
// board's next store goes on in it: the journal keeps naming the blocks of
// before the held store and adds those it had not replaced, and
// PutBackStore writes back the blocks of that store alone (to what the
// held store wrote), which stays held; EndStore ends the hold with that
// store, HoldStore holds both as one. EndHeldStore ends a hold where no
// store follows: the journal goes, and the chip keeps what it holds.
//
// A store's end goes with the files stored with it (Calibrate > Scale
// from/to Disk), whose journals the next start may put back: where the
// files' journal stays, so does the store's (KeepStore, KeepHeldStore),
// held by this run until it ends, and the next start puts the blocks of
// before back with the files; where it went, a store's journal that
// stays too is ended by the next start, which keeps the new blocks. A
// journal's removal is on disk before the store counts as ended
// (FileReplace::RemoveKept); where the folder does not let it go, it
// stays in the same way.
//
// A failed disk step of a store (a backup or the journal not written, the
// journal not removed) ends this run's stores (T3DiskFault): no store
// begins and no block is written after it.
//
// While its store is open or held, a journal is its run's: the run keeps
// a lock on it (FileReplace::CommitKeepingLock), let go once the journal
// is gone. Another run beside it (started on the same folder) leaves such
// a journal as it is, and neither reads nor writes the board's blocks,
// while that run holds the lock or whether it does cannot be told (on a
// volume that locks nothing, for FileReplaceJournal::kUnlockedSetSeconds
// after the journal was written): the alert says so once a run. Its first
// read or write of the board's blocks once that run has ended puts them
// back.

// Opens a store on the selected board. FALSE with the reason when its
// journal cannot be written, or once the run's stores have ended: nothing
// was written then (a journal that stands although its write failed is
// kept until the run ends; the next start finds that it wrote nothing).
bool BeginStore(std::string& message);
// Whether the chip keeps the blocks the open store wrote: TRUE; else
// FALSE with why, the blocks of before put back and the store closed.
bool StoreKept(std::string& message);
// Closes the open store: the chip keeps what it wrote, and the journal
// goes. How it ended; where not whole (kKept: it stays, this run's until
// it ends; kUnconfirmed), `message` says why, and the next start puts
// (where a power cut brought it back, may put) the blocks of before back.
FileReplace::Ended EndStore(std::string& message);
// Writes back every block the open store wrote and closes it; one that
// went on in a held store is held again. TRUE when the chip holds (and
// keeps) the blocks of before again, and where its journal could not go
// whole, `message` says so; FALSE with the reason.
bool PutBackStore(std::string& message);
// Closes the open store, holding it: its journal stays.
void HoldStore();
// Closes the open store, its journal kept, locked, until the run ends:
// the next start puts the blocks of before back.
void KeepStore();
// The held store of a board (its global number, 0-7) ends, as EndStore:
// kGone where it holds none. Where its chip does not keep its blocks, the
// journal stays until the run ends (kKept), with why.
FileReplace::Ended EndHeldStore(std::int32_t board, std::string& message);
// The board's held store kept, as KeepStore.
void KeepHeldStore(std::int32_t board);
// The board holds a store.
bool HoldsStore(std::int32_t board);

// Why the chip of a board (its global number, 0-7) does not keep what was
// written to it; empty when it does. Nil (the default): every chip keeps
// its writes.
using UnkeptProc = std::string (*)(std::int32_t board);
void SetUnkeptProc(UnkeptProc proc);
// What the proc says of the board.
std::string Unkept(std::int32_t board);

// EEPROMKind is 2 and the board itself (Selector 0) is selected.
bool IsWriteTarget();
// IsWriteTarget, and the scale is not to come from a file
// (T3Base::ScaleFromDisk).
bool IsReadTarget();

}  // namespace T3EEPROM
