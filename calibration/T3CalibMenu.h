// The "Calibrate" menu: the calibration program's work on one menu, the
// runs behind its items, and the start and end of the test modules.
//
// Menu (T3CalibMenu.cpp). Install builds the menu, UpdateVersionMenu is the
// only place that enables, checks and renames its items; it runs after
// Install, after every type change and initialisation of the main dialog
// and after every re-initialisation or failed preparation of a run.
//
// Calibration run (T3CalibMenuRun.cpp). "Calibrate" calibrates the active
// position or every board and probe-selector position in one fixed order
// (board 0 first; on a board with a selector its positions 1 to
// T3Base::MaxSelectors; then the next board), stores the calibrated
// positions' records and re-initialises the amplifier; one final alert
// reports the outcome. Three numberings meet there and stay apart: the
// run's marks by board and position (0 the board itself), the results
// blocks by T3Select::GetSelectorIndex, the storage slots by position.
//
// Protocol files (T3CalibMenuProtocol.cpp). Every position's results block
// gets the range file's limits before it is used, and can be written as a
// protocol file "Selftest[-board][_position].txt" and printed.
//
// Everything runs on the main thread inside a menu command; the operator
// answers modal alerts, and every step leaves a line in the notebook.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "amplifier/T3Scale.h"
#include "amplifier/T3Select.h"
#include "calibration/T3TestUt.h"
#include "dialogs/ModDialogUt.h"
#include "selftest/T3TestProbe.h"

namespace T3CalibMenu {

// ==== Menu ====================================================================

inline constexpr int kTextSize = 256;

// The menu; 0 when not installed.
extern int Menu;
// Item numbers of the items only the menu of its own has; 0 = not in the
// menu.
extern int iJoinUnits;
extern int iSplitUnits;
extern int iWriteFPGA;
extern int iWriteFirmware;
extern int iUpgradeVersion;
extern int iIdentify;
extern int iWriteInfo;
// Run at the end of every run, to bring the user interface in line with the
// amplifier; Install sets it.
extern ModDialogUt::Proc Sync_GUI_ToAmplProc;

// The results block the runs work on (board 0's slot 0 after Install).
extern T3TestUt::MuxTestResults* MuxTest;
extern T3TestUt::SelfTestResults* Results;
extern T3TestUt::HFRangeResults* HFResults;

// Menu and item numbers 0, Sync_GUI_ToAmplProc the empty procedure, the
// protocol path and the temporary file name empty, the results pointers
// nil.
void InitModule();
// Deletes the menu when it exists, then InitModule.
void Shutdown();
// Once at start: InitModule, the test modules (T3Tester::InitAllModules),
// QRN55Tools::InitModule.
void InitTesterModules();
// At the end: Shutdown, the HF calibration's heap, the test plot window,
// the results blocks.
void ShutdownTesterModules();

// The results blocks with the HF limits 0.02 and 0.025 and board 0's slot
// 0 as the current one, the range file's name, the test flags cleared,
// the runs' word on the abort key taken in a store (AbortWaitsForStore),
// then the menu: a submenu of the amplifier menu's calibration item
// (asSubmenu: items 1 to 10), else a menu of its own at the end of the
// menu bar (19 items); syncProc becomes Sync_GUI_ToAmplProc; firmwareProc
// and boardVersionProc are the items "Upgrade Firmware" and "Upgrade Board
// Version". Ends with UpdateVersionMenu.
void Install(bool asSubmenu, ModDialogUt::Proc syncProc, ModDialogUt::Proc firmwareProc,
             ModDialogUt::Proc boardVersionProc);
// Enables, checks and names the items from the state of the amplifier and
// the interface; those that work on the board or store its records
// (Calibrate, Full Test, the external corrections, the scale source, Save
// Protocol) only while a start-up has read it (Tlv3Base::AmplifierRead).
// Nothing while the menu is not installed.
void UpdateVersionMenu();
// The amplifier's AD/DA board is the QRN 5+5.
bool EnableQRN55Functions();
// The boards may take the upgraded version record: amplifier kind TLV 3 or
// later with version letter 'F'.
bool EnableUpgradeVersion();
// When itemNumber is 0 it takes count and count grows by one; a number
// already given stays.
void NextMenu(int& itemNumber, int& count);
// Appends the item and binds its procedure when number > 0.
void AppendMenuItemAndProc(int number, std::span<const char> text, ModDialogUt::Proc proc);

// ==== Calibration run =========================================================

// The automatic calibration the run drives, one position at a time: the
// whole step sequence with the HF calibration into the position's HF
// results, the doubled-reference stimulus range, the pipette-offset
// corrections (freezeFirst, useStored), and the C-fast table (0 success,
// 1 noise suspiciously low, 2 noise high, 3 saturation, 4 matrix
// singular). A step not registered fails.
struct CalibrationSteps {
  bool (*calibAll)(T3TestUt::HFRangeResults& hf) = nullptr;
  bool (*calibVrefX2)() = nullptr;
  bool (*vpOffsets)(bool freezeFirst, bool useStored) = nullptr;
  std::int32_t (*makeCFastTable)(bool verbose) = nullptr;
};
void SetCalibrationSteps(const CalibrationSteps& steps);
// What keeps the records a run stored from lasting where the chips' own
// read-back cannot show it (the simulated chips' state files that are not
// written: SimulatedHardware::UnkeptRecords), a text each; none when all
// will last. Nil (the default): nothing can.
using UnkeptRecordsProc = std::vector<std::string> (*)();
void SetUnkeptRecordsProc(UnkeptRecordsProc proc);

// After a failed disk step of a records store in this run (T3DiskFault),
// a run of the menu (`run`: "Calibration", "Full Test") is refused before
// it asks or measures anything: the notebook and an alert say why ("<run>
// refused: ...", the file or folder, the error and what a restart does);
// TRUE then.
bool RefusedAfterADiskFault(std::string_view run);

// The "Calibrate" item: AutoCalibration(FALSE).
void Tlv4Calibration();
// The active position only: AutoCalibration(TRUE).
void PK518Calibration();
// The frame of a run: unless activeOnly the all-or-active question
// ("10 min"); the scale must be writable; the probe emptied and shielded;
// background processing off around DoAutoCalibration; the board and
// position of before selected again; Sync_GUI_ToAmplProc. Cancel, a scale
// that cannot be written and Abort end it before anything is measured,
// without a final alert; the abort key or a quit there ends it as one that
// cuts the run short later does (see DoAutoCalibration): "Calibration
// aborted." and that every position keeps its records of before, in the
// notebook and the final alert. An abort of an earlier run is forgotten
// first (TestBase::Aborted). The run works
// (T3TestGraphics::SetRunWorking) until its outcome is known. After a
// failed disk step of a records store in this run nothing it calibrated
// could be stored: it is refused (RefusedAfterADiskFault).
void AutoCalibration(bool activeOnly);
// The run proper over the active position or (all) every position from the
// active one on. A position whose steps succeed is marked; marked
// positions get the pipette-offset pass and are stored, each record whose
// own step succeeded (a C-fast table that failed leaves the one stored
// before); the amplifier is re-initialised; the final alert is
// "Calibration successful." when every position and pass succeeded and
// every record stored will last, "Calibration aborted." after an Abort,
// else "Some errors occurred during the calibration!" with the steps that
// failed and the records that will not last. A failed preparation or
// range file ends the position loop as an error; after a board that does
// not answer, the first marked position's board is prepared again before
// the passes (none is stored when it does not answer either). A dry run
// (T3TestUt::ExecuteTests FALSE) asks before storing. Once the operator
// aborts the run (the abort key) or the program is asked to quit
// (T3TestGraphics::RunEnds), no further position, pass or store begins (a
// store under way completes), what was cut short reads "aborted" in the
// notebook, and the final alert, after the re-initialisation that brings
// back the records the chips hold, is "Calibration aborted." with the
// positions whose new records were stored whole ("New records stored
// whole: TLV4_USB/2, amplifier 1.") and that every other position keeps
// its records of before; the notebook's last line says the same. The key
// and the quit read alike wherever they come before that alert, after the
// last store too.
void DoAutoCalibration(bool all);

// The question before a run. With several boards or a probe selector the
// choice "Cancel", "Active Only", "All" (All selects board 0 and position
// 1 and sets all); otherwise "This will take about <duration>. Do you want
// to proceed?". FALSE for Cancel or No.
bool AllSelector(std::span<const char> action, std::span<const char> duration, bool& all);
// Appends the title, "/" and the board count of several boards, with
// withBoard ", <n>. amplifier", with withProbe and a selector
// ", <p>. probe".
void AppendAmplName(std::span<char> text, bool withBoard, bool withProbe);
// The same of the given board (from 0), without the probe.
void AppendBoardName(std::span<char> text, std::int32_t board);

// Proves that the result can be stored: the scale file (kept as it was
// when it exists) or, with the EEPROM as the target, a temporary file in
// its folder is opened for writing; one that was created is deleted
// again. Not writable: "Error creating temporary file,", "Error creating
// scale file," or "Error writing to scale file," with the name.
bool ScaleIsWritable();
// A scale file name without a folder gets the current directory (and the
// C-fast name too); the directory becomes the default one.
void GetDefaultTargetDirectory();

// The active board initialised and checked ("Initialization of <title>
// FAILED !" on the notebook and the menu updated when not), tester mode.
// Both runs pass loadScale FALSE.
bool PrepareTlv3(bool loadScale);
// The amplifier re-initialised from its defaults with its records, the
// board of before selected again, the menu updated; lastLine (unless
// empty) then ends the notebook's lines of the run, and an alert shows
// said (unless empty: how the run ended, as the notebook's last line says
// it) and with announce "Amplifier re-initialized!", which a quit that cut
// the re-initialisation short leaves out.
void ResetTlv3(bool announce, std::string_view lastLine = {}, std::string_view said = {});
// ResetTlv3's two halves, for a run whose word depends on what came while
// the amplifier was re-initialised: the work, then what is said.
void ReinitializeTlv3();
void TellReinitialized(bool announce, std::string_view lastLine = {}, std::string_view said = {});
// The next position in the fixed order: TRUE when there is one.
bool ActivateNext();
// Selects board 0-7 and tester mode.
void SetTlvBoard(std::int32_t board);
// The main dialog and the notebook redrawn.
void UpdateAll();

// The run's marks by board (0-7) and selector position (0 for a board
// without a selector, else 1-16): the positions whose calibration
// succeeded and that are to be stored.
using PositionMarks = std::array<std::array<bool, T3Select::kSlots>, T3Select::kBoards>;

// The C-fast table of the active position: FALSE with the reason on the
// notebook (" while generating C-fast table.").
bool DoCFastTable();
// The pipette offsets of the marked positions (all: every position from
// the first), each after the 10 MOhm model circuit is confirmed; the
// doubled-reference range follows on its own temporary files. A position
// whose offsets fail loses its mark. Abort, or a run that is to end
// (T3TestGraphics::RunEnds): aborted, the marks of this and every later
// position cleared, FALSE. TRUE when offsets were measured and none
// failed.
bool CalibrateVpOffset(bool all, PositionMarks& marks, bool& aborted);
// The marked positions' scale records (and doubled-reference records) and
// C-fast tables to the EEPROM or their files, each with its notebook line:
// TRUE when every one was stored. A position's records are stored as one
// on each target (T3EEPROM's stores on a chip, files replaced together),
// and where they go to both (Calibrate > Scale from/to Disk), the two end
// together: the chip first, and a chip store refused or failed takes no
// files; files that fail take the chip back to the blocks of before from
// its backups; where the files' journal stays for the next start to put
// them back (or a power cut may bring it back), so does the chip store's;
// where the files' store ended whole but the chip store's journal stays,
// both keep the new records (the next start ends that store, T3EEPROM).
// After any failure the one line of the position says what each target
// holds and what the next start does with it; a position whose new
// records the next start puts back (or may) is not stored, and the
// outcome names it apart and first. A failed disk step (T3DiskFault)
// ends the run's stores: no position's store begins after it, each left
// keeping its records of before, said. A position whose C-fast table failed in
// this run stores none: the table stored before stays. A failed store
// keeps the position's doubled-reference temporary files and names them.
// Once the run is to end (T3TestGraphics::RunEnds) no position's store
// begins: FALSE, with the marks of the positions left cleared. The
// positions stored whole are those the outcome of a run cut short names.
// The records of a position whose reference-gain trims are to follow (a
// board with the trim, in a run that measures) are held on their targets
// (T3EEPROM::HoldStore, FileReplace::HeldSet) until its trims are stored
// or the run ends without them: a cut in between (the program killed, the
// power gone) takes the position back to all its records of before at the
// next start. A hold ends with the files' journal, then the chip's, then
// what the files' sets kept beside them; where the files' journal stays,
// the chip's stays too.
bool StoreScaleAndCFast(bool all, PositionMarks& marks);
// Asked at each look at the operator's input while the program is asked
// to quit (Tlv3Mereth::Stopping): TRUE while a position's records are
// being written to its board's EEPROM, which are written whole first, at
// the chip's pace, for seconds. The notebook, brought to the front, says
// once per store what the quit waits for.
bool QuitWaitsForStore();
// The run's word on its abort key (T3TestGraphics::SetAbortTakenProc),
// taken while a position's records are being written to its board's
// EEPROM: the notebook, brought to the front, says that the run waits for
// them, as for a quit; TRUE then. FALSE outside a store.
bool AbortWaitsForStore();
// The reference-gain trim of every position whose board has one
// (T3Panel::HasRefGainTrim) into the current self-test results: TRUE when
// every one succeeded (a failed one leaves the others' trims as they were
// adjusted); Abort, or a run that is to end: aborted and FALSE. A
// position whose trims were not stored ends the hold of its records,
// which keep the default trim; "failed" only where its trims were not
// found (one whose trims were found but not stored says so, beside its
// store's line). After a failed disk step (T3DiskFault) no trim is
// searched, for none could be stored: each position left says so.
bool CalibrateRefGainTrimDac(bool all, bool& aborted);
// The active position's scale records with the trims its calibration of
// the trim found (T3TestProbe's store, registered at start-up), stored as
// one on each target as StoreScaleAndCFast stores a position's records,
// each with its notebook line: TRUE when stored. The live setting is V-ref
// x2 off where the standard range's record is given, as the calibration
// of the trim ends. The run's outcome names the positions stored in it
// whose trims were not. A position's records held since their store
// (StoreScaleAndCFast) are held with the trims' store and end with it:
// the records and trims then stay as stored, or as the records' store
// left them where the trims' failed.
bool StoreTrims(const T3TestProbe::TrimmedRecords& records);

// Name of the temporary scale file of the active board and stimulus range:
// its default scale name with "_temp" behind the extension.
extern char TempFileName[kTextSize];
void MakeTempScaleFileName();
// The working scale record to and from its temporary file, in the standard
// or (VrefX2) the doubled-reference stimulus range.
bool SaveTempScaleFile();
bool SaveTempVrefX2ScaleFile();
bool LoadTempScaleFile();
bool LoadTempVrefX2ScaleFile();
// Both temporary files of the active board.
void DeleteTempScaleFiles();

// ==== Protocol files ==========================================================

// The folder protocol files are named in (with its separator); the range
// file's name.
extern char ProtocolPath[kTextSize];
extern char RangesName[kTextSize];

// Makes the active board and position's results block current (MuxTest,
// Results, HFResults): FALSE when there is none.
bool PointToCurrentBlock();
// Makes the active board and position's results block current, with its
// identification, and with the range file's limits: FALSE when there is no
// block or no readable range file.
bool SetResultsAndReadProtocol();
// The current block has the range file's limits.
bool ProtocolRead();
// The range file into the current block; when it cannot be read the
// operator is asked for it ("File to load: "), and a chosen file that
// cannot be read either gives "Error while loading range file!".
void ReadProtocol();
// ProtocolPath := the folder of name.
void ExtractProtocolPath(std::span<const char> name);
// The active position's protocol file name in ProtocolPath.
void GetProtocolName(std::span<char> name);
// Writes the active position's protocol file and, with all, those of the
// board's following selector positions. An untested position gives
// "Amplifier <title>[-board][_position] was not tested." (an alert too
// without all); a failed write ends the board with an alert naming the
// file. Every file written gets a notebook line.
void WriteOneProtocolFile(std::span<char> name, bool all);
// Save Protocol for the active position (a name asked for) or all (a
// folder asked for).
void WriteSomeProtocolFiles(bool all);
// Prints the chosen protocol file and, with a selector, those of the
// following positions from ProtocolPath.
void DoPrintProtocolFile();
// The items "Save Protocol" and "Print Protocol File".
void WriteAllProtocolFiles();
void PrintProtocolFile();

// ==== External gain and zero corrections (T3CalibMenuExternal.cpp) ===========
//
// The operator enters one value per gain range (low, medium, high) measured
// with external equipment; the selected board's scale record keeps them.
// A value out of its window is refused ("New Value" asks again with the
// values as entered, "Cancel" ends with the record unchanged), as is Cancel
// in the dialog. Accepted values are applied, the current range is sent
// again, the record is saved (SaveScaleFile) and the user interface
// brought in line (Sync_GUI_ToAmplProc).

// "External Gain Correction Factors:" per range; each factor also rescales
// the range's gain trim DAC word (FixGain). A range whose word would leave
// its span keeps word and factor: the operator is told which (alert and
// notebook line).
void ExternalGainCalibration();
// "External Zero Offsets:" per range, in volts, stored as entered.
void ExternalZeroCalibration();
// 0.8 <= factor <= 1.2 (not a number: refused); refused: the alert
// "Correction factors must be > 0.8 and < 1.2 !" with "Cancel" and "New
// Value", cancel := not "New Value".
bool CheckFactor(double factor, bool& cancel);
// |offset| <= 0.2 V, else "Offsets must be <= 0.2V and >= -0.2V !" as
// CheckFactor.
bool CheckOffset(double offset, bool& cancel);
// The range's gain trim word := word x stored factor / factor, rounded
// (halves away from zero), and the stored factor := factor, when the new
// word lies within 1 to 4093.999999999999; else neither changes: FALSE. A
// stored factor of 0 or one that is not finite counts as 1.0.
bool FixGain(int range, double factor);
// The range's gain trim word := word x ratio, rounded (halves away from
// zero), when that lies within 1 to 4093.999999999999: TRUE; else the word
// stays: FALSE.
bool ScaleGainTrim(int range, double ratio);
// The ranges marked kept word and factor: the notebook line and the alert
// "The gain factor of the low and the high range was not applied: the gain
// trim DAC would leave its span." (the ranges named as marked); nothing
// when none is.
void ReportGainsNotApplied(const std::array<bool, T3Scale::kGainRanges>& notApplied);
// The gain ranges' labels in the correction factors' dialogs.
inline constexpr std::array<const char*, 3> kGainLabels = {"   Gain [0.005..0.2mV/pA]", "   Gain [0.5..20mV/pA]",
                                                           "   Gain [50..2000mV/pA]"};
// Tlv3Files::AskAndSaveScaleFile; when saved, an empty notebook line and
// "Scale file '<name>' saved." for a file, else "Scale record saved.".
void SaveScaleFile();

// ==== Full test (T3CalibMenuFullTest.cpp) =====================================

// The verdicts of the board tested last: its amplifier tests, its probe
// tests (at every selector position tested), its cable connection tests;
// each passed, and each with every value checked (none whose limits were
// missing); the amplifier's and the probe's with the records of their
// positions loaded (a position's records that did not load, and every
// value that needed them, leave its part not wholly checked); the
// amplifier's with every value measured (none the computer fell behind
// real time on: only its current-clamp tracking is timed by the computer).
extern bool AmplifierOK;
extern bool ProbeOK;
extern bool ExternalOK;
extern bool AmplifierChecked;
extern bool ProbeChecked;
extern bool ExternalChecked;
extern bool AmplifierRecordsLoaded;
extern bool ProbeRecordsLoaded;
extern bool AmplifierMeasured;

// The "Full Test" item, refused after a failed disk step of a records
// store in this run (RefusedAfterADiskFault), for the records it would
// test may be those the next start puts back: the all-or-active question
// ("4 min"), then, with background processing off and in tester mode,
// DoTestAll for the active board or (all) for board after board until one
// is aborted; the board, selector position and background setting of
// before come back. The abort key or a quit at the question, whatever its
// answer, ends the run as at the shield request (see DoTestAll).
void TestAll();
// One board (with all its further selector positions) from preparation to
// the status alert ("Status of ..." with the verdicts "Amplifier", "Probe"
// and, but on a tetral rack, "Connections") and the re-initialisation.
// Each position's records are looked for (its board's EEPROM or its files)
// before its values are measured. After a failure, or values left
// unchecked (limits missing, records not loaded), the protocol files are
// saved and a printout offered; values only not measured ask for a new
// test.
// FALSE when the preparation or the shield request failed (then nothing is
// re-initialised), the tests were aborted (the notebook's last line "   ...
// Aborted."), or the abort key or a quit came at the status of a complete
// test, which ends the run there (no protocol file asked for, no further
// board) without calling the test aborted ("   ... Complete: the run ends
// here."). Where the run ends so, the alert after the re-initialisation
// says it first, as the board's first and last lines in the notebook
// ("Testing the TLV4_USB ... Aborted."); the abort key or a quit at the
// shield request, where nothing was tested, says it alike.
bool DoTestAll(bool all);
// The test sequence: the range file, the "External Test" dialog and the
// connection tests (whose own errors are connectionErrors; on errors the
// operator chooses "Abort", "Continue" or "Repeat"), the cables removed,
// the amplifier and probe tests, and with all the probe tests of the
// further selector positions. FALSE when aborted.
bool TestOneBoard(bool all, std::int32_t& connectionErrors);
// Appends label, Alert::TAB and "NOT ok" when not passed, else "NOT
// checked (limits missing)" when not every value was checked, else "NOT
// checked (records not loaded)" when records the part needed did not
// load, else "not measured: the computer fell behind real time; test
// again" when not every value was measured, else "OK".
void WriteStatus(std::span<char> text, std::span<const char> label, bool passed, bool checked, bool loaded,
                 bool measured);

// The Calibrate menu's firmware and board-version items of the QRN 5+5 and
// the amplifier boards (T3CalibMenuService.cpp).
// The unit's firmware from a chosen "*.TLV" file: only on one device of
// one unit, and only after its record was backed up; then the interface is
// released and the operator asked to power the unit off and on.
void QRN55_WriteFirmware();
// Every board's version record rewritten as the serial's first six
// characters, 'I' and, with several boards, their count; asked once
// before the first write (No the default), each write reported, then the
// amplifier re-initialised.
void UpgradeBoardVersion();

}  // namespace T3CalibMenu
