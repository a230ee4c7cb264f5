// The calibration run's stores (T3CalibMenuStores.cpp) and what the run
// (T3CalibMenuRun.cpp) and they share; both are parts of T3CalibMenu's
// calibration run, and nothing else includes this.
//
// The stores put each marked position's records on its board's chip, in
// its files, or both, and keep the run's book of them: which positions
// were stored whole, held until their trims are stored, stored without
// their trims, or not confirmed on disk, and the lines the notebook and
// the final alert say of them. The book is the run's from Forget to its
// final alert; main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"

namespace T3CalibMenu::RunStores {

// ==== Interface =============================================================

// ---- The stores' book (T3CalibMenuStores.cpp) ----

// A new run: no position's C-fast table failed, none stored, held,
// untrimmed or unconfirmed yet.
void Forget();
// The active position's C-fast table failed in this run: its store leaves
// the one stored before.
void CFastTableFailed();
// The held records of the active position end (its trims stored or not),
// and those of every position.
void EndHeldRecords();
void EndAllHeldRecords();
// Some position's store did not end whole: the disk did not confirm it,
// or its chip store's journal stays beside the new records (its line
// says which).
bool AnyStoreUnended();
// The active position's trims were all found, and not stored.
bool TrimsFoundNotStored();
// What the run kept, a sentence each: the positions whose new records were
// stored whole, those stored without their trims, those whose store the
// disk did not confirm, and that the others keep their records of before.
std::vector<std::string> Kept();
// The sentences an outcome with errors begins with, of the positions whose
// records are not what a calibration measured: those stored in this run
// without the trims it was to find for them, and those whose store the
// disk did not confirm, which the next start may put back. None where
// there are none.
std::vector<std::string> FirstSaid();
// What the next start does of the positions whose store did not end
// whole, in sentences: those it may put back, and those whose chip
// store's journal it removes, keeping their new records. Empty where
// there are none.
std::string NextStartSaid();

// ---- What the stores take from the run (T3CalibMenuRun.cpp) ----

inline std::int32_t Board() { return T3Types::State.Board; }
inline std::int32_t Position() { return T3Types::State.Selector; }
inline bool HasSelector() { return T3Base::MaxSelectors > 0; }
inline bool HasVrefX2() { return T3Types::State.HasVrefX2; }

// The active position's mark.
inline bool& Mark(PositionMarks& marks) {
  return marks[static_cast<std::size_t>(Board())][static_cast<std::size_t>(Position())];
}

// A temporary-file step on the doubled-reference range's file.
template <class Step>
bool WithVrefX2Forced(Step fileStep) {
  const bool forced = T3Base::ForceVrefX2;
  T3Base::ForceVrefX2 = true;
  const bool ok = fileStep();
  T3Base::ForceVrefX2 = forced;
  return ok;
}

// A position's name in the notebook: title, board and probe; without
// arguments, the active one's.
std::string PositionName(std::int32_t board, std::int32_t slot);
std::string PositionName();
// A notebook line; one longer than a notebook record holds goes on in the
// records after it, indented.
void Line(const std::string& text);
// A failed step: its notebook line, kept for the final alert; named there
// before the others where the next start changes the position's records
// (`first`).
void FailedLine(const std::string& text, bool first = false);
// The operator aborted the run or the program is asked to quit: no new
// step begins and nothing more is stored, and what the abort or the quit
// cut short is aborted, not failed.
bool RunEnds();
// Board 0 and, with a selector, position 1: where every pass over all
// positions begins.
void SelectFirstPosition();
// The marks of the active position and every later one in the fixed order
// cleared.
void ClearMarksFromHere(PositionMarks& marks);
bool AnyMarked(const PositionMarks& marks);
// The file's name and the last file error's text.
std::string FileError(const std::string& name);
// The step of a temporary file that failed, as its alert says it.
enum class TempStep { kSave, kLoad };
// A temporary file that could not be written or read, or was refused:
// which, and why, in the notebook and an alert.
void TempFileAlert(TempStep step);

}  // namespace T3CalibMenu::RunStores
