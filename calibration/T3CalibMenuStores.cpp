// The calibration run's stores: each marked position's records to its
// board's chip, its files, or both, as one; the held records of the
// positions whose trims follow; and the run's book of them, with the
// lines said of each (T3CalibMenuStores.h).
#include "calibration/T3CalibMenuStores.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
#include "calibration/T3CalibMenu.h"
#include "foundation/FileReplace.h"
#include "foundation/IOBase.h"
#include "foundation/IOBytes.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "terminal/TermWindow.h"

namespace T3CalibMenu {

namespace RunStores {

namespace {

using Marks = PositionMarks;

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
// The positions whose records' store ended but for the removal of its
// chip store's journal (refused, or not confirmed): the chip and the
// files keep the new records, and the next start removes the journal.
PositionMarks ChipJournalLeft{};
// The position whose records are being stored, while they are; and
// whether a quit was told that it waits for them.
std::string Storing;
bool QuitToldToWait = false;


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
constexpr char kUnendedStore[] = "The records' store did not end whole";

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
    Line(ToFiles() ? std::string("Scale file '").append(file).append("' saved.")
                    : std::string(record).append(" record saved."));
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
  // The chip's: the new records for good, which the files keep too, its
  // store's journal left behind: it stays, or (kNewJournalMayReturn) its
  // removal the disk did not confirm. A start that finds it ends the
  // store: the chip keeps them (T3EEPROM).
  kNewJournalStays,
  kNewJournalMayReturn,
};

// The target keeps the new records, whatever the next start finds.
bool KeepsNew(Holding holding) {
  return holding == Holding::kNew || holding == Holding::kNewJournalStays ||
         holding == Holding::kNewJournalMayReturn;
}

// The next start puts back what the target held before.
bool GoesBack(Holding holding) {
  return holding == Holding::kNewForNow || holding == Holding::kNewMaybe || holding == Holding::kBackLater;
}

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
    case Holding::kNewJournalStays:
      return "keeps the new records; the next start removes its store's journal, and says so";
    case Holding::kNewJournalMayReturn:
      return "keeps the new records; where a power cut brings its store's journal back, the next start removes it, "
             "and says so";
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
  // Its store's journal names the blocks of before the store, or of
  // before the held store it went on in.
  if (chip) {
    return before + " could not all be put back on the EEPROM (" + chipWhy + "): the next start puts back the " +
           "records of before, and says so";
  }
  return "the files of before could not all be put back: the next start puts them back";
}

// What the position's targets hold, one sentence: both at once where they
// hold alike.
std::string HoldsSaid(const Holds& holds, const std::string& before) {
  if (holds.chip && holds.files && holds.onChip == holds.inFiles && holds.onChip != Holding::kBackLater) {
    return "the EEPROM and the files " + HoldsWords(holds.onChip, false, before);
  }
  if (holds.chip && holds.files && KeepsNew(holds.onChip) && holds.inFiles == Holding::kNew) {
    return std::string("the EEPROM and the files keep the new records; ") +
           (holds.onChip == Holding::kNewJournalStays
                ? "the next start removes the EEPROM store's journal, and says so"
                : "where a power cut brings the EEPROM store's journal back, the next start removes it, and says so");
  }
  std::string words;
  if (holds.chip) words = TargetHolds(true, holds.onChip, before, holds.chipWhy);
  if (holds.files) words += (words.empty() ? "" : "; ") + TargetHolds(false, holds.inFiles, before, holds.chipWhy);
  return words;
}

// What failed, and why: "Scale file failed to store (disk full)".
std::string FailureSaid(const StoreFailure& failure) {
  return failure.why.empty() ? failure.what : failure.what + " (" + failure.why + ")";
}

// The next start puts back what one of the targets held before.
bool AnyGoesBack(const Holds& holds) {
  return (holds.chip && GoesBack(holds.onChip)) || (holds.files && GoesBack(holds.inFiles));
}

// A store that failed: the position's line, kept for the final alert (and
// named there first where the next start changes its records), saying
// what each target holds and what the next start does with it. Where a
// target holds new records that the next start puts back, the position was
// not stored, and is counted apart.
void ReportFailed(std::int32_t board, std::int32_t slot, const std::string& failed, const Holds& holds,
                  const std::string& before) {
  const auto unconfirmed = [](Holding holding) {
    return holding == Holding::kNewForNow || holding == Holding::kNewMaybe;
  };
  const auto b = static_cast<std::size_t>(board);
  const auto s = static_cast<std::size_t>(slot);
  if ((holds.chip && unconfirmed(holds.onChip)) || (holds.files && unconfirmed(holds.inFiles))) {
    Unconfirmed[b][s] = true;
  }
  if (holds.chip && (holds.onChip == Holding::kNewJournalStays || holds.onChip == Holding::kNewJournalMayReturn)) {
    ChipJournalLeft[b][s] = true;
  }
  FailedLine(PositionName(board, slot) + ": " + failed + ": " + HoldsSaid(holds, before) + ".", AnyGoesBack(holds));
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

// What the end of a chip store's journal left where the files hold the
// same records for good.
Holding JournalLeft(FileReplace::Ended ended) {
  return ended == FileReplace::Ended::kKept ? Holding::kNewJournalStays : Holding::kNewJournalMayReturn;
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
      // The chip goes with the files: back now, or with them at the next
      // start (where a power cut brings the files' journal back, the
      // chip's stays to go back with them).
      if (holds.inFiles == Holding::kNewForNow || holds.inFiles == Holding::kNewMaybe) {
        T3EEPROM::KeepStore();
        holds.onChip = holds.inFiles;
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
  if (holds.files) {
    holds.onChip = JournalLeft(ended);
    return Fails(failure, kUnendedStore);
  }
  holds.onChip = Unended(ended);
  return Fails(failure, kUnconfirmedStore);
}

// How a position's store ended: what failed (nothing: `failure.what`
// empty), what each target holds, and whether every target keeps the new
// records (all of them, whatever the next start finds).
struct StoreEnd {
  StoreFailure failure;
  Holds holds;
  bool kept = false;
  bool Failed() const { return !failure.what.empty(); }
};

// The active position's records to their targets. Where trims follow,
// what was stored is held with the position's records stored before it.
// A request to end waits for the store while it writes
// (QuitWaitsForStore); the live scale record is as it was. The notebook's
// lines are the caller's (Report).
StoreEnd StoreRecords(const PositionRecords& records) {
  Storing = PositionName();
  QuitToldToWait = false;
  const T3Scale::ScaleRecord live = T3Scale::Scale;
  StoreEnd end{{}, StoreTargets()};
  const bool stored = StoreOnTargets(records, end.failure, end.holds);
  T3Scale::Scale = live;
  Storing.clear();
  end.kept = stored || ((!end.holds.chip || KeepsNew(end.holds.onChip)) &&
                        (!end.holds.files || KeepsNew(end.holds.inFiles)));
  return end;
}

// The active position's lines of its store: each record saved, or what
// failed and what each target holds.
void Report(const PositionRecords& records, const StoreEnd& end) {
  TermIO::WriteLn();
  if (end.Failed()) {
    ReportFailed(Board(), Position(), FailureSaid(end.failure), end.holds, records.before);
  } else {
    ReportStored(records);
  }
}

// The held records of the position (board, probe slot) end: they stay as
// they are stored, on its chip and in its files together. The files'
// journal goes first, then the chip store's, and what the files' sets kept
// beside them last (a start removes that too). Where the files' journal
// stays (or a power cut may bring it back), the chip's stays too, for the
// next start to put both back (or end both); a chip store's journal left
// beside files that keep the new records the next start ends, keeping the
// chip as it is. Where either did not end whole, the line says so: of the
// trims' store that failed on them (`failedTrims`, nil for none), at once,
// which that store left unsaid; else unless the position's store said it.
void EndHeldRecordsOf(std::int32_t board, std::int32_t slot, const StoreEnd* failedTrims = nullptr) {
  const auto b = static_cast<std::size_t>(board);
  const auto s = static_cast<std::size_t>(slot);
  Holds holds(T3EEPROM::HoldsStore(board) && slot == 0, false);
  std::string why;
  const auto files = HeldFiles.find({board, slot});
  if (files != HeldFiles.end()) {
    holds.files = true;
    std::string folder;
    const FileReplace::Ended released = FileReplace::EndHeld(files->second, folder);
    if (released != FileReplace::Ended::kGone) {
      T3DiskFault::Note(folder, IOBase::Result);
      why = FileError(folder);
      holds.inFiles = Unended(released);
    }
  }
  if (holds.chip && holds.files && holds.inFiles != Holding::kNew) {
    T3EEPROM::KeepHeldStore(board);
    holds.onChip = holds.inFiles;
  } else if (holds.chip) {
    std::string chipWhy;
    const FileReplace::Ended ended = T3EEPROM::EndHeldStore(board, chipWhy);
    if (ended != FileReplace::Ended::kGone) {
      // A chip that does not keep its blocks has those of before back at
      // the next start, whatever the files hold.
      const bool keeps = T3EEPROM::Unkept(board).empty();
      holds.onChip = holds.files && keeps ? JournalLeft(ended) : Unended(ended);
      if (why.empty()) why = chipWhy;
    }
  }
  if (files != HeldFiles.end()) {
    FileReplace::LetGo(files->second);
    HeldFiles.erase(files);
  }
  const bool ended = (!holds.chip || holds.onChip == Holding::kNew) && (!holds.files || holds.inFiles == Holding::kNew);
  const bool goesBack = AnyGoesBack(holds);
  std::string unended = std::string(goesBack ? kUnconfirmedStore : kUnendedStore) + " (" + why + ")";
  if (failedTrims != nullptr) {
    // Its targets hold what that store left them, once the hold ended
    // whole; else what the hold's end left, and that store of those it
    // took out of the hold.
    std::string failed = FailureSaid(failedTrims->failure);
    if (ended) {
      ReportFailed(board, slot, failed, failedTrims->holds, kUntrimmed);
      return;
    }
    Holds said = holds;
    if (!said.chip && failedTrims->holds.chip) {
      said.chip = true;
      said.onChip = failedTrims->holds.onChip;
      said.chipWhy = failedTrims->holds.chipWhy;
    }
    if (failed != unended) {
      unended[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(unended[0])));
      failed += "; " + unended;
    }
    ReportFailed(board, slot, failed, said, kRecordsOfBefore);
    return;
  }
  if (ended || Unconfirmed[b][s]) return;
  ReportFailed(board, slot, unended, holds, kRecordsOfBefore);
}

}  // namespace

void EndHeldRecords() { EndHeldRecordsOf(Board(), Position()); }

void EndAllHeldRecords() {
  std::set<std::pair<std::int32_t, std::int32_t>> positions;
  for (const auto& [position, files] : HeldFiles) positions.insert(position);
  for (std::int32_t board = 0; board < static_cast<std::int32_t>(T3Select::kBoards); ++board) {
    if (T3EEPROM::HoldsStore(board)) positions.insert({board, 0});
  }
  for (const auto& [board, slot] : positions) EndHeldRecordsOf(board, slot);
}

namespace {

// One marked position's records, stored as one, and its lines. TRUE when
// every target took every record and nothing failed; the position counts
// as stored whole where every target keeps the new records.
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
  const StoreEnd end = StoreRecords(records);
  Report(records, end);
  EndTempFiles(end.kept);
  Mark(StoredWhole) = end.kept;
  return !end.Failed();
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
  if (T3Base::IsTlv3N) text.append("/").append(std::to_string(T3Base::T3Boards));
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

// The sentence naming the positions whose store the disk did not confirm;
// empty when there are none.
std::string UnconfirmedSentence() {
  const std::string positions = Positions(Unconfirmed);
  if (positions.empty()) return {};
  return "New records whose store the disk did not confirm, which the next start may put back: " + positions + ".";
}

// The sentence naming the positions whose chip store's journal stays
// beside the new records they keep; empty when there are none.
std::string ChipJournalLeftSentence() {
  const std::string positions = Positions(ChipJournalLeft);
  if (positions.empty()) return {};
  return "New records kept, whose EEPROM store's journal the next start removes: " + positions + ".";
}

}  // namespace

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
  const std::string unconfirmed = UnconfirmedSentence();
  if (stored.empty() && withoutTrims.empty() && unconfirmed.empty()) {
    return {"No new records stored: every position keeps its records of before."};
  }
  std::vector<std::string> kept;
  if (!stored.empty()) kept.push_back("New records stored whole: " + stored + ".");
  if (!withoutTrims.empty()) kept.push_back(withoutTrims);
  if (!unconfirmed.empty()) kept.push_back(unconfirmed);
  if (!EveryPositionStored()) kept.emplace_back("Every other position keeps its records of before.");
  return kept;
}

void Forget() {
  CFastFailed = {};
  StoredWhole = {};
  TrimsStored = {};
  TrimsNotStored = {};
  Unconfirmed = {};
  ChipJournalLeft = {};
}

void CFastTableFailed() { Mark(CFastFailed) = true; }

bool AnyStoreUnended() { return AnyMarked(Unconfirmed) || AnyMarked(ChipJournalLeft); }

bool TrimsFoundNotStored() { return Mark(TrimsNotStored); }

std::vector<std::string> FirstSaid() {
  std::vector<std::string> said;
  for (std::string sentence : {UntrimmedSentence(Untrimmed()), UnconfirmedSentence()}) {
    if (!sentence.empty()) said.push_back(std::move(sentence));
  }
  return said;
}

std::string NextStartSaid() {
  std::string said;
  for (const std::string& sentence : {UnconfirmedSentence(), ChipJournalLeftSentence()}) {
    if (!sentence.empty()) said += (said.empty() ? "" : " ") + sentence;
  }
  return said;
}

}  // namespace RunStores

using namespace RunStores;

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
    if (Mark(marks)) stored = StorePosition() && stored;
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

bool StoreTrims(const T3TestProbe::TrimmedRecords& records) {
  if (!records.standard && !records.extended) return true;
  T3Init::DefaultScaleName(T3Init::ScaleFileName, false);
  const PositionRecords trims{records.standard, records.extended, CFastOfStore::kNone, kTrimmedScaleName, kUntrimmed};
  const StoreEnd end = StoreRecords(trims);
  Mark(TrimsStored) = !end.Failed();
  Mark(TrimsNotStored) = end.Failed() && records.standard && records.extended;
  // A store that failed is said once its hold has ended, what that left.
  if (end.Failed()) {
    TermIO::WriteLn();
    EndHeldRecordsOf(Board(), Position(), &end);
  } else {
    Report(trims, end);
    EndHeldRecords();
  }
  return Mark(TrimsStored);
}

}  // namespace T3CalibMenu
