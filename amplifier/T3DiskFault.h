// The first failed disk step of this run's calibration records stores,
// which ends them all. As a database stops writing once a flush of its
// files fails: after a flush of a records' folder, the write of a store's
// journal, of a block's backup or of a records file, or the removal of a
// store's journal has failed, what the disk holds of the stores before is
// no longer known (a failed flush may lose what changed before it, even
// once a later flush succeeds), and the next start puts back the records
// of before wherever a journal of them stays. A store made since would
// stand on that, and be undone or mixed by that start: so no further
// records are stored in this run, on a chip or in files (T3EEPROM's block
// writes and stores, the calibration's and the records' saves refuse
// them). A chip that refuses its own writes is that board's fault, not
// the disk's, and ends nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace T3DiskFault {

// ==== Interface =============================================================

// No step failed yet.
void InitModule();

// A disk step of a records store failed on `where` (a file or a folder;
// a name without a folder is the current folder's) with the file error
// `code` (IOBase::Result): the first is kept.
void Note(std::string_view where, std::int16_t code);

// TRUE once a step failed in this run.
bool Struck();

// Why no records are stored any more, for a refusal's words: "a disk step
// of a records store failed in this run ("<where>": <error>)"; empty
// while none failed.
std::string Why();

// What the next start does of the positions of the calibration in which
// the step failed, where their stores did not end whole (sentences, for a
// refusal to say after the general case); empty: nothing beyond it.
void NoteNextStart(std::string said);

// The words of a store or a run refused once a step failed, after "<what>
// refused: ": that no records are stored until the program is started
// again, what its next start does (of the calibration's positions,
// NoteNextStart, then in general), and why (Why). Empty while none failed.
std::string Refusal();

}  // namespace T3DiskFault
