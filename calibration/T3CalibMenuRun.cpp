// The Calibrate menu's calibration run: every position calibrated in turn,
// the pipette-offset pass, the store, the reference-gain trim, the
// re-initialisation and one final alert; and the small procedures the runs
// share.
//
// The run's marks (Marks) are indexed by board and selector position, 0
// being a board without a selector; the storage slots are T3Select's and
// the results blocks T3TestUt's, each reached through their own modules.
#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3DiskFault.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3RecordFolders.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3ScaleFiles.h"
#include "amplifier/T3Select.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Files.h"
#include "calibration/Tlv3Init.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/IOFiles.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3TestProbe.h"
#include "selftest/T3Tester.h"
#include "shell/Mouse.h"
#include "terminal/TermWindow.h"

namespace T3CalibMenu {

namespace {

using Marks = PositionMarks;

constexpr int kCancel = 1;
constexpr int kActiveOnly = 2;
constexpr int kAll = 3;

// Why the temporary file last saved or loaded was refused, with its name;
// empty when it was taken, or could not be written or read (the file
// error then says why).
std::string TempFileRefusal;

// The file's name and the last file error's text.
std::string FileError(const std::string& name) {
  char why[81] = {};
  IOFiles::Message(IOBase::Result, why);
  return "\"" + name + "\": " + why;
}

// The step of a temporary file that failed, as its alert says it.
enum class TempStep { kSave, kLoad };

// A temporary file that could not be written or read: which, and the file
// error. One read whole but refused: why, and which file (every board,
// position and stimulus range has its own).
void TempFileAlert(TempStep step) {
  std::string text = step == TempStep::kSave ? "Error saving temp. SCALE file" : "Error loading temp. SCALE file";
  if (TempFileRefusal.empty()) {
    text += ' ';
    text += FileError(TempFileName);
  } else {
    text += ": " + TempFileRefusal;
  }
  const std::span<const char> message(text.c_str(), text.size() + 1);
  TermIO::WriteAlertLine(message);
  Alert::Beep();
  Alert::OK(message);
}

CalibrationSteps Steps;
UnkeptRecordsProc Unkept = nullptr;

// What failed in this run, as the notebook says it, for the final alert.
std::vector<std::string> Failures;
// The positions of this run whose C-fast table failed.
PositionMarks CFastFailed{};
// The positions of this run whose new records were stored whole, and
// those whose trims were stored after them.
PositionMarks StoredWhole{};
PositionMarks TrimsStored{};
// The positions whose trims were all found, and not stored.
PositionMarks TrimsNotStored{};
// The positions whose records' store the disk did not confirm (a flush of
// their folder failed): the next start may put back their records of
// before.
PositionMarks Unconfirmed{};
// The position whose records are being stored, while they are; and
// whether a quit was told that it waits for them.
std::string Storing;
bool QuitToldToWait = false;

// The temporary files a run made, each with its position and full path:
// the run removes those of the positions it does not store (a failed
// store keeps and names its own).
struct TempFile {
  std::int32_t board;
  std::int32_t position;
  std::string path;
};
std::vector<TempFile> TempFilesMade;

std::int32_t Board() { return T3Types::State.Board; }
std::int32_t Position() { return T3Types::State.Selector; }
bool HasSelector() { return T3Base::MaxSelectors > 0; }
bool HasVrefX2() { return T3Types::State.HasVrefX2; }

bool& Mark(Marks& marks) {
  return marks[static_cast<std::size_t>(Board())][static_cast<std::size_t>(Position())];
}

std::string AmplName(std::int32_t board);

// A position's name in the notebook: title, board and probe.
std::string PositionName(std::int32_t board, std::int32_t slot) {
  std::string name = AmplName(board);
  if (HasSelector()) name += ", " + std::to_string(slot) + ". probe";
  return name;
}

std::string PositionName() { return PositionName(Board(), Position()); }

void Line(const std::string& text) { TermIO::WriteLine(std::string_view(text)); }

// The operator aborted the run or the program is asked to quit: no new
// step begins and nothing more is stored, and what the abort or the quit
// cut short is aborted, not failed.
bool RunEnds() { return T3TestGraphics::RunEnds(); }

// A failed step: its notebook line, kept for the final alert.
void FailedLine(const std::string& text) {
  Line(text);
  Failures.push_back(text);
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

// Board 0 and, with a selector, position 1: where every pass over all
// positions begins.
void SelectFirstPosition() {
  SetTlvBoard(0);
  if (HasSelector()) T3Panel::SetSelector(1);
}

// Runs one step of the doubled-reference range only while ok holds; a
// failed file step shows the temporary file's error.
void FileStep(bool& ok, bool (*step)(), TempStep kind) {
  if (!ok) return;
  ok = step();
  if (!ok) TempFileAlert(kind);
}

void SaveStep(bool& ok, bool (*step)()) { FileStep(ok, step, TempStep::kSave); }
void LoadStep(bool& ok, bool (*step)()) { FileStep(ok, step, TempStep::kLoad); }

bool CalibAll() { return Steps.calibAll != nullptr && Steps.calibAll(*HFResults); }
bool CalibVrefX2() { return Steps.calibVrefX2 != nullptr && Steps.calibVrefX2(); }
bool VpOffsets(bool freezeFirst, bool useStored) {
  return Steps.vpOffsets != nullptr && Steps.vpOffsets(freezeFirst, useStored);
}

// The standard record as calibrated, the doubled-reference range
// calibrated into its own temporary file, the standard record back.
bool CalibrateExtendedRange() {
  bool ok = true;
  SaveStep(ok, SaveTempScaleFile);
  if (ok) ok = CalibVrefX2();
  SaveStep(ok, SaveTempVrefX2ScaleFile);
  LoadStep(ok, LoadTempScaleFile);
  return ok;
}

// One position's calibration: TRUE when its steps succeeded (it is then
// marked); allOK goes FALSE on any failure, the C-fast table's included.
bool CalibratePosition(Marks& marks, bool& allOK) {
  const std::string name = PositionName();
  TermIO::WriteLn();
  Line(name + ": Calibrating ...           ");
  bool ok = CalibAll();
  if (ok && HasVrefX2()) ok = CalibrateExtendedRange();
  if (RunEnds()) {
    Line(name + ": Calibration aborted.");
    allOK = false;
    return false;
  }
  if (!ok) {
    FailedLine(name + ": Calibration failed!");
    allOK = false;
    return false;
  }
  T3Select::FreezeScale();
  Mark(marks) = true;
  Line(name + ": Calibration successful!   ");
  Line(name + ": Generating CFast Table ...");
  if (T3TestUt::ExecuteTests() && !DoCFastTable()) {
    FailedLine(name + ": Generating CFast Table failed!");
    Mark(CFastFailed) = true;
    allOK = false;
    return true;
  }
  T3Select::FreezeCFast();
  Line(name + ": Generating CFast Table successful!");
  return true;
}

// The marks of the position and every later one in the fixed order.
void ClearMarksFromHere(Marks& marks) {
  for (std::size_t slot = static_cast<std::size_t>(Position()); slot < T3Select::kSlots; ++slot) {
    marks[static_cast<std::size_t>(Board())][slot] = false;
  }
  for (std::size_t board = static_cast<std::size_t>(Board()) + 1; board < T3Select::kBoards; ++board) {
    marks[board].fill(false);
  }
}

// The doubled-reference range's offsets on the standard record with its
// new offsets; the standard record comes back from the position's slot.
bool VpOffsetExtendedRange(const std::string& name) {
  Line(name + ": Calibrating VpOffset Ext.Stim.Range...");
  bool ok = true;
  SaveStep(ok, SaveTempScaleFile);
  LoadStep(ok, LoadTempVrefX2ScaleFile);
  if (ok) {
    T3Panel::SetVrefX2(true);
    T3Panel::LoadTheState();
    ok = VpOffsets(false, false);
  }
  SaveStep(ok, SaveTempVrefX2ScaleFile);
  LoadStep(ok, LoadTempScaleFile);
  if (ok) {
    Line(name + ": Calibrating VpOffset Ext.Stim.Range successful.");
  } else {
    FailedLine(name + ": Calibrating VpOffset Ext.Stim.Range failed!");
  }
  T3Panel::SetVrefX2(false);
  if (!T3Select::LoadScaleAndCFast()) {
    TermIO::WriteAlertLine("The position's standard SCALE record is not stored.");
    Alert::OK("Error re-loading standard SCALE file.");
    ok = false;
  }
  T3Panel::LoadTheState();
  return ok;
}

// The records go to files when the board has no EEPROM to hold them, or
// the scale is to come from disk.
bool ToFiles() { return !T3EEPROM::IsReadTarget(); }

// The C-fast table of a store: the position's new one, one that failed in
// this run (the one stored before stays), or none (a store of trims).
enum class CFastOfStore { kNew, kFailed, kNone };

// A position's records as they are stored, all in memory before the first
// is written: the standard scale, the doubled-reference range's (from its
// temporary file), and the C-fast table; and how the notebook names the
// standard scale. A store of the trims holds the scale records whose
// trims were found, nothing else.
struct PositionRecords {
  std::optional<T3Scale::ScaleRecord> standard;
  std::optional<T3Scale::ScaleRecord> extended;
  CFastOfStore cFast;
  const char* standardName;
  // What the targets hold where the store does not take.
  const char* before;
};

constexpr char kRecordsOfBefore[] = "the records of before";
constexpr char kUntrimmed[] = "the new records without their trims";

constexpr char kScaleName[] = "Scale";
constexpr char kTrimmedScaleName[] = "Stim.Range scale";
constexpr char kExtendedName[] = "Ext.Stim.Range scale";
constexpr char kCFastFailed[] = "CFast Table failed to store";
constexpr char kUnconfirmedStore[] = "The records' store could not be confirmed on disk";

// "Scale file failed to store": a scale record of that name.
std::string FailedToStore(const char* record) { return record + std::string(" file failed to store"); }

// The first record a store writes, as a failure names it.
std::string FirstFailed(const PositionRecords& records) {
  return FailedToStore(records.standard ? records.standardName : kExtendedName);
}

// What of a store failed, as the notebook names it, and why.
struct StoreFailure {
  std::string what;
  std::string why;
};

bool Fails(StoreFailure& failure, std::string what) {
  failure.what = std::move(what);
  return false;
}

bool WriteScaleBlock(const T3Scale::ScaleRecord& record, bool extended, std::string& why) {
  T3Scale::Scale = record;
  if (!extended) return T3EEPROM::WriteScale(why);
  return WithVrefX2Forced([&] { return T3EEPROM::WriteScale(why); });
}

bool WriteBlocks(const PositionRecords& records, StoreFailure& failure) {
  if (records.standard && !WriteScaleBlock(*records.standard, false, failure.why)) {
    return Fails(failure, FailedToStore(records.standardName));
  }
  if (records.extended && !WriteScaleBlock(*records.extended, true, failure.why)) {
    return Fails(failure, FailedToStore(kExtendedName));
  }
  if (records.cFast == CFastOfStore::kNew && !T3EEPROM::WriteCFast(failure.why)) return Fails(failure, kCFastFailed);
  return true;
}

// One record's file: its name, image, and what a failure of it says.
struct RecordFile {
  std::string name;
  std::vector<std::byte> image;
  std::string failed;
};

std::vector<std::byte> Image(std::span<const std::byte> file) { return {file.begin(), file.end()}; }

// The doubled-reference range's scale file name beside the standard one.
std::string ExtendedScaleName() {
  char name[kTextSize] = {};
  Strings::Assign(name, T3Init::ScaleFileName);
  WithVrefX2Forced([&] {
    T3Init::DefaultScaleName(name, false);
    return true;
  });
  return name;
}

std::vector<RecordFile> RecordFiles(const PositionRecords& records) {
  std::vector<RecordFile> files;
  std::span<std::byte> file;
  T3Scale::ScaleRecord record{};
  if (records.standard) {
    record = *records.standard;
    T3ScaleFiles::ScaleToFile(record, file);
    files.push_back({T3Init::ScaleFileName, Image(file), FailedToStore(records.standardName)});
  }
  if (records.extended) {
    record = *records.extended;
    T3ScaleFiles::ScaleToFile(record, file);
    files.push_back({ExtendedScaleName(), Image(file), FailedToStore(kExtendedName)});
  }
  if (records.cFast == CFastOfStore::kNew) {
    T3ScaleFiles::CFastToFile(T3Auto::CFastTable, file);
    files.push_back({T3Init::CFastFileName, Image(file), kCFastFailed});
  }
  return files;
}

// The notebook's lines of a store that succeeded, record by record.
void ReportStored(const PositionRecords& records) {
  const auto saved = [](const std::string& file, const char* record) {
    Line(ToFiles() ? "Scale file '" + file + "' saved." : record + std::string(" record saved."));
  };
  if (records.standard) saved(T3Init::ScaleFileName, records.standardName);
  if (records.extended) saved(ExtendedScaleName(), kExtendedName);
  switch (records.cFast) {
    case CFastOfStore::kFailed:
      Line("CFast Table not stored: it failed; the one stored before stays.");
      break;
    case CFastOfStore::kNew:
      Line(ToFiles() ? std::string("CFast Table '") + T3Init::CFastFileName + "' saved." : "CFast Table saved.");
      break;
    case CFastOfStore::kNone:
      break;
  }
}

// The temporary files of the position's doubled-reference range go once
// its records are stored; kept after a failed store, they are named.
void EndTempFiles(bool stored) {
  if (!HasVrefX2()) return;
  if (stored) {
    DeleteTempScaleFiles();
    return;
  }
  MakeTempScaleFileName();
  const std::string standard = TempFileName;
  WithVrefX2Forced([] {
    MakeTempScaleFileName();
    return true;
  });
  FailedLine(PositionName() + ": temporary files kept: " + standard + ", " + TempFileName);
}

// The position's records in memory; FALSE (with the alert) when the
// doubled-reference range's cannot be read back from its temporary file.
bool GatherRecords(PositionRecords& records) {
  records.standard = T3Scale::Scale;
  records.cFast = Mark(CFastFailed) ? CFastOfStore::kFailed : CFastOfStore::kNew;
  records.standardName = kScaleName;
  records.before = kRecordsOfBefore;
  if (!HasVrefX2()) return true;
  const bool loaded = LoadTempVrefX2ScaleFile();
  if (loaded) records.extended = T3Scale::Scale;
  T3Scale::Scale = *records.standard;
  if (!loaded) TempFileAlert(TempStep::kLoad);
  return loaded;
}

// ---- A position's store ----
//
// A position's records go to its board's chip, its files, or both
// (Calibrate > Scale from/to Disk), the chip first. The two end together:
// a chip store refused or failed takes no files, files that fail take the
// chip back to what it held before the store, and where the files'
// journal stays for the next start to put them back, so does the chip's.
// The position's line then says what each holds, and what the next start
// does with it.

// What a target holds after a store that did not end whole.
enum class Holding {
  kNew,         // the new records, for good
  kBefore,      // what it held before the store
  kBackLater,   // not all of that again: the next start puts it back
  kNewForNow,   // the new records, whose journal stays: the next start
                // puts back those of before
  kNewMaybe,    // the new records, whose journal's removal the disk did
                // not confirm: a power cut may bring it back
};

// The targets of the position, and what each holds after its store.
struct Holds {
  Holds(bool onTheChip, bool inTheFiles) : chip(onTheChip), files(inTheFiles) {}
  bool chip;
  bool files;
  Holding onChip = Holding::kNew;
  Holding inFiles = Holding::kNew;
  std::string chipWhy;  // why its records of before could not all go back
};

Holds StoreTargets() {
  return {T3EEPROM::IsWriteTarget(), ToFiles()};
}

// "keeps the records of before", "hold the new records for now; ...": of
// one target (`one`) or two.
std::string HoldsWords(Holding holding, bool one, const std::string& before) {
  switch (holding) {
    case Holding::kNew:
      return one ? "keeps the new records" : "keep the new records";
    case Holding::kBefore:
      return (one ? "keeps " : "keep ") + before;
    case Holding::kNewForNow:
      return (one ? "holds" : "hold") + std::string(" the new records for now; the next start puts back those of ") +
             "before, and says so";
    case Holding::kNewMaybe:
      return (one ? "holds" : "hold") + std::string(" the new records for now; the next start may put back those ") +
             "of before, and says so";
    case Holding::kBackLater:
      break;
  }
  return {};
}

// What a target holds, in words: "the EEPROM keeps the records of before".
std::string TargetHolds(bool chip, Holding holding, const std::string& before, const std::string& chipWhy) {
  if (holding != Holding::kBackLater) {
    return std::string(chip ? "the EEPROM " : "the files ") + HoldsWords(holding, chip, before);
  }
  if (chip) return before + " could not all be put back on the EEPROM (" + chipWhy + "): the next start puts them back";
  return "the files of before could not all be put back: the next start puts them back";
}

// What the position's targets hold, one sentence: both at once where they
// hold alike.
std::string HoldsSaid(const Holds& holds, const std::string& before) {
  if (holds.chip && holds.files && holds.onChip == holds.inFiles && holds.onChip != Holding::kBackLater) {
    return "the EEPROM and the files " + HoldsWords(holds.onChip, false, before);
  }
  std::string words;
  if (holds.chip) words = TargetHolds(true, holds.onChip, before, holds.chipWhy);
  if (holds.files) words += (words.empty() ? "" : "; ") + TargetHolds(false, holds.inFiles, before, holds.chipWhy);
  return words;
}

// A store that failed: its line, kept for the final alert, saying what
// each target holds and what the next start does with it. Where a target
// holds new records that the next start puts back, the position was not
// stored, and is counted apart.
void ReportFailed(const StoreFailure& failure, const Holds& holds, const std::string& before) {
  const auto unconfirmed = [](Holding holding) {
    return holding == Holding::kNewForNow || holding == Holding::kNewMaybe;
  };
  if ((holds.chip && unconfirmed(holds.onChip)) || (holds.files && unconfirmed(holds.inFiles))) {
    Mark(Unconfirmed) = true;
  }
  std::string line = failure.what;
  if (!failure.why.empty()) line += " (" + failure.why + ")";
  FailedLine(PositionName() + ": " + line + ": " + HoldsSaid(holds, before) + ".");
}

// The chip's open store taken back to what it held before it: kBefore, or
// kBackLater with why.
Holding PutBackOnChip(Holds& holds) {
  std::string why;
  if (T3EEPROM::PutBackStore(why)) return Holding::kBefore;
  holds.chipWhy = why;
  return Holding::kBackLater;
}

// The records written to the chip as one store, left open for the files:
// FALSE with what failed, why and what the chip holds then.
// A chip that did not take them takes no files: they keep what they held.
bool WriteOnChip(const PositionRecords& records, StoreFailure& failure, Holds& holds) {
  holds.onChip = Holding::kBefore;
  holds.inFiles = Holding::kBefore;
  if (!T3EEPROM::BeginStore(failure.why)) return Fails(failure, FirstFailed(records));
  if (!WriteBlocks(records, failure)) {
    holds.onChip = PutBackOnChip(holds);
    return false;
  }
  if (!T3EEPROM::StoreKept(failure.why)) return Fails(failure, "The new records cannot be kept");
  holds.onChip = Holding::kNew;
  holds.inFiles = Holding::kNew;
  return true;
}

// The records' files written beside them first and put in place together,
// held in `heldFiles` where given: how the set's commit ended, with what
// failed and why where it did not replace the files.
FileReplace::SetOutcome StoreInFiles(const PositionRecords& records, FileReplace::HeldSet* heldFiles,
                                     StoreFailure& failure) {
  const std::vector<RecordFile> files = RecordFiles(records);
  // What a store cut short left there goes first: put back later, it would
  // undo this one.
  T3RecordFolders::Settle(std::span(files.front().name.c_str(), files.front().name.size() + 1));
  std::vector<FileReplace::Replacement> replacements(files.size());
  std::vector<FileReplace::Replacement*> set;
  for (std::size_t n = 0; n < files.size(); ++n) {
    const RecordFile& file = files[n];
    auto count = static_cast<std::int32_t>(file.image.size());
    if (!FileReplace::Begin(std::span(file.name.c_str(), file.name.size() + 1), nullptr, replacements[n]) ||
        !IOBytes::Write(replacements[n].handle, count, file.image.data())) {
      T3DiskFault::Note(file.name, IOBase::Result);
      failure.why = FileError(file.name);
      Fails(failure, file.failed);
      return FileReplace::SetOutcome::kUnchanged;
    }
    set.push_back(&replacements[n]);
  }
  std::string failed;
  const FileReplace::SetOutcome outcome = FileReplace::CommitAll(set, failed, heldFiles);
  if (outcome == FileReplace::SetOutcome::kReplaced) return outcome;
  T3DiskFault::Note(failed, IOBase::Result);
  failure.why = FileError(failed);
  const bool unconfirmed =
      outcome == FileReplace::SetOutcome::kUnconfirmed || outcome == FileReplace::SetOutcome::kEndUnconfirmed;
  Fails(failure, unconfirmed ? kUnconfirmedStore : files.size() > 1 ? "The records' files failed to store"
                                                                    : files.front().failed);
  return outcome;
}

// What the files hold after a set's commit that did not replace them.
Holding FilesHold(FileReplace::SetOutcome outcome) {
  switch (outcome) {
    case FileReplace::SetOutcome::kUnconfirmed:
      return Holding::kNewForNow;
    case FileReplace::SetOutcome::kEndUnconfirmed:
      return Holding::kNewMaybe;
    case FileReplace::SetOutcome::kMixed:
      return Holding::kBackLater;
    case FileReplace::SetOutcome::kReplaced:
      return Holding::kNew;
    case FileReplace::SetOutcome::kUnchanged:
      break;
  }
  return Holding::kBefore;
}

// What a journal's end left: the new records, for now or for good but a
// power cut.
Holding Unended(FileReplace::Ended ended) {
  return ended == FileReplace::Ended::kKept ? Holding::kNewForNow : Holding::kNewMaybe;
}

// The records of the positions whose trims are still to be stored (a Y
// board's, in a run that measures), held on their targets from their
// store to the end of their trims' (T3EEPROM::HoldStore, a held set of
// files): a cut in between (the program killed, the power gone) takes the
// position back to all its records of before at the next start, which
// says so, where it would read new records with the default trim, a
// calibration nobody measured, and say nothing. An end the program sees
// ends the hold: the new records stay with the default trim, and the
// outcome names the position.
std::map<std::pair<std::int32_t, std::int32_t>, FileReplace::HeldSet> HeldFiles;

bool TrimsFollow() { return T3TestUt::ExecuteTests() && T3Panel::BoardHasRefGainTrim(Board()); }

// The records to the position's targets, each target's as one and the two
// together: TRUE when every target took every record (held where trims
// follow). Else FALSE with what failed, why and what each holds.
bool StoreOnTargets(const PositionRecords& records, StoreFailure& failure, Holds& holds) {
  // A store after a failed disk step would stand on stores the next start
  // may put back.
  if (T3DiskFault::Struck()) {
    holds.onChip = Holding::kBefore;
    holds.inFiles = Holding::kBefore;
    failure.why = T3DiskFault::Why();
    return Fails(failure, "The records were not stored");
  }
  const bool hold = TrimsFollow();
  if (holds.chip && !WriteOnChip(records, failure, holds)) return false;
  if (holds.files) {
    FileReplace::HeldSet* heldFiles = hold ? &HeldFiles[{Board(), Position()}] : nullptr;
    const FileReplace::SetOutcome outcome = StoreInFiles(records, heldFiles, failure);
    holds.inFiles = FilesHold(outcome);
    if (outcome != FileReplace::SetOutcome::kReplaced) {
      if (!holds.chip) return false;
      // The chip goes with the files: back now, or with them at the next start.
      if (holds.inFiles == Holding::kNewForNow) {
        T3EEPROM::KeepStore();
        holds.onChip = Holding::kNewForNow;
      } else if (holds.inFiles == Holding::kNewMaybe) {
        std::string why;
        holds.onChip = T3EEPROM::EndStore(why) == FileReplace::Ended::kKept ? Holding::kNewForNow : Holding::kNewMaybe;
      } else {
        holds.onChip = PutBackOnChip(holds);
      }
      return false;
    }
  }
  if (!holds.chip) return true;
  if (hold) {
    T3EEPROM::HoldStore();
    return true;
  }
  const FileReplace::Ended ended = T3EEPROM::EndStore(failure.why);
  if (ended == FileReplace::Ended::kGone) return true;
  holds.onChip = Unended(ended);
  holds.inFiles = Holding::kNew;
  return Fails(failure, kUnconfirmedStore);
}

// The active position's records to their targets: after any failure the
// line says what each target holds. TRUE when every target took every
// record. Where trims follow, what was stored is held with the position's
// records stored before it. A request to end waits for the store while it
// writes (QuitWaitsForStore); the live scale record is as it was.
bool StoreRecords(const PositionRecords& records) {
  Storing = PositionName();
  QuitToldToWait = false;
  const T3Scale::ScaleRecord live = T3Scale::Scale;
  Holds holds = StoreTargets();
  StoreFailure failure;
  const bool stored = StoreOnTargets(records, failure, holds);
  T3Scale::Scale = live;
  Storing.clear();
  TermIO::WriteLn();
  if (stored) {
    ReportStored(records);
  } else {
    ReportFailed(failure, holds, records.before);
  }
  return stored;
}

// The held records of the position (board, probe slot) end: they stay as
// they are stored, on its chip and in its files together. Where the files'
// journal stays, the chip's stays too, for the next start to put both
// back; where either did not end whole, the line says so, unless the
// position's store said it.
void EndHeldRecordsOf(std::int32_t board, std::int32_t slot) {
  const auto b = static_cast<std::size_t>(board);
  const auto s = static_cast<std::size_t>(slot);
  Holds holds(T3EEPROM::HoldsStore(board) && slot == 0, false);
  std::string why;
  if (const auto files = HeldFiles.find({board, slot}); files != HeldFiles.end()) {
    holds.files = true;
    std::string failed;
    const FileReplace::Ended released = FileReplace::Release(files->second, failed);
    HeldFiles.erase(files);
    if (released != FileReplace::Ended::kGone) {
      T3DiskFault::Note(failed, IOBase::Result);
      why = FileError(failed);
      holds.inFiles = Unended(released);
    }
  }
  if (holds.chip && holds.inFiles == Holding::kNewForNow) {
    T3EEPROM::KeepHeldStore(board);
    holds.onChip = Holding::kNewForNow;
  } else if (holds.chip) {
    std::string chipWhy;
    const FileReplace::Ended ended = T3EEPROM::EndHeldStore(board, chipWhy);
    if (ended != FileReplace::Ended::kGone) {
      holds.onChip = Unended(ended);
      if (why.empty()) why = chipWhy;
    }
  }
  const bool unended = (holds.chip && holds.onChip != Holding::kNew) || (holds.files && holds.inFiles != Holding::kNew);
  if (!unended || Unconfirmed[b][s]) return;
  Unconfirmed[b][s] = true;
  FailedLine(PositionName(board, slot) + ": " + kUnconfirmedStore + " (" + why + "): " +
             HoldsSaid(holds, kRecordsOfBefore) + ".");
}

// The active position's hold ends.
void EndHeldRecords() { EndHeldRecordsOf(Board(), Position()); }

// Every position's hold ends.
void EndAllHeldRecords() {
  std::set<std::pair<std::int32_t, std::int32_t>> positions;
  for (const auto& [position, files] : HeldFiles) positions.insert(position);
  for (std::int32_t board = 0; board < static_cast<std::int32_t>(T3Select::kBoards); ++board) {
    if (T3EEPROM::HoldsStore(board)) positions.insert({board, 0});
  }
  for (const auto& [board, slot] : positions) EndHeldRecordsOf(board, slot);
}

// One marked position's records, stored as one. TRUE when every target
// took every record.
bool StorePosition() {
  if (!T3Base::EmulateTlv3N) {
    T3Init::DefaultScaleName(T3Init::ScaleFileName, false);
    T3Init::DefaultCFastName(T3Init::CFastFileName, T3Init::ScaleFileName, false);
  }
  PositionRecords records{};
  if (!GatherRecords(records)) {
    TermIO::WriteLn();
    FailedLine(PositionName() + ": " + FailedToStore(kExtendedName) + ": the records of before are kept.");
    EndTempFiles(false);
    return false;
  }
  const bool stored = StoreRecords(records);
  EndTempFiles(stored);
  return stored;
}

bool AnyMarked(const Marks& marks) {
  for (const auto& board : marks) {
    for (bool marked : board) {
      if (marked) return true;
    }
  }
  return false;
}

// A board that stopped answering took the amplifier's identity (serial
// number, version) with it, and the stores name the records by it: the
// first marked position's board is prepared again. FALSE when it does not
// answer either.
bool PrepareMarkedBoard(const Marks& marks) {
  SelectFirstPosition();
  while (!marks[static_cast<std::size_t>(Board())][static_cast<std::size_t>(Position())]) {
    if (!ActivateNext()) return false;
  }
  return PrepareTlv3(false);
}

void NoteTempFile() {
  char path[kTextSize] = {};
  IOBase::ExtendFileName(TempFileName, path);
  const TempFile made{Board(), Position(), path};
  const bool known = std::ranges::any_of(TempFilesMade, [&](const TempFile& file) { return file.path == made.path; });
  if (!known) TempFilesMade.push_back(made);
}

// The temporary files of every position that was not stored; the notebook
// names one that cannot be removed, and why.
void RemoveTempFiles(const Marks& stored) {
  constexpr std::int16_t kNotFound = -43;
  for (const TempFile& file : TempFilesMade) {
    if (stored[static_cast<std::size_t>(file.board)][static_cast<std::size_t>(file.position)] ||
        IOFiles::Delete(file.path) || IOFiles::GetError() == kNotFound) {
      continue;
    }
    char why[81] = {};
    IOFiles::Message(IOFiles::GetError(), why);
    Line("Temporary file '" + file.path + "' could not be removed: " + why);
  }
  TempFilesMade.clear();
}

// The records stored that will not last beyond the run, each an alert
// line in the notebook and a failure.
bool RecordsLast() {
  const std::vector<std::string> unkept = Unkept != nullptr ? Unkept() : std::vector<std::string>{};
  for (const std::string& why : unkept) {
    TermIO::WriteAlertLine(std::string_view(why));
    Failures.push_back(why);
  }
  return unkept.empty();
}

// "1", "1, 2", "1 to 4, 7": numbers in ascending order, runs joined.
std::string Runs(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t first = 0; first < numbers.size();) {
    std::size_t last = first;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[first]);
    if (last > first) text += (last == first + 1 ? ", " : " to ") + std::to_string(numbers[last]);
    first = last + 1;
  }
  return text;
}

std::string Counted(const char* what, const std::vector<int>& numbers) {
  return what + std::string(numbers.size() > 1 ? "s " : " ") + Runs(numbers);
}

// The positions marked, as the outcome names them: the amplifier, then its
// boards and their probes, boards with the same probes marked together
// ("TLV4_USB/8, amplifiers 1 to 7 (probes 1 to 16); amplifier 8 (probes 1
// to 3)"). Empty when none is.
std::string Positions(const Marks& marks) {
  struct Boards {
    std::vector<int> boards;
    std::vector<int> probes;
  };
  std::vector<Boards> groups;
  for (int board = 0; board < T3Base::T3Boards; ++board) {
    std::vector<int> probes;
    for (int position = HasSelector() ? 1 : 0; position <= std::max(T3Base::MaxSelectors, 0); ++position) {
      if (marks[static_cast<std::size_t>(board)][static_cast<std::size_t>(position)]) probes.push_back(position);
    }
    if (probes.empty()) continue;
    if (!groups.empty() && groups.back().probes == probes && groups.back().boards.back() == board) {
      groups.back().boards.push_back(board + 1);
    } else {
      groups.push_back({{board + 1}, probes});
    }
  }
  if (groups.empty()) return {};
  std::string text = T3Base::Title;
  if (T3Base::IsTlv3N) text += "/" + std::to_string(T3Base::T3Boards);
  for (std::size_t n = 0; n < groups.size(); ++n) {
    std::string part;
    if (T3Base::IsTlv3N) part = Counted("amplifier", groups[n].boards);
    if (HasSelector()) {
      const std::string probes = Counted("probe", groups[n].probes);
      part += T3Base::IsTlv3N ? " (" + probes + ")" : probes;
    }
    if (!part.empty()) text += (n == 0 ? ", " : "; ") + part;
  }
  return text;
}

bool EveryPositionStored() {
  for (int board = 0; board < T3Base::T3Boards; ++board) {
    for (int position = HasSelector() ? 1 : 0; position <= std::max(T3Base::MaxSelectors, 0); ++position) {
      const auto b = static_cast<std::size_t>(board);
      const auto p = static_cast<std::size_t>(position);
      if (!StoredWhole[b][p] && !Unconfirmed[b][p]) return false;
    }
  }
  return true;
}

// The positions whose new records were stored in this run without the
// trims the run was to find for them: their board has a reference-gain
// trim, and its store did not happen (the run ended before it, the trims
// were not found) or failed. A dry run finds none.
Marks Untrimmed() {
  Marks untrimmed{};
  if (!T3TestUt::ExecuteTests()) return untrimmed;
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    if (!T3Panel::BoardHasRefGainTrim(board)) continue;
    const auto b = static_cast<std::size_t>(board);
    for (std::size_t slot = 0; slot < T3Select::kSlots; ++slot) {
      untrimmed[b][slot] = StoredWhole[b][slot] && !TrimsStored[b][slot] && !Unconfirmed[b][slot];
    }
  }
  return untrimmed;
}

// The sentence naming the positions stored without their trims; empty when
// there are none.
std::string UntrimmedSentence(const Marks& untrimmed) {
  const std::string positions = Positions(untrimmed);
  if (positions.empty()) return {};
  return "New records stored without their reference-gain trims: " + positions + ".";
}

// What the run kept, sentence by sentence: the positions whose new records
// were stored whole, those stored without their trims, and that the
// others keep theirs. Named by the rack the run worked on, before a
// re-initialisation (which a quit cuts short) changes what the program
// knows of it.
std::vector<std::string> Kept() {
  const Marks untrimmed = Untrimmed();
  Marks whole = StoredWhole;
  for (std::size_t board = 0; board < T3Select::kBoards; ++board) {
    for (std::size_t slot = 0; slot < T3Select::kSlots; ++slot) {
      whole[board][slot] &= !untrimmed[board][slot] && !Unconfirmed[board][slot];
    }
  }
  const std::string stored = Positions(whole);
  const std::string withoutTrims = UntrimmedSentence(untrimmed);
  const std::string unconfirmed = Positions(Unconfirmed);
  if (stored.empty() && withoutTrims.empty() && unconfirmed.empty()) {
    return {"No new records stored: every position keeps its records of before."};
  }
  std::vector<std::string> kept;
  if (!stored.empty()) kept.push_back("New records stored whole: " + stored + ".");
  if (!withoutTrims.empty()) kept.push_back(withoutTrims);
  if (!unconfirmed.empty()) {
    kept.push_back("New records whose store the disk did not confirm, which the next start may put back: " +
                   unconfirmed + ".");
  }
  if (!EveryPositionStored()) kept.emplace_back("Every other position keeps its records of before.");
  return kept;
}

// A run cut short: that it was, then what it kept, a sentence a line.
std::vector<std::string> AbortedOutcome(const std::vector<std::string>& kept) {
  std::vector<std::string> lines = {"Calibration aborted."};
  lines.insert(lines.end(), kept.begin(), kept.end());
  return lines;
}

// The final alert's text: the outcome and, after errors, the positions
// stored without their trims and what failed (the first few; the notebook
// holds them all).
std::string Outcome(bool allOK, bool aborted, const std::vector<std::string>& kept, const std::string& untrimmed) {
  if (allOK) return "Calibration successful.";
  if (aborted) {
    std::string text;
    for (const std::string& line : AbortedOutcome(kept)) text += (text.empty() ? "" : Alert::LF) + line;
    return text;
  }
  constexpr std::size_t kNamed = 6;
  std::string text = "Some errors occurred during the calibration!";
  if (!untrimmed.empty()) text += Alert::LF + untrimmed;
  if (!Failures.empty()) text += Alert::LF;
  for (std::size_t n = 0; n < std::min(Failures.size(), kNamed); ++n) text += Alert::LF + Failures[n];
  if (Failures.size() > kNamed) {
    text += std::string(Alert::LF) + "... and " + std::to_string(Failures.size() - kNamed) +
            " more: see the notebook.";
  }
  return text;
}

// The run's last word, its final alert. A run cut short says it in the
// notebook too, after the lines of the re-initialisation, each line as
// wide as the notebook's window shows whole: the key, a quit and a
// SIGTERM read alike wherever they come, at a request before the run as
// after its last store. So does a run with errors of the positions stored
// without their trims (`untrimmed`, empty when none).
void TellOutcome(bool allOK, bool aborted, const std::vector<std::string>& kept, const std::string& untrimmed) {
  if (!allOK && aborted) {
    for (const std::string& line : AbortedOutcome(kept)) TermWindow::WriteFitting(std::string_view(line));
  } else if (!allOK && !untrimmed.empty()) {
    TermWindow::WriteFitting(std::string_view(untrimmed));
  }
  Alert::Beep();
  Alert::OK(std::string_view(Outcome(allOK, aborted, kept, untrimmed)));
}

// A board the trim pass visits has a reference-gain trim: with all any
// board found, else the active one.
bool AnyRefGainTrim(bool all) {
  if (!all) return T3Panel::HasRefGainTrim();
  for (std::int32_t board = 0; board < T3Base::T3Boards; ++board) {
    if (T3Panel::BoardHasRefGainTrim(board)) return true;
  }
  return false;
}

// A dry run has measured nothing: the operator decides whether the
// default records are stored all the same.
bool StoreDryRun(const Marks& marks) {
  if (T3TestUt::ExecuteTests() || !AnyMarked(marks)) return true;
  if (Alert::YesNo("Dry run: no calibration was measured. Store the default records anyway?", false)) return true;
  Line("Dry run: nothing stored.");
  return false;
}

}  // namespace

void SetCalibrationSteps(const CalibrationSteps& steps) { Steps = steps; }

void SetUnkeptRecordsProc(UnkeptRecordsProc proc) { Unkept = proc; }

// ---- The run -------------------------------------------------------------------

void Tlv4Calibration() { AutoCalibration(false); }

void PK518Calibration() { AutoCalibration(true); }

void AutoCalibration(bool activeOnly) {
  // Nothing it calibrated could be stored.
  if (T3DiskFault::Struck()) {
    const std::string refused = "Calibration refused: " + T3DiskFault::Why() + ": " + T3DiskFault::kRestart + ".";
    TermWindow::WriteFitting(std::string_view(refused));
    Alert::Beep();
    Alert::OK(std::string_view(refused));
    return;
  }
  const std::int32_t board = Board();
  const std::int32_t position = Position();
  const bool background = Tlv3Base::BackgroundEnabled;
  // An abort of an earlier run is not this one's.
  T3TestGraphics::Initialize(false, false, false, false);
  T3TestGraphics::SetRunWorking(true);
  StoredWhole = {};
  TrimsStored = {};
  TrimsNotStored = {};
  Unconfirmed = {};
  T3Tester::TesterModeSave save{};
  T3Tester::SetStart(save);
  bool all = false;
  if ((activeOnly || AllSelector("Calibrate", "10 min", all)) && ScaleIsWritable() &&
      T3TestProbe::RequestRemoveAndShield(true, all)) {
    Tlv3Base::BackgroundEnabled = false;
    DoAutoCalibration(all);
    Tlv3Base::BackgroundEnabled = background;
    T3Panel::SetSelector(position);
    SetTlvBoard(board);
    UpdateAll();
  } else if (RunEnds()) {
    // The abort key or a quit at a question before the run: nothing
    // measured, and the run ends as one cut short later does.
    T3TestGraphics::SetRunWorking(false);
    TellOutcome(false, true, Kept(), "");
  }
  T3TestGraphics::SetRunWorking(false);
  T3Tester::SetEnd(save);
  Sync_GUI_ToAmplProc();
  Mouse::SetArrowCursor();
}

void DoAutoCalibration(bool all) {
  Marks marks{};
  bool allOK = true;
  bool aborted = false;
  bool answering = true;
  TempFilesMade.clear();
  Failures.clear();
  CFastFailed = {};
  StoredWhole = {};
  TrimsStored = {};
  TrimsNotStored = {};
  Unconfirmed = {};
  TermIO::ClearScreen();
  do {
    Mouse::SetWaitCursor();
    answering = PrepareTlv3(false);
    if (!answering) {
      Failures.push_back(std::string("Initialization of ") + T3Base::Title +
                         (ZRV::Stopping() ? " aborted: the program quits." : " FAILED !"));
    }
    const bool ranges = answering && SetResultsAndReadProtocol();
    if (answering && !ranges) Failures.push_back(std::string("The range file \"") + RangesName + "\" was not read.");
    if (!ranges) {
      allOK = false;
      break;
    }
    UpdateAll();
    CalibratePosition(marks, allOK);
  } while (all && !RunEnds() && ActivateNext());
  // Once the run is to end no pass begins and nothing is stored: the chips
  // and files keep the records of before.
  bool ended = RunEnds();
  if (!ended) {
    if (!answering && AnyMarked(marks) && !PrepareMarkedBoard(marks)) marks = {};
    if (T3TestUt::ExecuteTests() && !CalibrateVpOffset(all, marks, aborted)) allOK = false;
    ended = RunEnds();
  }
  T3Select::LoadScaleAndCFast();
  const bool storing = !ended && StoreDryRun(marks);
  if (storing && !StoreScaleAndCFast(all, marks)) {
    allOK = false;
    ended = RunEnds();
  }
  RemoveTempFiles(storing ? marks : Marks{});
  T3Select::UnfreezeAll();
  const bool trimming = allOK && T3TestUt::ExecuteTests() && AnyRefGainTrim(all);
  if (trimming) {
    ended = ended || RunEnds();
    if (!ended && !CalibrateRefGainTrimDac(all, aborted)) allOK = false;
  }
  // The positions whose trims were not stored keep the default trim.
  EndAllHeldRecords();
  if (AnyMarked(Unconfirmed)) allOK = false;
  if (trimming && !RunEnds()) Alert::OK("Please remove anything from the probe and shield the probe input.");
  if (storing && AnyMarked(marks) && !RecordsLast()) allOK = false;
  const std::vector<std::string> kept = Kept();
  const std::string untrimmed = UntrimmedSentence(Untrimmed());
  ResetTlv3(false);
  // A run that the abort key or a quit ended before its outcome was aborted,
  // whatever failed on the way and whatever it had stored, which the
  // outcome names: the key and the quit at one moment read alike. A quit
  // leaves the amplifier uninitialised.
  ended = ended || RunEnds();
  const bool done = allOK && !ended;
  T3TestGraphics::SetRunWorking(false);
  TellOutcome(done, aborted || ended, kept, untrimmed);
}

bool AllSelector(std::span<const char> action, std::span<const char> duration, bool& all) {
  all = false;
  Alert::Beep();
  const std::string act(action.data());
  const std::string takes(duration.data());
  char name[80] = {};
  AppendAmplName(name, true, true);
  std::string message = act + " the " + name + "." + Alert::LF;
  if (!T3Base::IsTlv3N && !HasSelector()) {
    message += "This will take about " + takes + ". Do you want to proceed?";
    return Alert::YesNo(std::string_view(message), true);
  }
  const std::string unit = HasSelector() ? "probe" : "amplifier";
  message += std::string(Alert::LF) + "This will take about " + takes + " for each " + unit + "." + Alert::LF +
             Alert::LF + act + " all or the active " + unit + " only:";
  const int answer = Alert::Choice(std::string_view(message), "Cancel", "Active Only", "All", kAll);
  if (answer == kAll) {
    all = true;
    SelectFirstPosition();
  }
  return answer == kAll || answer == kActiveOnly;
}

namespace {

// The title, with several boards "/" and their count and, for a board
// (from 0; none: -1), ", <n>. amplifier".
std::string AmplName(std::int32_t board) {
  std::string name = T3Base::Title;
  if (T3Base::IsTlv3N) {
    name.append("/").append(std::to_string(T3Types::State.T3Boards));
    if (board >= 0) name.append(", ").append(std::to_string(board + 1)).append(". amplifier");
  }
  return name;
}

}  // namespace

void AppendAmplName(std::span<char> text, bool withBoard, bool withProbe) {
  const std::int32_t board = withBoard ? Board() : -1;
  const std::string name = withProbe ? PositionName(board, Position()) : AmplName(board);
  Strings::Concat(text, std::string_view(name));
}

void AppendBoardName(std::span<char> text, std::int32_t board) { Strings::Concat(text, std::string_view(AmplName(board))); }

// ---- Storing ---------------------------------------------------------------------

bool ScaleIsWritable() {
  Strings::Clear(TempFileName);
  GetDefaultTargetDirectory();
  T3Init::DefaultScaleName(T3Init::ScaleFileName, false);
  const bool toEEPROM = T3EEPROM::IsWriteTarget() && !T3Base::ScaleFromDisk;
  bool created = true;
  if (toEEPROM) {
    MakeTempScaleFileName();
  } else {
    std::int32_t length = 0;
    created = !IOFiles::Lookup(T3Init::ScaleFileName, length);
    Strings::Assign(TempFileName, T3Init::ScaleFileName);
  }
  T3RecordFolders::Settle(TempFileName);
  // The probe is the first step of the save that will put the file in
  // place (IOBytes::SaveFile), given up at once: it makes its own
  // temporary file beside the name and removes it, and touches no file of
  // that name, neither a record nor a temporary file a run cut short left.
  FileReplace::Replacement probe;
  const bool writable = FileReplace::Begin(TempFileName, nullptr, probe);
  if (!writable) {
    Alert::Beep();
    const char* reason = toEEPROM ? "Error creating temporary file,"
                         : created ? "Error creating scale file,"
                                   : "Error writing to scale file,";
    const std::string message = std::string(reason) + Alert::LF + "write access failed:" + Alert::LF + Alert::LF +
                                TempFileName;
    Alert::Choice(std::string_view(message), "Cancel", "", "", kCancel);
  }
  return writable;
}

void GetDefaultTargetDirectory() {
  char directory[kTextSize] = {};
  if (IOBase::ExtractPath(T3Init::ScaleFileName, directory) > 0) return;
  if (!IOFiles::GetDirectory(directory)) Strings::Clear(directory);
  IOBase::ExtendFileName(directory, T3Init::ScaleFileName);
  Strings::Assign(T3Init::CFastFileName, T3Init::ScaleFileName);
  IOFiles::SetDirectory("");
}

bool StoreScaleAndCFast(bool all, Marks& marks) {
  GetDefaultTargetDirectory();
  if (all) SelectFirstPosition();
  bool stored = true;
  do {
    // A store under way completes; once the run is to end none begins.
    if (RunEnds()) {
      ClearMarksFromHere(marks);
      return false;
    }
    if (Mark(marks)) {
      Mark(StoredWhole) = StorePosition();
      stored = stored && Mark(StoredWhole);
    }
  } while (all && ActivateNext());
  return stored;
}

namespace {

// What a request to end waits for while a position's records are being
// written: "<taken>: the records of ... are being written to its EEPROM;
// <ending> ends once they are whole.", in the notebook brought to the front.
void SayStoreWaitedFor(std::string_view taken, std::string_view ending) {
  TermWindow::ToFrontSaying({std::string(taken) + ": the records of " + Storing + " are being written",
                             "to its EEPROM; " + std::string(ending) + " ends once they are whole."});
}

}  // namespace

bool QuitWaitsForStore() {
  if (Storing.empty()) return false;
  if (!QuitToldToWait) SayStoreWaitedFor("Quitting", "the program");
  QuitToldToWait = true;
  return true;
}

bool AbortWaitsForStore() {
  if (Storing.empty()) return false;
  SayStoreWaitedFor("Abort taken", "the run");
  return true;
}

// ---- Passes after the positions --------------------------------------------------

bool CalibrateVpOffset(bool all, Marks& marks, bool& aborted) {
  bool vpOK = false;
  bool anyFailed = false;
  aborted = false;
  if (all) SelectFirstPosition();
  do {
    if (!Mark(marks)) continue;
    const std::int32_t board = Board();
    const std::int32_t position = Position();
    T3Set::InitHardware();
    SetTlvBoard(board);
    if (HasSelector()) T3Panel::SetSelector(position);
    Alert::Beep();
    const std::string name = PositionName();
    Line(name + ": Calibrating VpOffset...");
    if (!T3TestProbe::Request10MOhmResistor()) {
      aborted = true;
      ClearMarksFromHere(marks);
      Line("Calibrating VpOffset aborted!");
      return false;
    }
    TermIO::WriteString(std::string_view(name));
    if (!VpOffsets(false, true)) {
      Mark(marks) = false;
      anyFailed = true;
      Line(": Calibrating VpOffset failed!");
      Failures.push_back(name + ": Calibrating VpOffset failed!");
      continue;
    }
    vpOK = true;
    Line(": Calibrating VpOffset successful.");
    if (HasVrefX2() && !VpOffsetExtendedRange(name)) anyFailed = true;
    // The offsets end in the high range with the model circuit on the
    // probe: a board left so clips, and on the ZRV-24 and ZRV-28, whose one
    // clipping flag (the ZRV-24's also the chips' read-back) serves every
    // board, it failed the next start-up's clipping test or selector read
    // of another board. The position goes back to its power-on state.
    T3Set::InitHardware();
  } while (all && !RunEnds() && ActivateNext());
  if (!anyFailed && !vpOK) Line("No VpOffset Calibration performed.");
  return vpOK && !anyFailed;
}

bool CalibrateRefGainTrimDac(bool all, bool& aborted) {
  bool allOK = true;
  aborted = false;
  if (all) SelectFirstPosition();
  do {
    const std::int32_t board = Board();
    // A board beside the trimmed ones that has no trim of its own.
    if (!T3Panel::BoardHasRefGainTrim(board)) continue;
    const std::int32_t position = Position();
    T3Set::InitHardware();
    SetTlvBoard(board);
    if (HasSelector()) T3Panel::SetSelector(position);
    // Each position's trim goes into its own results, which its protocol
    // file shows beside what its full test measures; the results of the
    // position the pass began at held every position's, and the others'
    // files a trim never measured.
    if (!PointToCurrentBlock()) return false;
    T3TestUt::SelfTestResults& results = *Results;
    const std::string name = PositionName();
    // Its trims could not be stored: the operator is not asked to find them.
    if (T3DiskFault::Struck()) {
      Line(name + ": Calibrating RefGainTrimDac left out: no records are stored after a failed disk step.");
      allOK = false;
      EndHeldRecords();
      continue;
    }
    Line(name + ": Calibrating RefGainTrimDac...");
    if (!T3TestProbe::RequestRefGainTrimDac()) {
      aborted = true;
      Line("Calibrating RefGainTrimDac aborted!");
      return false;
    }
    TermIO::WriteString(std::string_view(name));
    const bool trimmed = T3TestProbe::CalibrateRefGainTrimDac(results.Probe.RefGainTrim);
    // No trims stored (none found, or the store failed): the records stay
    // with the default trim.
    EndHeldRecords();
    if (RunEnds()) {
      aborted = true;
      Line(": Calibrating RefGainTrimDac aborted!");
      return false;
    }
    if (trimmed) {
      Line(": Calibrating RefGainTrimDac successful.");
    } else if (Mark(TrimsNotStored)) {
      // Its store's failure is said, and counted, already.
      allOK = false;
      Line(": Calibrating RefGainTrimDac found the trims; they were not stored.");
    } else {
      allOK = false;
      Line(": Calibrating RefGainTrimDac failed!");
      Failures.push_back(name + ": Calibrating RefGainTrimDac failed!");
    }
  } while (all && ActivateNext());
  return allOK;
}

bool StoreTrims(const T3TestProbe::TrimmedRecords& records) {
  if (!records.standard && !records.extended) return true;
  T3Init::DefaultScaleName(T3Init::ScaleFileName, false);
  Mark(TrimsStored) =
      StoreRecords({records.standard, records.extended, CFastOfStore::kNone, kTrimmedScaleName, kUntrimmed});
  Mark(TrimsNotStored) = !Mark(TrimsStored) && records.standard && records.extended;
  EndHeldRecords();
  return Mark(TrimsStored);
}

bool DoCFastTable() {
  static constexpr std::array<const char*, 5> kReasons = {
      "Unknown error", "Noise suspiciously low", "Noise was high", "Saturation occurred", "Matrix singular"};
  const std::int32_t result =
      Steps.makeCFastTable != nullptr ? Steps.makeCFastTable(ADMeasure::TestWriteMode > 0) : -1;
  if (result == 0) return true;
  const bool known = result > 0 && result < static_cast<std::int32_t>(kReasons.size());
  TermIO::WriteLn();
  Line(std::string(kReasons[known ? static_cast<std::size_t>(result) : 0]) + " while generating C-fast table.");
  return false;
}

// ---- Temporary scale files -------------------------------------------------------

void MakeTempScaleFileName() {
  if (Strings::Length(TempFileName) == 0) Strings::Assign(TempFileName, T3Init::ScaleFileName);
  T3Init::DefaultScaleName(TempFileName, false);
  Strings::Concat(TempFileName, T3RecordFolders::kTemporarySuffix);
}

bool SaveTempScaleFile() {
  MakeTempScaleFileName();
  TempFileRefusal.clear();
  std::span<std::byte> image;
  if (!T3ScaleFiles::ScaleToFile(T3Scale::Scale, image)) return false;
  NoteTempFile();
  return IOBytes::SaveFile(TempFileName, nullptr, static_cast<std::int32_t>(image.size()), image.data());
}

bool LoadTempScaleFile() {
  MakeTempScaleFileName();
  TempFileRefusal.clear();
  std::int32_t count = T3Init::kFileBufferSize;
  if (!IOBytes::LoadFile(TempFileName, nullptr, count, T3Init::FileBuffer.data())) return false;
  char fileSerial[16] = {};
  char fileLetter = 0;
  const std::span<std::byte> file(reinterpret_cast<std::byte*>(T3Init::FileBuffer.data()),
                                  static_cast<std::size_t>(count));
  if (!T3ScaleFiles::FileToScale(file, T3Scale::Scale, sizeof(T3Scale::Scale), T3Base::SerialNumber,
                                 T3Base::BoardVersion, fileSerial, fileLetter)) {
    char refusal[512] = {};
    T3Init::ConflictErrorOfFile("SCALE", fileSerial, fileLetter, TempFileName, refusal);
    TempFileRefusal = refusal;
    return false;
  }
  T3Init::ReportChangedFile(TempFileName);
  return true;
}

bool SaveTempVrefX2ScaleFile() { return WithVrefX2Forced(SaveTempScaleFile); }

bool LoadTempVrefX2ScaleFile() { return WithVrefX2Forced(LoadTempScaleFile); }

void DeleteTempScaleFiles() {
  static constexpr auto kDelete = [] {
    MakeTempScaleFileName();
    return IOFiles::Delete(TempFileName);
  };
  kDelete();
  WithVrefX2Forced(kDelete);
}

// ---- Boards and positions --------------------------------------------------------

bool PrepareTlv3(bool loadScale) {
  T3Panel::SetCFastHigh(false);
  T3Panel::SetVrefX2(false);
  bool failed = false;
  bool quit = false;
  Tlv3Init::InitializeAndCheckForLife(T3Base::AmplKind, true, T3Base::AllowSecondRack, loadScale, false, failed,
                                      quit);
  if (failed) {
    // One cut short by the quit has said so.
    if (!ZRV::Stopping()) Line(std::string("Initialization of ") + T3Base::Title + " FAILED !");
    // The board is no longer read: the items that need it are not offered.
    UpdateVersionMenu();
    Mouse::SetArrowCursor();
    return false;
  }
  T3Tester::TesterModeSave save{};
  T3Tester::SetStart(save);
  return true;
}

void ResetTlv3(bool announce, std::string_view lastLine, std::string_view said) {
  ReinitializeTlv3();
  TellReinitialized(announce, lastLine, said);
}

void ReinitializeTlv3() {
  const std::int32_t board = Board();
  T3Panel::GetDefaultState();
  T3Panel::LoadTheState();
  Tlv3Base::ResetProc();
  bool failed = false;
  bool quit = false;
  Tlv3Init::InitializeAndCheckForLife(T3Base::AmplKind, false, T3Base::AllowSecondRack, true, false, failed, quit);
  ZRVBase::SpinCursor = false;
  T3Panel::LoadTheState();
  if (Board() != board) SetTlvBoard(board);
  Tlv3Base::ResetProc();
  UpdateVersionMenu();
  Mouse::SetArrowCursor();
}

void TellReinitialized(bool announce, std::string_view lastLine, std::string_view said) {
  if (!lastLine.empty()) TermIO::WriteLine(lastLine);
  std::string text(said);
  // One a quit cut short has said so.
  if (announce && !ZRV::Stopping()) text += (text.empty() ? "" : Alert::LF) + std::string("Amplifier re-initialized!");
  if (!text.empty()) Alert::OK(std::string_view(text));
}

bool ActivateNext() {
  if (HasSelector()) {
    if (Position() < T3Base::MaxSelectors) {
      T3Panel::SetSelector(Position() + 1);
      return true;
    }
    T3Panel::SetSelector(1);
  }
  if (Board() + 1 >= T3Base::T3Boards) return false;
  SetTlvBoard(Board() + 1);
  return true;
}

void SetTlvBoard(std::int32_t board) {
  T3Panel::SetT3Board(board);
  T3Tester::TesterModeSave save{};
  T3Tester::SetStart(save);
}

void UpdateAll() {
  ModDialog::Update(&Tlv3Base::Dialog);
  TermWindow::Update();
}

}  // namespace T3CalibMenu
