// The folders the calibration records live in: the scale and C-fast files,
// the chips' block backups and store journals (T3EEPROM), a calibration's
// temporary scale files. What a run cut short (the program killed, the
// power gone) left in one is dealt with once a run, before the first
// record is read from it or stored in it (a later look would take this
// run's own files for leftovers):
//   - a set of record files replaced as one goes back to its files of
//     before, and the hidden files of replacements cut short go
//     (FileReplace::SettleBeforeReading); the files of a set that could
//     not be put back are not read until a later start puts it back (or
//     a store replaces them);
//   - the calibration's temporary scale files there (a default scale name
//     and kTemporarySuffix) are named: a calibration left them (its store
//     failed, or a file could not be removed), and a calibration of their
//     probe replaces them.
// Each thing done or found is a notebook alert line, and one alert says
// them all.
//
// Main thread only.
#pragma once

#include <span>
#include <string>

namespace T3RecordFolders {

// ==== Interface =============================================================

// What a calibration's temporary scale file's name ends with.
inline constexpr char kTemporarySuffix[] = "_temp";

// No folder dealt with yet.
void InitModule();

// The folder of the file name (resolved like every file name: a plain
// name lies in the current folder) dealt with, unless it was this run.
void Settle(std::span<const char> fileName);

// Settle, then why the named file may not be read as a record: empty when
// it may; else the words after "is not read: " (it is the one its folder's
// settle left cut short, its store with other files as one neither whole
// nor put back).
std::string WhyNotRead(std::span<const char> fileName);

}  // namespace T3RecordFolders
