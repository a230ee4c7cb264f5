// The Calibrate menu's calibration run: every position calibrated in turn,
// the pipette-offset pass, the store (T3CalibMenuStores.cpp), the
// reference-gain trim, the re-initialisation and one final alert; and the
// small procedures the runs share.
//
// The run's marks (Marks) are indexed by board and selector position, 0
// being a board without a selector; the storage slots are T3Select's and
// the results blocks T3TestUt's, each reached through their own modules.
#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "acquisition/ZRVBase.h"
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
#include "calibration/T3CalibMenuStores.h"
#include "calibration/Tlv3Base.h"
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

constexpr int kCancel = 1;
constexpr int kActiveOnly = 2;
constexpr int kAll = 3;

// Why the temporary file last saved or loaded was refused, with its name;
// empty when it was taken, or could not be written or read (the file
// error then says why).
std::string TempFileRefusal;

CalibrationSteps Steps;
UnkeptRecordsProc Unkept = nullptr;

// What failed in this run, as the notebook says it, for the final alert:
// the lines named first ahead of the others, each in their order.
std::vector<std::string> Failures;
std::size_t FirstFailures = 0;

// The temporary files a run made, each with its position and full path:
// the run removes those of the positions it does not store (a failed
// store keeps and names its own).
struct TempFile {
  std::int32_t board;
  std::int32_t position;
  std::string path;
};
std::vector<TempFile> TempFilesMade;

std::string AmplName(std::int32_t board);

}  // namespace

namespace RunStores {

std::string FileError(const std::string& name) {
  char why[81] = {};
  IOFiles::Message(IOBase::Result, why);
  return "\"" + name + "\": " + why;
}

// One read whole but refused says why, and which file (every board,
// position and stimulus range has its own); else the file error.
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

std::string PositionName(std::int32_t board, std::int32_t slot) {
  std::string name = AmplName(board);
  if (HasSelector()) name += ", " + std::to_string(slot) + ". probe";
  return name;
}

std::string PositionName() { return PositionName(Board(), Position()); }

void Line(const std::string& text) {
  // A notebook record holds what TermIO's pending line does: a longer line
  // goes on in the records after it, indented, broken between words, so
  // that the notebook keeps it whole.
  constexpr std::size_t kRecord = sizeof TermIO::BufferString - 1;
  constexpr std::string_view kGoesOn = "    ";
  std::string_view rest(text);
  for (std::string_view indent;; indent = kGoesOn) {
    const std::size_t room = kRecord - indent.size();
    if (rest.size() <= room) {
      TermIO::WriteLine(std::string_view(std::string(indent).append(rest)));
      return;
    }
    std::size_t cut = rest.rfind(' ', room);
    if (cut == std::string_view::npos || cut == 0) cut = room;
    TermIO::WriteLine(std::string_view(std::string(indent).append(rest.substr(0, cut))));
    rest.remove_prefix(cut);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
  }
}

bool RunEnds() { return T3TestGraphics::RunEnds(); }

void FailedLine(const std::string& text, bool first) {
  Line(text);
  if (first) {
    Failures.insert(Failures.begin() + static_cast<std::ptrdiff_t>(FirstFailures++), text);
  } else {
    Failures.push_back(text);
  }
}

void SelectFirstPosition() {
  SetTlvBoard(0);
  if (HasSelector()) T3Panel::SetSelector(1);
}

void ClearMarksFromHere(PositionMarks& marks) {
  for (std::size_t slot = static_cast<std::size_t>(Position()); slot < T3Select::kSlots; ++slot) {
    marks[static_cast<std::size_t>(Board())][slot] = false;
  }
  for (std::size_t board = static_cast<std::size_t>(Board()) + 1; board < T3Select::kBoards; ++board) {
    marks[board].fill(false);
  }
}

bool AnyMarked(const PositionMarks& marks) {
  for (const auto& board : marks) {
    for (bool marked : board) {
      if (marked) return true;
    }
  }
  return false;
}

}  // namespace RunStores

using namespace RunStores;

namespace {

using Marks = PositionMarks;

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
    CFastTableFailed();
    allOK = false;
    return true;
  }
  T3Select::FreezeCFast();
  Line(name + ": Generating CFast Table successful!");
  return true;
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

// A temporary file of the run removed; the notebook names one that cannot
// be, and why.
void RemoveTempFile(const std::string& path) {
  constexpr std::int16_t kNotFound = -43;
  if (IOFiles::Delete(path) || IOFiles::GetError() == kNotFound) return;
  char why[81] = {};
  IOFiles::Message(IOFiles::GetError(), why);
  Line("Temporary file '" + path + "' could not be removed: " + why);
}

// The temporary files of every position that was not stored.
void RemoveTempFiles(const Marks& stored) {
  for (const TempFile& file : TempFilesMade) {
    if (!stored[static_cast<std::size_t>(file.board)][static_cast<std::size_t>(file.position)]) {
      RemoveTempFile(file.path);
    }
  }
  TempFilesMade.clear();
}

// The folder a file name lies in, resolved as every file name is.
std::filesystem::path FolderOf(std::span<const char> name) {
  char full[kTextSize] = {};
  IOBase::ExtendFileName(name, full);
  const std::filesystem::path folder = std::filesystem::path(full).parent_path();
  return folder.empty() ? "." : folder;
}

// The temporary file lies in a folder the active position's records are
// stored in: beside its records' files, or its chip's block backups and
// store journals (plain names, in the current folder).
bool TempFileBesideRecords() {
  const std::filesystem::path folder = FolderOf(TempFileName);
  std::error_code error;
  return (!T3EEPROM::IsReadTarget() && std::filesystem::equivalent(folder, FolderOf(T3Init::ScaleFileName), error)) ||
         (T3EEPROM::IsWriteTarget() && std::filesystem::equivalent(folder, FolderOf("EEPROM"), error));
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

// A run cut short: that it was, then what it kept, a sentence a line.
std::vector<std::string> AbortedOutcome(const std::vector<std::string>& kept) {
  std::vector<std::string> lines = {"Calibration aborted."};
  lines.insert(lines.end(), kept.begin(), kept.end());
  return lines;
}

// The final alert's text: the outcome and, after errors, the positions
// whose records are not what a calibration measured (`first`) and what
// failed (the first few, those of the positions whose records the next
// start changes first; the notebook holds them all).
std::string Outcome(bool allOK, bool aborted, const std::vector<std::string>& kept,
                    const std::vector<std::string>& first) {
  if (allOK) return "Calibration successful.";
  if (aborted) {
    std::string text;
    for (const std::string& line : AbortedOutcome(kept)) text += (text.empty() ? "" : Alert::LF) + line;
    return text;
  }
  constexpr std::size_t kNamed = 6;
  std::string text = "Some errors occurred during the calibration!";
  for (const std::string& sentence : first) text += Alert::LF + sentence;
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
// after its last store. So does a run with errors of the positions whose
// records are not what a calibration measured (`first`, RunStores::
// FirstSaid).
void TellOutcome(bool allOK, bool aborted, const std::vector<std::string>& kept,
                 const std::vector<std::string>& first) {
  const std::vector<std::string> said = aborted ? AbortedOutcome(kept) : first;
  if (!allOK) {
    for (const std::string& line : said) TermWindow::WriteFitting(std::string_view(line));
  }
  Alert::Beep();
  Alert::OK(std::string_view(Outcome(allOK, aborted, kept, first)));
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

bool RefusedAfterADiskFault(std::string_view run) {
  if (!T3DiskFault::Struck()) return false;
  const std::string refused = std::string(run) + " refused: " + T3DiskFault::Refusal();
  TermWindow::WriteFitting(std::string_view(refused));
  Alert::Beep();
  Alert::OK(std::string_view(refused));
  return true;
}

void AutoCalibration(bool activeOnly) {
  // Nothing it calibrated could be stored.
  if (RefusedAfterADiskFault("Calibration")) return;
  const std::int32_t board = Board();
  const std::int32_t position = Position();
  const bool background = Tlv3Base::BackgroundEnabled;
  // An abort of an earlier run is not this one's.
  T3TestGraphics::Initialize(false, false, false, false);
  T3TestGraphics::SetRunWorking(true);
  Forget();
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
    TellOutcome(false, true, Kept(), {});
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
  FirstFailures = 0;
  Forget();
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
  if (AnyStoreUnended()) allOK = false;
  if (T3DiskFault::Struck()) T3DiskFault::NoteNextStart(NextStartSaid());
  if (trimming && !RunEnds()) Alert::OK("Please remove anything from the probe and shield the probe input.");
  if (storing && AnyMarked(marks) && !RecordsLast()) allOK = false;
  const std::vector<std::string> kept = Kept();
  const std::vector<std::string> first = FirstSaid();
  ResetTlv3(false);
  // A run that the abort key or a quit ended before its outcome was aborted,
  // whatever failed on the way and whatever it had stored, which the
  // outcome names: the key and the quit at one moment read alike. A quit
  // leaves the amplifier uninitialised.
  ended = ended || RunEnds();
  const bool done = allOK && !ended;
  T3TestGraphics::SetRunWorking(false);
  TellOutcome(done, aborted || ended, kept, first);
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
    } else if (TrimsFoundNotStored()) {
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
  if (IOBytes::SaveFile(TempFileName, nullptr, static_cast<std::int32_t>(image.size()), image.data())) return true;
  // A failed step beside the records (a flush of their folder) is a
  // failed disk step of their stores; elsewhere only the board's.
  if (TempFileBesideRecords()) T3DiskFault::Note(std::string_view(TempFileName), IOBase::Result);
  return false;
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
    char path[kTextSize] = {};
    IOBase::ExtendFileName(TempFileName, path);
    RemoveTempFile(path);
    return true;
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
